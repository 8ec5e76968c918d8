#include "keyboard.h"

#include "key_sequence.h"
#include "signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace console {

namespace {

// How long the rest of a key's bytes may take to arrive. A terminal sends a
// sequence in one go, so this only delays a lone Esc, and stays short enough
// not to be felt.
constexpr int key_tail_ms = 40;

constexpr int timed_out = -2;

int set_modes(int fd, const termios& modes) noexcept {
    int rc = 0;
    // TCSANOW, not TCSAFLUSH: keys typed before the pause began are the
    // pause's to take.
    do {
        rc = tcsetattr(fd, TCSANOW, &modes);
    } while (rc != 0 && errno == EINTR);
    return rc;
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
    // Reads never block; the wait is done by poll, where signals are seen.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

Keyboard::Keyboard() noexcept {
    // The controlling terminal, whatever standard input is. Where there is
    // none (a daemon, cron, a pipeline started without one) the open fails,
    // ENXIO, and the pauses pass at once.
    do {
        fd_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    // Started with standard input or output closed, the open would take its
    // number, and the readings would read the console: keep it above them.
    if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
        const int above = fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd_);
        fd_ = above;
    }
}

Keyboard::~Keyboard() { lose_console(); }

int Keyboard::getch() {
    if (fd_ < 0) return -1;
    // Saved fresh at each pause, never while raw: the modes the user has now
    // are the ones to give back.
    if (tcgetattr(fd_, &saved_) != 0) {
        lose_console();
        return -1;
    }
    signals::catch_stops();
    if (!enter_raw_mode()) {
        signals::release_stops();
        lose_console();
        return -1;
    }
    const int key = read_key_byte(-1);
    if (key >= 0) {
        KeySequence sequence(static_cast<unsigned char>(key));
        while (!sequence.complete()) {
            const int next = read_key_byte(key_tail_ms);
            if (next < 0) break;
            sequence.add(static_cast<unsigned char>(next));
        }
    }
    restore_terminal();
    signals::release_stops();
    return key;
}

bool Keyboard::enter_raw_mode() noexcept {
    const termios raw = raw_modes(saved_);
    signals::let_tty_stop();
    const bool ok = set_modes(fd_, raw) == 0;
    signals::catch_tty_stop();
    // A failed attempt to put raw mode back after a stop leaves raw_ as it
    // was: if the terminal may still be raw, it must still be restored.
    if (ok) raw_ = true;
    return ok;
}

void Keyboard::restore_terminal() noexcept {
    if (!raw_) return;
    // SIGTTOU is held here, so this succeeds even if the job was just put in
    // the background: the terminal must not stay raw behind the shell.
    set_modes(fd_, saved_);
    raw_ = false;
}

void Keyboard::suspend(int sig) noexcept {
    const bool was_raw = raw_;
    restore_terminal();
    signals::stop_by(sig);
    if (was_raw && !enter_raw_mode()) lose_console();
}

void Keyboard::resume() noexcept {
    if (raw_ && !enter_raw_mode()) lose_console();
}

int Keyboard::read_key_byte(int timeout_ms) noexcept {
    while (fd_ >= 0) {
        const short events = signals::wait_for(fd_, POLLIN, timeout_ms);
        if (fd_ < 0) break;  // the console went away while waiting
        if (events == 0) return timed_out;
        unsigned char byte = 0;
        const ssize_t n = read(fd_, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Nothing to read though poll said so: a hang-up if poll said that
        // too, else the byte went to another reader and the wait goes on.
        if (n == 0 && (events & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        // A hang-up, or a read refused to a background job (EIO): no console
        // from now on. Retrying could only spin.
        lose_console();
    }
    return -1;
}

void Keyboard::lose_console() noexcept {
    if (fd_ < 0) return;
    restore_terminal();
    close(fd_);
    fd_ = -1;
}

}  // namespace console
