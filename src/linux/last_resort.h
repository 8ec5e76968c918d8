// The terminal's modes where a signal handler can reach them. While the
// program has the terminal in modes of its own (raw for a pause, without
// echo while it hands typed-ahead bytes back), a fault, or a signal that the
// program can only meet with a plain handler, must still leave the user's
// modes behind.
#pragma once

#include <termios.h>

namespace linux_platform::last_resort {

// The terminal `fd` is about to get `changed`; `saved` are the user's modes.
// The first call also sets up the handlers of the faults.
void arm(int fd, const termios& saved, const termios& changed) noexcept;
// The user's modes are back.
void disarm() noexcept;

// For signal handlers (async-signal-safe): the user's modes back, if the
// terminal still has the changed ones; and after a stop, the changed ones
// again, if restore() put the user's back.
void restore() noexcept;
void reapply() noexcept;

}  // namespace linux_platform::last_resort
