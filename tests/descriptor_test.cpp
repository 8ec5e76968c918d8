// Standard input and output that poll cannot judge, or that refuse what is
// written: the program does what the plain call does and never hangs.
#include "support/batch.h"
#include "support/child.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

using testing_support::exit_code;
using testing_support::Feed;
using testing_support::run_batch;
using testing_support::Sink;

// Open for reading only, standard output can take nothing: every write
// fails at once, as it would without a wait before it.
TEST(Descriptors, OutputOpenOnlyForReadingFailsAtOnce) {
    const auto run = run_batch("1 2 3", {.sink = Sink::read_only_pipe});
    EXPECT_EQ(exit_code(run.wait_status), 1);
}

// A listening socket (socket activation may hand one over) is never ready;
// the plain calls fail on it at once.
TEST(Descriptors, OutputToAListeningSocketFailsAtOnce) {
    const auto run = run_batch("1 2 3", {.sink = Sink::listening_socket});
    EXPECT_EQ(exit_code(run.wait_status), 1);
}

TEST(Descriptors, InputFromAListeningSocketIsEndOfInput) {
    const auto run = run_batch("", {.feed = Feed::listening_socket, .sink = Sink::pipe});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, testing_support::sixteen(0));
}

// A FIFO opened without blocking before any writer came: a plain read finds
// end of input at once, while poll would wait for a writer for ever.
TEST(Descriptors, NonBlockingFifoWithoutWriterIsEndOfInput) {
    const auto run = run_batch("", {.feed = Feed::nonblocking_fifo});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, testing_support::sixteen(0));
}

// Past the file size limit a write fails (EFBIG) instead of killing the
// program with SIGXFSZ: the run completes and says so in its status.
TEST(Descriptors, FileSizeLimitGivesTheBytesUpToItAndExitOne) {
    const auto run = run_batch("-7", {.file_size_limit = 20});
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << "ended by signal " << WTERMSIG(run.wait_status);
    EXPECT_EQ(exit_code(run.wait_status), 1);
    EXPECT_EQ(run.output, testing_support::sixteen(-7).substr(0, 20));
}

}  // namespace
