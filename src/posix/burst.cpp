#include "burst.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace console {

namespace {

void write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to show it: it is still kept
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// How the terminal echoes a byte in cooked mode: Enter as a line end,
// other control characters as ^X (ECHOCTL), the rest as they are.
void echo(int fd, unsigned char byte) noexcept {
    char shown[2] = {static_cast<char>(byte), 0};
    std::size_t length = 1;
    if (byte == '\r') {
        shown[0] = '\n';
    } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) {
        shown[0] = '^';
        shown[1] = static_cast<char>(byte ^ 0x40);
        length = 2;
    }
    write_all(fd, shown, length);
}

}  // namespace

void Burst::take(int fd, int first) noexcept {
    if (kept_) return;  // the next reading has not had the last ones yet
    begin_ = end_ = 0;
    if (first >= 0) bytes_[end_++] = static_cast<char>(first);
    // Raw with VMIN and VTIME 0: a read gives what is there and never waits.
    while (end_ < capacity) {
        const ssize_t n = read(fd, bytes_ + end_, capacity - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        end_ += static_cast<std::size_t>(n);
    }
}

void Burst::give_back(int fd) noexcept {
    if (kept_) return;
    while (begin_ < end_) {
        if (ioctl(fd, TIOCSTI, bytes_ + begin_) != 0) {
            if (errno == EINTR) continue;
            keep(fd);
            return;
        }
        ++begin_;
    }
    begin_ = end_ = 0;
}

void Burst::keep(int fd) noexcept {
    kept_ = true;
    termios modes{};
    const bool enter_ends_line = tcgetattr(fd, &modes) == 0 && (modes.c_iflag & ICRNL) != 0;
    for (std::size_t at = begin_; at < end_; ++at) {
        echo(fd, static_cast<unsigned char>(bytes_[at]));
        if (enter_ends_line && bytes_[at] == '\r') bytes_[at] = '\n';
    }
}

std::size_t Burst::take_kept(char* buffer, std::size_t size) noexcept {
    if (!kept_) return 0;
    const std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(buffer, bytes_ + begin_, count);
    begin_ += count;
    if (begin_ == end_) kept_ = false;
    return count;
}

}  // namespace console
