#include "byte_runs.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#ifdef __clang__
// glibc wrote this header's inline functions for C, with _Bool, which GCC
// takes in C++ as well and clang does not.
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define DIAGMIN_WIDER_VECTORS 1
#endif

namespace console {

namespace {

// The compiler's generic vectors: every architecture maps them onto its own
// vector registers where it has any, and element k is byte k of memory on
// big- and little-endian machines alike.
using bytes16 = unsigned char __attribute__((vector_size(16)));
using bytes32 = unsigned char __attribute__((vector_size(32)));

enum class Run { white_space, zeros };

template <Run kind>
bool in_run(unsigned char c) noexcept {
    if constexpr (kind == Run::white_space) {
        return is_white_space(c);
    } else {
        return c == '0';
    }
}

// A run's bytes are told from others in as few operations a vector as
// possible: each byte is turned into a distance that is small only for bytes
// in the run, the distances of `count` vectors at `text` are combined into
// one vector, and only that one is tested. No byte order is involved: each
// byte stays in its own element throughout. (The vector is given back
// through a reference, not returned: a function without AVX that returns a
// 32-byte vector would have no agreed way to.)
template <Run kind, class Vector, std::size_t count>
[[gnu::always_inline]] inline void combine_distances(const char* text, Vector& combined) noexcept {
    constexpr std::size_t width = sizeof(Vector);
    combined = Vector{};
#pragma GCC unroll 8
    for (std::size_t k = 0; k < count; ++k) {
        Vector bytes;
        std::memcpy(&bytes, text + k * width, width);
        if constexpr (kind == Run::white_space) {
            // Tab to carriage return are 0 to 4 above the tab; bytes below
            // the tab wrap round to large values. A space counts as 0. The
            // largest distance is kept.
            const Vector distance = (Vector)(bytes - '\t') & ~(Vector)(bytes == ' ');
            combined = combined > distance ? combined : distance;
        } else {
            combined |= bytes ^ '0';  // 0 only for the digit 0
        }
    }
}

// No byte in the run is further away than this.
template <Run kind>
constexpr unsigned char largest_distance_in_run = kind == Run::white_space ? '\r' - '\t' : 0;

// Whether `count` vectors of bytes at `text` are all in the run.
template <Run kind, class Vector, std::size_t count>
[[gnu::always_inline]] inline bool step_in_run(const char* text) noexcept {
    Vector combined;
    combine_distances<kind, Vector, count>(text, combined);
    const Vector within = (Vector)(combined <= largest_distance_in_run<kind>);
    std::uint64_t words[sizeof(Vector) / sizeof(std::uint64_t)];
    std::memcpy(words, &within, sizeof words);
    std::uint64_t folded = ~std::uint64_t{0};
    for (const std::uint64_t word : words) folded &= word;
    return folded == ~std::uint64_t{0};
}

// Four vectors a step while every byte is in the run (fewer branches a byte,
// and the loads of one step overlap), then one vector a step, then byte by
// byte within the vector that holds the run's end.
constexpr std::size_t vectors_a_step = 4;

template <Run kind, class Vector>
[[gnu::always_inline]] inline std::size_t run_length(const char* text, std::size_t size) noexcept {
    constexpr std::size_t width = sizeof(Vector);
    constexpr std::size_t step = vectors_a_step * width;
    std::size_t at = 0;
    while (size - at >= step && step_in_run<kind, Vector, vectors_a_step>(text + at)) at += step;
    while (size - at >= width && step_in_run<kind, Vector, 1>(text + at)) at += width;
    while (at < size && in_run<kind>(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

template <Run kind>
std::size_t portable_run(const char* text, std::size_t size) noexcept {
    return run_length<kind, bytes16>(text, size);
}

#ifdef DIAGMIN_WIDER_VECTORS
// The same source again, compiled for AVX2's 32-byte vectors. Built for
// AVX-512's 64-byte ones it makes the whole program no faster.
template <Run kind>
__attribute__((target("avx2"))) std::size_t avx2_run(const char* text, std::size_t size) noexcept {
    return run_length<kind, bytes32>(text, size);
}

// The loader has already asked the processor and the kernel (the kernel must
// save the wide registers too); this reads its answer. Executing CPUID here
// instead would trap to the hypervisor on a virtual machine, at every start.
bool avx2_usable() noexcept { return CPU_FEATURE_ACTIVE(AVX2); }
#endif

// The narrowest first: those usable are always the first few.
constexpr RunScanner scanners[] = {
    {"portable", portable_run<Run::white_space>, portable_run<Run::zeros>},
#ifdef DIAGMIN_WIDER_VECTORS
    {"avx2", avx2_run<Run::white_space>, avx2_run<Run::zeros>},
#endif
};

const RunScanner& widest() noexcept {
    static const RunScanner& chosen = usable_run_scanners().back();
    return chosen;
}

}  // namespace

std::span<const RunScanner> usable_run_scanners() noexcept {
    std::size_t usable = 1;
#ifdef DIAGMIN_WIDER_VECTORS
    if (avx2_usable()) usable = 2;
#endif
    return {scanners, usable};
}

std::size_t long_white_space_run(const char* text, std::size_t size) noexcept {
    return widest().white_space(text, size);
}

std::size_t zero_run(const char* text, std::size_t size) noexcept { return widest().zeros(text, size); }

}  // namespace console
