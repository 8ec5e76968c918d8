// The Windows program at a terminal under Wine: what Wine's console can show.
//
// Wine's console keeps the terminal raw for the whole run and does the line
// editing itself, so a pause cannot be told from a reading by the terminal's
// modes: these tests watch the screen alone. Where they count pauses, all
// sixteen numbers are typed first, on one line, so that every key typed
// after it goes to a pause. (With standard input from a file, Wine's console
// does not read the terminal at all: the keys never reach it.)
// Wine's console draws with escape sequences of its own; the cursor's are
// left out before comparing. Every wait is for something to show or for the
// program and its console to be asleep, never for a time to pass.
#include "support/child.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using testing_support::exit_code;
using testing_support::TempFile;
using testing_support::Terminal;

// The bound of every wait, far above what a run needs: Wine's first start
// in a fresh prefix is slow, the more so on a small machine with other work.
constexpr std::chrono::milliseconds bound = std::chrono::seconds{60};

// The screen without the cursor being hidden and shown around each write.
std::string visible(std::string screen) {
    for (const std::string_view cursor : {"\x1b[?25l", "\x1b[?25h"}) {
        for (auto at = screen.find(cursor); at != std::string::npos; at = screen.find(cursor, at)) {
            screen.erase(at, cursor.size());
        }
    }
    return screen;
}

