#include "plain_signals.h"

#include "last_resort.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace linux_platform::plain_signals {

namespace {

volatile std::sig_atomic_t continued = 0;

// SA_NODEFER: a signal raised again in its handler takes its default action
// at once, whatever the mask (which may be refused).
bool set_handler(int sig, void (*handler)(int), int flags) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;  // no SA_RESTART: a blocking call returns
    return sigaction(sig, &action, nullptr) == 0;
}

constexpr int ending_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
constexpr int stopping_flags = SA_NODEFER;

// kill(), not raise(): the C library's raise() refuses the two signals it
// keeps for itself.
void on_ending(int sig) {
    last_resort::restore();
    (void)kill(getpid(), sig);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    last_resort::restore();
    (void)set_handler(sig, SIG_DFL, 0);
    (void)kill(getpid(), sig);  // stopped here until continued
    (void)set_handler(sig, on_stop, stopping_flags);
    last_resort::reapply();
    errno = saved_errno;
}

void on_continue(int /*sig*/) { continued = 1; }

// The C library refuses to set an action for the two real-time signals it
// keeps for itself; the kernel takes for them the action that another
// signal has, copied as it stands, whatever its layout on this architecture.
void copy_action(int from, int to) noexcept {
    unsigned long action[8] = {};  // room for the kernel's struct sigaction on every architecture
    if (syscall(SYS_rt_sigaction, from, nullptr, action, SignalSet::bytes) == 0) {
        (void)syscall(SYS_rt_sigaction, to, action, nullptr, SignalSet::bytes);
    }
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
            if (set_handler(sig, on_ending, ending_flags)) handled = sig;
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
