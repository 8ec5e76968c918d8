#include "batch.h"

#include "child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

constexpr std::chrono::seconds batch_limit{60};

struct Plumbing {
    int stdin_fd = -1;
    int stdout_fd = -1;
};

// Every descriptor here is O_CLOEXEC: the program gets its standard input
// and output through dup2 and nothing else of the test's.
BatchResult run(const Plumbing& plumbing, const std::vector<std::string>& tracer,
                const std::function<void()>& while_running, const TempFile* output) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a new session: no controlling terminal at all
        dup2(plumbing.stdin_fd, STDIN_FILENO);
        dup2(plumbing.stdout_fd, STDOUT_FILENO);
        exec_diagmin(tracer);
    }
    close(plumbing.stdin_fd);
    close(plumbing.stdout_fd);
    if (while_running) while_running();
    BatchResult result;
    rusage usage{};
    result.wait_status = wait_bounded(pid, batch_limit, &usage);
    result.max_rss_kib = usage.ru_maxrss;
    if (output != nullptr) result.output = output->read();
    return result;
}

int open_sink(Sink sink, const TempFile& file) {
    switch (sink) {
    case Sink::file:
        return open(file.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    case Sink::dev_null:
        return open("/dev/null", O_WRONLY | O_CLOEXEC);
    case Sink::dev_full:
        return open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Sink::closed_pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        close(ends[0]);
        return ends[1];
    }
    }
    return -1;
}

}  // namespace

std::string name_of(Feed feed) { return feed == Feed::file ? "FromFile" : "FromPipe"; }

std::string name_of(Sink sink) {
    switch (sink) {
    case Sink::file:
        return "File";
    case Sink::dev_null:
        return "DevNull";
    case Sink::dev_full:
        return "DevFull";
    case Sink::closed_pipe:
        return "ClosedPipe";
    }
    return "Unknown";
}

BatchResult run_batch(std::string_view input, const BatchOptions& options) {
    TempFile output;
    Plumbing plumbing;
    plumbing.stdout_fd = open_sink(options.sink, output);
    const TempFile* kept = options.sink == Sink::file ? &output : nullptr;
    if (options.feed == Feed::file) {
        TempFile input_file(input);
        plumbing.stdin_fd = open(input_file.path().c_str(), O_RDONLY | O_CLOEXEC);
        return run(plumbing, options.tracer, {}, kept);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    plumbing.stdin_fd = ends[0];
    const int writer = ends[1];
    return run(
        plumbing, options.tracer,
        [&] {
            write_all(writer, input);
            close(writer);
        },
        kept);
}

BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce) {
    TempFile output;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    Plumbing plumbing{ends[0], open_sink(Sink::file, output)};
    const int writer = ends[1];
    std::thread feeder;
    auto result = run(
        plumbing, {},
        [&] {
            feeder = std::thread([&] {
                while (produce(writer)) {
                }
                close(writer);
            });
        },
        &output);
    feeder.join();
    return result;
}

}  // namespace testing_support
