#include "signals.h"

#include "deadline.h"
#include "descriptor.h"

#include <sys/signalfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace signals {
namespace {

// Every catchable signal whose default action ends the process, but for the
// faults, SIGPIPE and SIGXFSZ; the real-time signals join them at start.
constexpr int terminating_signals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int continuing_signal = SIGCONT;
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// When each signal was recorded last, in arrivals; 0: not recorded. The
// handler runs with every signal blocked, so it never interrupts itself.
volatile std::sig_atomic_t recorded_at[NSIG];
volatile std::sig_atomic_t arrivals = 0;

Dispatch dispatch_to = nullptr;
LastResort last_resort_to = nullptr;
sigset_t mask_at_start;    // in force wherever signals are let in
sigset_t kept_at_start;    // ignored or blocked by the parent: left so
sigset_t terminating_set;  // those of terminating_signals that are caught
sigset_t stopping_set;     // those of stopping_signals that may stop
int stops_fd = -1;         // readable while a held stop is pending
bool stops_held = false;
bool continue_caught = false;
bool only_while_waiting = false;  // the program is ending
bool continue_ignored_at_start = false;

void record(int sig) {
    const std::sig_atomic_t now = arrivals + 1;
    arrivals = now;
    recorded_at[sig] = now;
}

void on_fault(int sig) {
    if (last_resort_to != nullptr) last_resort_to();
    // SA_RESETHAND has put the default action back. Raised once more, the
    // signal takes it as soon as this handler returns: one sent with kill()
    // ends the process too, and a real fault does not wait to recur.
    (void)raise(sig);
}

template <typename Each>
void for_each_terminating(Each each) {
    for (int sig : terminating_signals) each(sig);
    // SIGRTMIN and SIGRTMAX are calls into libc: asked once.
    for (int sig = SIGRTMIN, last = SIGRTMAX; sig <= last; ++sig) each(sig);
}

sigset_t set_of(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) sigaddset(&set, sig);
    return set;
}

void set_action(int sig, void (*handler)(int), unsigned flags = 0, struct sigaction* old = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = static_cast<int>(flags);  // never SA_RESTART: a call interrupted must return
    sigaction(sig, &action, old);
}

// Catches `sig` with the recording handler, unless the parent had it ignored
// (then it stays ignored) or blocked (then it stays blocked and never comes).
// The caller has blocked it first, so one arriving meanwhile waits.
bool catch_signal(int sig) {
    if (sigismember(&kept_at_start, sig) == 1) return false;
    struct sigaction old {};
    set_action(sig, record, 0, &old);
    if (old.sa_handler == SIG_IGN) {
        set_action(sig, SIG_IGN);
        sigaddset(&kept_at_start, sig);
        return false;
    }
    return true;
}

void block(const sigset_t& set) { sigprocmask(SIG_BLOCK, &set, nullptr); }

// Unblocks `set` but for those the parent had blocked, which stay out; the
// mask before, in `before`.
void unblock(const sigset_t& set, sigset_t* before = nullptr) {
    sigset_t in = set;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&mask_at_start, sig) == 1) sigdelset(&in, sig);
    }
    sigprocmask(SIG_UNBLOCK, &in, before);
}

// Lets `set` in for as long as it lives.
class LetIn {
public:
    explicit LetIn(const sigset_t& set) { unblock(set, &before_); }
    ~LetIn() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    LetIn(const LetIn&) = delete;
    LetIn& operator=(const LetIn&) = delete;

private:
    sigset_t before_{};
};

// The first recorded terminating signal, cleared; 0 when there is none.
int next_terminating() {
    int first = 0;
    for_each_terminating([&](int sig) {
        if (recorded_at[sig] != 0 && (first == 0 || recorded_at[sig] < recorded_at[first])) first = sig;
    });
    if (first != 0) recorded_at[first] = 0;
    return first;
}

// The held stop signal that is pending, 0 when there is none.
int pending_stop() {
    if (!stops_held) return 0;
    sigset_t pending;
    sigpending(&pending);
    for (int sig : stopping_signals) {
        if (sigismember(&stopping_set, sig) == 1 && sigismember(&pending, sig) == 1) return sig;
    }
    return 0;
}

// The signal to act on next; 0 when there is none. A terminating signal
// comes first: once the program is ending, a stop that came with it is moot.
int next_signal(bool look_for_stops) {
    if (const int sig = next_terminating()) return sig;
    if (look_for_stops) {
        if (const int sig = pending_stop()) return sig;
    }
    if (recorded_at[continuing_signal] != 0) {
        recorded_at[continuing_signal] = 0;
        return continuing_signal;
    }
    return 0;
}

// True when it acted on any.
bool dispatch(bool look_for_stops) {
    bool any = false;
    while (const int sig = next_signal(look_for_stops)) {
        any = true;
        if (dispatch_to != nullptr) dispatch_to(sig);
        look_for_stops = look_for_stops && !is_stopping(sig);  // a stop acted on is no longer pending
    }
    return any;
}

// Records the terminating signals pending now, as their handler would, and
// takes them off: one system call when there is none. (Asked of the signal
// set instead, glibc 2.36's sigisemptyset() does not see the signals above
// 32, so the real-time ones alone looked like none.)
void record_pending_terminating() {
    static constexpr timespec at_once{};
    for (;;) {
        const int sig = sigtimedwait(&terminating_set, nullptr, &at_once);
        if (sig > 0) {
            record(sig);
        } else if (errno != EINTR) {
            return;  // EAGAIN: none left
        }
    }
}

timespec as_timespec(long long ms) { return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L}; }

