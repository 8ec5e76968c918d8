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
// DIAGMIN_REFUSE_TIOCSTI: when set, ioctl(TIOCSTI) fails with EPERM, as on a
// kernel that no longer lets a process type into its terminal.
// The hardened build's fortified headers define read() and poll() inline;
// this library must define them itself.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // extern "C"
