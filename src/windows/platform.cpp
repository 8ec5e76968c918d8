// The console on Windows: standard input and output are the process's
// standard handles, read and written as bytes; the keyboard is the console's
// input buffer (CONIN$), shared with line input; and the run is ended from
// outside by the console's control events (control_events.h), which each
// call here reports when it meets one: before it starts, or when it was cut
// short by one.
#include "platform.h"

#include "console_mode.h"
#include "control_events.h"
#include "key_event.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <span>

namespace platform {

namespace {

namespace control_events = windows_platform::control_events;

// How long a console read that came back empty waits for a control event's
// handler: Ctrl-C or Ctrl-Break while a line is typed ends the read with no
// bytes (as a success, or as aborted), and the handler only starts
// afterwards, on a thread of its own. A
// Ctrl-Z on an empty line (end of input) is held up by as much.
constexpr DWORD interrupted_read_grace_ms = 200;

// What one read from the console asks for at most: older consoles refuse a
// read much larger than this (ERROR_NOT_ENOUGH_MEMORY), and a line typed is
// never longer.
constexpr DWORD console_read_limit = 16 * 1024;

bool is_character_device(HANDLE handle) noexcept { return GetFileType(handle) == FILE_TYPE_CHAR; }

bool is_console(HANDLE handle) noexcept {
    DWORD mode = 0;
    return is_character_device(handle) && GetConsoleMode(handle, &mode) != 0;
}

// The console input buffer, whatever standard input is. Where there is none
// (a detached process, a service) the open fails, or what it opens is no
// console, and the pauses pass at once.
HANDLE open_keyboard() noexcept {
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (keyboard != INVALID_HANDLE_VALUE && GetConsoleMode(keyboard, &mode) == 0) {
        CloseHandle(keyboard);
        keyboard = INVALID_HANDLE_VALUE;
    }
    return keyboard;
}

struct Host {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    bool input_console = is_console(input);
    bool output_character_device = is_character_device(output);
    HANDLE keyboard = open_keyboard();  // INVALID_HANDLE_VALUE: no console
    // The orderly end has begun: a write reports a second event only when
    // that event cut it short.
    bool ending = false;
};

Host& the_host() {
    static Host host = [] {
        control_events::start();
        return Host{};
    }();
    return host;
}

// How many waiting events a pause looks at to find a key's character whole:
// room for a family of five people joined by four joiners, each of its
// UTF-16 units pressed and released.
constexpr std::size_t events_looked_at = 64;

// Takes `count` events out of the console's buffer, unread.
void drop_events(HANDLE keyboard, std::size_t count) noexcept {
    std::array<INPUT_RECORD, events_looked_at> dropped{};
    DWORD n = 0;
    if (count > 0) ReadConsoleInputW(keyboard, dropped.data(), static_cast<DWORD>(count), &n);
}

// What a pause met: a key, an event, or a console gone away.
struct Pause {
    Key key{};
    bool console_gone = false;
};

// Waits for one key in the pause's mode, which is the console's only for
// the time of the wait. A record is read only when the console has one, so
// the wait is where an event wakes it.
Pause wait_for_key(HANDLE keyboard) {
    const windows_platform::ConsoleMode mode(keyboard);
    for (;;) {
        const HANDLE waits[] = {control_events::waker(), keyboard};
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            if (const Ending ending = control_events::take()) return {{-1, ending}};
            continue;
        }
        DWORD available = 0;
        if (woken != WAIT_OBJECT_0 + 1 || GetNumberOfConsoleInputEvents(keyboard, &available) == 0) return {{}, true};
        if (available == 0) continue;  // another reader of the console took it
        // The events waiting, as UTF-16, to see which came with a key as
        // part of its character; the first is the one read next.
        std::array<INPUT_RECORD, events_looked_at> waiting{};
        DWORD seen = 0;
        if (PeekConsoleInputW(keyboard, waiting.data(), std::min<DWORD>(available, waiting.size()), &seen) == 0)
            seen = 0;
        INPUT_RECORD record{};
        DWORD n = 0;
        if (ReadConsoleInputA(keyboard, &record, 1, &n) == 0) {
            if (const Ending ending = control_events::take()) return {{-1, ending}};  // cut short
            return {{}, true};
        }
        if (const int key = n == 1 ? windows_platform::key_code(record) : -1; key >= 0) {
            if (seen > 1) {
                const std::span after(waiting.data() + 1, seen - 1);
                drop_events(keyboard, windows_platform::events_of_the_same_character(waiting[0], after));
            }
            return {{key}};
        }
    }
}

}  // namespace

Read read_input(char* buffer, std::size_t size) {
    Host& host = the_host();
    if (const Ending ending = control_events::take()) return {0, ending};
    // At most what one call can take; the stream asks again for the rest.
    const DWORD limit = host.input_console ? console_read_limit : MAXDWORD;
    const auto wanted = static_cast<DWORD>(size < limit ? size : limit);
    DWORD n = 0;
    const bool read = ReadFile(host.input, buffer, wanted, &n, nullptr) != 0;
    if (n > 0) return {n};  // an event that came meanwhile is the next call's
    if (host.input_console && (read || GetLastError() == ERROR_OPERATION_ABORTED)) {
        // Still waiting: a control event's handler may be on its way.
        WaitForSingleObject(control_events::waker(), interrupted_read_grace_ms);
    }
    // A pipe whose writer has gone (ERROR_BROKEN_PIPE), a closed handle, ...:
    // end of input.
    return {0, control_events::take()};
}

// A pause reads no more of the console than its key's events.
void leave_unused_input(std::size_t unread) {
    Host& host = the_host();
    if (unread == 0 || GetFileType(host.input) != FILE_TYPE_DISK) return;
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(unread);
    SetFilePointerEx(host.input, back, nullptr, FILE_CURRENT);
}

bool output_is_character_device() { return the_host().output_character_device; }

// A write cannot be given a time limit here: the control event's handler
// bounds the orderly end instead. An event is reported before the call or
// when it cut the call short, never after a call that took bytes: the
// caller counts them first.
Written write_output(const char* data, std::size_t size, const Deadline& /*deadline*/) {
    Host& host = the_host();
    if (!host.ending) {
        if (const Ending ending = control_events::take()) return {-1, ending};
    }
    const auto wanted = static_cast<DWORD>(size < MAXDWORD ? size : MAXDWORD);
    DWORD n = 0;
    const bool written = WriteFile(host.output, data, wanted, &n, nullptr) != 0;
    if (n > 0) return {n};
    return {-1, written ? Ending{} : control_events::take()};
}

Key getch() {
    Host& host = the_host();
    if (const Ending ending = control_events::take()) return {-1, ending};
    if (host.keyboard == INVALID_HANDLE_VALUE) return {-1};
    const Pause pause = wait_for_key(host.keyboard);
    if (pause.console_gone) {  // no pause waits from now on
        CloseHandle(host.keyboard);
        host.keyboard = INVALID_HANDLE_VALUE;
    }
    return pause.key;
}

// The pause's mode went with the pause.
void begin_ending(Ending /*ending*/) { the_host().ending = true; }

void end_run(Ending /*ending*/) { control_events::end_process(); }

}  // namespace platform
