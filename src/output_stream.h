// The standard output stream: unbuffered at a terminal, so each result is on
// the screen before the program waits; buffered elsewhere, so a file or pipe
// gets the whole run in one write at the end.
#pragma once

#include "platform.h"

#include <cstddef>
#include <string_view>

namespace console {

class OutputStream {
public:
    // Unbuffered when standard output is a character device (a terminal, or
    // /dev/null and the like, which are treated the same way), buffered
    // otherwise.
    OutputStream() noexcept;

    // Hands `text` to the stream: written at once when unbuffered (in one
    // write), else kept until the buffer is full and more arrives, or until
    // flush(). Returns the end from outside that cut a write short, if one
    // did: what was not written is still held, for a flush to go on with.
    platform::Ending put(std::string_view text) noexcept;

    // Writes out whatever is held, waiting no longer than `limit_ms` in all
    // for the descriptor to take it (-1: no limit); what it has not taken by
    // then is lost. Returns the end from outside that cut it short, if one
    // did; a later flush goes on where this one stopped.
    platform::Ending flush(int limit_ms = -1) noexcept;

    // True once any output could not be written; what could not be written is
    // dropped, and later output is still tried.
    [[nodiscard]] bool lost_output() const noexcept { return lost_; }

private:
    static constexpr std::size_t capacity = 4096;

    bool unbuffered_;
    bool lost_ = false;
    std::size_t written_ = 0;  // of buffer_[0, size_), what the system has taken
    std::size_t size_ = 0;
    char buffer_[capacity];
};

}  // namespace console
