// Whatever signal ends the program, it ends promptly, by that signal, with the
// terminal's modes given back and every result already produced delivered.
#include "support/batch.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/results.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::ended_by;
using testing_support::Feed;
using testing_support::results;
using testing_support::run_batch;
using testing_support::run_batch_fed_by;
using testing_support::Sink;
using testing_support::TempFile;
using testing_support::Terminal;

// The two real-time signals that the C library keeps for its threads: a
// program of one thread never gets them from it, but anyone may send them.
constexpr int c_library_first_reserved = 32;
constexpr int c_library_second_reserved = 33;

struct SignalCase {
    std::string name;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// A field of /proc/PID/status, as text ("" when there is none).
std::string status_field(pid_t pid, const std::string& name) {
    const std::string status = testing_support::read_file("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find(name + ":\t");
    if (at == std::string::npos) return {};
    const auto value = at + name.size() + 2;
    return status.substr(value, status.find('\n', value) - value);
}

// Whether `sig` is in a mask of /proc/PID/status (SigBlk, ShdPnd, ...).
bool in_mask(pid_t pid, const std::string& field, int sig) {
    const std::string mask = status_field(pid, field);
    if (mask.empty()) return false;
    // In hex, the highest signals first; the last digit holds 1 to 4. As
    // many digits as the kernel has signals: 32 on MIPS, 16 elsewhere and
    // under qemu-user, which shows the host's.
    const auto from_the_end = static_cast<std::size_t>((sig - 1) / 4);
    if (from_the_end >= mask.size()) return false;
    const auto digit = mask.size() - 1 - from_the_end;
    return (std::stoul(mask.substr(digit, 1), nullptr, 16) >> ((sig - 1) % 4) & 1U) != 0;
}

// True once the program watches `sig` (blocked, and read as an event), as the
// kernel tells in /proc: a signal sent before that would end it by its
// default action, which proves nothing.
bool watches(pid_t pid, int sig) { return in_mask(pid, "SigBlk", sig); }

void wait_until_watched(pid_t pid, int sig) {
    const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(30s);
    while (!watches(pid, sig) && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(1ms);
}

void send_once_watched(pid_t pid, int sig) {
    wait_until_watched(pid, sig);
    kill(pid, sig);
}

// Every signal whose default would end the program is handled as Ctrl-C is:
// a shell must never be left with a raw terminal, or a file without results.
struct Ending {
    std::string name;
    int sig;
    const char* typed = nullptr;  // typed while a line is typed, else sent at a pause
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndingSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingSignal, RestoresTheTerminalDeliversTheResultsAndEndsBySignal) {
    const Ending& ending = GetParam();
    TempFile output;
    Terminal term({.stdout_file = output.path()});
    term.reach_pause_with("-2");
    if (ending.typed != nullptr) {
        term.press_at_pause();
        term.type("12");  // a line half typed
        term.expect("12");
        term.type(ending.typed);
    } else {
        kill(term.pid(), ending.sig);
    }
    term.expect_ended_by(ending.sig);
    EXPECT_EQ(output.read(), "Min = -2");
}

// By name: the numbers differ between architectures (MIPS has its own), and
// some signals exist on some of them only.
std::vector<Ending> endings() {
    return {{"Interrupt", SIGINT},
            {"Terminate", SIGTERM},
            {"HangUp", SIGHUP},
            {"Quit", SIGQUIT},
            {"User1", SIGUSR1},
            {"User2", SIGUSR2},
            {"Alarm", SIGALRM},
            {"VirtualAlarm", SIGVTALRM},
            {"Profiling", SIGPROF},
            {"CpuLimit", SIGXCPU},
            {"Power", SIGPWR},
#ifdef SIGSTKFLT
            {"StackFault", SIGSTKFLT},
#endif
            {"Io", SIGIO},
            // Sent by another process, as any other signal; the kernel's own,
            // for a write of the program's, is only output that failed.
            {"BrokenPipeSentByAnother", SIGPIPE},
            {"FileSizeSentByAnother", SIGXFSZ},
            {"CLibraryFirstReserved", c_library_first_reserved},
            {"CLibrarySecondReserved", c_library_second_reserved},
            {"FirstRealTime", SIGRTMIN},
            {"LastRealTime", SIGRTMAX},
            {"CtrlCWhileTyping", SIGINT, "\x03"},
            {"CtrlBackslashWhileTyping", SIGQUIT, "\x1c"}};
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endings()), testing_support::case_name);

class FaultAtPause : public ::testing::TestWithParam<SignalCase> {};

// The program should never meet a fault; if it does, the user's terminal is
// still given back before the default action (a core dump) happens.
TEST_P(FaultAtPause, RestoresTheTerminalAndTakesTheDefaultAction) {
    // A sanitizer would report the fault itself and exit instead.
    Terminal term({.environment = {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
                                   "handle_sigill=0:handle_sigtrap=0"}});
    term.reach_pause_with("-2");
    kill(term.pid(), GetParam().sig);
    term.expect_ended_by(GetParam().sig);
}

const SignalCase faults[] = {
    {"Segmentation", SIGSEGV}, {"Bus", SIGBUS},   {"IllegalInstruction", SIGILL}, {"Arithmetic", SIGFPE},
    {"Abort", SIGABRT},        {"Trap", SIGTRAP}, {"BadSystemCall", SIGSYS},
#ifdef SIGEMT
    {"EmulatorTrap", SIGEMT},
#endif
};

INSTANTIATE_TEST_SUITE_P(Signals, FaultAtPause, ::testing::ValuesIn(faults), testing_support::case_name);

// While a reading waits for more input, with one result buffered for a file.
class WhileReading : public ::testing::TestWithParam<SignalCase> {};

TEST_P(WhileReading, DeliversTheResultsAndEndsBySignal) {
    const int sig = GetParam().sig;
    const auto run = run_batch("-4 ", {.feed = Feed::held_pipe, .while_running = [sig](pid_t pid) {
                                           testing_support::wait_until_waiting(pid);
                                           kill(pid, sig);
                                       }});
    EXPECT_TRUE(ended_by(run.wait_status, sig));
    EXPECT_EQ(run.output, "Min = -4");
}

INSTANTIATE_TEST_SUITE_P(Signals, WhileReading,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"BrokenPipeSentByAnother", SIGPIPE},
                                           SignalCase{"FileSizeSentByAnother", SIGXFSZ},
                                           SignalCase{"CLibraryFirstReserved", c_library_first_reserved},
                                           SignalCase{"CLibrarySecondReserved", c_library_second_reserved},
                                           SignalCase{"LastRealTime", SIGRTMAX}),
                         testing_support::case_name);

