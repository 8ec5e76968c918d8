// The console on Windows: standard input and output are the process's
// standard handles, read and written as bytes; the keyboard is the console's
// input buffer (CONIN$), shared with line input; and the run is ended from
// outside by the console's control events (Ctrl-C, Ctrl-Break, the window
// closing, logoff, shutdown).
//
// Those events are handled on a thread of their own, which the system starts.
// The main thread holds `lock` for the whole run and lets go of it only while
// it waits for the user (a line being typed, a pause), so an event's handler
// finds the program's buffers as they stand between two calls, never half
// changed.
#include "platform.h"

#include "console_mode.h"
#include "key_event.h"

#include <windows.h>

#include <optional>

namespace platform {

namespace {

// At most this long to write out what is buffered when the run is ended
// from outside: a pipe nobody reads must not keep the program from ending.
constexpr DWORD final_flush_ms = 1000;

// How long a console read that came back empty waits for a control event's
// handler: Ctrl-C or Ctrl-Break while a line is typed ends the read with no
// bytes, and the handler only starts afterwards, on a thread of its own. A
// Ctrl-Z on an empty line (end of input) is held up by as much.
constexpr DWORD interrupted_read_grace_ms = 200;

// What one read from the console asks for at most: older consoles refuse a
// read much larger than this (ERROR_NOT_ENOUGH_MEMORY), and a line typed is
// never longer.
constexpr DWORD console_read_limit = 16 * 1024;

struct Host {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    bool input_may_wait = false;  // a console or pipe: the user may be typing
    bool input_console = false;
    HANDLE control_event = nullptr;  // set as a control event's handling begins
    bool output_character_device = false;
    HANDLE keyboard = INVALID_HANDLE_VALUE;      // CONIN$; INVALID_HANDLE_VALUE: no console
    console::ConsoleMode* pause_mode = nullptr;  // the pause's mode, while one lasts
    WriteOut write_out = nullptr;
    SRWLOCK lock = SRWLOCK_INIT;
};

Host& the_host() {
    static Host host;
    return host;
}

// While alive, the main thread is waiting for the user: an event's handler
// may act.
class Waiting {
public:
    Waiting() noexcept { ReleaseSRWLockExclusive(&the_host().lock); }
    ~Waiting() { AcquireSRWLockExclusive(&the_host().lock); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

bool is_character_device(HANDLE handle) noexcept { return GetFileType(handle) == FILE_TYPE_CHAR; }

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

DWORD WINAPI write_out_thread(LPVOID /*unused*/) {
    if (const WriteOut write_out = the_host().write_out) write_out(-1);
    return 0;
}

// The end a control event asks for: the console's mode back first, then
// every result already produced, then the system's own handling (the next
// handler, in the end ExitProcess). The lock is never let go: the main
// thread does not take another step.
BOOL WINAPI on_control_event(DWORD /*event*/) {
    Host& host = the_host();
    if (host.control_event != nullptr) SetEvent(host.control_event);
    DWORD waited = 0;
    bool locked = false;
    while (!(locked = TryAcquireSRWLockExclusive(&host.lock) != 0) && waited < final_flush_ms) {
        Sleep(10);  // the main thread is writing: it is let finish, for a while
        waited += 10;
    }
    if (!locked) return FALSE;
    if (host.pause_mode != nullptr) host.pause_mode->restore();
    // A write cannot be given a time limit; the thread that makes it can.
    if (HANDLE writer = CreateThread(nullptr, 0, write_out_thread, nullptr, 0, nullptr)) {
        WaitForSingleObject(writer, final_flush_ms);
        CloseHandle(writer);
    }
    return FALSE;
}

}  // namespace

void start(WriteOut write_out) {
    Host& host = the_host();
    AcquireSRWLockExclusive(&host.lock);
    host.write_out = write_out;
    const DWORD input_type = GetFileType(host.input);
    host.input_may_wait = input_type == FILE_TYPE_CHAR || input_type == FILE_TYPE_PIPE;
    DWORD console_mode = 0;
    host.input_console = input_type == FILE_TYPE_CHAR && GetConsoleMode(host.input, &console_mode) != 0;
    host.control_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    host.output_character_device = is_character_device(host.output);
    host.keyboard = open_keyboard();
    // A process started with Ctrl-C ignored keeps ignoring it: the system
    // then calls no handler for it.
    SetConsoleCtrlHandler(on_control_event, TRUE);
}

std::size_t read_input(char* buffer, std::size_t size) {
    Host& host = the_host();
    // At most what one call can take; the stream asks again for the rest.
    const DWORD limit = host.input_console ? console_read_limit : MAXDWORD;
    const auto wanted = static_cast<DWORD>(size < limit ? size : limit);
    DWORD n = 0;
    std::optional<Waiting> waiting;  // a file is read at once, a pipe or the console may wait
    if (host.input_may_wait) waiting.emplace();
    const BOOL read = ReadFile(host.input, buffer, wanted, &n, nullptr);
    if (read != 0 && n == 0 && host.input_console && host.control_event != nullptr) {
        // Still waiting: if a control event's handler is on its way, it
        // takes the lock and the run goes no further.
        WaitForSingleObject(host.control_event, interrupted_read_grace_ms);
    }
    waiting.reset();
    // A pipe whose writer has gone (ERROR_BROKEN_PIPE), a closed handle, ...:
    // end of input.
    return read != 0 ? n : 0;
}

void give_back_input(std::size_t count) {
    Host& host = the_host();
    if (count == 0 || GetFileType(host.input) != FILE_TYPE_DISK) return;
    LARGE_INTEGER back{};
    back.QuadPart = -static_cast<LONGLONG>(count);
    SetFilePointerEx(host.input, back, nullptr, FILE_CURRENT);
}

bool output_is_character_device() { return the_host().output_character_device; }

// A write cannot be given a time limit here; the end from outside gives the
// thread that makes it one instead.
std::ptrdiff_t write_output(const char* data, std::size_t size, const Deadline& /*deadline*/) {
    const auto wanted = static_cast<DWORD>(size < MAXDWORD ? size : MAXDWORD);
    DWORD n = 0;
    if (WriteFile(the_host().output, data, wanted, &n, nullptr) == 0) return -1;
    return n;
}

int getch() {
    Host& host = the_host();
    if (host.keyboard == INVALID_HANDLE_VALUE) return -1;
    console::ConsoleMode mode(host.keyboard);
    host.pause_mode = &mode;
    int key = -1;
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        BOOL read = FALSE;
        {
            const Waiting waiting;
            read = ReadConsoleInputA(host.keyboard, &record, 1, &n);
        }
        if (read == 0) {  // the console went away: no pause waits from now on
            CloseHandle(host.keyboard);
            host.keyboard = INVALID_HANDLE_VALUE;
            break;
        }
        if (n == 1 && (key = console::key_code(record)) >= 0) break;
    }
    host.pause_mode = nullptr;
    return key;
}

}  // namespace platform
