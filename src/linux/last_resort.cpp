#include "last_resort.h"

#include "terminal_modes.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace linux_platform::last_resort {

namespace {

// The signals of a real fault: their handler puts the user's modes back,
// then the default action happens.
constexpr int fault_signals[] = {
    SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Written before the descriptor is, so that a handler never sees half of
// them: a handler reads them only while `fd` is set.
struct {
    volatile std::sig_atomic_t fd = -1;
    volatile std::sig_atomic_t restored = 0;  // by restore(), for reapply()
    termios saved{};
    termios changed{};
} modes;

void on_fault(int sig) {
    restore();
    // SA_RESETHAND has put the default action back. Raised once more, the
    // signal takes it as soon as this handler returns: one sent with kill()
    // ends the process too, and a real fault does not wait to recur.
    (void)raise(sig);
}

void catch_faults() noexcept {
    static bool caught = false;
    if (caught) return;
    caught = true;
    // A stack of its own for the handler: a stack overflow leaves none.
    static char fault_stack[64 * 1024];
    const stack_t alternate{fault_stack, 0, sizeof fault_stack};
    const bool on_own_stack = sigaltstack(&alternate, nullptr) == 0;
    for (const int sig : fault_signals) {
        struct sigaction action {};
        action.sa_handler = on_fault;
        std::memset(&action.sa_mask, 0xff, sizeof action.sa_mask);  // every signal held meanwhile
        action.sa_flags = static_cast<int>(SA_RESETHAND | (on_own_stack ? SA_ONSTACK : 0U));
        struct sigaction old {};
        // One the parent had ignored stays ignored.
        if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN) (void)sigaction(sig, &old, nullptr);
    }
}

}  // namespace

void arm(int fd, const termios& saved, const termios& changed) noexcept {
    catch_faults();
    modes.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    modes.saved = saved;
    modes.changed = changed;
    modes.restored = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    modes.fd = fd;
}

void disarm() noexcept {
    modes.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void restore() noexcept {
    const int fd = modes.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    termios now{};
    if (fd < 0 || tcgetattr(fd, &now) != 0 || !same_modes(now, modes.changed)) return;
    if (tcsetattr(fd, TCSANOW, &modes.saved) == 0) modes.restored = 1;
}

void reapply() noexcept {
    const int fd = modes.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Continued in the background, the job would only be stopped again by
    // the change; the pause finds it has lost the foreground and waits for
    // it, raw again once it has it. A change cut short by such a stop is
    // made again once the job is back in the foreground.
    if (fd < 0 || modes.restored == 0) return;
    while (tcgetpgrp(fd) == getpgrp()) {
        if (tcsetattr(fd, TCSANOW, &modes.changed) == 0 || errno != EINTR) {
            modes.restored = 0;
            return;
        }
    }
}

}  // namespace linux_platform::last_resort
