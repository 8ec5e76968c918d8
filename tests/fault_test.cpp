// Faults in batch: output that cannot be written, and input that is huge,
// endless or hostile. The run completes, memory stays bounded, and the exit
// status tells whether output was lost.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/results.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <string>

namespace {

using namespace std::chrono_literals;

using testing_support::dialogue_input;
using testing_support::exit_code;
using testing_support::Feed;
using testing_support::fifteen_then;
using testing_support::repeated;
using testing_support::run_batch;
using testing_support::run_batch_fed_by;
using testing_support::Sink;
using testing_support::sixteen;
using testing_support::TempFile;
using testing_support::Terminal;
using testing_support::write_all;

class LostOutput : public ::testing::TestWithParam<Sink> {};

TEST_P(LostOutput, RunsToTheEndAndExitsWithOne) {
    const auto run = run_batch(dialogue_input, {.feed = Feed::pipe, .sink = GetParam()});
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << "ended by signal " << WTERMSIG(run.wait_status);
    EXPECT_EQ(exit_code(run.wait_status), 1);
}

INSTANTIATE_TEST_SUITE_P(Sinks, LostOutput, ::testing::Values(Sink::dev_full, Sink::closed_pipe),
                         testing_support::case_name);

// Output lost or not, every turn still pauses for its key.
TEST(LostOutputAtTerminal, EveryTurnStillWaitsForItsKey) {
    TempFile input(dialogue_input);
    Terminal term({.stdin_file = input.path(), .stdout_file = "/dev/full"});
    for (int turn = 1; turn < 16; ++turn) term.press_at_pause("k", Terminal::Next::pause);
    // Fifteen keys taken, one pause left: the program must still be there,
    // waiting in it.
    term.wait_for_modes(Terminal::raw);
    EXPECT_TRUE(testing_support::wait_until_sleeping(term.pid()));
    EXPECT_FALSE(term.ends_within(0ms));
    term.press_at_pause("k", Terminal::Next::pause);
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 1) << status;
}

// The program's memory must not grow with its input. Under the sanitizers
// the baseline is larger, so the bound is on the growth over a small run.
constexpr long growth_bound_kib = 8L * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr long absolute_bound_kib = 0;  // not meaningful with shadow memory
#else
constexpr long absolute_bound_kib = 16L * 1024;
#endif

void expect_bounded_memory(long max_rss_kib) {
    static const long baseline_kib = run_batch(dialogue_input).max_rss_kib;
    EXPECT_LT(max_rss_kib - baseline_kib, growth_bound_kib) << "baseline " << baseline_kib << " KiB";
    if (testing_support::under_emulator()) {
        // The emulator's own memory is counted in as well.
        std::cout << "under an emulator: the absolute memory bound is not checked, only the growth\n";
    } else if (absolute_bound_kib > 0) {
        EXPECT_LT(max_rss_kib, absolute_bound_kib);
    }
}

TEST(HugeInput, AGigabyteOfWhiteSpaceBeforeANumber) {
    const std::string blanks = repeated(" \t\n\r\f\v", 1 << 14);  // 96 KiB
    constexpr std::size_t total = std::size_t{1} << 30;
    std::size_t sent = 0;
    bool number_sent = false;
    const auto run = run_batch_fed_by([&](int fd) {
        if (sent < total) {
            sent += blanks.size();
            return write_all(fd, blanks);
        }
        if (!number_sent) {
            number_sent = true;
            return write_all(fd, "-6");
        }
        return false;
    });
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, sixteen(-6));
    expect_bounded_memory(run.max_rss_kib);
}

TEST(HugeInput, EndlessInputEndsAfterSixteenReadings) {
    const std::string ones = repeated("1\n", 1 << 15);
    const auto run = run_batch_fed_by([&](int fd) { return write_all(fd, ones); });
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, fifteen_then(0, 1));
    expect_bounded_memory(run.max_rss_kib);
}

struct HostileCase {
    const char* name;
    std::string input;
    std::string output;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, IsAbsorbed) {
    const auto run = run_batch(GetParam().input, {.feed = Feed::pipe});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, GetParam().output);
}

const HostileCase hostile[] = {
    // Ten digits a reading, each overflowing: -1 everywhere.
    {"MillionDigits", std::string(1000000, '9'), sixteen(-1)},
    // 32767 zeros a reading: more than thirty readings' worth, all 0.
    {"MillionLeadingZeros", std::string(1000000, '0') + "5", sixteen(0)},
    {"NulBytes", std::string(64, '\0'), sixteen(0)},
    {"HighBytes", "\x80\xff\xfe 5", sixteen(0)},
    {"NegativeAfterNuls", "-7" + std::string(10, '\0'), sixteen(-7)},
};

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, ::testing::ValuesIn(hostile), testing_support::case_name);

}  // namespace
