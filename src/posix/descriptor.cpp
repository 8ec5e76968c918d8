#include "descriptor.h"

#include "job_control.h"
#include "signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace console {

namespace {

bool open_for(int flags, Descriptor::Direction direction) noexcept {
    const int access = flags & O_ACCMODE;
    return access == O_RDWR || access == (direction == Descriptor::Direction::in ? O_RDONLY : O_WRONLY);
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
    may_block_ = !always_ready && (flags & O_NONBLOCK) == 0 && open_for(flags, direction_);
}

template <typename Call>
ssize_t Descriptor::transfer(Call call, const Deadline& deadline) noexcept {
    bool wait_first = may_block_;
    for (;;) {
        // A background job reading its terminal is stopped by SIGTTIN, as by
        // a plain read; one that cannot be, makes the read and gets EIO.
        if (wait_first && terminal_ && direction_ == Direction::in && !job_control::wait_for_foreground(fd_, SIGTTIN)) {
            wait_first = false;
        }
        if (wait_first) {
            const short ready =
                signals::wait_for(fd_, static_cast<short>(direction_), static_cast<int>(deadline.left_ms()));
            if (ready == 0) {
                if (deadline.left_ms() == 0) return 0;
                continue;  // a signal was acted on
            }
        }
        const ssize_t n = call();
        if (!wait_first) signals::act_on_pending();
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_first = true;
        } else if (errno != EINTR) {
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
