// A terminal's modes, compared and set as the program does everywhere.
#pragma once

#include <termios.h>

#include <cerrno>
#include <cstring>

namespace linux_platform {

// Async-signal-safe: for the handlers too.
inline bool same_modes(const termios& a, const termios& b) noexcept {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// TCSANOW, not TCSAFLUSH: keys typed before a pause began are the pause's
// to take. 0, or -1 when the terminal refused.
inline int set_modes(int fd, const termios& modes) noexcept {
    int rc = 0;
    do {
        rc = tcsetattr(fd, TCSANOW, &modes);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace linux_platform
