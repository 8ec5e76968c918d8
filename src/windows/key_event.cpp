#include "key_event.h"

#include <utf8proc.h>

#include <utility>

namespace windows_platform {

namespace {

bool is_modifier(WORD virtual_key) noexcept {
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

bool is_key(const INPUT_RECORD& record) noexcept { return key_code(record) >= 0; }

bool is_high_surrogate(WCHAR unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }
bool is_low_surrogate(WCHAR unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }

utf8proc_int32_t code_point_of(WCHAR high, WCHAR low) noexcept {
    return 0x10000 + ((static_cast<utf8proc_int32_t>(high) - 0xd800) << 10) +
           (static_cast<utf8proc_int32_t>(low) - 0xdc00);
}

// The code points of a key's character and of the keys pressed after it,
// in turn: each call gives the next one, -1 where the next key pressed is no
// character (none left, a key without one, a lone surrogate) or an event
// that is no key event comes first, and `taken` how many of the events
// after the key's it has read.
class CodePoints {
public:
    CodePoints(WCHAR first, std::span<const INPUT_RECORD> following) noexcept : first_(first), following_(following) {}

    utf8proc_int32_t next() noexcept {
        const WCHAR unit = next_unit();
        if (unit == 0 || is_low_surrogate(unit)) return -1;
        if (!is_high_surrogate(unit)) return unit;
        const WCHAR low = next_unit();
        return is_low_surrogate(low) ? code_point_of(unit, low) : -1;
    }

    std::size_t taken() const noexcept { return taken_; }

private:
    // The UTF-16 unit of the next key pressed, the events before it read
    // with it; 0 when there is none.
    WCHAR next_unit() noexcept {
        if (first_ != 0) return std::exchange(first_, WCHAR{0});
        while (taken_ < following_.size() && following_[taken_].EventType == KEY_EVENT) {
            const INPUT_RECORD& event = following_[taken_++];
            if (is_key(event)) return event.Event.KeyEvent.uChar.UnicodeChar;
        }
        return 0;
    }

    WCHAR first_;
    std::span<const INPUT_RECORD> following_;
    std::size_t taken_ = 0;
};

}  // namespace

int key_code(const INPUT_RECORD& record) noexcept {
    // Event is a union: KeyEvent is meaningful only once this check has passed.
    if (record.EventType != KEY_EVENT) return -1;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.bKeyDown == 0 || is_modifier(key.wVirtualKeyCode)) return -1;
    // Where char is signed, 0xE9 without the cast would give -23 and getch() would read on; with
    // it, 233.
    return static_cast<unsigned char>(key.uChar.AsciiChar);
}

std::size_t events_of_the_same_character(const INPUT_RECORD& key, std::span<const INPUT_RECORD> following) noexcept {
    // A key without a character (an arrow, a function key) is one event.
    if (!is_key(key) || key.Event.KeyEvent.uChar.UnicodeChar == 0) return 0;
    CodePoints points(key.Event.KeyEvent.uChar.UnicodeChar, following);
    utf8proc_int32_t previous = points.next();
    if (previous < 0) return 0;
    std::size_t belonging = points.taken();
    utf8proc_int32_t state = 0;
    for (utf8proc_int32_t next = points.next(); next >= 0; next = points.next()) {
        if (utf8proc_grapheme_break_stateful(previous, next, &state)) break;
        previous = next;
        belonging = points.taken();
    }
    return belonging;
}

}  // namespace windows_platform
