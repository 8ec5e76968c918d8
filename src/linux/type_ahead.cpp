#include "type_ahead.h"

#include "key_grammar.h"
#include "last_resort.h"
#include "terminal_modes.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace linux_platform {

namespace {

int defined(cc_t character) noexcept { return character == _POSIX_VDISABLE ? -1 : int{character}; }

void write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to show it: it is still kept
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// How the terminal echoes a byte in cooked mode: Enter as a line end,
// other control characters as ^X (ECHOCTL), the rest as they are.
void echo(int fd, unsigned char byte) noexcept {
    char shown[2] = {static_cast<char>(byte), 0};
    std::size_t length = 1;
    if (byte == '\r') {
        shown[0] = '\n';
    } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) {
        shown[0] = '^';
        shown[1] = static_cast<char>(byte ^ 0x40);
        length = 2;
    }
    write_all(fd, shown, length);
}

// Types `byte` into the terminal's input: false when it refuses.
bool type_into(int fd, unsigned char byte) noexcept {
    const char typed = static_cast<char>(byte);
    while (ioctl(fd, TIOCSTI, &typed) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether the terminal, in `modes`, would treat `byte` as more than a
// character of its line (erase it, signal, stop output, end the line...):
// such a byte, taken in before as a character, goes back behind the
// literal-next character.
bool special(unsigned char byte, const termios& modes) noexcept {
    if (byte == '\r' || byte == '\n') return true;
    for (const int index :
         {VINTR, VQUIT, VERASE, VKILL, VEOF, VEOL, VEOL2, VSTART, VSTOP, VSUSP, VREPRINT, VDISCARD, VWERASE, VLNEXT}) {
        if (defined(modes.c_cc[index]) == byte) return true;
    }
    return false;
}

// The user's modes without echo: for bytes the terminal echoed when they
// were typed.
termios quiet(const termios& modes) noexcept {
    termios without_echo = modes;
    without_echo.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    return without_echo;
}

}  // namespace

LineModes LineModes::of(const termios& modes) noexcept {
    const bool canonical = (modes.c_lflag & ICANON) != 0;
    return {canonical, canonical && modes.c_cc[VEOF] != _POSIX_VDISABLE, defined(modes.c_cc[VEOL]),
            defined(modes.c_cc[VEOL2])};
}

TypeAhead::Form TypeAhead::form_of(unsigned char byte, const LineModes& modes) noexcept {
    // Raw for a pause, the terminal hands a stored end-of-file character out
    // as the NUL that marks it; a NUL typed as a character (Ctrl-@) cannot
    // be told from it, and counts as one too.
    if (modes.end_of_file && byte == 0) return Form::file_end;
    const bool ends_line =
        byte == '\n' || (modes.canonical && (int{byte} == modes.end_of_line || int{byte} == modes.end_of_line2));
    return ends_line && modes.canonical ? Form::line_end : Form::text;
}

void TypeAhead::compact() noexcept {
    std::memmove(bytes_, bytes_ + begin_, end_ - begin_);
    std::memmove(forms_, forms_ + begin_, (end_ - begin_) * sizeof *forms_);
    end_ -= begin_;
    begin_ = 0;
}

std::span<unsigned char> TypeAhead::room() noexcept {
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (end_ == capacity) {
        compact();
    }
    return {bytes_ + end_, capacity - end_};
}

void TypeAhead::add(std::size_t count, std::size_t processed, const LineModes& modes) noexcept {
    // A line a reading took from before went on in the terminal.
    if (empty()) in_line_ = false;
    for (std::size_t at = 0; at < count; ++at) {
        forms_[end_ + at] = at < processed ? form_of(bytes_[end_ + at], modes) : Form::raw;
    }
    end_ += count;
}

std::optional<int> TypeAhead::take_key(bool cut_short, int end_of_file) noexcept {
    while (begin_ < end_) {
        if (forms_[begin_] == Form::file_end) {
            ++begin_;
            in_line_ = false;
            return end_of_file;
        }
        // An end-of-file character is never part of a key.
        std::size_t limit = begin_;
        while (limit < end_ && forms_[limit] != Form::file_end) ++limit;
        const std::span<const unsigned char> rest(bytes_ + begin_, limit - begin_);
        const KeyExtent key = first_key(rest);
        if (!key.complete && limit == end_ && !cut_short) return std::nullopt;
        begin_ += key.length;
        if (no_keystroke(rest.first(key.length))) continue;
        // The key is taken out of its line: the line begins anew after it.
        in_line_ = false;
        return rest[0];
    }
    return std::nullopt;
}

TypeAhead::Line TypeAhead::take_line(char* buffer, std::size_t size) noexcept {
    std::size_t count = 0;
    while (count < size && begin_ + count < end_ && forms_[begin_ + count] != Form::file_end) {
        if (forms_[begin_ + count++] == Form::line_end) break;
    }
    std::memcpy(buffer, bytes_ + begin_, count);
    begin_ += count;
    if (count > 0) in_line_ = forms_[begin_ - 1] != Form::line_end;
    Line line{count};
    // An end-of-file character ends the line of the bytes just given; on a
    // line of its own, it is the next read's, and that read's end of input.
    if (begin_ < end_ && forms_[begin_] == Form::file_end && (count == 0 || in_line_)) {
        ++begin_;
        in_line_ = false;
        line.end_of_input = count == 0;
    }
    // A paste's markers are no typed input; what lies between them is.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < line.count;) {
        const std::span<const unsigned char> rest(bytes + at, line.count - at);
        const std::size_t length = first_key(rest).length;
        if (!no_keystroke(rest.first(length))) {
            std::memmove(buffer + kept, buffer + at, length);
            kept += length;
        }
        at += length;
    }
    line.count = kept;
    return line;
}

