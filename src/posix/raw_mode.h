// Raw mode on the console for as long as an object lives: one key at a time,
// unseen, every key a key. The modes it found are put back when it ends, by
// a last resort when the program meets a fault while it lasts, and only
// while the terminal still has the raw modes it set: modes that someone
// else set meanwhile (a shell after an uncatchable stop, `stty` from
// elsewhere) are theirs, and stay.
#pragma once

#include <termios.h>

namespace posix_platform {

class RawMode {
public:
    // What a raw mode could not give back (the terminal refused): the next
    // one, finding the terminal still in those raw modes, gives back the
    // modes saved before them instead of taking its own raw modes for the
    // user's. Kept by the owner of the terminal's descriptor.
    struct Left {
        termios saved{};
        termios raw{};
        bool raw_left = false;
    };

    // Saves the terminal's modes and enters raw mode; entered() tells
    // whether that worked.
    RawMode(int fd, Left& left) noexcept;
    ~RawMode() { give_back(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    [[nodiscard]] bool entered() const noexcept { return raw_; }

    // Puts the saved modes back, if the terminal still has the raw ones.
    void give_back() noexcept;

    // Raw mode again after an uncatchable stop: the modes the terminal has
    // now are the ones to give back in the end, whatever the shell or the
    // user set meanwhile, unless they are still the raw ones.
    bool reenter() noexcept;

    // For the last raw mode of a run, should it have been refused: puts
    // those saved modes back, if the terminal still has the raw ones.
    static void give_back_left(int fd, Left& left) noexcept;

private:
    bool enter() noexcept;

    int fd_;
    Left& left_;
    bool raw_ = false;  // the saved modes may have to be put back
};

}  // namespace posix_platform
