// What the console operations need from the system they run on: how bytes
// are read from standard input, how output is written and whether it goes to
// a character device, how a pause takes a key, and how an end of the run
// from outside is handled. Everything else is the same everywhere.
//
// One implementation for each system: posix/platform.cpp (Linux and the
// like) and windows/platform.cpp.
#pragma once

#include "deadline.h"

#include <cstddef>

namespace platform {

// What the console does when something from outside ends the run (a signal,
// Ctrl-C at the console): writes out what a buffered output holds, waiting
// at most `limit_ms` for it to be taken, and leaves the rest of the input.
// Called once the console's modes are back as they were.
using WriteOut = void (*)(int limit_ms);

// Sets up how the run ends from outside; before any other call.
void start(WriteOut write_out);

// One read from standard input: up to `size` bytes, 0 at end of input and
// on errors.
std::size_t read_input(char* buffer, std::size_t size);

// Moves a seekable standard input back by `count` bytes read but not used,
// so that the next reader of the same file starts at the first byte not used.
// Where it cannot seek, nothing happens.
void give_back_input(std::size_t count);

// True when standard output is a character device (a terminal, the console,
// /dev/null, NUL): each result is written at once.
bool output_is_character_device();

// One write to standard output: the count, 0 when `deadline` passed before
// it took anything, -1 when it failed.
std::ptrdiff_t write_output(const char* data, std::size_t size, const Deadline& deadline);

// Waits for one key at the console without echo and returns its code (0 to
// 255), or -1 at once when there is no console to read.
int getch();

}  // namespace platform
