#include "job_control.h"

#include "signals.h"

#include <unistd.h>

namespace job_control {

bool in_foreground(int tty) noexcept {
    const pid_t foreground = tcgetpgrp(tty);
    return foreground < 0 || foreground == getpgrp();
}

bool wait_for_foreground(int tty, int sig) noexcept {
    for (;;) {
        // First what was sent meanwhile: `kill %1` sends SIGTERM and then
        // SIGCONT to a stopped job, and a job continued in the background
        // must end, not stop again.
        signals::act_on_pending();
        if (in_foreground(tty)) return true;
        if (signals::kept_from_start(sig) || signals::ending()) return false;
        // The kernel discards the stops sent to an orphaned group, which no
        // shell is left to continue: then this job may not use the terminal.
        if (!signals::stop_job_by(sig)) return false;
    }
}

}  // namespace job_control
