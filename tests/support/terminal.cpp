#include "terminal.h"

#include "child.h"
#include "process_group.h"
#include "time_bound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit at all.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// A value's bytes, for the report and command pipes.
template <typename T>
void write_value(int fd, const T& value) {
    // The raw bytes suit both ends, which are forks of one process. A pid and a wait status are
    // both int-sized, so next_report can read either.
    write_all(fd, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

void redirect(const std::optional<std::string>& file, int flags, int target) {
    if (!file) return;
    // The opened descriptor closes at exec, but the copy dup2 makes on the target does not carry
    // that flag and stays open for the program.
    const int fd = open(file->c_str(), flags | O_CLOEXEC);
    if (fd >= 0) dup2(fd, target);
}

constexpr char foreground_command = 'f';
constexpr char background_command = 'b';
constexpr char take_terminal_command = 't';
constexpr char end_script_command = 'e';

// A process in a background group that calls tcsetpgrp gets SIGTTOU, which would stop it, so the
// signal is ignored during the call. The default is restored afterwards, which would undo an
// earlier request to ignore it.
void give_terminal_to(pid_t group) {
    (void)std::signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, group);
    (void)std::signal(SIGTTOU, SIG_DFL);
}

// The shell-like step: session leader on the terminal, it starts the program
// in a process group of its own, gives that group the terminal (unless it
// runs in the background), and reports the program's pid and then every wait
// status, as a shell sees them. It obeys one command: bring the job to the
// foreground.
[[noreturn]] void run_shell(int slave, int report, int commands, const Terminal::Options& options) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    // The program's diagnostics (a sanitizer's report) go to the test's own
    // standard error, not onto the screen under test.
    const int test_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (options.ignore_sighup) (void)std::signal(SIGHUP, SIG_IGN);
    if (options.ignore_sigcont) (void)std::signal(SIGCONT, SIG_IGN);
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    const int child_events = signalfd(-1, &child_signal, SFD_CLOEXEC);
    const auto start_program = [&] {
        redirect(options.stdin_file, O_RDONLY, STDIN_FILENO);
        if (options.stdin_fd >= 0) dup2(options.stdin_fd, STDIN_FILENO);
        if (options.close_stdin) close(STDIN_FILENO);
        redirect(options.stdout_file, O_WRONLY, STDOUT_FILENO);
        dup2(test_stderr, STDERR_FILENO);
        if (options.ignore_sigttou) (void)std::signal(SIGTTOU, SIG_IGN);
        // The program starts with its standard streams alone, as from a
        // shell, whatever descriptors the test's own runner left open.
        (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{value, value};
            setrlimit(resource, &limit);
        }
        exec_diagmin({}, options.environment);
    };
    int script_end[2] = {-1, -1};  // to the script: end now
    int script_pid[2] = {-1, -1};  // from the script: the program it started
    pid_t script = -1;
    pid_t program = -1;
    if (options.started_by_a_script) {
        // As a job-control shell does for its jobs, this step waits for the
        // program once the script that started it has ended.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (pipe2(script_end, O_CLOEXEC) != 0 || pipe2(script_pid, O_CLOEXEC) != 0) _exit(1);
        script = fork();
        if (script == 0) {
            setpgid(0, 0);
            if (!options.background) give_terminal_to(getpid());
            // `sh -c 'diagmin &'`: no job control in the script, so the
            // program stays in its group, the terminal's foreground.
            const pid_t started = fork();
            if (started == 0) start_program();
            write_value(script_pid[1], started);
            char command = 0;
            if (read(script_end[0], &command, 1) < 0) _exit(1);
            _exit(0);
        }
        setpgid(script, script);
        if (read(script_pid[0], &program, sizeof program) != static_cast<ssize_t>(sizeof program)) _exit(1);
    } else {
        // The program starts once its group is whole: the end of this pipe
        // comes when the companion, if any, has joined it.
        int group_ready[2] = {-1, -1};
        if (pipe2(group_ready, O_CLOEXEC) != 0) _exit(1);
        program = fork();
        if (program == 0) {
            setpgid(0, 0);
            if (!options.background) give_terminal_to(getpid());
            close(group_ready[1]);
            char end = 0;
            if (read(group_ready[0], &end, 1) < 0) _exit(1);
            start_program();
        }
        setpgid(program, program);
        if (options.companion && fork() == 0) {
            // Until this step ends with the program.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setpgid(0, program);
            close(group_ready[1]);
            for (;;) pause();
        }
        close(group_ready[0]);
        close(group_ready[1]);
    }
    write_value(report, program);
    for (;;) {
        pollfd events[2] = {{child_events, POLLIN, 0}, {commands, POLLIN, 0}};
        if (poll(events, 2, -1) < 0) continue;
        if ((events[1].revents & POLLIN) != 0) {
            char command = 0;
            if (read(commands, &command, 1) == 1 && command == foreground_command) {
                give_terminal_to(program);
                kill(-program, SIGCONT);
            } else if (command == background_command) {
                kill(-program, SIGCONT);
            } else if (command == take_terminal_command) {
                give_terminal_to(getpgrp());
            } else if (command == end_script_command && script > 0) {
                write_value(script_end[1], command);
                waitpid(script, nullptr, 0);
            }
        }
        if ((events[0].revents & POLLIN) == 0) continue;
        signalfd_siginfo info{};
        if (read(child_events, &info, sizeof info) <= 0) continue;
        int status = 0;
        while (waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED) == program) {
            write_value(report, status);
            if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
        }
    }
}

}  // namespace

