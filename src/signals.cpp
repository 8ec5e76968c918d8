#include "signals.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>

namespace signals {
namespace {

// Every signal the program acts on, those that end it first: once the
// program is ending, a stop that came with it is moot. SIGCONT goes with the
// stops: after any stop, even an uncatchable SIGSTOP, it is the cue to put
// raw mode back.
constexpr int acted_on[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
constexpr std::span<const int> terminating(acted_on, 4);
constexpr std::span<const int> stopping(acted_on + 4, 4);

volatile std::sig_atomic_t caught[NSIG];
Dispatch dispatch_to = nullptr;
sigset_t mask_at_start;     // in force inside wait_for
sigset_t ignored_at_start;  // left ignored: the parent asked for that

void record(int sig) { caught[sig] = 1; }

bool contains(std::span<const int> list, int sig) { return std::find(list.begin(), list.end(), sig) != list.end(); }

void set_blocked(int sig, bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    if (!blocked && sigismember(&mask_at_start, sig)) return;
    sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void set_action(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait must see EINTR
    sigaction(sig, &action, nullptr);
}

// Blocks first, so a signal that comes while the handler is being set is
// recorded and waits for the next wait_for().
void catch_signal(int sig) {
    if (sigismember(&ignored_at_start, sig)) return;
    set_blocked(sig, true);
    set_action(sig, record);
}

void restore_action(int sig) {
    set_action(sig, sigismember(&ignored_at_start, sig) ? SIG_IGN : SIG_DFL);
    caught[sig] = 0;
    set_blocked(sig, false);
}

void dispatch_recorded() {
    for (int sig : acted_on) {
        if (caught[sig] != 0) {
            caught[sig] = 0;
            if (dispatch_to != nullptr) dispatch_to(sig);
        }
    }
}

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void start(Dispatch dispatch) {
    dispatch_to = dispatch;
    sigprocmask(SIG_SETMASK, nullptr, &mask_at_start);
    sigemptyset(&ignored_at_start);
    for (int sig : acted_on) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            sigaddset(&ignored_at_start, sig);
        }
    }
    set_action(SIGPIPE, SIG_IGN);
    for (int sig : terminating) catch_signal(sig);
}

void catch_stops() {
    for (int sig : stopping) catch_signal(sig);
}

void release_stops() {
    for (int sig : stopping) restore_action(sig);
}

void let_tty_stop() { restore_action(SIGTTOU); }
void catch_tty_stop() { catch_signal(SIGTTOU); }

short wait_for(int fd, short events, int timeout_ms) {
    const long long deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
    for (;;) {
        dispatch_recorded();
        timespec limit{};
        timespec* limit_ptr = nullptr;
        if (timeout_ms >= 0) {
            const long long left = deadline - now_ms();
            if (left <= 0) return 0;
            limit.tv_sec = static_cast<time_t>(left / 1000);
            limit.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
            limit_ptr = &limit;
        }
        pollfd watched{fd, events, 0};
        const int ready = ppoll(&watched, 1, limit_ptr, &mask_at_start);
        if (ready > 0) return watched.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) {
            // ppoll itself failed (out of memory, say): report the fd as
            // ready and let the caller's read or write tell what is wrong.
            return events;
        }
    }
}

void release_all() {
    for (int sig : acted_on) restore_action(sig);
}

void die_by(int sig) {
    set_action(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    (void)raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // even if the parent had it blocked
    _exit(128 + sig);                         // not reached
}

void stop_by(int sig) {
    set_action(sig, SIG_DFL);
    (void)raise(sig);         // stays pending: the signal is blocked here
    set_blocked(sig, false);  // delivered now: the process stops
    catch_signal(sig);
}

bool is_terminating(int sig) { return contains(terminating, sig); }
bool is_stopping(int sig) { return sig != SIGCONT && contains(stopping, sig); }

}  // namespace signals
