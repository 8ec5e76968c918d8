// Runs the program in a new session with no controlling terminal, as under
// cron or CI, so no test depends on the terminal of whoever runs it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/resource.h>

namespace testing_support {

enum class Feed { file, pipe };
enum class Sink { file, dev_full, closed_pipe };

struct BatchResult {
    std::string output;    // what reached standard output (Sink::file)
    int wait_status = -1;  // as from waitpid
    long max_rss_kib = 0;  // the child's peak resident set
};

// Gives the child `input` on standard input, from a file or through a pipe.
BatchResult run_batch(std::string_view input, Feed feed = Feed::file, Sink sink = Sink::file);

// Feeds the child through a pipe from `produce`, called on a thread of its
// own until it returns false or the child stops reading; `produce` writes to
// the given fd and returns false when done or when a write fails.
BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce);

// Exit code of a normal end, or -1.
int exit_code(int wait_status);

}  // namespace testing_support
