#include "control_events.h"

#include <atomic>
#include <utility>

namespace windows_platform::control_events {

namespace {

// How long the handler waits for the console's thread to take the event,
// and then for the orderly end: as long as the console gives its final
// write, which cannot be given a limit of its own here. A read that cannot
// be cut short, or a pipe nobody reads, must not keep the process alive.
constexpr ULONGLONG answer_ms = 1000;

// How often the handler cuts short what the console's thread waits in,
// until it has taken the event.
constexpr DWORD cancel_every_ms = 10;

struct Shared {
    // Over `pending` and `wake`, and over each cut short: so a cut short
    // never lands on a call made after the event was taken (the final write).
    SRWLOCK lock = SRWLOCK_INIT;
    int pending = 0;        // the event's code plus one (Ctrl-C's is 0); 0: none
    HANDLE wake = nullptr;  // signalled while an event is pending
    HANDLE done = nullptr;  // signalled once the orderly end is done
    HANDLE console_thread = nullptr;
    std::atomic<bool> handled{false};  // a handler has run: the system ends the process
};

constinit Shared shared;

class Locked {
public:
    Locked() noexcept { AcquireSRWLockExclusive(&shared.lock); }
    ~Locked() { ReleaseSRWLockExclusive(&shared.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void record(DWORD event) noexcept {
    const Locked locked;
    shared.pending = static_cast<int>(event) + 1;
    SetEvent(shared.wake);
}

// Cuts short the read or write the console's thread may wait in until it
// has taken the event: it may enter one just after a cut. False when it has
// not taken it in time.
bool hand_over() noexcept {
    const ULONGLONG until = GetTickCount64() + answer_ms;
    for (;;) {
        {
            const Locked locked;
            if (shared.pending == 0) return true;
            CancelSynchronousIo(shared.console_thread);
        }
        if (WaitForSingleObject(shared.done, cancel_every_ms) == WAIT_OBJECT_0) return true;
        if (GetTickCount64() >= until) return false;
    }
}

BOOL WINAPI on_control_event(DWORD event) {
    shared.handled = true;
    record(event);
    if (hand_over()) WaitForSingleObject(shared.done, static_cast<DWORD>(answer_ms));
    return FALSE;  // the next handler, in the end the system's: the process ends
}

}  // namespace

void start() noexcept {
    shared.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    shared.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Where it cannot be opened, nothing is cut short: the handler's bound
    // still ends the process.
    shared.console_thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    // Without its events the handler could not hand anything over: the
    // system's own handling ends the process at once.
    if (shared.wake != nullptr && shared.done != nullptr) SetConsoleCtrlHandler(on_control_event, TRUE);
}

platform::Ending take() noexcept {
    const Locked locked;
    const int cause = std::exchange(shared.pending, 0);
    if (cause != 0) ResetEvent(shared.wake);
    return {cause};
}

HANDLE waker() noexcept { return shared.wake; }

void end_process() noexcept {
    SetEvent(shared.done);
    if (!shared.handled) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    for (;;) Sleep(INFINITE);
}

}  // namespace windows_platform::control_events
