#include "read_number.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace console {

namespace {

// A number is sign and digits of at most this many characters, however many
// digits follow; the rest begins the next number.
constexpr std::size_t max_width = 32767;

bool is_white_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Sixteen bytes as one value, to test them all at once: the compiler maps it
// onto the machine's vector registers where there are any.
using block16 = unsigned char __attribute__((vector_size(16)));
using halves16 = std::uint64_t __attribute__((vector_size(16)));

bool all_white_space(const char* text) noexcept {
    block16 bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    // Tab to carriage return is one range; bytes below the tab wrap round to
    // large values, so one unsigned comparison tests it.
    const auto white = (block16)(bytes == ' ') | (block16)((block16)(bytes - '\t') <= '\r' - '\t');
    const auto halves = (halves16)white;
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

bool skip_white_space(InputStream& in) noexcept {
    for (;;) {
        const auto data = in.buffered();
        const std::size_t blank = count_white_space(data.data(), data.size());
        in.take(blank);
        if (blank < data.size()) return true;
        if (!in.fill()) return false;  // only white space arrived, and then the end
    }
}

// The low 16 bits of a 32-bit value, read as a signed 16-bit number.
std::int16_t low_16_bits(std::uint32_t value) noexcept {
    return std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

std::size_t count_white_space(const char* text, std::size_t size) noexcept {
    std::size_t at = 0;
    // Thirty-two bytes a step while all are blank, so long runs of blanks and
    // empty lines pass at close to the speed of reading them; the byte loop
    // then finds the exact end within the next few bytes.
    while (size - at >= 32 && all_white_space(text + at) && all_white_space(text + at + 16)) at += 32;
    while (at < size && is_white_space(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

int read_number(InputStream& in, std::int16_t& target) noexcept {
    if (!skip_white_space(in)) return -1;

    int c = in.get();
    std::size_t width = 0;
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        ++width;
        c = in.get();
        if (c == InputStream::end_of_input) return -1;  // the sign is used up
    }
    if (!is_digit(c)) {
        in.unget();  // a sign before it stays used up
        return 0;
    }

    // Unsigned 32-bit accumulation. A digit that would pass 4294967295 is
    // used up and ends the number at once as the largest 32-bit value of its
    // sign; the digits behind it begin the next number.
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t magnitude = static_cast<std::uint32_t>(c - '0');
    ++width;
    // The digits after the first are taken straight from the buffer; the
    // byte that ends the number is simply not taken, which pushes it back.
    while (width < max_width) {
        const auto data = in.buffered();
        if (data.empty()) {
            if (!in.fill()) break;  // end of input ends the number
            continue;
        }
        std::size_t taken = 0;
        bool ended = false;
        for (; taken < data.size() && width < max_width; ++taken) {
            const char byte = data[taken];
            if (byte == InputStream::carriage_return) continue;
            if (!is_digit(byte)) {
                ended = true;
                break;
            }
            const auto digit = static_cast<std::uint32_t>(byte - '0');
            ++width;
            if (magnitude > (max - digit) / 10) {
                in.take(taken + 1);
                target = low_16_bits(negative ? 0x80000000U : 0x7fffffffU);
                return 1;
            }
            magnitude = magnitude * 10 + digit;
        }
        in.take(taken);
        if (ended) break;
    }
    target = low_16_bits(negative ? 0U - magnitude : magnitude);
    return 1;
}

}  // namespace console