Terminal::Terminal(const Options& options) {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_path_ = ptsname(master_);
    tcgetattr(master_, &initial_);
    if (options.tostop) {
        initial_.c_lflag |= TOSTOP;
        tcsetattr(master_, TCSANOW, &initial_);
    }
    int report[2];
    int command[2];
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(command, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    shell_ = fork();
    if (shell_ == 0) {
        close(master_);
        close(report[0]);
        close(command[1]);
        // The program gets the slave only as its standard streams, which
        // run_shell makes with dup2; the slave's own descriptor must not leak.
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        run_shell(slave, report[1], command[0], options);
    }
    // Kept open for the test's whole life: the program and the shell-like
    // step may both have ended when the test reads what they left in the
    // terminal, and a terminal that loses its last slave descriptor drops
    // what it holds.
    slave_ = slave;
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    close(report[1]);
    close(command[0]);
    reports_ = report[0];
    commands_ = command[1];
    const auto first = next_report(scaled(30s));
    if (!first) throw std::runtime_error("the shell step did not start the program");
    pid_ = *first;
}

Terminal::~Terminal() {
    if (!ended_ && pid_ > 0) kill(pid_, SIGKILL);
    if (shell_ > 0) wait_bounded(shell_, 30s);
    if (master_ >= 0) close(master_);
    close(slave_);
    close(reports_);
    close(commands_);
}

void Terminal::type(std::string_view keys) { write_all(master_, keys); }

void Terminal::wait_for_pause() {
    if (wait_for_modes(raw) && !wait_until_sleeping(pid_)) ADD_FAILURE() << "the pause never waited for its key";
}

void Terminal::press_at_pause(std::string_view key, Next next) {
    wait_for_pause();
    type(key);
    if (next == Next::reading) wait_for_modes(cooked);
}

std::string Terminal::expect(std::string_view text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + scaled(limit);
    for (;;) {
        const auto found = unread_.find(text);
        if (found != std::string::npos) {
            std::string seen = unread_.substr(0, found + text.size());
            unread_.erase(0, found + text.size());
            return seen;
        }
        pollfd screen{master_, POLLIN, 0};
        if (poll(&screen, 1, remaining_ms(deadline)) <= 0) {
            ADD_FAILURE() << "the screen never showed \"" << text << "\"; it showed \"" << unread_ << '"';
            return std::exchange(unread_, {});
        }
        char block[4096];
        const ssize_t n = read(master_, block, sizeof block);
        if (n <= 0) {
            ADD_FAILURE() << "the terminal closed before \"" << text << "\" showed; it showed \"" << unread_ << '"';
            return std::exchange(unread_, {});
        }
        unread_.append(block, static_cast<std::size_t>(n));
    }
}

void Terminal::take_screen() {
    // A read of the master, unlike poll, first takes in what the program
    // has written and the kernel has not passed on yet.
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    char block[4096];
    ssize_t n = 0;
    while ((n = read(master_, block, sizeof block)) > 0) unread_.append(block, static_cast<std::size_t>(n));
    fcntl(master_, F_SETFL, flags);
}

std::string Terminal::reach_pause_with(std::string_view line) {
    type(std::string(line) + "\r");
    std::string screen = expect(std::string(line) + "\r\n");
    wait_for_pause();
    // The result, if it goes to the screen, is written before the pause begins.
    take_screen();
    return screen + std::exchange(unread_, {});
}

std::string Terminal::read_for(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + scaled(wait);
    pollfd screen{master_, POLLIN, 0};
    while (poll(&screen, 1, remaining_ms(deadline)) > 0) {
        char block[4096];
        const ssize_t n = read(master_, block, sizeof block);
        if (n <= 0) break;
        unread_.append(block, static_cast<std::size_t>(n));
    }
    return std::exchange(unread_, {});
}

std::string Terminal::screen_so_far() {
    take_screen();
    return std::exchange(unread_, {});
}

std::string Terminal::screen_once_waiting() {
    if (!wait_until_sleeping(pid_)) ADD_FAILURE() << "the program never waited";
    take_screen();
    return std::exchange(unread_, {});
}

bool Terminal::reader_would_wait() const {
    const int reader = open(slave_path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader < 0) return false;
    char byte = 0;
    // Raw modes with VMIN 0 give 0, an end of input, even to a reader that
    // would block; cooked ones, or VMIN 1, make it wait: here EAGAIN.
    const bool waits = read(reader, &byte, 1) < 0 && errno == EAGAIN;
    close(reader);
    return waits;
}

std::string Terminal::left_for_the_next_reader() const {
    const int reader = open(slave_path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader < 0) return {};
    std::string left = testing_support::read_all(reader);
    close(reader);
    return left;
}

std::string Terminal::read_until_asleep(std::chrono::milliseconds limit, std::chrono::milliseconds still) {
    const auto deadline = Clock::now() + scaled(limit);
    std::string screen;
    auto seen = threads_of_group(pid_);
    auto unchanged_since = Clock::now();
    for (;;) {
        screen += read_for(10ms);
        auto now = threads_of_group(pid_);
        if (!all_asleep(now) || now != seen) {
            seen = std::move(now);
            unchanged_since = Clock::now();
        } else if (Clock::now() - unchanged_since >= still) {
            return screen;
        }
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the program was never asleep for " << still.count() << " ms; /proc showed "
                          << describe(seen) << "; the screen showed \"" << screen << '"';
            return screen;
        }
    }
}

