#include "signals.h"

#include "deadline.h"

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
sigset_t caught_set;       // terminating_set, and the stops while a pause lasts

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
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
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
    if (sigismember(&kept_at_start, sig)) return false;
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

sigset_t stops_and_continue() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stopping_signals) sigaddset(&set, sig);
    sigaddset(&set, continuing_signal);
    return set;
}

void clear(int sig) { recorded_at[sig] = 0; }

// The recorded signal to act on next, cleared; 0 when there is none. A
// terminating signal comes first: once the program is ending, a stop that
// came with it is moot. Of the stops and SIGCONT the latest wins, as in
// the kernel: a SIGCONT cancels a stop that came before it, and a stop
// that came after a SIGCONT still stops.
int next_recorded() {
    int first = 0;
    for_each_terminating([&](int sig) {
        if (recorded_at[sig] != 0 && (first == 0 || recorded_at[sig] < recorded_at[first])) first = sig;
    });
    if (first != 0) {
        clear(first);
        return first;
    }
    int latest = 0;
    for (int sig : stopping_signals) {
        if (recorded_at[sig] > (latest == 0 ? 0 : recorded_at[latest])) latest = sig;
    }
    if (recorded_at[continuing_signal] > (latest == 0 ? 0 : recorded_at[latest])) latest = continuing_signal;
    for (int sig : stopping_signals) clear(sig);
    clear(continuing_signal);
    return latest;
}

// True when it acted on any.
bool dispatch_recorded() {
    bool any = false;
    while (const int sig = next_recorded()) {
        any = true;
        if (dispatch_to != nullptr) dispatch_to(sig);
    }
    return any;
}

bool any_caught_pending() {
    sigset_t pending;
    sigpending(&pending);
    sigandset(&pending, &pending, &caught_set);
    return sigisemptyset(&pending) == 0;
}

timespec as_timespec(long long ms) { return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L}; }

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
    caught_set = terminating_set;
    for (int sig : ignored_signals) set_action(sig, SIG_IGN);
    for (int sig : fault_signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_IGN) set_action(sig, on_fault, SA_RESETHAND);
    }
}

StopsCaught::StopsCaught() {
    block(stops_and_continue());
    for (int sig : stopping_signals) {
        if (catch_signal(sig)) sigaddset(&caught_set, sig);
    }
    if (catch_signal(continuing_signal)) sigaddset(&caught_set, continuing_signal);
}

StopsCaught::~StopsCaught() {
    // A stop that came too late for the pause to act on is not lost: with
    // the default action back and the terminal cooked again, it stops now.
    const int late = next_recorded();
    for (int sig : stopping_signals) {
        if (sigismember(&caught_set, sig) == 1) set_action(sig, SIG_DFL);
        sigdelset(&caught_set, sig);
    }
    if (sigismember(&caught_set, continuing_signal) == 1) set_action(continuing_signal, SIG_DFL);
    sigdelset(&caught_set, continuing_signal);
    if (late != 0 && late != continuing_signal) (void)raise(late);  // pending until unblocked
    unblock(stops_and_continue());
}

short wait_for(int fd, short events, int timeout_ms) {
    const Deadline deadline(timeout_ms);
    for (;;) {
        if (dispatch_recorded()) return 0;  // the caller looks again
        timespec limit{};
        if (!deadline.unlimited()) {
            const long long left = deadline.left_ms();
            if (left <= 0) return 0;
            limit = as_timespec(left);
        }
        pollfd watched{fd, events, 0};
        const int ready = ppoll(&watched, 1, deadline.unlimited() ? nullptr : &limit, &mask_at_start);
        if (ready > 0) {
            // ppoll does not deliver signals that are pending when a
            // descriptor is ready at once: look for them, or input that is
            // always ready would keep them waiting for ever.
            act_on_pending();
            return watched.revents;
        }
        if (ready == 0) return 0;
        if (errno != EINTR) {
            // ppoll itself failed (out of memory, say): report the fd as
            // ready and let the caller's read or write tell what is wrong.
            return events;
        }
    }
}

void act_on_pending() {
    if (any_caught_pending()) {
        // Let them in for a moment: the handler records each one.
        const LetIn moment(caught_set);
    }
    (void)dispatch_recorded();
}

void die_by(int sig) {
    set_action(sig, SIG_DFL);
    (void)raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // even if the parent had it blocked
    _exit(128 + sig);                          // not reached
}

namespace {

// Stops by `sig`, sent by `send`; true when a SIGCONT came after it, as it
// does when the process really was stopped.
template <typename Send>
bool stop_with(int sig, Send send) {
    struct sigaction before {};
    set_action(sig, SIG_DFL, 0, &before);
    sigset_t let_in = terminating_set;
    sigaddset(&let_in, sig);
    sigset_t continuing;
    sigemptyset(&continuing);
    sigaddset(&continuing, continuing_signal);
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, &continuing, &mask_before);  // kept pending, to tell
    {
        const LetIn stopped(let_in);
        send(sig);  // stops here until continued
    }
    sigaction(sig, &before, nullptr);
    sigset_t pending;
    sigpending(&pending);
    const bool continued = sigismember(&pending, continuing_signal) == 1;
    // Caught, the SIGCONT is recorded when it is let in; by default it is
    // simply dropped.
    if (sigismember(&mask_before, continuing_signal) == 0) sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    return continued;
}

}  // namespace

void stop_by(int sig) {
    stop_with(sig, [](int s) { (void)raise(s); });
}

bool stop_job_by(int sig) {
    return stop_with(sig, [](int s) { (void)kill(0, s); });
}

bool kept_from_start(int sig) { return sigismember(&kept_at_start, sig) == 1; }

bool is_terminating(int sig) { return sigismember(&terminating_set, sig) == 1; }
bool is_stopping(int sig) { return std::ranges::find(stopping_signals, sig) != std::ranges::end(stopping_signals); }

}  // namespace signals
