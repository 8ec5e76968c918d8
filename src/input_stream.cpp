#include "input_stream.h"

namespace console {

bool InputStream::refill() noexcept {
    if (closed_) return false;
    next_ = 0;
    end_ = source_(context_, buffer_, capacity);
    return end_ > 0;
}

}  // namespace console