// What a pause keeps blocked: the stops, held pending, and SIGCONT, the cue
// to take up raw mode again, which like the terminating signals is let in
// only where the program waits (ppoll) or is stopped: recorded between the
// look at the records and the wait, it would go unseen until a key came, and
// the pause would stay cooked. (Blocking it never keeps the process from
// being continued.)
sigset_t held_during_pause() {
    sigset_t held = stopping_set;
    sigaddset(&held, continuing_signal);
    return held;
}

}  // namespace

void start(Dispatch dispatch, LastResort last_resort) {
    dispatch_to = dispatch;
    last_resort_to = last_resort;
    sigprocmask(SIG_SETMASK, nullptr, &mask_at_start);
    kept_at_start = mask_at_start;
    sigemptyset(&terminating_set);
    for_each_terminating([](int sig) { sigaddset(&terminating_set, sig); });
    block(terminating_set);
    for_each_terminating([](int sig) {
        if (!catch_signal(sig)) sigdelset(&terminating_set, sig);
    });
    for (int sig : ignored_signals) set_action(sig, SIG_IGN);
    // A stack of its own for the faults' handler: a stack overflow leaves
    // none to run it on.
    static char fault_stack[64 * 1024];
    const stack_t alternate{fault_stack, 0, sizeof fault_stack};
    const bool on_own_stack = sigaltstack(&alternate, nullptr) == 0;
    for (int sig : fault_signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) {
            set_action(sig, on_fault, SA_RESETHAND | (on_own_stack ? unsigned{SA_ONSTACK} : 0U));
        }
    }
    struct sigaction continue_action {};
    sigaction(continuing_signal, nullptr, &continue_action);
    continue_ignored_at_start = continue_action.sa_handler == SIG_IGN;
    sigemptyset(&stopping_set);
    for (int sig : stopping_signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) sigaddset(&kept_at_start, sig);
        if (sigismember(&kept_at_start, sig) == 0) sigaddset(&stopping_set, sig);
    }
    stops_fd = console::above_standard_streams(signalfd(-1, &stopping_set, SFD_CLOEXEC | SFD_NONBLOCK));
}

StopsHeld::StopsHeld() {
    block(held_during_pause());
    stops_held = true;
    // SIGCONT is caught even where the parent ignored it: ignoring SIGCONT
    // never kept the process from being continued, so nothing the parent
    // asked for is undone.
    set_action(continuing_signal, record);
    continue_caught = true;
}

StopsHeld::~StopsHeld() {
    if (continue_caught) set_action(continuing_signal, continue_ignored_at_start ? SIG_IGN : SIG_DFL);
    continue_caught = false;
    recorded_at[continuing_signal] = 0;
    stops_held = false;
    unblock(held_during_pause());
}

short wait_for(int fd, short events, int timeout_ms) {
    const Deadline deadline(timeout_ms);
    for (;;) {
        if (dispatch(true)) return 0;  // the caller looks again
        timespec limit{};
        if (!deadline.unlimited()) {
            const long long left = deadline.left_ms();
            if (left <= 0) return 0;
            limit = as_timespec(left);
        }
        pollfd watched[2] = {{fd, events, 0}, {stops_held ? stops_fd : -1, POLLIN, 0}};
        const int ready = ppoll(watched, 2, deadline.unlimited() ? nullptr : &limit, &mask_at_start);
        if (ready > 0 && watched[0].revents != 0) {
            // ppoll does not deliver signals that are pending when a
            // descriptor is ready at once: look for them, or input that is
            // always ready would keep them waiting for ever.
            act_on_pending();
            return watched[0].revents;
        }
        if (ready == 0) return 0;
        if (ready < 0 && errno != EINTR) {
            // ppoll itself failed (out of memory, say): report the fd as
            // ready and let the caller's read or write tell what is wrong.
            return events;
        }
    }
}

void act_on_pending() {
    if (only_while_waiting) return;
    record_pending_terminating();
    (void)dispatch(true);
}

void begin_ending() {
    only_while_waiting = true;
    // Held, a stop cannot happen, and the terminal takes what is written
    // even from a background job under `stty tostop`.
    block(stopping_set);
}

bool ending() { return only_while_waiting; }

void die_by(int sig) {
    set_action(sig, SIG_DFL);
    (void)raise(sig);
    const sigset_t only = set_of({sig});
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // even if the parent had it blocked
    _exit(128 + sig);                          // not reached
}

void stop_by(int sig) {
    sigset_t let_in = terminating_set;
    sigaddset(&let_in, sig);
    // A SIGCONT that is caught is recorded as it continues the process.
    if (continue_caught) sigaddset(&let_in, continuing_signal);
    // The pending stop takes effect here, unless a SIGCONT took it back.
    const LetIn stopped(let_in);
}

bool stop_job_by(int sig) {
    // Sent while held, so it takes effect below, with the terminating
    // signals let in; SIGCONT is held too when not caught, to tell whether
    // the process was continued.
    const sigset_t held = set_of({sig, continuing_signal});
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, &held, &mask_before);
    const auto continues_before = recorded_at[continuing_signal];
    (void)kill(0, sig);
    stop_by(sig);
    sigset_t pending;
    sigpending(&pending);
    const bool continued = continue_caught ? recorded_at[continuing_signal] != continues_before
                                           : sigismember(&pending, continuing_signal) == 1;
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);  // a SIGCONT not caught is dropped
    return continued;
}

bool kept_from_start(int sig) { return sigismember(&kept_at_start, sig) == 1; }

bool is_terminating(int sig) { return sigismember(&terminating_set, sig) == 1; }
bool is_stopping(int sig) { return std::ranges::find(stopping_signals, sig) != std::ranges::end(stopping_signals); }

}  // namespace signals
