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
#define DIAGMIN_HAVE_AVX2 1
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

// Whether `count` vectors of bytes at `text` are all in the run, in as few
// operations a vector as possible: each byte is turned into a distance that
// is small only for bytes in the run, the distances of all the bytes are
// combined into one vector, and only that one is tested. No byte order is
// involved: each byte stays in its own element throughout.
template <Run kind, class Vector, std::size_t count>
[[gnu::always_inline]] inline bool step_in_run(const char* text) noexcept {
    constexpr std::size_t width = sizeof(Vector);
    Vector combined{};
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
    Vector within;
    if constexpr (kind == Run::white_space) {
        within = (Vector)(combined <= '\r' - '\t');
    } else {
        within = (Vector)(combined == 0);
    }
    std::uint64_t words[width / sizeof(std::uint64_t)];
    std::memcpy(words, &within, sizeof words);
    std::uint64_t folded = ~std::uint64_t{0};
    for (const std::uint64_t word : words) folded &= word;
    return folded == ~std::uint64_t{0};
}

// Four vectors a step while every byte is in the run (fewer branches per
// byte, and the loads of one step overlap), then one vector a step; the byte
// where the run ends is then found one byte at a time, within the vector
// that holds it.
template <Run kind, class Vector>
[[gnu::always_inline]] inline std::size_t run_length(const char* text, std::size_t size) noexcept {
    constexpr std::size_t width = sizeof(Vector);
    std::size_t at = 0;
    while (size - at >= 4 * width && step_in_run<kind, Vector, 4>(text + at)) at += 4 * width;
    while (size - at >= width && step_in_run<kind, Vector, 1>(text + at)) at += width;
    while (at < size && in_run<kind>(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

std::size_t white_space_portable(const char* text, std::size_t size) noexcept {
    return run_length<Run::white_space, bytes16>(text, size);
}
std::size_t zeros_portable(const char* text, std::size_t size) noexcept {
    return run_length<Run::zeros, bytes16>(text, size);
}

#ifdef DIAGMIN_HAVE_AVX2
// The same loops compiled for AVX2: 32-byte vectors, 128 bytes a step.
__attribute__((target("avx2"))) std::size_t white_space_avx2(const char* text, std::size_t size) noexcept {
    return run_length<Run::white_space, bytes32>(text, size);
}
__attribute__((target("avx2"))) std::size_t zeros_avx2(const char* text, std::size_t size) noexcept {
    return run_length<Run::zeros, bytes32>(text, size);
}

// The loader has already asked the processor and the kernel (the kernel must
// save the wide registers too); this reads its answer. Executing CPUID here
// instead would trap to the hypervisor on a virtual machine, at every start.
bool avx2_usable() noexcept { return CPU_FEATURE_ACTIVE(AVX2); }
#endif

constexpr RunScanner scanners[] = {
    {"portable", white_space_portable, zeros_portable},
#ifdef DIAGMIN_HAVE_AVX2
    {"avx2", white_space_avx2, zeros_avx2},
#endif
};

const RunScanner& widest() noexcept {
    static const RunScanner& chosen = usable_run_scanners().back();
    return chosen;
}

// Which scanner is the widest is asked of libc, in a call that the loader
// binds on first use, some 800 instructions: as many as the portable scanner
// spends on a few KiB. A shorter run is measured without asking.
constexpr std::size_t worth_asking = 4096;

template <std::size_t (*portable)(const char*, std::size_t) noexcept,
          std::size_t (*RunScanner::*widest_one)(const char*, std::size_t) noexcept>
std::size_t measure(const char* text, std::size_t size) noexcept {
    const std::size_t head = size < worth_asking ? size : worth_asking;
    const std::size_t run = portable(text, head);
    if (run < head || run == size) return run;
    return run + (widest().*widest_one)(text + run, size - run);
}

}  // namespace

std::span<const RunScanner> usable_run_scanners() noexcept {
    std::size_t usable = 1;
#ifdef DIAGMIN_HAVE_AVX2
    if (avx2_usable()) ++usable;
#endif
    return {scanners, usable};
}

std::size_t long_white_space_run(const char* text, std::size_t size) noexcept {
    return measure<white_space_portable, &RunScanner::white_space>(text, size);
}

std::size_t zero_run(const char* text, std::size_t size) noexcept {
    return measure<zeros_portable, &RunScanner::zeros>(text, size);
}

}  // namespace console
