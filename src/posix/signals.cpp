#include "signals.h"

#include "owned_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <ctime>

namespace posix_platform::signals {

namespace {

// A set of signals as the kernel takes it. The C library's sets and calls
// leave out the two real-time signals that it keeps for its threads, which a
// program of one thread must watch like any other; so the kernel's own calls
// are made with this.
class SignalSet {
public:
    static constexpr std::size_t bytes = _NSIG / 8;

    void add(int sig) noexcept { words_[word(sig)] |= bit(sig); }
    void remove(int sig) noexcept { words_[word(sig)] &= ~bit(sig); }
    [[nodiscard]] bool has(int sig) const noexcept { return (words_[word(sig)] & bit(sig)) != 0; }

    [[nodiscard]] SignalSet without(int sig) const noexcept {
        SignalSet set = *this;
        set.remove(sig);
        return set;
    }
    friend SignalSet operator&(SignalSet a, const SignalSet& b) noexcept {
        for (std::size_t at = 0; at < word_count; ++at) a.words_[at] &= b.words_[at];
        return a;
    }
    friend SignalSet operator|(SignalSet a, const SignalSet& b) noexcept {
        for (std::size_t at = 0; at < word_count; ++at) a.words_[at] |= b.words_[at];
        return a;
    }
    [[nodiscard]] SignalSet except(const SignalSet& other) const noexcept {
        SignalSet set = *this;
        for (std::size_t at = 0; at < word_count; ++at) set.words_[at] &= ~other.words_[at];
        return set;
    }

    // The lowest signal in the set; 0 when it is empty.
    [[nodiscard]] int first() const noexcept {
        for (std::size_t at = 0; at < word_count; ++at) {
            if (words_[at] != 0) return static_cast<int>(at * word_bits) + __builtin_ctzl(words_[at]) + 1;
        }
        return 0;
    }

    [[nodiscard]] void* data() noexcept { return words_; }
    [[nodiscard]] const void* data() const noexcept { return words_; }

private:
    static constexpr std::size_t word_bits = 8 * sizeof(unsigned long);
    static constexpr std::size_t word_count = bytes / sizeof(unsigned long);

    static std::size_t word(int sig) noexcept { return static_cast<std::size_t>(sig - 1) / word_bits; }
    static unsigned long bit(int sig) noexcept { return 1UL << (static_cast<std::size_t>(sig - 1) % word_bits); }

