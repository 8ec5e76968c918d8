// Fuzzes where a key ends among the bytes a pause read at once. The input is
// the bytes. Every key of it in turn, as a pause would take them one after
// another, must be where the plain byte-at-a-time reference says, at least
// one byte long and no longer than what is left; the key alone must be the
// same key. Over the runs a pause sees as more bytes arrive (the input's
// prefixes), a key may only grow, and once a byte after it has ended it,
// nothing that comes later may change it.
#include "key_grammar.h"
#include "reference_key.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using Bytes = std::span<const unsigned char>;
using linux_platform::KeyExtent;

[[noreturn]] void fail(const char* what, std::size_t at, KeyExtent got) {
    (void)std::fprintf(stderr, "key at byte %zu (%zu bytes, %s): %s\n", at, got.length,
                       got.complete ? "complete" : "not complete", what);
    std::abort();
}

void check_each_key(Bytes bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Bytes rest = bytes.subspan(at);
        const KeyExtent key = linux_platform::first_key(rest);
        const KeyExtent expected = reference::first_key(rest);
        if (key != expected) fail("the reference ends it elsewhere", at, key);
        if (key.length == 0 || key.length > rest.size()) fail("takes no byte, or more than there are", at, key);
        if (linux_platform::first_key(rest.first(key.length)).length != key.length) {
            fail("its bytes alone are another key", at, key);
        }
        at += key.length;
    }
}

void check_growing(Bytes bytes) {
    const KeyExtent last = linux_platform::first_key(bytes);
    KeyExtent before{0, false};
    for (std::size_t size = 1; size <= bytes.size(); ++size) {
        const KeyExtent key = linux_platform::first_key(bytes.first(size));
        if (key.length < before.length) fail("shrinks as bytes arrive", 0, key);
        if (key.complete && key.length < size) {
            // Ended by a byte after it: the rest cannot matter.
            if (last != key) fail("changes after a byte has ended it", 0, key);
            return;
        }
        before = key;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    if (linux_platform::first_key(bytes.first(0)) != KeyExtent{0, false}) fail("no bytes make a key", 0, {});
    check_each_key(bytes);
    check_growing(bytes);
    return 0;
}
