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
};

}  // namespace testing_support
