// What reached the terminal while it was raw for a pause, after the key's
// own bytes: a paste, keys bunched together over a slow link, automation
// typing ahead. The terminal stored them unprocessed, so once cooked modes
// are back they would reach the next reading as a finished line that was
// never echoed and cannot be edited, with Ctrl-C and Ctrl-D as plain data.
// Given back to the terminal's input (TIOCSTI) once it is cooked again, they
// are processed as if typed right after the pause: echoed, editable, Enter
// ending the line, Ctrl-C, Ctrl-\ and Ctrl-Z signalling, Ctrl-D ending a
// reading.
//
// A kernel may refuse TIOCSTI (Linux 6.2 and later with
// dev.tty.legacy_tiocsti=0, for a process without CAP_SYS_ADMIN). Then the
// bytes are shown as the terminal would have echoed them, so nothing typed is
// invisible, and kept for the next reading as they are: they keep their raw
// meaning, as on a kernel that never stored them otherwise.
#pragma once

#include <cstddef>
#include <span>

namespace posix_platform {

class Burst {
public:
    // Takes `first` (bytes already read from the raw terminal after the key)
    // and, when `more_may_wait`, whatever else the terminal holds now; but
    // for what no one typed (paste markers, a mouse button's release).
    void take(int fd, std::span<const unsigned char> first, bool more_may_wait) noexcept;

    // Keeps `bytes` for the next reading as they are, before anything taken:
    // bytes the terminal had processed as typed before the pause. In
    // canonical modes (`canonical`) the terminal stores a typed end-of-file
    // character as a NUL that ends its line; raw for the pause, it hands
    // that NUL out as data. Kept as what it was, it ends a reading as the
    // character would have: the bytes of its line go to one reading, and on
    // a line of its own it is the end of input for one reading.
    void keep_for_reading(std::span<const unsigned char> bytes, bool canonical) noexcept;

    // The rest typed before the pause stays in the terminal, for whoever
    // reads it next (the shell, after the last pause). Cooked again, the
    // terminal gives it out as one line, its end-of-file characters as NULs:
    // the next `count` bytes read from the terminal are those.
    void left_in_terminal(std::size_t count, bool canonical) noexcept;

    // A reading read `bytes` from the terminal: true when the first of them
    // are what a pause left there in canonical modes, and then all of them
    // are kept, those with their line ends, for take_kept(). A read of a
    // canonical terminal gives at most one line, no more than its input
    // queue holds, and this keeps as much.
    bool keep_if_left(std::span<const unsigned char> bytes) noexcept;

    // Puts what was taken back into the terminal's input; what it refuses is
    // echoed and kept for take_kept(), with Enter as a line end where the
    // terminal's modes make it one (ICRNL).
    void give_back(int fd) noexcept;

    // Bytes kept for the next reading (refused by the terminal, or typed
    // before the pause): up to `size` into `buffer`, and never past the end
    // of a line, as a read of a cooked terminal gives them, so that what
    // follows it waits for the next pause or reading. None and no end of
    // input: nothing is kept.
    struct Kept {
        std::size_t count = 0;
        bool end_of_input = false;
    };
    Kept take_kept(char* buffer, std::size_t size) noexcept;

    // A pause's key, when keys were kept: they were typed before anything
    // the terminal holds now. `code` is the key's first byte, or -1 when
    // nothing is kept; `end_of_file` when the key is an end-of-file
    // character that the terminal stored as a NUL.
    struct KeptKey {
        int code = -1;
        bool end_of_file = false;
    };
    KeptKey take_key() noexcept;

private:
    // A paste's markers (bracketed paste mode, left on by a program before)
    // are never typed input, what lies between them is; nor are a mouse
    // button's releases and motion.
    void drop_what_was_not_typed() noexcept;

    // Moves what is kept to the front of kept_.
    void make_room_to_keep() noexcept;

    // The terminal refused them from taken_[from] on: shown as echoed, kept
    // after those kept before, for the next reading.
    void keep(int fd, std::size_t from) noexcept;

    // A terminal's input queue holds no more than this.
    static constexpr std::size_t capacity = 4096;

    char taken_[capacity];
    std::size_t taken_size_ = 0;
    char kept_[capacity];
    bool file_end_[capacity];  // for each byte of kept_: an end-of-file character's line end
    std::size_t kept_begin_ = 0;
    std::size_t kept_end_ = 0;
    bool in_line_ = false;  // bytes of the kept line so far went to a reading
    std::size_t left_in_terminal_ = 0;
    bool left_canonical_ = false;
};

}  // namespace posix_platform
