// What the program asks of the system, traced with strace: how standard
// output is written and how standard input is read. Standard output may be
// written through a description of its own, under another number: the
// results are known by what is written.
#include "support/batch.h"
#include "support/child.h"
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::dialogue_input;
using testing_support::exit_code;
using testing_support::run_batch;
using testing_support::Sink;
using testing_support::TempFile;

struct Trace {
    int wait_status = -1;
    std::string output;
    std::vector<std::string> calls;  // of those traced, one a line
};

// Runs the program under strace, in batch as every other test does.
Trace trace(const std::string& input, Sink sink, const std::string& traced_calls = "read,write") {
    TempFile log;
    Trace traced;
    const auto run =
        run_batch(input, {.sink = sink, .tracer = {"strace", "-qq", "-e", "trace=" + traced_calls, "-o", log.path()}});
    traced.wait_status = run.wait_status;
    traced.output = run.output;
    std::istringstream lines(log.read());
    for (std::string line; std::getline(lines, line);) {
        if (line.find('(') != std::string::npos && line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0) {
            traced.calls.push_back(line);
        }
    }
    return traced;
}

class SystemCalls : public ::testing::Test {
protected:
    void SetUp() override {
        if (exit_code(trace({}, Sink::dev_null).wait_status) != 0) {
            GTEST_SKIP() << "strace is missing or cannot trace here (ptrace refused?): skipping the system call checks";
        }
    }

    static std::vector<std::string> traced_calls(const std::string& input, Sink sink,
                                                 const std::string& calls = "read,write") {
        Trace traced = trace(input, sink, calls);
        EXPECT_EQ(exit_code(traced.wait_status), 0) << traced.wait_status;
        return std::move(traced.calls);
    }

    static long count(const std::vector<std::string>& calls, const std::regex& pattern) {
        // regex_search accepts a match anywhere in the line, so the patterns anchor themselves
        // with ^ and, where the return value matters, $.
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return std::regex_search(c, pattern); });
    }
};

TEST_F(SystemCalls, ToAFileTheResultsGoInOneWrite) {
    const auto calls = traced_calls(dialogue_input, Sink::file);
    EXPECT_EQ(count(calls, std::regex("^write\\(")), 1) << ::testing::PrintToString(calls);
    EXPECT_EQ(count(calls, std::regex("^write\\(1, \"Min = .*= 112$")), 1);  // 16 results of 7 characters
}

TEST_F(SystemCalls, ToACharacterDeviceEachResultIsOneWrite) {
    const auto calls = traced_calls(dialogue_input, Sink::dev_null);
    EXPECT_EQ(count(calls, std::regex("^write\\([0-9]+, \"Min = [0-9]\", 7\\) += 7$")), 16)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(count(calls, std::regex("^write\\(")), 16);
}

// A socket as standard output is a description that others may share (a
// service's journal stream): its flags stay as they are, and the writes are
// non-blocking each by itself.
TEST_F(SystemCalls, ASharedSocketsFlagsStayAsTheyAre) {
    const auto calls = traced_calls(dialogue_input, Sink::socket, "fcntl,sendto,write");
    EXPECT_EQ(count(calls, std::regex("F_SETFL")), 0) << ::testing::PrintToString(calls);
    EXPECT_EQ(count(calls, std::regex("^sendto\\(1, .*MSG_DONTWAIT")), 1) << ::testing::PrintToString(calls);
}

TEST_F(SystemCalls, ASmallInputFileIsReadInOneRead) {
    const auto calls = traced_calls(dialogue_input, Sink::file);
    EXPECT_EQ(count(calls, std::regex("^read\\(0, .*= [1-9][0-9]*$")), 1) << ::testing::PrintToString(calls);
}

}  // namespace
