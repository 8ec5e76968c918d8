// The plain way, where the signals cannot be read as events (no signalfd,
// the signal mask refused, poll gone): handlers, as a plain C program would
// have them, that give the terminal its user's modes (last_resort.h) before
// a signal ends or stops the program, and take the program's modes up again
// when it is continued.
#pragma once

#include "signal_set.h"

namespace linux_platform::plain_signals {

// Handlers for `ending` (but SIGPIPE and SIGXFSZ, ignored so that a write
// that fails stays a failed write), for `stopping`, and for SIGCONT.
void handle(const SignalSet& ending, const SignalSet& stopping) noexcept;

// Whether the process was continued since the last call.
bool take_continued() noexcept;

}  // namespace linux_platform::plain_signals
