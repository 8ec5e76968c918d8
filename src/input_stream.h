// The buffered standard input stream, in text mode.
//
// Every carriage return is dropped wherever it stands, and a Ctrl-Z byte ends
// the input for good: what came before it is delivered, nothing after it.
// A read that delivers nothing is end of input for the caller at hand only;
// the next one asks the source again, as a terminal user may type on after
// Ctrl-D.
#pragma once

#include <cstddef>
#include <span>

namespace console {

class InputStream {
public:
    static constexpr int end_of_input = -1;
    // Dropped wherever it stands: "1", carriage return, "2" is twelve.
    static constexpr char carriage_return = '\r';

    // Reads up to `size` bytes into `buffer`; 0 at end of input, and on errors.
    using Source = std::size_t (*)(void* context, char* buffer, std::size_t size);

    InputStream(Source source, void* context) noexcept : source_(source), context_(context) {}

    // The next byte (0 to 255), or end_of_input. Carriage returns are
    // dropped here, as the bytes are taken, rather than squeezed out of each
    // block as it arrives: a pass over every block would cost more than the
    // rest of the reading.
    int get() noexcept {
        for (;;) {
            if (next_ == end_ && !fill()) return end_of_input;
            const char c = buffer_[next_++];
            if (c != carriage_return) return static_cast<unsigned char>(c);
        }
    }

    // Pushes back the byte that get() returned last; the next get() gives it
    // again. One byte of push-back is all there is. (get() returns a byte
    // only after passing its carriage returns, so the byte just before the
    // read position is always that byte.)
    void unget() noexcept { --next_; }

    // The bytes buffered and not yet taken, for reading many at a time. They
    // still hold their carriage returns, which the caller must pass over
    // (they are white space, the only run read this way).
    [[nodiscard]] std::span<const char> buffered() const noexcept { return {buffer_ + next_, end_ - next_}; }
    void take(std::size_t count) noexcept { next_ += count; }

    // Refills the buffer once it is all taken: false at end of input.
    bool fill() noexcept;

private:
    // Large enough that a file is read in few calls, small enough that any
    // input, however long, costs this and no more.
    static constexpr std::size_t capacity = std::size_t{64} * 1024;

    Source source_;
    void* context_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool closed_ = false;  // a Ctrl-Z was read: no input from here on
    char buffer_[capacity];
};

}  // namespace console
