// Preloaded into the program under test (LD_PRELOAD): makes read, write,
// poll and tcsetattr fail with EINTR or EAGAIN, or move fewer bytes
// than asked, at random points drawn from a seed. Real programs meet all of
// these; pipes and terminals rarely produce them on demand.
//
// DIAGMIN_FAULT_SEED: the seed (no faults without it).
// DIAGMIN_FAULT_PERCENT: how often a call is disturbed, 0 to 100 (default 30).
// DIAGMIN_SIGTERM_AT_READ=N: the Nth read of standard input is interrupted
// by a SIGTERM, as one that arrives while the program is in that read.
// DIAGMIN_STOP_BEFORE_KEY_WAIT: when set, the process stops itself (SIGSTOP)
// just before the first wait on the console (/dev/tty), which is the first
// pause's wait for a key: a stop that lands just before the wait.
// DIAGMIN_REFUSE_COOKED_ONCE: when set, the first tcsetattr that would give
// the terminal cooked modes again fails with EIO and changes nothing.
// DIAGMIN_SLOW_COOKED_MS=N: the tcsetattr that gives the terminal line
// editing again while it has none (the end of a pause) first sleeps N ms,
// as a program that the scheduler takes off the processor there: what
// arrives meanwhile arrives after the pause's last read and before the
// user's modes. With DIAGMIN_SLOW_COOKED_AT=K, the Kth such call (else the
// first).
// DIAGMIN_REFUSE_TIOCSTI: when set, ioctl(TIOCSTI) fails with EPERM, as on a
// kernel that no longer lets a process type into its terminal.
// As a system-call filter or a poor kernel would have it:
// DIAGMIN_FAIL_POLL=ERRNO: every poll fails with ERRNO (ENOSYS, EPERM,
// ENOMEM, ...); with DIAGMIN_FAIL_POLL_TIMES=N, only the first N do.
// DIAGMIN_FAIL_SYSCALL=NAME=ERRNO: syscall() of NAME (signalfd4,
// rt_sigprocmask, rt_sigpending) fails with ERRNO; for rt_sigprocmask, the
// C library's sigprocmask and pthread_sigmask too.
// DIAGMIN_FAIL_GETFL=ERRNO: fcntl(F_GETFL) of the standard streams fails.
// The hardened build's fortified headers define read() and poll() inline;
// this library must define them itself. With large files and 64-bit time
// asked for, the headers give fcntl() another name; this library defines
// each name a program may call instead.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum class Fault { none, interrupted, would_block, short_count };

struct Injector {
    std::uint64_t state = 0;
    unsigned percent = 30;
    bool active = false;

    Injector() {
        if (const char* seed = std::getenv("DIAGMIN_FAULT_SEED")) {
            state = std::strtoull(seed, nullptr, 10) * 2654435761U + 1;
            active = true;
        }
        if (const char* p = std::getenv("DIAGMIN_FAULT_PERCENT"))
            percent = static_cast<unsigned>(std::strtoul(p, nullptr, 10));
    }

