// The keys as the common terminals send them: ECMA-48's control sequences
// (5.4), xterm's "XTerm Control Sequences" (which VTE, tmux and screen
// follow), rxvt's Shift/Ctrl suffixes (urxvt(7)), the Linux console's keymap
// (dumpkeys(1)), kitty's keyboard protocol; characters as UTF-8 (RFC 3629)
// and grapheme clusters (UAX #29, by utf8proc).
#include "key_grammar.h"

#include <cctype>
#include <optional>

#include <utf8proc.h>

#include <algorithm>

namespace linux_platform {

namespace {

using Bytes = std::span<const unsigned char>;

constexpr unsigned char esc = 0x1b;
constexpr unsigned char csi_8bit = 0x9b;
constexpr unsigned char ss3_8bit = 0x8f;
constexpr std::size_t x10_report_size = 3;  // button, column, row

bool is_parameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3f; }
bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2f; }
bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }
bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }

// Each function below is given the whole run and where its part begins, and
// says where the key ends within the whole run.
constexpr KeyExtent whole(std::size_t end) { return {end, true}; }
constexpr KeyExtent so_far(std::size_t end) { return {end, false}; }

// The Linux console's F1 to F5: one letter after CSI [.
KeyExtent linux_function_key(Bytes bytes, std::size_t at) {
    if (at == bytes.size()) return so_far(at);
    return whole(is_final(bytes[at]) ? at + 1 : at);
}

KeyExtent control_sequence(Bytes bytes, std::size_t at) {
    if (at == bytes.size()) return so_far(at);
    if (bytes[at] == '[') return linux_function_key(bytes, at + 1);
    if (bytes[at] == 'M') {  // an X10 mouse report: three bytes of any value follow
        const std::size_t end = at + 1 + x10_report_size;
        return end <= bytes.size() ? whole(end) : so_far(bytes.size());
    }
    for (; at < bytes.size(); ++at) {
        // A final byte ends it, and so does rxvt's $, where ECMA-48 would
        // wait for one.
        if (is_final(bytes[at]) || bytes[at] == '$') return whole(at + 1);
        if (!is_parameter(bytes[at]) && !is_intermediate(bytes[at])) return whole(at);
    }
    return so_far(at);
}

KeyExtent single_shift(Bytes bytes, std::size_t at) {
    for (; at < bytes.size(); ++at) {
        if (is_final(bytes[at])) return whole(at + 1);
        if (!is_parameter(bytes[at])) return whole(at);
    }
    return so_far(at);
}

// The bytes of one UTF-8 character as its lead announces them.
struct Unit {
    enum class Kind { code_point, ill_formed, cut_short };
    Kind kind;
    std::size_t length;
    utf8proc_int32_t code_point;
};

std::size_t announced_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;  // no lead
}

Unit unit_at(Bytes bytes, std::size_t at) {
    const std::size_t length = announced_length(bytes[at]);
    if (length == 0) return {Unit::Kind::ill_formed, 1, 0};
    for (std::size_t taken = 1; taken < length; ++taken) {
        if (at + taken == bytes.size()) return {Unit::Kind::cut_short, taken, 0};
        if (!is_continuation(bytes[at + taken])) return {Unit::Kind::ill_formed, taken, 0};
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are refused.
    utf8proc_int32_t code_point = -1;
    const auto size = static_cast<utf8proc_ssize_t>(length);
    if (utf8proc_iterate(bytes.data() + at, size, &code_point) != size) return {Unit::Kind::ill_formed, length, 0};
    return {Unit::Kind::code_point, length, code_point};
}

// A grapheme cluster of the code points delivered, or a unit that is no
// character, alone. Delivered bytes that end right after a code point end
// the cluster: a terminal sends a character in one go, and an extender that
// comes later is a key of its own.
KeyExtent character(Bytes bytes, std::size_t at) {
    const Unit first = unit_at(bytes, at);
    std::size_t end = at + first.length;
    if (first.kind != Unit::Kind::code_point) return {end, first.kind == Unit::Kind::ill_formed};
    utf8proc_int32_t previous = first.code_point;
    utf8proc_int32_t state = 0;
    while (end < bytes.size()) {
        const Unit next = unit_at(bytes, end);
        if (next.kind == Unit::Kind::cut_short) return so_far(end);
        if (next.kind == Unit::Kind::ill_formed ||
            utf8proc_grapheme_break_stateful(previous, next.code_point, &state)) {
            break;
        }
        previous = next.code_point;
        end += next.length;
    }
    return whole(end);
}

}  // namespace

KeyExtent first_key(Bytes bytes) noexcept {
    std::size_t at = 0;
    // Alt held: an Esc before a key that is no sequence of its own.
    while (at < bytes.size() && bytes[at] == esc) {
        if (++at == bytes.size()) return so_far(at);
        if (bytes[at] == '[') return control_sequence(bytes, at + 1);
        if (bytes[at] == 'O') return single_shift(bytes, at + 1);
    }
    if (at == bytes.size()) return so_far(at);
    // As first bytes, 8-bit CSI and SS3 cannot begin a UTF-8 character.
    if (bytes[at] == csi_8bit) return control_sequence(bytes, at + 1);
    if (bytes[at] == ss3_8bit) return single_shift(bytes, at + 1);
    if (is_control(bytes[at])) return whole(at + 1);
    return character(bytes, at);
}

namespace {

// What follows CSI, when `key` is a control sequence (7-bit or 8-bit);
// nothing when it is not.
std::optional<Bytes> after_csi(Bytes key) noexcept {
    if (!key.empty() && key[0] == csi_8bit) return key.subspan(1);
    if (key.size() >= 2 && key[0] == esc && key[1] == '[') return key.subspan(2);
    return std::nullopt;
}

// A mouse report that tells of no button pressed: a release (the X10 form's
// button 3, or the SGR form's final m), or motion (bit 32 of the button).
bool mouse_release_or_motion(Bytes key) noexcept {
    const std::optional<Bytes> rest = after_csi(key);
    if (!rest || rest->empty()) return false;
    if ((*rest)[0] == 'M' && rest->size() == 4 && (*rest)[1] >= 32) {  // X10: M, button, column, row, each + 32
        const unsigned button = (*rest)[1] - 32U;
        const bool wheel = (button & 64U) != 0;
        return (button & 32U) != 0 || (!wheel && (button & 3U) == 3U);
    }
    if ((*rest)[0] == '<' && rest->size() >= 2) {  // SGR: < button ; column ; row, then M or m
        unsigned button = 0;
        for (std::size_t at = 1; at < rest->size() && std::isdigit((*rest)[at]) != 0; ++at) {
            button = button * 10 + ((*rest)[at] - '0');
        }
        return rest->back() == 'm' || (button & 32U) != 0;
    }
    return false;
}

}  // namespace

PasteMarker paste_marker(Bytes key) noexcept {
    const std::optional<Bytes> rest = after_csi(key);
    if (!rest) return PasteMarker::none;
    static constexpr unsigned char start[] = {'2', '0', '0', '~'};
    static constexpr unsigned char end[] = {'2', '0', '1', '~'};
    if (std::ranges::equal(*rest, start)) return PasteMarker::start;
    if (std::ranges::equal(*rest, end)) return PasteMarker::end;
    return PasteMarker::none;
}

bool no_keystroke(Bytes key) noexcept { return paste_marker(key) != PasteMarker::none || mouse_release_or_motion(key); }

}  // namespace linux_platform
