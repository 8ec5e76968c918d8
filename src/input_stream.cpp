#include "input_stream.h"

namespace console {

bool InputStream::refill() noexcept {
    if (closed_) return false;
    // Everything is consumed before the source is asked: an end by a signal
    // while it waits leaves the rest of the input from here.
    next_ = end_ = 0;
    end_ = source_(context_, buffer_, capacity);
    return end_ > 0;
}

}  // namespace console
