#include "terminal.h"

#include "deadline.h"
#include "job_control.h"
#include "last_resort.h"
#include "signals.h"
#include "terminal_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace linux_platform {

namespace {

// How long the rest of a key's bytes may take to arrive. A terminal sends a
// sequence in one go, so this only delays a lone Esc, and stays short enough
// not to be felt.
constexpr long long key_tail_ms = 40;

// How often a pause looks whether its job still has the foreground: nothing
// tells a job that its shell has taken the terminal back. A pause's modes
// are given back within this time.
constexpr long long foreground_look_ms = 50;

// /dev/tty is a device of its own, so its number tells nothing: a terminal
// tells its session (tcgetsid()'s request) only to a process that has it as
// controlling terminal.
bool is_controlling_terminal(int fd) noexcept { return tcgetsid(fd) >= 0; }

// Open for writing too, to show typed bytes the terminal refused to take
// back; and non-blocking, so that a read never waits where the signals are
// not seen.
int open_console() noexcept {
    int fd = -1;
    do {
        fd = open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) fd = open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::size_t bytes_waiting(int fd) noexcept {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

termios raw_modes(const termios& cooked) noexcept {
    termios raw = cooked;
    // One key at a time, unseen, and every key a key: Ctrl-C, Ctrl-Z and
    // Ctrl-\ arrive as 3, 26 and 28 instead of signalling, Ctrl-S and Ctrl-Q
    // as 19 and 17 instead of stopping output, Ctrl-V and Ctrl-O as
    // themselves, a break as nothing.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | BRKINT);
    // Enter is 13, as the key sends it, not translated to a line feed.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Output processing is left alone: what is on the screen keeps its layout.
    // A read waits for one byte: the program's own reads never block (its
    // descriptor is non-blocking), and a shell or pager that shares the
    // terminal, should it read while these modes last, waits for a key
    // rather than reading an end of input.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

// Raw mode for as long as the object lives. The modes it found are put back
// when it ends, and only while the terminal still has the raw modes it set:
// modes that someone else set meanwhile (a shell after an uncatchable stop,
// `stty` from elsewhere) are theirs, and stay.
class Terminal::RawMode {
public:
    explicit RawMode(Terminal& terminal) noexcept : terminal_(terminal) {
        termios now{};
        if (tcgetattr(terminal_.fd_.get(), &now) != 0) return;
        // Saved fresh at each pause, never while raw: the modes the user has
        // now are the ones to give back. Raw modes that a refused restore
        // left are not the user's.
        const bool still_raw = terminal_.raw_left_ && same_modes(now, terminal_.raw_);
        if (!still_raw) terminal_.saved_ = now;
        entered_ = enter(still_raw);
    }
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    [[nodiscard]] bool entered() const noexcept { return entered_; }

    void restore() noexcept {
        if (!entered_) return;
        entered_ = false;
        terminal_.restore_modes();
    }

    // Raw mode again after an uncatchable stop: the modes the terminal has
    // now are the ones to give back in the end, whatever the shell or the
    // user set meanwhile, unless they are still the raw ones.
    bool reenter() noexcept {
        termios now{};
        if (tcgetattr(terminal_.fd_.get(), &now) != 0) return false;
        const bool still_raw = same_modes(now, terminal_.raw_);
        if (!still_raw) terminal_.saved_ = now;
        entered_ = enter(still_raw);
        return entered_;
    }

private:
    // The user's modes but for line editing: what arrives is taken in as
    // typed again, not yet in lines.
    bool unedit() noexcept {
        termios unedited = terminal_.saved_;
        unedited.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        unedited.c_cc[VMIN] = 1;
        unedited.c_cc[VTIME] = 0;
        return set(unedited);
    }

    // With `still_raw`, the terminal still has the raw modes of before, and
    // nothing it holds was taken in as typed. Else it goes without line
    // editing first: what it has taken in, a line not ended yet too, becomes
    // countable, and a key that arrives meanwhile is still taken in as
    // typed. What arrives once the modes are raw is the pause's own.
    bool enter(bool still_raw) noexcept {
        Terminal& t = terminal_;
        t.line_modes_ = LineModes::of(t.saved_);
        t.typed_before_ = 0;
        if (!still_raw) {
            if (!unedit()) return false;
            t.typed_before_ = bytes_waiting(t.fd_.get());
        }
        return set(raw_modes(t.saved_));
    }

    // Raw from the first attempt on: even a failed tcsetattr may have set
    // some of the modes, and they must be put back.
    bool set(const termios& modes) noexcept {
        Terminal& t = terminal_;
        t.raw_ = modes;
        last_resort::arm(t.fd_.get(), t.saved_, t.raw_);
        t.raw_left_ = true;
        entered_ = set_modes(t.fd_.get(), t.raw_) == 0;
        if (!entered_) t.restore_modes();
        return entered_;
    }

    Terminal& terminal_;
    bool entered_ = false;
};

Terminal::Terminal() noexcept : fd_(open_console()) {}

Terminal::~Terminal() { restore_modes(); }

void Terminal::restore_modes() noexcept {
    if (!fd_ || !raw_left_) return;
    // Modes set by someone else since are not undone. The stop signals are
    // held, so a job in the background sets them without being stopped.
    termios now{};
    if (tcgetattr(fd_.get(), &now) != 0 || !same_modes(now, raw_) || set_modes(fd_.get(), saved_) == 0) {
        raw_left_ = false;
        last_resort::disarm();
    }
}

Terminal::Key Terminal::getch() noexcept {
    // A script that started the program with `&` leaves it in the
    // terminal's foreground group; when the script ends, its shell takes the
    // terminal back and saves the modes it finds at once. The pauses must
    // give the modes back before that, and then stay off the terminal.
    if (!fd_ || signals::orphaned()) return {};
    if (first_pause_) {
        first_pause_ = false;
        standard_input_ = is_controlling_terminal(STDIN_FILENO);
    }
    for (;;) {
        // Keys typed ahead that an earlier pause read: the next is this
        // pause's, as it would be in the terminal.
        std::optional<int> code = type_ahead_.take_key(false, end_of_file_code());
        if (!code) {
            const auto turn = job_control::wait_for_foreground(fd_.get(), SIGTTOU);
            if (turn.kind == job_control::Foreground::Kind::ending) return {-1, turn.sig};
            if (turn.kind == job_control::Foreground::Kind::refused) return {};
            const Pause pause = this->pause();
            if (pause.kind == Pause::Kind::again) continue;
            if (pause.kind == Pause::Kind::ending) return {-1, pause.value};
            if (pause.kind == Pause::Kind::lost) {
                fd_.reset();
                return {};
            }
            code = pause.value;
        }
        // Cooked again: what arrived raw with the key is processed as typed.
        if (standard_input_) type_ahead_.give_back_raw(fd_.get(), saved_);
        return {*code};
    }
}

std::size_t Terminal::taken_in(std::size_t count) noexcept {
    const std::size_t taken = std::min(count, typed_before_);
    typed_before_ -= taken;
    return taken;
}

Terminal::Pause Terminal::pause() noexcept {
    RawMode raw(*this);
    if (!raw.entered()) return {Pause::Kind::lost};
    const int fd = fd_.get();
    if (blocking_) return blocking_pause(raw);
    Deadline tail(-1);         // for the rest of a key begun
    bool may_be_bytes = true;  // false once a wait timed out with none
    for (;;) {
        if (may_be_bytes) {
            const Read read = read_available();
            if (read == Read::background) return lost_foreground(raw);
            if (read == Read::hung_up) return {Pause::Kind::lost};
        }
        may_be_bytes = true;
        // A key longer than all that can be kept is as long as it gets.
        const bool cut_short = type_ahead_.full() || (!tail.unlimited() && tail.left_ms() == 0);
        if (const auto code = type_ahead_.take_key(cut_short, end_of_file_code())) {
            end_raw_mode(raw);
            return {Pause::Kind::key, *code};
        }
        if (!type_ahead_.empty() && tail.unlimited()) tail = Deadline(key_tail_ms);
        const long long wait_ms =
            type_ahead_.empty() ? foreground_look_ms : std::min(tail.left_ms(), foreground_look_ms);
        const Event event = signals::wait_for(fd, POLLIN, Deadline(wait_ms));
        switch (event.kind) {
        case Event::Kind::ending:
            return {Pause::Kind::ending, event.sig};
        case Event::Kind::stop: {
            const Event meanwhile = linger();
            if (meanwhile.kind == Event::Kind::ending) return {Pause::Kind::ending, meanwhile.sig};
            if (meanwhile.kind == Event::Kind::resumed) continue;  // the stop is taken back
            raw.restore();
            signals::stop_by(event.sig);
            return {Pause::Kind::again};
        }
        case Event::Kind::resumed:
            // After an uncatchable stop: raw again, unless the job was
            // continued in the background.
            if (!job_control::in_foreground(fd)) return lost_foreground(raw);
            if (!raw.reenter()) return {Pause::Kind::lost};
            continue;
        case Event::Kind::timed_out:
            if (!job_control::in_foreground(fd)) return lost_foreground(raw);
            may_be_bytes = !type_ahead_.empty();
            continue;
        case Event::Kind::orphaned:
            // Whoever started the program is gone, and the terminal goes
            // back to someone else: the modes now, and no pause waits again.
            raw.restore();
            return {Pause::Kind::lost};
        case Event::Kind::unwaitable:
            blocking_ = true;
            return blocking_pause(raw);
        default:
            continue;
        }
    }
}

Terminal::Pause Terminal::blocking_pause(RawMode& raw) noexcept {
    const int fd = fd_.get();
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    for (bool tail_over = false;;) {
        if (const auto code = type_ahead_.take_key(tail_over, end_of_file_code())) {
            end_raw_mode(raw);
            return {Pause::Kind::key, *code};
        }
        if (!type_ahead_.empty()) {
            // A key begun: what else arrives within the tail is read after it.
            sleep_ms(key_tail_ms);
            tail_over = true;
            if (read_available() == Read::hung_up) return {Pause::Kind::lost};
            continue;
        }
        const auto room = type_ahead_.room();
        const ssize_t n = ::read(fd, room.data(), room.size());  // until a key comes, or a plain handler's signal
        if (n > 0) {
            const auto count = static_cast<std::size_t>(n);
            type_ahead_.add(count, taken_in(count), line_modes_);
        } else if (n == 0 || errno != EINTR) {
            return job_control::in_foreground(fd) ? Pause{Pause::Kind::lost} : lost_foreground(raw);
        } else if (!job_control::in_foreground(fd)) {
            return lost_foreground(raw);
        }
    }
}

Terminal::Read Terminal::read_available() noexcept {
    const int fd = fd_.get();
    for (;;) {
        const auto room = type_ahead_.room();
        if (room.empty()) return Read::nothing;
        // Blocking reads take only what is there.
        const std::size_t wanted = blocking_ ? std::min(room.size(), bytes_waiting(fd)) : room.size();
        if (wanted == 0) return Read::nothing;
        const ssize_t n = ::read(fd, room.data(), wanted);
        if (n > 0) {
            const auto count = static_cast<std::size_t>(n);
            type_ahead_.add(count, taken_in(count), line_modes_);
            return Read::got;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing there now, or it went to another reader.
        if (n < 0 && errno == EAGAIN) return Read::nothing;
        // Refused to a background job (EIO), or a hang-up, after which the
        // terminal tells no foreground at all and in_foreground() says yes.
        return job_control::in_foreground(fd) ? Read::hung_up : Read::background;
    }
}

void Terminal::drain() noexcept {
    char beyond[4096];
    for (;;) {
        if (!type_ahead_.room().empty()) {
            if (read_available() != Read::got) return;
            continue;
        }
        const int fd = fd_.get();
        if (blocking_ && bytes_waiting(fd) == 0) return;
        const ssize_t n = ::read(fd, beyond, sizeof beyond);
        if (n <= 0 && !(n < 0 && errno == EINTR)) return;
    }
}

Event Terminal::linger() noexcept {
    const Deadline tail(key_tail_ms);
    while (tail.left_ms() > 0) {
        const Event event = signals::wait_for(fd_.get(), POLLIN, tail);
        if (event.kind == Event::Kind::ending || event.kind == Event::Kind::resumed) return event;
        if (event.kind != Event::Kind::ready || read_available() == Read::got) break;
    }
    return {};
}

void Terminal::end_raw_mode(RawMode& raw) noexcept {
    // Read right before the user's modes come back, so that nothing is left
    // in the terminal raw for the next pause to count as taken in as typed.
    drain();
    raw.restore();
    take_left_raw();
}

void Terminal::take_left_raw() noexcept {
    // Line editing counts only ended lines, so a key typed since the modes
    // came back, not yet ended by Enter, is not seen here; what the kernel
    // made of bytes left raw is one line of its own, with no line end.
    // Without line editing nothing tells the two apart, and both stay.
    if (!line_modes_.canonical || bytes_waiting(fd_.get()) == 0) return;
    const auto room = type_ahead_.room();
    if (room.empty()) return;
    ssize_t n = 0;
    do {
        n = ::read(fd_.get(), room.data(), room.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return;
    const auto count = static_cast<std::size_t>(n);
    const int last = room[count - 1];
    const bool ended = last == '\n' || last == line_modes_.end_of_line || last == line_modes_.end_of_line2;
    type_ahead_.add(count, ended ? count : 0, line_modes_);
}

Terminal::Pause Terminal::lost_foreground(RawMode& raw) noexcept {
    raw.restore();
    return {Pause::Kind::again};
}

TypeAhead::Line Terminal::take_line(char* buffer, std::size_t size) noexcept {
    if (!standard_input_ || type_ahead_.empty()) return {};
    return type_ahead_.take_line(buffer, size);
}

void Terminal::leave_type_ahead() noexcept {
    if (!fd_ || type_ahead_.empty() || signals::orphaned() || !job_control::in_foreground(fd_.get())) return;
    if (!TypeAhead::can_give_back(fd_.get())) return;
    {
        // What the terminal holds was typed after what the pauses kept: read
        // first (raw, so that a line not ended yet comes too), it goes back
        // after it.
        RawMode raw(*this);
        if (!raw.entered()) return;
        drain();
    }
    take_left_raw();
    type_ahead_.give_back_all(fd_.get(), saved_);
}

}  // namespace linux_platform
