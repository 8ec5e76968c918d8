#include "output_stream.h"

#include "signals.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace console {

namespace {
bool is_character_device(int fd) noexcept {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}
}  // namespace

OutputStream::OutputStream(int fd) noexcept : fd_(fd), unbuffered_(is_character_device(fd)) {}

void OutputStream::put(std::string_view text) noexcept {
    while (!text.empty()) {
        if (size_ == capacity) flush();
        const std::size_t room = std::min(capacity - size_, text.size());
        std::copy_n(text.data(), room, buffer_ + size_);
        size_ += room;
        text.remove_prefix(room);
    }
    if (unbuffered_) flush();
}

void OutputStream::flush() noexcept {
    while (written_ < size_) {
        // Waiting in poll, not in write, is where a signal can be acted on:
        // a pipe nobody drains must not make the program deaf to SIGTERM.
        signals::wait_for(fd_, POLLOUT, -1);
        if (written_ >= size_) break;  // finished by a flush from a signal
        const ssize_t n = write(fd_, buffer_ + written_, size_ - written_);
        if (n > 0) {
            written_ += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // Closed pipe, full device, I/O error: no message (there is no
            // one to tell but the exit status), and the run goes on.
            lost_ = true;
            break;
        }
    }
    written_ = size_ = 0;
}

}  // namespace console