bool Terminal::wait_for_modes(bool (*done)(const termios&), std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + scaled(limit);
    while (!done(modes())) {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the terminal's modes did not change as expected";
            return false;
        }
        usleep(1000);
    }
    return true;
}

termios Terminal::modes() const {
    termios now{};
    tcgetattr(master_, &now);  // on a pty master: the terminal's own modes
    return now;
}

void Terminal::set_modes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

std::optional<int> Terminal::next_report(std::chrono::milliseconds limit) {
    pollfd pipe_end{reports_, POLLIN, 0};
    if (poll(&pipe_end, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;  // scaled by the callers
    int value = 0;
    if (read(reports_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return std::nullopt;
    return value;
}

bool Terminal::wait_stopped(std::chrono::milliseconds limit) {
    // A job continued and stopped again at once may be reported continued
    // first, or only stopped.
    const auto deadline = Clock::now() + scaled(limit);
    for (;;) {
        const auto status = next_report(std::chrono::milliseconds(remaining_ms(deadline)));
        if (!status || !WIFCONTINUED(*status)) return status && WIFSTOPPED(*status);
    }
}

bool Terminal::wait_continued(std::chrono::milliseconds limit) {
    const auto status = next_report(scaled(limit));
    return status && WIFCONTINUED(*status);
}

bool Terminal::ends_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + scaled(limit);
    while (!ended_) {
        const auto status = next_report(std::chrono::milliseconds(remaining_ms(deadline)));
        if (!status) return false;
        if (WIFEXITED(*status) || WIFSIGNALED(*status)) {
            ended_ = true;
            final_status_ = *status;
        }
    }
    return true;
}

int Terminal::wait_exit(std::chrono::milliseconds limit) {
    if (!ends_within(limit)) ADD_FAILURE() << "the program did not end in time";
    return final_status_;
}

void Terminal::expect_ended_by(int sig, std::chrono::milliseconds limit) {
    EXPECT_TRUE(ended_by(wait_exit(limit), sig));
    EXPECT_TRUE(same_modes(modes(), initial_modes())) << "the terminal's modes were not given back";
}

void Terminal::bring_to_foreground() { write_value(commands_, foreground_command); }

void Terminal::continue_in_background() { write_value(commands_, background_command); }

void Terminal::end_the_script() { write_value(commands_, end_script_command); }

void Terminal::take_terminal() {
    write_value(commands_, take_terminal_command);
    const auto deadline = Clock::now() + scaled(30s);
    while (tcgetpgrp(master_) == pid_ && Clock::now() < deadline) usleep(200);
}

void Terminal::hang_up() {
    close(master_);
    // Marks the master as closed so that the destructor does not close the same number again.
    master_ = -1;
}

bool same_modes(const termios& a, const termios& b) {
    // Compares chosen members, because a memcmp of the whole structure could also compare padding
    // bytes.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
