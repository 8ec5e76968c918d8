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

    // Reads up to `size` bytes into `buffer`; 0 at end of input, and on errors.
    using Source = std::size_t (*)(void* context, char* buffer, std::size_t size);

    InputStream(Source source, void* context) noexcept : source_(source), context_(context) {}

    // The bytes read and not yet consumed, reading more from the source when
    // there are none: empty only at end of input. They are raw: a reader
    // takes from them only bytes it knows (white space, digits) and asks
    // peek() about any other, which may be a carriage return or a Ctrl-Z.
    [[nodiscard]] std::span<const char> block() noexcept {
        if (next_ == end_ && !refill()) return {};
        return {buffer_ + next_, end_ - next_};
    }

    // The next byte a reading sees (0 to 255), without consuming it, or
    // end_of_input. This is the one place where carriage returns are dropped,
    // and where a Ctrl-Z is met: no byte at or after it is ever delivered.
    // A byte that a reading peeks at and leaves is how the stream pushes a
    // byte back.
    int peek() noexcept {
        for (;;) {
            if (next_ == end_ && !refill()) return end_of_input;
            const auto c = static_cast<unsigned char>(buffer_[next_]);
            if (c > ctrl_z) return c;  // every printable byte: one test
            if (c == ctrl_z) {
                close();
                return end_of_input;
            }
            if (c != carriage_return) return c;
            ++next_;
        }
    }

    // Consumes `count` bytes at the front of block().
    void consume(std::size_t count) noexcept { next_ += count; }

    // How many bytes read from the source are not consumed yet: the byte a
    // failed reading left, and after a Ctrl-Z the Ctrl-Z and the rest of its
    // block. Dropped carriage returns are consumed.
    [[nodiscard]] std::size_t unread() const noexcept { return end_ - next_ + hidden_; }

private:
    static constexpr unsigned char carriage_return = '\r';
    static constexpr unsigned char ctrl_z = '\x1a';

    // A file is read in few calls, each of them large enough that it costs
    // little beside copying the bytes; and any input, however long, costs
    // this much memory and no more.
    static constexpr std::size_t capacity = std::size_t{256} * 1024;

    // Reads the next block once every byte is consumed: false at end of input.
    bool refill() noexcept;

    // At a Ctrl-Z: the rest of the buffer is hidden, so that it looks all
    // consumed, and no read follows.
    void close() noexcept {
        closed_ = true;
        hidden_ = end_ - next_;
        end_ = next_;
    }

    Source source_;
    void* context_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t hidden_ = 0;  // after a Ctrl-Z: it and the rest of its block
    bool closed_ = false;     // a Ctrl-Z was met: no input from here on
    // On a page of its own: the kernel copies into it, and the vectors read
    // it, a whole page at a time.
    alignas(4096) char buffer_[capacity];
};

}  // namespace console
