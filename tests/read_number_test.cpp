// The "%d" reading, byte for byte: each case gives the input and what the
// readings that follow return and store. Every case also runs with the input
// handed over one byte per read, so a read boundary falls everywhere: inside
// a number, between a sign and its digits, next to a carriage return.
#include "read_number.h"

#include "byte_runs.h"
#include "support/case_name.h"
#include "support/differential.h"
#include "support/guarded_text.h"
#include "support/results.h"
#include "support/split_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using console::InputStream;
using console::read_number;
using testing_support::repeated;
using testing_support::SplitSource;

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

// How the input is handed over: in one block, or one byte per read.
struct Split {
    const char* name;
    std::vector<std::uint8_t> sizes;
};

void PrintTo(const Split& s, std::ostream* os) { *os << s.name; }

class ReadNumber : public ::testing::TestWithParam<std::tuple<Case, Split>> {};

TEST_P(ReadNumber, GivesResultsAndCellsInTurn) {
    const auto& [c, split] = GetParam();
    SplitSource source{c.input, split.sizes};
    auto in = std::make_unique<InputStream>(&SplitSource::read, &source);
    for (std::size_t k = 0; k < c.readings.size(); ++k) {
        std::int16_t cell = untouched;
        const int result = read_number(*in, cell);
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

const Split splits[] = {{"OneBlock", {}}, {"OneBytePerRead", {1}}};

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
    auto in = std::make_unique<InputStream>(&Script::read, &script);
    std::int16_t cell = untouched;
    EXPECT_EQ(read_number(*in, cell), 1);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(read_number(*in, cell), -1);  // the line end, then nothing
    EXPECT_EQ(read_number(*in, cell), -1);  // blanks, then nothing
    EXPECT_EQ(read_number(*in, cell), -1);  // a sign, then nothing: the sign is used up
    EXPECT_EQ(read_number(*in, cell), 1);
    EXPECT_EQ(cell, 2);
}

// Each scanner this machine can run must agree with the byte rules for every
// byte value at every position of four whole steps of the widest scanner
// (128 bytes each) and the bytes after them, and never read past the end of
// the text (which ends at memory that cannot be read). White space is
// std::isspace in the C locale (the locale every program starts in, and no
// test changes it): exactly the bytes 9 to 13 and 32.
class RunScanners : public ::testing::TestWithParam<console::RunScanner> {};

}  // namespace

namespace console {
void PrintTo(const RunScanner& scanner, std::ostream* os) { *os << scanner.name; }
}  // namespace console

