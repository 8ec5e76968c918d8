// A point in time that a wait must not pass, on the monotonic clock.
#pragma once

#include <cerrno>
#include <ctime>

class Deadline {
public:
    // In `ms` from now; a negative `ms` is no deadline at all.
    explicit Deadline(long long ms) noexcept : at_ms_(ms < 0 ? -1 : now_ms() + ms) {}

    [[nodiscard]] bool unlimited() const noexcept { return at_ms_ < 0; }
    // What is left of it, 0 once passed; -1 when unlimited.
    [[nodiscard]] long long left_ms() const noexcept {
        if (unlimited()) return -1;
        const long long left = at_ms_ - now_ms();
        return left > 0 ? left : 0;
    }

private:
    static long long now_ms() noexcept {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    long long at_ms_;
};

// Sleeps `ms` without anything to wake it early: where a wait cannot watch
// anything.
inline void sleep_ms(long long ms) noexcept {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
