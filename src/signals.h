// Signals as events of the main loop.
//
// The signals the program acts on are caught by a handler that only records
// them, and are kept blocked except while the program waits in wait_for(),
// which unblocks them atomically (ppoll). So a signal can never slip in between
// "nothing pending" and a blocking call, and everything done about a signal
// runs as ordinary code: restoring the terminal, writing out buffered output.
#pragma once

#include <poll.h>

namespace signals {

// Called from wait_for() for each signal recorded since the last call.
using Dispatch = void (*)(int sig);

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT for the rest of the run (unless
// they were ignored when the program started, as under nohup) and ignores
// SIGPIPE, so that a closed output becomes a failed write, not a death.
void start(Dispatch dispatch);

// While the terminal is raw, the job-control signals are caught too, so the
// program can give the terminal back before it stops.
void catch_stops();
void release_stops();

// Entering raw mode from a background job must stop the job (SIGTTOU), as
// any program that changes the terminal's modes would; a caught or blocked
// SIGTTOU would let the change through instead. This lets it act by default
// around one tcsetattr call.
void let_tty_stop();
void catch_tty_stop();

// Waits until fd is ready for `events` or timeout_ms passes (-1: no limit),
// handing every signal that arrives meanwhile to the dispatch function.
// Returns the poll revents, 0 on timeout.
short wait_for(int fd, short events, int timeout_ms);

// Puts every disposition back as it was at start, drops what was recorded and
// unblocks; from here a second signal acts at once by default.
void release_all();

// Ends the process by `sig` with its default action, so the parent sees the
// signal as the cause.
[[noreturn]] void die_by(int sig);

// Stops the process by `sig` with its default action; returns once continued
// (at once if the kernel discards the stop, as for an orphaned process group).
void stop_by(int sig);

bool is_terminating(int sig);
bool is_stopping(int sig);

}  // namespace signals
