#include "child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

namespace testing_support {

namespace {
// A test that writes into a pipe the program has closed must see EPIPE.
const bool sigpipe_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

// A program built for another machine runs under the build's emulator
// (qemu-user), which the build passes as a list of quoted words.
const char* const emulator[] = {DIAGMIN_EMULATOR nullptr};
}  // namespace

const char* diagmin_path() { return DIAGMIN_PATH; }

bool under_emulator() { return emulator[0] != nullptr; }

std::vector<std::string> diagmin_command() {
    std::vector<std::string> command;
    for (const char* const* word = emulator; *word != nullptr; ++word) command.emplace_back(*word);
    command.emplace_back(diagmin_path());
    return command;
}

void exec_diagmin() {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The test process ignores SIGPIPE; the program starts as from a shell.
    (void)std::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // No allocation here: the parent may have had other threads at the fork.
    const char* argv[std::size(emulator) + 3] = {};
    std::size_t n = 0;
    for (const char* const* word = emulator; *word != nullptr; ++word) argv[n++] = *word;
    argv[n++] = under_emulator() ? diagmin_path() : "diagmin";
    argv[n++] = "ignored";
    argv[n++] = "arguments";
    execvp(under_emulator() ? emulator[0] : diagmin_path(), const_cast<char* const*>(argv));
    _exit(127);
}

int wait_bounded(pid_t pid, std::chrono::milliseconds limit, rusage* usage) {
    (void)sigpipe_ignored;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    rusage scratch{};
    for (;;) {
        int status = 0;
        const pid_t done = wait4(pid, &status, WNOHANG, usage != nullptr ? usage : &scratch);
        if (done == pid) return status;
        if (done < 0) {
            ADD_FAILURE() << "wait4: " << std::strerror(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end within " << limit.count() << " ms";
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &scratch);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

TempFile::TempFile(std::string_view content) {
    char name[] = "/tmp/diagmin-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = name;
    write_all(fd, content);
    close(fd);
}

TempFile::~TempFile() { unlink(path_.c_str()); }

std::string TempFile::read() const {
    std::string content;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    char block[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, block, sizeof block)) > 0) content.append(block, static_cast<std::size_t>(n));
    close(fd);
    return content;
}

}  // namespace testing_support
