#include "raw_mode.h"

#include "job_control.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace console {

namespace {

// The saved modes where a fault's handler can reach them: the modes are
// written before the descriptor is, so the handler never sees half of them.
struct {
    volatile std::sig_atomic_t fd = -1;
    termios modes{};
} to_restore_after_fault;

int set_modes(int fd, const termios& modes) noexcept {
    int rc = 0;
    // TCSANOW, not TCSAFLUSH: keys typed before the pause began are the
    // pause's to take.
    do {
        rc = tcsetattr(fd, TCSANOW, &modes);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

termios raw_modes(const termios& cooked) noexcept {
    termios raw = cooked;
    // One key at a time, unseen, and every key a key: Ctrl-C, Ctrl-Z and
    // Ctrl-\ arrive as 3, 26 and 28 instead of signalling, Ctrl-S and Ctrl-Q
    // as 19 and 17 instead of stopping output, Ctrl-V and Ctrl-O as
    // themselves, a break as nothing.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | BRKINT);
    // Enter is 13, as the key sends it, not translated to a line feed.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Output processing is left alone: what is on the screen keeps its layout.
    // Reads never block; the wait is done by poll, where signals are seen.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool same_modes(const termios& a, const termios& b) noexcept {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

RawMode::RawMode(int fd) noexcept : fd_(fd) {
    // Saved fresh at each pause, never while raw: the modes the user has now
    // are the ones to give back.
    if (tcgetattr(fd_, &saved_) == 0) enter();
}

bool RawMode::enter() noexcept {
    raw_modes_ = raw_modes(saved_);
    to_restore_after_fault.modes = saved_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to_restore_after_fault.fd = fd_;
    // Raw from the first attempt on: even a failed tcsetattr may have set
    // some of the modes, and they must be put back.
    raw_ = true;
    if (set_modes(fd_, raw_modes_) == 0) return true;
    restore();
    return false;
}

void RawMode::restore() noexcept {
    if (!raw_) return;
    to_restore_after_fault.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Only from the foreground: a job that is no longer there (stopped by
    // SIGSTOP and continued with `bg`) would undo what the shell has set
    // since. The stop signals are held while raw mode lasts, so from the
    // foreground this goes through at once.
    if (job_control::in_foreground(fd_)) set_modes(fd_, saved_);
    raw_ = false;
}

bool RawMode::reenter() noexcept {
    termios now{};
    if (tcgetattr(fd_, &now) != 0) return false;
    if (!same_modes(now, raw_modes_)) saved_ = now;
    return enter();
}

void RawMode::restore_after_fault() noexcept {
    const int fd = to_restore_after_fault.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) (void)tcsetattr(fd, TCSANOW, &to_restore_after_fault.modes);
}

}  // namespace console
