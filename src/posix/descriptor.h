// A standard stream's descriptor, read or written without ever blocking in
// the call itself: the program waits only in a poll that watches the
// signals too (signals.h), so no signal is ever kept waiting by a read or a
// write.
//
// Each call is made at once, as the plain call would be, and the program
// waits only after it said EAGAIN, or after it moved fewer bytes than asked
// (then what comes next is waited for first). So a descriptor that poll
// cannot judge (a regular file, always ready; a listening socket or a
// pidfd, never ready, where the plain call fails at once) is called as it
// would be. For the calls not to block, the stream is read and written
// through a description of the file of its own, opened again without
// blocking, where that gives the same file (a terminal, a pipe, a FIFO):
// the file's shared description, which the shell and other programs use
// too, keeps its flags. Elsewhere (a socket, an eventfd, a pseudo-terminal's
// master side, which an open would make anew), each call is made with the
// shared description made non-blocking for the time of the call.
#pragma once

#include "deadline.h"
#include "owned_fd.h"

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace posix_platform {

class Descriptor {
public:
    enum class Direction : short { in = POLLIN, out = POLLOUT };

    // What a call did: `count` bytes moved (0 at the end of input, or when
    // the deadline passed before anything was taken; -1 when it failed),
    // or the signal that ends the run came first.
    struct Moved {
        ssize_t count = -1;
        int ending = 0;
    };

    Descriptor(int fd, Direction direction) noexcept;

    // A terminal, or /dev/null and the like, which are treated the same.
    [[nodiscard]] bool is_character_device() const noexcept { return character_device_; }

    Moved read(char* buffer, std::size_t size) noexcept;
    Moved write(const char* data, std::size_t size, const Deadline& deadline) noexcept;

    // Moves the offset back by `count` bytes read but not used, so that the
    // next reader of the same open file (a shell script's next command)
    // starts at the first byte not used, as the C library leaves a seekable
    // input at exit. Where the descriptor cannot seek, nothing happens.
    void give_back(std::size_t count) const noexcept;

private:
    // How a call is kept from blocking.
    enum class Calls {
        plain,      // a regular file or a block device: always ready
        own,        // non-blocking already, or through a description of our own
        made_ready  // the shared description made non-blocking for each call
    };

    template <typename Call>
    ssize_t call_without_blocking(Call call) noexcept;
    template <typename Call>
    Moved transfer(Call call, std::size_t size, const Deadline& deadline) noexcept;
    // A terminal that this job may not write to now (`stty tostop` in the
    // background).
    [[nodiscard]] bool write_would_stop() const noexcept;

    // A read that cannot block looks for pending signals first (a system
    // call of its own) only when a millisecond has passed since the last
    // look, and after an interrupted call: a file in memory is read so fast
    // that a look before every read would show, and asking the clock costs
    // far less than the look.
    // However slow the file, a signal waits no more than a millisecond and
    // one read. Every write looks: output is a few bytes a call, and a
    // signal that comes while the results go out must not be lost at the
    // end of the run.
    static constexpr long long ms_between_looks = 1;

    int fd_;       // the standard stream: its offset, its shared flags
    OwnedFd own_;  // a description of our own, where there is one
    int call_fd_;  // what the calls are made on
    int shared_flags_ = 0;
    Direction direction_;
    Calls calls_ = Calls::own;
    bool character_device_ = false;
    bool terminal_ = false;
    bool wait_first_ = false;  // the last call moved less than asked
    // Until a call is due to look, counted from the first call, which does
    // not look: a signal that came before it waits a millisecond, as any.
    Deadline next_look_{-1};
};

}  // namespace posix_platform
