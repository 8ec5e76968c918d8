// Every bound a test waits for, scaled by one multiplier for slow machines:
// DIAGMIN_TEST_TIME_MULTIPLIER in the environment (a number of at least 1;
// 1 when unset), which the presets set for the sanitizers, emulators and
// Wine. The support's own waits scale the limits they are given, so a test
// passes its bounds as they would be on a quick machine.
#pragma once

#include <chrono>

namespace testing_support {

double time_multiplier();

template <typename Rep, typename Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> bound) {
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(bound);
    return std::chrono::milliseconds(static_cast<long long>(ms.count() * time_multiplier()));
}

}  // namespace testing_support
