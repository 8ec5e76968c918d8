// Keys as the common terminals send them (their terminfo entries and key
// tables), each one key press. Alt+key is Esc and the key everywhere.
#pragma once

#include <ostream>
#include <string_view>

namespace testing_support {

struct TerminalKey {
    const char* name;
    std::string_view bytes;  // one key press
};

inline void PrintTo(const TerminalKey& key, std::ostream* os) { *os << key.name; }

inline constexpr TerminalKey terminal_keys[] = {
    // xterm and VTE: CSI and SS3, modifiers as a second parameter.
    {"XtermArrowUp", "\x1b[A"},
    {"XtermApplicationArrowUp", "\x1bOA"},
    {"XtermF1", "\x1bOP"},
    {"XtermShiftF1", "\x1b[1;2P"},
    {"XtermF5", "\x1b[15~"},
    {"XtermCtrlF5", "\x1b[15;5~"},
    {"XtermCtrlArrowLeft", "\x1b[1;5D"},
    {"XtermModifyOtherKeysCtrlEnter", "\x1b[27;5;13~"},
    {"VteShiftF1", "\x1bO1;2P"},
    {"OlderVteShiftF1", "\x1bO2P"},
    // rxvt: Shift, Ctrl and Ctrl+Shift as the final byte.
    {"RxvtShiftDelete", "\x1b[3$"},
    {"RxvtCtrlDelete", "\x1b[3^"},
    {"RxvtCtrlShiftDelete", "\x1b[3@"},
    {"RxvtShiftArrowLeft", "\x1b[d"},
    {"RxvtCtrlArrowLeft", "\x1bOd"},
    {"RxvtAltArrowUp", "\x1b\x1b[A"},
    // The Linux console.
    {"LinuxF1", "\x1b[[A"},
    {"LinuxF5", "\x1b[[E"},
    {"LinuxShiftTab", "\x1b\t"},
    // tmux and screen.
    {"TmuxShiftHome", "\x1b[1;2H"},
    {"ScreenEnd", "\x1b[4~"},
    {"TmuxExtendedKeyCtrlI", "\x1b[27;5;105~"},
    // kitty: CSI code ; modifiers u, with sub-parameters after ':'.
    {"KittyCtrlA", "\x1b[97;5u"},
    {"KittyCtrlARelease", "\x1b[97;5:3u"},
    {"KittyShiftAWithAlternate", "\x1b[97:65;2u"},
    {"KittyKeypadZero", "\x1b[57399u"},
    {"KittyEsc", "\x1b[27u"},
    // xterm's SGR mouse report, left on by a program before.
    {"SgrMousePress", "\x1b[<0;10;5M"},
};

// Characters of several code points, each sent in one write as a terminal
// sends one key press, and the 8-bit and mouse forms of sequences.
inline constexpr TerminalKey characters_and_reports[] = {
    // One user-perceived character each (Unicode's grapheme clusters).
    {"RedHeartWithEmojiPresentation", "\xe2\x9d\xa4\xef\xb8\x8f"},     // U+2764 U+FE0F
    {"FlagOfRegionalIndicators", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"},  // D E
    {"ThumbsUpWithSkinTone", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},      // U+1F44D U+1F3FD
    // Man, ZWJ, woman, ZWJ, girl: five code points.
    {"FamilyJoinedByZeroWidthJoiners", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
    {"LetterWithCombiningAcute", "e\xcc\x81"},
    {"HangulSyllableOfJamo", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8"},  // L V T
    // xterm sending 8-bit controls (S8C1T): CSI 0x9b (octal 233), SS3 0x8f
    // (octal 217), written in octal where a hex digit follows.
    {"EightBitArrowUp", "\233A"},
    {"EightBitCtrlArrowLeft", "\2331;5D"},
    {"EightBitF5", "\23315~"},
    {"EightBitF1", "\217P"},
    {"EightBitVteShiftF1", "\2171;2P"},
    // X10 mouse reports: CSI M and three bytes of any value.
    {"X10MousePress", "\x1b[M !!"},
    {"X10MouseAtTheFarCorner", "\x1b[M \xff\xff"},
};

}  // namespace testing_support
