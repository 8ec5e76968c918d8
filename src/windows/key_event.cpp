/*
 * Sifts console input records for getch(), which reads on while the result is negative.
 */
#include "key_event.h"

namespace console {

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

}  // namespace console
