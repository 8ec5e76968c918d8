// Which console input events end a pause on Windows, and with which code.
#include "key_event.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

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

// Codes are compared as int, so a byte with the top bit set must come back unsigned: '\xe9' has to
// give 233, not the -23 of a signed char, which would fall among the negative values where -1
// means no key.
TEST_P(KeyEvent, GivesTheCodeOrNoKey) { EXPECT_EQ(console::key_code(record_of(GetParam())), GetParam().code); }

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

}  // namespace
