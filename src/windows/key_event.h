// Which of the console's input events are keys for a pause.
#pragma once

#include <windows.h>

namespace console {

// The code a pause returns for `record` (0 to 255), or -1 when it is no key:
// not a key event (mouse, focus, window size), a key released, or a modifier
// key alone (Shift, Ctrl, Alt, Windows, Caps Lock, Num Lock, Scroll Lock),
// which the console reports as a key of its own before the key it modifies.
// A key that has no character (an arrow, a function key) is one event, code
// 0; Esc is 27, and Ctrl-C 3 once processed input is off.
int key_code(const INPUT_RECORD& record) noexcept;

}  // namespace console
