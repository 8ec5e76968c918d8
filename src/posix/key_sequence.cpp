#include "key_sequence.h"

namespace posix_platform {

namespace {

constexpr unsigned char esc = 0x1b;

bool is_parameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3f; }
bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2f; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

}  // namespace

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

bool KeySequence::add(unsigned char next) noexcept {
    // A byte that cannot be part of the sequence ends it and is not taken:
    // a broken key counts once, and the byte is the next key's (a Latin-1
    // é read as a UTF-8 lead must not swallow the x typed after it).
    switch (state_) {
    case State::done:
        return false;
    case State::escape:
        // Anything but [ and O is Alt held with that key, itself perhaps
        // several bytes (Alt+Esc, Alt with an arrow, Alt with a letter é).
        if (next == '[')
            state_ = State::csi_start;
        else if (next == 'O')
            state_ = State::ss3;
        else
            state_ = after_lead(next);
        break;
    case State::csi_start:
        if (next == '[') {
            state_ = State::linux_function_key;
            break;
        }
        state_ = State::csi;
        [[fallthrough]];
    case State::csi:
        // A final byte ends it, and so does rxvt's $, where ECMA-48 would
        // wait for one.
        if (!is_final(next) && !is_parameter(next) && !is_intermediate(next)) return broken();
        if (next == '$' || is_final(next)) state_ = State::done;
        break;
    case State::ss3:
        if (!is_final(next) && !is_parameter(next)) return broken();
        if (!is_parameter(next)) state_ = State::done;
        break;
    case State::linux_function_key:
        if (!is_final(next)) return broken();
        state_ = State::done;
        break;
    case State::utf8:
        if (next < 0x80 || next > 0xbf) return broken();
        if (--continuation_left_ == 0) state_ = State::done;
        break;
    }
    return true;
}

KeyExtent first_key(std::span<const unsigned char> bytes) noexcept {
    KeySequence sequence(bytes.front());
    std::size_t length = 1;
    while (!sequence.complete() && length < bytes.size()) {
        if (!sequence.add(bytes[length])) return {length, true};
        ++length;
    }
    return {length, sequence.complete()};
}

bool KeySequence::broken() noexcept {
    state_ = State::done;
    return false;
}

}  // namespace posix_platform
