// The program's console: standard input, standard output and the keyboard,
// and what happens to them when a signal comes.
#include "console.h"

#include "descriptor.h"
#include "input_stream.h"
#include "keyboard.h"
#include "output_stream.h"
#include "read_number.h"
#include "signals.h"

#include <unistd.h>
#include <charconv>

namespace console {

namespace {

// At most this long to write out what is buffered when a signal ends the
// program: a terminal stopped with Ctrl-S or a pipe nobody reads must not
// keep it from ending.
constexpr int final_flush_ms = 1000;

std::size_t read_standard_input(void* context, char* buffer, std::size_t size);

struct Console {
    Descriptor input_fd{STDIN_FILENO, Descriptor::Direction::in};
    InputStream input{read_standard_input, this};
    OutputStream output{STDOUT_FILENO};
    Keyboard keyboard;
    bool ending = false;  // a terminating signal is being carried out
};

// Bytes typed after a pause's key that the terminal refused to take back
// come first: they were typed before anything the terminal has now.
std::size_t read_standard_input(void* context, char* buffer, std::size_t size) {
    Console& console = *static_cast<Console*>(context);
    if (const std::size_t kept = console.keyboard.take_typed_ahead(buffer, size)) return kept;
    const ssize_t n = console.input_fd.read(buffer, size);
    return n > 0 ? static_cast<std::size_t>(n) : 0;  // EIO, EBADF, ...: end of input
}

void on_signal(int sig);

Console& the_console() {
    static Console console = [] {
        signals::start(on_signal, Keyboard::restore_after_fault);
        return Console{};
    }();
    return console;
}

// What the readings did not use is left for whoever reads standard input next.
void leave_rest_of_input(Console& console) { console.input_fd.give_back(console.input.unread()); }

// The end a terminating signal asks for: the terminal back first, then every
// result already produced, then the signal's own default action. The other
// signals stay blocked meanwhile, so a second one cannot cut this short,
// except while the output is waited for: then it ends the program at once.
[[noreturn]] void end_by(int sig) {
    Console& console = the_console();
    if (console.ending) signals::die_by(sig);
    console.ending = true;
    signals::begin_ending();
    console.keyboard.restore_terminal();
    console.output.flush(final_flush_ms);
    leave_rest_of_input(console);
    signals::die_by(sig);
}

void on_signal(int sig) {
    Console& console = the_console();
    if (signals::is_terminating(sig)) {
        end_by(sig);
    } else if (console.ending) {
        return;  // a stop or a continue is moot once the program is ending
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
    Console& console = the_console();
    console.output.flush();
    // After the flush, whose wait may end the program by a signal: the end
    // by a signal leaves the rest of the input too, and only once.
    leave_rest_of_input(console);
    return console.output.lost_output() ? 1 : 0;
}

}  // namespace console
