#include "child.h"

#include "time_bound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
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

// The array ends in nullptr, so a native build with no emulator words has that nullptr as its
// first element.
bool under_emulator() { return emulator[0] != nullptr; }

std::vector<std::string> diagmin_command() {
    std::vector<std::string> command;
    for (const char* const* word = emulator; *word != nullptr; ++word) command.emplace_back(*word);
    command.emplace_back(diagmin_path());
    return command;
}

namespace {

// The kernel's own call, for any signal: the C library refuses the two it
// keeps for itself. Its argument's layout differs between architectures
// (the flags come first on MIPS); SIG_IGN in the first two words reads as
// the handler in either, and as flags it asks nothing of an ignored signal.
void ignore_as_the_kernel_does(int sig) {
    const auto ignore = reinterpret_cast<unsigned long>(SIG_IGN);
    unsigned long action[8] = {ignore, ignore};
    syscall(SYS_rt_sigaction, sig, action, nullptr, _NSIG / 8);
}

}  // namespace

void exec_diagmin(const std::vector<std::string>& tracer, const std::vector<std::string>& environment,
                  const Inherited& inherited) {
    // Only the tests that ask for them allocate here: a parent with other
    // threads at the fork could leave the allocator locked.
    for (const auto& entry : environment) {
        const auto equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The test process ignores SIGPIPE; the program starts as from a shell.
    (void)std::signal(SIGPIPE, SIG_DFL);
    for (const int sig : inherited.ignored) ignore_as_the_kernel_does(sig);
    sigset_t mask;
    sigemptyset(&mask);
    for (const int sig : inherited.blocked) sigaddset(&mask, sig);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (tracer.empty()) {
        const char* argv[std::size(emulator) + 3] = {};
        std::size_t n = 0;
        for (const char* const* word = emulator; *word != nullptr; ++word) argv[n++] = *word;
        argv[n++] = under_emulator() ? diagmin_path() : "diagmin";
        argv[n++] = "ignored";
        argv[n++] = "arguments";
        execvp(under_emulator() ? emulator[0] : diagmin_path(), const_cast<char* const*>(argv));
        _exit(127);
    }
    // A tracer uses ptrace, under which LeakSanitizer cannot run; the
    // untraced runs check for leaks.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<const char*> argv;
    argv.reserve(tracer.size() + std::size(emulator) + 3);
    for (const auto& word : tracer) argv.push_back(word.c_str());
    for (const char* const* word = emulator; *word != nullptr; ++word) argv.push_back(*word);
    for (const char* word : {diagmin_path(), "ignored", "arguments"}) argv.push_back(word);
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
}

int wait_bounded(pid_t pid, std::chrono::milliseconds limit, rusage* usage) {
    (void)sigpipe_ignored;
    limit = scaled(limit);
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

namespace {

// The state letter of /proc/PID/stat: R running, S sleeping, T stopped, ...
char state_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto after_name = stat.rfind(')');  // the name may hold anything
    // In "12 (a) b) S 1" the last ')' is followed by a space and then the S, hence the offset of
    // 2. A process that is gone gives an empty text and so '?'.
    return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?' : stat[after_name + 2];
}

template <typename Done>
bool wait_until(pid_t pid, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
    while (!done(state_of(pid))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace

bool wait_until_sleeping(pid_t pid) {
    return wait_until(pid, [](char state) { return state == 'S'; });
}

namespace {

bool watches_signals(pid_t pid) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == "anon_inode:[signalfd]") return true;
    }
    return false;
}

}  // namespace

bool wait_until_waiting(pid_t pid) {
    return wait_until(pid, [pid](char state) { return state == 'S' && watches_signals(pid); });
}

bool has_ended(pid_t pid) {
    const char state = state_of(pid);
    return state == 'Z' || state == '?';
}

// A file that cannot be opened and an empty file both give an empty string.
std::string read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string content = read_all(fd);
    close(fd);
    return content;
}

// On a pipe this blocks until every write end is closed. An error ends the loop like the end of
// the data, and what was read before it is returned.
std::string read_all(int fd) {
    std::string content;
    char block[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, block, sizeof block)) > 0) content.append(block, static_cast<std::size_t>(n));
    return content;
}

::testing::AssertionResult ended_by(int wait_status, int sig) {
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == sig) return ::testing::AssertionSuccess();
    if (WIFSIGNALED(wait_status)) return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(wait_status);
    return ::testing::AssertionFailure() << "exited with status " << exit_code(wait_status);
}

int exit_code(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// A short write is continued from where it stopped: if 4 of 10 bytes are taken, the next write
// offers the other 6.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

const char* temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A new file in `folder`, filled by `write`: its path, or "" when the
// folder cannot hold it, and then nothing is left behind.
std::string make_temp(const std::string& folder, const std::function<bool(int fd)>& write) {
    std::string path = folder + "/diagmin-test-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    const bool written = write(fd);
    close(fd);
    if (written) return path;
    unlink(path.c_str());
    return {};
}

// The bytes free to anyone in the file system that holds `folder`.
std::uint64_t room_in(const std::string& folder) {
    struct statvfs status {};
    return statvfs(folder.c_str(), &status) == 0 ? std::uint64_t{status.f_bavail} * status.f_frsize : 0;
}

// What the kernel can still give without swapping, as /proc/meminfo says.
std::uint64_t memory_available() {
    const std::string info = read_file("/proc/meminfo");
    const std::string field = "MemAvailable:";
    const auto at = info.find(field);
    return at == std::string::npos ? 0 : std::stoull(info.substr(at + field.size())) * 1024;
}

// Where a file of `bytes` fits, the quickest first: memory (a container's
// /dev/shm may be small), as long as as much is left for everything else,
// then the temporary folder.
std::vector<std::string> folders_with_room_for(std::uint64_t bytes) {
    std::vector<std::string> folders;
    if (room_in("/dev/shm") > bytes && memory_available() / 2 > bytes) folders.emplace_back("/dev/shm");
    if (room_in(temp_folder()) > bytes) folders.emplace_back(temp_folder());
    return folders;
}

}  // namespace

TempFile::TempFile(std::string_view content)
    : path_(make_temp(temp_folder(), [&](int fd) { return write_all(fd, content); })) {
    if (path_.empty()) throw std::runtime_error("no room for a temporary file");
}

bool room_for_temp_file(std::uint64_t bytes) { return !folders_with_room_for(bytes).empty(); }

TempFile::TempFile(std::string_view head, std::uint64_t size, char fill, std::string_view tail) {
    const std::string block(std::size_t{1} << 20, fill);
    const auto fill_file = [&](int fd) {
        if (!write_all(fd, head)) return false;
        for (std::uint64_t left = size; left > 0;) {
            const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            if (!write_all(fd, std::string_view(block).substr(0, part))) return false;
            left -= part;
        }
        return write_all(fd, tail);
    };
    for (const std::string& folder : folders_with_room_for(head.size() + size + tail.size())) {
        path_ = make_temp(folder, fill_file);
        if (!path_.empty()) return;
    }
    throw std::runtime_error("no room for a temporary file");
}

TempFile::~TempFile() { unlink(path_.c_str()); }

std::string TempFile::read() const { return read_file(path_); }

}  // namespace testing_support
