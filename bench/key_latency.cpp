// A pause's key: the time from a key written to a pause's terminal to the
// next result on that terminal, for diagmin, the plain C program and the
// poll+read floor (key_floor.c). Each program runs on a pseudo-terminal that
// is its controlling terminal and its standard output and error, the sample
// dialogue's sixteen numbers from a file, so that each pause's key is
// followed at once by the next "Min = ".
//
//   key_latency [-r ROUNDS] DIAGMIN PLAIN_C KEY_FLOOR
//
// At each pause the driver waits until the program is in it: the terminal's
// modes are raw (read from the master) and the process sleeps ('S' in
// /proc/PID/stat). Only then is the clock read and the key written; the clock
// is read again when the next "Min = " has come through the master. The
// sixteenth key ends the run and is not timed. Every round runs each program
// once, in an order shuffled anew, so that load from elsewhere falls on all
// of them alike; a program's figure for a round is the median of its fifteen
// keys, and the ratio is the median of the per-round ratios, with its lowest
// and highest. Each run's whole output on the terminal is checked.
#include "figures.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench_figures::now_ns;

constexpr const char* sample_dialogue = "5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n";
constexpr int pauses = 16;
constexpr int timed_keys = pauses - 1;
// Each wait of the driver: for a result, for a pause, for the end. Far
// longer than any of them takes: it only ends a run that hangs.
constexpr std::int64_t wait_limit_ns = 5'000'000'000;
// Between two looks whether the program is in its pause: short beside the
// time a program takes to reach it, long enough to leave the processors
// to the program.
constexpr long pause_look_ns = 20'000;
constexpr std::string_view result_mark = "Min = ";

// The files made for the runs, then their folder: removed at the end, and
// on a failure too.
std::vector<std::string> scratch;

void remove_scratch() {
    for (auto path = scratch.rbegin(); path != scratch.rend(); ++path) (void)remove(path->c_str());
    scratch.clear();
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "key_latency: %s\n", message.c_str());
    remove_scratch();
    std::exit(1);
}

std::string results_of_sample() {
    std::string text;
    for (int k = 0; k < 15; ++k) text += "Min = 0";
    return text + "Min = 3";
}

struct Program {
    std::string name;
    std::string path;
    std::vector<double> latencies_us;                    // every timed key of every round
    std::vector<double> round_medians_us;                // one a round
    std::array<std::vector<double>, timed_keys> by_key;  // each key's, over the rounds
};

