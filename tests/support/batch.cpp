#include "batch.h"

#include "child.h"
#include "time_bound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// A descriptor of -1 means the run does not use it. run() closes every descriptor set here, so a
// Plumbing serves for one run only.
struct Plumbing {
    int stdin_fd = -1;
    int stdout_fd = -1;
    std::vector<int> held{};  // the test's ends, kept open until the program ends
    int rest_fd = -1;         // shares the program's standard input, to read on from it
    int output_fd = -1;       // the read end of Sink::pipe
};

// A unix socket that listens and is never connected to.
int listening_socket() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;  // an abstract name, chosen by the kernel
    // Binding with only the family as the address length makes Linux pick a free abstract name, so
    // no file is left to remove and parallel tests cannot collide.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)) != 0 || listen(fd, 1) != 0) {
        throw std::runtime_error("listening socket");
    }
    return fd;
}

// Every descriptor here is O_CLOEXEC: the program gets its standard input
// and output through dup2 and nothing else of the test's.
BatchResult run(const Plumbing& plumbing, const BatchOptions& options, const std::function<void()>& while_running,
                const TempFile* output) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a new session: no controlling terminal at all
        dup2(plumbing.stdin_fd, STDIN_FILENO);
        dup2(plumbing.stdout_fd, STDOUT_FILENO);
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{value, value};
            setrlimit(resource, &limit);
        }
        exec_diagmin(options.tracer, options.environment, {options.ignored, options.blocked});
    }
    close(plumbing.stdin_fd);
    close(plumbing.stdout_fd);
    BatchResult result;
    std::thread drain;
    if (plumbing.output_fd >= 0) drain = std::thread([&] { result.output = read_all(plumbing.output_fd); });
    if (while_running) while_running();
    if (options.while_running) options.while_running(pid);
    rusage usage{};
    result.wait_status = wait_bounded(pid, options.time_limit, &usage);
    result.max_rss_kib = usage.ru_maxrss;
    for (const int fd : plumbing.held) close(fd);
    if (drain.joinable()) {
        drain.join();
        close(plumbing.output_fd);
    }
    if (output != nullptr) result.output = output->read();
    if (plumbing.rest_fd >= 0) {
        result.rest_of_input = read_all(plumbing.rest_fd);
        close(plumbing.rest_fd);
    }
    return result;
}

// Waits, a few seconds at most, until nothing is left in the pipe.
void wait_until_drained(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(10));
    int left = 0;
    while (ioctl(fd, FIONREAD, &left) == 0 && left > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Fills a pipe until it takes no more.
void fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    // Blocks of 4096 bytes go in whole or not at all on Linux, so a pipe of 65536 bytes takes 16
    // of them and the next write fails instead of blocking.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // The flag belongs to the open pipe end, not to the descriptor, so the child would inherit it
    // through dup2.
    fcntl(fd, F_SETFL, flags);  // the program gets it blocking, as usual
}

int open_sink(Sink sink, const TempFile& file, Plumbing& plumbing) {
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
    case Sink::read_only_pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        plumbing.held.push_back(ends[1]);
        return ends[0];
    }
    case Sink::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        plumbing.output_fd = ends[0];
        return ends[1];
    }
    case Sink::listening_socket:
        return listening_socket();
    case Sink::socket: {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
        plumbing.output_fd = ends[0];
        return ends[1];
    }
    case Sink::full_pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        fill(ends[1]);
        plumbing.held.push_back(ends[0]);
        return ends[1];
    }
    }
    return -1;
}

// A FIFO opened without blocking before any writer came, and removed at once.
int nonblocking_fifo() {
    char dir[] = "/tmp/diagmin-test-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string path = std::string(dir) + "/fifo";
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Without O_NONBLOCK this open would wait for a writer. Once the name is removed none can
    // come, and reads report end of input.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    unlink(path.c_str());
    rmdir(dir);
    return fd;
}

}  // namespace

std::string name_of(Feed feed) {
    switch (feed) {
    case Feed::file:
        return "FromFile";
    case Feed::pipe:
        return "FromPipe";
    case Feed::held_pipe:
        return "FromHeldPipe";
    case Feed::nonblocking_fifo:
        return "FromNonBlockingFifo";
    case Feed::listening_socket:
        return "FromListeningSocket";
    }
    return "Unknown";
}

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
    case Sink::read_only_pipe:
        return "ReadOnlyPipe";
    case Sink::full_pipe:
        return "FullPipe";
    case Sink::pipe:
        return "Pipe";
    case Sink::listening_socket:
        return "ListeningSocket";
    case Sink::socket:
        return "Socket";
    }
    return "Unknown";
}

BatchResult run_batch(std::string_view input, const BatchOptions& options) {
    TempFile output;
    Plumbing plumbing;
    plumbing.stdout_fd = options.stdout_fd >= 0 ? fcntl(options.stdout_fd, F_DUPFD_CLOEXEC, 3)
                                                : open_sink(options.sink, output, plumbing);
    const TempFile* kept = options.sink == Sink::file && options.stdout_fd < 0 ? &output : nullptr;
    const auto open_input = [&](const std::string& path) {
        plumbing.stdin_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (options.read_rest_of_input) plumbing.rest_fd = fcntl(plumbing.stdin_fd, F_DUPFD_CLOEXEC, 3);
    };
    if (options.stdin_path) {
        open_input(*options.stdin_path);
        return run(plumbing, options, {}, kept);
    }
    if (options.stdin_fd >= 0) {
        plumbing.stdin_fd = fcntl(options.stdin_fd, F_DUPFD_CLOEXEC, 3);
        return run(plumbing, options, {}, kept);
    }
    switch (options.feed) {
    case Feed::file: {
        TempFile input_file(input);
        open_input(input_file.path());
        return run(plumbing, options, {}, kept);
    }
    case Feed::nonblocking_fifo:
        plumbing.stdin_fd = nonblocking_fifo();
        return run(plumbing, options, {}, kept);
    case Feed::listening_socket:
        plumbing.stdin_fd = listening_socket();
        return run(plumbing, options, {}, kept);
    case Feed::pipe:
    case Feed::held_pipe:
        break;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    plumbing.stdin_fd = ends[0];
    const int writer = ends[1];
    if (options.feed == Feed::held_pipe) {
        write_all(writer, input);  // small enough for the pipe's buffer
        plumbing.held.push_back(writer);
        // The program has taken the input before the test acts on it (an
        // emulator takes its time to start).
        return run(
            plumbing, options, [writer] { wait_until_drained(writer); }, kept);
    }
    return run(
        plumbing, options,
        [&] {
            write_all(writer, input);
            close(writer);
        },
        kept);
}

// Calls produce until it returns false, on a thread of its own so that the time limit applies even
// to endless input. It must return false at some point, such as when a write fails, or the join
// never finishes. Output goes to a file whatever options.sink says.
BatchResult run_batch_fed_by(const std::function<bool(int fd)>& produce, const BatchOptions& options) {
    TempFile output;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    Plumbing plumbing;
    plumbing.stdin_fd = ends[0];
    plumbing.stdout_fd = open_sink(Sink::file, output, plumbing);
    const int writer = ends[1];
    std::thread feeder;
    auto result = run(
        plumbing, options,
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
