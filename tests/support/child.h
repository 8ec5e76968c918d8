// Shared pieces of starting the program under test and waiting for it.
#pragma once

#include <chrono>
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

// In a forked child: no core files from signal tests, then exec the program.
[[noreturn]] void exec_diagmin();

// Waits for `pid` to end, at most `limit`; kills it (and fails the test)
// when it takes longer. Returns the wait status.
int wait_bounded(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr);

// Writes all of `data` to fd, retrying after EINTR; false once a write
// fails (EPIPE when the program has stopped reading).
bool write_all(int fd, std::string_view data);

// A temporary file holding `content`; removed on destruction.
class TempFile {
public:
    explicit TempFile(std::string_view content = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string read() const;

private:
    std::string path_;
};

}  // namespace testing_support
