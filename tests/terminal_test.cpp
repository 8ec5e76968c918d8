// The program at a real terminal: a pseudo-terminal that is its controlling
// terminal, typed at as a person would.
#include "support/terminal.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::TempFile;
using testing_support::Terminal;
using testing_support::TerminalKey;

// One turn typed at the terminal: the number and Enter, the result, the key.
// Returns what the screen showed up to the key.
std::string play_turn(Terminal& term, std::string_view number, std::string_view key = "k") {
    std::string screen = term.reach_pause_with(number);
    term.press_at_pause(key);
    return screen;
}

TEST(AtTerminal, EchoesTypingShowsTheResultAndHidesThePauseKey) {
    Terminal term;

    // The line's echo, then the result, all before any key is pressed.
    EXPECT_EQ(term.reach_pause_with("7"), "7\r\nMin = 0");
    EXPECT_EQ(term.screen_once_waiting(), "");  // waiting for the key
    term.press_at_pause("x");
    EXPECT_EQ(play_turn(term, "1"), "1\r\nMin = 0");  // no x: the key was not echoed

    for (int turn = 3; turn <= 15; ++turn) play_turn(term, "2");
    EXPECT_EQ(play_turn(term, "2"), "2\r\nMin = 2");
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

TEST(AtTerminal, FourNumbersOnOneLineEachWaitForTheirOwnKey) {
    Terminal term;
    term.type("1 2 3 4\r");
    EXPECT_EQ(term.expect("Min = 0"), "1 2 3 4\r\nMin = 0");
    for (int turn = 2; turn <= 4; ++turn) {
        term.wait_for_modes(Terminal::raw);
        EXPECT_EQ(term.screen_once_waiting(), "") << "turn " << turn << " did not wait for its key";
        term.press_at_pause(" ", Terminal::Next::pause);
        EXPECT_EQ(term.expect("Min = 0"), "Min = 0");
    }
    term.press_at_pause(" ");
    EXPECT_EQ(term.screen_once_waiting(), "");  // turn 5 waits for a new line
}

TEST(AtTerminal, EndOfFileEndsOneReadingOnly) {
    Terminal term;
    term.type("\x04");  // Ctrl-D on an empty line
    term.expect("Min = 0");
    term.press_at_pause();
    EXPECT_EQ(term.screen_once_waiting(), "");  // the next reading waits for typing
    for (int turn = 2; turn <= 5; ++turn) play_turn(term, "1");
    EXPECT_EQ(play_turn(term, "-3"), "-3\r\nMin = -3");
}

// Turns `first_turn` to 5 read 1, turn 6 puts -3 on the diagonal. A byte
// left over from an earlier key would have made turn 2 fail, and all after it.
void expect_readings_untouched_from(Terminal& term, int first_turn) {
    for (int turn = first_turn; turn <= 5; ++turn) play_turn(term, "1");
    EXPECT_EQ(term.reach_pause_with("-3"), "-3\r\nMin = -3");
}

// Any key ends a pause, whole: control keys are keys, and nothing of a key of
// several bytes is left over to turn up as typed input in the next reading.
class PauseKeyTest : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(PauseKeyTest, EndsThePauseAndLeavesTheNextReadingAlone) {
    Terminal term;
    play_turn(term, "1", GetParam().bytes);
    expect_readings_untouched_from(term, 2);
}

// The keys of each terminal are in TerminalKeyAtPause below.
const TerminalKey pause_keys[] = {
    {"CtrlC", "\x03"}, {"CtrlZ", "\x1a"},   {"CtrlBackslash", "\x1c"}, {"CtrlS", "\x13"},
    {"Enter", "\r"},   {"LoneEsc", "\x1b"}, {"AltX", "\x1bx"},         {"Utf8Character", "\xc3\xa9"},
};

INSTANTIATE_TEST_SUITE_P(Keys, PauseKeyTest, ::testing::ValuesIn(pause_keys), testing_support::case_name);

// Each terminal's keys at a pause: the key counts once, and the pause ends
// at its last byte without waiting to see whether more follows. What is
// typed `typing_gap` later, well inside the 40 ms a lone Esc waits for the
// rest of a key, must belong to what comes next and not to the key.
constexpr auto typing_gap = std::chrono::milliseconds(20);

class TerminalKeyAtPause : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(TerminalKeyAtPause, CountsOnceWithInputFromAFile) {
    TempFile numbers(dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    term.expect("Min = 0");
    term.press_at_pause(GetParam().bytes, Terminal::Next::pause);
    std::this_thread::sleep_for(typing_gap);
    term.type("z");
    EXPECT_EQ(term.expect("Min = 0"), "Min = 0");  // turn 2: the key ended pause 1
    EXPECT_EQ(term.expect("Min = 0"), "Min = 0");  // turn 3: z ended pause 2
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.screen_once_waiting(), "");  // pause 3 waits: nothing of the key was left over
}

TEST_P(TerminalKeyAtPause, CountsOnceWithInputFromTheTerminal) {
    Terminal term;
    term.type("1\r");
    term.expect("Min = 0");
    term.press_at_pause(GetParam().bytes, Terminal::Next::pause);
    std::this_thread::sleep_for(typing_gap);
    // A line feed, not Enter's carriage return: should the line reach the
    // terminal before its modes are cooked again, it ends the line all the
    // same, and the result shows either way.
    term.type("1\n");
    term.expect("Min = 0");
    ASSERT_FALSE(HasFailure()) << "the key took the line typed after it, or left bytes for it";
    term.press_at_pause();
    expect_readings_untouched_from(term, 3);
}

// Typed ahead, with the line before it, while standard input is the
// terminal: the pause takes the whole key from what was typed before it, and
// the next reading gets what follows.
TEST_P(TerminalKeyAtPause, CountsOnceTypedBeforeThePause) {
    Terminal term;
    term.type("1\r" + std::string(GetParam().bytes) + "1\r");
    term.expect("Min = 0");
    // The pause needs no key typed now; then turn 2 has read the 1 typed
    // ahead, and its pause waits.
    term.expect("Min = 0");
    term.press_at_pause();
    ASSERT_FALSE(HasFailure()) << "the key was not taken whole from what was typed ahead";
    expect_readings_untouched_from(term, 3);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeyAtPause, ::testing::ValuesIn(testing_support::terminal_keys),
                         testing_support::case_name);
INSTANTIATE_TEST_SUITE_P(CharactersAndReports, TerminalKeyAtPause,
                         ::testing::ValuesIn(testing_support::characters_and_reports), testing_support::case_name);

// Ctrl-D typed ahead after a pause's key, with the line before it: it ends
// the next reading only, as when typed after the pause.
TEST(EndOfFileTypedAhead, EndsTheNextReadingOnly) {
    Terminal term;
    term.type("1\rk\x04");
    term.expect("Min = 0");
    EXPECT_EQ(term.expect("Min = 0"), "Min = 0");  // turn 2, at once
    term.press_at_pause();
    expect_readings_untouched_from(term, 3);
}

// A second one was typed before the next pause too, which takes it as its
// key; the reading after it waits for typing.
TEST(EndOfFileTypedAhead, ASecondIsTheNextPausesKey) {
    Terminal term;
    term.type("1\rk\x04\x04");
    term.expect("Min = 0");
    EXPECT_EQ(term.expect("Min = 0"), "Min = 0");  // turn 2, at once
    EXPECT_EQ(term.screen_once_waiting(), "");
    EXPECT_TRUE(Terminal::cooked(term.modes())) << "turn 3 is not waiting for typing";
    expect_readings_untouched_from(term, 3);
}

struct LeftCase {
    const char* name;
    bool from_a_file;   // standard input, else the terminal
    int turns_played;   // each with its number and key
    const char* typed;  // ahead: the rest of the turns and then a command
    const char* left;   // for the next reader: the command
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

int occurrences(const std::string& text, std::string_view of) {
    int count = 0;
    for (auto at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++count;
    return count;
}

class TypedAheadOfTheEnd : public ::testing::TestWithParam<LeftCase> {};

// Typed ahead at the last pause, beyond its key: the next program (a shell)
// gets all of it, as it would have had the pause read its key alone, and it
// shows once: typed at a reading, as the terminal echoed it then; typed at
// the pause, as it goes back.
TEST_P(TypedAheadOfTheEnd, WhatFollowsTheLastKeyIsLeftForTheNextReaderAndShownOnce) {
    const LeftCase& c = GetParam();
    const TempFile numbers(dialogue_input);
    Terminal term(c.from_a_file ? Terminal::Options{.stdin_file = numbers.path()} : Terminal::Options{});
    for (int turn = 1; turn <= c.turns_played; ++turn) {
        if (c.from_a_file) {
            // The result shows once the pause before it has ended: the key
            // goes to the pause that follows it.
            term.expect("Min = ");
            term.press_at_pause("k", Terminal::Next::pause);
        } else {
            play_turn(term, "1");
        }
    }
    if (c.from_a_file) {
        term.expect("Min = 3");
        term.wait_for_pause();
    }
    term.screen_so_far();
    term.type(c.typed);
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
    EXPECT_EQ(term.left_for_the_next_reader(), c.left);
    const std::string command(c.left, std::strlen(c.left) - 1);
    EXPECT_EQ(occurrences(term.screen_so_far(), command), 1);
}

INSTANTIATE_TEST_SUITE_P(Turns, TypedAheadOfTheEnd,
                         ::testing::Values(LeftCase{"OneTurn", false, 15, "1\rkecho hi\r", "echo hi\n"},
                                           LeftCase{"TwoTurns", false, 14, "1\rk1\rkecho hi\r", "echo hi\n"},
                                           LeftCase{"KeysFromAFile", true, 15, "kls\r", "ls\n"}),
                         testing_support::case_name);

// A key of several bytes typed ahead behind another key is one key, of
// whatever kind: typed ahead of a reading, at a pause, and with standard
// input from a file. The readings fail on the x typed first, so each pause
// that ends shows a result at once.
class TypedAheadBehindAKey : public ::testing::TestWithParam<TerminalKey> {};

// Waits until `results` more results have come and the pause after them
// waits for a key of its own.
void expect_results_then_a_waiting_pause(Terminal& term, int results) {
    for (int result = 1; result <= results; ++result) term.expect("Min = 0");
    term.wait_for_pause();
    EXPECT_EQ(term.screen_once_waiting(), "") << "more pauses ended than keys were typed";
}

TEST_P(TypedAheadBehindAKey, IsOneKeyTypedAheadOfAReading) {
    Terminal term;
    term.type("x\ra" + std::string(GetParam().bytes));
    expect_results_then_a_waiting_pause(term, 3);  // turn 1, then a and the key end a pause each
}

TEST_P(TypedAheadBehindAKey, IsOneKeyTypedAtAPause) {
    Terminal term;
    term.reach_pause_with("x");
    term.type("ab" + std::string(GetParam().bytes));
    expect_results_then_a_waiting_pause(term, 3);
}

TEST_P(TypedAheadBehindAKey, IsOneKeyWithInputFromAFile) {
    const TempFile numbers(dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    term.expect("Min = 0");
    term.wait_for_pause();
    term.type("ab" + std::string(GetParam().bytes));
    expect_results_then_a_waiting_pause(term, 3);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TypedAheadBehindAKey, ::testing::ValuesIn(testing_support::terminal_keys),
                         testing_support::case_name);
INSTANTIATE_TEST_SUITE_P(CharactersAndReports, TypedAheadBehindAKey,
                         ::testing::ValuesIn(testing_support::characters_and_reports), testing_support::case_name);

// What no one typed among keys typed ahead (a paste's markers, a mouse
// button's release) is no key, of a reading's or of a pause's.
INSTANTIATE_TEST_SUITE_P(NoKeystrokes, TypedAheadBehindAKey,
                         ::testing::Values(TerminalKey{"APastedLetter", "\x1b[200~b\x1b[201~"},
                                           TerminalKey{"AClick", "\x1b[<0;10;5M\x1b[<0;10;5m"}),
                         testing_support::case_name);

struct AheadCase {
    const char* name;
    const char* typed;                   // at the first reading, before any pause
    int results;                         // that come at once
    bool pause_waits;                    // next, else a reading
    bool end_of_file_undefined = false;  // as after `stty eof undef`
    cc_t end_of_line = _POSIX_VDISABLE;  // as after `stty eol ^I`
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class TypedAhead : public ::testing::TestWithParam<AheadCase> {};

// Lines and keys typed ahead of several turns are taken as if each had
// waited for its turn: a reading gets a whole line, a pause a key, and what
// is neither (a paste's markers) is left out.
TEST_P(TypedAhead, IsTakenAsIfTypedInTurn) {
    const AheadCase& c = GetParam();
    Terminal term;
    termios modes = term.initial_modes();
    if (c.end_of_file_undefined) modes.c_cc[VEOF] = _POSIX_VDISABLE;
    modes.c_cc[VEOL] = c.end_of_line;
    term.set_modes(modes);
    term.type(c.typed);
    term.expect("Min = 0");  // after the echo of all that was typed
    for (int turn = 2; turn <= c.results; ++turn) EXPECT_EQ(term.expect("Min = 0"), "Min = 0") << "turn " << turn;
    if (c.pause_waits) term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.screen_once_waiting(), "") << "more results than turns typed";
    EXPECT_EQ(Terminal::raw(term.modes()), c.pause_waits);
}

INSTANTIATE_TEST_SUITE_P(Turns, TypedAhead,
                         ::testing::Values(
                             // The reading fails on the letter and holds the rest of its line;
                             // the next pause waits for a key of its own.
                             AheadCase{"ALineAReadingFailsOn", "1\rkx\r", 2, true},
                             AheadCase{"ALineOfLetters", "1\rkxy\r", 2, true},
                             // After digits, an end-of-file character ends their line, not the
                             // input: the reading waits for the number to go on.
                             AheadCase{"EndOfFileAfterADigit", "1\rk2\x04", 1, false},
                             AheadCase{"EndOfFileAfterDigits", "1\rk23\x04", 1, false},
                             AheadCase{"APastedKey", "1\r\x1b[200~k\x1b[201~", 1, false},
                             AheadCase{"APasteAfterTheKey", "1\rk\x1b[200~2\r\x1b[201~", 2, true},
                             AheadCase{"LinesWithEndOfFileUndefined", "1\rk2\rk3\rk", 3, false, true},
                             AheadCase{"LinesEndedByAnotherLineEnd", "1\tk2\tk3\tk", 3, false, false, '\t'}),
                         testing_support::case_name);

// Lines and keys typed ahead of several turns: each pause takes its key and
// each reading its line, as if each had waited for its turn.
TEST(AtTerminal, LinesAndKeysTypedAheadAreTakenInTurn) {
    Terminal term;
    term.type("1\ra1\r\x1b[A1\rb");
    term.expect("Min = 0");  // after the echo of all that was typed
    for (int turn = 2; turn <= 3; ++turn) EXPECT_EQ(term.expect("Min = 0"), "Min = 0") << "turn " << turn;
    EXPECT_EQ(term.screen_once_waiting(), "");
    EXPECT_TRUE(Terminal::cooked(term.modes())) << "turn 4 is not waiting for typing";
    expect_readings_untouched_from(term, 4);
}

TEST(AtTerminal, KeysTypedAheadAreTakenOnePerPause) {
    Terminal term;
    term.type("1 2 3\r");
    term.expect("Min = 0");
    term.press_at_pause("\x1b[Ab", Terminal::Next::pause);  // an arrow, then a letter typed ahead
    term.expect("Min = 0");
    term.expect("Min = 0");  // the letter ended the pause of turn 2
    term.wait_for_modes(Terminal::raw);
    EXPECT_EQ(term.screen_once_waiting(), "");  // turn 3 waits for a key of its own
}

TEST(AtTerminal, ThePauseReadsTheTerminalWhenInputComesFromAFile) {
    TempFile numbers(dialogue_input);
    Terminal term({.stdin_file = numbers.path()});
    for (int turn = 1; turn <= 16; ++turn) {
        EXPECT_EQ(term.expect("Min = "), "Min = ");
        term.wait_for_modes(Terminal::raw);
        EXPECT_EQ(term.screen_once_waiting(), turn < 16 ? "0" : "3") << "turn " << turn << " did not wait for its key";
        // The next result is written only after this pause has ended, so
        // the raw modes seen next belong to the next pause.
        term.press_at_pause("k", Terminal::Next::pause);
    }
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
    EXPECT_TRUE(testing_support::same_modes(term.modes(), term.initial_modes()));
}

// With standard input closed every reading finds end of input, and the
// pauses still read the terminal.
TEST(AtTerminal, ClosedStandardInputIsEndOfInputNotTheTerminal) {
    Terminal term({.close_stdin = true});
    for (int turn = 1; turn <= 16; ++turn) {
        EXPECT_EQ(term.expect("Min = 0"), "Min = 0") << "turn " << turn;
        term.press_at_pause("k", Terminal::Next::pause);
    }
    const int status = term.wait_exit();
    EXPECT_EQ(exit_code(status), 0) << status;
}

// A click is a press and a release: the press ends the pause, and the
// release, come with it, is no typed input.
TEST(AtTerminal, AMouseReleaseThatComesWithTheKeyIsNoTypedInput) {
    Terminal term;
    term.reach_pause_with("1 1 1 1 1");
    for (int turn = 2; turn <= 5; ++turn) {
        term.press_at_pause("k", Terminal::Next::pause);
        term.expect("Min = 0");
    }
    term.press_at_pause("\x1b[<0;10;5M\x1b[<0;10;5m");
    EXPECT_EQ(term.reach_pause_with("-3"), "-3\r\nMin = -3");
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
