// The console keyboard: the process's controlling terminal, read one
// keystroke at a time in raw mode, apart from standard input.
//
// A pause, in order:
// 1. A job in the background is stopped by SIGTTOU until it is brought to the
//    foreground, as the kernel stops any program that sets the terminal's
//    modes from there; one that cannot be stopped so (SIGTTOU ignored, as
//    under nohup, or no shell left to continue it) passes the pause at once
//    and never touches the modes.
// 2. The modes are saved and raw mode begins (RawMode).
// 3. One key is read: its first byte, then the rest of its sequence. Bytes
//    read after it that are not part of it are the next keys. When standard
//    input is this terminal, what arrived with the key is taken too (Burst),
//    unless keys typed before the pause are still waiting.
// 4. The saved modes come back (RawMode ends), then the burst is given back
//    to the terminal's input, to be processed as typed.
// Whatever the wait for the key meets is acted on here: a stop signal gives
// the modes back, lets the stop happen, and on continuing the pause begins
// again at step 1, from the modes the terminal has then; a SIGCONT after an
// uncatchable SIGSTOP takes up raw mode again; a job that finds it has lost
// the foreground (a script's `&` in an interactive shell leaves it in the
// foreground group until the script ends) gives the modes back at once, if
// they are still its own, and goes back to step 1; a signal that ends the
// run gives the modes back and ends the pause with it. When the process that
// started the program ends (a script that ran it with `&`), the modes come
// back at once and no pause waits again.
#pragma once

#include "burst.h"
#include "owned_fd.h"
#include "raw_mode.h"
#include "terminal_key.h"

#include <cstddef>
#include <span>

namespace posix_platform {

class Keyboard {
public:
    Keyboard() noexcept = default;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // What a pause gave: the key's first byte (0 to 255), or -1 when there is
    // no console, it has gone away, or the job may not use it; or the signal
    // that ends the run came first.
    struct Key {
        int code = -1;
        int ending = 0;
    };
    Key getch() noexcept;

    // For the readings: what was typed before a pause beyond its key, a
    // line at a time, and what a burst after a key left when the terminal
    // refused to take it back, up to `size` bytes into `buffer`.
    Burst::Kept take_typed_ahead(char* buffer, std::size_t size) noexcept {
        return burst_.take_typed_ahead(tty_.get(), buffer, size);
    }

    // For an end of the run: modes that a pause could not give back are
    // given back now, if the terminal still has them.
    void give_back_modes() noexcept;

private:
    struct Pause {
        enum class Kind { key, again, ending, lost } kind;
        int value = 0;  // the key's code, or the signal
    };

    // Bytes read from the terminal that belong to no key yet.
    class Keys {
    public:
        [[nodiscard]] std::span<const unsigned char> view() const noexcept { return {bytes_, size_}; }
        [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
        [[nodiscard]] std::size_t room() const noexcept { return capacity - size_; }
        // Where the next bytes read go, and how many went there.
        [[nodiscard]] unsigned char* end() noexcept { return bytes_ + size_; }
        void grow(std::size_t count) noexcept { size_ += count; }
        void consume(std::size_t count) noexcept;

    private:
        // Longer than any key; the bytes of a longer one are keys of their own.
        static constexpr std::size_t capacity = 256;
        unsigned char bytes_[capacity];
        std::size_t size_ = 0;
    };

    enum class Read { got, nothing, background, hung_up };

    bool open() noexcept;
    Pause pause() noexcept;
    Pause read_key(RawMode& raw) noexcept;
    // Up to `most` bytes more into keys_, without waiting.
    Read read_more(std::size_t most) noexcept;
    // The job is in the background now: the modes are given back, if they
    // are still the pause's, and the pause begins again, as a background
    // job's does.
    static Pause lost_foreground(RawMode& raw) noexcept;

    bool opened_ = false;
    OwnedFd tty_;                 // none: no console, or it went away
    bool same_terminal_ = false;  // standard input is this terminal
    RawMode::Left left_;
    Keys keys_;
    std::size_t read_this_pause_ = 0;
    Burst burst_;
};

}  // namespace posix_platform