void TypeAhead::give_back_raw(int fd, const termios& user_modes) noexcept {
    std::size_t first_raw = begin_;
    while (first_raw < end_ && forms_[first_raw] != Form::raw) ++first_raw;
    if (first_raw < end_) give_back_from(first_raw, fd, user_modes, true);
}

void TypeAhead::give_back_all(int fd, const termios& user_modes) noexcept {
    give_back_from(begin_, fd, user_modes, false);
    begin_ = end_ = 0;
}

bool TypeAhead::can_give_back(int fd) noexcept {
    // The kernel checks the caller's right before it reads the byte.
    return ioctl(fd, TIOCSTI, nullptr) != 0 && errno == EFAULT;
}

void TypeAhead::give_back_from(std::size_t at, int fd, const termios& user_modes, bool for_a_reading) noexcept {
    const bool icrnl = (user_modes.c_iflag & ICRNL) != 0;
    // The literal-next character works only where the terminal edits lines.
    const int literal_next =
        (user_modes.c_lflag & (ICANON | IEXTEN)) == (ICANON | IEXTEN) ? defined(user_modes.c_cc[VLNEXT]) : -1;
    std::size_t kept = at;  // where what the terminal refuses is kept
    bool refused = false;
    bool echoing = true;  // the terminal has the user's modes
    for (std::size_t next = at; next < end_;) {
        const bool raw = forms_[next] == Form::raw;
        std::size_t length = 1;
        if (raw && for_a_reading) {
            std::size_t limit = next;
            while (limit < end_ && forms_[limit] == Form::raw) ++limit;
            const std::span<const unsigned char> rest(bytes_ + next, limit - next);
            length = first_key(rest).length;
            // What no one typed (a paste's markers, a mouse button's
            // release) goes nowhere.
            if (no_keystroke(rest.first(length))) {
                next += length;
                continue;
            }
        }
        if (raw != echoing && !refused) {
            // Bytes the terminal took in were echoed then.
            const termios modes = raw ? user_modes : quiet(user_modes);
            if (raw) {
                (void)set_modes(fd, modes);
                last_resort::disarm();
            } else {
                last_resort::arm(fd, user_modes, modes);
                (void)set_modes(fd, modes);
            }
            echoing = raw;
        }
        for (std::size_t end = next + length; next < end; ++next) {
            const unsigned char byte = bytes_[next];
            Form form = forms_[next];
            if (!refused) {
                bool typed = true;
                if (form == Form::file_end) {
                    typed = user_modes.c_cc[VEOF] == _POSIX_VDISABLE || type_into(fd, user_modes.c_cc[VEOF]);
                } else if (form == Form::text && special(byte, user_modes) && literal_next >= 0) {
                    typed = type_into(fd, static_cast<unsigned char>(literal_next)) && type_into(fd, byte);
                } else {
                    typed = type_into(fd, byte);
                }
                if (typed) continue;
                refused = true;
            }
            // Refused: shown as the terminal would have echoed it, and kept
            // for the readings, Enter as a line end where the modes make it
            // one.
            if (form == Form::raw) {
                echo(fd, byte);
                form = icrnl && byte == '\r' ? Form::line_end : byte == '\n' ? Form::line_end : Form::text;
                bytes_[kept] = icrnl && byte == '\r' ? '\n' : byte;
            } else {
                bytes_[kept] = byte;
            }
            forms_[kept++] = form;
        }
    }
    if (!echoing) {
        (void)set_modes(fd, user_modes);
        last_resort::disarm();
    }
    end_ = kept;
}

}  // namespace linux_platform
