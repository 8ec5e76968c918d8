// The console on Linux: standard input and output are descriptors 0 and 1,
// the keyboard is the controlling terminal, and the run is ended from
// outside by signals.
#include "platform.h"

#include "signals.h"
#include "standard_stream.h"
#include "terminal.h"

#include <unistd.h>

namespace platform {

namespace {

using linux_platform::StandardStream;

struct SignalsWatched {
    SignalsWatched() noexcept { linux_platform::signals::start(); }
};

// In the order they take descriptors: the console first, since under a
// tight limit it matters most; then the signals, watched before the streams
// can meet any.
struct Host {
    linux_platform::Terminal terminal;
    SignalsWatched signals_watched;
    StandardStream input{STDIN_FILENO, StandardStream::Direction::in};
    StandardStream output{STDOUT_FILENO, StandardStream::Direction::out};
};

Host& the_host() {
    static Host host;
    return host;
}

}  // namespace

// Lines that a pause read ahead of its key come first: they were typed
// before anything the terminal has now.
Read read_input(char* buffer, std::size_t size) {
    Host& host = the_host();
    if (const auto line = host.terminal.take_line(buffer, size); line.count > 0 || line.end_of_input) {
        return {line.count};
    }
    const auto moved = host.input.read(buffer, size);
    // EIO, EBADF, ...: end of input.
    return {moved.count > 0 ? static_cast<std::size_t>(moved.count) : 0, {moved.ending}};
}

void leave_unused_input(std::size_t unread) {
    Host& host = the_host();
    host.input.leave_unread(unread);
    host.terminal.leave_type_ahead();
}

bool output_is_character_device() { return the_host().output.is_character_device(); }

Written write_output(const char* data, std::size_t size, const Deadline& deadline) {
    const auto moved = the_host().output.write(data, size, deadline);
    return {moved.count, {moved.ending}};
}

Key getch() {
    const auto key = the_host().terminal.getch();
    return {key.code, {key.ending}};
}

void begin_ending(Ending ending) {
    linux_platform::signals::begin_ending(ending.cause);
    the_host().terminal.restore_modes();
}

void end_run(Ending ending) { linux_platform::signals::end_by(ending.cause); }

}  // namespace platform
