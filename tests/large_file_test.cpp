// More than 4 GiB of blanks before the numbers: every count of bytes in the
// reading, and the offset the rest of the input is left at, passes 4 GiB,
// where a 32-bit count wraps and a 32-bit offset fails. A file of blanks, not
// a sparse one: a hole reads as zero bytes, which are no white space.
#include "support/batch.h"
#include "support/child.h"
#include "support/dialogue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::dialogue_input;
using testing_support::dialogue_output;
using testing_support::exit_code;
using testing_support::TempFile;

// Past 4 GiB by a little more than a read of the input, and by an odd count,
// so that neither the reads nor the vectors meet the numbers on an edge of
// their own.
constexpr std::uint64_t blanks = (std::uint64_t{1} << 32) + (std::uint64_t{1} << 18) + 3;
const std::string rest = "\nthe rest\n";  // after the last number: its line end, and a line more

// An emulator reads it at a few hundred MiB a second.
constexpr auto time_limit = 240s;

TEST(LargeFile, BlanksPastFourGibThenSixteenNumbersLeaveTheRestPastFourGib) {
    const std::string numbers = dialogue_input.substr(0, dialogue_input.size() - 1);
    const std::uint64_t size = blanks + numbers.size() + rest.size();
    // Skipped, and so failing CI's check that nothing is skipped, rather
    // than passing without a file past 4 GiB.
    if (!testing_support::room_for_temp_file(size)) GTEST_SKIP() << "no room for a file of " << size << " bytes";
    const TempFile file("", blanks, ' ', numbers + rest);
    const int input = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const auto run = testing_support::run_batch({}, {.stdin_fd = input, .time_limit = time_limit});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, dialogue_output());
    EXPECT_EQ(lseek(input, 0, SEEK_CUR), static_cast<off_t>(blanks + numbers.size()));
    EXPECT_EQ(testing_support::read_all(input), rest);
    close(input);
}

}  // namespace
