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

// At most this long to write out what is buffered when a signal ends the
// program: a terminal stopped with Ctrl-S or a pipe nobody reads must not
// keep it from ending.
constexpr int final_flush_ms = 1000;

struct Host {
    console::Descriptor input{STDIN_FILENO, console::Descriptor::Direction::in};
    console::Descriptor output{STDOUT_FILENO, console::Descriptor::Direction::out};
    console::Keyboard keyboard;
    WriteOut write_out = nullptr;
    bool ending = false;  // a terminating signal is being carried out
};

void on_signal(int sig);

Host& the_host() {
    static Host host = [] {
        signals::start(on_signal, console::Keyboard::restore_after_fault);
        return Host{};
    }();
    return host;
}

// The end a terminating signal asks for: the terminal back first, then every
// result already produced, then the signal's own default action. The other
// signals stay blocked meanwhile, so a second one cannot cut this short,
// except while the output is waited for: then it ends the program at once.
[[noreturn]] void end_by(int sig) {
    Host& host = the_host();
    if (host.ending) signals::die_by(sig);
    host.ending = true;
    signals::begin_ending();
    host.keyboard.restore_terminal();
    host.write_out(final_flush_ms);
    signals::die_by(sig);
}

void on_signal(int sig) {
    Host& host = the_host();
    if (signals::is_terminating(sig)) {
        end_by(sig);
    } else if (host.ending) {
        return;  // a stop or a continue is moot once the program is ending
    } else if (signals::is_stopping(sig)) {
        host.keyboard.suspend(sig);
    } else {
        host.keyboard.resume();
    }
}

}  // namespace

void start(WriteOut write_out) { the_host().write_out = write_out; }

// Bytes typed after a pause's key that the terminal refused to take back
// come first: they were typed before anything the terminal has now.
std::size_t read_input(char* buffer, std::size_t size) {
    Host& host = the_host();
    if (const std::size_t kept = host.keyboard.take_typed_ahead(buffer, size)) return kept;
    const ssize_t n = host.input.read(buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;  // EIO, EBADF, ...: end of input
}

void give_back_input(std::size_t count) { the_host().input.give_back(count); }

bool output_is_character_device() { return the_host().output.is_character_device(); }

std::ptrdiff_t write_output(const char* data, std::size_t size, const Deadline& deadline) {
    return the_host().output.write(data, size, deadline);
}

int getch() { return the_host().keyboard.getch(); }

}  // namespace platform
