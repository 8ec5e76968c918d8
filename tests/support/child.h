// Shared pieces of starting the program under test and waiting for it.
#pragma once

#include "time_bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace testing_support {

// The program under test.
const char* diagmin_path();

// Whether the program runs under an emulator (a cross build's qemu-user).
bool under_emulator();

// The command that starts the program: the emulator's words, if any, and
// the program's path.
std::vector<std::string> diagmin_command();

// What the program starts with, as a parent may leave it: signals ignored
// and signals blocked (none else).
struct Inherited {
    std::vector<int> ignored{};
    std::vector<int> blocked{};
};

// In a forked child: no core files from signal tests, then exec the program,
// under `tracer` (a command and its options, as strace -o log) if one is
// given, with `environment` ("NAME=value" each) added to its environment.
[[noreturn]] void exec_diagmin(const std::vector<std::string>& tracer = {},
                               const std::vector<std::string>& environment = {}, const Inherited& inherited = {});

// Waits for `pid` to end, at most `limit` (scaled: time_bound.h); kills it
// (and fails the test) when it takes longer. Returns the wait status.
int wait_bounded(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr);

// Waits, at most half a minute (scaled), until the process sleeps (blocked in a
// wait); false when it never did.
bool wait_until_sleeping(pid_t pid);

// As wait_until_sleeping, for the program's first wait: once it also
// watches its signals (its signalfd is open). A sleep before that is the
// start-up's own (an emulator starting its threads), and a signal sent then
// meets a program that has not blocked it yet.
bool wait_until_waiting(pid_t pid);

// True once the process has ended (a zombie not yet waited for, or gone).
bool has_ended(pid_t pid);

// The whole content of a file ("" when it cannot be read), or what is left
// to read from a descriptor.
std::string read_file(const std::string& path);
std::string read_all(int fd);

// Whether a wait status is an end by `sig`; the status in the message if not.
::testing::AssertionResult ended_by(int wait_status, int sig);

// Exit code of a normal end, or -1 (an end by signal, or no end at all).
int exit_code(int wait_status);

// Writes all of `data` to fd, retrying after EINTR; false once a write
// fails (EPIPE when the program has stopped reading).
bool write_all(int fd, std::string_view data);

// Whether a TempFile of `bytes` has room, in memory or on disk.
bool room_for_temp_file(std::uint64_t bytes);

// A temporary file holding `content`; removed on destruction.
class TempFile {
public:
    explicit TempFile(std::string_view content = {});
    // `head`, then `size` bytes of `fill`, then `tail`: in memory (/dev/shm)
    // where there is room and as much memory again to spare, else in the
    // temporary folder (TMPDIR, /tmp). See room_for_temp_file().
    TempFile(std::string_view head, std::uint64_t size, char fill, std::string_view tail = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string read() const;

private:
    std::string path_;
};

}  // namespace testing_support
