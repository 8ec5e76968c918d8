// The three console operations the program is built on: reading a number from
// standard input, writing a result to standard output, and pausing for a key.
//
// Each accepts exactly one format; any other is rejected while compiling, the
// way std::format rejects a bad format string.
#pragma once

#include <cstdint>
#include <string_view>

using cell = std::int16_t;

namespace console {

namespace detail {
// Not constexpr: calling it while compiling is what makes a wrong format an
// error, and its name is the message the compiler shows.
void this_console_operation_supports_only_its_one_format();

// A format string that must equal Expected. The constructor is consteval, so
// a call with any other literal is not a constant expression and fails to
// compile.
template <const char* Expected>
struct exact_format {
    template <std::size_t N>
    consteval exact_format(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
        if (std::string_view(text, N - 1) != std::string_view(Expected)) {
            this_console_operation_supports_only_its_one_format();
        }
    }
};

inline constexpr char read_format[] = "%d";
inline constexpr char result_format[] = "Min = %d";
}  // namespace detail

using read_format = detail::exact_format<detail::read_format>;
using result_format = detail::exact_format<detail::result_format>;

// Reads one decimal number from standard input into `target`.
// Returns 1 when a value was stored, 0 when the input holds something that
// cannot start a number (it stays in the input), -1 when the input ended first.
int scanf(read_format, cell& target);

// Writes "Min = " and the value. Returns the count of characters written, or
// -1 when standard output refused them.
int printf(result_format, cell value);

// Waits for one keystroke at the console, without echo, and returns its code
// (0 to 255), or -1 at once when there is no usable console.
int getch();

// Writes out what a buffered standard output still holds and gives the exit
// status: 0, or 1 when any output was lost.
int finish();

}  // namespace console