// One run of a program on a terminal of its own.
class Run {
public:
    Run(const std::string& path, const std::string& input) : path_(path) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) fail("openpty: " + std::string(strerror(errno)));
        (void)fcntl(master_, F_SETFD, FD_CLOEXEC);
        (void)fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::string argv0 = path;
        std::array<char*, 2> argv{argv0.data(), nullptr};
        std::array<char*, 1> environment{nullptr};
        pid_ = fork();
        if (pid_ < 0) fail("fork: " + std::string(strerror(errno)));
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            setsid();
            if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
            const int in = open(input.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
            if (dup2(slave, STDOUT_FILENO) < 0 || dup2(slave, STDERR_FILENO) < 0) _exit(126);
            if (in > STDERR_FILENO) close(in);
            if (slave > STDERR_FILENO) close(slave);
            execve(path.c_str(), argv.data(), environment.data());
            _exit(127);
        }
        close(slave);
        const std::string stat_path = "/proc/" + std::to_string(pid_) + "/stat";
        stat_ = open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (stat_ < 0) end_badly("cannot open " + stat_path);
    }
    ~Run() {
        end_program();
        if (stat_ >= 0) close(stat_);
        close(master_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Reads the terminal until `count` results have come; the time of the
    // read that brought the last one's mark.
    std::int64_t read_until_results(int count) {
        const std::int64_t deadline = now_ns() + wait_limit_ns;
        for (;;) {
            while (results_seen_ < count) {
                const std::size_t at = screen_.find(result_mark, search_from_);
                if (at == std::string::npos) break;
                ++results_seen_;
                search_from_ = at + result_mark.size();
            }
            if (results_seen_ >= count) return now_ns();
            if (!read_some(deadline)) end_badly("result " + std::to_string(count) + " did not come");
        }
    }

    // Waits until the program is in its pause, raw and asleep.
    void wait_for_pause() {
        const std::int64_t deadline = now_ns() + wait_limit_ns;
        for (;;) {
            termios modes{};
            if (tcgetattr(master_, &modes) != 0) end_badly("tcgetattr on the master failed");
            const bool raw = (modes.c_lflag & (ICANON | ECHO)) == 0;
            const char state = process_state();
            if (state == 'Z' || state == 'X') end_badly("it ended at a pause");
            if (raw && state == 'S') return;
            if (now_ns() > deadline) end_badly("it did not reach its pause (state " + std::string(1, state) + ")");
            const timespec pause{0, pause_look_ns};
            nanosleep(&pause, nullptr);
        }
    }

    std::int64_t press_key() {
        const std::int64_t pressed = now_ns();
        const char key = 'k';
        if (write(master_, &key, 1) != 1) end_badly("the key could not be written");
        return pressed;
    }

    // After the last key: the rest of the output, then the exit, checked.
    void finish(const std::string& expected) {
        const std::int64_t deadline = now_ns() + wait_limit_ns;
        // The master reads EIO once the program has closed the terminal.
        while (read_some(deadline)) {
        }
        int status = 0;
        for (;;) {
            const pid_t reaped = waitpid(pid_, &status, WNOHANG);
            if (reaped == pid_) break;
            if (reaped < 0) end_badly("waitpid: " + std::string(strerror(errno)));
            if (now_ns() > deadline) end_badly("it did not end after the last key");
            const timespec pause{0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fail(path_ + " ended with wait status " + std::to_string(status));
        }
        if (screen_ != expected) fail(path_ + " wrote '" + screen_ + "' on the terminal, not the results");
    }

private:
    // False at the end of the terminal's output (or at the deadline).
    bool read_some(std::int64_t deadline) {
        for (;;) {
            std::array<char, 4096> buffer{};
            const ssize_t n = read(master_, buffer.data(), buffer.size());
            if (n > 0) {
                screen_.append(buffer.data(), static_cast<std::size_t>(n));
                return true;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
            const std::int64_t left = deadline - now_ns();
            if (left <= 0) return false;
            pollfd ready{master_, POLLIN, 0};
            (void)poll(&ready, 1, static_cast<int>(left / 1'000'000) + 1);
        }
    }

    char process_state() const {
        std::array<char, 512> text{};
        const ssize_t n = pread(stat_, text.data(), text.size() - 1, 0);
        if (n <= 0) return 'X';
        // The state follows the command's name, which may hold anything.
        const std::string_view line(text.data(), static_cast<std::size_t>(n));
        const std::size_t close = line.rfind(')');
        return close != std::string_view::npos && close + 2 < line.size() ? line[close + 2] : '?';
    }

    // std::exit runs no destructor of a Run: the program is ended here.
    [[noreturn]] void end_badly(const std::string& why) {
        end_program();
        fail(path_ + ": " + why + "; on its terminal: '" + screen_ + "'");
    }

    void end_program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string path_;
    int master_ = -1;
    int stat_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
    std::size_t search_from_ = 0;
    int results_seen_ = 0;
};

void run_once(Program& program, const std::string& input, const std::string& expected) {
    Run run(program.path, input);
    std::vector<double> keys;
    run.read_until_results(1);
    for (int key = 1; key <= pauses; ++key) {
        run.wait_for_pause();
        const std::int64_t pressed = run.press_key();
        if (key == pauses) break;
        const std::int64_t shown = run.read_until_results(key + 1);
        const double us = static_cast<double>(shown - pressed) / 1000.0;
        keys.push_back(us);
        program.latencies_us.push_back(us);
        program.by_key[static_cast<std::size_t>(key - 1)].push_back(us);
    }
    run.finish(expected);
    program.round_medians_us.push_back(bench_figures::median(keys));
}

struct Options {
    int rounds = 301;
    std::vector<std::string> paths;
};

Options parse(int argc, char** argv) {
    Options options;
    const auto usage = [] { fail("usage: key_latency [-r ROUNDS] DIAGMIN PLAIN_C KEY_FLOOR"); };
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "-r" && k + 1 < argc) {
            options.rounds = std::atoi(argv[++k]);
            if (options.rounds < 1) usage();
        } else {
            options.paths.push_back(argument);
        }
    }
    if (options.paths.size() != 3) usage();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // The programs start with default dispositions and no signal held,
    // however the driver was started.
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
        (void)std::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/key_latency.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) fail("cannot make a folder in " + dir);
    scratch.push_back(dir);
    const std::string input = dir + "/matrix.txt";
    scratch.push_back(input);
    {
        std::ofstream file(input, std::ios::binary);
        file << sample_dialogue;
        if (!file.flush()) fail("cannot write " + input);
    }
    const std::string expected = results_of_sample();

    std::vector<Program> programs;
    const std::array<const char*, 3> names{"diagmin", "plain_c", "floor"};
    for (std::size_t k = 0; k < names.size(); ++k) programs.push_back({names[k], options.paths[k], {}, {}, {}});

    // Once before the rounds, untimed: the programs into the page cache.
    for (Program& program : programs) {
        Program warm_up{program.name, program.path, {}, {}, {}};
        run_once(warm_up, input, expected);
    }
    std::random_device seed;
    std::mt19937 random(seed());
    std::vector<std::size_t> order{0, 1, 2};
    for (int round = 0; round < options.rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (const std::size_t k : order) run_once(programs[k], input, expected);
    }
    remove_scratch();

    std::printf(
        "a pause's key, written to the master to the next result read from it: %d rounds, %d keys a run, "
        "programs shuffled; CPUs %s\n",
        options.rounds, timed_keys, bench_figures::allowed_cpus().c_str());
    std::printf("%-8s %10s %22s   %s\n", "program", "median us", "rounds' medians, us", "median us of keys 1 to 15");
    for (const Program& program : programs) {
        const auto s = bench_figures::spread(program.round_medians_us);
        std::printf("%-8s %10.1f %13.1f-%-8.1f  ", program.name.c_str(), bench_figures::median(program.latencies_us),
                    s.lowest, s.highest);
        for (const auto& key : program.by_key) std::printf(" %.0f", bench_figures::median(key));
        std::printf("\n");
    }
    std::printf("medians of the per-round ratios (lowest-highest):\n");
    bench_figures::print_ratio("diagmin / floor",
                               bench_figures::ratios(programs[0].round_medians_us, programs[2].round_medians_us));
    bench_figures::print_ratio("plain_c / floor",
                               bench_figures::ratios(programs[1].round_medians_us, programs[2].round_medians_us));
    return 0;
}
