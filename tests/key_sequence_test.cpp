// Where a key's bytes end: each case is the bytes one key press sends,
// followed by the next key typed ahead, which must not be taken.
#include "key_sequence.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
    const char* name;
    std::string bytes;  // one key
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeySequenceTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequenceTest, TakesTheWholeKeyAndNoMore) {
    const std::string& key = GetParam().bytes;
    console::KeySequence sequence(static_cast<unsigned char>(key[0]));
    std::size_t taken = 1;
    while (!sequence.complete() && taken < key.size()) {
        sequence.add(static_cast<unsigned char>(key[taken++]));
    }
    EXPECT_TRUE(sequence.complete()) << "after " << taken << " bytes";
    EXPECT_EQ(taken, key.size());
}

const KeyCase keys[] = {
    {"Letter", "a"},
    {"CtrlC", "\x03"},
    {"Enter", "\r"},
    {"ArrowUp", "\x1b[A"},
    {"KeypadF1", "\x1bOP"},
    {"F5", "\x1b[15~"},
    {"CtrlArrowLeft", "\x1b[1;5D"},
    {"AltX", "\x1bx"},
    {"AltArrow", "\x1b\x1b[A"},
    {"AltEAcute", "\x1b\xc3\xa9"},
    {"TwoByteUtf8", "\xc3\xa9"},
    {"ThreeByteUtf8", "\xe2\x82\xac"},
    {"FourByteUtf8", "\xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "\x80"},
    {"Latin1Byte", "\xff"},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeySequenceTest, ::testing::ValuesIn(keys), testing_support::case_name);

TEST(KeySequenceBroken, ABrokenUtf8CharacterEndsAtTheForeignByte) {
    console::KeySequence sequence(0xe2);
    sequence.add('a');
    EXPECT_TRUE(sequence.complete());
}

}  // namespace
