#include "signals.h"

#include "owned_fd.h"
#include "plain_signals.h"
#include "signal_set.h"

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

namespace linux_platform::signals {

namespace {

// Every signal whose default action ends the process, but for the faults
// (last_resort.cpp's); the real-time signals join them below.
constexpr int standard_ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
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
SignalSet set_of_ending() noexcept {
    SignalSet set = set_of(standard_ending_signals);
    for (int sig = first_real_time; sig <= last_signal; ++sig) set.add(sig);
    return set;
}

const SignalSet ending_set = set_of_ending();
const SignalSet stopping_set = set_of(stopping_signals);

struct State {
    SignalSet watched;           // blocked, and read from the signalfd (or handled plainly)
    SignalSet blocked_at_start;  // left so, and never acted on
    SignalSet checked;           // known not to be ignored
    SignalSet taken;             // read from the signalfd, not acted on yet
    int watch_fd = -1;           // the signalfd; -1 with plain handlers
    bool plain = false;          // the plain handlers are set
    bool polls = true;           // poll works
    int ending_by = 0;           // the signal the run is ending by
    pid_t self = 0;
    pid_t parent = 0;       // the process that started the program
    bool orphaned = false;  // it has ended
    bool orphaned_news = false;
};

State& state() noexcept {
    static State the_state;
    return the_state;
}

// What the signalfd reports: the watched signals, and once the run is ending
// only a second signal that ends it.
SignalSet reported() noexcept {
    const State& s = state();
    if (s.ending_by == 0) return s.watched;
    SignalSet set = s.watched & ending_set;
    set.remove(s.ending_by);
    return set;
}

// The disposition that the parent left: the program never changes that of a
// watched signal. The C library does not tell it for the two signals it keeps
// for itself; the kernel's /proc/self/status does, as a mask in hex, the
// highest signal first.
bool ignored_as_the_kernel_tells(int sig) noexcept {
    char status[4096];
    std::size_t size = 0;
    const OwnedFd fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    while (fd && size < sizeof status) {
        const ssize_t n = read(fd.get(), status + size, sizeof status - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    static constexpr char field[] = "\nSigIgn:\t";
    const char* const end = status + size;
    const char* mask = std::search(static_cast<const char*>(status), end, field, field + sizeof field - 1);
    if (mask == end) return false;
    mask += sizeof field - 1;
    const auto digits = static_cast<std::size_t>(std::find(mask, end, '\n') - mask);
    const auto from_the_end = static_cast<std::size_t>(sig - 1) / 4;
    if (from_the_end >= digits) return false;
    const char digit = mask[digits - 1 - from_the_end];
    const int value = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
    return ((value >> ((sig - 1) % 4)) & 1) != 0;
}

bool ignored(int sig) noexcept {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0) return current.sa_handler == SIG_IGN;
    return ignored_as_the_kernel_tells(sig);
}

// An ignored signal that came: no longer watched, and let in, so that the
// kernel discards every later one as the parent asked.
void let_go(int sig) noexcept {
    State& s = state();
    s.watched.remove(sig);
    s.taken.remove(sig);
    if (s.watch_fd >= 0) (void)syscall(SYS_signalfd4, s.watch_fd, reported().data(), SignalSet::bytes, 0);
    (void)change_mask(SIG_UNBLOCK, set_of(sig));
}

// A pending `sig` (blocked) takes effect now: for a stop signal, the process
// stops here, and this returns once it is continued.
void let_in(int sig) noexcept {
    const SignalSet only = set_of(sig);
    (void)change_mask(SIG_UNBLOCK, only);
    (void)change_mask(SIG_BLOCK, only);
}

// The plain way: handlers for what was watched, and nothing blocked that the
// parent did not block. What was taken from the signalfd and not acted on
// yet is raised again, for its handler.
void become_plain() noexcept {
    State& s = state();
    if (s.plain) return;
    s.plain = true;
    SignalSet handled;
    for (int sig = 1; sig <= last_signal; ++sig) {
        if (s.watched.has(sig) && (s.checked.has(sig) || !ignored(sig))) handled.add(sig);
    }
    plain_signals::handle(handled & ending_set, handled & stopping_set);
    if (s.watch_fd >= 0) close(s.watch_fd);
    s.watch_fd = -1;
    const SignalSet pending = s.taken;
    s.taken = SignalSet{};
    (void)change_mask(SIG_UNBLOCK, s.watched.except(s.blocked_at_start));
    for (int sig = 1; sig <= last_signal; ++sig) {
        if (pending.has(sig) && sig != SIGCONT) (void)kill(s.self, sig);
    }
}

// Reads what the signalfd holds into `taken`: one read, so that a flood of
// signals cannot keep the program reading them. The kernel's own SIGPIPE and
// SIGXFSZ, for a write of this process, name it as their sender: they are
// writes that failed, and are dropped; sent by another process, they count.
void take_pending() noexcept {
    State& s = state();
    if (s.watch_fd < 0) return;
    signalfd_siginfo infos[8];
    for (;;) {
        const ssize_t n = read(s.watch_fd, infos, sizeof infos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {  // no longer readable: the plain way
            become_plain();
            return;
        }
        const auto count = static_cast<std::size_t>(n) / sizeof infos[0];
        for (std::size_t at = 0; at < count; ++at) {
            const signalfd_siginfo& info = infos[at];
            const auto sig = static_cast<int>(info.ssi_signo);
            const auto sender = static_cast<pid_t>(info.ssi_pid);
            if ((sig == SIGPIPE || sig == SIGXFSZ) && (sender == 0 || sender == s.self)) continue;
            if (sig == SIGCHLD) {
                if (!s.orphaned && getppid() != s.parent) s.orphaned = s.orphaned_news = true;
                continue;
            }
            // As the kernel has it for pending ones: a continue cancels the
            // stops that came before it, and a stop the continue before it.
            if (sig == SIGCONT) s.taken = s.taken.except(stopping_set);
            if (stopping_set.has(sig)) s.taken.remove(SIGCONT);
            s.taken.add(sig);
        }
        return;
    }
}

// The first of what was taken that applies: ending first (a stop that came
// with it is moot), then a stop, a continue, the parent's end.
Event next_event() noexcept {
    State& s = state();
    if (s.plain) return plain_signals::take_continued() ? Event{Event::Kind::resumed} : Event{};
    for (;;) {
        const SignalSet now = s.taken & reported();
        int sig = (now & ending_set).first();
        if (sig == 0) sig = (now & stopping_set).first();
        if (sig == 0) {
            if (s.taken.has(SIGCONT)) {
                s.taken.remove(SIGCONT);
                return {Event::Kind::resumed};
            }
            if (s.orphaned_news) {
                s.orphaned_news = false;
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
        s.taken.remove(sig);
        return {ending_set.has(sig) ? Event::Kind::ending : Event::Kind::stop, sig};
    }
}

// Whether a failure of poll may pass: the kernel short of memory for the
// moment. Anything else (no such call, refused by a filter, more descriptors
// than the limit allows) stays.
bool passing(int error) noexcept { return error == ENOMEM || error == EAGAIN; }

}  // namespace

void start() noexcept {
    State& s = state();
    s.self = getpid();
    const SignalSet acted_on = ending_set | stopping_set;
    const SignalSet cues = set_of(SIGCONT) | set_of(SIGCHLD);
    SignalSet before;
    const bool blocked = change_mask(SIG_BLOCK, acted_on | cues, &before);
    s.blocked_at_start = before;
    // SIGCONT and SIGCHLD are the program's own cues, whatever the parent
    // did with them.
    s.watched = acted_on.except(s.blocked_at_start) | cues;
    if (blocked) {
        s.watch_fd = OwnedFd(static_cast<int>(syscall(SYS_signalfd4, -1, s.watched.data(), SignalSet::bytes,
                                                      SFD_NONBLOCK | SFD_CLOEXEC)))
                         .release();
    }
    if (s.watch_fd < 0) become_plain();
    // The process that started the program may be the shell the terminal
    // goes back to when it ends, and a pause must then give its modes back
    // at once: its end comes as a SIGCHLD, and a look at the parent tells
    // it too, should it have come before.
    s.parent = getppid();
    (void)prctl(PR_SET_PDEATHSIG, SIGCHLD);
}

Event look() noexcept {
    if (state().ending_by != 0) return {};
    take_pending();
    return next_event();
}

Event wait_for(int fd, short events, const Deadline& deadline) noexcept {
    State& s = state();
    for (;;) {
        if (const Event event = next_event(); event.kind != Event::Kind::none) return event;
        if (!s.polls) return {Event::Kind::unwaitable};
        pollfd watched[2] = {{fd, events, 0}, {s.watch_fd, POLLIN, 0}};
        const long long left = deadline.left_ms();
        const int timeout = left < 0 ? -1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        const int ready = poll(watched, s.watch_fd >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            if (passing(errno)) {
                sleep_ms(1);
                take_pending();
                continue;
            }
            s.polls = false;
            become_plain();
            continue;
        }
        if (watched[1].revents != 0) take_pending();
        if (const Event event = next_event(); event.kind != Event::Kind::none) return event;
        if (watched[0].revents != 0) return {Event::Kind::ready};
        if (ready == 0 || deadline.left_ms() == 0) return {Event::Kind::timed_out};
    }
}

void begin_ending(int sig) noexcept {
    State& s = state();
    s.ending_by = sig;
    s.taken = s.taken & reported();
    if (s.watch_fd >= 0) (void)syscall(SYS_signalfd4, s.watch_fd, reported().data(), SignalSet::bytes, 0);
}

bool ending() noexcept { return state().ending_by != 0; }

// kill(), not raise(): the C library's raise() refuses the two signals it
// keeps for itself.
void send_to_self(int sig) noexcept { (void)kill(state().self, sig); }

void end_by(int sig) noexcept {
    (void)change_mask(SIG_UNBLOCK, set_of(sig));
    send_to_self(sig);
    _exit(128 + sig);
}

void stop_by(int sig) noexcept {
    State& s = state();
    if (s.plain) return;  // its handler has stopped the process already
    // Taken from the signalfd, the stop is sent again, which would discard a
    // continue that came meanwhile: one that came first cancels it.
    take_pending();
    if (s.taken.has(SIGCONT)) {
        s.taken.remove(SIGCONT);
        return;
    }
    send_to_self(sig);
    let_in(sig);
    // The SIGCONT that continued the process is no news to anyone.
    take_pending();
    state().taken.remove(SIGCONT);
}

bool stop_job_by(int sig) noexcept {
    State& s = state();
    take_pending();
    s.taken.remove(SIGCONT);  // one from before must not count
    (void)plain_signals::take_continued();
    (void)kill(0, sig);
    if (s.plain) return plain_signals::take_continued();  // its handler has stopped the process
    let_in(sig);
    take_pending();
    const bool resumed = s.taken.has(SIGCONT);
    s.taken.remove(SIGCONT);
    return resumed;
}

bool orphaned() noexcept {
    State& s = state();
    if (!s.orphaned && getppid() != s.parent) s.orphaned = true;
    return s.orphaned;
}

bool kept_from_start(int sig) noexcept {
    State& s = state();
    if (s.blocked_at_start.has(sig) || !s.watched.has(sig)) return true;
    if (s.checked.has(sig)) return false;
    if (ignored(sig)) {
        if (!s.plain) let_go(sig);
        return true;
    }
    s.checked.add(sig);
    return false;
}

}  // namespace linux_platform::signals
