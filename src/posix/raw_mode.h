// Raw mode on the console for as long as an object lives: one key at a time,
// unseen, every key a key. The modes it found are put back when it ends, and
// by a last resort when the program meets a fault while it lasts.
#pragma once

#include <termios.h>

namespace console {

class RawMode {
public:
    // Saves the terminal's modes and enters raw mode; entered() tells
    // whether that worked.
    explicit RawMode(int fd) noexcept;
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    [[nodiscard]] bool entered() const noexcept { return raw_; }

    // Gives the terminal the modes it had; raw mode may be taken up again.
    void restore() noexcept;

    // Raw mode again after the process was stopped and continued. The modes
    // the terminal has now are the ones to give back in the end: whatever the
    // shell or the user set meanwhile, unless they are still this object's
    // raw modes (an uncatchable stop that nobody tidied up after).
    bool reenter() noexcept;

    // Puts the saved modes back from a signal handler: async-signal-safe.
    static void restore_after_fault() noexcept;

private:
    bool enter() noexcept;

    int fd_;
    bool raw_ = false;  // the saved modes must be put back
    termios saved_{};
    termios raw_modes_{};
};

}  // namespace console
