// Which console input events end a pause on Windows, and with which code.
#include "key_event.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

namespace {

struct EventCase {
    const char* name;
    WORD event_type;
    bool down;
    WORD virtual_key;
    char character;
    int code;  // what the pause returns; -1: it goes on waiting
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

// Event is a union, so the key fields are filled in only for KEY_EVENT. Other types keep the zeros
// from the initialiser, and their down, virtual_key and character columns go unused.
INPUT_RECORD record_of(const EventCase& c) {
    INPUT_RECORD record{};
    record.EventType = c.event_type;
    if (c.event_type == KEY_EVENT) {
        record.Event.KeyEvent.bKeyDown = c.down ? TRUE : FALSE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = c.virtual_key;
        record.Event.KeyEvent.uChar.AsciiChar = c.character;
    }
    return record;
}

class KeyEvent : public ::testing::TestWithParam<EventCase> {};

TEST_P(KeyEvent, GivesTheCodeOrNoKey) { EXPECT_EQ(windows_platform::key_code(record_of(GetParam())), GetParam().code); }

// The character alone cannot decide: VK_LEFT and VK_SHIFT both carry '\0', yet the arrow gives 0
// and Shift gives -1. Letter and Released differ only in the down flag, so a release must not
// count as a second key.
const EventCase events[] = {
    {"Letter", KEY_EVENT, true, 'A', 'a', 'a'},         {"Released", KEY_EVENT, false, 'A', 'a', -1},
    {"CtrlC", KEY_EVENT, true, 'C', '\x03', 3},         {"Escape", KEY_EVENT, true, VK_ESCAPE, '\x1b', 27},
    {"Enter", KEY_EVENT, true, VK_RETURN, '\r', 13},    {"ArrowOnce", KEY_EVENT, true, VK_LEFT, '\0', 0},
    {"FunctionKey", KEY_EVENT, true, VK_F1, '\0', 0},   {"HighByte", KEY_EVENT, true, 0, '\xe9', 0xe9},
    {"Shift", KEY_EVENT, true, VK_SHIFT, '\0', -1},     {"Control", KEY_EVENT, true, VK_CONTROL, '\0', -1},
    {"Alt", KEY_EVENT, true, VK_MENU, '\0', -1},        {"RightAlt", KEY_EVENT, true, VK_RMENU, '\0', -1},
    {"Windows", KEY_EVENT, true, VK_LWIN, '\0', -1},    {"CapsLock", KEY_EVENT, true, VK_CAPITAL, '\0', -1},
    {"NumLock", KEY_EVENT, true, VK_NUMLOCK, '\0', -1}, {"Mouse", MOUSE_EVENT, false, 0, '\0', -1},
    {"Focus", FOCUS_EVENT, false, 0, '\0', -1},         {"WindowSize", WINDOW_BUFFER_SIZE_EVENT, false, 0, '\0', -1},
};

// GoogleTest requires the generated names to be unique within the suite, so a new row needs a name
// of its own.
INSTANTIATE_TEST_SUITE_P(Events, KeyEvent, ::testing::ValuesIn(events), testing_support::case_name);

// What the console gives for typed text: each UTF-16 unit a key pressed and
// released, with no virtual key, as it does for a paste or an input method.
std::vector<INPUT_RECORD> events_typed(std::u16string_view text) {
    std::vector<INPUT_RECORD> records;
    for (const char16_t unit : text) {
        for (const bool down : {true, false}) {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(unit);
            records.push_back(record);
        }
    }
    return records;
}

std::size_t events_after_the_first(const std::vector<INPUT_RECORD>& records) {
    return windows_platform::events_of_the_same_character(records.front(), std::span(records).subspan(1));
}

struct CharacterCase {
    const char* name;
    std::u16string_view typed;
    std::size_t units;  // of the first character
};

void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }

class FirstCharacter : public ::testing::TestWithParam<CharacterCase> {};

// The events of the first character's other units, and the releases between
// them, go with its key; the next character's are left.
TEST_P(FirstCharacter, TakesTheEventsOfItsUnits) {
    EXPECT_EQ(events_after_the_first(events_typed(GetParam().typed)), 2 * (GetParam().units - 1));
}

const CharacterCase characters[] = {
    {"Letters", u"ab", 1},
    {"LatinLetter", u"\u00e9x", 1},
    {"Emoji", u"\U0001F600x", 2},
    {"EmojiTwice", u"\U0001F600\U0001F600", 2},
    {"HeartWithSelector", u"\u2764\uFE0Fx", 2},
    {"Flag", u"\U0001F1EB\U0001F1F7x", 4},
    {"TwoFlags", u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 4},
    {"SkinTone", u"\U0001F44D\U0001F3FDx", 4},
    {"FamilyJoined", u"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 8},
    {"CombiningAccent", u"e\u0301x", 2},
    {"LoneHighSurrogate", u"\xD83Dx", 1},
    {"LoneLowSurrogate", u"\xDE00\u0301", 1},
    {"AccentLast", u"e\u0301", 2},
};

INSTANTIATE_TEST_SUITE_P(Characters, FirstCharacter, ::testing::ValuesIn(characters), testing_support::case_name);

// An event that is not a unit of typed text: a modifier or a key without a
// character, pressed, or a mouse event.
INPUT_RECORD key_without_character(WORD virtual_key) {
    INPUT_RECORD record = events_typed(u"a").front();
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = 0;
    return record;
}

INPUT_RECORD mouse_event() {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    return record;
}

struct AmongCase {
    const char* name;
    std::u16string_view typed;
    INPUT_RECORD (*other)();  // put among the events of `typed`
    std::ptrdiff_t at;        // before the event at this index; -1: after the last
    std::size_t belonging;    // of the events after the first
};

void PrintTo(const AmongCase& c, std::ostream* os) { *os << c.name; }

class AmongTheUnits : public ::testing::TestWithParam<AmongCase> {};

TEST_P(AmongTheUnits, EndOrGoWithTheCharacter) {
    const AmongCase& c = GetParam();
    std::vector<INPUT_RECORD> records = events_typed(c.typed);
    records.insert(c.at < 0 ? records.end() : records.begin() + c.at, c.other());
    EXPECT_EQ(events_after_the_first(records), c.belonging);
}

const AmongCase among[] = {
    // A modifier pressed between the units goes with the character.
    {"Modifier", u"e\u0301x", [] { return key_without_character(VK_SHIFT); }, 2, 3},
    // A key without a character (an arrow) is one event, and ends one.
    {"ArrowFirst", u"a", [] { return key_without_character(VK_LEFT); }, 0, 0},
    {"ArrowAfter", u"e", [] { return key_without_character(VK_LEFT); }, -1, 0},
    {"MouseBetween", u"e\u0301", mouse_event, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Events, AmongTheUnits, ::testing::ValuesIn(among), testing_support::case_name);

}  // namespace
