// Runs the program in a new session with no controlling terminal, as under
// cron or CI, so no test depends on the terminal of whoever runs it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

enum class Feed { file, pipe };
enum class Sink { file, dev_null, dev_full, closed_pipe };

std::string name_of(Feed feed);
std::string name_of(Sink sink);

// As Terminal::Options: every member has a default initializer of its own.
struct BatchOptions {
    Feed feed = Feed::file;
    Sink sink = Sink::file;
    std::vector<std::string> tracer{};  // a command the program runs under, as strace -o log
};

struct BatchResult {
    std::string output;    // what reached standard output (Sink::file)
    int wait_status = -1;  // as from waitpid
    long max_rss_kib = 0;  // the child's peak resident set
};

// Gives the program `input` on standard input, from a file or through a pipe.
BatchResult run_batch(std::string_view input, const BatchOptions& options = {});

// Feeds the program through a pipe from `produce`, called on a thread of its
// own until it returns false; `produce` writes to the given fd and returns
// false when done or when a write fails (the program stopped reading).
BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce);

}  // namespace testing_support
