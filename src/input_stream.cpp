#include "input_stream.h"

#include <algorithm>
#include <cstring>

namespace console {

namespace {
constexpr char carriage_return = '\r';
constexpr char ctrl_z = '\x1a';

// Applies the text-mode rules to a freshly read block; returns what is left.
std::size_t filter_text(char* block, std::size_t size, bool& closed) noexcept {
    if (const void* stop = std::memchr(block, ctrl_z, size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(stop) - block);
        closed = true;
    }
    char* first_cr = static_cast<char*>(std::memchr(block, carriage_return, size));
    if (first_cr == nullptr) return size;
    return static_cast<std::size_t>(std::remove(first_cr, block + size, carriage_return) - block);
}
}  // namespace

bool InputStream::fill() noexcept {
    next_ = end_ = 0;
    while (!closed_) {
        const std::size_t got = source_(context_, buffer_, capacity);
        if (got == 0) return false;
        end_ = filter_text(buffer_, got, closed_);
        // A block of nothing but carriage returns is not the end of input.
        if (end_ > 0) return true;
    }
    return false;
}

}  // namespace console
