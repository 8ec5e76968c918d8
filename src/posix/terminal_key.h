// Where the first key ends among the bytes a terminal has delivered.
//
// Many keys send more than one byte: arrows and function keys send escape
// sequences, Alt+key sends Esc before the key, a non-ASCII character is
// several bytes of UTF-8, and one character as a person sees it may be
// several code points (a flag, an emoji with a skin tone, a letter with a
// combining accent). A pause must take all of them, or the rest would turn
// up later as typed input; it must also stop at the key's last byte, or it
// would eat the next key typed. The pause reads what the terminal has at
// once, and this grammar says how much of it is the first key, never a
// fixed count or a pause in the stream.
//
// The grammar covers what the common terminals send for their keys:
// - ECMA-48 (5th edition, 5.4): a control sequence is CSI, then parameter
//   bytes 0x30-0x3f, then intermediate bytes 0x20-0x2f, then one final byte
//   0x40-0x7e. CSI is ESC [ or the 8-bit 0x9b, SS3 is ESC O or 0x8f (a
//   terminal sending 8-bit controls, xterm's S8C1T); as first bytes these
//   two cannot begin a UTF-8 character, so no text is taken for them.
// - xterm's "XTerm Control Sequences" (PC-style and VT220-style function
//   keys, modifyOtherKeys), which VTE, tmux and screen follow: CSI A,
//   CSI 1 ; 5 D, CSI 15 ~, CSI 27 ; 5 ; 13 ~; SS3 and one final byte for
//   F1-F4 and the application keypad and cursor keys. Older VTE put
//   parameters before that byte: ESC O 2 P, ESC O 1 ; 2 P.
// - Mouse reports, sent when a program before this one left mouse
//   reporting on: xterm's SGR form CSI < 0 ; 10 ; 5 M is a control
//   sequence; the X10 form is CSI M and exactly three bytes of any value
//   (button, column, row). CSI M thus waits for its three bytes, so a key
//   that sends CSI M alone (F1 of SCO's console keys) ends the pause only
//   once the wait for them is over. In xterm's UTF-8 mouse mode (1005) a
//   position past 95 takes two bytes, and the report's last byte is then a
//   key of its own.
// - rxvt and rxvt-unicode (urxvt(7), "Key Codes"): Shift, Ctrl and
//   Ctrl+Shift end a VT220-style key with $, ^ and @ (CSI 3 $); $ is an
//   intermediate byte to ECMA-48, but no key sends a final byte after it.
// - The Linux console (the kernel's default keymap, as dumpkeys(1) lists
//   it, and terminfo's linux entry): F1-F5 are ESC [ [ A to ESC [ [ E, one
//   letter after the second [; Shift+Tab is ESC Tab, as Alt+Tab.
// - kitty's keyboard protocol ("Comprehensive keyboard handling in
//   terminals"), also tmux's extended keys in its csi-u format:
//   CSI code ; modifiers u, with ':' inside parameters, CSI 97 ; 5 : 3 u.
// - Alt+key as Esc followed by the key's own bytes (any of these keys but a
//   sequence begun by ESC [ or ESC O: Alt+Esc, Alt with an arrow, Alt with
//   é). Esc after Esc is Alt+Esc again, and waits as a lone Esc does.
// - A control character (0x00-0x1f but Esc, and 0x7f) is a key of one byte:
//   Enter then Ctrl-J are two keys, although Unicode's text segmentation
//   joins CR LF into one.
// - Any other key is one user-perceived character: an extended grapheme
//   cluster as Unicode's text segmentation (UAX #29) defines it, of
//   whole UTF-8 characters (RFC 3629), with the code points that the
//   grapheme rules join to the first: e and a combining acute, U+2764
//   U+FE0F, two regional indicators (a flag), an emoji and its skin tone,
//   emoji joined by ZWJ. Terminals send such a character in one go, so the
//   cluster holds what has been delivered: when the bytes end right after a
//   whole code point the key is complete, without waiting for an extender
//   that may never come (an extender delivered later is a key of its own);
//   when they end inside a code point after the first, it may still belong,
//   and the key is not complete.
//
// UTF-8 that is not well formed (Unicode's table 3-7) is never part of a
// cluster. A byte that cannot continue a key ends the key before it and is
// the next key's first; then:
// - A lead byte 0xc2-0xdf, 0xe0-0xef or 0xf0-0xf4 announces one, two or
//   three continuation bytes 0x80-0xbf. Followed by a byte that is none
//   before it has them all, the lead and the continuation bytes it has are
//   a key of their own, and complete: a Latin-1 é read as a UTF-8 lead
//   does not swallow the x typed after it.
// - With all its continuation bytes but not a character (an overlong form,
//   0xe0 0x80-0x9f and 0xf0 0x80-0x8f; a surrogate, 0xed 0xa0-0xbf; past
//   U+10FFFF, 0xf4 0x90-0xbf), the lead and its continuation bytes are one
//   key of their own, as their count says: whatever sent them sent one unit.
// - A continuation byte 0x80-0xbf with no lead (but 0x8f and 0x9b first, as
//   SS3 and CSI), 0xc0, 0xc1 and 0xf5-0xff, which no UTF-8 character has,
//   are a key of one byte, complete: a Latin-1 letter typed at a Latin-1
//   terminal.
// - Cut short by the end of the bytes, a lead and its continuation bytes so
//   far are not complete, even when they can only become one of the forms
//   above.
#pragma once

#include <cstddef>
#include <span>

namespace posix_platform {

struct KeyExtent {
    // How many bytes belong to the key: at least 1 unless there are none.
    // When the key is not complete, the bytes it has so far: what the key
    // is if nothing more comes.
    std::size_t length;
    // False while bytes not delivered yet may still lengthen the key (a lone
    // Esc, a sequence or a UTF-8 character cut short): the caller waits a
    // short time for more, then asks again with the longer run.
    bool complete;

    friend bool operator==(const KeyExtent&, const KeyExtent&) = default;
};

// Where the first key among `bytes` ends; `bytes` holds what the terminal
// has delivered so far in one go, the key's first byte first.
KeyExtent first_key(std::span<const unsigned char> bytes) noexcept;

// xterm's bracketed paste: with mode 2004 on, a paste comes between
// CSI 200 ~ and CSI 201 ~. Each marker is a key to first_key; this says
// whether `key`, the bytes of one key, is exactly one of them.
enum class PasteMarker { none, start, end };

PasteMarker paste_marker(std::span<const unsigned char> key) noexcept;

// Whether `key`, the bytes of one key, is none that a person typed: a paste
// marker, or a mouse report of a button released or of motion (a click is a
// press and a release, and only the press is a key).
bool no_keystroke(std::span<const unsigned char> key) noexcept;

}  // namespace posix_platform
