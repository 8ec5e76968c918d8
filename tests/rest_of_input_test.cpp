// A shell script that reads on from the same file after the program, as in
// `{ diagmin; cat; } < file`, gets exactly what the readings did not use:
// the byte that ended the last number or made a reading fail included, the
// carriage returns dropped before it not.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/fault_injection.h"
#include "support/results.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <string>

namespace {

using testing_support::dialogue_input;
using testing_support::repeated;
using testing_support::run_batch;
using testing_support::TempFile;
using testing_support::Terminal;

struct RestCase {
    std::string name;
    std::string input;
    std::string rest;
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class RestOfInput : public ::testing::TestWithParam<RestCase> {};

TEST_P(RestOfInput, IsLeftForTheNextReader) {
    const auto run = run_batch(GetParam().input, {.read_rest_of_input = true});
    EXPECT_EQ(testing_support::exit_code(run.wait_status), 0);
    EXPECT_EQ(run.rest_of_input, GetParam().rest);
}

const std::string sixteen_ones = repeated("1 ", 15) + "1";
const std::string long_tail(std::size_t{300} * 1024, 'z');  // beyond any one read of the input

const RestCase rest_cases[] = {
    {"AfterSixteenNumbers", dialogue_input + "rest\nof it\n", "\nrest\nof it\n"},
    {"FromTheLetterAReadingFailedOn", "1 2 x 3 4", "x 3 4"},
    {"OfAFileLargerThanTheBuffer", sixteen_ones + " " + long_tail, " " + long_tail},
    {"AfterWhiteSpaceLargerThanTheBuffer", std::string(std::size_t{300} * 1024, ' ') + sixteen_ones + "\nend", "\nend"},
    {"OfCrLfLines", repeated("7\r\n", 16) + "after\r\n", "\nafter\r\n"},
    {"AfterACrDroppedInsideANumber", repeated("7 ", 15) + "1\r2 tail", " tail"},
    {"NothingAtTheEnd", sixteen_ones, ""},
};

INSTANTIATE_TEST_SUITE_P(Files, RestOfInput, ::testing::ValuesIn(rest_cases), testing_support::case_name);

// Ended by a signal in the middle, the program leaves the rest all the same.
TEST(RestOfInputAfterASignal, IsLeftForTheNextReader) {
    TempFile numbers("-1 -2 -3 rest");
    const int input = open(numbers.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    Terminal term({.stdin_fd = input});
    term.expect("Min = -1");
    term.press_at_pause("k", Terminal::Next::pause);
    term.expect("Min = -1");
    term.wait_for_modes(Terminal::raw);
    kill(term.pid(), SIGTERM);
    term.expect_ended_by(SIGTERM);
    EXPECT_EQ(testing_support::read_all(input), " -3 rest");
    close(input);
}

// A signal while a large file is being read: what was read before is used
// (white space), so the rest begins past it, not at some earlier block.
TEST(RestOfInputAfterASignal, WhileReadingALargeFileBeginsPastWhatWasRead) {
    const std::string input = std::string(std::size_t{1} << 20, ' ') + "5 rest";
    const auto run = run_batch(input, {.environment = testing_support::with_faults({"DIAGMIN_SIGTERM_AT_READ=2"}),
                                       .read_rest_of_input = true});
    EXPECT_TRUE(testing_support::ended_by(run.wait_status, SIGTERM));
    EXPECT_LT(run.rest_of_input.size(), input.size()) << "the first read's white space was given back";
    EXPECT_EQ(run.rest_of_input, input.substr(input.size() - run.rest_of_input.size()));
}

}  // namespace
