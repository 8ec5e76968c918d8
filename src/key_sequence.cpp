#include "key_sequence.h"

namespace console {

namespace {
constexpr unsigned char esc = 0x1b;
}

KeySequence::State KeySequence::after_lead(unsigned char lead) noexcept {
    if (lead == esc) return State::escape;
    // A UTF-8 lead byte says how many continuation bytes follow.
    if (lead >= 0xc2 && lead <= 0xdf)
        continuation_left_ = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
        continuation_left_ = 2;
    else if (lead >= 0xf0 && lead <= 0xf4)
        continuation_left_ = 3;
    else
        return State::done;
    return State::utf8;
}

void KeySequence::add(unsigned char next) noexcept {
    switch (state_) {
    case State::done:
        break;
    case State::escape:
        // ESC [ opens a control sequence, ESC O a three-byte one (keypad and
        // F1-F4); anything else is Alt held with that key, itself perhaps
        // several bytes (Alt+Esc, Alt with an arrow, Alt with a letter é).
        if (next == '[')
            state_ = State::csi;
        else if (next == 'O')
            state_ = State::ss3;
        else
            state_ = after_lead(next);
        break;
    case State::csi:
        // Parameter and intermediate bytes (0x20-0x3f) run on to one final
        // byte (0x40-0x7e). Anything else cannot be part of the sequence;
        // it is taken, as it is already read, and ends it.
        if (next < 0x20 || next > 0x3f) state_ = State::done;
        break;
    case State::ss3:
        state_ = State::done;
        break;
    case State::utf8:
        if (next < 0x80 || next > 0xbf || --continuation_left_ == 0) state_ = State::done;
        break;
    }
}

}  // namespace console
