#include "output_stream.h"

#include <algorithm>

namespace console {

OutputStream::OutputStream() noexcept : unbuffered_(platform::output_is_character_device()) {}

platform::Ending OutputStream::put(std::string_view text) noexcept {
    while (!text.empty()) {
        if (size_ == capacity) {
            if (const platform::Ending ending = flush()) return ending;
        }
        const std::size_t room = std::min(capacity - size_, text.size());
        std::copy_n(text.data(), room, buffer_ + size_);
        size_ += room;
        text.remove_prefix(room);
    }
    return unbuffered_ ? flush() : platform::Ending{};
}

platform::Ending OutputStream::flush(int limit_ms) noexcept {
    const Deadline deadline(limit_ms);
    while (written_ < size_) {
        const platform::Written n = platform::write_output(buffer_ + written_, size_ - written_, deadline);
        if (n.ending) return n.ending;
        if (n.count <= 0) {
            // Closed pipe, full device, over the file size limit, I/O error,
            // or no room in time: no message (there is no one to tell but the
            // exit status), and the run goes on.
            lost_ = true;
            break;
        }
        written_ += static_cast<std::size_t>(n.count);
    }
    written_ = size_ = 0;
    return {};
}

}  // namespace console
