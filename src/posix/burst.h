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

// How the terminal, in the modes its user left it in, stores typed lines.
struct LineModes {
    bool canonical = false;    // in lines, given out a line a read
    bool end_of_file = false;  // an end-of-file character too, as a NUL that ends its line
    // The characters that end a line beside the line feed (VEOL, VEOL2), or
    // -1 where they are not defined.
    int end_of_line = -1;
    int end_of_line2 = -1;

    bool ends_line(unsigned char byte) const noexcept {
        return byte == '\n' || (canonical && (byte == end_of_line || byte == end_of_line2));
    }
};

class Burst {
public:
    // Takes `first` (bytes already read from the raw terminal after the key)
    // and, when `more_may_wait`, whatever else the terminal holds now; but
    // for what no one typed (paste markers, a mouse button's release).
    void take(int fd, std::span<const unsigned char> first, bool more_may_wait) noexcept;

    // Keeps `bytes` for the next reading as they are, before anything taken:
    // bytes the terminal had processed as typed before the pause. Raw for
    // the pause, the terminal hands a stored end-of-file character out as
    // its NUL (`modes.end_of_file`); kept as what it was, it ends a reading
    // as the character would have: the bytes of its line go to one reading,
    // and on a line of its own it is the end of input for one reading.
    void keep_for_reading(std::span<const unsigned char> bytes, LineModes modes) noexcept;

    // The rest typed before the pause stays in the terminal, for whoever
    // reads it next (the shell, after the last pause): the next `count`
    // bytes that the terminal gives out. Cooked again, it would give them
    // out as one line, its end-of-file characters as NULs; read a byte at a
    // time, they come out one by one, and the rest stays.
    void left_in_terminal(std::size_t count, LineModes modes) noexcept;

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

    // What the next reading gets of what was typed before a pause: the kept
    // bytes, and when their line goes on in what the pause left in the
    // terminal `fd`, the rest of that line from there, a line as a cooked
    // terminal gives it; a paste's markers left out. None and no end of
    // input: the reading reads standard input.
    Kept take_typed_ahead(int fd, char* buffer, std::size_t size) noexcept;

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
    // What a kept byte is to its line: nothing, its end, or an end-of-file
    // character's line end.
    enum class Mark : unsigned char { none, line_end, file_end };
    // The mark of `byte`, stored by a terminal in `modes`.
    static Mark mark_of(unsigned char byte, LineModes modes) noexcept {
        if (modes.end_of_file && byte == 0) return Mark::file_end;
        return modes.ends_line(byte) ? Mark::line_end : Mark::none;
    }

    // The rest of a line that a pause left in the terminal `fd`, read a
    // byte at a time up to its end, so that the lines after it stay there.
    Kept take_left_line(int fd, char* buffer, std::size_t size) noexcept;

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
    Mark marks_[capacity];  // for each byte of kept_
    std::size_t kept_begin_ = 0;
    std::size_t kept_end_ = 0;
    bool in_line_ = false;  // bytes of the kept line so far went to a reading
    std::size_t left_in_terminal_ = 0;
    LineModes left_modes_;
};

}  // namespace posix_platform
