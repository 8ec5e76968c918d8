// A standard stream's descriptor, and how a read or write on it is made
// without going deaf to signals.
//
// A call that could block waits in poll first, where signals are acted on.
// A call that cannot block is made at once, pending signals looked at just
// before it (for reads, once a millisecond): a regular file is always
// ready, a descriptor open only for the other direction or a listening
// socket fails at once, and a non-blocking one says EAGAIN (then it is
// waited for). Waiting in poll for those could wait for ever where the plain
// call returns.
#pragma once

#include "deadline.h"

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace console {

// A descriptor the program opens for itself, moved above the standard ones:
// started with standard input or output closed, an open would take that
// number, and the readings would read the console (or a signalfd).
int above_standard_streams(int fd) noexcept;

class Descriptor {
public:
    enum class Direction : short { in = POLLIN, out = POLLOUT };

    Descriptor(int fd, Direction direction) noexcept;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    // A terminal, or /dev/null and the like, which are treated the same.
    [[nodiscard]] bool is_character_device() const noexcept { return character_device_; }

    // One read: the count, 0 at end of input, -1 (errno set) when it failed.
    ssize_t read(char* buffer, std::size_t size) noexcept;

    // One write: the count, 0 when `deadline` passed before the descriptor
    // took anything, -1 (errno set) when it failed.
    ssize_t write(const char* data, std::size_t size, const Deadline& deadline) noexcept;

    // Moves the offset back by `count` bytes read but not used, so that the
    // next reader of the same open file (a shell script's next command)
    // starts at the first byte not used, as the C library leaves a seekable
    // input at exit. Where the descriptor cannot seek, nothing happens.
    void give_back(std::size_t count) noexcept;

private:
    // Whether the terminal lets only its foreground job make this call.
    [[nodiscard]] bool kept_to_foreground() const noexcept;

    template <typename Call>
    ssize_t transfer(Call call, const Deadline& deadline) noexcept;

    // A read that cannot block looks for pending signals first (a system
    // call of its own, some 0.6 µs) only when a millisecond has passed since
    // the last look, and after an interrupted call: a file in memory is read
    // at several GB/s, and a look before every 256 KiB read cost 2% of the
    // reading, where asking the clock costs some 30 ns. However slow the
    // file, a signal waits no more than a millisecond and one read. Every
    // write looks: output is a few bytes a call, and a signal that comes
    // while the results go out must not be lost at the end of the run.
    static constexpr long long ms_between_looks = 1;

    int fd_;
    Direction direction_;
    bool character_device_ = false;
    bool terminal_ = false;
    bool may_block_ = false;
    Deadline next_look_{0};  // the first read looks
};

}  // namespace console
