// The program's reading against the reference reading on the same text, split
// into reads the same way.
#pragma once

#include "input_stream.h"
#include "read_number.h"
#include "support/reference_reading.h"
#include "support/split_source.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace testing_support {

// Reads `text` to its end with both readings, each from its own source, and
// describes the first difference: in a result, a cell, the bytes consumed
// or the reads asked of the source. Empty when there is none. The text is at
// most 64 KiB, so that each buffer takes any read whole.
inline std::string first_difference(std::string_view text, std::span<const std::uint8_t> sizes) {
    SplitSource fast_source{text, sizes};
    SplitSource reference_source{text, sizes};
    auto in = std::make_unique<console::InputStream>(&SplitSource::read, &fast_source);
    reference::Reading reference(&SplitSource::read, &reference_source);

    // Each reading consumes a byte or a read, or fails where it stands; past
    // the end every reading is the same.
    const std::size_t most_readings = (text.size() + 2) * (sizes.size() + 1);
    std::size_t consumed_before = 0;
    for (std::size_t k = 1; k <= most_readings; ++k) {
        std::int16_t fast_cell = 0x5a5a;
        std::int16_t reference_cell = 0x5a5a;
        const int fast = console::read_number(*in, fast_cell);
        const int expected = reference.read_number(reference_cell);
        const std::size_t consumed = fast_source.at - in->unread();
        const auto where = [k] { return "reading " + std::to_string(k) + ": "; };
        if (fast != expected) return where() + "result " + std::to_string(fast) + ", not " + std::to_string(expected);
        if (fast_cell != reference_cell) {
            return where() + "cell " + std::to_string(fast_cell) + ", not " + std::to_string(reference_cell);
        }
        if (consumed != reference.consumed()) {
            return where() + std::to_string(consumed) + " bytes consumed, not " + std::to_string(reference.consumed());
        }
        if (fast_source.reads != reference_source.reads) {
            return where() + std::to_string(fast_source.reads) + " reads, not " +
                   std::to_string(reference_source.reads);
        }
        // A failure that consumed nothing repeats for ever; so does the end.
        const bool stuck = fast == 0 && consumed == consumed_before;
        const bool at_end = fast == -1 && fast_source.at == text.size();
        if (stuck || at_end) break;
        consumed_before = consumed;
    }
    return {};
}

}  // namespace testing_support
