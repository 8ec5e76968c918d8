// Compiled with the flags of everything built here, for the hardening test:
// a read of a run-time length into a buffer of known size is the call that
// fortification must route through the C library's checked variant.
#include <unistd.h>
#include <cstddef>

ssize_t read_into_small_buffer(int fd, std::size_t length) {
    char buffer[16];
    const ssize_t n = read(fd, buffer, length);
    return n > 0 ? buffer[0] : n;
}
