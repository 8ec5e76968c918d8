// A plain reference for linux_platform::first_key: the same grammar walked one
// byte at a time, as a reader that sees each byte arrive would, with UTF-8
// checked against Unicode's table of well-formed byte sequences (table 3-7)
// written out here instead of by utf8proc's decoder. Only the grapheme rules
// come from utf8proc, asked about each pair of code points as it completes.
#pragma once

#include "key_grammar.h"

#include <utf8proc.h>

#include <cstddef>
#include <span>

namespace reference {

class KeyWalk {
public:
    // Offers the next byte: false once the key has ended, before this byte
    // or before the bytes of a character it was holding back.
    bool add(unsigned char byte) noexcept {
        switch (state_) {
        case State::start:
            ++length_;
            begin(byte);
            return true;
        case State::escape:
            ++length_;
            if (byte == '[') {
                state_ = State::csi_start;
            } else if (byte == 'O') {
                state_ = State::ss3;
            } else {
                begin(byte);
            }
            return true;
        case State::csi_start:
            if (byte == '[' || byte == 'M') {
                ++length_;
                state_ = byte == '[' ? State::linux_key : State::x10;
                return true;
            }
            state_ = State::csi;
            return add(byte);
        case State::csi:
            if (byte >= 0x40 && byte <= 0x7e) return take_last();
            if (byte < 0x20 || byte > 0x3f) return false;
            if (byte == '$') return take_last();
            ++length_;
            return true;
        case State::ss3:
            if (byte >= 0x40 && byte <= 0x7e) return take_last();
            if (byte < 0x30 || byte > 0x3f) return false;
            ++length_;
            return true;
        case State::linux_key:
            return byte >= 0x40 && byte <= 0x7e && take_last();
        case State::x10:
            ++length_;
            if (++x10_taken_ == 3) state_ = State::done;
            return true;
        case State::first_character:
            return add_to_first_character(byte);
        case State::cluster:
            return add_to_cluster(byte);
        case State::done:
            return false;
        }
        return false;
    }

    [[nodiscard]] std::size_t length() const noexcept { return length_; }

    // Whether the key is whole if no byte comes after those added.
    [[nodiscard]] bool whole() const noexcept {
        return state_ == State::done || (state_ == State::cluster && held_ == 0);
    }

private:
    enum class State { start, escape, csi_start, csi, ss3, linux_key, x10, first_character, cluster, done };

    // The first byte of the key, or of the key after Esc; already counted.
    void begin(unsigned char byte) noexcept {
        if (byte == 0x1b) {
            state_ = State::escape;
        } else if (byte == 0x9b) {
            state_ = State::csi_start;
        } else if (byte == 0x8f) {
            state_ = State::ss3;
        } else if (byte < 0x20 || byte == 0x7f) {
            state_ = State::done;
        } else if (byte < 0x80) {
            state_ = State::cluster;
            last_ = byte;
        } else if (start_character(byte)) {
            state_ = State::first_character;
        } else {
            state_ = State::done;
        }
    }

    bool take_last() noexcept {
        ++length_;
        state_ = State::done;
        return true;
    }

    // The first character's bytes belong to the key as they come, whatever
    // they turn out to be.
    bool add_to_first_character(unsigned char byte) noexcept {
        if (!add_to_character(byte)) return false;
        ++length_;
        if (held_ == needed_) {
            held_ = 0;
            if (well_formed()) {
                state_ = State::cluster;
                last_ = decoded();
            } else {
                state_ = State::done;
            }
        }
        return true;
    }

    // A later character's bytes are held back until it is whole and joins.
    bool add_to_cluster(unsigned char byte) noexcept {
        if (held_ == 0) {
            if (byte < 0x80) return join(byte, 1);
            return start_character(byte);
        }
        if (!add_to_character(byte)) return false;
        return held_ < needed_ || (well_formed() && join(decoded(), held_));
    }

    bool join(utf8proc_int32_t code_point, std::size_t size) noexcept {
        if (utf8proc_grapheme_break_stateful(last_, code_point, &break_state_)) return false;
        last_ = code_point;
        length_ += size;
        held_ = 0;
        return true;
    }

    bool start_character(unsigned char lead) noexcept {
        if (lead >= 0xc2 && lead <= 0xdf) {
            needed_ = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            needed_ = 3;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            needed_ = 4;
        } else {
            return false;
        }
        character_[0] = lead;
        held_ = 1;
        return true;
    }

    bool add_to_character(unsigned char byte) noexcept {
        if ((byte & 0xc0) != 0x80) return false;
        character_[held_++] = byte;
        return true;
    }

    [[nodiscard]] bool well_formed() const noexcept {
        const unsigned char second = character_[1];
        switch (character_[0]) {
        case 0xe0:
            return second >= 0xa0;
        case 0xed:
            return second <= 0x9f;
        case 0xf0:
            return second >= 0x90;
        case 0xf4:
            return second <= 0x8f;
        default:
            return true;
        }
    }

    [[nodiscard]] utf8proc_int32_t decoded() const noexcept {
        static constexpr unsigned char lead_bits[] = {0, 0, 0x1f, 0x0f, 0x07};
        utf8proc_int32_t code_point = character_[0] & lead_bits[needed_];
        for (std::size_t i = 1; i < needed_; ++i) code_point = (code_point << 6) | (character_[i] & 0x3f);
        return code_point;
    }

    State state_ = State::start;
    std::size_t length_ = 0;  // the bytes that belong to the key
    int x10_taken_ = 0;
    unsigned char character_[4] = {};  // the UTF-8 character being read
    std::size_t needed_ = 0;
    std::size_t held_ = 0;  // bytes of it read; after the first character, not yet the key's
    utf8proc_int32_t last_ = 0;
    utf8proc_int32_t break_state_ = 0;
};

inline linux_platform::KeyExtent first_key(std::span<const unsigned char> bytes) noexcept {
    KeyWalk walk;
    for (const unsigned char byte : bytes) {
        if (!walk.add(byte)) return {walk.length(), true};
    }
    return {walk.length(), walk.whole()};
}

}  // namespace reference
