#include "plain_signals.h"

#include "last_resort.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace linux_platform::plain_signals {

namespace {

volatile std::sig_atomic_t continued = 0;

// No SA_RESTART: a blocking call returns.
bool set_handler(int sig, void (*handler)(int), int flags) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    return sigaction(sig, &action, nullptr) == 0;
}

// The kernel's struct sigaction, room enough for its layout on every
// architecture; all zeros is the default action. Set with the kernel's own
// call, which takes the two signals that the C library refuses to set an
// action for, since it keeps them for itself.
using KernelAction = unsigned long[8];

bool kernel_sigaction(int sig, const KernelAction* action, KernelAction* before) noexcept {
    return syscall(SYS_rt_sigaction, sig, action, before, SignalSet::bytes) == 0;
}

void take_default_action(int sig) noexcept {
    const KernelAction default_action{};
    (void)kernel_sigaction(sig, &default_action, nullptr);
}

// From the background, giving the modes back raises SIGTTOU, whose handler
// would try again, and again: with SIGTTOU ignored meanwhile the change is
// made, as a job that holds the stop signals makes it.
void restore_modes_quietly() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    const bool ignored = sigaction(SIGTTOU, &ignore, &before) == 0;
    last_resort::restore();
    if (ignored) (void)sigaction(SIGTTOU, &before, nullptr);
}

// The signal is held while its handler runs (a real-time one may be queued
// more than once, and its next copy must not end the process before the
// modes are back); sent again, it takes its default action as soon as the
// handler returns. kill(), not raise(): the C library's raise() refuses the
// two signals it keeps for itself.
void on_ending(int sig) {
    restore_modes_quietly();
    take_default_action(sig);
    (void)kill(getpid(), sig);
}

// SA_NODEFER: the stop sent again in its handler stops the process there,
// whatever the mask (which may be refused), and the handler goes on when it
// is continued.
constexpr int stopping_flags = SA_NODEFER;

void on_stop(int sig) {
    const int saved_errno = errno;
    restore_modes_quietly();
    (void)set_handler(sig, SIG_DFL, 0);
    (void)kill(getpid(), sig);  // stopped here until continued
    (void)set_handler(sig, on_stop, stopping_flags);
    last_resort::reapply();
    errno = saved_errno;
}

void on_continue(int /*sig*/) { continued = 1; }

// Another signal's action, copied as it stands, whatever its layout.
void copy_action(int from, int to) noexcept {
    KernelAction action{};
    if (kernel_sigaction(from, nullptr, &action)) (void)kernel_sigaction(to, &action, nullptr);
}

}  // namespace

void handle(const SignalSet& ending, const SignalSet& stopping) noexcept {
    int handled = 0;  // an ending signal that has on_ending as its action, to copy
    for (int sig = 1; sig <= last_signal; ++sig) {
        if (sig == SIGPIPE || sig == SIGXFSZ) {
            if (ending.has(sig)) (void)set_handler(sig, SIG_IGN, 0);
        } else if (ending.has(sig) && sig != c_library_first && sig != c_library_second) {
            // A system may have fewer signals than the set holds (an
            // emulator does); only an action that took is copied.
            if (set_handler(sig, on_ending, 0)) handled = sig;
        } else if (stopping.has(sig)) {
            (void)set_handler(sig, on_stop, stopping_flags);
        }
    }
    for (int sig = c_library_first; sig <= c_library_second; ++sig) {
        if (ending.has(sig) && handled != 0) copy_action(handled, sig);
    }
    (void)set_handler(SIGCONT, on_continue, 0);
}

bool take_continued() noexcept {
    const bool was = continued != 0;
    continued = 0;
    return was;
}

}  // namespace linux_platform::plain_signals
