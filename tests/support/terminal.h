// The program at a terminal: a pseudo-terminal that is its controlling
// terminal, with a shell-like step in between that puts it in a foreground
// process group of its own and waits for it with WUNTRACED, as a job-control
// shell does. (A session leader's own group is orphaned, and the kernel
// would discard the stop signals sent to it.)
//
// Every limit and wait below is scaled by the tests' time multiplier
// (time_bound.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

namespace testing_support {

using namespace std::chrono_literals;

class Terminal {
public:
    // Filled with designated initializers; every member has a default
    // initializer of its own, so that any may be left out without a warning.
    struct Options {
        std::optional<std::string> stdin_file{};   // else the terminal
        std::optional<std::string> stdout_file{};  // else the terminal
        bool ignore_sighup = false;                // as under nohup
        bool ignore_sigcont = false;               // left ignored by the parent
        bool background = false;                   // started as with `diagmin &`
        bool close_stdin = false;                  // started as with `diagmin <&-`
        bool ignore_sigttou = false;               // as a shell's job that may not be stopped
        std::vector<std::string> environment{};    // "NAME=value" each, for the program
        bool tostop = false;                       // as after `stty tostop`: background output stops
        int stdin_fd = -1;                         // else stdin_file or the terminal; shared with the test
        bool started_by_a_script = false;          // as by `sh -c 'diagmin &'`, until end_the_script()
        std::vector<std::pair<decltype(RLIMIT_NOFILE), rlim_t>> limits{};  // for the program: RLIMIT_NOFILE, ...
        bool companion = false;  // another process in the program's group, as in a pipeline's job
    };

    Terminal() : Terminal(Options{}) {}
    explicit Terminal(const Options& options);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Types at the keyboard.
    void type(std::string_view keys);

    // Waits until the program is in a pause and waiting for its key: raw
    // modes, and the program asleep. A pause that has just had its key may
    // look so too, until it gives the modes back: a test that types for the
    // next pause waits for what shows once this one has ended.
    void wait_for_pause();

    // Types `line` and Enter at a reading and waits until the program is in
    // the pause that follows (wait_for_pause()). Returns what the screen showed
    // meanwhile: the line's echo, and the result when it goes to the
    // terminal.
    std::string reach_pause_with(std::string_view line);

    // What follows a pause's key: a reading that waits for the terminal (or
    // the end), or perhaps the next pause at once, when the reading needs no
    // typing (standard input is a file, or the line typed holds more numbers).
    enum class Next { reading, pause };
    // One key at a pause: waits until the program is in it (wait_for_pause()) and
    // types `key`; before a reading, also waits until the modes are cooked
    // again, so that what is typed next goes to that reading.
    void press_at_pause(std::string_view key = "k", Next next = Next::reading);

    // Reads the screen until `text` has appeared; returns everything read up
    // to and including it. Fails the test after `limit`.
    std::string expect(std::string_view text, std::chrono::milliseconds limit = 30s);

    // What the screen showed and was not yet returned, with whatever the
    // program writes within `wait` from now.
    std::string read_for(std::chrono::milliseconds wait);

    // What the screen showed and was not yet returned: after the program's
    // end, all it wrote.
    std::string screen_so_far();

    // What the screen showed and was not yet returned, once the program is
    // asleep in a wait (a pause, a reading): whatever it writes before it
    // waits is there. Fails the test when it never waits.
    std::string screen_once_waiting();

    // Whether a program that shares the terminal and reads it now would
    // wait for a key, as a shell must, rather than read an end of input.
    [[nodiscard]] bool reader_would_wait() const;

    // What a program that reads the terminal next gets at once: what was
    // typed and is still in its input (whole lines, when it is cooked).
    [[nodiscard]] std::string left_for_the_next_reader() const;

    // What the screen showed and was not yet returned, with whatever comes
    // until the program has nothing left to do: every thread of its process
    // group (under Wine, the program and its console) asleep, and none woken
    // for `still`, as /proc shows. Fails the test, saying what /proc showed,
    // after `limit`.
    std::string read_until_asleep(std::chrono::milliseconds limit = 10s, std::chrono::milliseconds still = 100ms);

    // Waits until the terminal's modes satisfy `done` (the program sets them
    // between reading and waiting); fails the test after `limit`.
    bool wait_for_modes(bool (*done)(const termios&), std::chrono::milliseconds limit = 30s);
    static bool raw(const termios& modes) { return (modes.c_lflag & ICANON) == 0; }
    static bool cooked(const termios& modes) { return (modes.c_lflag & ICANON) != 0; }

    [[nodiscard]] termios modes() const;
    // Sets the terminal's modes, as a shell does for a job that stopped.
    void set_modes(const termios& modes);
    // The modes the terminal had before the program started.
    [[nodiscard]] const termios& initial_modes() const { return initial_; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Job-control events of the program as its shell sees them; a stop may
    // follow a continue that is not waited for.
    bool wait_stopped(std::chrono::milliseconds limit = 30s);
    bool wait_continued(std::chrono::milliseconds limit = 30s);
    // The program's wait status at its end.
    int wait_exit(std::chrono::milliseconds limit = 30s);
    // Waits for the program's end and checks that it came by `sig`, with the
    // terminal's modes as they were before the program started.
    void expect_ended_by(int sig, std::chrono::milliseconds limit = 30s);
    // True when the program ends within `limit`.
    bool ends_within(std::chrono::milliseconds limit);

    // As a shell's `fg`: gives the program's group the terminal and continues it.
    void bring_to_foreground();
    // As a shell's `bg`: continues the program, leaving it in the background.
    void continue_in_background();
    // Ends the script that started the program (started_by_a_script), and
    // leaves the terminal's foreground to the program's group.
    void end_the_script();
    // As a shell does when its job stops: takes the terminal for itself, so
    // the program is in the background from then on.
    void take_terminal();

    // Closes the terminal's master side: a hang-up for the program.
    void hang_up();

private:
    std::optional<int> next_report(std::chrono::milliseconds limit);
    // Whatever the screen holds now, without waiting.
    void take_screen();

    int master_ = -1;
    int slave_ = -1;  // the test's own, so that the terminal keeps what it holds
    std::string slave_path_;
    int reports_ = -1;   // wait statuses from the shell step
    int commands_ = -1;  // to the shell step
    pid_t shell_ = -1;   // the shell-like step
    pid_t pid_ = -1;     // the program
    bool ended_ = false;
    int final_status_ = -1;
    std::string unread_;  // screen output read but not yet returned
    termios initial_{};
};

// The terminal modes as a comparable value.
bool same_modes(const termios& a, const termios& b);

}  // namespace testing_support
