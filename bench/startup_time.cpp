// Start-up wall time: diagmin, the plain C program and a program that does
// nothing, each started many times with posix_spawn and timed from the spawn
// to its reaped exit. Each run is a batch run of the sample dialogue: a
// session of its own with no controlling terminal (so the pauses pass at
// once), standard input from a file, standard output to a regular file,
// standard error to /dev/null, an empty environment (each variable costs the
// loader some work).
//
//   startup_time [-r ROUNDS] [-b RUNS] DIAGMIN PLAIN_C NOOP
//
// Every round runs each program RUNS times, all the runs of the round in an
// order shuffled anew, so that load from elsewhere falls on all of them
// alike. Each program's figure for a round is the median of its runs; the
// ratios are medians of the per-round ratios, with their lowest and highest.
// The output of each program's last run of a round is checked.
#include "figures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench_figures::now_ns;

constexpr const char* sample_dialogue = "5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n";
// Far longer than any batch run takes: it only ends a run that hangs.
constexpr unsigned run_limit_seconds = 5;

struct Program {
    std::string name;
    std::string path;
    std::string output;    // its file of results
    std::string expected;  // what that file must hold after a run
    std::vector<double> times_us;
    std::vector<double> round_medians_us;
};

// The files made for the runs, then their folder: removed at the end, and
// on a failure too.
std::vector<std::string> scratch;

void remove_scratch() {
    for (auto path = scratch.rbegin(); path != scratch.rend(); ++path) (void)remove(path->c_str());
    scratch.clear();
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "startup_time: %s\n", message.c_str());
    remove_scratch();
    std::exit(1);
}

std::string results_of_sample() {
    std::string text;
    for (int k = 0; k < 15; ++k) text += "Min = 0";
    return text + "Min = 3";
}

std::string read_whole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) fail("cannot write " + path);
}

// The wait for the exit is cut short by the alarm: its handler only has to
// exist, and without SA_RESTART waitpid then returns EINTR.
void on_alarm(int /*sig*/) {}

// The children start as from a fresh shell: default dispositions, no signal
// held. Set once here, so that no run spends time on it.
void plain_signals() {
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
        (void)std::signal(sig, SIG_DFL);
    }
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

class Spawner {
public:
    explicit Spawner(std::string input) : input_(std::move(input)) {
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID);
    }
    ~Spawner() { posix_spawnattr_destroy(&attributes_); }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // One run's wall time in microseconds. The files are opened in the child,
    // each run with descriptions of its own: the program's lseek at its end
    // moves no offset that the next run starts from.
    double run(Program& program) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input_.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, program.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string argv0 = program.path;
        std::array<char*, 2> argv{argv0.data(), nullptr};
        std::array<char*, 1> environment{nullptr};
        alarm(run_limit_seconds);

        const std::int64_t start = now_ns();
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.path.c_str(), &actions, &attributes_, argv.data(), environment.data());
        int status = 0;
        pid_t reaped = -1;
        if (spawned == 0) reaped = waitpid(pid, &status, 0);
        const std::int64_t end = now_ns();

        alarm(0);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) fail("cannot start " + program.path + ": " + std::strerror(spawned));
        if (reaped != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            fail(program.path + " did not end within " + std::to_string(run_limit_seconds) + " s");
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fail(program.path + " ended with wait status " + std::to_string(status));
        }
        return static_cast<double>(end - start) / 1000.0;
    }

private:
    posix_spawnattr_t attributes_{};
    std::string input_;
};

struct Options {
    int rounds = 101;
    int runs = 20;
    std::vector<std::string> paths;
};

Options parse(int argc, char** argv) {
    Options options;
    const auto usage = [] { fail("usage: startup_time [-r ROUNDS] [-b RUNS] DIAGMIN PLAIN_C NOOP"); };
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if ((argument == "-r" || argument == "-b") && k + 1 < argc) {
            const int value = std::atoi(argv[++k]);
            if (value < 1) usage();
            (argument == "-r" ? options.rounds : options.runs) = value;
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
    plain_signals();

    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/startup_time.XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) fail("cannot make a folder in " + dir);
    scratch.push_back(dir);
    const std::string input = dir + "/matrix.txt";
    scratch.push_back(input);
    write_whole(input, sample_dialogue);

    std::vector<Program> programs;
    const std::array<const char*, 3> names{"diagmin", "plain_c", "noop"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string expected = k == 2 ? "" : results_of_sample();
        programs.push_back({names[k], options.paths[k], dir + "/out-" + names[k], expected, {}, {}});
        scratch.push_back(programs.back().output);
    }

    Spawner spawner(input);
    std::random_device seed;
    std::mt19937 random(seed());
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < programs.size(); ++k)
        order.insert(order.end(), static_cast<std::size_t>(options.runs), k);
    // Once before the rounds, so that no round is the one that brings the
    // programs into the page cache.
    for (Program& program : programs) spawner.run(program);

    for (int round = 0; round < options.rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::vector<double>> this_round(programs.size());
        for (const std::size_t k : order) {
            const double us = spawner.run(programs[k]);
            this_round[k].push_back(us);
            programs[k].times_us.push_back(us);
        }
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& program = programs[k];
            if (read_whole(program.output) != program.expected) {
                fail(program.path + " wrote '" + read_whole(program.output) + "', not the results");
            }
            program.round_medians_us.push_back(bench_figures::median(this_round[k]));
        }
    }

    remove_scratch();

    std::printf("start-up wall time, spawn to reaped exit: %d rounds of %d runs of each program, shuffled; CPUs %s\n",
                options.rounds, options.runs, bench_figures::allowed_cpus().c_str());
    std::printf("%-8s %12s %24s\n", "program", "median us", "rounds' medians, us");
    for (const Program& program : programs) {
        const auto s = bench_figures::spread(program.round_medians_us);
        std::printf("%-8s %12.1f %14.1f-%.1f\n", program.name.c_str(), bench_figures::median(program.times_us),
                    s.lowest, s.highest);
    }
    std::printf("medians of the per-round ratios (lowest-highest):\n");
    bench_figures::print_ratio("diagmin / plain_c",
                               bench_figures::ratios(programs[0].round_medians_us, programs[1].round_medians_us));
    bench_figures::print_ratio("diagmin / noop",
                               bench_figures::ratios(programs[0].round_medians_us, programs[2].round_medians_us));
    bench_figures::print_ratio("plain_c / noop",
                               bench_figures::ratios(programs[1].round_medians_us, programs[2].round_medians_us));
    return 0;
}
