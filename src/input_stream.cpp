#include "input_stream.h"

#include <cstring>

namespace console {

namespace {
constexpr char ctrl_z = '\x1a';
}  // namespace

bool InputStream::fill() noexcept {
    next_ = end_ = 0;
    if (closed_) return false;
    const std::size_t got = source_(context_, buffer_, capacity);
    end_ = got;
    // Ctrl-Z ends the input: the bytes before it count, nothing after it.
    if (const void* stop = std::memchr(buffer_, ctrl_z, got)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_);
        closed_ = true;
    }
    return end_ > 0;
}

}  // namespace console
