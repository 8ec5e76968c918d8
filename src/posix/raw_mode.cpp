#include "raw_mode.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace posix_platform {

namespace {

// The signals of a real fault. Their handler puts the saved modes back, then
// the default action happens.
constexpr int fault_signals[] = {
    SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The modes where a fault's handler can reach them: they are written before
// the descriptor is, so the handler never sees half of them.
struct {
    volatile std::sig_atomic_t fd = -1;
    termios saved{};
    termios raw{};
} to_restore_after_fault;

bool same_modes(const termios& a, const termios& b) noexcept {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Async-signal-safe: for the fault handler too.
bool still_raw(int fd, const termios& raw) noexcept {
    termios now{};
    return tcgetattr(fd, &now) == 0 && same_modes(now, raw);
}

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
    // A read waits for one byte: the program's own reads never block (its
    // descriptor is non-blocking), and a shell or pager that shares the
    // terminal, should it read while these modes last, waits for a key
    // rather than reading an end of input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void on_fault(int sig) {
    const int fd = to_restore_after_fault.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (fd >= 0 && still_raw(fd, to_restore_after_fault.raw)) {
        (void)tcsetattr(fd, TCSANOW, &to_restore_after_fault.saved);
    }
    // SA_RESETHAND has put the default action back. Raised once more, the
    // signal takes it as soon as this handler returns: one sent with kill()
    // ends the process too, and a real fault does not wait to recur.
    (void)raise(sig);
}

// Once, when the terminal first goes raw: before, a fault leaves nothing
// to put back.
void catch_faults() noexcept {
    static bool caught = false;
    if (caught) return;
    caught = true;
    // A stack of its own for the handler: a stack overflow leaves none to
    // run it on.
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

RawMode::RawMode(int fd, Left& left) noexcept : fd_(fd), left_(left) {
    termios now{};
    if (tcgetattr(fd_, &now) != 0) return;
    // Saved fresh at each pause, never while raw: the modes the user has now
    // are the ones to give back.
    if (!left_.raw_left || !same_modes(now, left_.raw)) left_.saved = now;
    enter();
}

bool RawMode::enter() noexcept {
    catch_faults();
    left_.raw = raw_modes(left_.saved);
    to_restore_after_fault.saved = left_.saved;
    to_restore_after_fault.raw = left_.raw;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to_restore_after_fault.fd = fd_;
    // Raw from the first attempt on: even a failed tcsetattr may have set
    // some of the modes, and they must be put back.
    raw_ = true;
    left_.raw_left = true;
    if (set_modes(fd_, left_.raw) == 0) return true;
    give_back();
    return false;
}

void RawMode::give_back() noexcept {
    if (!raw_) return;
    raw_ = false;
    to_restore_after_fault.fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    give_back_left(fd_, left_);
}

bool RawMode::reenter() noexcept {
    termios now{};
    if (tcgetattr(fd_, &now) != 0) return false;
    if (!same_modes(now, left_.raw)) left_.saved = now;
    return enter();
}

void RawMode::give_back_left(int fd, Left& left) noexcept {
    if (!left.raw_left) return;
    // Modes set by someone else since are not undone. The stop signals are
    // held, so a job in the background sets them without being stopped.
    if (!still_raw(fd, left.raw) || set_modes(fd, left.saved) == 0) left.raw_left = false;
}

}  // namespace posix_platform