// Whether the program ends within the bound; says what the screen showed
// when it does not.
::testing::AssertionResult ends(Terminal& term) {
    if (term.ends_within(bound)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not end; the screen showed \""
                                         << visible(term.read_for({})) << '"';
}

// Wine gives the terminal its modes back in a process of its own, which may
// do so after the program has ended: whether, within the bound, the terminal
// has the modes it had before the program started.
::testing::AssertionResult modes_given_back(const Terminal& term) {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::scaled(bound);
    for (;;) {
        const termios now = term.modes();
        const termios& before = term.initial_modes();
        if (testing_support::same_modes(now, before)) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure()
                   << std::hex << "the terminal's modes: iflag " << now.c_iflag << " for " << before.c_iflag
                   << ", oflag " << now.c_oflag << " for " << before.c_oflag << ", lflag " << now.c_lflag << " for "
                   << before.c_lflag;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
}

int count_results(const std::string& screen) {
    int count = 0;
    for (auto at = screen.find("Min = "); at != std::string::npos; at = screen.find("Min = ", at + 1)) ++count;
    return count;
}

// Wine's console takes the terminal some time after the start: what is
// typed before then is the terminal's own to echo and edit.
class WineConsole : public Terminal {
public:
    explicit WineConsole(std::optional<std::string> stdout_file = {})
        : Terminal({.stdout_file = std::move(stdout_file), .environment = {"TERM=xterm"}}) {
        if (!wait_for_modes(raw, bound)) {
            ADD_FAILURE() << "Wine's console never took the terminal; the screen showed \"" << visible(read_for({}))
                          << '"';
        }
    }
};

// The program started, every reading done and the first pause waiting.
void type_every_number(Terminal& term) {
    term.type("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\r");
    term.expect("Min = 0", bound);
}

// Types `keys` at a pause, and checks that they end exactly `count` pauses:
// that many results come, and no further one before the program and its
// console are asleep, waiting for the next key.
void expect_pauses_ended(Terminal& term, std::string_view keys, int count) {
    term.type(keys);
    for (int ended = 0; ended < count; ++ended) term.expect("Min = ", bound);
    EXPECT_EQ(count_results(visible(term.read_until_asleep(bound))), 0) << "more pauses ended than keys were typed";
}

TEST(WineTerminal, AKeyAtAPauseIsNotShownAndTypingIs) {
    WineConsole term;
    term.type("-12\r");
    EXPECT_EQ(visible(term.expect("Min = -12", bound)), "-12\r\r\nMin = -12");
    EXPECT_EQ(visible(term.read_until_asleep(bound)), "");  // waiting for the key
    term.type("x");
    term.type(
        "-2\x7f"
        "5\r");  // line editing: the 2 rubbed out
    const std::string screen = visible(term.expect("Min = -12", bound));
    EXPECT_EQ(screen.find('x'), std::string::npos) << screen;
    for (int turn = 3; turn <= 16; ++turn) {
        term.type("k");
        term.type("1\r");
        term.expect("Min = -12", bound);
    }
    term.type("k");
    ASSERT_TRUE(ends(term));
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
}

struct KeyCase {
    const char* name;
    const char* bytes;  // what the terminal sends for the key
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class WineKey : public ::testing::TestWithParam<KeyCase> {};

// The console reports a modifier as a key of its own before the key, and
// every key twice, pressed and released: only the key pressed counts.
TEST_P(WineKey, EndsOnePause) {
    WineConsole term;
    type_every_number(term);
    expect_pauses_ended(term, GetParam().bytes, 1);
    expect_pauses_ended(term, "k", 1);  // the next pause waited for its own key
}

const KeyCase keys[] = {
    {"Letter", "a"},
    {"CapitalLetter", "A"},
    {"Arrow", "\x1b[D"},
    {"FunctionKey", "\x1bOP"},
    {"ShiftArrow", "\x1b[1;2A"},
    {"CtrlArrow", "\x1b[1;5C"},
    {"AltArrow", "\x1b[1;3B"},
    {"Delete", "\x1b[3~"},
    // A character as a person sees it, however many UTF-16 units it is.
    {"LatinLetter", "\xc3\xa9"},
    {"Emoji", "\xf0\x9f\x98\x80"},
    {"HeartWithSelector", "\xe2\x9d\xa4\xef\xb8\x8f"},
    {"Flag", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"},
    {"SkinTone", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
    {"FamilyJoined", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
    {"CombiningAccent", "e\xcc\x81"},
};

INSTANTIATE_TEST_SUITE_P(Keys, WineKey, ::testing::ValuesIn(keys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WineTerminal, KeysTypedAheadAreTakenOnePerPause) {
    WineConsole term;
    type_every_number(term);
    expect_pauses_ended(term, "abc\x1b[A", 4);
    // A key without a character, then characters of one unit and of several.
    expect_pauses_ended(term, "\x1b[Da\x1b[D\xf0\x9f\x98\x80", 4);
    expect_pauses_ended(term, "k", 1);
}

TEST(WineTerminal, TheTerminalsModesComeBackAfterTheRun) {
    WineConsole term;
    type_every_number(term);
    term.type(std::string(16, 'k'));
    ASSERT_TRUE(ends(term));
    EXPECT_EQ(exit_code(term.wait_exit()), 0);
    EXPECT_TRUE(modes_given_back(term));
}

struct EventCase {
    const char* name;
    const char* typed;  // before the event: the last reading or pause is still waiting
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class WineControlEvent : public ::testing::TestWithParam<EventCase> {};

// Wine's console leaves the terminal's ISIG on, so Ctrl-C is the terminal's
// SIGINT, which Wine hands on as the console's Ctrl-C event wherever the
// program waits: while a line is typed, as on Windows, and at a pause too,
// as Ctrl-Break or the window closing is there. That Ctrl-C is a key at a
// pause, Wine cannot show.
TEST_P(WineControlEvent, WritesTheResultsSoFarAndEnds) {
    const TempFile output;
    WineConsole term(output.path());
    term.type(GetParam().typed);  // typed ahead: each key goes to its own pause
    // With standard output to a file Wine's console shows nothing, not even
    // the echo: the program and its console asleep, with every key typed
    // taken, show that the last reading or pause waits.
    term.read_until_asleep(bound);
    term.type("\x03");
    EXPECT_TRUE(ends(term));
    EXPECT_EQ(output.read(), "Min = -5Min = -5");
}

const EventCase events[] = {
    {"WhileALineIsTyped", "-5\rk2\rk3"},
    {"AtAPause", "-5\rk2\r"},
};

INSTANTIATE_TEST_SUITE_P(Events, WineControlEvent, ::testing::ValuesIn(events),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
