#include "job_control.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <csignal>

namespace posix_platform::job_control {

namespace {

// The group cannot change once the program runs: a parent's setpgid() is
// refused after exec.
pid_t own_group() noexcept {
    static const pid_t group = getpgrp();
    return group;
}

// As the kernel does it: the whole group is stopped. False when the stop
// was discarded: no SIGCONT came.
bool stop_job_by(int sig) noexcept {
    (void)signals::take_resumed();  // one from before must not count
    (void)kill(0, sig);
    signals::let_in(sig);
    return signals::take_resumed();
}

}  // namespace

bool in_foreground(int tty) noexcept {
    pid_t foreground = 0;  // tcgetpgrp()'s request: one import fewer for the loader to bind
    return ioctl(tty, TIOCGPGRP, &foreground) != 0 || foreground == own_group();
}

void stop_by(int sig) noexcept {
    signals::let_in(sig);
    // The SIGCONT that continued the process is no news to anyone.
    (void)signals::take_resumed();
}

Foreground wait_for_foreground(int tty, int sig) noexcept {
    for (;;) {
        const Event event = signals::look();
        if (event.kind == Event::Kind::ending) return {Foreground::Kind::ending, event.sig};
        if (event.kind == Event::Kind::stop) {
            stop_by(event.sig);
            continue;
        }
        if (in_foreground(tty)) return {Foreground::Kind::reached};
        if (signals::ending() || signals::orphaned() || signals::kept_from_start(sig) || !stop_job_by(sig)) {
            return {Foreground::Kind::refused};
        }
    }
}

}  // namespace posix_platform::job_control
