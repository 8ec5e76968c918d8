// Fuzzes the "%d" reading. The input's first byte says how many of the next
// bytes give the sizes of the host's reads (cycled, each 1 to 256); the rest
// is the text. Sixteen readings of the text in those pieces must give the
// same results and cells as the text in one block, and no sanitizer report.
#include "read_number.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

struct Pieces {
    std::span<const std::uint8_t> text;
    std::span<const std::uint8_t> sizes;  // empty: one block
    std::size_t at = 0;
    std::size_t turn = 0;

    static std::size_t read(void* context, char* buffer, std::size_t capacity) {
        auto& self = *static_cast<Pieces*>(context);
        std::size_t n = self.text.size() - self.at;
        if (!self.sizes.empty()) {
            n = std::min<std::size_t>(n, std::size_t{self.sizes[self.turn++ % self.sizes.size()]} + 1);
        }
        n = std::min(n, capacity);
        std::memcpy(buffer, self.text.data() + self.at, n);
        self.at += n;
        return n;
    }
};

struct Outcome {
    int result;
    std::int16_t cell;
};

void read_sixteen(Pieces pieces, Outcome (&outcomes)[16]) {
    console::InputStream in(&Pieces::read, &pieces);
    for (auto& outcome : outcomes) {
        outcome.cell = 0x5a5a;
        outcome.result = console::read_number(in, outcome.cell);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t size_count = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::span<const std::uint8_t> sizes(data + 1, size_count);
    const std::span<const std::uint8_t> text(data + 1 + size_count, size - 1 - size_count);

    Outcome whole[16];
    Outcome split[16];
    read_sixteen(Pieces{text, {}}, whole);
    read_sixteen(Pieces{text, sizes}, split);
    for (int k = 0; k < 16; ++k) {
        if (whole[k].result != split[k].result || whole[k].cell != split[k].cell) std::abort();
    }
    return 0;
}