// A signal the parent left ignored stays ignored, the two that the C library
// keeps for itself included: the program runs to its end.
TEST_P(WhileReading, IgnoredByTheParentIsIgnored) {
    const int sig = GetParam().sig;
    const auto run = run_batch("-4 ", {.feed = Feed::held_pipe, .ignored = {sig}, .while_running = [sig](pid_t pid) {
                                           testing_support::wait_until_waiting(pid);
                                           kill(pid, sig);
                                           // Ignored, the signal is gone, and the reading waits on.
                                           const auto bound =
                                               std::chrono::steady_clock::now() + testing_support::scaled(30s);
                                           while (!testing_support::has_ended(pid) && in_mask(pid, "ShdPnd", sig) &&
                                                  std::chrono::steady_clock::now() < bound) {
                                               std::this_thread::sleep_for(1ms);
                                           }
                                           if (!testing_support::has_ended(pid)) {
                                               testing_support::wait_until_sleeping(pid);
                                               kill(pid, SIGKILL);
                                           }
                                       }});
    EXPECT_TRUE(ended_by(run.wait_status, SIGKILL)) << "not by the ignored signal";
}

// A signal the parent left blocked stays blocked and pending: it is no
// cue, and the reading waits on.
TEST(BlockedAtStart, ASignalTheParentLeftBlockedStaysBlockedAndPending) {
    const auto run =
        run_batch("-4 ", {.feed = Feed::held_pipe, .blocked = {SIGUSR1}, .while_running = [](pid_t pid) {
                              testing_support::wait_until_waiting(pid);
                              kill(pid, SIGUSR1);
                              // Pending, as the kernel shows it; an emulator that takes every signal
                              // itself shows none, hence the short bound.
                              const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(1s);
                              while (!in_mask(pid, "ShdPnd", SIGUSR1) && !testing_support::has_ended(pid) &&
                                     std::chrono::steady_clock::now() < bound) {
                                  std::this_thread::sleep_for(1ms);
                              }
                              testing_support::wait_until_sleeping(pid);
                              kill(pid, SIGKILL);
                          }});
    EXPECT_TRUE(ended_by(run.wait_status, SIGKILL)) << "not by the blocked signal";
}

