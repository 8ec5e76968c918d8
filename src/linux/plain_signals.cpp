#include "plain_signals.h"

#include "last_resort.h"

#include <cerrno>
#include <csignal>

namespace linux_platform::plain_signals {

namespace {

volatile std::sig_atomic_t continued = 0;

void set_handler(int sig, void (*handler)(int), bool once) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = once ? static_cast<int>(SA_RESETHAND) : 0;  // no SA_RESTART: a blocking call returns
    (void)sigaction(sig, &action, nullptr);
}

void on_ending(int sig) {
    last_resort::restore();
    // SA_RESETHAND has put the default action back; raised again, the
    // signal takes it as soon as the handler returns.
    (void)raise(sig);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    last_resort::restore();
    set_handler(sig, SIG_DFL, false);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    (void)raise(sig);
    (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stopped here until continued
    (void)sigprocmask(SIG_BLOCK, &only, nullptr);
    set_handler(sig, on_stop, false);
    last_resort::reapply();
    errno = saved_errno;
}

void on_continue(int /*sig*/) { continued = 1; }

}  // namespace

void handle(const SignalSet& ending, const SignalSet& stopping) noexcept {
    for (int sig = 1; sig <= last_signal; ++sig) {
        if (sig == SIGPIPE || sig == SIGXFSZ) {
            if (ending.has(sig)) set_handler(sig, SIG_IGN, false);
        } else if (ending.has(sig)) {
            set_handler(sig, on_ending, true);
        } else if (stopping.has(sig)) {
            set_handler(sig, on_stop, false);
        }
    }
    set_handler(SIGCONT, on_continue, false);
}

bool take_continued() noexcept {
    const bool was = continued != 0;
    continued = 0;
    return was;
}

}  // namespace linux_platform::plain_signals
