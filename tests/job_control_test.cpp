// Job control at a terminal: stops, continues and the background, as a shell
// drives them, and the terminal's modes through all of it.
#include "support/child.h"
#include "support/dialogue.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::same_modes;
using testing_support::TempFile;
using testing_support::Terminal;

// `kill %1` in bash: SIGTERM, then SIGCONT so that the stopped job can act
// on it; the job must end by SIGTERM with the terminal given back.
void kill_percent_one(Terminal& term) {
    kill(term.pid(), SIGTERM);
    kill(term.pid(), SIGCONT);
    term.expect_ended_by(SIGTERM);
}

TEST(StoppedJob, KillEndsAJobStoppedAtItsFirstPause) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path(), .background = true});
    ASSERT_TRUE(term.wait_stopped());
    kill_percent_one(term);
    EXPECT_EQ(output.read(), "Min = 0");
}

// Under `stty tostop` a background job stops at its first output to the
// terminal; stopped there, it must still be able to act on `kill %1`.
TEST(StoppedJob, KillEndsAJobStoppedAtItsFirstOutputUnderTostop) {
    TempFile input(dialogue_input);
    Terminal term({.stdin_file = input.path(), .background = true, .tostop = true});
    ASSERT_TRUE(term.wait_stopped());
    kill_percent_one(term);
    EXPECT_EQ(term.read_for(testing_support::quiet), "Min = 0");  // the result it had, written on its way out
}

// Stopped at a pause, and perhaps in the background once its shell has
// taken the terminal back: continued by `kill %1`, it must end, not stop
// again.
class StoppedAtAPause : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedAtAPause, KillEndsTheJob) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.type("-2\r");
    term.wait_for_modes(Terminal::raw);
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped());
    if (GetParam()) term.take_terminal();
    kill_percent_one(term);
    EXPECT_EQ(output.read(), "Min = -2");
}

INSTANTIATE_TEST_SUITE_P(StoppedJob, StoppedAtAPause, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OnceTheShellHasTheTerminal" : "StillInTheForeground");
});

// A SIGCONT that comes right after a stop signal cancels the stop, as the
// kernel cancels a pending one: the job must not be left stopped.
TEST(StopAndContinue, BackToBackLeaveTheProgramRunningInItsPause) {
    Terminal term;
    term.type("-2\r");
    term.expect("Min = -2");
    for (int round = 0; round < 500; ++round) {
        // A job left stopped would be neither raw nor waiting in its pause.
        ASSERT_TRUE(term.wait_for_modes(Terminal::raw)) << "round " << round;
        ASSERT_TRUE(testing_support::wait_until_sleeping(term.pid())) << "left stopped in round " << round;
        kill(term.pid(), SIGTSTP);
        kill(term.pid(), SIGCONT);
    }
    term.press_at_pause();
    term.type("7\r");
    EXPECT_EQ(term.expect("Min = -2"), "7\r\nMin = -2");
}

// What the shell or the user sets while the program is stopped is what the
// terminal is left with, not the modes it had before the stop.
TEST(StopAndContinue, ModesSetWhileStoppedAreTheOnesGivenBack) {
    Terminal term;
    term.type("-2\r");
    term.wait_for_modes(Terminal::raw);
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped());
    termios changed = term.modes();
    changed.c_cc[VERASE] = 0x08;  // as `stty erase ^H`
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
    term.set_modes(changed);
    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_continued());
    term.press_at_pause();
    EXPECT_TRUE(same_modes(term.modes(), changed));
}

// Stopped by SIGSTOP at a pause (raw), then continued in the background (as
// by `bg`) where it may not be stopped: the modes the shell set meanwhile
// stay, though the program's own restore would have undone them.
TEST(BackgroundJob, ContinuedInTheBackgroundLeavesTheShellsModes) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path(), .ignore_sigttou = true});
    term.wait_for_modes(Terminal::raw);
    kill(term.pid(), SIGSTOP);
    ASSERT_TRUE(term.wait_stopped());
    term.take_terminal();
    termios shells = term.initial_modes();
    shells.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);  // as `stty -echoctl`
    term.set_modes(shells);
    kill(term.pid(), SIGCONT);
    EXPECT_EQ(exit_code(term.wait_exit()), 0);  // every pause passes in the background
    EXPECT_TRUE(same_modes(term.modes(), shells));
    EXPECT_EQ(output.read(), dialogue_output());
}

// With SIGCONT ignored by the parent, a pause still takes up raw mode again
// after an uncatchable stop.
TEST(StopAndContinue, AfterSigstopRawModeReturnsWithSigcontIgnored) {
    Terminal term({.ignore_sigcont = true});
    term.type("-2\r");
    term.expect("Min = -2");
    term.wait_for_modes(Terminal::raw);
    kill(term.pid(), SIGSTOP);
    ASSERT_TRUE(term.wait_stopped());
    term.set_modes(term.initial_modes());  // as the shell puts its own back
    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_for_modes(Terminal::raw));
    term.press_at_pause();
    term.type("7\r");
    EXPECT_EQ(term.expect("Min = -2"), "7\r\nMin = -2");
}

// A background job that may not be stopped (SIGTTOU ignored) must still never
// set the modes of a terminal that belongs to the foreground: its pauses pass.
TEST(BackgroundJob, WithSigttouIgnoredLeavesTheTerminalsModesAlone) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term(
        {.stdin_file = input.path(), .stdout_file = output.path(), .background = true, .ignore_sigttou = true});
    bool stayed_cooked = true;
    while (!term.ends_within(1ms)) stayed_cooked = stayed_cooked && Terminal::cooked(term.modes());
    EXPECT_TRUE(stayed_cooked);
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_EQ(output.read(), dialogue_output());
}

// A background job reading the terminal stops as any program's read would,
// and reads the line once it is in the foreground.
TEST(BackgroundJob, ReadingTheTerminalStopsTheJobUntilItIsInTheForeground) {
    TempFile output;
    Terminal term({.stdout_file = output.path(), .background = true});
    ASSERT_TRUE(term.wait_stopped());
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    term.type("-5\r");
    term.press_at_pause();
    kill(term.pid(), SIGTERM);
    term.wait_exit();
    EXPECT_EQ(output.read(), "Min = -5");
}

}  // namespace
