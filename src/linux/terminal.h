// The console: the process's controlling terminal, /dev/tty, whatever
// standard input is, and its one owner for the run: its descriptor, the
// modes its user left it in, raw mode for the time of a pause, and what the
// pauses read and did not use. A pause is getch(); what it does at every
// turn of job control, and with what was typed ahead, is the man page's
// "The pause", "Typed ahead" and "Signals and the terminal's modes".
#pragma once

#include "owned_fd.h"
#include "signals.h"
#include "type_ahead.h"

#include <termios.h>

#include <cstddef>

namespace linux_platform {

class Terminal {
public:
    // Opens the console: first of all the program's descriptors, since
    // under a tight limit it matters most. Without one (a daemon, cron,
    // `setsid`) the pauses pass at once.
    Terminal() noexcept;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What a pause gave: the key's first byte (0 to 255), or -1 when there is
    // no console, it has gone away, or the job may not use it; or the signal
    // that ends the run came first.
    struct Key {
        int code = -1;
        int ending = 0;
    };
    Key getch() noexcept;

    // For a reading, when standard input is this terminal: the next line of
    // what the pauses read and did not use. None: the reading reads
    // standard input.
    TypeAhead::Line take_line(char* buffer, std::size_t size) noexcept;

    // For an end of the run: the user's modes back at once, if the terminal
    // still has the program's.
    void restore_modes() noexcept;
    // At the end of the run: what the pauses read and did not use goes back
    // to the terminal's input, ahead of what it holds.
    void leave_type_ahead() noexcept;

private:
    class RawMode;

    struct Pause {
        enum class Kind { key, again, ending, lost } kind;
        int value = 0;  // the key's code, or the signal
    };
    enum class Read { got, nothing, background, hung_up };

    Pause pause() noexcept;
    // Where poll fails for good: the same pause in blocking reads.
    Pause blocking_pause(RawMode& raw) noexcept;
    // What the terminal has now, into the type-ahead, without waiting.
    Read read_available() noexcept;
    // How many of `count` bytes just read the terminal had taken in as
    // typed before the pause's modes: already echoed, and lines marked.
    std::size_t taken_in(std::size_t count) noexcept;
    // Everything that arrived, read so that none of it is left raw in the
    // terminal once the pause's modes end (beyond what can be kept, dropped,
    // as a full input queue drops it).
    void drain() noexcept;
    // After the key: all that arrived raw read, and the user's modes back.
    void end_raw_mode(RawMode& raw) noexcept;
    // Bytes that arrived between the last read and the user's modes, into
    // the type-ahead as arrived raw; a line typed since, as taken in.
    void take_left_raw() noexcept;
    // Bytes that arrive in the key tail's time, read raw: a key typed as a
    // stop arrives is the pause's. What came meanwhile instead: a signal
    // that ends the run, or a continue that takes the stop back.
    Event linger() noexcept;
    // The job is in the background now: the modes are given back, if they
    // are still the pause's, and the pause begins again, as a background
    // job's does.
    static Pause lost_foreground(RawMode& raw) noexcept;
    // The key's code for an end-of-file character taken in as a NUL.
    [[nodiscard]] int end_of_file_code() const noexcept { return saved_.c_cc[VEOF]; }

    OwnedFd fd_;                    // none: no console, or it went away
    bool first_pause_ = true;       // what is set up at the first pause is still to do
    bool standard_input_ = false;   // standard input is this terminal
    bool blocking_ = false;         // poll has failed for good: reads block
    termios saved_{};               // the user's modes, saved at each pause
    termios raw_{};                 // the pause's raw modes
    bool raw_left_ = false;         // the terminal may still have raw_: a restore was refused
    LineModes line_modes_{};        // of saved_
    std::size_t typed_before_ = 0;  // bytes taken in before the pause, not read yet
    TypeAhead type_ahead_;
};

}  // namespace linux_platform
