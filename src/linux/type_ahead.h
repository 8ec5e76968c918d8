// What the pauses read from the terminal and did not use, in the order it
// was typed: keys for the next pauses and, when standard input is the
// terminal, lines for the next readings. Every byte is kept with what the
// terminal had made of it: taken in while the terminal was cooked (already
// echoed, a line end or an end-of-file character marked by the user's
// modes), or arrived while it was raw (never processed). Whatever is left at
// the end goes back to the terminal's input. The rules are the man page's
// ("Typed ahead").
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <span>

namespace linux_platform {

// How the terminal, in the modes its user left it in, stores typed lines.
struct LineModes {
    bool canonical = false;    // in lines, given out a line a read
    bool end_of_file = false;  // an end-of-file character too, as a NUL that ends its line
    // The characters that end a line beside the line feed (VEOL, VEOL2), or
    // -1 where they are not defined.
    int end_of_line = -1;
    int end_of_line2 = -1;

    static LineModes of(const termios& modes) noexcept;
};

class TypeAhead {
public:
    [[nodiscard]] bool empty() const noexcept { return begin_ == end_; }
    [[nodiscard]] bool full() const noexcept { return end_ - begin_ == capacity; }

    // Where bytes read from the terminal go, and how many fit there.
    [[nodiscard]] std::span<unsigned char> room() noexcept;
    // The first `count` bytes of room() were read: the first `processed` of
    // them the terminal had taken in before it went raw, under `modes`.
    void add(std::size_t count, std::size_t processed, const LineModes& modes) noexcept;

    // The next key, when its bytes are all here: its first byte (0 to 255),
    // an end-of-file character as `end_of_file`. With `cut_short`, a key
    // that more bytes could still lengthen is taken as it is. A paste's
    // markers and a mouse button's release are passed over.
    std::optional<int> take_key(bool cut_short, int end_of_file) noexcept;
    // For a reading, when standard input is the terminal: the next line
    // kept, up to `size` bytes into `buffer`, as a cooked terminal gives
    // one; a paste's markers left out. On a line of its own, an end-of-file
    // character is the end of input for one reading.
    struct Line {
        std::size_t count = 0;
        bool end_of_input = false;
    };
    Line take_line(char* buffer, std::size_t size) noexcept;

    // Gives what arrived raw, and all kept after it, back to the terminal's
    // input (TIOCSTI), as if typed after the pause: echoed, editable, with
    // its control characters' meaning; what was taken in before stays kept,
    // for the readings. What the terminal refuses is echoed as it would
    // have echoed it and stays kept.
    void give_back_raw(int fd, const termios& user_modes) noexcept;

    // Gives everything kept back to the terminal's input, in order, at the
    // end of the run, for the next program: what the terminal had processed
    // goes back without a second echo, what arrived raw as typed (a paste's
    // markers too). The caller has added what the terminal still held, so
    // that it comes after; nothing is kept after.
    void give_back_all(int fd, const termios& user_modes) noexcept;
    // Whether the terminal `fd` takes bytes back into its input: asked
    // without giving it any.
    static bool can_give_back(int fd) noexcept;

private:
    // What the terminal had made of a byte.
    enum class Form : unsigned char {
        raw,       // arrived while it was raw
        text,      // taken in, in a line
        line_end,  // taken in, ending its line
        file_end,  // an end-of-file character taken in: a NUL that ends its line
    };
    static Form form_of(unsigned char byte, const LineModes& modes) noexcept;

    // Everything from `at` back to the terminal's input, in order; with
    // `for_a_reading`, what no one typed among what arrived raw goes
    // nowhere: a reading takes no paste markers, where the next program may.
    void give_back_from(std::size_t at, int fd, const termios& user_modes, bool for_a_reading) noexcept;
    // Moves what is kept to the front, for room.
    void compact() noexcept;

    // Two terminal input queues: what it held when a pause began, and as
    // much again arriving while it waits.
    static constexpr std::size_t capacity = 8192;

    unsigned char bytes_[capacity];
    Form forms_[capacity];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool in_line_ = false;  // bytes of the kept line so far went to a reading
};

}  // namespace linux_platform
