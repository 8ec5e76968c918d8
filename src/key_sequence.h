// Where the bytes of one keystroke end.
//
// Many keys send more than one byte: arrows and function keys send escape
// sequences, Alt+key sends Esc before the key, and a non-ASCII character is
// several bytes of UTF-8. A pause must take all of them, or the rest would
// turn up later as typed input; it must also stop at the key's end, or it
// would eat the next key typed ahead. So the sequence is followed by its
// grammar, byte by byte, never by a fixed count.
#pragma once

namespace console {

class KeySequence {
public:
    explicit KeySequence(unsigned char first) noexcept { state_ = after_lead(first); }

    // True once the key is whole and no further byte belongs to it.
    [[nodiscard]] bool complete() const noexcept { return state_ == State::done; }

    void add(unsigned char next) noexcept;

private:
    enum class State { done, escape, csi, ss3, utf8 };
    State after_lead(unsigned char lead) noexcept;

    State state_ = State::done;
    int continuation_left_ = 0;
};

}  // namespace console
