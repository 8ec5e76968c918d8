// Signals as events of the program's waits.
//
// Every signal the program acts on is blocked for the whole run and read
// from a signalfd that each wait polls beside the descriptor it waits on: no
// handler runs in the middle of the program's work, no signal slips in
// between a look and a wait, and whoever waits gets the signal as an event
// and acts on it in its own frame (the terminal given back, the output
// written out). The end a signal asks for is that signal raised again with
// its default action. Which signals count, and for what: the man page.
//
// Where that cannot be had (no signalfd, the signal mask refused, poll
// failing for good), the signals get plain handlers instead: one that ends
// the program gives the terminal's modes back (last_resort.h) and ends it by
// the signal; a stop gives them back, stops, and takes them up again when
// continued. Waits then watch their descriptor alone, or, without poll, are
// left to blocking calls.
#pragma once

#include "deadline.h"

namespace linux_platform {

// What a wait or a look found.
struct Event {
    enum class Kind {
        none,        // nothing pending (a look)
        ready,       // the descriptor waited on is ready
        timed_out,   // the deadline passed
        unwaitable,  // poll fails for good: the caller makes a blocking call instead
        ending,      // a signal that ends the run: `sig`
        stop,        // a stop signal to let happen: `sig`
        resumed,     // continued (SIGCONT)
        orphaned,    // the parent has ended (see orphaned())
    };
    Kind kind = Kind::none;
    int sig = 0;
};

namespace signals {

// Blocks and watches the signals for the rest of the run; before anything
// else is set up.
void start() noexcept;

// A signal that came, without waiting: ending first, then stops, then a
// continue; `none` when there is none. Once the run is ending, only waits
// look.
Event look() noexcept;

// Waits until `fd` is ready for `events`, the deadline passes or a signal
// comes (fd -1: only the last two).
Event wait_for(int fd, short events, const Deadline& deadline) noexcept;

// The run is ending by `sig`: from here on only a second signal that ends
// the run is an event, and only while a wait really waits.
void begin_ending(int sig) noexcept;
[[nodiscard]] bool ending() noexcept;

// Ends the process by `sig` with its default action, so that the parent sees
// that signal as the cause.
[[noreturn]] void end_by(int sig) noexcept;

// Stops this process by the stop signal `sig` it received; returns once it
// is continued (at once where the kernel discards the stop).
void stop_by(int sig) noexcept;
// Stops the whole job by `sig`, as the kernel stops one that may not use its
// terminal; returns once it is continued: false when no continue came (the
// kernel discarded the stop).
bool stop_job_by(int sig) noexcept;

// Whether the process that started the program has ended: it may have been
// the shell the terminal goes back to. Its end is an event of the waits too.
[[nodiscard]] bool orphaned() noexcept;

// True when the parent left `sig` ignored or blocked: its default action
// (a stop) is not to happen.
[[nodiscard]] bool kept_from_start(int sig) noexcept;

}  // namespace signals

}  // namespace linux_platform
