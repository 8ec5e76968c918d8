// A descriptor the program opens for itself, closed when the object ends.
//
// It is kept above the standard streams: started with standard input or
// output closed, an open would take that number, and a reading would then
// read the console or a signalfd.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace linux_platform {

class OwnedFd {
public:
    OwnedFd() noexcept = default;
    // Takes `fd`, as an open returned it (-1: none).
    explicit OwnedFd(int fd) noexcept : fd_(above_standard_streams(fd)) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    [[nodiscard]] int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // No longer owned: for a descriptor kept open for the whole run.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    void reset() noexcept {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    static int above_standard_streams(int fd) noexcept {
        if (fd < 0 || fd > STDERR_FILENO) return fd;
        const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        return above;
    }

    int fd_ = -1;
};

}  // namespace linux_platform
