// Signals as events of the program's waits.
//
// Every signal the program acts on is blocked for the whole run and watched
// through a signalfd that each wait polls beside the descriptor it waits on.
// No handler ever runs in the middle of the program's work, and no signal
// can slip in between a look and a wait: whoever waits gets the signal as an
// event and acts on it in its own frame (the terminal given back, the output
// written out). A signal stays pending until it is acted on, and the end it
// asks for is that very signal let in with its default action.
//
// The groups:
// - ending: every signal whose default action ends the process, but for the
//   faults: the standard ones and all real-time signals, the two that the C
//   library keeps for itself (32 and 33) included.
// - stopping (SIGTSTP, SIGTTIN, SIGTTOU): an event, so that the terminal can
//   be given back before the stop is let happen (job_control.h).
// - SIGCONT: an event too, the cue to take up raw mode again after an
//   uncatchable SIGSTOP. Blocking it never keeps the process from being
//   continued.
// - SIGCHLD: the cue that the parent has ended, once watch_parent() asked
//   the kernel for it (the program has no children of its own).
// - SIGPIPE and SIGXFSZ: blocked and never acted on, so that a closed pipe
//   or a file over its size limit is a write that fails, not a death.
// A signal that was blocked when the program started stays blocked and is
// not watched. One that was ignored is found to be so when it first comes,
// and from then on is ignored again.
#pragma once

#include "deadline.h"

namespace posix_platform {

// What a wait or a look found.
struct Event {
    enum class Kind {
        none,       // nothing pending (a look)
        ready,      // the descriptor waited on is ready
        timed_out,  // the deadline passed
        ending,     // a signal that ends the run: `sig`
        stop,       // a stop signal to let happen: `sig`
        resumed,    // continued (SIGCONT)
        orphaned,   // the parent has ended (see watch_parent())
    };
    Kind kind = Kind::none;
    int sig = 0;
    short revents = 0;  // ready: what poll reported
};

namespace signals {

// Blocks and watches the signals for the rest of the run; before any other
// call. Without a descriptor to watch them on (none left), the signals keep
// their default actions, as in a plain C program.
void start() noexcept;

// A signal pending now, without waiting: the first of ending, stop and
// resumed that applies; `none` when there is none. One system call when
// there is none. Once the run is ending, only waits look.
Event look() noexcept;

// Waits until `fd` is ready for `events`, the deadline passes or a signal
// comes (fd -1: only the last two).
Event wait_for(int fd, short events, const Deadline& deadline) noexcept;

// The run is ending by `sig`: from here on only a second signal that ends
// the run is an event, and only while a wait really waits; stops and
// continues are moot.
void begin_ending(int sig) noexcept;
[[nodiscard]] bool ending() noexcept;

// Ends the process by `sig`, pending, with its default action, so that the
// parent sees that signal as the cause.
[[noreturn]] void end_by(int sig) noexcept;

// Lets a pending `sig` take effect: for a stop signal, the process stops
// here, and this returns once it is continued (at once when the stop was
// taken back by a SIGCONT, or discarded by the kernel).
void let_in(int sig) noexcept;

// Takes a pending SIGCONT: true when there was one.
bool take_resumed() noexcept;

// From here on the end of the process that started the program is an event
// (orphaned): it may have been the shell the terminal goes back to.
void watch_parent() noexcept;
// True once the parent watched for has ended.
[[nodiscard]] bool orphaned() noexcept;

// True when the parent left `sig` ignored or blocked: its default action
// (a stop) is not to happen.
[[nodiscard]] bool kept_from_start(int sig) noexcept;

}  // namespace signals

}  // namespace posix_platform
