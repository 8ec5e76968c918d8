// Where a key's bytes end: each case is the bytes one key press sends,
// followed by the next key typed ahead, which must not be taken; and the
// sequences cut short, for which the pause must wait for more.
#include "key_sequence.h"

#include "support/case_name.h"
#include "support/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

using testing_support::TerminalKey;

// Feeds the bytes one at a time, as the pause reads them, and stops where
// the sequence says the key is complete or refuses a byte. Returns how many
// it took, or 0 when they all went in and the key is still not whole.
std::size_t bytes_taken(std::string_view bytes) {
    posix_platform::KeySequence sequence(static_cast<unsigned char>(bytes[0]));
    std::size_t taken = 1;
    while (!sequence.complete() && taken < bytes.size() && sequence.add(static_cast<unsigned char>(bytes[taken]))) {
        ++taken;
    }
    return sequence.complete() ? taken : 0;
}

class KeySequenceTest : public ::testing::TestWithParam<TerminalKey> {};

// A key typed ahead follows; the sequence must end before it, without
// having to see it.
TEST_P(KeySequenceTest, TakesTheWholeKeyAndNoMore) {
    const std::string_view key = GetParam().bytes;
    EXPECT_EQ(bytes_taken(key), key.size());
    EXPECT_EQ(bytes_taken(std::string(key) + "z"), key.size());
}

const TerminalKey keys[] = {
    {"Letter", "a"},
    {"CtrlC", "\x03"},
    {"Enter", "\r"},
    {"AltX", "\x1bx"},
    {"AltEAcute", "\x1b\xc3\xa9"},
    {"TwoByteUtf8", "\xc3\xa9"},
    {"ThreeByteUtf8", "\xe2\x82\xac"},
    {"FourByteUtf8", "\xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "\x80"},
    {"Latin1Byte", "\xff"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeySequenceTest, ::testing::ValuesIn(keys), testing_support::case_name);
INSTANTIATE_TEST_SUITE_P(Terminals, KeySequenceTest, ::testing::ValuesIn(testing_support::terminal_keys),
                         testing_support::case_name);

// Cut short: all these bytes have come and the key is not whole yet, so the
// pause waits a moment for the rest. A lone Esc is the common case.
class CutShort : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(CutShort, WaitsForMore) { EXPECT_EQ(bytes_taken(GetParam().bytes), 0U); }

const TerminalKey cut_short[] = {
    {"LoneEsc", "\x1b"},
    {"ControlSequenceIntroducer", "\x1b["},
    {"ParametersWithoutFinalByte", "\x1b[1;5"},
    {"RxvtKeyBeforeItsEnding", "\x1b[3"},
    {"SingleShift", "\x1bO"},
    {"SingleShiftParameters", "\x1bO1;"},
    {"LinuxFunctionKeyPrefix", "\x1b[["},
    {"AltEscOrAltWithASequence", "\x1b\x1b"},
    {"AltWithControlSequenceIntroducer", "\x1b\x1b["},
    {"Utf8LeadOnly", "\xe2\x82"},
};

INSTANTIATE_TEST_SUITE_P(Keys, CutShort, ::testing::ValuesIn(cut_short), testing_support::case_name);

// A byte that cannot continue a key ends it and is left for the next one.
struct Broken {
    std::string name;
    std::string bytes;
    std::size_t taken;
};

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class KeySequenceBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(KeySequenceBroken, EndsBeforeTheByteThatCannotBelong) {
    EXPECT_EQ(bytes_taken(GetParam().bytes), GetParam().taken);
}

const Broken broken[] = {
    {"Latin1LetterThenALetter", "\xe9x", 1},
    {"Utf8LeadThenALetter", "\xc3x", 1},
    {"Utf8CutInTheMiddle",
     "\xe2\x82"
     "a",
     2},
    {"ControlSequenceThenEnter", "\x1b[\r", 2},
    {"ControlSequenceCutByEnter", "\x1b[1;\r", 4},
    {"ControlSequenceThenCtrlC", "\x1b[1\x03", 3},
    {"KeypadSequenceThenEsc", "\x1bO\x1b", 2},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeySequenceBroken, ::testing::ValuesIn(broken), testing_support::case_name);

}  // namespace
