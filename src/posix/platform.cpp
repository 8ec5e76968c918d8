// The console on a POSIX system: standard input and output are descriptors
// 0 and 1, the keyboard is the controlling terminal, and the run is ended
// from outside by signals.
#include "platform.h"

#include "descriptor.h"
#include "keyboard.h"
#include "signals.h"

#include <unistd.h>

namespace platform {

namespace {

// The signals are watched before anything else is set up.
struct SignalsWatched {
    SignalsWatched() noexcept { posix_platform::signals::start(); }
};

struct Host {
    SignalsWatched signals_watched;
    posix_platform::Descriptor input{STDIN_FILENO, posix_platform::Descriptor::Direction::in};
    posix_platform::Descriptor output{STDOUT_FILENO, posix_platform::Descriptor::Direction::out};
    posix_platform::Keyboard keyboard;
};

Host& the_host() {
    static Host host;
    return host;
}

}  // namespace

// Bytes a pause kept (typed before it beyond its key, or typed after the
// key and refused by the terminal) come first: they were typed before
// anything the terminal has now.
Read read_input(char* buffer, std::size_t size) {
    Host& host = the_host();
    if (const auto kept = host.keyboard.take_typed_ahead(buffer, size); kept.count > 0 || kept.end_of_input) {
        return {kept.count};
    }
    const auto moved = host.input.read(buffer, size);
    // EIO, EBADF, ...: end of input.
    return {moved.count > 0 ? static_cast<std::size_t>(moved.count) : 0, {moved.ending}};
}

void give_back_input(std::size_t count) { the_host().input.give_back(count); }

bool output_is_character_device() { return the_host().output.is_character_device(); }

Written write_output(const char* data, std::size_t size, const Deadline& deadline) {
    const auto moved = the_host().output.write(data, size, deadline);
    return {moved.count, {moved.ending}};
}

Key getch() {
    const auto key = the_host().keyboard.getch();
    return {key.code, {key.ending}};
}

void begin_ending(Ending ending) {
    posix_platform::signals::begin_ending(ending.cause);
    the_host().keyboard.give_back_modes();
}

void end_run(Ending ending) { posix_platform::signals::end_by(ending.cause); }

}  // namespace platform
