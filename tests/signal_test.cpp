// Signals at a terminal: whatever ends or stops the program, the terminal
// gets its modes back and no result already produced is lost.
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <string>

namespace {

using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::quiet;
using testing_support::same_modes;
using testing_support::TempFile;
using testing_support::Terminal;

// A turn whose result goes to a file: the number and Enter, then the pause.
void type_number_and_reach_pause(Terminal& term, const std::string& number) {
    term.type(number + "\r");
    term.expect(number + "\r\n");
    term.wait_for_modes(Terminal::raw);
}

struct Ending {
    const char* name;
    int sig;
    bool typed_during_reading;  // Ctrl-C at the line being typed, else kill() at a pause
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndingSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingSignal, RestoresTheTerminalDeliversTheResultsAndEndsBySignal) {
    const Ending& ending = GetParam();
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    type_number_and_reach_pause(term, "-2");
    term.press_at_pause();
    if (ending.typed_during_reading) {
        term.type("12");  // a line half typed
        term.expect("12");
        term.type("\x03");
    } else {
        type_number_and_reach_pause(term, "5");
        kill(term.pid(), ending.sig);
    }
    term.expect_ended_by(ending.sig);
    EXPECT_EQ(output.read(), ending.typed_during_reading ? "Min = -2" : "Min = -2Min = -2");
}

const Ending endings[] = {
    {"InterruptAtPause", SIGINT, false}, {"TerminateAtPause", SIGTERM, false}, {"HangUpAtPause", SIGHUP, false},
    {"QuitAtPause", SIGQUIT, false},     {"CtrlCWhileTyping", SIGINT, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endings), testing_support::case_name);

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
    term.type("-2\r");
    term.expect("Min = -2");
    term.wait_for_modes(Terminal::raw);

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
    EXPECT_EQ(term.read_for(quiet), "");  // still in the pause
    term.press_at_pause();
    term.type("7\r");
    EXPECT_EQ(term.expect("Min = -2"), "7\r\nMin = -2");
}

const Stop stops[] = {
    {"TerminalStop", SIGTSTP},
    {"BackgroundRead", SIGTTIN},
    {"BackgroundWrite", SIGTTOU},
    {"UncatchableStop", SIGSTOP},
};

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringPause, ::testing::ValuesIn(stops), testing_support::case_name);

// A stop that lands after the pause last looked at its signals and before it
// waits (made certain by the tests' preload library), then SIGCONT: the pause
// must still see the SIGCONT and take up raw mode again.
TEST(StopBeforeThePauseWaits, IsSeenWhenContinued) {
    Terminal term({.environment = testing_support::with_faults({"DIAGMIN_STOP_BEFORE_KEY_WAIT=1"})});
    term.type("-2\r");
    term.expect("Min = -2");
    ASSERT_TRUE(term.wait_stopped());
    term.set_modes(term.initial_modes());  // as the shell does for a stopped job

    kill(term.pid(), SIGCONT);
    ASSERT_TRUE(term.wait_continued());
    term.wait_for_modes(Terminal::raw);
    term.press_at_pause();
    term.type("7\r");
    EXPECT_EQ(term.expect("Min = -2"), "7\r\nMin = -2");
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

// A console that goes away (hang-up, with SIGHUP ignored as under nohup)
// ends this and every later pause at once; the run completes.
TEST(HangUp, LaterPausesPassAndTheRunCompletes) {
    TempFile input(dialogue_input);
    TempFile output;
    Terminal term({.stdin_file = input.path(), .stdout_file = output.path(), .ignore_sighup = true});
    term.wait_for_modes(Terminal::raw);
    term.hang_up();
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
    EXPECT_EQ(output.read(), dialogue_output());
}

}  // namespace
