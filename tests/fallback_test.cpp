// Where the system refuses what the program would rather use (poll, a
// signalfd, the signal mask, a file's flags, descriptors), it falls back to
// a plainer way, and still never spins, is never deaf to a signal that ends
// the run, and never leaves the terminal raw. The refusals are made by the
// tests' preloaded library, as a system-call filter would make them.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::dialogue_input;
using testing_support::ended_by;
using testing_support::exit_code;
using testing_support::Feed;
using testing_support::run_batch;
using testing_support::TempFile;
using testing_support::Terminal;

struct Refusal {
    const char* name;
    std::vector<std::string> settings;  // for the preloaded library
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal refusals[] = {
    // For good: the plain way, with handlers that end the run at once.
    {"PollMissing", {"DIAGMIN_FAIL_POLL=ENOSYS"}},
    {"PollRefused", {"DIAGMIN_FAIL_POLL=EPERM"}},
    {"NoSignalfd", {"DIAGMIN_FAIL_SYSCALL=signalfd4=ENOSYS"}},
    {"SignalMaskRefused", {"DIAGMIN_FAIL_SYSCALL=rt_sigprocmask=EPERM"}},
    // For a while, or calls that the program can do without.
    {"PollShortOfMemoryForAWhile", {"DIAGMIN_FAIL_POLL=ENOMEM", "DIAGMIN_FAIL_POLL_TIMES=200"}},
    {"PendingSignalsUntold", {"DIAGMIN_FAIL_SYSCALL=rt_sigpending=ENOSYS"}},
    {"FlagsUntold", {"DIAGMIN_FAIL_GETFL=EPERM"}},
};

class Refused : public ::testing::TestWithParam<Refusal> {
protected:
    // The program's environment: the refusal made.
    static std::vector<std::string> faults() { return testing_support::with_faults(GetParam().settings); }

    // At a pause, `sig` sent `times` times ends the run by itself, with the
    // modes given back.
    static void expect_a_pause_ended_by(int sig, int times = 1) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        Terminal term({.environment = faults()});
        term.reach_pause_with("-2");
        for (int sent = 0; sent < times; ++sent) kill(term.pid(), sig);
        term.expect_ended_by(sig);
    }
};

// A reading that waits for a pipe that has nothing yet: asleep, not
// spinning, and ended by the signal that comes.
TEST_P(Refused, AWaitingReadingSleepsAndASignalEndsTheRun) {
    const auto run = run_batch("", {.feed = Feed::held_pipe, .environment = faults(), .while_running = [](pid_t pid) {
                                        ASSERT_TRUE(testing_support::wait_until_sleeping(pid)) << "it never slept";
                                        kill(pid, SIGTERM);
                                    }});
    EXPECT_TRUE(ended_by(run.wait_status, SIGTERM));
}

// The whole run, each key at its pause.
TEST_P(Refused, TheRunCompletesAtATerminal) {
    const TempFile numbers(dialogue_input);
    Terminal term({.stdin_file = numbers.path(), .environment = faults()});
    for (int turn = 1; turn <= 16; ++turn) {
        term.expect("Min = ");
        term.press_at_pause("k", Terminal::Next::pause);
    }
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

// A signal at a pause gives the terminal its modes back, and ends the run
// by itself.
TEST_P(Refused, ASignalAtAPauseEndsTheRunWithTheModesGivenBack) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) expect_a_pause_ended_by(sig);
}

// A stop at a pause gives the shell its modes; continued, the pause is raw
// again and waits for one key.
TEST_P(Refused, AStopAtAPauseGivesTheModesBackAndThePauseGoesOn) {
    Terminal term({.environment = faults()});
    term.reach_pause_with("-2");
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped());
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    term.press_at_pause();
    EXPECT_EQ(term.reach_pause_with("7"), "7\r\nMin = -2");
}

// The two real-time signals that the C library keeps for itself end the
// run at a pause with the modes given back, as any other does.
TEST_P(Refused, TheCLibrarysOwnSignalsAtAPauseEndTheRunWithTheModesGivenBack) {
    for (const int sig : {32, 33}) expect_a_pause_ended_by(sig);
}

// A real-time signal is queued as often as it is sent: its second copy,
// there before the first's handler has run, still finds the modes given
// back.
TEST_P(Refused, ARealTimeSignalSentTwiceAtAPauseEndsTheRunWithTheModesGivenBack) {
    for (const int sig : {32, 34}) expect_a_pause_ended_by(sig, 2);
}

// Stopped at a pause, continued in the background (a shell's `bg`), it
// stops again to wait for the terminal; brought back (`fg`), the pause is
// raw again and waits for one key.
TEST_P(Refused, AStopAtAPauseThenBgThenFgTakesUpThePauseAgain) {
    Terminal term({.environment = faults()});
    term.reach_pause_with("-2");
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped());
    term.take_terminal();
    term.continue_in_background();
    ASSERT_TRUE(term.wait_stopped()) << "the job in the background did not wait for the terminal";
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    term.press_at_pause();
    EXPECT_EQ(term.reach_pause_with("7"), "7\r\nMin = -2");
}

// Stopped at a pause while raw (SIGSTOP), then ended as a shell's `kill %1`
// ends a stopped job: with the terminal the shell's, a signal and a
// continue. The modes go back from the background, and the run ends by
// that signal.
TEST_P(Refused, AJobStoppedRawAtAPauseAndKilledByItsShellEndsByThatSignal) {
    for (const int sig : {SIGTERM, 34}) {
        Terminal term({.environment = faults()});
        term.reach_pause_with("-2");
        kill(term.pid(), SIGSTOP);
        ASSERT_TRUE(term.wait_stopped());
        term.take_terminal();
        kill(term.pid(), sig);
        term.continue_in_background();
        term.expect_ended_by(sig);
    }
}

// A stop at a reading stops the program, and it goes on when continued.
TEST_P(Refused, AStopAtAReadingStopsTheProgram) {
    Terminal term({.environment = faults()});
    term.reach_pause_with("-2");
    term.press_at_pause();
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped()) << "not stopped";
    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    EXPECT_EQ(term.reach_pause_with("7"), "7\r\nMin = -2");
}

INSTANTIATE_TEST_SUITE_P(Calls, Refused, ::testing::ValuesIn(refusals), testing_support::case_name);

// Under a tight limit on descriptors the console is had first: every pause
// waits for its key.
class FewDescriptors : public ::testing::TestWithParam<rlim_t> {};

TEST_P(FewDescriptors, ThePausesKeepTheConsole) {
    const TempFile numbers(dialogue_input);
    Terminal term({.stdin_file = numbers.path(), .limits = {{RLIMIT_NOFILE, GetParam()}}});
    for (int turn = 1; turn <= 16; ++turn) {
        term.expect("Min = ");
        term.wait_for_pause();
        EXPECT_EQ(term.screen_once_waiting(), turn < 16 ? "0" : "3") << "turn " << turn << " did not wait for its key";
        term.press_at_pause("k", Terminal::Next::pause);
    }
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

INSTANTIATE_TEST_SUITE_P(Limits, FewDescriptors, ::testing::Values(4, 5, 6),
                         [](const auto& info) { return std::to_string(info.param) + "Descriptors"; });

}  // namespace
