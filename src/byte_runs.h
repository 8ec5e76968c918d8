// How far a run of white space, or of the digit 0, reaches from the start of
// some bytes: the reading's inner loops, taken a vector of bytes at a time.
#pragma once

#include <cstddef>
#include <span>

namespace console {

// Turns bytes into their distance from white space (tab to carriage return,
// and space): at most `white_space_reach` for exactly those bytes; bytes
// below the tab wrap round to large distances. The one expression serves a
// single byte and the compiler's vectors of bytes alike. It works in place:
// a vector of AVX's width passed to or from a function built without AVX
// would have no agreed way to travel.
template <class Bytes>
[[gnu::always_inline]] constexpr void to_white_space_distance(Bytes& bytes) noexcept {
    bytes = bytes == ' ' ? Bytes{} : static_cast<Bytes>(bytes - '\t');
}
inline constexpr unsigned char white_space_reach = '\r' - '\t';

constexpr bool is_white_space(unsigned char c) noexcept {
    to_white_space_distance(c);
    return c <= white_space_reach;
}

// A run of white space longer than this is measured with vectors.
inline constexpr std::size_t short_run = 16;

std::size_t long_white_space_run(const char* text, std::size_t size) noexcept;

// How many of the bytes at `text` are white space before the first that is
// not. Most runs are a blank or a line end between two numbers, short enough
// that looking at their bytes one by one is quicker than setting up vectors.
inline std::size_t white_space_run(const char* text, std::size_t size) noexcept {
    const std::size_t look = size < short_run ? size : short_run;
    for (std::size_t at = 0; at < look; ++at) {
        if (!is_white_space(static_cast<unsigned char>(text[at]))) return at;
    }
    return look + long_white_space_run(text + look, size - look);
}

// How many of the bytes at `text` are the digit 0 before the first that is not.
std::size_t zero_run(const char* text, std::size_t size) noexcept;

// One way of measuring runs: the one source, built for one width of vector.
// The widest that this processor can execute is chosen once, on first use;
// the others stay here so that every one of them can be checked on any
// machine that runs it.
struct RunScanner {
    const char* name;
    std::size_t (*white_space)(const char* text, std::size_t size) noexcept;
    std::size_t (*zeros)(const char* text, std::size_t size) noexcept;
};

// The portable scanner first, then any wider ones this processor can execute.
std::span<const RunScanner> usable_run_scanners() noexcept;

}  // namespace console
