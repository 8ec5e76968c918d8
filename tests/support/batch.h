// Runs the program in a new session with no controlling terminal, as under
// cron or CI, so no test depends on the terminal of whoever runs it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace testing_support {

enum class Feed {
    file,
    pipe,
    held_pipe,         // the input, then a pipe kept open: the next reading waits
    nonblocking_fifo,  // a FIFO opened O_NONBLOCK before any writer came
    listening_socket,  // never ready for reading, while a read fails at once
};
enum class Sink {
    file,
    dev_null,
    dev_full,
    closed_pipe,
    read_only_pipe,    // a pipe's read end: open for the wrong direction
    full_pipe,         // a pipe already full that nobody reads
    pipe,              // a pipe the test reads, into the output
    listening_socket,  // never ready for writing, while a write fails at once
    socket,            // a stream socket the test reads, into the output (a service's journal stream)
};

std::string name_of(Feed feed);
std::string name_of(Sink sink);

// As Terminal::Options: every member has a default initializer of its own.
struct BatchOptions {
    Feed feed = Feed::file;
    Sink sink = Sink::file;
    std::vector<std::string> tracer{};        // a command the program runs under, as strace -o log
    std::vector<std::string> environment{};   // "NAME=value" each, for the program
    std::optional<std::string> stdin_path{};  // standard input from this file instead
    int stdin_fd = -1;                        // standard input from this descriptor instead (shared)
    int stdout_fd = -1;                       // standard output to this descriptor instead (shared)
    std::vector<std::pair<decltype(RLIMIT_FSIZE), rlim_t>> limits{};  // for the program: RLIMIT_FSIZE, ...
    std::vector<int> ignored{};                  // signals the program starts with ignored, as a parent may leave them
    std::vector<int> blocked{};                  // signals the program starts with blocked
    std::function<void(pid_t)> while_running{};  // called with the program's pid while it runs
    bool read_rest_of_input = false;             // read on from the program's standard input after it
    std::chrono::seconds time_limit{60};         // the program is killed, and the test fails, past this (scaled)
};

struct BatchResult {
    std::string output;         // what reached standard output (Sink::file)
    int wait_status = -1;       // as from waitpid
    long max_rss_kib = 0;       // the child's peak resident set
    std::string rest_of_input;  // what the next reader of the same input file saw
};

// Gives the program `input` on standard input, from a file or through a pipe.
BatchResult run_batch(std::string_view input, const BatchOptions& options = {});

// Feeds the program through a pipe from `produce`, called on a thread of its
// own until it returns false; `produce` writes to the given fd and returns
// false when done or when a write fails (the program stopped reading).
BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce, const BatchOptions& options = {});

}  // namespace testing_support
