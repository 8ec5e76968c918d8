// Signals as events of the main loop.
//
// The terminating signals are caught by a handler that only records them,
// and are kept blocked except where the program lets them in: while it waits
// in wait_for(), which unblocks them atomically (ppoll), so a signal can
// never slip in between "nothing pending" and a blocking call; before calls
// that need not wait (act_on_pending(); for a reading, once a millisecond),
// so input that is always ready cannot starve them; and while the process is
// stopped. Everything done about a signal then runs as ordinary code:
// restoring the terminal, writing out buffered output.
//
// The groups:
// - terminating: every catchable signal whose default action ends the
//   process (real-time signals included). Acted on by ending the program
//   in order: terminal back, output written, then that signal's default.
// - stopping (SIGTSTP, SIGTTIN, SIGTTOU): held pending during a pause and
//   seen through a signalfd, so the terminal can be given back before the
//   very signal that was sent stops the process. A SIGCONT that comes first
//   takes it back, as the kernel has it, since no stop is ever sent again.
// - continuing (SIGCONT): caught during a pause, the cue to take up raw mode
//   again, even after an uncatchable SIGSTOP; let in, as the terminating
//   ones, only in the wait and while stopped.
// - faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS): a last
//   resort puts the terminal's modes back, then the default action happens.
// - ignored: SIGPIPE and SIGXFSZ, so a closed pipe or a file over its size
//   limit is a failed write, not a death.
// A signal that was ignored or blocked when the program started stays so.
#pragma once

#include <poll.h>

namespace signals {

// Called for each signal to act on: terminating signals first, in order of
// arrival, then a pending stop, then SIGCONT.
using Dispatch = void (*)(int sig);
// Called from a fault signal's handler: only async-signal-safe calls.
using LastResort = void (*)();

// Sets every disposition for the run; `dispatch` acts on signals and
// `last_resort` runs before a fault's default action.
void start(Dispatch dispatch, LastResort last_resort);

// While alive (a pause), the stop signals are held pending instead of
// stopping the process at once, and SIGCONT is caught.
class StopsHeld {
public:
    StopsHeld();
    // A stop still pending takes effect now, the terminal given back.
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;
};

// Waits until fd is ready for `events` or timeout_ms passes (-1: no limit),
// or until it has acted on a signal. Returns the poll revents; 0 when the
// time passed or a signal was acted on, and the caller should look again.
short wait_for(int fd, short events, int timeout_ms);

// Acts on any signal pending now: for a call that did not wait first.
// One system call when there is none.
void act_on_pending();

// For the orderly end by a signal: from here on a further signal is let in
// only while the program really waits (blocked in wait_for), so that it
// cannot cut short the writing of the results unless they do not drain, and
// nothing stops the process any more (a stop is moot once it is ending).
void begin_ending();
bool ending();

// Ends the process by `sig` with its default action, so the parent sees the
// signal as the cause.
[[noreturn]] void die_by(int sig);

// Lets the held stop signal `sig` take effect, if it is still pending, with
// the terminating signals let in meanwhile so that one sent to the stopped
// process is acted on as soon as it continues. Returns once continued.
void stop_by(int sig);

// What the kernel does to a background job that touches its terminal: stops
// the whole process group by `sig`. False when it was not stopped at all (the
// kernel discards the stops sent to an orphaned group).
bool stop_job_by(int sig);

// True when `sig` was ignored or blocked when the program started: its
// default action is not to happen, as the parent asked.
bool kept_from_start(int sig);

bool is_terminating(int sig);
bool is_stopping(int sig);

}  // namespace signals
