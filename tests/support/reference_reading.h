// The "%d" reading into a 16-bit cell written the plain way, one byte at a
// time, straight from its rules, with nothing done for speed: the yardstick
// that the program's reading is checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

class Reading {
public:
    using Source = std::size_t (*)(void* context, char* buffer, std::size_t size);

    Reading(Source source, void* context) : source_(source), context_(context) {}

    // 1 when a value was stored, 0 when the first byte after the white space
    // (or the sign) is not a digit, -1 when the input ended first.
    int read_number(std::int16_t& target) {
        int c = get();
        while (is_white_space(c)) c = get();
        if (c == end_of_input) return -1;

        bool negative = false;
        int width = 0;  // characters of sign and digits
        if (c == '+' || c == '-') {
            negative = c == '-';
            ++width;
            c = get();
            if (c == end_of_input) return -1;
        }
        if (!is_digit(c)) {
            unget(c);
            return 0;
        }

        std::uint64_t magnitude = 0;
        for (;;) {
            ++width;
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
            if (magnitude > 4294967295U) {
                target = low_16_bits(negative ? -2147483648LL : 2147483647LL);
                return 1;
            }
            if (width == 32767) break;
            c = get();
            if (!is_digit(c)) {
                unget(c);
                break;
            }
        }
        target = low_16_bits(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
        return 1;
    }

    // Bytes the source delivered that the readings have used up: dropped
    // carriage returns count, a pushed-back byte and a Ctrl-Z do not.
    [[nodiscard]] std::size_t consumed() const { return consumed_; }

private:
    static constexpr int end_of_input = -1;

    static bool is_white_space(int c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // The value modulo 65536, as a signed 16-bit number.
    static std::int16_t low_16_bits(long long value) {
        const long long low = ((value % 65536) + 65536) % 65536;
        return static_cast<std::int16_t>(low >= 32768 ? low - 65536 : low);
    }

    // The stream in text mode: carriage returns dropped, a Ctrl-Z the end for
    // good, a read that delivers nothing the end for this reading only.
    int get() {
        if (pushed_back_ != none) {
            const int c = pushed_back_;
            pushed_back_ = none;
            ++consumed_;
            return c;
        }
        for (;;) {
            if (ended_for_good_) return end_of_input;
            if (next_ == end_) {
                next_ = 0;
                end_ = source_(context_, buffer_.data(), buffer_.size());
                if (end_ == 0) return end_of_input;
            }
            const int c = static_cast<unsigned char>(buffer_[next_]);
            if (c == 26) {
                ended_for_good_ = true;
                return end_of_input;
            }
            ++next_;
            ++consumed_;
            if (c != 13) return c;
        }
    }

    void unget(int c) {
        if (c == end_of_input) return;  // nothing to push back
        pushed_back_ = c;
        --consumed_;
    }

    // Any size does; sources that cut their reads smaller see the same reads.
    static constexpr std::size_t buffer_capacity = 65536;
    static constexpr int none = -2;

    Source source_;
    void* context_;
    std::vector<char> buffer_ = std::vector<char>(buffer_capacity);
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t consumed_ = 0;
    int pushed_back_ = none;
    bool ended_for_good_ = false;
};

}  // namespace reference
