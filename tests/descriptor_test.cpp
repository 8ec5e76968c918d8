// Standard input and output that poll cannot judge, or that refuse what is
// written: the program does what the plain call does and never hangs.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/results.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/io_uring.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/fanotify.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <string>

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
    const auto run = run_batch("-7", {.limits = {{RLIMIT_FSIZE, 20}}});
    ASSERT_TRUE(WIFEXITED(run.wait_status)) << "ended by signal " << WTERMSIG(run.wait_status);
    EXPECT_EQ(exit_code(run.wait_status), 1);
    EXPECT_EQ(run.output, testing_support::sixteen(-7).substr(0, 20));
}

// Kinds of descriptor that poll cannot judge: never ready, or never ready
// for the one direction, while the plain call fails at once (EINVAL). The
// program makes the call as it would be made, and the run completes.
struct Unwaitable {
    const char* name;
    int (*open)();
    bool as_input;  // else as output
};

void PrintTo(const Unwaitable& u, std::ostream* os) { *os << u.name; }

int open_pidfd() { return static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0)); }
int open_io_uring() {
    io_uring_params params{};
    return static_cast<int>(syscall(SYS_io_uring_setup, 4, &params));
}
int open_epoll() { return epoll_create1(EPOLL_CLOEXEC); }
int open_signalfd() {
    sigset_t none;
    sigemptyset(&none);
    return signalfd(-1, &none, SFD_CLOEXEC);
}
int open_timerfd() { return timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC); }
int open_fanotify() {
    // Unprivileged fanotify needs identifiers reported by file handle.
    const int fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY);
    return fd >= 0 ? fd : fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID | FAN_CLOEXEC, O_RDONLY);
}

class UnwaitableDescriptor : public ::testing::TestWithParam<Unwaitable> {};

TEST_P(UnwaitableDescriptor, IsCalledAtOnceAndTheRunCompletes) {
    const Unwaitable& kind = GetParam();
    const int fd = kind.open();
    ASSERT_GE(fd, 0) << "cannot make a " << kind.name << ": " << std::strerror(errno);
    const auto run =
        kind.as_input ? run_batch("", {.sink = Sink::pipe, .stdin_fd = fd}) : run_batch("1 2 3", {.stdout_fd = fd});
    close(fd);
    EXPECT_EQ(exit_code(run.wait_status), kind.as_input ? 0 : 1);
    if (kind.as_input) {
        EXPECT_EQ(run.output, testing_support::sixteen(0));
    }
}

const Unwaitable unwaitable[] = {
    {"PidfdAsInput", open_pidfd, true},       {"IoUringAsInput", open_io_uring, true},
    {"EpollAsInput", open_epoll, true},       {"SignalfdAsOutput", open_signalfd, false},
    {"TimerfdAsOutput", open_timerfd, false}, {"FanotifyAsOutput", open_fanotify, false},
    {"PidfdAsOutput", open_pidfd, false},     {"EpollAsOutput", open_epoll, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, UnwaitableDescriptor, ::testing::ValuesIn(unwaitable), testing_support::case_name);

// A pseudo-terminal's master side: opened again, /dev/ptmx would make a new
// pseudo-terminal, and the program would read and write another file.
class PseudoTerminalMaster : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios modes{};
        tcgetattr(slave_, &modes);
        cfmakeraw(&modes);  // what is written reaches the other side as it is
        tcsetattr(slave_, TCSANOW, &modes);
    }
    void TearDown() override {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(PseudoTerminalMaster, AsInputIsReadItself) {
    ASSERT_TRUE(testing_support::write_all(slave_, "-5 "));
    close(slave_);  // then the master side reads the end of input
    slave_ = -1;
    const auto run = run_batch("", {.sink = Sink::pipe, .stdin_fd = master_});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    EXPECT_EQ(run.output, testing_support::sixteen(-5));
}

TEST_F(PseudoTerminalMaster, AsOutputIsWrittenItself) {
    const auto run = run_batch("-3", {.stdout_fd = master_});
    EXPECT_EQ(exit_code(run.wait_status), 0);
    fcntl(slave_, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(testing_support::read_all(slave_), testing_support::sixteen(-3));
}

}  // namespace
