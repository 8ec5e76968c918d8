// Job control at a terminal: stops, continues and the background, as a shell
// drives them, and the terminal's modes through all of it. Whatever stops
// the program, the shell gets the terminal back as it was, and a signal sent
// to the stopped or continued job still ends it.
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/process_group.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::same_modes;
using testing_support::TempFile;
using testing_support::Terminal;

// In the pause of turn 1, with -2 read: one key ends it, and turn 2 reads
// the next number typed (off the diagonal, so the result stays -2).
void expect_to_go_on(Terminal& term) {
    term.press_at_pause();
    EXPECT_EQ(term.reach_pause_with("7"), "7\r\nMin = -2");
}

struct Stop {
    const char* name;
    int sig;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StopDuringPause : public ::testing::TestWithParam<Stop> {};

// Stopped at a pause, the program leaves the shell a cooked terminal; on
// continuing it is raw again and still waits for exactly one key.
TEST_P(StopDuringPause, GivesTheTerminalBackAndWaitsForOneKeyAfter) {
    Terminal term;
    term.reach_pause_with("-2");

    kill(term.pid(), GetParam().sig);
    ASSERT_TRUE(term.wait_stopped());
    if (GetParam().sig == SIGSTOP) {
        // Uncatchable: the terminal stays raw, and the shell puts its own
        // modes back, as shells do for a stopped job.
        EXPECT_TRUE(Terminal::raw(term.modes()));
        term.set_modes(term.initial_modes());
    } else {
        EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    }

    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_continued());
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.screen_once_waiting(), "");  // still in the pause
    expect_to_go_on(term);
}

const Stop stops[] = {
    {"TerminalStop", SIGTSTP},
    {"BackgroundRead", SIGTTIN},
    {"BackgroundWrite", SIGTTOU},
    {"UncatchableStop", SIGSTOP},
};

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringPause, ::testing::ValuesIn(stops), testing_support::case_name);

// A stop that lands just before the pause waits for its key (made certain by
// the tests' preload library), then SIGCONT: the pause must still see the
// SIGCONT and take up raw mode again.
TEST(StopBeforeThePauseWaits, IsSeenWhenContinued) {
    Terminal term({.environment = testing_support::with_faults({"DIAGMIN_STOP_BEFORE_KEY_WAIT=1"})});
    term.type("-2\r");
    term.expect("Min = -2");
    ASSERT_TRUE(term.wait_stopped());
    term.set_modes(term.initial_modes());  // as the shell does for a stopped job

    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_continued());
    term.wait_for_modes(Terminal::raw);
    expect_to_go_on(term);
}

// Ctrl-Z while a number is typed, `bg`, then `fg`: the job stops in the
// background when it reads the terminal, and once in the foreground again
// Ctrl-C still ends it at once.
TEST(StoppedAtAReading, ContinuedInTheBackgroundAndBroughtBackStillEndsByCtrlC) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.reach_pause_with("-2");
    term.press_at_pause();
    term.type("\x1a");  // Ctrl-Z at the reading of turn 2
    ASSERT_TRUE(term.wait_stopped());
    term.take_terminal();
    term.continue_in_background();
    ASSERT_TRUE(term.wait_stopped());  // reading the terminal from the background
    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    ASSERT_TRUE(testing_support::wait_until_sleeping(term.pid()));
    term.type("\x03");
    term.expect_ended_by(SIGINT);
    EXPECT_EQ(output.read(), "Min = -2");
}

// A script's `&` in an interactive shell leaves its job in the foreground
// group; when the script ends, the shell takes the terminal back with no word
// to the job. A job in its pause then gives the modes back as soon as it
// finds out, and meanwhile a shell that reads the terminal waits for a key
// rather than reading an end of input (and exiting).
// The pause looks for it every 50 ms; a second is the bound here.
TEST(LostForeground, DuringAPauseTheModesComeBackPromptlyAndTheJobStops) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path()});
    term.wait_for_pause();
    term.take_terminal();
    const auto taken = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> modes_back;
    bool reader_waited = true;
    bool stopped = false;
    for (const auto bound = taken + testing_support::scaled(30s);
         !stopped && std::chrono::steady_clock::now() < bound;) {
        reader_waited = reader_waited && (modes_back || term.reader_would_wait());
        stopped = term.wait_stopped(1ms);
        if (!modes_back && same_modes(term.modes(), term.initial_modes())) {
            modes_back = std::chrono::steady_clock::now() - taken;
        }
    }
    EXPECT_TRUE(reader_waited) << "a shell reading the terminal would have read an end of input";
    ASSERT_TRUE(stopped) << "the job did not stop in the background";
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    ASSERT_TRUE(modes_back.has_value());
    EXPECT_LT(*modes_back, testing_support::scaled(1s)) << "the modes came back late";

    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    term.press_at_pause(std::string(16, 'k'), Terminal::Next::pause);
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_EQ(output.read(), dialogue_output());
}

