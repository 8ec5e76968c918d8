// The end by a control event, for the Windows program under Wine in batch:
// Wine hands a SIGINT to the program on as the console's Ctrl-C event, even
// with no console.
#include "support/batch.h"
#include "support/child.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using testing_support::read_file;
using testing_support::run_batch;
using testing_support::Sink;

std::string link_of(const std::string& path) {
    char target[256];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string{};
}

// Whether a thread of `pid` waits in a write to what is its standard output
// (Wine writes through a descriptor of its own for it).
bool writes_to_standard_output(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    const std::string output = link_of(process + "/fd/1");
    DIR* tasks = opendir((process + "/task").c_str());
    if (tasks == nullptr) return false;
    bool writing = false;
    while (const dirent* task = readdir(tasks)) {
        // "number fd ..." while in a system call.
        const std::string call = read_file(process + "/task/" + task->d_name + "/syscall");
        const auto space = call.find(' ');
        if (space == std::string::npos || std::stol(call) != SYS_write) continue;
        const long fd = std::stol(call.substr(space + 1), nullptr, 16);
        writing = !output.empty() && link_of(process + "/fd/" + std::to_string(fd)) == output;
        if (writing) break;
    }
    closedir(tasks);
    return writing;
}

bool wait_until_writing_to_standard_output(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::scaled(std::chrono::seconds(20));
    while (!writes_to_standard_output(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Under Wine a write to a pipe cannot be cut short (nor, on Windows, given
// a limit): the handler stops waiting for the orderly end after its bound,
// and the process ends as the system ends it.
TEST(WineStuckOutput, ACtrlCEndsTheProgramWithinTheBound) {
    bool stuck = false;
    const auto run = run_batch("", {.sink = Sink::full_pipe, .while_running = [&](pid_t pid) {
                                        stuck = wait_until_writing_to_standard_output(pid);
                                        kill(pid, SIGINT);
                                    }});
    EXPECT_TRUE(stuck) << "the final write never waited";
    EXPECT_EQ(testing_support::exit_code(run.wait_status), 0);  // Wine's status after a Ctrl-C
}

}  // namespace
