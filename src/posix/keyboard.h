// The console keyboard: the process's controlling terminal, read one
// keystroke at a time in raw mode, apart from standard input.
//
// A pause, in order:
// 1. The stop signals are held (signals::StopsHeld), so that no stop can
//    leave the terminal raw behind the shell.
// 2. A job in the background is stopped by SIGTTOU until it is brought to the
//    foreground, as the kernel stops any program that sets the terminal's
//    modes from there; one that cannot be stopped so (SIGTTOU ignored, as
//    under nohup, or no shell left to continue it) passes the pause at once
//    and never touches the modes.
// 3. The modes are saved and raw mode begins (RawMode).
// 4. One key is read: its first byte, then the rest of its sequence. A byte
//    read after it that cannot belong to it (a broken sequence) is the next
//    key's first. When standard input is this terminal, what arrived after
//    the key is taken too (Burst), unless keys typed before the pause are
//    still waiting.
// 5. The saved modes come back (RawMode ends); the burst is given back to
//    the terminal's input, to be processed as typed; then the stop signals
//    are released (StopsHeld ends).
// A stop signal during the pause gives the modes back, then lets the stop
// take effect, and on continuing takes up raw mode again from the modes the
// terminal has then (step 2 first, if the job was continued in the
// background). A SIGCONT after an uncatchable SIGSTOP takes up raw mode
// again too. A terminating signal has the modes given back at once
// (restore_terminal).
#pragma once

#include "burst.h"

#include <cstddef>

namespace console {

class RawMode;

class Keyboard {
public:
    Keyboard() noexcept;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Waits for one key without echo and returns its first byte's code, or
    // -1 at once when there is no console, it has gone away, or the job may
    // not use it.
    int getch();

    // For a signal that ends the program: gives the terminal its modes back.
    void restore_terminal() noexcept;
    // For a stop signal during a pause.
    void suspend(int sig) noexcept;
    // For SIGCONT during a pause.
    void resume() noexcept;

    // For a fault's handler: async-signal-safe.
    static void restore_after_fault() noexcept;

    // For the readings: what a burst after a key left when the terminal
    // refused to take it back, up to `size` bytes into `buffer`.
    std::size_t take_typed_ahead(char* buffer, std::size_t size) noexcept { return burst_.take_kept(buffer, size); }

private:
    int read_key() noexcept;
    int read_key_byte(int timeout_ms) noexcept;
    void take_up_raw_mode() noexcept;
    void lose_console() noexcept;

    int fd_ = -1;                 // -1: no console, or it went away
    RawMode* raw_ = nullptr;      // the pause's raw mode, while one lasts
    bool pause_ended_ = false;    // the pause must end without a key
    bool same_terminal_ = false;  // standard input is this terminal
    int next_key_ = -1;           // a byte read after a key that was not part of it
    Burst burst_;
};

}  // namespace console
