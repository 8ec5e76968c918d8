#include "read_number.h"

#include "byte_runs.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace console {

namespace {

// A number is sign and digits of at most this many characters, however many
// digits follow; the rest begins the next number.
constexpr std::size_t max_width = 32767;

// The digits accumulate as an unsigned 32-bit magnitude. A digit that would
// take it past the largest one is used up and ends the number at once, with
// the 32-bit value of the largest number of its sign.
constexpr std::uint64_t max_magnitude = std::numeric_limits<std::uint32_t>::max();
constexpr auto overflowed_positive = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
constexpr auto overflowed_negative = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// False when only white space arrived, and then the end of input.
bool skip_white_space(InputStream& in) noexcept {
    for (;;) {
        const auto data = in.block();
        if (data.empty()) return false;
        const std::size_t blank = white_space_run(data.data(), data.size());
        in.consume(blank);
        if (blank < data.size()) return true;
    }
}

// The low 16 bits of a 32-bit value, read as a signed 16-bit number.
std::int16_t low_16_bits(std::uint32_t value) noexcept {
    return std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The digits of one number, the first of them next in the input, after
// `width` characters of sign. Returns the 32-bit value before the sign.
std::uint32_t read_digits(InputStream& in, std::size_t width, bool negative) noexcept {
    std::uint32_t magnitude = 0;
    // Each round takes the digits of one block straight from the buffer;
    // peek() crosses what lies between blocks, and carriage returns. The byte
    // that ends the number is simply left, which pushes it back.
    do {
        const auto data = in.block();
        const std::size_t room = std::min(data.size(), max_width - width);
        std::size_t taken = 0;
        if (magnitude == 0 && data[0] == '0') taken = zero_run(data.data(), room);  // they change nothing
        for (; taken < room && is_digit(data[taken]); ++taken) {
            const std::uint64_t next = std::uint64_t{magnitude} * 10 + static_cast<unsigned>(data[taken] - '0');
            if (next > max_magnitude) {
                in.consume(taken + 1);
                return negative ? overflowed_negative : overflowed_positive;
            }
            magnitude = static_cast<std::uint32_t>(next);
        }
        in.consume(taken);
        width += taken;
    } while (width < max_width && is_digit(in.peek()));
    return negative ? 0U - magnitude : magnitude;
}

}  // namespace

int read_number(InputStream& in, std::int16_t& target) noexcept {
    if (!skip_white_space(in)) return -1;

    int c = in.peek();
    if (c == InputStream::end_of_input) return -1;  // a Ctrl-Z
    std::size_t width = 0;
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        in.consume(1);
        ++width;
        c = in.peek();
        if (c == InputStream::end_of_input) return -1;  // the sign is used up
    }
    if (!is_digit(c)) return 0;  // it stays in the input; a sign before it is used up

    const std::uint32_t value = read_digits(in, width, negative);
    target = low_16_bits(value);
    return 1;
}

}  // namespace console