    unsigned long words_[word_count] = {};
};

// Every signal whose default action ends the process, but for the faults
// (their handler is raw_mode.cpp's), SIGPIPE and SIGXFSZ; the real-time
// signals join them at start.
constexpr int standard_ending_signals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int quiet_signals[] = {SIGPIPE, SIGXFSZ};
// The kernel's first real-time signal, on every Linux architecture; the
// last is the last its set holds, 64, or 128 on MIPS, whose kernel accepts
// a signal one past the C library's last.
constexpr int first_real_time = 32;
constexpr int last_signal = static_cast<int>(8 * SignalSet::bytes);

SignalSet set_of_ending() noexcept {
    SignalSet set;
    for (const int sig : standard_ending_signals) set.add(sig);
    for (int sig = first_real_time; sig <= last_signal; ++sig) set.add(sig);
    return set;
}

template <std::size_t count>
SignalSet set_of(const int (&signals)[count]) noexcept {
    SignalSet set;
    for (const int sig : signals) set.add(sig);
    return set;
}

SignalSet set_of(int sig) noexcept {
    SignalSet set;
    set.add(sig);
    return set;
}

const SignalSet ending_set = set_of_ending();
const SignalSet stopping_set = set_of(stopping_signals);

struct State {
    SignalSet watched;           // blocked, and on the signalfd
    SignalSet blocked_at_start;  // left so, and never acted on
    SignalSet checked;           // known not to be ignored
    int watch_fd = -1;           // the signalfd, open for the whole run
    int ending_by = 0;           // the signal the run is ending by
    pid_t parent = 0;            // watched for its end; 0: not watched
    bool orphaned = false;       // it has ended
};

State& state() noexcept {
    static State the_state;
    return the_state;
}

bool change_mask(int how, const SignalSet& set, SignalSet* before = nullptr) noexcept {
    return syscall(SYS_rt_sigprocmask, how, set.data(), before != nullptr ? before->data() : nullptr,
                   SignalSet::bytes) == 0;
}

SignalSet pending() noexcept {
    SignalSet set;
    (void)syscall(SYS_rt_sigpending, set.data(), SignalSet::bytes);
    return set;
}

// What the signalfd reports: the watched signals, and once the run is
// ending only a second signal that ends it.
SignalSet reported() noexcept {
    const State& s = state();
    return s.ending_by == 0 ? s.watched : (s.watched & ending_set).without(s.ending_by);
}

void watch_reported() noexcept {
    const SignalSet set = reported();
    (void)syscall(SYS_signalfd4, state().watch_fd, set.data(), SignalSet::bytes, 0);
}

// The program never changes the disposition of a watched signal, so what it
// has now is what the parent left.
// As the kernel tells in /proc/self/status: the ignored signals as a mask in
// hex, the highest first. False where it cannot be read.
bool ignored_by_the_kernels_word(int sig) noexcept {
    char status[4096];
    std::size_t size = 0;
    int fd = -1;
    do {
        fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    for (ssize_t n = 0; size < sizeof status; size += static_cast<std::size_t>(n)) {
        n = read(fd, status + size, sizeof status - size);
        if (n < 0 && errno == EINTR)
            n = 0;
        else if (n <= 0)
            break;
    }
    close(fd);
    // The line "SigIgn:\t" and the mask's hex digits, up to its line end.
    static constexpr char field[] = "\nSigIgn:\t";
    const char* const end = status + size;
    const char* mask = std::search(static_cast<const char*>(status), end, field, field + sizeof field - 1);
    if (mask == end) return false;
    mask += sizeof field - 1;
    const char* const mask_end = std::find(mask, end, '\n');
    const auto digits = static_cast<std::size_t>(mask_end - mask);
    const auto from_the_end = static_cast<std::size_t>(sig - 1) / 4;
    if (from_the_end >= digits) return false;
    const char digit = mask[digits - 1 - from_the_end];
    const int value = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
    return ((value >> ((sig - 1) % 4)) & 1) != 0;
}

bool ignored(int sig) noexcept {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0) return current.sa_handler == SIG_IGN;
    // The C library does not tell for the two it keeps, which only a
    // program that asks the kernel itself can have ignored.
    return ignored_by_the_kernels_word(sig);
}

// An ignored signal that came: no longer watched, and let in, so that the
// kernel discards this one and every later one as the parent asked.
void let_go(int sig) noexcept {
    State& s = state();
    s.watched.remove(sig);
    watch_reported();
    (void)change_mask(SIG_UNBLOCK, set_of(sig));
}

// Takes `sig` if it is pending: true when it was.
bool take(int sig) noexcept {
#ifdef SYS_rt_sigtimedwait
    constexpr long take_call = SYS_rt_sigtimedwait;
#else
    constexpr long take_call = SYS_rt_sigtimedwait_time64;
#endif
    // No wait: a zero timeout, the same in either width of the kernel's
    // timespec.
    static constexpr long long at_once[2] = {};
    const SignalSet only = set_of(sig);
    for (;;) {
        if (syscall(take_call, only.data(), nullptr, at_once, SignalSet::bytes) == sig) return true;
        if (errno != EINTR) return false;
    }
}

Event look_now() noexcept {
    State& s = state();
    for (;;) {
        const SignalSet now = pending() & reported();
        // Ending first: once the program is ending, a stop that came with
        // it is moot.
        int sig = (now & ending_set).first();
        if (sig == 0) sig = (now & stopping_set).first();
        if (sig == 0) {
            if (now.has(SIGCONT) && take_resumed()) return {Event::Kind::resumed};
            if (now.has(SIGCHLD) && take(SIGCHLD) && s.parent != 0 && !s.orphaned && syscall(SYS_getppid) != s.parent) {
                s.orphaned = true;
                return {Event::Kind::orphaned};
            }
            return {};
        }
        if (!s.checked.has(sig)) {
            if (ignored(sig)) {
                let_go(sig);
                continue;
            }
            s.checked.add(sig);
        }
        return {ending_set.has(sig) ? Event::Kind::ending : Event::Kind::stop, sig};
    }
}

}  // namespace

void start() noexcept {
    State& s = state();
    const SignalSet acted_on = ending_set | stopping_set;
    const SignalSet cues = set_of(SIGCONT) | set_of(SIGCHLD);
    if (!change_mask(SIG_BLOCK, acted_on | cues | set_of(quiet_signals), &s.blocked_at_start)) return;
    // SIGCONT and SIGCHLD are the program's own cues, whatever the parent
    // did with them.
    s.watched = acted_on.except(s.blocked_at_start) | cues;
    s.watch_fd = OwnedFd(static_cast<int>(syscall(SYS_signalfd4, -1, s.watched.data(), SignalSet::bytes,
                                                  SFD_NONBLOCK | SFD_CLOEXEC)))
                     .release();
    if (s.watch_fd < 0) {
        (void)change_mask(SIG_UNBLOCK, s.watched.except(s.blocked_at_start));
        s.watched = SignalSet{};
    }
}

Event look() noexcept {
    if (state().watch_fd < 0 || state().ending_by != 0) return {};
    return look_now();
}

Event wait_for(int fd, short events, const Deadline& deadline) noexcept {
    for (;;) {
        pollfd watched[2] = {{fd, events, 0}, {state().watch_fd, POLLIN, 0}};
        const long long left = deadline.left_ms();
        const int timeout = left < 0 ? -1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        const int ready = poll(watched, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // poll itself failed (out of memory, say): the call that waited
            // is made, and tells what is wrong.
            return {Event::Kind::ready, 0, events};
        }
        if (watched[1].revents != 0) {
            const Event event = look_now();
            if (event.kind != Event::Kind::none) return event;
        }
        if (watched[0].revents != 0) return {Event::Kind::ready, 0, watched[0].revents};
        if (ready == 0 || deadline.left_ms() == 0) return {Event::Kind::timed_out};
    }
}

void begin_ending(int sig) noexcept {
    state().ending_by = sig;
    if (state().watch_fd >= 0) watch_reported();
}

bool ending() noexcept { return state().ending_by != 0; }

void end_by(int sig) noexcept {
    // Pending and never caught, the signal takes its default action as
    // soon as it is let in; raised again only should it not be pending.
    (void)change_mask(SIG_UNBLOCK, set_of(sig));
    (void)raise(sig);
    _exit(128 + sig);
}

void let_in(int sig) noexcept {
    const SignalSet only = set_of(sig);
    (void)change_mask(SIG_UNBLOCK, only);
    (void)change_mask(SIG_BLOCK, only);
}

bool take_resumed() noexcept { return take(SIGCONT); }

void watch_parent() noexcept {
    State& s = state();
    if (s.parent != 0) return;
    // The kernel's own calls: two imports fewer for the loader to bind at
    // every start.
    (void)syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGCHLD, 0, 0, 0);
    s.parent = static_cast<pid_t>(syscall(SYS_getppid));
}

bool orphaned() noexcept { return state().orphaned; }

bool kept_from_start(int sig) noexcept {
    State& s = state();
    if (s.blocked_at_start.has(sig) || !s.watched.has(sig)) return true;
    if (s.checked.has(sig)) return false;
    if (ignored(sig)) {
        let_go(sig);
        return true;
    }
    s.checked.add(sig);
    return false;
}

}  // namespace posix_platform::signals
