// Bytes that reach the terminal together with a pause's key (a paste, keys
// bunched together over a slow link): when standard input is that terminal
// they are typed input for the next reading, echoed and editable, with their
// control characters' meaning; otherwise they are keys for the next pauses.
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/results.h"
#include "support/terminal.h"
#include "support/time_bound.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::TempFile;
using testing_support::Terminal;

// In the pause of turn 5, so that the next number read goes on the diagonal
// and shows in the result.
void reach_pause_before_diagonal(Terminal& term) {
    term.reach_pause_with("1 1 1 1 1");
    for (int turn = 2; turn <= 5; ++turn) {
        term.press_at_pause("k", Terminal::Next::pause);
        term.expect("Min = 0");
    }
    term.wait_for_pause();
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

// At the end of the pause numbered `pause`, the program is taken off the
// processor between its last read and the user's modes, long enough that
// what the test types meanwhile arrives there.
std::vector<std::string> slow_end_of_pause(int pause) {
    return testing_support::with_faults(
        {"DIAGMIN_SLOW_COOKED_MS=" + std::to_string(testing_support::scaled(1s).count()),
         "DIAGMIN_SLOW_COOKED_AT=" + std::to_string(pause)});
}

// Within the end of the pause, well before it is over.
void type_as_the_pause_ends(Terminal& term, std::string_view key, std::string_view then) {
    term.type(key);
    std::this_thread::sleep_for(testing_support::scaled(300ms));
    term.type(then);
}

// What arrives as the pause gives the modes back is typed input too, as if
// typed after the pause; not a line that the reading takes unseen.
TEST(BurstAtPause, DigitsArrivingAsThePauseEndsAreEchoedAndEditable) {
    Terminal term({.environment = slow_end_of_pause(5)});
    reach_pause_before_diagonal(term);
    type_as_the_pause_ends(term, "k", "-7");
    EXPECT_EQ(term.expect("-7"), "-7");
    term.type(
        "\x7f"
        "3\r");
    EXPECT_EQ(term.expect("Min = -3"), "\b \b3\r\nMin = -3");
}

// At the last pause, the shell gets it, shown once.
TEST(BurstAtPause, ACommandArrivingAsTheLastPauseEndsIsTheShellsAndShownOnce) {
    const TempFile numbers(testing_support::dialogue_input);
    Terminal term({.stdin_file = numbers.path(), .environment = slow_end_of_pause(16)});
    for (int turn = 1; turn < 16; ++turn) {
        term.expect("Min = ");
        term.press_at_pause("k", Terminal::Next::pause);
    }
    term.expect("Min = 3");
    term.wait_for_pause();
    type_as_the_pause_ends(term, "k", "ls\r");
    EXPECT_EQ(testing_support::exit_code(term.wait_exit()), 0);
    EXPECT_EQ(term.left_for_the_next_reader(), "ls\n");
    EXPECT_EQ(term.screen_so_far(), "ls\r\n");
}

TEST(BurstAtPause, CtrlCInTheBurstEndsTheProgramBySigint) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.reach_pause_with("-2");
    term.type("k\x03");
    term.expect_ended_by(SIGINT);
    EXPECT_EQ(output.read(), "Min = -2");
}

TEST(BurstAtPause, CtrlDInTheBurstEndsOneReadingOnly) {
    Terminal term;
    term.reach_pause_with("-2");
    term.type("k\x04");
    EXPECT_EQ(term.expect("Min = -2"), "Min = -2");  // turn 2 found end of input at once
    term.press_at_pause();
    EXPECT_EQ(term.screen_once_waiting(), "");  // turn 3 waits for typing
    term.type("5\r");
    EXPECT_EQ(term.expect("Min = -2"), "5\r\nMin = -2");
}

// A byte that cannot continue the key (a Latin-1 é read as the start of a
// UTF-8 character) is not swallowed with it: it is typed input when standard
// input is the terminal (and the next key when it is not: below).
TEST(BurstAtPause, AByteThatCannotContinueTheKeyIsTypedInput) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("\xe9-5\r");
    EXPECT_EQ(term.expect("Min = -5"), "-5\r\nMin = -5");
}

