// Which of the console's input events are keys for a pause.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

namespace windows_platform {

// The code a pause returns for `record` (0 to 255), or -1 when it is no key:
// not a key event (mouse, focus, window size), a key released, or a modifier
// key alone (Shift, Ctrl, Alt, Windows, Caps Lock, Num Lock, Scroll Lock),
// which the console reports as a key of its own before the key it modifies.
// A key that has no character (an arrow, a function key) is one event, code
// 0; Esc is 27, and Ctrl-C 3 once processed input is off.
int key_code(const INPUT_RECORD& record) noexcept;

// How many of the events after a key's, `following`, belong to the key: the
// console gives each UTF-16 unit of a character an event of its own, and a
// character as a person sees it (a grapheme cluster: 😀, a flag, e with a
// combining accent) is one key. The key's own event is `key`, read with its
// UTF-16 unit. Released keys and modifiers among them belong to the key while
// its character goes on; the first key that begins another character or has
// none, and the first event that is no key event (mouse, focus), end it.
std::size_t events_of_the_same_character(const INPUT_RECORD& key, std::span<const INPUT_RECORD> following) noexcept;

}  // namespace windows_platform
