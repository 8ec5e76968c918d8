// Reading one decimal number under "%d" into a 16-bit cell, with every edge of
// the reading of a 16-bit C library: what counts as white space, how far a
// number reaches, what a number too large becomes, what stays in the input.
#pragma once

#include "input_stream.h"

#include <cstdint>

namespace console {

// Skips white space, takes an optional sign and decimal digits, and stores the
// value's low 16 bits into `target`. Returns 1 when it stored, 0 when the
// first byte after the white space (or the sign) is no digit, which stays in
// the input, and -1 when the input ended first.
int read_number(InputStream& in, std::int16_t& target) noexcept;

}  // namespace console
