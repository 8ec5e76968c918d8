// Signals as events of the main loop.
//
// The signals the program acts on are caught by a handler that only records
// them, and are kept blocked except where the program lets them in: while it
// waits in wait_for(), which unblocks them atomically (ppoll), so a signal can
// never slip in between "nothing pending" and a blocking call; right after a
// call that did not need to wait (act_on_pending()), so input that is always
// ready cannot starve them; and while the process is stopped. Everything done
// about a signal then runs as ordinary code: restoring the terminal, writing
// out buffered output.
//
// The groups:
// - terminating: every catchable signal whose default action ends the
//   process (real-time signals included). Acted on by ending the program
//   in order: terminal back, output written, then that signal's default.
// - stopping (SIGTSTP, SIGTTIN, SIGTTOU) and continuing (SIGCONT): caught only
//   during a pause, so the terminal can be given back around a stop.
// - faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS): a last
//   resort puts the terminal's modes back, then the default action happens.
// - ignored: SIGPIPE and SIGXFSZ, so a closed pipe or a file over its size
//   limit is a failed write, not a death.
// A signal that was ignored when the program started stays ignored.
#pragma once

#include <poll.h>

namespace signals {

// Called for each signal recorded, in order of arrival; terminating
// signals first, and a stop that a later SIGCONT cancelled not at all.
using Dispatch = void (*)(int sig);
// Called from a fault signal's handler: only async-signal-safe calls.
using LastResort = void (*)();

// Sets every disposition for the run; `dispatch` acts on recorded signals
// and `last_resort` runs before a fault's default action.
void start(Dispatch dispatch, LastResort last_resort);

// While alive, the stopping signals and SIGCONT are caught: a pause gives the
// terminal back before the process stops and takes raw mode up again after.
class StopsCaught {
public:
    StopsCaught();
    ~StopsCaught();
    StopsCaught(const StopsCaught&) = delete;
    StopsCaught& operator=(const StopsCaught&) = delete;
};

// Waits until fd is ready for `events` or timeout_ms passes (-1: no limit),
// or until it has acted on a signal. Returns the poll revents; 0 when the
// time passed or a signal was acted on, and the caller should look again.
short wait_for(int fd, short events, int timeout_ms);

// Acts on any signal pending now: for a call that did not wait first.
// One system call when there is none.
void act_on_pending();

// Ends the process by `sig` with its default action, so the parent sees the
// signal as the cause.
[[noreturn]] void die_by(int sig);

// Stops the process by `sig` (a stop signal) with its default action, with
// the terminating signals let in meanwhile so that one sent to the stopped
// process is acted on as soon as it continues. Returns once continued.
void stop_by(int sig);

// The same for the whole process group, as the kernel stops a background
// job; false when it was not stopped at all (the kernel discarded it).
bool stop_job_by(int sig);

// True when `sig` was ignored or blocked when the program started: its
// default action is not to happen, as the parent asked.
bool kept_from_start(int sig);

bool is_terminating(int sig);
bool is_stopping(int sig);

}  // namespace signals
