#include "job_control.h"

#include "signals.h"

#include <unistd.h>

namespace job_control {

namespace {

// A group is orphaned when no member's parent is in another group of the
// same session: nobody is left to continue it, and the kernel discards the
// stop signals sent to it. The program's own parent tells for the usual
// case of a job of its own.
bool orphaned() noexcept {
    const pid_t parent = getppid();
    return getsid(parent) != getsid(0) || getpgid(parent) == getpgrp();
}

}  // namespace

bool in_foreground(int tty) noexcept {
    const pid_t foreground = tcgetpgrp(tty);
    return foreground < 0 || foreground == getpgrp();
}

bool wait_for_foreground(int tty, int sig) noexcept {
    while (!in_foreground(tty)) {
        if (signals::kept_from_start(sig) || orphaned()) return false;
        // A stop that did not happen (a group orphaned after all) would
        // only come round again.
        if (!signals::stop_job_by(sig)) return false;
        signals::act_on_pending();  // a signal sent while it was stopped
    }
    return true;
}

}  // namespace job_control
