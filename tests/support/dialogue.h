// The sample dialogue: sixteen numbers whose diagonal is 5, 7, 3 and 9, and
// what the program shows for them.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

inline std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

inline const std::string dialogue_input = "5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n";

// Fifteen results of 0 (a diagonal element is still unread), then 3.
inline std::string dialogue_output() { return repeated("Min = 0", 15) + "Min = 3"; }

}  // namespace testing_support
