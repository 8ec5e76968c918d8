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
// big- and little-endian machines alike, so no byte order is involved.
using bytes16 = unsigned char __attribute__((vector_size(16)));
using bytes32 = unsigned char __attribute__((vector_size(32)));
using bytes64 = unsigned char __attribute__((vector_size(64)));

// A run's bytes are those whose distance is at most the run's reach.
struct WhiteSpace {
    template <class Bytes>
    [[gnu::always_inline]] static void to_distance(Bytes& bytes) noexcept {
        to_white_space_distance(bytes);
    }
    static constexpr unsigned char reach = white_space_reach;
};

struct Zeros {
    template <class Bytes>
    [[gnu::always_inline]] static void to_distance(Bytes& bytes) noexcept {
        bytes ^= '0';
    }
    static constexpr unsigned char reach = 0;
};

// Whether `count` vectors at `text` are all in the run. Their distances are
// combined by the largest, so that one test serves the whole step and no
// byte outside the run can be hidden by another, as in a sum or an XOR.
template <class Run, class Vector, std::size_t count>
[[gnu::always_inline]] inline bool all_in_run(const char* text) noexcept {
    Vector largest{};
#pragma GCC unroll 8
    for (std::size_t k = 0; k < count; ++k) {
        Vector distance;
        std::memcpy(&distance, text + k * sizeof(Vector), sizeof(Vector));
        Run::to_distance(distance);
        largest = largest > distance ? largest : distance;
    }
    const auto within = largest <= Run::reach;
    std::uint64_t words[sizeof(Vector) / sizeof(std::uint64_t)];
    std::memcpy(words, &within, sizeof words);
    std::uint64_t all = ~std::uint64_t{0};
    for (const std::uint64_t word : words) all &= word;
    return all == ~std::uint64_t{0};
}

template <class Run>
bool in_run(unsigned char byte) noexcept {
    Run::to_distance(byte);
    return byte <= Run::reach;
}

// Four vectors a step while every byte is in the run (fewer branches a byte,
// and the loads of one step overlap), then one vector a step, then byte by
// byte within the vector that holds the run's end.
constexpr std::size_t vectors_a_step = 4;

template <class Run, class Vector>
[[gnu::always_inline]] inline std::size_t run_length(const char* text, std::size_t size) noexcept {
    constexpr std::size_t width = sizeof(Vector);
    constexpr std::size_t step = vectors_a_step * width;
    std::size_t at = 0;
    while (size - at >= step && all_in_run<Run, Vector, vectors_a_step>(text + at)) at += step;
    while (size - at >= width && all_in_run<Run, Vector, 1>(text + at)) at += width;
    while (at < size && in_run<Run>(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

template <class Run>
std::size_t portable_run(const char* text, std::size_t size) noexcept {
    return run_length<Run, bytes16>(text, size);
}

#ifdef DIAGMIN_WIDER_VECTORS
// The same source again, compiled for AVX2's 32-byte vectors and for
// AVX-512's 64-byte ones (its byte instructions, AVX512BW).
template <class Run>
__attribute__((target("avx2"))) std::size_t avx2_run(const char* text, std::size_t size) noexcept {
    return run_length<Run, bytes32>(text, size);
}

template <class Run>
__attribute__((target("avx512bw"))) std::size_t avx512_run(const char* text, std::size_t size) noexcept {
    return run_length<Run, bytes64>(text, size);
}

// The loader has already asked the processor and the kernel (the kernel must
// save the wide registers too); this reads its answer. Executing CPUID here
// instead would trap to the hypervisor on a virtual machine, at every start.
bool avx2_usable() noexcept { return CPU_FEATURE_ACTIVE(AVX2); }
// AVX512BW needs the foundation too; asking for both honours a user's mask
// of either (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F).
bool avx512_usable() noexcept { return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW); }
#endif

// The narrowest first: those usable are always the first few.
constexpr RunScanner scanners[] = {
    {"portable", portable_run<WhiteSpace>, portable_run<Zeros>},
#ifdef DIAGMIN_WIDER_VECTORS
    {"avx2", avx2_run<WhiteSpace>, avx2_run<Zeros>},
    {"avx512", avx512_run<WhiteSpace>, avx512_run<Zeros>},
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
    if (avx2_usable()) usable = avx512_usable() ? 3 : 2;
#endif
    return {scanners, usable};
}

std::size_t long_white_space_run(const char* text, std::size_t size) noexcept {
    return widest().white_space(text, size);
}

std::size_t zero_run(const char* text, std::size_t size) noexcept { return widest().zeros(text, size); }

}  // namespace console
