// Interrupted and short system calls, injected at random points: whatever
// read, write, poll and tcsetattr do that a real kernel may do, the output
// stays exact, the terminal is given back and the status tells the truth.
#include "support/batch.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <string>
#include <vector>

namespace {

using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::Feed;
using testing_support::run_batch;
using testing_support::Sink;
using testing_support::Terminal;

// Only the seed varies between instances, while the percentage stays at 40. Instance 3, for
// example, runs with DIAGMIN_FAULT_SEED=3.
std::vector<std::string> faults_from(int seed) {
    return testing_support::with_faults({"DIAGMIN_FAULT_SEED=" + std::to_string(seed), "DIAGMIN_FAULT_PERCENT=40"});
}

class InjectedFaults : public ::testing::TestWithParam<int> {};

// The checks are EXPECT, not ASSERT, so a mismatch with the file still lets the pipe run; the
// feed's name in the message tells them apart.
TEST_P(InjectedFaults, BatchOutputIsExactFromAFileAndAPipe) {
    for (const Feed feed : {Feed::file, Feed::pipe}) {
        const auto run = run_batch(dialogue_input, {.feed = feed, .environment = faults_from(GetParam())});
        EXPECT_EQ(exit_code(run.wait_status), 0) << testing_support::name_of(feed);
        EXPECT_EQ(run.output, dialogue_output()) << testing_support::name_of(feed);
    }
}

// Every write to /dev/full fails with ENOSPC, so no retry can succeed and the status must report
// the loss.
TEST_P(InjectedFaults, AWriteThatReallyFailsStillGivesExitOne) {
    const auto run = run_batch(dialogue_input, {.sink = Sink::dev_full, .environment = faults_from(GetParam())});
    EXPECT_EQ(exit_code(run.wait_status), 1);
}

TEST_P(InjectedFaults, TheTerminalShowsEveryResultAndIsGivenBack) {
    Terminal term({.environment = faults_from(GetParam())});
    std::string screen;
    // Fifteen turns read 4 and leave the minimum at 0; only the sixteenth, with -9, lowers it.
    // Each result is awaited before the key is pressed, so the key cannot be taken for part of a
    // number.
    for (int turn = 1; turn <= 16; ++turn) {
        term.type(turn == 16 ? "-9\r" : "4\r");
        screen += term.expect(turn == 16 ? "Min = -9" : "Min = 0");
        term.press_at_pause();
    }
    EXPECT_EQ(screen, testing_support::repeated("4\r\nMin = 0", 15) + "-9\r\nMin = -9");
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    // The modes are compared only after wait_exit, when the program can no longer change them.
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

// Range leaves out its end, so the seeds are 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, InjectedFaults, ::testing::Range(1, 9));

// A terminal that refuses once to take its modes back after a key: the
// next pause must not take the raw modes left behind for the user's, and
// the terminal has the user's modes again by the end.
TEST(RefusedRestore, TheUsersModesComeBackAtTheNextPause) {
    testing_support::TempFile input(dialogue_input);
    Terminal term(
        {.stdin_file = input.path(), .environment = testing_support::with_faults({"DIAGMIN_REFUSE_COOKED_ONCE=1"})});
    term.press_at_pause(std::string(16, 'k'), Terminal::Next::pause);  // one per pause
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

}  // namespace
