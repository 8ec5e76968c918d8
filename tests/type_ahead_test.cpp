// What the pauses keep of bytes typed before them: the readings get them as
// the terminal would have given them, a line a read, with an end-of-file
// character that the terminal stored, in canonical modes, as a NUL ending
// its line; the pauses take their keys from them whole.
#include "type_ahead.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using linux_platform::LineModes;
using linux_platform::TypeAhead;

// `typed` as the terminal took it in before a pause, in canonical modes or
// not, with Ctrl-D as the end-of-file character.
void keep(TypeAhead& type_ahead, std::string_view typed, bool canonical) {
    const auto room = type_ahead.room();
    const std::size_t count = std::min(typed.size(), room.size());
    std::copy_n(typed.begin(), count, room.begin());
    type_ahead.add(count, count, LineModes{canonical, canonical});
}

constexpr int ctrl_d = 4;

// What the readings get, read by read: the bytes, or "<end>" for an end of
// input, until nothing is kept.
std::vector<std::string> readings_of(TypeAhead& type_ahead, std::size_t read_size) {
    std::vector<std::string> reads;
    std::string buffer(read_size, '\0');
    for (int guard = 0; guard < 100; ++guard) {
        const TypeAhead::Line line = type_ahead.take_line(buffer.data(), buffer.size());
        if (line.end_of_input) {
            reads.emplace_back("<end>");
        } else if (line.count == 0) {
            break;
        } else {
            reads.emplace_back(buffer.data(), line.count);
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
    TypeAhead type_ahead;
    keep(type_ahead, c.typed, c.canonical);
    EXPECT_EQ(readings_of(type_ahead, c.read_size), c.reads);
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
    TypeAhead type_ahead;
    keep(type_ahead, c.typed, true);
    std::vector<std::string> turns;
    std::string buffer(4096, '\0');
    for (std::size_t turn = 0; turn < c.turns.size(); ++turn) {
        if (turn % 2 == 0) {
            const TypeAhead::Line line = type_ahead.take_line(buffer.data(), buffer.size());
            turns.push_back(line.end_of_input ? "<end>" : buffer.substr(0, line.count));
        } else {
            const auto key = type_ahead.take_key(false, ctrl_d);
            turns.push_back(!key             ? "key:<none>"
                            : *key == ctrl_d ? "key:<eof>"
                                             : "key:" + std::string(1, static_cast<char>(*key)));
        }
    }
    EXPECT_EQ(turns, c.turns);
    EXPECT_TRUE(type_ahead.empty()) << "something was left kept";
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
