// Whatever signal ends the program, it ends promptly, by that signal, with the
// terminal's modes given back and every result already produced delivered.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::Feed;
using testing_support::run_batch;
using testing_support::run_batch_fed_by;
using testing_support::Sink;
using testing_support::TempFile;
using testing_support::Terminal;

struct SignalCase {
    std::string name;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// Reaches the first pause with -2 read, the result going to `output`.
void reach_first_pause(Terminal& term) {
    term.type("-2\r");
    term.expect("-2\r\n");
    term.wait_for_modes(Terminal::raw);
}

class DeadlyAtPause : public ::testing::TestWithParam<SignalCase> {};

// Every signal whose default would end the program is handled as Ctrl-C is:
// a shell must never be left with a raw terminal, or a file without results.
TEST_P(DeadlyAtPause, RestoresTheTerminalDeliversTheResultAndEndsBySignal) {
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    reach_first_pause(term);
    kill(term.pid(), GetParam().sig);
    term.expect_ended_by(GetParam().sig);
    EXPECT_EQ(output.read(), "Min = -2");
}

std::vector<SignalCase> deadly_signals() {
    return {{"User1", SIGUSR1},     {"User2", SIGUSR2},          {"Alarm", SIGALRM},        {"VirtualAlarm", SIGVTALRM},
            {"Profiling", SIGPROF}, {"CpuLimit", SIGXCPU},       {"Power", SIGPWR},         {"StackFault", SIGSTKFLT},
            {"Io", SIGIO},          {"FirstRealTime", SIGRTMIN}, {"LastRealTime", SIGRTMAX}};
}

INSTANTIATE_TEST_SUITE_P(Signals, DeadlyAtPause, ::testing::ValuesIn(deadly_signals()), testing_support::case_name);

class FaultAtPause : public ::testing::TestWithParam<SignalCase> {};

// The program should never meet a fault; if it does, the user's terminal is
// still given back before the default action (a core dump) happens.
TEST_P(FaultAtPause, RestoresTheTerminalAndTakesTheDefaultAction) {
    // A sanitizer would report the fault itself and exit instead.
    Terminal term({.environment = {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
                                   "handle_sigill=0:handle_sigtrap=0"}});
    reach_first_pause(term);
    kill(term.pid(), GetParam().sig);
    term.expect_ended_by(GetParam().sig);
}

const SignalCase faults[] = {
    {"Segmentation", SIGSEGV}, {"Bus", SIGBUS},   {"IllegalInstruction", SIGILL}, {"Arithmetic", SIGFPE},
    {"Abort", SIGABRT},        {"Trap", SIGTRAP}, {"BadSystemCall", SIGSYS},
};

INSTANTIATE_TEST_SUITE_P(Signals, FaultAtPause, ::testing::ValuesIn(faults), testing_support::case_name);

// True once the program watches `sig` (blocked, read as an event), as the
// kernel tells in /proc: a signal sent before that would end it by default,
// which proves nothing.
bool catches(pid_t pid, int sig) {
    const std::string status = testing_support::read_file("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("SigBlk:\t");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
    return ((mask >> (sig - 1)) & 1U) != 0;
}

void send_once_caught(pid_t pid, int sig) {
    for (int tries = 0; tries < 5000 && !catches(pid, sig); ++tries) std::this_thread::sleep_for(1ms);
    kill(pid, sig);
}

void terminate_once_caught(pid_t pid) { send_once_caught(pid, SIGTERM); }

// Input that is always ready (a large file of blanks, a fast pipe) must not
// keep a signal waiting until the input ends: the real-time signals too,
// which the pending-signal test of the C library once did not see.
class ReadyFile : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ReadyFile, SignalWhileReadingALargeFileEndsTheProgram) {
    const int sig = GetParam().sig;
    const TempFile blanks(std::size_t{1} << 30, ' ');
    const auto run =
        run_batch({}, {.stdin_path = blanks.path(), .while_running = [sig](pid_t pid) { send_once_caught(pid, sig); }});
    EXPECT_TRUE(testing_support::ended_by(run.wait_status, sig));
}

INSTANTIATE_TEST_SUITE_P(Signals, ReadyFile,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"FirstRealTime", SIGRTMIN},
                                           SignalCase{"LastRealTime", SIGRTMAX}),
                         testing_support::case_name);

TEST(ReadyInput, SigtermWhileReadingAnEndlessPipeEndsTheProgram) {
    const std::string blanks(1 << 16, ' ');
    const auto run = run_batch_fed_by([&](int fd) { return testing_support::write_all(fd, blanks); },
                                      {.while_running = terminate_once_caught});
    EXPECT_TRUE(testing_support::ended_by(run.wait_status, SIGTERM));
}

// A service manager stops a service with SIGTERM and then SIGHUP at once:
// the second signal must not cut short the writing of the results, to a
// file or to a pipe (a log collector).
class TwoSignals : public ::testing::TestWithParam<Sink> {};

TEST_P(TwoSignals, BackToBackKeepTheResult) {
    for (int round = 0; round < 50; ++round) {
        const auto run = run_batch("-4 ", {.feed = Feed::held_pipe, .sink = GetParam(), .while_running = [](pid_t pid) {
                                               // One number read, its result buffered, the next reading waiting.
                                               testing_support::wait_until_sleeping(pid);
                                               kill(pid, SIGTERM);
                                               kill(pid, SIGHUP);
                                           }});
        // By either: pending together, they are delivered in the kernel's order.
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << "round " << round;
        ASSERT_EQ(run.output, "Min = -4") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sinks, TwoSignals, ::testing::Values(Sink::file, Sink::pipe),
                         [](const auto& info) { return testing_support::name_of(info.param); });

// Output nobody takes (a full pipe nobody reads) holds the end by a signal
// for a second at most, not until a second signal comes.
TEST(StuckOutput, ASignalEndsTheProgramWithinTheBound) {
    const auto run = run_batch("", {.sink = Sink::full_pipe, .while_running = [](pid_t pid) {
                                        testing_support::wait_until_sleeping(pid);
                                        kill(pid, SIGTERM);
                                    }});
    EXPECT_TRUE(testing_support::ended_by(run.wait_status, SIGTERM));
}

}  // namespace
