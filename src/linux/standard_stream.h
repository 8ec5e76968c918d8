// Standard input or output, read or written without ever blocking deaf to
// the signals: the program waits only in a poll that watches them too
// (signals.h).
//
// Each call is made at once, as the plain call would be, and the program
// waits only after it said EAGAIN, or after it moved fewer bytes than asked;
// so a descriptor that poll cannot judge (never ready where the plain call
// fails at once) is called as it would be. Nothing the program does changes a
// file description that others share: how each kind is kept from blocking
// is the man page's ("Standard input and output").
#pragma once

#include "deadline.h"
#include "owned_fd.h"

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace linux_platform {

class StandardStream {
public:
    enum class Direction : short { in = POLLIN, out = POLLOUT };

    // What a call did: `count` bytes moved (0 at the end of input, or when
    // the deadline passed before anything was taken; -1 when it failed),
    // or the signal that ends the run came first.
    struct Moved {
        ssize_t count = -1;
        int ending = 0;
    };

    StandardStream(int fd, Direction direction) noexcept;

    // A terminal, or /dev/null and the like, which are treated the same.
    [[nodiscard]] bool is_character_device() const noexcept { return character_device_; }

    Moved read(char* buffer, std::size_t size) noexcept;
    Moved write(const char* data, std::size_t size, const Deadline& deadline) noexcept;

    // Moves the offset back by `count` bytes read but not used, so that the
    // next reader of the same open file (a shell script's next command)
    // starts at the first byte not used. Where it cannot seek, nothing
    // happens.
    void leave_unread(std::size_t count) const noexcept;

private:
    // How a call is kept from blocking.
    enum class Calls {
        plain,       // always ready (a regular file), or no kind that poll can judge
        own,         // a description that never blocks: our own, or one that is so already
        socket,      // non-blocking for each call (MSG_DONTWAIT)
        ready_first  // waited on until ready, then the plain call
    };

    template <typename Call>
    Moved transfer(Call call, std::size_t size, const Deadline& deadline) noexcept;
    // Where poll fails for good: the calls block, and the plain signal
    // handlers end them.
    void block_from_now_on() noexcept;
    // A terminal that this job may not write to now (`stty tostop` in the
    // background).
    [[nodiscard]] bool write_would_stop() const noexcept;

    // A call that cannot block looks for signals first only when a
    // millisecond has passed since the last look: a file in memory is read
    // so fast that a look before every read would show. Every write looks:
    // a signal that comes while the results go out must not be lost.
    static constexpr long long ms_between_looks = 1;

    int fd_;       // the standard stream: its offset, its shared description
    OwnedFd own_;  // a description of our own, where there is one
    int call_fd_;  // what the calls are made on
    Direction direction_;
    Calls calls_ = Calls::plain;
    bool character_device_ = false;
    bool terminal_ = false;
    bool blocking_ = false;    // poll has failed for good
    bool wait_first_ = false;  // the last call moved less than asked
    // Until a call is due to look, counted from the first call, which does
    // not look: a signal that came before it waits a millisecond, as any.
    Deadline next_look_{-1};
};

}  // namespace linux_platform
