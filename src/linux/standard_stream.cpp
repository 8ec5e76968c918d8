#include "standard_stream.h"

#include "job_control.h"
#include "signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>

namespace linux_platform {

namespace {

bool open_for(int flags, StandardStream::Direction direction) noexcept {
    const int access = flags & O_ACCMODE;
    return access == O_RDWR || access == (direction == StandardStream::Direction::in ? O_RDONLY : O_WRONLY);
}

// Whether opening the file again gives the same file: a pipe or FIFO does,
// and a terminal; a pseudo-terminal's master side, like other devices that
// make a new instance at each open, does not.
bool opens_again_as_itself(int fd, const struct stat& status, bool terminal) noexcept {
    unsigned int pty_number = 0;
    return S_ISFIFO(status.st_mode) || (terminal && ioctl(fd, TIOCGPTN, &pty_number) != 0);
}

bool same_file(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// The same file through a description of its own, which never blocks.
// Where there is no /proc, no descriptor left, or the file cannot be opened
// again (a terminal another user owns, a FIFO's writer with no reader),
// there is none.
OwnedFd open_again(int fd, StandardStream::Direction direction, const struct stat& status) noexcept {
    char path[32] = "/proc/self/fd/";
    const auto digits = std::to_chars(path + 14, path + sizeof path - 1, fd).ptr;
    *digits = '\0';
    const int access = direction == StandardStream::Direction::in ? O_RDONLY : O_WRONLY;
    int opened = -1;
    do {
        opened = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    OwnedFd own(opened);
    struct stat own_status {};
    if (own && (fstat(own.get(), &own_status) != 0 || !same_file(own_status, status))) own.reset();
    return own;
}

}  // namespace

StandardStream::StandardStream(int fd, Direction direction) noexcept : fd_(fd), call_fd_(fd), direction_(direction) {
    struct stat status {};
    if (fstat(fd_, &status) != 0) return;  // closed: every call fails at once
    character_device_ = S_ISCHR(status.st_mode);
    termios modes{};
    terminal_ = character_device_ && tcgetattr(fd_, &modes) == 0;
    if (S_ISSOCK(status.st_mode)) {
        calls_ = Calls::socket;
        return;
    }
    // Which kinds poll judges as their calls do; the rest are called plainly.
    if (!S_ISFIFO(status.st_mode) && !terminal_) return;
    // Unknown flags (F_GETFL refused) are taken as those of a description
    // that may block.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0 && !open_for(flags, direction_)) return;  // fails at once
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        calls_ = Calls::own;
    } else if (opens_again_as_itself(fd_, status, terminal_) && (own_ = open_again(fd_, direction_, status))) {
        calls_ = Calls::own;
        call_fd_ = own_.get();
    } else {
        calls_ = Calls::ready_first;
    }
}

bool StandardStream::write_would_stop() const noexcept {
    if (job_control::in_foreground(fd_)) return false;
    termios modes{};
    return tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & TOSTOP) != 0;
}

void StandardStream::block_from_now_on() noexcept {
    blocking_ = true;
    if (own_) {
        const int flags = fcntl(own_.get(), F_GETFL);
        if (flags >= 0) (void)fcntl(own_.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
}

template <typename Call>
StandardStream::Moved StandardStream::transfer(Call call, std::size_t size, const Deadline& deadline) noexcept {
    bool wait_first = wait_first_ || calls_ == Calls::ready_first;
    bool look = direction_ == Direction::out || next_look_.left_ms() == 0;
    if (next_look_.unlimited()) next_look_ = Deadline(ms_between_looks);
    for (;;) {
        // Under `stty tostop` a background job that writes to its terminal
        // is stopped; one that may not be stopped writes, as the kernel has
        // it.
        if (terminal_ && direction_ == Direction::out && write_would_stop()) {
            const auto turn = job_control::wait_for_foreground(fd_, SIGTTOU);
            if (turn.kind == job_control::Foreground::Kind::ending) return {-1, turn.sig};
        }
        if (wait_first && !blocking_) {
            const Event event = signals::wait_for(call_fd_, static_cast<short>(direction_), deadline);
            next_look_ = Deadline(ms_between_looks);
            if (event.kind == Event::Kind::ending) return {-1, event.sig};
            if (event.kind == Event::Kind::timed_out) return {0};
            if (event.kind == Event::Kind::stop) signals::stop_by(event.sig);
            if (event.kind == Event::Kind::unwaitable) block_from_now_on();
            // Continued, perhaps in the background: the call is made again
            // first, as a plain call is restarted, and a terminal's reader
            // learns where it is.
        } else if (look && !signals::ending()) {
            // Before the call, never between it and the caller's count of
            // what it moved: an end by a signal writes out what is buffered,
            // and must know what is already written.
            const Event event = signals::look();
            next_look_ = Deadline(ms_between_looks);
            if (event.kind == Event::Kind::ending) return {-1, event.sig};
            if (event.kind == Event::Kind::stop) {
                signals::stop_by(event.sig);
                continue;
            }
        }
        const int socket_flags = blocking_ ? 0 : MSG_DONTWAIT;
        const ssize_t n = call(call_fd_, calls_ == Calls::socket, socket_flags);
        if (n >= 0) {
            // What comes next is waited for first once a call took all there
            // was; a terminal's reader must rather learn at once when it has
            // gone to the background (EIO).
            wait_first_ = calls_ != Calls::plain && n > 0 && static_cast<std::size_t>(n) < size &&
                          !(terminal_ && direction_ == Direction::in);
            return {n};
        }
        wait_first = look = false;
        if (errno == EINTR) {
            look = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A description that others share and that never blocks, once
            // poll is gone: tried again a millisecond later.
            if (blocking_) sleep_ms(1);
            wait_first = true;
        } else if (errno == EIO && terminal_ && direction_ == Direction::in && !job_control::in_foreground(fd_)) {
            // A background job reading its terminal: stopped until it is in
            // the foreground, as the kernel stops it; one that may not be
            // stopped gets EIO, as from the kernel.
            const auto turn = job_control::wait_for_foreground(fd_, SIGTTIN);
            if (turn.kind == job_control::Foreground::Kind::ending) return {-1, turn.sig};
            if (turn.kind == job_control::Foreground::Kind::refused) {
                errno = EIO;
                return {-1};
            }
        } else {
            return {-1};
        }
    }
}

StandardStream::Moved StandardStream::read(char* buffer, std::size_t size) noexcept {
    const auto call = [&](int fd, bool socket, int flags) {
        return socket ? recv(fd, buffer, size, flags) : ::read(fd, buffer, size);
    };
    return transfer(call, size, Deadline(-1));
}

StandardStream::Moved StandardStream::write(const char* data, std::size_t size, const Deadline& deadline) noexcept {
    const auto call = [&](int fd, bool socket, int flags) {
        // A closed socket is a write that fails, not a signal.
        return socket ? send(fd, data, size, flags | MSG_NOSIGNAL) : ::write(fd, data, size);
    };
    return transfer(call, size, deadline);
}

// A file's offset past 2 GiB on 32-bit systems too: the build asks for
// large files (_FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) >= 8, "off_t of 64 bits needed");

void StandardStream::leave_unread(std::size_t count) const noexcept {
    if (count > 0) (void)lseek(fd_, -static_cast<off_t>(count), SEEK_CUR);  // ESPIPE: a pipe or terminal
}

}  // namespace linux_platform
