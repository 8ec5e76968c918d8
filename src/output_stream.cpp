#include "output_stream.h"

#include "platform.h"

#include <algorithm>

namespace console {

OutputStream::OutputStream() noexcept : unbuffered_(platform::output_is_character_device()) {}

void OutputStream::put(std::string_view text) noexcept {
    while (!text.empty()) {
        if (size_ == capacity) flush();
        const std::size_t room = std::min(capacity - size_, text.size());
        std::copy_n(text.data(), room, buffer_ + size_);
        size_ += room;
        text.remove_prefix(room);
    }
    if (unbuffered_) flush();
}

void OutputStream::flush(int limit_ms) noexcept {
    const Deadline deadline(limit_ms);
    while (written_ < size_) {
        const std::ptrdiff_t n = platform::write_output(buffer_ + written_, size_ - written_, deadline);
        if (written_ >= size_) break;  // finished by a flush from a signal
        if (n > 0) {
            written_ += static_cast<std::size_t>(n);
        } else {
            // Closed pipe, full device, over the file size limit, I/O error,
            // or no room in time: no message (there is no one to tell but the
            // exit status), and the run goes on.
            lost_ = true;
            break;
        }
    }
    written_ = size_ = 0;
}

}  // namespace console
