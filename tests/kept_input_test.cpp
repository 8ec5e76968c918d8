// What a pause keeps for the next readings of bytes typed before it: the
// readings get them as the terminal would have given them, with an
// end-of-file character that the terminal stored, in canonical modes, as a
// NUL ending its line.
#include "burst.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using posix_platform::Burst;

// What the readings get, read by read: the bytes, or "<end>" for an end of
// input, until nothing is kept.
std::vector<std::string> readings_of(Burst& burst, std::size_t read_size) {
    std::vector<std::string> reads;
    std::string buffer(read_size, '\0');
    for (int guard = 0; guard < 100; ++guard) {
        const Burst::Kept kept = burst.take_kept(buffer.data(), buffer.size());
        if (kept.end_of_input) {
            reads.emplace_back("<end>");
        } else if (kept.count == 0) {
            break;
        } else {
            reads.emplace_back(buffer.data(), kept.count);
        }
    }
    return reads;
}

struct KeptCase {
    const char* name;
    std::string typed;  // as the terminal stored it, beyond the key
    bool canonical;
    std::size_t read_size;
    std::vector<std::string> reads;
};

class KeptInput : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptInput, ReachesTheReadingsAsTheTerminalWouldHaveGivenIt) {
    const auto& c = GetParam();
    Burst burst;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.typed.data());
    burst.keep_for_reading(std::span(bytes, c.typed.size()), {c.canonical, c.canonical});
    EXPECT_EQ(readings_of(burst, c.read_size), c.reads);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Lines, KeptInput,
                         ::testing::Values(KeptCase{"EndOfFileAlone", "\0"s, true, 4096, {"<end>"}},
                                           KeptCase{"EndOfFileAfterALine", "5\n\0"s, true, 4096, {"5\n", "<end>"}},
                                           KeptCase{"TwoEndsOfFile", "\0\0"s, true, 4096, {"<end>", "<end>"}},
                                           // Ending a line of bytes, it gives them out and is gone.
                                           KeptCase{"EndOfFileEndingDigits",
                                                    "7\0"s
                                                    "8\n"s,
                                                    true,
                                                    4096,
                                                    {"7", "8\n"}},
                                           KeptCase{"EndOfFileEndingDigitsReadByteByByte",
                                                    "12\0"s
                                                    "\0"s,
                                                    true,
                                                    1,
                                                    {"1", "2", "<end>"}},
                                           // Each read gives a line, as a cooked terminal does.
                                           KeptCase{"LinesOneByOne", "1\n2\n"s, true, 4096, {"1\n", "2\n"}},
                                           // Typed with the terminal raw, a NUL is a byte like any.
                                           KeptCase{"NulNotCanonical",
                                                    "\0"
                                                    "5"s,
                                                    false,
                                                    4096,
                                                    {"\0"
                                                     "5"s}}),
                         testing_support::case_name);

// Pauses and readings take turns at what was kept: a pause takes the next
// key, whole, a reading the next line.
struct TurnsCase {
    const char* name;
    std::string typed;
    std::vector<std::string> turns;  // "key:" and the key's first byte, or what a reading got
};

class KeptTurns : public ::testing::TestWithParam<TurnsCase> {};

TEST_P(KeptTurns, PausesTakeKeysAndReadingsLines) {
    const auto& c = GetParam();
    Burst burst;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.typed.data());
    burst.keep_for_reading(std::span(bytes, c.typed.size()), {true, true});
    std::vector<std::string> turns;
    std::string buffer(4096, '\0');
    for (std::size_t turn = 0; turn < c.turns.size(); ++turn) {
        if (turn % 2 == 0) {
            const Burst::Kept kept = burst.take_kept(buffer.data(), buffer.size());
            turns.push_back(kept.end_of_input ? "<end>" : buffer.substr(0, kept.count));
        } else {
            const Burst::KeptKey key = burst.take_key();
            turns.push_back(key.end_of_file ? "key:<eof>" : "key:" + std::string(1, static_cast<char>(key.code)));
        }
    }
    EXPECT_EQ(turns, c.turns);
    EXPECT_EQ(burst.take_key().code, -1) << "something was left kept";
}

INSTANTIATE_TEST_SUITE_P(Typed, KeptTurns,
                         ::testing::Values(TurnsCase{"LettersBetweenLines", "2\nb3\n"s, {"2\n", "key:b", "3\n"}},
                                           // An arrow is one key.
                                           TurnsCase{"ArrowBetweenLines", "2\n\x1b[A3\n"s, {"2\n", "key:\x1b", "3\n"}},
                                           TurnsCase{"EndOfFileAsKey",
                                                     "2\n\0"s
                                                     "3\n"s,
                                                     {"2\n", "key:<eof>", "3\n"}},
                                           // Taken out of its line by the key, the end-of-file character
                                           // is on a line of its own.
                                           TurnsCase{"EndOfFileAfterAKey", "2\nk\0"s, {"2\n", "key:k", "<end>"}},
                                           TurnsCase{"CharacterOfSeveralCodePoints",
                                                     "2\ne\xcc\x81"
                                                     "3\n"s,
                                                     {"2\n", "key:e", "3\n"}}),
                         testing_support::case_name);

}  // namespace