namespace {

TEST_P(RunScanners, AgreeWithTheByteRulesEverywhere) {
    const console::RunScanner& scanner = GetParam();
    // Ending where a page ends, the first text starts on a vector's
    // boundary and the second 8 bytes past one.
    for (const std::size_t length : {std::size_t{2 * 256 + 64}, std::size_t{2 * 256 + 64 + 24}}) {
        testing_support::GuardedText blanks_memory(length);
        testing_support::GuardedText zeros_memory(length);
        for (int value = 0; value < 256; ++value) {
            const bool white = std::isspace(value) != 0;
            for (std::size_t position = 0; position < length; ++position) {
                std::string blanks(length, '\n');
                std::string zeros(length, '0');
                blanks[position] = zeros[position] = static_cast<char>(value);
                ASSERT_EQ(scanner.white_space(blanks_memory.place(blanks), length), white ? length : position)
                    << "byte " << value << " at " << position << " of " << length;
                ASSERT_EQ(scanner.zeros(zeros_memory.place(zeros), length), value == '0' ? length : position)
                    << "byte " << value << " at " << position << " of " << length;
            }
        }
    }
}

// Every length from none to five steps, so that the text, ending where a
// page ends, starts at every offset of a vector: shorter than one vector,
// exactly one, the run ending in a step, in a vector after the steps and in
// the bytes after the vectors. The bytes next to the run's own stand for all the others.
TEST_P(RunScanners, AgreeAtEveryLengthAndStart) {
    const console::RunScanner& scanner = GetParam();
    constexpr std::size_t longest = 2 * 256 + 2 * 64;
    const unsigned char others[] = {0x00, 0x08, 0x0e, 0x1a, 0x1f, 0x21, 0x2f, 0x31, 0x80, 0x89, 0xa0, 0xb0, 0xff};
    testing_support::GuardedText memory(longest);
    for (std::size_t length = 0; length <= longest; ++length) {
        for (const bool zeros : {false, true}) {
            const auto measure = zeros ? scanner.zeros : scanner.white_space;
            std::string text(length, zeros ? '0' : ' ');
            for (std::size_t k = 0; !zeros && k < length; ++k) text[k] = " \t\n\v\f\r"[k % 6];
            ASSERT_EQ(measure(memory.place(text), length), length) << "all in the run, " << length;
            for (std::size_t position = 0; position < length; ++position) {
                const char kept = text[position];
                text[position] = static_cast<char>(others[(position + length) % sizeof others]);
                ASSERT_EQ(measure(memory.place(text), length), position) << "at " << position << " of " << length;
                text[position] = kept;
            }
        }
    }
}

// Two bytes outside the run one to four vectors apart, within a step or in
// the next ones, must not hide each other however a step combines its vectors (a fold by XOR, or
// a sum that wraps, would let equal differences cancel).
TEST_P(RunScanners, BytesOutsideTheRunNeverCancel) {
    const console::RunScanner& scanner = GetParam();
    constexpr std::size_t length = 2 * 256 + 64 + 24;
    testing_support::GuardedText memory(length);
    for (int value = 0; value < 256; ++value) {
        for (std::size_t position = 0; position < 256; ++position) {
            for (const std::size_t apart : {std::size_t{16}, std::size_t{32}, std::size_t{48}, std::size_t{64},
                                            std::size_t{96}, std::size_t{128}, std::size_t{192}}) {
                std::string blanks(length, '\n');
                std::string zeros(length, '0');
                blanks[position] = blanks[position + apart] = zeros[position] = zeros[position + apart] =
                    static_cast<char>(value);
                const bool white = std::isspace(value) != 0;
                ASSERT_EQ(scanner.white_space(memory.place(blanks), length), white ? length : position)
                    << "byte " << value << " at " << position << " and " << apart << " after";
                ASSERT_EQ(scanner.zeros(memory.place(zeros), length), value == '0' ? length : position)
                    << "byte " << value << " at " << position << " and " << apart << " after";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Usable, RunScanners,
                         ::testing::ValuesIn(console::usable_run_scanners().begin(),
                                             console::usable_run_scanners().end()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the readings leave unconsumed of what the source delivered: at exit
// that is how far a seekable standard input is wound back.
struct UnreadCase {
    const char* name;
    std::string input;
    int readings;
    std::size_t unread;
};

void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }

class Unread : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(Unread, CountsTheBytesNotConsumed) {
    const UnreadCase& c = GetParam();
    SplitSource source{c.input, {}};
    auto in = std::make_unique<InputStream>(&SplitSource::read, &source);
    std::int16_t cell = 0;
    for (int k = 0; k < c.readings; ++k) read_number(*in, cell);
    EXPECT_EQ(in->unread(), c.unread);
}

const UnreadCase unread_cases[] = {
    {"NothingReadYet", "1 2", 0, 0},
    {"TheByteThatEndsANumber", "12 34", 1, 3},
    {"APushedBackByte", "12 ab", 2, 2},
    {"ASignBeforeAPushedBackByte", "-x", 1, 1},
    {"DroppedCarriageReturnsAreConsumed", "1\r\r2\r\rx", 1, 1},
    {"CtrlZAndWhatFollows", "5 \x1a 6", 2, 3},
    {"CtrlZStaysForLaterReadings", "5 \x1a 6", 5, 3},
    {"AllOfIt", "7\n", 2, 0},
    {"OverflowLeavesTheDigitsBehind", "99999999999 ", 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, Unread, ::testing::ValuesIn(unread_cases), testing_support::case_name);

// Random texts made of the bytes that matter, in long runs as well as short
// ones, split into random reads (some of them empty), read by the program's
// reading and by the plain reference reading: results, cells, bytes
// consumed and reads asked for must agree throughout.
TEST(ReadNumberAgainstReference, AgreesOnRandomTexts) {
    std::mt19937 random(20261222);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same texts on every run
    const std::string alphabet = "0000011234567899  \t\n\n\r\v\f+--x\x1a";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> run_kind(0, 9);
    std::uniform_int_distribution<std::size_t> piece_count(0, 6);
    std::uniform_int_distribution<int> piece_size(0, 200);
    for (std::size_t trial = 0; trial < 3000; ++trial) {
        std::string text;
        const std::size_t runs = 1 + trial % 24;
        for (std::size_t r = 0; r < runs; ++r) {
            const char c = alphabet[pick(random)];
            // Mostly single bytes; now and then a run that crosses vector
            // steps, or one that reaches the width limit of a number.
            const int kind = run_kind(random);
            const std::size_t length = kind < 7 ? 1 : kind < 9 ? 1 + pick(random) * 9 : 32760 + pick(random) % 12;
            text.append(length, c == '\x1a' && length > 1 ? '0' : c);
        }
        text.resize(std::min<std::size_t>(text.size(), 65536));
        std::vector<std::uint8_t> sizes(piece_count(random));
        for (auto& size : sizes) size = static_cast<std::uint8_t>(piece_size(random));
        const std::string difference = testing_support::first_difference(text, sizes);
        ASSERT_TRUE(difference.empty()) << "trial " << trial << ": " << difference;
    }
}

}  // namespace
