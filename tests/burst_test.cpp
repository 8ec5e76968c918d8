// Bytes that reach the terminal together with a pause's key (a paste, keys
// bunched together over a slow link): when standard input is that terminal
// they are typed input for the next reading, echoed and editable, with their
// control characters' meaning; otherwise they are keys for the next pauses.
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::quiet;
using testing_support::TempFile;
using testing_support::Terminal;

// Turn 1 read, its result shown, the program in the pause.
void reach_first_pause(Terminal& term) {
    term.type("-2\r");
    term.expect("Min = -2");
    term.wait_for_modes(Terminal::raw);
}

// In the pause of turn 5, so that the next number read goes on the diagonal
// and shows in the result.
void reach_pause_before_diagonal(Terminal& term) {
    term.type("1 1 1 1 1\r");
    for (int turn = 1; turn < 5; ++turn) {
        term.expect("Min = 0");
        term.press_at_pause("k", Terminal::Next::pause);
    }
    term.expect("Min = 0");
    term.wait_for_modes(Terminal::raw);
}

TEST(BurstAtPause, FollowingDigitsAreEchoedAndEditable) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("k-7");  // the key and the start of the next number, in one go
    EXPECT_EQ(term.expect("-7"), "-7");
    term.type(
        "\x7f"
        "3\r");  // Backspace: the 7 typed in the burst can be erased
    EXPECT_EQ(term.expect("Min = -3"), "\b \b3\r\nMin = -3");
}

TEST(BurstAtPause, CtrlCInTheBurstEndsTheProgramBySigint) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.type("-2\r");
    term.wait_for_modes(Terminal::raw);
    term.type("k\x03");
    term.expect_ended_by(SIGINT);
    EXPECT_EQ(output.read(), "Min = -2");
}

TEST(BurstAtPause, CtrlDInTheBurstEndsOneReadingOnly) {
    Terminal term;
    reach_first_pause(term);
    term.type("k\x04");
    EXPECT_EQ(term.expect("Min = -2"), "Min = -2");  // turn 2 found end of input at once
    term.press_at_pause();
    EXPECT_EQ(term.read_for(quiet), "");  // turn 3 waits for typing
    term.type("5\r");
    EXPECT_EQ(term.expect("Min = -2"), "5\r\nMin = -2");
}

// With the numbers from a file, what follows the key is keys for the pauses
// to come, taken one each and never shown.
TEST(BurstAtPause, WithInputFromAFileTheBytesAreTheNextPausesKeys) {
    TempFile numbers(testing_support::dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    term.expect("Min = 0");
    term.wait_for_modes(Terminal::raw);
    term.type("kxy");
    EXPECT_EQ(term.expect("Min = 0Min = 0Min = 0"), "Min = 0Min = 0Min = 0");
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.read_for(quiet), "");  // turn 4 waits for a key of its own
}

// A byte that cannot continue the key (a Latin-1 é read as the start of a
// UTF-8 character) is not swallowed with it: it is the next key, or typed
// input when standard input is the terminal.
TEST(BurstAtPause, AByteThatCannotContinueTheKeyIsTheNextKey) {
    TempFile numbers(testing_support::dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    term.expect("Min = 0");
    term.wait_for_modes(Terminal::raw);
    term.type("\xe9x");  // two keys: turns 1 and 2 end their pauses
    EXPECT_EQ(term.expect("Min = 0Min = 0"), "Min = 0Min = 0");
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.read_for(quiet), "");  // turn 3 waits for a key of its own
}

TEST(BurstAtPause, AByteThatCannotContinueTheKeyIsTypedInput) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("\xe9-5\r");
    EXPECT_EQ(term.expect("Min = -5"), "-5\r\nMin = -5");
}

// A kernel that refuses to take the bytes back: they are shown as typed and
// reach the next reading as they are, so nothing typed is invisible.
TEST(BurstAtPause, RefusedByTheKernelTheBytesAreShownAndRead) {
    Terminal term({.environment = testing_support::with_faults({"DIAGMIN_REFUSE_TIOCSTI=1"})});
    reach_pause_before_diagonal(term);
    term.type("k-7");
    EXPECT_EQ(term.expect("-7"), "-7");
    term.wait_for_modes(Terminal::cooked);
    term.type("2\r");
    EXPECT_EQ(term.expect("Min = -72"), "2\r\nMin = -72");
}

// Refused, an Enter among the bytes still ends the line it is shown to end.
TEST(BurstAtPause, RefusedByTheKernelEnterStillEndsTheNumber) {
    Terminal term({.environment = testing_support::with_faults({"DIAGMIN_REFUSE_TIOCSTI=1"})});
    reach_pause_before_diagonal(term);
    term.type("k-7\r");
    EXPECT_EQ(term.expect("Min = -7"), "-7\r\nMin = -7");
}

}  // namespace
