// The whole program in batch: a new session with no controlling terminal,
// standard input from a file or a pipe, standard output to a file. The
// pauses pass at once, and the file gets exactly the sixteen results.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/dialogue.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using testing_support::exit_code;
using testing_support::Feed;
using testing_support::fifteen_then;
using testing_support::results;
using testing_support::run_batch;
using testing_support::sixteen;

struct RunCase {
    const char* name;
    std::string input;
    std::string output;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Batch : public ::testing::TestWithParam<std::tuple<RunCase, Feed>> {};

TEST_P(Batch, WritesExactlyTheResults) {
    const auto& [c, feed] = GetParam();
    const auto run = run_batch(c.input, {.feed = feed});
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(exit_code(run.wait_status), 0);
}

const RunCase runs[] = {
    {"Dialogue", testing_support::dialogue_input, testing_support::dialogue_output()},
    {"DosLineEnds", "5 1 1 1\r\n1 7 1 1\r\n1 1 3 1\r\n1 1 1 9\r\n", fifteen_then(0, 3)},
    {"NegativeFirst", "-4 9 9 9 9 -2 9 9 9 9 -8 9 9 9 9 1",
     results({-4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -8, -8, -8, -8, -8, -8})},
    {"FullDiagonalAtLargest", "32767 1 1 1 1 32767 1 1 1 1 32767 1 1 1 1 32767", fifteen_then(0, 32767)},
    {"SmallestCell", "-32768", sixteen(-32768)},
    {"OnlyOffDiagonalNegative", "2 -9 -9 -9 -9 2 -9 -9 -9 -9 2 -9 -9 -9 -9 2", fifteen_then(0, 2)},
    {"LettersFirst", "abc 1 2 3", sixteen(0)},
    {"Empty", "", sixteen(0)},
    {"CtrlZEndsInput", "-3\x1a -9 -9", sixteen(-3)},
    // 0 from the overflow, then 9 from the digit behind it: -7 lands on the diagonal.
    {"OverflowSplitsANumber", "-99999999999 1 1 1 -7",
     results({0, 0, 0, 0, 0, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7})},
};

INSTANTIATE_TEST_SUITE_P(Runs, Batch,
                         ::testing::Combine(::testing::ValuesIn(runs), ::testing::Values(Feed::file, Feed::pipe)),
                         testing_support::case_name);

}  // namespace