// A large file of blanks, shared by the tests that need input that is always
// ready and lasts.
const TempFile& gigabyte_of_blanks() {
    static const TempFile blanks("", std::size_t{1} << 30, ' ');
    return blanks;
}

// Input that is always ready (a large file of blanks, a fast pipe) must not
// keep a signal waiting until the input ends: the real-time signals too.
class ReadyFile : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ReadyFile, SignalWhileReadingALargeFileEndsTheProgram) {
    const int sig = GetParam().sig;
    const auto run = run_batch({}, {.stdin_path = gigabyte_of_blanks().path(),
                                    .while_running = [sig](pid_t pid) { send_once_watched(pid, sig); }});
    EXPECT_TRUE(ended_by(run.wait_status, sig));
}

INSTANTIATE_TEST_SUITE_P(Signals, ReadyFile,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"FirstRealTime", SIGRTMIN},
                                           SignalCase{"LastRealTime", SIGRTMAX}),
                         testing_support::case_name);

TEST(ReadyInput, SigtermWhileReadingAnEndlessPipeEndsTheProgram) {
    const std::string blanks(1 << 16, ' ');
    const auto run = run_batch_fed_by([&](int fd) { return testing_support::write_all(fd, blanks); },
                                      {.while_running = [](pid_t pid) { send_once_watched(pid, SIGTERM); }});
    EXPECT_TRUE(ended_by(run.wait_status, SIGTERM));
}

// A flood of one real-time signal from several senders, while input that is
// always ready is read: the first of them ends the program, which does not
// wait for the flood to stop.
TEST(ReadyInput, AFloodOfOneSignalEndsTheProgramWhileItLasts) {
    const int sig = SIGRTMIN + 2;
    bool outlasted_the_flood = false;
    const auto run =
        run_batch({}, {.stdin_path = gigabyte_of_blanks().path(), .while_running = [&](pid_t pid) {
                           wait_until_watched(pid, sig);
                           std::atomic<bool> over{false};
                           std::vector<std::thread> senders;
                           senders.reserve(4);
                           for (int k = 0; k < 4; ++k) {
                               senders.emplace_back([&over, pid, sig] {
                                   while (!over) (void)kill(pid, sig);
                               });
                           }
                           const auto bound = std::chrono::steady_clock::now() + testing_support::scaled(20s);
                           while (!testing_support::has_ended(pid) && std::chrono::steady_clock::now() < bound) {
                               std::this_thread::sleep_for(1ms);
                           }
                           outlasted_the_flood = !testing_support::has_ended(pid);
                           over = true;
                           for (auto& sender : senders) sender.join();
                       }});
    EXPECT_FALSE(outlasted_the_flood) << "the program went on while the flood lasted";
    EXPECT_TRUE(ended_by(run.wait_status, sig));
}

// With the queue of pending signals full, a real-time signal that did come
// still ends the program by itself, not by an exit status that names it.
TEST(FullSignalQueue, ARealTimeSignalStillEndsTheProgramByItself) {
    // "queued/limit" for this user: room for exactly one more.
    const std::string queued = status_field(getpid(), "SigQ");
    const rlim_t room_for_one = std::stoul(queued.substr(0, queued.find('/'))) + 1;
    const int sig = SIGRTMIN + 1;
    const auto run = run_batch(
        "-4 ",
        {.feed = Feed::held_pipe, .limits = {{RLIMIT_SIGPENDING, room_for_one}}, .while_running = [sig](pid_t pid) {
             testing_support::wait_until_waiting(pid);
             send_once_watched(pid, sig);
         }});
    EXPECT_TRUE(ended_by(run.wait_status, sig));
    EXPECT_EQ(run.output, "Min = -4");
}

