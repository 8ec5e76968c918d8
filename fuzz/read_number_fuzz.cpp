// Fuzzes the "%d" reading against the plain reference reading of the tests.
// The input's first byte says how many of the next bytes give the sizes of
// the host's reads (cycled; 0 is a read that delivers nothing); the rest is
// the text. The text is read to its end in those pieces and in one block, and
// the two readings must agree on every result, cell, byte consumed and read
// asked for. Every run scanner this machine can execute is checked against
// the byte rules on the text as well, not only the one the reading uses.
#include "byte_runs.h"
#include "support/differential.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void check_run_scanners(std::string_view text) {
    // The vector steps against the byte-by-byte test; that test itself is
    // checked by the readings below, against the reference's own spelling.
    const auto white = std::find_if(text.begin(), text.end(),
                                    [](char c) { return !console::is_white_space(static_cast<unsigned char>(c)); });
    const auto zeros = std::find_if(text.begin(), text.end(), [](char c) { return c != '0'; });
    for (const console::RunScanner& scanner : console::usable_run_scanners()) {
        if (scanner.white_space(text.data(), text.size()) != static_cast<std::size_t>(white - text.begin()) ||
            scanner.zeros(text.data(), text.size()) != static_cast<std::size_t>(zeros - text.begin())) {
            (void)std::fprintf(stderr, "the %s run scanner disagrees with the byte rules\n", scanner.name);
            std::abort();
        }
    }
}

void check_reading(std::string_view text, std::span<const std::uint8_t> sizes) {
    const std::string difference = testing_support::first_difference(text, sizes);
    if (!difference.empty()) {
        (void)std::fprintf(stderr, "%zu read sizes: %s\n", sizes.size(), difference.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t size_count = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::span<const std::uint8_t> sizes(data + 1, size_count);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + size_count), size - 1 - size_count);
    if (text.size() > 65536) return 0;  // more than the reference's buffer takes in one read

    check_run_scanners(text);
    check_reading(text, sizes);
    check_reading(text, {});
    return 0;
}
