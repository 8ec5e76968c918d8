// The console's control events (Ctrl-C, Ctrl-Break, the window closing,
// logoff, shutdown), handed to the thread that runs the console.
//
// The system calls the handler on a thread of its own. The handler touches
// nothing of the program's: it records the event, wakes the console's
// thread where that waits for the user (waker(), and a read or write cut
// short), and holds the process until the console's thread has carried out
// the orderly end, at most a second from when it took the event. Then it
// lets the system end the process as by default.
#pragma once

#include "platform.h"

#include <windows.h>

namespace windows_platform::control_events {

// Sets up the handling; called on the thread that runs the console, before
// any other call. A process started with Ctrl-C ignored keeps ignoring it:
// the system then calls no handler for it.
void start() noexcept;

// The event recorded and not yet taken, taken now (none when there is
// none). Once an event is taken, no later cut short lands on the caller.
platform::Ending take() noexcept;

// Signalled while an event waits to be taken: what a wait for the user
// waits on besides the console.
HANDLE waker() noexcept;

// The orderly end is done: the handler returns and the system ends the
// process. Where no handler has run, the process is ended here, with the
// status the system gives.
[[noreturn]] void end_process() noexcept;

}  // namespace windows_platform::control_events
