// The program's console: standard input, standard output and the keyboard,
// and what happens to them when the run is ended from outside.
#include "console.h"

#include "input_stream.h"
#include "output_stream.h"
#include "platform.h"
#include "read_number.h"

#include <charconv>

namespace console {

namespace {

std::size_t read_standard_input(void* /*context*/, char* buffer, std::size_t size) {
    return platform::read_input(buffer, size);
}

struct Console {
    InputStream input{read_standard_input, nullptr};
    OutputStream output;
};

void write_out(int limit_ms);

Console& the_console() {
    static Console console = [] {
        platform::start(write_out);
        return Console{};
    }();
    return console;
}

// What the readings did not use is left for whoever reads standard input next.
void leave_rest_of_input(Console& console) { platform::give_back_input(console.input.unread()); }

// The end from outside: every result already produced, then the rest of the
// input, as at the normal end.
void write_out(int limit_ms) {
    Console& console = the_console();
    console.output.flush(limit_ms);
    leave_rest_of_input(console);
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

int getch() {
    (void)the_console();  // the platform is started
    return platform::getch();
}

int finish() {
    Console& console = the_console();
    console.output.flush();
    // After the flush, whose wait may end the program from outside: that
    // end leaves the rest of the input too, and only once.
    leave_rest_of_input(console);
    return console.output.lost_output() ? 1 : 0;
}

}  // namespace console