// When the script that started the program ends, the program is left in the
// foreground group with no one to wait for it, and whoever gets the terminal
// next takes the modes it finds: they come back at once, and no pause takes
// the terminal again.
TEST(LostForeground, WhenTheScriptThatStartedItEndsTheModesComeBackAndThePausesPass) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path(), .started_by_a_script = true});
    term.wait_for_modes(Terminal::raw);
    term.end_the_script();
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    EXPECT_EQ(output.read(), dialogue_output());
}

// The script ends before the program's first pause, while its first
// reading waits: that is during the run too, and no pause takes the
// terminal raw for the shell that is about to save its modes.
// The parent of `pid`, as /proc tells it.
pid_t parent_of(pid_t pid) {
    const std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto after_name = stat.rfind(')');  // the name may hold anything
    if (after_name == std::string::npos) return -1;
    return static_cast<pid_t>(std::strtol(stat.c_str() + after_name + 4, nullptr, 10));  // ") S PPID"
}

TEST(LostForeground, WhenTheScriptEndsBeforeTheFirstPauseNoPauseWaits) {
    int feed[2] = {-1, -1};
    ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
    TempFile output;
    Terminal term({.stdout_file = output.path(), .stdin_fd = feed[0], .started_by_a_script = true});
    ASSERT_TRUE(testing_support::wait_until_waiting(term.pid()));
    const pid_t script = parent_of(term.pid());
    term.end_the_script();
    for (const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(30s);
         parent_of(term.pid()) == script && std::chrono::steady_clock::now() < bound;) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(parent_of(term.pid()), script) << "the script did not end";
    ASSERT_TRUE(testing_support::write_all(feed[1], dialogue_input));
    close(feed[1]);
    bool stayed_cooked = true;
    for (const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(30s);
         !term.ends_within(1ms) && std::chrono::steady_clock::now() < bound;) {
        stayed_cooked = stayed_cooked && Terminal::cooked(term.modes());
    }
    EXPECT_TRUE(stayed_cooked) << "a pause took the terminal raw";
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_EQ(output.read(), dialogue_output());
    close(feed[0]);
}

// Started in the background, the first pause stops the job before it
// touches the terminal, as job control has it; brought to the foreground it
// goes on as usual.
TEST(BackgroundJob, StopsAtThePauseAndCarriesOnInTheForeground) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path(), .background = true});
    ASSERT_TRUE(term.wait_stopped());
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));

    term.bring_to_foreground();
    ASSERT_TRUE(term.wait_continued());
    // Keys typed ahead: one per pause.
    term.press_at_pause(std::string(16, 'k'), Terminal::Next::pause);
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
    EXPECT_TRUE(same_modes(term.modes(), term.initial_modes()));
    EXPECT_EQ(output.read(), dialogue_output());
}

// The stop is the whole job's, as the kernel's own is: another process of
// the job (a pipeline's) stops with the program.
TEST(BackgroundJob, ThePauseStopsTheWholeJob) {
    TempFile input(dialogue_input);
    Terminal term({.stdin_file = input.path(), .background = true, .companion = true});
    ASSERT_TRUE(term.wait_stopped());
    // Every thread of both processes (an emulator's process has several).
    std::vector<testing_support::ThreadState> job;
    const auto all_stopped = [&job] {
        return std::all_of(job.begin(), job.end(), [](const auto& thread) { return thread.state == 'T'; });
    };
    std::set<pid_t> processes;
    for (const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(10s);
         std::chrono::steady_clock::now() < bound; std::this_thread::sleep_for(1ms)) {
        job = testing_support::threads_of_group(term.pid());
        processes.clear();
        for (const auto& thread : job) processes.insert(thread.process);
        if (processes.size() == 2 && all_stopped()) break;
    }
    EXPECT_EQ(processes.size(), 2U) << testing_support::describe(job);
    EXPECT_TRUE(all_stopped()) << testing_support::describe(job);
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
    term.reach_pause_with("-5");
    kill(term.pid(), SIGTERM);
    term.expect_ended_by(SIGTERM);
    EXPECT_EQ(output.read(), "Min = -5");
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
    term.continue_in_background();
    EXPECT_EQ(exit_code(term.wait_exit()), 0);  // every pause passes in the background
    EXPECT_TRUE(same_modes(term.modes(), shells));
    EXPECT_EQ(output.read(), dialogue_output());
}

