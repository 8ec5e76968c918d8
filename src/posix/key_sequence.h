// Where the bytes of one keystroke end.
//
// Many keys send more than one byte: arrows and function keys send escape
// sequences, Alt+key sends Esc before the key, and a non-ASCII character is
// several bytes of UTF-8. A pause must take all of them, or the rest would
// turn up later as typed input; it must also stop at the key's last byte,
// without waiting to see whether more follows, or it would eat the next key
// typed and keep the user waiting. So the sequence is followed by its
// grammar, byte by byte, never by a fixed count or a pause in the stream:
// only a lone Esc, or a sequence cut short, leaves it waiting for more.
//
// The grammar covers what the common terminals send for their keys:
// - ECMA-48 (5th edition, 5.4): a control sequence is ESC [ (CSI), then
//   parameter bytes 0x30-0x3f, then intermediate bytes 0x20-0x2f, then one
//   final byte 0x40-0x7e.
// - xterm's "XTerm Control Sequences" (PC-style and VT220-style function
//   keys, modifyOtherKeys), which VTE, tmux and screen follow: CSI A,
//   CSI 1 ; 5 D, CSI 15 ~, CSI 27 ; 5 ; 13 ~; SS3 (ESC O) and one final
//   byte for F1-F4 and the application keypad and cursor keys. Older VTE
//   put parameters before that byte: ESC O 2 P, ESC O 1 ; 2 P.
// - rxvt and rxvt-unicode (urxvt(7), "Key Codes"): Shift, Ctrl and
//   Ctrl+Shift end a VT220-style key with $, ^ and @ (CSI 3 $); $ is an
//   intermediate byte to ECMA-48, but no key sends a final byte after it.
// - The Linux console (the kernel's default keymap, as dumpkeys(1) lists
//   it, and terminfo's linux entry): F1-F5 are ESC [ [ A to ESC [ [ E, one
//   letter after the second [; Shift+Tab is ESC Tab, as Alt+Tab.
// - kitty's keyboard protocol ("Comprehensive keyboard handling in
//   terminals"), also tmux's extended keys in its csi-u format:
//   CSI code ; modifiers u, with ':' inside parameters, CSI 97 ; 5 : 3 u.
// - Alt+key as Esc followed by the key's own bytes (any of the above), and
//   UTF-8 (RFC 3629): a lead byte 0xc2-0xf4 and its continuation bytes.
#pragma once

#include <cstddef>
#include <span>

namespace posix_platform {

// Where the first key among `bytes` ends: `bytes` holds what the terminal
// has delivered so far, the key's first byte first. `length` is how many of
// them belong to the key (at least one); `complete` is false when the key
// must still go on with bytes not delivered yet (a lone Esc, a sequence cut
// short), which the pause then waits for, a short time. `may_go_on` says
// that a complete key may still take bytes that have already arrived: the
// pause reads on while bytes are waiting.
struct KeyExtent {
    std::size_t length;
    bool complete;
    bool may_go_on = false;
};
KeyExtent first_key(std::span<const unsigned char> bytes) noexcept;

class KeySequence {
public:
    explicit KeySequence(unsigned char first) noexcept { state_ = after_lead(first); }

    // True once the key is whole and no further byte belongs to it.
    [[nodiscard]] bool complete() const noexcept { return state_ == State::done; }

    // Takes the next byte when it belongs to the key; false when it cannot,
    // which ends the key before that byte.
    bool add(unsigned char next) noexcept;

private:
    bool broken() noexcept;
    enum class State { done, escape, csi_start, csi, ss3, linux_function_key, utf8 };
    State after_lead(unsigned char lead) noexcept;

    State state_ = State::done;
    int continuation_left_ = 0;
};

}  // namespace posix_platform
