// What the program asks of the system, traced with strace: how standard
// output is written and how standard input is read.
#include "support/child.h"
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using testing_support::dialogue_input;
using testing_support::TempFile;

// Runs `argv` in a new session, stdin and stdout redirected; the wait status.
int run_in_new_session(std::vector<std::string> argv, const std::string& in, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so strace and the program it starts cannot
        // reach the one the tests were run from.
        setsid();
        const int input = open(in.c_str(), O_RDONLY);
        // There is no O_CREAT, so the output path must already exist, as a TempFile or a device
        // does.
        const int output = open(out.c_str(), O_WRONLY | O_TRUNC);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        // LeakSanitizer cannot run under ptrace; the other tests check leaks.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit keeps the child from running the test process's
        // exit handlers or flushing its copied buffers, and the 127 makes SetUp skip when strace
        // is missing.
        _exit(127);
    }
    return testing_support::wait_bounded(pid, 60s);
}

class SystemCalls : public ::testing::Test {
protected:
    void SetUp() override {
        TempFile log;
        // strace exits with the status of the command it traced, so 0 here means that it was found
        // and was able to trace.
        const int status = run_in_new_session({"strace", "-qq", "-o", log.path(), "true"}, "/dev/null", "/dev/null");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            GTEST_SKIP() << "strace is missing or cannot trace here (ptrace refused?): skipping the system call checks";
        }
    }

    // The program's reads of fd 0 and writes to fd 1, one traced call a line.
    std::vector<std::string> trace(const std::string& input, const std::string& output) {
        TempFile input_file(input);
        TempFile log;
        std::vector<std::string> command{"strace", "-qq", "-e", "trace=read,write", "-o", log.path()};
        for (auto& word : testing_support::diagmin_command()) command.push_back(word);
        const int status = run_in_new_session(command, input_file.path(), output);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; the calls are
        // still collected after a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> calls;
        std::istringstream lines(log.read());
        for (std::string line; std::getline(lines, line);) {
            // rfind from position 0 matches a prefix only. This drops calls on other descriptors,
            // such as the loader's read(3, ...) of a library.
            if (line.rfind("read(0,", 0) == 0 || line.rfind("write(1,", 0) == 0) calls.push_back(line);
        }
        return calls;
    }

    static long count(const std::vector<std::string>& calls, const std::regex& pattern) {
        // regex_search accepts a match anywhere in the line, so the patterns anchor themselves
        // with ^ and, where the return value matters, $.
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return std::regex_search(c, pattern); });
    }
};

TEST_F(SystemCalls, ToAFileTheResultsGoInOneWrite) {
    TempFile output;
    const auto calls = trace(dialogue_input, output.path());
    EXPECT_EQ(count(calls, std::regex("^write\\(1,")), 1) << ::testing::PrintToString(calls);
    EXPECT_EQ(count(calls, std::regex("^write\\(1, .*= 112$")), 1);  // 16 results of 7 characters
}

TEST_F(SystemCalls, ToACharacterDeviceEachResultIsOneWrite) {
    const auto calls = trace(dialogue_input, "/dev/null");
    // The + after the space allows for the padding strace puts before the equals sign.
    EXPECT_EQ(count(calls, std::regex("^write\\(1, \"Min = [0-9]\", 7\\) += 7$")), 16)
        << ::testing::PrintToString(calls);
    // With the 16 results matched above, a total of 16 leaves no room for another write, such as a
    // separate newline.
    EXPECT_EQ(count(calls, std::regex("^write\\(1,")), 16);
}

TEST_F(SystemCalls, ASmallInputFileIsReadInOneRead) {
    TempFile output;
    const auto calls = trace(dialogue_input, output.path());
    // Only reads that returned at least one byte count: the 0 at end of file does not match [1-9].
    EXPECT_EQ(count(calls, std::regex("^read\\(0, .*= [1-9][0-9]*$")), 1) << ::testing::PrintToString(calls);
}

}  // namespace