// A service manager stops a service with SIGTERM and then SIGHUP at once:
// the second signal must not cut short the writing of the results, to a
// file or to a pipe (a log collector), whether the program was waiting for
// input or reading input that is always there.
struct TwoSignalsCase {
    std::string name;
    Sink sink;
    bool reading_a_large_file;
};

void PrintTo(const TwoSignalsCase& c, std::ostream* os) { *os << c.name; }

// Waits until the program has read `bytes` of its standard input.
void wait_until_read(pid_t pid, long long bytes) {
    const std::string fdinfo = "/proc/" + std::to_string(pid) + "/fdinfo/0";
    const auto deadline = std::chrono::steady_clock::now() + testing_support::scaled(30s);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string info = testing_support::read_file(fdinfo);
        if (!info.empty() && std::stoll(info.substr(info.find(':') + 1)) >= bytes) return;
        std::this_thread::sleep_for(200us);
    }
}

class TwoSignals : public ::testing::TestWithParam<TwoSignalsCase> {};

TEST_P(TwoSignals, BackToBackKeepTheResults) {
    const auto& c = GetParam();
    // Three numbers, then the blanks of the file: the fourth reading goes
    // through them when the signals come.
    std::optional<TempFile> numbers_then_blanks;
    if (c.reading_a_large_file) numbers_then_blanks.emplace("-4 1 1 ", std::size_t{1} << 30, ' ');
    for (int round = 0; round < 20; ++round) {
        const auto send_both = [&](pid_t pid) {
            if (c.reading_a_large_file) {
                wait_until_read(pid, 1 << 20);
            } else {
                testing_support::wait_until_waiting(pid);  // one number read, the next reading waiting
            }
            kill(pid, SIGTERM);
            kill(pid, SIGHUP);
        };
        const auto run =
            c.reading_a_large_file
                ? run_batch({}, {.sink = c.sink, .stdin_path = numbers_then_blanks->path(), .while_running = send_both})
                : run_batch("-4 ", {.feed = Feed::held_pipe, .sink = c.sink, .while_running = send_both});
        // By either: pending together, one of them is acted on.
        ASSERT_TRUE(WIFSIGNALED(run.wait_status)) << "round " << round;
        ASSERT_EQ(run.output, c.reading_a_large_file ? results({-4, -4, -4}) : results({-4})) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TwoSignals,
                         ::testing::Values(TwoSignalsCase{"WaitingToAFile", Sink::file, false},
                                           TwoSignalsCase{"WaitingToAPipe", Sink::pipe, false},
                                           TwoSignalsCase{"ReadingToAFile", Sink::file, true},
                                           TwoSignalsCase{"ReadingToAPipe", Sink::pipe, true}),
                         testing_support::case_name);

// Output nobody takes (a full pipe nobody reads) holds the end by a signal
// for a second at most, not until a second signal comes; a second signal
// while that output is waited for ends the program at once, by itself.
TEST(StuckOutput, ASignalEndsTheProgramWithinTheBound) {
    std::chrono::steady_clock::time_point sent;
    const auto run = run_batch("", {.sink = Sink::full_pipe, .while_running = [&sent](pid_t pid) {
                                        testing_support::wait_until_waiting(pid);
                                        sent = std::chrono::steady_clock::now();
                                        kill(pid, SIGTERM);
                                    }});
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(ended_by(run.wait_status, SIGTERM));
    // A second for the output, and room for the rest.
    EXPECT_LT(took, testing_support::scaled(3s)) << "the output was waited for too long";
}

TEST(StuckOutput, ASecondSignalCutsTheWaitShort) {
    const auto run = run_batch("", {.sink = Sink::full_pipe, .while_running = [](pid_t pid) {
                                        testing_support::wait_until_waiting(pid);  // the last results waiting
                                        kill(pid, SIGTERM);
                                        // Ending, and waiting again: for the output, a second at most.
                                        testing_support::wait_until_sleeping(pid);
                                        kill(pid, SIGHUP);
                                    }});
    EXPECT_TRUE(ended_by(run.wait_status, SIGHUP));
}

}  // namespace
