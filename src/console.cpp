// The program's console: standard input, standard output and the keyboard,
// and the end of the run when it comes from outside.
#include "console.h"

#include "input_stream.h"
#include "output_stream.h"
#include "platform.h"
#include "read_number.h"

#include <algorithm>
#include <charconv>

namespace console {

namespace {

// At most this long to write out what is buffered when the run is ended
// from outside: a terminal stopped with Ctrl-S or a pipe nobody reads must
// not keep the program from ending.
constexpr int final_flush_ms = 1000;

std::size_t read_standard_input(void* context, char* buffer, std::size_t size);

struct Console {
    InputStream input{read_standard_input, this};
    OutputStream output;
    // An end from outside that a reading met: carried out once the reading
    // has returned, which it does at once, as at the end of the input.
    platform::Ending ending{};
};

Console& the_console() {
    static Console console;
    return console;
}

std::size_t read_standard_input(void* context, char* buffer, std::size_t size) {
    auto& console = *static_cast<Console*>(context);
    const platform::Read read = platform::read_input(buffer, size);
    if (read.ending) console.ending = read.ending;
    return read.count;
}

// What the run read and did not use is left for whoever reads next.
void leave_rest_of_input(Console& console) { platform::leave_unused_input(console.input.unread()); }

// The end from outside: every result already produced, then the rest of the
// input, as at the normal end, then the end that was asked for. A second end
// from outside cuts this short, but only while the output is waited for.
[[noreturn]] void end_run(Console& console, platform::Ending ending) {
    platform::begin_ending(ending);
    if (const platform::Ending second = console.output.flush(final_flush_ms)) platform::end_run(second);
    leave_rest_of_input(console);
    platform::end_run(ending);
}

}  // namespace

int scanf(read_format /*format*/, cell& target) {
    Console& console = the_console();
    const int result = read_number(console.input, target);
    if (console.ending) end_run(console, console.ending);
    return result;
}

int printf(result_format /*format*/, cell value) {
    // The format's text before its conversion, which ends it, then at most
    // six characters for -32768.
    constexpr std::size_t before_value = sizeof detail::result_format - sizeof "%d";
    static_assert(detail::result_format[before_value] == '%' && detail::result_format[before_value + 1] == 'd');
    char text[before_value + 6];
    std::copy_n(detail::result_format, before_value, text);
    const auto [end, error] = std::to_chars(text + before_value, text + sizeof text, value);
    const auto length = static_cast<std::size_t>(end - text);
    Console& console = the_console();
    const bool lost_before = console.output.lost_output();
    if (const platform::Ending ending = console.output.put({text, length})) end_run(console, ending);
    return console.output.lost_output() && !lost_before ? -1 : static_cast<int>(length);
}

int getch() {
    Console& console = the_console();
    const platform::Key key = platform::getch();
    if (key.ending) end_run(console, key.ending);
    return key.code;
}

int finish() {
    Console& console = the_console();
    if (const platform::Ending ending = console.output.flush()) end_run(console, ending);
    leave_rest_of_input(console);
    return console.output.lost_output() ? 1 : 0;
}

}  // namespace console
