// What the console operations need from the system they run on: how bytes
// are read from standard input, how output is written and whether it goes to
// a character device, how a pause takes a key, and how an end of the run
// from outside (a signal, a console control event) is carried out.
// Everything else is the same everywhere.
//
// An end from outside is reported by the call that meets it, and acted on
// by its caller: the console writes out what it holds, leaves the rest of
// the input, and then asks end_run() for the end itself.
//
// One implementation for each system: linux/platform.cpp and
// windows/platform.cpp.
#pragma once

#include "deadline.h"

#include <cstddef>

namespace platform {

// An end of the run from outside, and its cause (a signal's number; a
// console control event's code plus one, as Ctrl-C's is 0); none when
// `cause` is 0.
struct Ending {
    int cause = 0;
    explicit operator bool() const noexcept { return cause != 0; }
};

// One read from standard input: up to `size` bytes, 0 at end of input and
// on errors; or an end of the run came first.
struct Read {
    std::size_t count = 0;
    Ending ending{};
};
Read read_input(char* buffer, std::size_t size);

// At the end of the run, what it read and did not use is left for whoever
// reads next: a seekable standard input moves back by the `unread` bytes,
// so that the next reader of the same file starts at the first byte not
// used, and what the pauses read from the console beyond their keys goes
// back to it.
void leave_unused_input(std::size_t unread);

// True when standard output is a character device (a terminal, the console,
// /dev/null, NUL): each result is written at once.
bool output_is_character_device();

// One write to standard output: the count, 0 when `deadline` passed before
// it took anything, -1 when it failed; or an end of the run came first.
struct Written {
    std::ptrdiff_t count = -1;
    Ending ending{};
};
Written write_output(const char* data, std::size_t size, const Deadline& deadline);

// Waits for one key at the console without echo: its code (0 to 255), or -1
// at once when there is no console to read; or an end of the run came first.
struct Key {
    int code = -1;
    Ending ending{};
};
Key getch();

// The run is ending: the console's modes are as they were, and from here on
// a call is cut short only by a second end from outside, and only where it
// waits.
void begin_ending(Ending ending);

// The end that `ending` asks for, once the console has written out what it
// holds: on POSIX systems the signal's own default action.
[[noreturn]] void end_run(Ending ending);

}  // namespace platform