// A paste longer than the terminal's input queue holds: what goes back is its
// start, in order, and the rest is lost.
TEST(BurstAtPause, APasteLongerThanTheQueueGivesBackItsStartInOrder) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("k-7 " + testing_support::repeated("5 ", 3000));
    term.expect("-7 5 5");
    term.wait_for_modes(Terminal::cooked);
    term.type("\r");
    term.expect("Min = -7");
}

// With bracketed paste left on by a program before, a paste comes between
// two markers: they are never a key and never typed input; what lies between
// them is text, as if typed, its first character the key when the paste is
// what ends the pause.
TEST(BurstAtPause, APasteAfterTheKeyIsTypedTextWithoutItsMarkers) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("k\x1b[200~-7\x1b[201~");
    EXPECT_EQ(term.expect("-7"), "-7");
    term.wait_for_modes(Terminal::cooked);
    term.type("\r");
    EXPECT_EQ(term.expect("Min = -7"), "\r\nMin = -7");
}

TEST(BurstAtPause, APasteThatEndsThePauseGivesTheKeyAndTheRestAsText) {
    Terminal term;
    reach_pause_before_diagonal(term);
    term.type("\x1b[200~x-5\r\x1b[201~");
    EXPECT_EQ(term.expect("Min = -5"), "-5\r\nMin = -5");
}

// With the numbers from a file, what comes with the key is keys for the
// pauses to come, taken one each and never shown; what no one typed (a
// paste's markers, a mouse button's release) is no key.
struct TypedAhead {
    const char* name;
    const char* keys;  // typed at once at the first pause
    int pauses;        // how many of them end
};

void PrintTo(const TypedAhead& t, std::ostream* os) { *os << t.name; }

class WithInputFromAFile : public ::testing::TestWithParam<TypedAhead> {};

TEST_P(WithInputFromAFile, TheKeysEndOnePauseEach) {
    TempFile numbers(testing_support::dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    term.expect("Min = 0");
    term.wait_for_modes(Terminal::raw);
    term.type(GetParam().keys);
    const std::string shown = testing_support::repeated("Min = 0", static_cast<std::size_t>(GetParam().pauses));
    EXPECT_EQ(term.expect(shown), shown);
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.screen_once_waiting(), "");  // the next pause waits for a key of its own
}

const TypedAhead typed_ahead[] = {
    {"ThreeKeys", "kxy", 3},
    {"ALatin1LeadAndALetter", "\xe9x", 2},
    {"APasteOfTwoLetters", "\x1b[200~ab\x1b[201~", 2},
    {"AMouseClick", "\x1b[<0;10;5M\x1b[<0;10;5m", 1},
};

INSTANTIATE_TEST_SUITE_P(BurstAtPause, WithInputFromAFile, ::testing::ValuesIn(typed_ahead),
                         testing_support::case_name);

// A kernel that refuses to take the bytes back: they are shown as typed and
// reach the next reading as they are, so nothing typed is invisible; an
// Enter among them still ends the line it is shown to end.
struct Refused {
    const char* name;
    const char* burst;  // the key and what came with it
    const char* shown;  // on the screen then
    const char* after;  // typed once the terminal is cooked again ("": nothing)
    const char* then;   // on the screen after that
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class RefusedByTheKernel : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedByTheKernel, TheBytesAreShownAndRead) {
    const Refused& refused = GetParam();
    Terminal term({.environment = testing_support::with_faults({"DIAGMIN_REFUSE_TIOCSTI=1"})});
    reach_pause_before_diagonal(term);
    term.type(refused.burst);
    EXPECT_EQ(term.expect(refused.shown), refused.shown);
    if (*refused.after == '\0') return;
    term.wait_for_modes(Terminal::cooked);
    term.type(refused.after);
    EXPECT_EQ(term.expect(refused.then), refused.then);
}

const Refused refusals[] = {
    {"DigitsJoinTheNextLine", "k-7", "-7", "2\r", "2\r\nMin = -72"},
    {"EnterStillEndsTheNumber", "k-7\r", "-7\r\nMin = -7", "", ""},
};

INSTANTIATE_TEST_SUITE_P(BurstAtPause, RefusedByTheKernel, ::testing::ValuesIn(refusals), testing_support::case_name);

}  // namespace
