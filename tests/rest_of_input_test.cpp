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
#include <cstdint>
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

// Far into a file, where an offset of 32 bits, signed or not, fails or
// wraps: the shell has read up to the numbers, and the program gives back
// what follows the last one. The file holds nothing before them (it is
// sparse there), and some end exactly at 2 GiB or 4 GiB.
struct FarCase {
    std::string name;
    std::uint64_t end_of_numbers;  // the offset just past the sixteenth number
    std::string tail;              // what follows it, to the end of the file
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.name; }

class RestOfInputFarIntoAFile : public ::testing::TestWithParam<FarCase> {};

TEST_P(RestOfInputFarIntoAFile, IsLeftAtItsOffset) {
    const FarCase& c = GetParam();
    const std::string numbers = dialogue_input.substr(0, dialogue_input.size() - 1);  // up to the last digit
    const std::uint64_t start = c.end_of_numbers - numbers.size();
    TempFile file;
    const int input = open(file.path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const std::string content = numbers + c.tail;
    ASSERT_EQ(pwrite(input, content.data(), content.size(), static_cast<off_t>(start)),
              static_cast<ssize_t>(content.size()));
    ASSERT_EQ(lseek(input, static_cast<off_t>(start), SEEK_SET), static_cast<off_t>(start));
    const auto run = run_batch({}, {.stdin_fd = input});
    EXPECT_EQ(testing_support::exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, testing_support::dialogue_output());
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), static_cast<off_t>(c.end_of_numbers));
    EXPECT_EQ(testing_support::read_all(input), c.tail);
    close(input);
}

constexpr std::uint64_t two_gib = std::uint64_t{1} << 31;
constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

const FarCase far_cases[] = {
    {"FileOfExactlyTwoGibEndingInANumber", two_gib, ""},
    {"FileOfExactlyTwoGibEndingInALineEnd", two_gib - 1, "\n"},
    {"AcrossTwoGib", two_gib + 3, " rest\n"},
    {"FileOfExactlyFourGibEndingInANumber", four_gib, ""},
    {"FileOfExactlyFourGibEndingInALineEnd", four_gib - 1, "\n"},
    {"AcrossFourGib", four_gib + 3, " rest\n"},
    {"PastFourGib", four_gib + two_gib + 5, " rest\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, RestOfInputFarIntoAFile, ::testing::ValuesIn(far_cases), testing_support::case_name);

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
