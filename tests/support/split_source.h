// A source of input that hands out a fixed text in reads of given sizes,
// taken in turn and cycled. A size of 0 is a read that delivers nothing (end
// of input for one reading, as Ctrl-D at a terminal); no sizes at all is the
// whole text in one read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace testing_support {

struct SplitSource {
    std::string_view text;
    std::span<const std::uint8_t> sizes;
    std::size_t at = 0;     // bytes delivered
    std::size_t reads = 0;  // reads asked for

    static std::size_t read(void* context, char* buffer, std::size_t capacity) {
        auto& self = *static_cast<SplitSource*>(context);
        std::size_t n = std::min(capacity, self.text.size() - self.at);
        if (!self.sizes.empty()) n = std::min<std::size_t>(n, self.sizes[self.reads % self.sizes.size()]);
        ++self.reads;
        std::copy_n(self.text.data() + self.at, n, buffer);
        self.at += n;
        return n;
    }
};

}  // namespace testing_support
