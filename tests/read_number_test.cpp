// The "%d" reading, byte for byte: each case gives the input and what the
// readings that follow return and store. Every case also runs with the input
// handed over one byte per read, so a read boundary falls everywhere: inside
// a number, between a sign and its digits, next to a carriage return.
#include "read_number.h"

#include "support/case_name.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using console::InputStream;
using console::read_number;
using testing_support::repeated;

struct Reading {
    int result;
    std::int16_t cell;  // the cell after the reading; it starts at 99
};

struct Case {
    const char* name;
    std::string input;
    std::vector<Reading> readings;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr std::int16_t untouched = 99;

// Hands out a fixed text, at most `chunk` bytes per read, then end of input.
struct ChunkedSource {
    std::string text;
    std::size_t chunk;
    std::size_t at = 0;

    static std::size_t read(void* context, char* buffer, std::size_t size) {
        auto& self = *static_cast<ChunkedSource*>(context);
        const std::size_t n = std::min({size, self.chunk, self.text.size() - self.at});
        std::copy_n(self.text.data() + self.at, n, buffer);
        self.at += n;
        return n;
    }
};

// How the input is handed over: in one block, or one byte per read.
struct Split {
    const char* name;
    std::size_t chunk;
};

void PrintTo(const Split& s, std::ostream* os) { *os << s.name; }

class ReadNumber : public ::testing::TestWithParam<std::tuple<Case, Split>> {};

TEST_P(ReadNumber, GivesResultsAndCellsInTurn) {
    const auto& [c, split] = GetParam();
    ChunkedSource source{c.input, split.chunk};
    InputStream in(&ChunkedSource::read, &source);
    for (std::size_t k = 0; k < c.readings.size(); ++k) {
        std::int16_t cell = untouched;
        const int result = read_number(in, cell);
        EXPECT_EQ(result, c.readings[k].result) << "reading " << k + 1;
        EXPECT_EQ(cell, c.readings[k].cell) << "reading " << k + 1;
    }
}

const std::string limit_zeros = repeated("0", 32767);

const Case cases[] = {
    {"Plain", "7", {{1, 7}, {-1, untouched}}},
    {"AllWhiteSpaceKinds", "\t\n\v\f\r \n\n\n  42 ", {{1, 42}, {-1, untouched}}},
    {"OtherBytesAreNotWhiteSpace", std::string("\0 5", 3), {{0, untouched}, {0, untouched}}},
    {"HighBytesAreNotWhiteSpace",
     "\xa0"
     "5",
     {{0, untouched}, {0, untouched}}},
    {"PlusAndLeadingZeros", "+0007", {{1, 7}}},
    {"MinusZero", "-0", {{1, 0}}},
    {"DigitsThenLetters", "12abc", {{1, 12}, {0, untouched}, {0, untouched}}},
    {"DigitsThenMinus", "12-5", {{1, 12}, {1, -5}, {-1, untouched}}},
    {"DecimalPoint", "1.5", {{1, 1}, {0, untouched}, {0, untouched}}},
    {"NoOtherBase", "0x1A", {{1, 0}, {0, untouched}, {0, untouched}}},
    {"SignThenLetter", "-x", {{0, untouched}, {0, untouched}}},
    {"SignThenSign", "+-5", {{0, untouched}, {1, -5}}},
    {"SignThenBlank", "- 5", {{0, untouched}, {1, 5}}},
    {"LoneSignAtEnd", "  -", {{-1, untouched}, {-1, untouched}}},
    {"OnlyWhiteSpace", " \n\t ", {{-1, untouched}}},
    {"Empty", "", {{-1, untouched}, {-1, untouched}}},
    {"CellLimits", "32767 -32768", {{1, 32767}, {1, -32768}}},
    {"WrapsModulo65536", "32768 65535 65536 -32769 4294967295", {{1, -32768}, {1, -1}, {1, 0}, {1, 32767}, {1, -1}}},
    {"NegatedIn32Bits", "-4294967295", {{1, 1}}},
    {"ElevenNines", "99999999999", {{1, -1}, {1, 9}, {-1, untouched}}},
    {"ElevenNinesNegative", "-99999999999", {{1, 0}, {1, 9}}},
    {"OverflowOnFirstExcessDigit", "4294967296 7", {{1, -1}, {1, 7}}},
    {"CarriageReturnsDroppedInsideNumbers", "1\r2 \r-\r3", {{1, 12}, {1, -3}}},
    {"CtrlZEndsInputForGood",
     "5\x1a"
     "6 7",
     {{1, 5}, {-1, untouched}, {-1, untouched}}},
    {"CtrlZRightAfterSign",
     "-\x1a"
     "5",
     {{-1, untouched}}},
    {"WidthLimitEndsANumber", limit_zeros + "5", {{1, 0}, {1, 5}}},
    {"WidthLimitCountsTheSign", "-" + limit_zeros.substr(1) + "07", {{1, 0}, {1, 7}}},
    {"LongWhiteSpaceRun", repeated(" \t\n", 50000) + "-12", {{1, -12}}},
};

const Split splits[] = {{"OneBlock", std::size_t{1} << 30}, {"OneBytePerRead", 1}};

INSTANTIATE_TEST_SUITE_P(Cases, ReadNumber, ::testing::Combine(::testing::ValuesIn(cases), ::testing::ValuesIn(splits)),
                         testing_support::case_name);

// A read that returns nothing ends only the reading at hand; the next one
// asks again (a terminal user typed Ctrl-D, then went on typing).
TEST(ReadNumberEndOfInput, EndsOnlyTheCurrentReading) {
    struct Script {
        std::vector<std::string> reads;
        std::size_t next = 0;
        static std::size_t read(void* context, char* buffer, std::size_t size) {
            auto& self = *static_cast<Script*>(context);
            if (self.next == self.reads.size()) return 0;
            const std::string& block = self.reads[self.next++];
            const std::size_t n = std::min(size, block.size());
            std::copy_n(block.data(), n, buffer);
            return n;
        }
    } script{{"1\n", "", "  ", "", "-", "", "2\n"}};
    InputStream in(&Script::read, &script);
    std::int16_t cell = untouched;
    EXPECT_EQ(read_number(in, cell), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(read_number(in, cell), -1);  // the line end, then nothing
    EXPECT_EQ(read_number(in, cell), -1);  // blanks, then nothing
    EXPECT_EQ(read_number(in, cell), -1);  // a sign, then nothing: the sign is used up
    EXPECT_EQ(read_number(in, cell), 1);
    EXPECT_EQ(cell, 2);
}

// The block scan for white space must agree, for every byte value at every
// position of a block step and of the tail after it, with std::isspace in
// the C locale (the locale every program starts in, and no test changes
// it), which is exactly the bytes 9 to 13 and 32.
TEST(CountWhiteSpace, AgreesWithTheByteRuleEverywhere) {
    for (int value = 0; value < 256; ++value) {
        const bool white = std::isspace(value) != 0;
        for (std::size_t position = 0; position < 70; ++position) {
            std::string text(70, '\n');
            text[position] = static_cast<char>(value);
            const std::size_t expected = white ? text.size() : position;
            ASSERT_EQ(console::count_white_space(text.data(), text.size()), expected)
                << "byte " << value << " at " << position;
        }
    }
}

}  // namespace