// A background job that may not be stopped (SIGTTOU ignored) must still never
// set the modes of a terminal that belongs to the foreground: its pauses pass.
TEST(BackgroundJob, WithSigttouIgnoredLeavesTheTerminalsModesAlone) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term(
        {.stdin_file = input.path(), .stdout_file = output.path(), .background = true, .ignore_sigttou = true});
    bool stayed_cooked = true;
    for (const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(30s);
         !term.ends_within(1ms) && std::chrono::steady_clock::now() < bound;) {
        stayed_cooked = stayed_cooked && Terminal::cooked(term.modes());
    }
    EXPECT_TRUE(stayed_cooked);
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_EQ(output.read(), dialogue_output());
}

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
    EXPECT_EQ(term.screen_so_far(), "Min = 0");  // the result it had, written on its way out
}

// Stopped at a pause, and perhaps in the background once its shell has
// taken the terminal back: continued by `kill %1`, it must end, not stop
// again.
class StoppedAtAPause : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedAtAPause, KillEndsTheJob) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.reach_pause_with("-2");
    kill(term.pid(), SIGTSTP);
    ASSERT_TRUE(term.wait_stopped());
    if (GetParam()) term.take_terminal();
    kill_percent_one(term);
    EXPECT_EQ(output.read(), "Min = -2");
}

INSTANTIATE_TEST_SUITE_P(StoppedJob, StoppedAtAPause, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OnceTheShellHasTheTerminal" : "StillInTheForeground");
});

// A key typed just after a stop reached the pause is the pause's: read raw,
// not echoed by the terminal that the stop gives back, and it ends the
// pause once the job goes on.
TEST(StopDuringPause, AKeyTypedAsTheStopArrivesIsThePausesAndNotEchoed) {
    TempFile input(dialogue_input);
    Terminal term({.stdin_file = input.path()});
    term.expect("Min = 0");
    for (int round = 1; round <= 5; ++round) {
        term.wait_for_pause();
        kill(term.pid(), SIGTSTP);
        std::this_thread::sleep_for(2ms);
        term.type("k");
        ASSERT_TRUE(term.wait_stopped()) << "round " << round;
        EXPECT_EQ(term.screen_so_far(), "") << "the key was echoed in round " << round;
        term.bring_to_foreground();
        ASSERT_TRUE(term.wait_continued());
        EXPECT_EQ(term.expect("Min = 0"), "Min = 0") << "the key did not end the pause in round " << round;
    }
}

// A SIGCONT that comes right after a stop signal cancels the stop, as the
// kernel cancels a pending one: the job must not be left stopped.
TEST(StopAndContinue, BackToBackLeaveTheProgramRunningInItsPause) {
    Terminal term;
    term.reach_pause_with("-2");
    for (int round = 0; round < 500; ++round) {
        // A job left stopped would be neither raw nor waiting in its pause.
        ASSERT_TRUE(term.wait_for_modes(Terminal::raw)) << "round " << round;
        ASSERT_TRUE(testing_support::wait_until_sleeping(term.pid())) << "left stopped in round " << round;
        kill(term.pid(), SIGTSTP);
        kill(term.pid(), SIGCONT);
    }
    expect_to_go_on(term);
}

// What the shell or the user sets while the program is stopped is what the
// terminal is left with, not the modes it had before the stop.
TEST(StopAndContinue, ModesSetWhileStoppedAreTheOnesGivenBack) {
    Terminal term;
    term.reach_pause_with("-2");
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

// With SIGCONT ignored by the parent, a pause still takes up raw mode again
// after an uncatchable stop.
TEST(StopAndContinue, AfterSigstopRawModeReturnsWithSigcontIgnored) {
    Terminal term({.ignore_sigcont = true});
    term.reach_pause_with("-2");
    kill(term.pid(), SIGSTOP);
    ASSERT_TRUE(term.wait_stopped());
    term.set_modes(term.initial_modes());  // as the shell puts its own back
    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_for_modes(Terminal::raw));
    expect_to_go_on(term);
}

}  // namespace
