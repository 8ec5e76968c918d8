#include "descriptor.h"

#include "job_control.h"
#include "signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace console {

namespace {

bool open_for(int flags, Descriptor::Direction direction) noexcept {
    const int access = flags & O_ACCMODE;
    return access == O_RDWR || access == (direction == Descriptor::Direction::in ? O_RDONLY : O_WRONLY);
}

// A listening socket (as socket activation may hand over) is never ready to
// be read or written, while the plain calls fail on it at once.
bool listening(int fd, const struct stat& status) noexcept {
    int accepting = 0;
    socklen_t size = sizeof accepting;
    return S_ISSOCK(status.st_mode) && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
           accepting != 0;
}

}  // namespace

int above_standard_streams(int fd) noexcept {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return above;
}

Descriptor::Descriptor(int fd, Direction direction) noexcept : fd_(fd), direction_(direction) {
    struct stat status {};
    const int flags = fcntl(fd_, F_GETFL);
    if (fstat(fd_, &status) != 0 || flags < 0) return;  // closed: every call fails at once
    character_device_ = S_ISCHR(status.st_mode);
    terminal_ = character_device_ && isatty(fd_) == 1;
    const bool always_ready = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
    may_block_ = !always_ready && !listening(fd_, status) && (flags & O_NONBLOCK) == 0 && open_for(flags, direction_);
}

bool Descriptor::kept_to_foreground() const noexcept {
    if (direction_ == Direction::in) return true;
    termios modes{};
    return tcgetattr(fd_, &modes) == 0 && (modes.c_lflag & TOSTOP) != 0;
}

template <typename Call>
ssize_t Descriptor::transfer(Call call, const Deadline& deadline) noexcept {
    bool wait_first = may_block_;
    bool interrupted = false;
    for (;;) {
        // A background job reading its terminal is stopped by SIGTTIN, as by
        // a plain read, and one writing to it under `stty tostop` by SIGTTOU;
        // here, so that the stop comes where signals are let in, not inside
        // the call. One that cannot be stopped makes the call, and the kernel
        // answers it (EIO for a read, the write let through).
        if (terminal_ && kept_to_foreground() &&
            !job_control::wait_for_foreground(fd_, direction_ == Direction::in ? SIGTTIN : SIGTTOU)) {
            wait_first = false;
        }
        if (wait_first) {
            const short ready =
                signals::wait_for(fd_, static_cast<short>(direction_), static_cast<int>(deadline.left_ms()));
            if (ready == 0) {
                if (deadline.left_ms() == 0) return 0;
                continue;  // a signal was acted on
            }
        } else if (direction_ == Direction::out || interrupted || next_look_.left_ms() == 0) {
            // Before the call, never between it and the caller's count of
            // what it moved: an end by a signal writes out what is buffered,
            // and must know what is already written.
            signals::act_on_pending();
            next_look_ = Deadline(ms_between_looks);
        }
        const ssize_t n = call();
        if (n >= 0) return n;
        interrupted = errno == EINTR;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_first = true;
        } else if (!interrupted) {
            return -1;
        }
    }
}

ssize_t Descriptor::read(char* buffer, std::size_t size) noexcept {
    return transfer([&] { return ::read(fd_, buffer, size); }, Deadline(-1));
}

ssize_t Descriptor::write(const char* data, std::size_t size, const Deadline& deadline) noexcept {
    return transfer([&] { return ::write(fd_, data, size); }, deadline);
}

void Descriptor::give_back(std::size_t count) noexcept {
    if (count > 0) (void)lseek(fd_, -static_cast<off_t>(count), SEEK_CUR);  // ESPIPE: a pipe or terminal
}

}  // namespace console
