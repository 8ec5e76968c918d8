#include "time_bound.h"

#include <cstdlib>

namespace testing_support {

double time_multiplier() {
    static const double multiplier = [] {
        const char* text = std::getenv("DIAGMIN_TEST_TIME_MULTIPLIER");
        const double value = text != nullptr ? std::strtod(text, nullptr) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return multiplier;
}

}  // namespace testing_support
