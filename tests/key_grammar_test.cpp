// Where a key's bytes end among those the terminal delivered: each key
// alone, followed by a key typed ahead, which must not be taken; the keys
// cut short, for which the pause must wait for more; the bytes that end a
// key before them; and the markers of a bracketed paste.
#include "key_grammar.h"

#include "support/case_name.h"
#include "support/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linux_platform {

void PrintTo(const KeyExtent& extent, std::ostream* os) {
    *os << extent.length << " bytes, " << (extent.complete ? "complete" : "not complete");
}

}  // namespace linux_platform

namespace {

using linux_platform::KeyExtent;
using linux_platform::PasteMarker;
using testing_support::TerminalKey;

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

KeyExtent first_key(std::string_view bytes) { return linux_platform::first_key(bytes_of(bytes)); }

class WholeKey : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(WholeKey, IsCompleteAlone) {
    const std::string_view key = GetParam().bytes;
    EXPECT_EQ(first_key(key), (KeyExtent{key.size(), true}));
}

// The next key came in the same read; the key must end before it.
TEST_P(WholeKey, EndsBeforeALetterTypedAhead) {
    const std::string_view key = GetParam().bytes;
    EXPECT_EQ(first_key(std::string(key) + "z"), (KeyExtent{key.size(), true}));
}

TEST_P(WholeKey, EndsBeforeItselfTypedAgain) {
    const std::string key(GetParam().bytes);
    EXPECT_EQ(first_key(key + key), (KeyExtent{key.size(), true}));
}

const TerminalKey keys[] = {
    {"Letter", "a"},
    {"CtrlC", "\x03"},
    {"Enter", "\r"},
    {"Delete", "\x7f"},
    {"AltX", "\x1bx"},
    {"AltEAcute", "\x1b\xc3\xa9"},
    {"AltEightBitArrowUp", "\x1b\233A"},
    {"AltLetterWithCombiningAcute", "\033e\xcc\x81"},
    {"TwoByteUtf8", "\xc3\xa9"},
    {"ThreeByteUtf8", "\xe2\x82\xac"},
    {"FourByteUtf8", "\xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "\x80"},
    {"Latin1Byte", "\xff"},
    {"Utf8NextLineControl", "\xc2\x85"},
    {"EightBitLinuxF1", "\x9b[A"},
    {"X10MouseReportOfControls", "\x1b[M\x1b\x03\r"},
    {"X10MouseReportOfUtf8Leads", "\x1b[M\xf0\xe2\xc3"},
    {"EightBitX10MouseReport", "\x9bM !!"},
    // A mouse button's release: one sequence, though no key for a pause.
    {"SgrMouseRelease", "\x1b[<0;10;5m"},
    {"X10MouseReleaseFarOut", "\x1b[M#\xc3\xa9"},
};

INSTANTIATE_TEST_SUITE_P(Keys, WholeKey, ::testing::ValuesIn(keys), testing_support::case_name);
INSTANTIATE_TEST_SUITE_P(Terminals, WholeKey, ::testing::ValuesIn(testing_support::terminal_keys),
                         testing_support::case_name);
INSTANTIATE_TEST_SUITE_P(CharactersAndReports, WholeKey, ::testing::ValuesIn(testing_support::characters_and_reports),
                         testing_support::case_name);

// Cut short: all these bytes have come and the key is not whole yet, so the
// pause waits a moment for the rest. A lone Esc is the common case.
class CutShort : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(CutShort, TakesAllAndWaitsForMore) {
    const std::string_view key = GetParam().bytes;
    EXPECT_EQ(first_key(key), (KeyExtent{key.size(), false}));
}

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
    {"FourByteUtf8WithoutItsLast", "\xf0\x9f\x98"},
    {"EightBitControlSequenceIntroducer", "\x9b"},
    {"EightBitParametersWithoutFinalByte", "\2331;5"},
    {"EightBitSingleShift", "\x8f"},
    {"EightBitSingleShiftParameters", "\2171;"},
    {"AltWithEightBitIntroducer", "\x1b\x9b"},
    {"X10MouseReportWithoutItsBytes", "\x1b[M"},
    {"X10MouseReportWithoutItsRow", "\x1b[M !"},
    {"SurrogateWithoutItsLast", "\xed\xa0"},
    {"PasteStartWithoutItsEnding", "\x1b[200"},
};

INSTANTIATE_TEST_SUITE_P(Keys, CutShort, ::testing::ValuesIn(cut_short), testing_support::case_name);

// Where the first key ends when what follows is not a whole key of its own,
// and how UTF-8 that is not well formed is cut into keys.
struct Extent {
    std::string name;
    std::string bytes;
    KeyExtent key;
};

void PrintTo(const Extent& e, std::ostream* os) { *os << e.name; }

class KeyEnd : public ::testing::TestWithParam<Extent> {};

TEST_P(KeyEnd, IsWhereTheGrammarSays) { EXPECT_EQ(first_key(GetParam().bytes), GetParam().key); }

const Extent ends[] = {
    // A byte that cannot continue a key ends it, and is left for the next one.
    {"Latin1LetterThenALetter", "\xe9x", {1, true}},
    {"Utf8LeadThenALetter", "\xc3x", {1, true}},
    {"Utf8CutInTheMiddle",
     "\xe2\x82"
     "a",
     {2, true}},
    {"FourByteUtf8CutByEsc", "\xf0\x9f\x98\x1b", {3, true}},
    {"ControlSequenceThenEnter", "\x1b[\r", {2, true}},
    {"ControlSequenceCutByEnter", "\x1b[1;\r", {4, true}},
    {"ControlSequenceThenCtrlC", "\x1b[1\x03", {3, true}},
    {"KeypadSequenceThenEsc", "\x1bO\x1b", {2, true}},
    {"EightBitControlSequenceCutByEnter", "\2331\r", {2, true}},
    {"EightBitSingleShiftThenEsc", "\x8f\x1b", {1, true}},
    {"LinuxFunctionKeyCutByEnter", "\x1b[[\r", {3, true}},
    // M after parameters is an ordinary final byte, not an X10 report.
    {"ControlSequenceEndingInM", "\x1b[1Mabc", {4, true}},
    // UTF-8 not well formed: all the bytes its lead announces are one key.
    {"OverlongThreeByteSlash", "\xe0\x80\xafz", {3, true}},
    {"OverlongFourBytes", "\xf0\x8f\xbf\xbfz", {4, true}},
    {"Surrogate", "\xed\xa0\x80z", {3, true}},
    {"SurrogatePairAsCesu8", "\xed\xa0\xbd\xed\xb8\x80", {3, true}},
    {"PastTheLastCodePoint", "\xf4\x90\x80\x80z", {4, true}},
    {"NoLeadC0", "\xc0\xaf", {1, true}},
    {"NoLeadC1", "\xc1\xbf", {1, true}},
    {"NoLeadF5", "\xf5\x80\x80\x80", {1, true}},
    // A cluster ends before what is no code point that may join it.
    {"ClusterThenControl", "e\r", {1, true}},
    {"ClusterThenEsc", "e\xcc\x81\x1b", {3, true}},
    {"ClusterThenIllFormedUnit", "e\xed\xa0\x80", {1, true}},
    {"ClusterThenBrokenLead", "e\xccx", {1, true}},
    {"ClusterThenStrayContinuation", "e\x80", {1, true}},
    {"IllFormedUnitThenCombiningMark", "\xed\xa0\x80\xcc\x81", {3, true}},
    {"Latin1LetterThenCombiningMark", "\xe9\xcc\x81", {1, true}},
    {"ControlThenCombiningMark", "\r\xcc\x81", {1, true}},
    {"Utf8ControlThenCombiningMark", "\xc2\x85\xcc\x81", {2, true}},
    // A control character is a key of its own, though text joins CR LF.
    {"EnterThenLineFeed", "\r\n", {1, true}},
    // Regional indicators pair up: the third begins the next flag.
    {"ThreeRegionalIndicators", "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab", {8, true}},
    // Ending right after a whole code point: complete, without waiting for
    // an extender; ending inside one after the first: it may yet join.
    {"LoneRegionalIndicator", "\xf0\x9f\x87\xa9", {4, true}},
    {"CombiningMarkFirst", "\xcc\x81z", {2, true}},
    {"ZeroWidthJoinerLast", "\xf0\x9f\x91\xa8\xe2\x80\x8d", {7, true}},
    {"ClusterThenCutCharacter", "e\xcc", {1, false}},
    {"FlagThenCutRegionalIndicator", "\xf0\x9f\x87\xa9\xf0\x9f\x87", {4, false}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyEnd, ::testing::ValuesIn(ends), testing_support::case_name);

TEST(KeyEnd, NoBytesAreNoKeyYet) { EXPECT_EQ(linux_platform::first_key({}), (KeyExtent{0, false})); }

// The pause drops the markers and takes what lies between as text.
struct Marker {
    const char* name;
    std::string_view key;
    PasteMarker marker;
};

void PrintTo(const Marker& m, std::ostream* os) { *os << m.name; }

class PasteMarkerTest : public ::testing::TestWithParam<Marker> {};

TEST_P(PasteMarkerTest, TellsTheMarkersApart) {
    EXPECT_EQ(linux_platform::paste_marker(bytes_of(GetParam().key)), GetParam().marker);
}

const Marker markers[] = {
    {"Start", "\x1b[200~", PasteMarker::start},
    {"End", "\x1b[201~", PasteMarker::end},
    {"EightBitStart", "\233200~", PasteMarker::start},
    {"EightBitEnd", "\233201~", PasteMarker::end},
    {"OtherKeyOfTheSameForm", "\x1b[202~", PasteMarker::none},
    {"ShorterParameter", "\x1b[20~", PasteMarker::none},
    {"LeadingZero", "\x1b[0200~", PasteMarker::none},
    {"WithModifier", "\x1b[200;5~", PasteMarker::none},
    {"CutShort", "\x1b[200", PasteMarker::none},
    {"WithAlt", "\x1b\x1b[200~", PasteMarker::none},
    {"SingleShift", "\x1bO200~", PasteMarker::none},
    {"Letter", "a", PasteMarker::none},
    {"Nothing", "", PasteMarker::none},
};

INSTANTIATE_TEST_SUITE_P(Keys, PasteMarkerTest, ::testing::ValuesIn(markers), testing_support::case_name);

// What a person did not type, which a pause passes over: a paste's markers,
// and a mouse report of a button released or of motion; a press is a key.
struct Stroke {
    const char* name;
    std::string_view key;
    bool keystroke;
};

void PrintTo(const Stroke& s, std::ostream* os) { *os << s.name; }

class Keystroke : public ::testing::TestWithParam<Stroke> {};

TEST_P(Keystroke, IsToldFromWhatNoOneTyped) {
    EXPECT_EQ(!linux_platform::no_keystroke(bytes_of(GetParam().key)), GetParam().keystroke);
}

const Stroke strokes[] = {
    {"Letter", "a", true},
    {"Arrow", "\x1b[A", true},
    {"PasteStart", "\x1b[200~", false},
    {"PasteEnd", "\233201~", false},
    {"X10Press", "\x1b[M !!", true},
    {"X10Release", "\x1b[M#!!", false},
    {"X10Motion", "\x1b[M@!!", false},
    {"X10WheelUp", "\x1b[M`!!", true},
    {"X10EightBitRelease", "\233M#!!", false},
    {"SgrPress", "\x1b[<0;10;5M", true},
    {"SgrRelease", "\x1b[<0;10;5m", false},
    {"SgrMotion", "\x1b[<32;11;5M", false},
    {"SgrWheelDown", "\x1b[<65;10;5M", true},
};

INSTANTIATE_TEST_SUITE_P(Keys, Keystroke, ::testing::ValuesIn(strokes), testing_support::case_name);

// As the pause walks a burst: each marker is one key, and the text between
// them is its own keys.
TEST(PasteMarkerTest, BoundsThePastedKeys) {
    const std::string_view burst = "\x1b[200~1 \xc3\xa9\r\x1b[201~k";
    std::vector<std::string_view> pasted;
    std::vector<PasteMarker> found;
    for (std::size_t at = 0; at < burst.size();) {
        const KeyExtent key = first_key(burst.substr(at));
        ASSERT_TRUE(key.complete);
        const std::string_view bytes = burst.substr(at, key.length);
        const PasteMarker marker = linux_platform::paste_marker(bytes_of(bytes));
        if (marker != PasteMarker::none) {
            found.push_back(marker);
        } else {
            pasted.push_back(bytes);
        }
        at += key.length;
    }
    EXPECT_EQ(found, (std::vector{PasteMarker::start, PasteMarker::end}));
    EXPECT_EQ(pasted, (std::vector<std::string_view>{"1", " ", "\xc3\xa9", "\r", "k"}));
}

}  // namespace
