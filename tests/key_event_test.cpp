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

TEST_P(KeyEvent, GivesTheCodeOrNoKey) { EXPECT_EQ(console::key_code(record_of(GetParam())), GetParam().code); }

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
    return console::events_of_the_same_character(records.front(), std::span(records).subspan(1));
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

TEST(FirstCharacter, AModifierAmongItsUnitsGoesWithIt) {
    std::vector<INPUT_RECORD> records = events_typed(u"e\u0301x");
    INPUT_RECORD shift = records.front();
    shift.Event.KeyEvent.wVirtualKeyCode = VK_SHIFT;
    shift.Event.KeyEvent.uChar.UnicodeChar = 0;
    records.insert(records.begin() + 2, shift);
    EXPECT_EQ(events_after_the_first(records), 3);
}

TEST(FirstCharacter, AKeyWithoutACharacterIsOneEvent) {
    std::vector<INPUT_RECORD> records = events_typed(u"a");
    INPUT_RECORD arrow = records.front();
    arrow.Event.KeyEvent.wVirtualKeyCode = VK_LEFT;
    arrow.Event.KeyEvent.uChar.UnicodeChar = 0;
    records.insert(records.begin(), arrow);
    EXPECT_EQ(events_after_the_first(records), 0);
}

TEST(FirstCharacter, AnEventThatIsNoKeyEventEndsIt) {
    std::vector<INPUT_RECORD> records = events_typed(u"e\u0301");
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    records.insert(records.begin() + 2, mouse);
    EXPECT_EQ(events_after_the_first(records), 0);
}

TEST(FirstCharacter, AKeyWithoutACharacterEndsIt) {
    std::vector<INPUT_RECORD> records = events_typed(u"e");
    INPUT_RECORD arrow = records.front();
    arrow.Event.KeyEvent.wVirtualKeyCode = VK_LEFT;
    arrow.Event.KeyEvent.uChar.UnicodeChar = 0;
    records.push_back(arrow);
    EXPECT_EQ(events_after_the_first(records), 0);
}

}  // namespace
