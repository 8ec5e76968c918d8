// Where the first key ends among the bytes a terminal has delivered: a pause
// must take all of a key's bytes and none of the next key's. The grammar
// (control sequences, SS3 keys, mouse reports, Alt+key, UTF-8 and grapheme
// clusters, what is no key at all) is the man page's "The pause", which the
// tests and the fuzz target's reference follow too.
#pragma once

#include <cstddef>
#include <span>

namespace linux_platform {

struct KeyExtent {
    // How many bytes belong to the key: at least 1 unless there are none.
    // When the key is not complete, the bytes it has so far.
    std::size_t length;
    // False while bytes not delivered yet may still lengthen the key: the
    // caller waits the key tail for more, then asks again.
    bool complete;

    friend bool operator==(const KeyExtent&, const KeyExtent&) = default;
};

// Where the first key among `bytes` ends; `bytes` holds what the terminal
// has delivered so far, the key's first byte first.
KeyExtent first_key(std::span<const unsigned char> bytes) noexcept;

// xterm's bracketed paste: the markers CSI 200 ~ and CSI 201 ~, each one key
// to first_key().
enum class PasteMarker { none, start, end };
PasteMarker paste_marker(std::span<const unsigned char> key) noexcept;

// Whether `key`, the bytes of one key, is none that a person typed: a paste
// marker, or a mouse report of a button released or of motion.
bool no_keystroke(std::span<const unsigned char> key) noexcept;

}  // namespace linux_platform