    std::uint64_t next() {
        // xorshift64*: small, and the same sequence for the same seed.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }

    Fault draw(bool can_be_short) {
        if (!active || next() % 100 >= percent) return Fault::none;
        switch (next() % (can_be_short ? 3 : 2)) {
        case 0:
            return Fault::interrupted;
        case 1:
            return Fault::would_block;
        default:
            return Fault::short_count;
        }
    }
};

Injector& injector() {
    static Injector the_injector;
    return the_injector;
}

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A failure as the kernel would report it; -1 for the caller to return.
int fail_with(Fault fault) {
    errno = fault == Fault::interrupted ? EINTR : EAGAIN;
    return -1;
}

// The console that a pause reads, opened as /dev/tty; standard input, when
// it is the same terminal, is opened by another name.
bool is_console(int fd) {
    char path[32];
    (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    char target[16] = {};
    const ssize_t length = readlink(path, target, sizeof target - 1);
    return length == 8 && std::strcmp(target, "/dev/tty") == 0;
}

// The number of an errno name that a setting gives (0: none, or unknown).
int errno_named(const char* name) {
    if (name == nullptr) return 0;
    static const struct {
        const char* name;
        int number;
    } known[] = {{"ENOSYS", ENOSYS}, {"EPERM", EPERM},   {"ENOMEM", ENOMEM},
                 {"EINVAL", EINVAL}, {"EAGAIN", EAGAIN}, {"EBADF", EBADF}};
    for (const auto& entry : known) {
        if (std::strcmp(name, entry.name) == 0) return entry.number;
    }
    return 0;
}

// DIAGMIN_FAIL_SYSCALL's call and errno.
struct FailedSyscall {
    long number = -1;
    int error = 0;
};

FailedSyscall failed_syscall() {
    const char* setting = std::getenv("DIAGMIN_FAIL_SYSCALL");
    if (setting == nullptr) return {};
    const char* equals = std::strchr(setting, '=');
    if (equals == nullptr) return {};
    static const struct {
        const char* name;
        long number;
    } calls[] = {
        {"signalfd4", SYS_signalfd4}, {"rt_sigprocmask", SYS_rt_sigprocmask}, {"rt_sigpending", SYS_rt_sigpending}};
    for (const auto& call : calls) {
        if (std::strncmp(setting, call.name, static_cast<std::size_t>(equals - setting)) == 0 &&
            std::strlen(call.name) == static_cast<std::size_t>(equals - setting)) {
            return {call.number, errno_named(equals + 1)};
        }
    }
    return {};
}

using Fcntl = int (*)(int, int, void*);

int fcntl_with_faults(Fcntl real, int fd, int command, void* argument) {
    static const int getfl_failure = errno_named(std::getenv("DIAGMIN_FAIL_GETFL"));
    if (command == F_GETFL && fd <= STDERR_FILENO && getfl_failure != 0) {
        errno = getfl_failure;
        return -1;
    }
    return real(fd, command, argument);
}

// Below `size - 1` plus one, so within `size` on 32-bit systems too.
std::size_t shortened(std::size_t size) {
    return size <= 1 ? size : 1 + static_cast<std::size_t>(injector().next() % (size - 1));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, std::size_t size) {
    static const auto real = next_definition<ssize_t (*)(int, void*, std::size_t)>("read");
    static const char* const sigterm_at = std::getenv("DIAGMIN_SIGTERM_AT_READ");
    static unsigned long reads_of_input = 0;
    if (sigterm_at != nullptr && fd == 0 && ++reads_of_input == std::strtoul(sigterm_at, nullptr, 10)) {
        (void)raise(SIGTERM);
        errno = EINTR;
        return -1;
    }
    const Fault fault = injector().draw(size > 1);
    if (fault == Fault::short_count) return real(fd, buffer, shortened(size));
    if (fault != Fault::none) return fail_with(fault);
    return real(fd, buffer, size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
    static const auto real = next_definition<ssize_t (*)(int, const void*, std::size_t)>("write");
    const Fault fault = injector().draw(size > 1);
    if (fault == Fault::short_count) return real(fd, data, shortened(size));
    if (fault != Fault::none) return fail_with(fault);
    return real(fd, data, size);
}

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
    static const auto real = next_definition<int (*)(pollfd*, nfds_t, int)>("poll");
    static bool stop_before_key_wait = std::getenv("DIAGMIN_STOP_BEFORE_KEY_WAIT") != nullptr;
    static const int failure = errno_named(std::getenv("DIAGMIN_FAIL_POLL"));
    static const char* const times = std::getenv("DIAGMIN_FAIL_POLL_TIMES");
    static unsigned long failures_left = times != nullptr ? std::strtoul(times, nullptr, 10) : ~0UL;
    if (failure != 0 && failures_left > 0) {
        --failures_left;
        errno = failure;
        return -1;
    }
    if (stop_before_key_wait && count > 0 && is_console(fds[0].fd)) {
        stop_before_key_wait = false;
        (void)raise(SIGSTOP);
    }
    const Fault fault = injector().draw(false);
    if (fault != Fault::none) return fail_with(Fault::interrupted);  // poll never says EAGAIN
    return real(fds, count, timeout_ms);
}

int tcsetattr(int fd, int when, const termios* modes) {
    static const auto real = next_definition<int (*)(int, int, const termios*)>("tcsetattr");
    static bool refuse_cooked = std::getenv("DIAGMIN_REFUSE_COOKED_ONCE") != nullptr;
    if (refuse_cooked && (modes->c_lflag & ICANON) != 0) {
        refuse_cooked = false;
        errno = EIO;
        return -1;
    }
    static const char* const slow_cooked = std::getenv("DIAGMIN_SLOW_COOKED_MS");
    static const char* const slow_at = std::getenv("DIAGMIN_SLOW_COOKED_AT");
    static long cooked_again = 0;
    termios now{};
    if (slow_cooked != nullptr && (modes->c_lflag & ICANON) != 0 && tcgetattr(fd, &now) == 0 &&
        (now.c_lflag & ICANON) == 0 && ++cooked_again == (slow_at != nullptr ? std::strtol(slow_at, nullptr, 10) : 1)) {
        const long ms = std::strtol(slow_cooked, nullptr, 10);
        const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        (void)nanosleep(&pause, nullptr);
    }
    if (injector().draw(false) != Fault::none) return fail_with(Fault::interrupted);
    return real(fd, when, modes);
}

int ioctl(int fd, unsigned long request, ...) {
    static const auto real = next_definition<int (*)(int, unsigned long, void*)>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCSTI && std::getenv("DIAGMIN_REFUSE_TIOCSTI") != nullptr) {
        errno = EPERM;
        return -1;
    }
    return real(fd, request, argument);
}

long syscall(long number, ...) {
    static const auto real = next_definition<long (*)(long, ...)>("syscall");
    static const FailedSyscall failing = failed_syscall();
    va_list arguments;
    va_start(arguments, number);
    long words[6];
    for (long& word : words) word = va_arg(arguments, long);
    va_end(arguments);
    if (number == failing.number && failing.error != 0) {
        errno = failing.error;
        return -1;
    }
    return real(number, words[0], words[1], words[2], words[3], words[4], words[5]);
}

// A mask that a filter refuses is refused to the C library's own calls too.
int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    static const auto real = next_definition<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
    static const FailedSyscall failing = failed_syscall();
    if (failing.number == SYS_rt_sigprocmask && failing.error != 0) {
        errno = failing.error;
        return -1;
    }
    return real(how, set, old);
}

int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) { return sigprocmask(how, set, old) == 0 ? 0 : errno; }

// With large files on, the C library's headers name it fcntl64; either may
// be the one the program calls.
int fcntl(int fd, int command, ...) {
    static const auto real = next_definition<Fcntl>("fcntl");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_with_faults(real, fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    static const auto real = next_definition<Fcntl>("fcntl64");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_with_faults(real, fd, command, argument);
}

#if __TIMESIZE != 64
int __fcntl_time64(int fd, int command, ...) {  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
    static const auto real = next_definition<Fcntl>("__fcntl_time64");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_with_faults(real, fd, command, argument);
}
#endif

}  // extern "C"
