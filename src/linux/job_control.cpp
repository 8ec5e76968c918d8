#include "job_control.h"

#include "signals.h"

#include <unistd.h>

namespace linux_platform::job_control {

bool in_foreground(int tty) noexcept {
    // The group cannot change once the program runs: a parent's setpgid() is
    // refused after exec.
    static const pid_t own_group = getpgrp();
    const pid_t foreground = tcgetpgrp(tty);
    return foreground < 0 || foreground == own_group;
}

Foreground wait_for_foreground(int tty, int sig) noexcept {
    for (;;) {
        const Event event = signals::look();
        if (event.kind == Event::Kind::ending) return {Foreground::Kind::ending, event.sig};
        if (event.kind == Event::Kind::stop) {
            signals::stop_by(event.sig);
            continue;
        }
        if (in_foreground(tty)) return {Foreground::Kind::reached};
        if (signals::ending() || signals::orphaned() || signals::kept_from_start(sig) || !signals::stop_job_by(sig)) {
            return {Foreground::Kind::refused};
        }
    }
}

}  // namespace linux_platform::job_control
