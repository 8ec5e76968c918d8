#include "batch.h"

#include "child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace testing_support {

namespace {

constexpr std::chrono::seconds batch_limit{60};

struct Plumbing {
    int stdin_fd = -1;
    int stdout_fd = -1;
};

BatchResult run(const Plumbing& plumbing, const std::function<void()>& while_running, const TempFile* output) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a new session: no controlling terminal at all
        dup2(plumbing.stdin_fd, STDIN_FILENO);
        dup2(plumbing.stdout_fd, STDOUT_FILENO);
        exec_diagmin();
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

int exit_code(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

BatchResult run_batch(std::string_view input, Feed feed, Sink sink) {
    TempFile output;
    Plumbing plumbing;
    plumbing.stdout_fd = open_sink(sink, output);
    if (feed == Feed::file) {
        TempFile input_file(input);
        plumbing.stdin_fd = open(input_file.path().c_str(), O_RDONLY | O_CLOEXEC);
        return run(plumbing, {}, sink == Sink::file ? &output : nullptr);
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    plumbing.stdin_fd = ends[0];
    const int writer = ends[1];
    return run(
        plumbing,
        [&] {
            write_all(writer, input);
            close(writer);
        },
        sink == Sink::file ? &output : nullptr);
}

BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce) {
    TempFile output;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    Plumbing plumbing{ends[0], open_sink(Sink::file, output)};
    const int writer = ends[1];
    std::thread feeder;
    auto result = run(
        plumbing,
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
