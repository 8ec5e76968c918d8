#include "keyboard.h"

#include "deadline.h"
#include "job_control.h"
#include "signals.h"
#include "terminal_key.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace posix_platform {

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
bool is_controlling_terminal(int fd) noexcept {
    pid_t session = 0;
    return ioctl(fd, TIOCGSID, &session) == 0;
}

int open_terminal(int access) noexcept {
    int fd = -1;
    do {
        fd = access == O_RDWR ? ::open("/dev/tty", O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                              : ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::size_t bytes_waiting(int fd) noexcept {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

void Keyboard::Keys::consume(std::size_t count) noexcept {
    std::memmove(bytes_, bytes_ + count, size_ - count);
    size_ -= count;
}

Keyboard::~Keyboard() { give_back_modes(); }

void Keyboard::give_back_modes() noexcept {
    if (tty_) RawMode::give_back_left(tty_.get(), left_);
}

bool Keyboard::open() noexcept {
    if (opened_) return static_cast<bool>(tty_);
    opened_ = true;
    // The controlling terminal, whatever standard input is. Where there is
    // none (a daemon, cron, a pipeline started without one) the open fails,
    // ENXIO, and the pauses pass at once. Open for writing too, to show a
    // burst the terminal refused to take back; and non-blocking, so that a
    // read never waits where the signals are not seen.
    tty_ = OwnedFd(open_terminal(O_RDWR));
    if (!tty_ && errno == EACCES) tty_ = OwnedFd(open_terminal(O_RDONLY));
    same_terminal_ = tty_ && is_controlling_terminal(STDIN_FILENO);
    // A script that started the program with `&` leaves it in the terminal's
    // foreground group; when the script ends, its shell takes the terminal
    // back and saves the modes it finds at once. The pauses must give the
    // modes back before that, and then stay off the terminal.
    if (tty_) signals::watch_parent();
    return static_cast<bool>(tty_);
}

Keyboard::Key Keyboard::getch() noexcept {
    if (!open() || signals::orphaned()) return {};
    // Keys typed ahead that a reading did not take: the next is this
    // pause's, as it would be in the terminal.
    if (const auto kept = burst_.take_key(); kept.code >= 0) {
        return {kept.end_of_file ? left_.saved.c_cc[VEOF] : kept.code};
    }
    for (;;) {
        const auto turn = job_control::wait_for_foreground(tty_.get(), SIGTTOU);
        if (turn.kind == job_control::Foreground::Kind::ending) return {-1, turn.sig};
        if (turn.kind == job_control::Foreground::Kind::refused) return {};
        const Pause pause = this->pause();
        switch (pause.kind) {
        case Pause::Kind::again:
            continue;
        case Pause::Kind::ending:
            return {-1, pause.value};
        case Pause::Kind::lost:
            tty_.reset();
            return {};
        case Pause::Kind::key:
            // Cooked again: what came with the key is processed as typed.
            burst_.give_back(tty_.get());
            return {pause.value};
        }
    }
}

Keyboard::Pause Keyboard::pause() noexcept {
    RawMode raw(tty_.get(), left_);
    if (!raw.entered()) return {Pause::Kind::lost};
    return read_key(raw);
}

Keyboard::Read Keyboard::read_more(std::size_t most) noexcept {
    const std::size_t room = keys_.room();
    if (room == 0) return Read::nothing;
    for (;;) {
        const ssize_t n = ::read(tty_.get(), keys_.end(), std::min(most, room));
        if (n > 0) {
            keys_.grow(static_cast<std::size_t>(n));
            read_this_pause_ += static_cast<std::size_t>(n);
            return Read::got;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing there now, or it went to another reader.
        if (n < 0 && errno == EAGAIN) return Read::nothing;
        // Refused to a background job (EIO), or a hang-up.
        return job_control::in_foreground(tty_.get()) ? Read::hung_up : Read::background;
    }
}

Keyboard::Pause Keyboard::lost_foreground(RawMode& raw) noexcept {
    raw.give_back();
    return {Pause::Kind::again};
}

Keyboard::Pause Keyboard::read_key(RawMode& raw) noexcept {
    const int fd = tty_.get();
    // Typed before the pause, so already echoed and part of the input when
    // standard input is this terminal: the pause takes its key from these,
    // one byte at a time, and must not take the rest, or give it back a
    // second time.
    const std::size_t typed_before = same_terminal_ ? bytes_waiting(fd) : 0;
    read_this_pause_ = 0;
    burst_.left_in_terminal(0, {});  // left by a pause before: part of typed_before
    Deadline tail(-1);               // for the rest of a key begun
    KeyExtent key{0, false};
    bool may_be_bytes = true;  // false once a wait timed out with none
    for (;;) {
        if (!keys_.empty()) {
            key = first_key(keys_.view());
            const bool cut_short = !key.complete && (keys_.room() == 0 || (!tail.unlimited() && tail.left_ms() == 0));
            if (key.complete || cut_short) {
                // A paste's markers, and a mouse button's release, are no
                // keys: what lies between the markers is.
                if (no_keystroke(keys_.view().first(key.length))) {
                    keys_.consume(key.length);
                    tail = Deadline(-1);
                    continue;
                }
                if (key.length < keys_.view().size() || cut_short) break;
                // Whole as far as the bytes go: a character may go on with
                // bytes that came with it. Keys typed ahead stay in the
                // terminal meanwhile, but for the byte that tells; a burst
                // is read whole below.
                if (same_terminal_ && read_this_pause_ >= typed_before) break;
                const Read more = read_more(1);
                if (more == Read::got) continue;
                if (more == Read::nothing) break;
                return more == Read::background ? lost_foreground(raw) : Pause{Pause::Kind::lost};
            }
            if (tail.unlimited()) tail = Deadline(key_tail_ms);
        }
        if (may_be_bytes) {
            switch (read_more(1)) {
            case Read::got:
                continue;
            case Read::background:
                return lost_foreground(raw);
            case Read::hung_up:
                return {Pause::Kind::lost};
            case Read::nothing:
                break;
            }
        }
        may_be_bytes = true;
        const long long wait_ms = keys_.empty() ? foreground_look_ms : std::min(tail.left_ms(), foreground_look_ms);
        const Event event = signals::wait_for(fd, POLLIN, Deadline(wait_ms));
        switch (event.kind) {
        case Event::Kind::ending:
            return {Pause::Kind::ending, event.sig};
        case Event::Kind::stop:
            raw.give_back();
            job_control::stop_by(event.sig);
            return {Pause::Kind::again};
        case Event::Kind::resumed:
            // After an uncatchable stop: raw again, unless the job was
            // continued in the background.
            if (!job_control::in_foreground(fd)) return lost_foreground(raw);
            if (!raw.reenter()) return {Pause::Kind::lost};
            continue;
        case Event::Kind::timed_out:
            if (!job_control::in_foreground(fd)) return lost_foreground(raw);
            may_be_bytes = false;
            continue;
        case Event::Kind::orphaned:
            // Whoever started the program is gone, and the terminal goes
            // back to someone else: the modes now, and no pause waits again.
            raw.give_back();
            return {Pause::Kind::lost};
        default:
            continue;
        }
    }
    int code = keys_.view().front();
    if (!same_terminal_) {
        keys_.consume(key.length);  // the rest: keys typed ahead, for the next pauses
        return {Pause::Kind::key, code};
    }
    Read more = Read::nothing;
    if (read_this_pause_ >= typed_before) {
        // Everything that came with the key, given back once the terminal is
        // cooked again; the first of it may still be the key's.
        more = Read::got;
        while (keys_.room() > 0 && (more = read_more(keys_.room())) == Read::got) {
        }
        key = first_key(keys_.view());
    }
    // What was read beyond the key: first what was typed before the pause,
    // for the next reading as it stands (it was echoed as typed), then what
    // came with the key, to be processed as typed.
    const auto beyond = keys_.view().subspan(key.length);
    const std::size_t typed_before_beyond = typed_before > key.length ? typed_before - key.length : 0;
    // Only an end-of-file character typed with canonical modes was stored as
    // a NUL that ends its line; a NUL typed as a character (Ctrl-@) cannot
    // be told from it once the terminal is raw, and counts as one too.
    const auto defined = [](cc_t character) { return character == _POSIX_VDISABLE ? -1 : int{character}; };
    const bool canonical = (left_.saved.c_lflag & ICANON) != 0;
    const LineModes modes{canonical, canonical && left_.saved.c_cc[VEOF] != _POSIX_VDISABLE,
                          defined(left_.saved.c_cc[VEOL]), defined(left_.saved.c_cc[VEOL2])};
    if (modes.end_of_file && code == 0 && typed_before > 0) code = left_.saved.c_cc[VEOF];
    burst_.keep_for_reading(beyond.first(std::min(typed_before_beyond, beyond.size())), modes);
    burst_.left_in_terminal(typed_before > read_this_pause_ ? typed_before - read_this_pause_ : 0, modes);
    burst_.take(fd, beyond.subspan(std::min(typed_before_beyond, beyond.size())), more == Read::got);
    keys_.consume(keys_.view().size());
    return {Pause::Kind::key, code};
}

}  // namespace posix_platform
