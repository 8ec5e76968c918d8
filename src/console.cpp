// The program's console: standard input, standard output and the keyboard,
// and what happens to them when a signal comes.
#include "console.h"

#include "input_stream.h"
#include "keyboard.h"
#include "output_stream.h"
#include "read_number.h"
#include "signals.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>

namespace console {

namespace {

std::size_t read_standard_input(void* /*context*/, char* buffer, std::size_t size) {
    for (;;) {
        // The wait is where a signal is acted on; a read on a pipe or a
        // terminal then has data and does not block.
        signals::wait_for(STDIN_FILENO, POLLIN, -1);
        const ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR && errno != EAGAIN) return 0;  // EIO, EBADF, ...: end of input
    }
}

struct Console {
    InputStream input{read_standard_input, nullptr};
    OutputStream output{STDOUT_FILENO};
    Keyboard keyboard;
};

void on_signal(int sig);

Console& the_console() {
    static Console console = [] {
        signals::start(on_signal);
        return Console{};
    }();
    return console;
}

void on_signal(int sig) {
    Console& console = the_console();
    if (signals::is_terminating(sig)) {
        // The terminal back first, then every result already produced, then
        // the end the signal asks for. From release_all() on, a second
        // signal acts at once: a stuck output cannot hold the program.
        console.keyboard.restore_terminal();
        signals::release_all();
        console.output.flush();
        signals::die_by(sig);
    } else if (signals::is_stopping(sig)) {
        console.keyboard.suspend(sig);
    } else {
        console.keyboard.resume();
    }
}

}  // namespace

int scanf(read_format /*format*/, cell& target) { return read_number(the_console().input, target); }

int printf(result_format /*format*/, cell value) {
    // "Min = " and at most six characters for -32768.
    char text[12] = {'M', 'i', 'n', ' ', '=', ' '};
    const auto [end, error] = std::to_chars(text + 6, text + sizeof text, value);
    const auto length = static_cast<std::size_t>(end - text);
    OutputStream& output = the_console().output;
    const bool lost_before = output.lost_output();
    output.put({text, length});
    return output.lost_output() && !lost_before ? -1 : static_cast<int>(length);
}

int getch() { return the_console().keyboard.getch(); }

int finish() {
    OutputStream& output = the_console().output;
    output.flush();
    return output.lost_output() ? 1 : 0;
}

}  // namespace console
