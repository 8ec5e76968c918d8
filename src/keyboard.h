// The console keyboard: the process's controlling terminal, read one
// keystroke at a time in raw mode, apart from standard input.
#pragma once

#include <termios.h>

namespace console {

class Keyboard {
public:
    Keyboard() noexcept;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Waits for one key without echo and returns its first byte's code, or
    // -1 at once when there is no console or it has gone away.
    int getch();

    // For a signal that ends the program: gives the terminal its modes back.
    void restore_terminal() noexcept;
    // For a stop signal during a pause: the shell gets the modes it expects
    // while the program is stopped; raw mode comes back on continuing.
    void suspend(int sig) noexcept;
    // For SIGCONT during a pause: whatever changed the modes while the
    // program was stopped, the pause needs raw mode again.
    void resume() noexcept;

private:
    bool enter_raw_mode() noexcept;
    int read_key_byte(int timeout_ms) noexcept;
    void lose_console() noexcept;

    int fd_ = -1;       // -1: no console, or it went away
    bool raw_ = false;  // the modes in saved_ must be put back
    termios saved_{};
};

}  // namespace console
