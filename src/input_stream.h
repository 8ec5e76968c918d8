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

    // The next byte (0 to 255), or end_of_input.
    int get() noexcept {
        if (next_ == end_ && !fill()) return end_of_input;
        return static_cast<unsigned char>(buffer_[next_++]);
    }

    // Pushes back the byte that get() returned last; the next get() gives it
    // again. One byte of push-back is all there is.
    void unget() noexcept { --next_; }

    // The bytes buffered and not yet taken, for reading many at a time.
    [[nodiscard]] std::span<const char> buffered() const noexcept {
        return {buffer_ + next_, end_ - next_};
    }
    void take(std::size_t count) noexcept { next_ += count; }

    // Refills the buffer once it is all taken: false at end of input.
    bool fill() noexcept;

private:
    // Large enough that a file is read in few calls, small enough that any
    // input, however long, costs this and no more.
    static constexpr std::size_t capacity = 64 * 1024;

    Source source_;
    void* context_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool closed_ = false;  // a Ctrl-Z was read: no input from here on
    char buffer_[capacity];
};

}  // namespace console
