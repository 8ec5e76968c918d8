// The sample dialogue: sixteen numbers whose diagonal is 5, 7, 3 and 9, and
// what the program shows for them.
#pragma once

#include "results.h"

#include <string>

namespace testing_support {

inline const std::string dialogue_input = "5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n";

inline std::string dialogue_output() { return fifteen_then(0, 3); }

}  // namespace testing_support
