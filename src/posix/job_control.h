// The terminal's foreground and background, as job control has them.
#pragma once

namespace job_control {

// True when this process's group is the terminal's foreground group, or when
// `tty` is no terminal (then the call at hand fails on its own).
bool in_foreground(int tty) noexcept;

// What the kernel does to a background job that reads its terminal or sets
// its modes: stops the job by `sig` (SIGTTIN or SIGTTOU), until it has been
// brought to the foreground. False when the job cannot be stopped that way:
// the parent ignored or blocked `sig`, the process group is orphaned (the
// kernel discards the stop, as no shell is there to continue the job), or
// the program is ending. Signals that came meanwhile are acted on first.
bool wait_for_foreground(int tty, int sig) noexcept;

}  // namespace job_control
