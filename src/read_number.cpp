#include "read_number.h"

#include <bit>
#include <cstring>
#include <limits>

namespace console {

namespace {

// A number is sign and digits of at most this many characters, however many
// digits follow; the rest begins the next number.
constexpr std::size_t max_width = 32767;

bool is_white_space(unsigned char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

constexpr std::uint64_t each_byte(std::uint8_t b) noexcept { return 0x0101010101010101ULL * b; }
constexpr std::uint64_t high_bits = each_byte(0x80);

// Sets the high bit of every byte of the word that is white space (tab, line
// feed, vertical tab, form feed, carriage return, space) and of no other.
// Every step stays within its byte, so no carry runs into the next.
constexpr std::uint64_t white_space_bytes(std::uint64_t word) noexcept {
    const std::uint64_t low7 = word & ~high_bits;
    const std::uint64_t from_tab = low7 + each_byte(0x80 - '\t');         // high: >= 9
    const std::uint64_t past_cr = low7 + each_byte(0x80 - ('\r' + 1));   // high: >= 14
    const std::uint64_t not_space = (low7 ^ each_byte(' ')) + each_byte(0x7f);  // high: != 32
    return ((from_tab & ~past_cr) | ~not_space) & ~word & high_bits;
}
static_assert(white_space_bytes(0x20'0d'0c'0b'0a'09'20'20ULL) == high_bits);
static_assert(white_space_bytes(0x00'08'0e'1f'21'a0'8d'89ULL) == 0);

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
    // Eight bytes a step: long runs of blanks and empty lines pass quickly.
    for (; size - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + at, sizeof word);
        const std::uint64_t other = ~white_space_bytes(word) & high_bits;
        if (other != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(other)
                                                                        : std::countl_zero(other);
            return at + static_cast<std::size_t>(bit / 8);
        }
    }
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
    std::uint32_t magnitude = 0;
    for (;;) {
        const auto digit = static_cast<std::uint32_t>(c - '0');
        ++width;
        if (magnitude > (max - digit) / 10) {
            target = low_16_bits(negative ? 0x80000000U : 0x7fffffffU);
            return 1;
        }
        magnitude = magnitude * 10 + digit;
        if (width == max_width) break;
        c = in.get();
        if (c == InputStream::end_of_input) break;
        if (!is_digit(c)) {
            in.unget();
            break;
        }
    }
    target = low_16_bits(negative ? 0U - magnitude : magnitude);
    return 1;
}

}  // namespace console
