// The terminal's foreground and background, as job control has them.
//
// The kernel stops a background job that reads its terminal (SIGTTIN), or
// that sets its modes or, under `stty tostop`, writes to it (SIGTTOU). The
// program keeps those signals blocked, so that the kernel refuses the call
// instead (a read) or lets it through (the rest); it does the stop itself
// here, where a signal sent to the stopped job is seen as soon as it is
// continued.
#pragma once

namespace linux_platform::job_control {

// True when this process's group is the terminal's foreground group, or when
// `tty` is no terminal (then the call at hand fails on its own).
[[nodiscard]] bool in_foreground(int tty) noexcept;

struct Foreground {
    enum class Kind {
        reached,  // the job is in the foreground
        refused,  // it may not be stopped: `sig` was ignored or blocked at
                  // start, or the kernel discarded the stop (no shell is
                  // left to continue the job), or its parent has ended
        ending,   // a signal that ends the run came first: `sig`
    };
    Kind kind;
    int sig = 0;
};

// Stops the job by `sig` (SIGTTIN or SIGTTOU) until it is in the foreground
// of `tty`, as the kernel would; signals that came meanwhile come first:
// `kill %1` sends SIGTERM and then SIGCONT to a stopped job, and a job
// continued in the background must end, not stop again.
Foreground wait_for_foreground(int tty, int sig) noexcept;

}  // namespace linux_platform::job_control
