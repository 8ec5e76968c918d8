// The whole program in batch: a new session with no controlling terminal,
// standard input from a file or a pipe, standard output to a file. The
// pauses pass at once, and the file gets exactly the sixteen results.
#include "support/batch.h"
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::exit_code;
using testing_support::Feed;
using testing_support::run_batch;

std::string results(const std::vector<int>& shown) {
    std::string text;
    for (int v : shown) text += "Min = " + std::to_string(v);
    return text;
}

// Fifteen results of `early`, then one of `last`.
std::string fifteen_then(int early, int last) {
    std::vector<int> shown(15, early);
    shown.push_back(last);
    return results(shown);
}

struct RunCase {
    const char* name;
    std::string input;
    std::string output;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Batch : public ::testing::TestWithParam<std::tuple<RunCase, Feed>> {};

TEST_P(Batch, WritesExactlyTheResults) {
    const auto& [c, feed] = GetParam();
    const auto run = run_batch(c.input, feed);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(exit_code(run.wait_status), 0);
}

const RunCase runs[] = {
    {"Dialogue", testing_support::dialogue_input, testing_support::dialogue_output()},
    {"DosLineEnds", "5 1 1 1\r\n1 7 1 1\r\n1 1 3 1\r\n1 1 1 9\r\n", fifteen_then(0, 3)},
    {"NegativeFirst", "-4 9 9 9 9 -2 9 9 9 9 -8 9 9 9 9 1",
     results({-4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -8, -8, -8, -8, -8, -8})},
    {"FullDiagonalAtLargest", "32767 1 1 1 1 32767 1 1 1 1 32767 1 1 1 1 32767", fifteen_then(0, 32767)},
    {"SmallestCell", "-32768", std::string(results(std::vector<int>(16, -32768)))},
    {"OnlyOffDiagonalNegative", "2 -9 -9 -9 -9 2 -9 -9 -9 -9 2 -9 -9 -9 -9 2", fifteen_then(0, 2)},
    {"LettersFirst", "abc 1 2 3", results(std::vector<int>(16, 0))},
    {"Empty", "", results(std::vector<int>(16, 0))},
    {"CtrlZEndsInput", "-3\x1a -9 -9", results(std::vector<int>(16, -3))},
    // 0 from the overflow, then 9 from the digit behind it: -7 lands on the diagonal.
    {"OverflowSplitsANumber", "-99999999999 1 1 1 -7",
     results({0, 0, 0, 0, 0, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7})},
};

INSTANTIATE_TEST_SUITE_P(Runs, Batch,
                         ::testing::Combine(::testing::ValuesIn(runs), ::testing::Values(Feed::file, Feed::pipe)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Feed::file ? "_FromFile" : "_FromPipe");
                         });

}  // namespace
