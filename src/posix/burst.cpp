#include "burst.h"

#include "terminal_key.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace posix_platform {

namespace {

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

// A paste's markers (bracketed paste mode, left on by a program before)
// are never typed input, what lies between them is; nor are a mouse
// button's releases and motion. Gives the size of what is left.
std::size_t drop_what_was_not_typed(char* text, std::size_t size) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < size;) {
        const std::span<const unsigned char> rest(bytes + at, size - at);
        const std::size_t length = first_key(rest).length;
        if (!no_keystroke(rest.first(length))) {
            std::memmove(text + kept, text + at, length);
            kept += length;
        }
        at += length;
    }
    return kept;
}

}  // namespace

void Burst::take(int fd, std::span<const unsigned char> first, bool more_may_wait) noexcept {
    taken_size_ = std::min(first.size(), capacity);
    std::memcpy(taken_, first.data(), taken_size_);
    // The descriptor never blocks: a read gives what is there. Beyond what
    // the terminal's input queue holds, the rest is dropped, as the terminal
    // itself would drop it: given back in part, the paste would come out of
    // order, its end before its start.
    char beyond[capacity];
    while (more_may_wait) {
        const bool room = taken_size_ < capacity;
        const ssize_t n = room ? read(fd, taken_ + taken_size_, capacity - taken_size_) : read(fd, beyond, capacity);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (room) taken_size_ += static_cast<std::size_t>(n);
    }
    taken_size_ = drop_what_was_not_typed(taken_, taken_size_);
}

void Burst::give_back(int fd) noexcept {
    for (std::size_t at = 0; at < taken_size_; ++at) {
        while (ioctl(fd, TIOCSTI, taken_ + at) != 0) {
            if (errno == EINTR) continue;
            keep(fd, at);
            taken_size_ = 0;
            return;
        }
    }
    taken_size_ = 0;
}

void Burst::make_room_to_keep() noexcept {
    std::memmove(kept_, kept_ + kept_begin_, kept_end_ - kept_begin_);
    std::memmove(marks_, marks_ + kept_begin_, (kept_end_ - kept_begin_) * sizeof *marks_);
    kept_end_ -= kept_begin_;
    kept_begin_ = 0;
}

void Burst::keep_for_reading(std::span<const unsigned char> bytes, LineModes modes) noexcept {
    // The key before them was taken out of their line: it begins anew.
    if (kept_begin_ == kept_end_) in_line_ = false;
    make_room_to_keep();
    const std::size_t count = std::min(bytes.size(), capacity - kept_end_);
    for (std::size_t at = 0; at < count; ++at, ++kept_end_) {
        kept_[kept_end_] = static_cast<char>(bytes[at]);
        marks_[kept_end_] = mark_of(bytes[at], modes);
    }
}

void Burst::left_in_terminal(std::size_t count, LineModes modes) noexcept {
    left_in_terminal_ = modes.canonical ? count : 0;
    left_modes_ = modes;
}

void Burst::keep(int fd, std::size_t from) noexcept {
    if (kept_begin_ == kept_end_) in_line_ = false;
    make_room_to_keep();
    termios modes{};
    const bool enter_ends_line = tcgetattr(fd, &modes) == 0 && (modes.c_iflag & ICRNL) != 0;
    for (std::size_t at = from; at < taken_size_ && kept_end_ < capacity; ++at) {
        const char byte = taken_[at];
        echo(fd, static_cast<unsigned char>(byte));
        kept_[kept_end_] = enter_ends_line && byte == '\r' ? '\n' : byte;
        marks_[kept_end_] = kept_[kept_end_] == '\n' ? Mark::line_end : Mark::none;
        ++kept_end_;
    }
}

Burst::Kept Burst::take_kept(char* buffer, std::size_t size) noexcept {
    std::size_t count = 0;
    while (count < size && kept_begin_ + count < kept_end_ && marks_[kept_begin_ + count] != Mark::file_end) {
        if (marks_[kept_begin_ + count++] == Mark::line_end) break;
    }
    std::memcpy(buffer, kept_ + kept_begin_, count);
    kept_begin_ += count;
    if (count > 0) in_line_ = marks_[kept_begin_ - 1] != Mark::line_end;
    if (kept_begin_ == kept_end_ || marks_[kept_begin_] != Mark::file_end) return {count};
    // An end-of-file character ends the line of the bytes just given; on a
    // line of its own, it is the next read's, and that read's end of input.
    if (count > 0 && !in_line_) return {count};
    ++kept_begin_;
    in_line_ = false;
    return {count, count == 0};
}

Burst::Kept Burst::take_left_line(int fd, char* buffer, std::size_t size) noexcept {
    std::size_t count = 0;
    while (left_in_terminal_ > 0 && count < size) {
        unsigned char byte = 0;
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) {  // another reader took it meanwhile, or the terminal is gone
            left_in_terminal_ = 0;
            break;
        }
        --left_in_terminal_;
        const Mark mark = mark_of(byte, left_modes_);
        // An end-of-file character ends the line of the bytes before it, or
        // on a line of its own is the end of input for one reading.
        if (mark == Mark::file_end) {
            const bool alone = count == 0 && !in_line_;
            in_line_ = false;
            return {count, alone};
        }
        buffer[count++] = static_cast<char>(byte);
        in_line_ = mark == Mark::none;
        if (!in_line_) break;
    }
    return {count};
}

Burst::Kept Burst::take_typed_ahead(int fd, char* buffer, std::size_t size) noexcept {
    Kept kept = take_kept(buffer, size);
    if (!kept.end_of_input && (kept.count == 0 || in_line_)) {
        const Kept left = take_left_line(fd, buffer + kept.count, size - kept.count);
        kept.count += left.count;
        kept.end_of_input = left.end_of_input;
    }
    kept.count = drop_what_was_not_typed(buffer, kept.count);
    return kept;
}

Burst::KeptKey Burst::take_key() noexcept {
    // The key is taken out of its line: the line begins anew after it.
    in_line_ = false;
    while (kept_begin_ < kept_end_) {
        if (marks_[kept_begin_] == Mark::file_end) {
            ++kept_begin_;
            return {0, true};
        }
        std::size_t line = 0;
        while (kept_begin_ + line < kept_end_ && marks_[kept_begin_ + line] != Mark::file_end) ++line;
        const std::span<const unsigned char> rest(reinterpret_cast<const unsigned char*>(kept_ + kept_begin_), line);
        const std::size_t length = first_key(rest).length;
        kept_begin_ += length;
        // A paste's markers are no keys, what lies between them is.
        if (!no_keystroke(rest.first(length))) return {rest[0]};
    }
    return {};
}

}  // namespace posix_platform
