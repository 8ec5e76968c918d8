// The console input buffer's mode for a pause, for as long as an object
// lives: Ctrl-C is a key, not an event. The mode it found is put back when it
// ends, exactly as it was.
#pragma once

#include <windows.h>

namespace windows_platform {

class ConsoleMode {
public:
    explicit ConsoleMode(HANDLE keyboard) noexcept : keyboard_(keyboard) {
        if (GetConsoleMode(keyboard_, &saved_) == 0) return;
        // Virtual-terminal input, if a parent left it on, would turn an arrow
        // into three key events (ESC [ A) and end three pauses.
        const DWORD off = ENABLE_PROCESSED_INPUT | virtual_terminal_input;
        changed_ = SetConsoleMode(keyboard_, saved_ & ~off) != 0;
    }
    ~ConsoleMode() {
        if (changed_) SetConsoleMode(keyboard_, saved_);
    }
    ConsoleMode(const ConsoleMode&) = delete;
    ConsoleMode& operator=(const ConsoleMode&) = delete;

private:
    static constexpr DWORD virtual_terminal_input = 0x0200;  // ENABLE_VIRTUAL_TERMINAL_INPUT

    HANDLE keyboard_;
    DWORD saved_ = 0;
    bool changed_ = false;  // the saved mode must be put back
};

}  // namespace windows_platform
