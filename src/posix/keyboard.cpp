#include "keyboard.h"

#include "deadline.h"
#include "descriptor.h"
#include "job_control.h"
#include "key_sequence.h"
#include "raw_mode.h"
#include "signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <utility>

namespace console {

namespace {

// How long the rest of a key's bytes may take to arrive. A terminal sends a
// sequence in one go, so this only delays a lone Esc, and stays short enough
// not to be felt.
constexpr int key_tail_ms = 40;

constexpr int timed_out = -2;

// Holds a pointer to what lives in the scope, for as long as it does.
class Holding {
public:
    Holding(RawMode*& slot, RawMode& held) noexcept : slot_(slot) { slot_ = &held; }
    ~Holding() { slot_ = nullptr; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    RawMode*& slot_;
};

// /dev/tty is a device of its own, so its number tells nothing: a terminal
// answers tcgetsid() only to a process that has it as controlling terminal.
bool is_controlling_terminal(int fd) noexcept { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

std::size_t bytes_waiting(int fd) noexcept {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

Keyboard::Keyboard() noexcept {
    // The controlling terminal, whatever standard input is. Where there is
    // none (a daemon, cron, a pipeline started without one) the open fails,
    // ENXIO, and the pauses pass at once.
    // Open for writing too, to show a burst the terminal refused to take back.
    for (const int access : {O_RDWR, O_RDONLY}) {
        do {
            fd_ = open("/dev/tty", access | O_NOCTTY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0) break;
    }
    fd_ = above_standard_streams(fd_);
    same_terminal_ = fd_ >= 0 && is_controlling_terminal(STDIN_FILENO);
}

Keyboard::~Keyboard() { lose_console(); }

int Keyboard::getch() {
    if (fd_ < 0) return -1;
    const signals::StopsHeld stops;
    if (!job_control::wait_for_foreground(fd_, SIGTTOU) || fd_ < 0) return -1;
    const int key = read_key();
    if (fd_ >= 0) burst_.give_back(fd_);
    return key;
}

int Keyboard::read_key() noexcept {
    RawMode raw(fd_);
    if (!raw.entered()) {
        lose_console();
        return -1;
    }
    const Holding holding(raw_, raw);
    pause_ended_ = false;
    // Typed before the pause, so already echoed and part of the input: the
    // pause takes its key from these first, and must not give back the rest
    // a second time.
    const std::size_t waiting = bytes_waiting(fd_);
    std::size_t taken = 0;
    const int key = next_key_ >= 0 ? std::exchange(next_key_, -1) : read_key_byte(-1);
    if (key >= 0) {
        ++taken;
        KeySequence sequence(static_cast<unsigned char>(key));
        while (!sequence.complete()) {
            const int next = read_key_byte(key_tail_ms);
            if (next < 0) break;
            if (!sequence.add(static_cast<unsigned char>(next))) {
                next_key_ = next;  // the first byte of what was typed after the key
                break;
            }
            ++taken;
        }
    }
    if (same_terminal_ && key >= 0 && fd_ >= 0 && taken >= waiting) {
        burst_.take(fd_, std::exchange(next_key_, -1));
    }
    return key;
}

void Keyboard::restore_terminal() noexcept {
    if (raw_ != nullptr) raw_->restore();
}

void Keyboard::suspend(int sig) noexcept {
    restore_terminal();
    signals::stop_by(sig);
    take_up_raw_mode();
}

void Keyboard::resume() noexcept { take_up_raw_mode(); }

void Keyboard::take_up_raw_mode() noexcept {
    if (raw_ == nullptr) return;  // not yet raw: the pause has not begun
    if (!job_control::wait_for_foreground(fd_, SIGTTOU)) {
        // Continued in the background with no way to stop it again: the
        // modes stay the shell's, and this pause is over.
        raw_->restore();
        pause_ended_ = true;
    } else if (!raw_->reenter()) {
        lose_console();
    }
}

void Keyboard::restore_after_fault() noexcept { RawMode::restore_after_fault(); }

int Keyboard::read_key_byte(int timeout_ms) noexcept {
    const Deadline deadline(timeout_ms);
    while (fd_ >= 0 && !pause_ended_) {
        const short events = signals::wait_for(fd_, POLLIN, static_cast<int>(deadline.left_ms()));
        if (fd_ < 0 || pause_ended_) break;  // the console went away, or the job may not use it
        if (events == 0) {
            if (deadline.left_ms() == 0) return timed_out;
            continue;  // a signal was acted on
        }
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
