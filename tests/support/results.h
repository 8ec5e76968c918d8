// Text the tests build over and over: a piece repeated, and the results the
// program writes, run together as it writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

// The program's output for these results, in this order.
inline std::string results(const std::vector<int>& shown) {
    std::string text;
    for (const int value : shown) text += "Min = " + std::to_string(value);
    return text;
}

// Sixteen results of `value`.
inline std::string sixteen(int value) { return results(std::vector<int>(16, value)); }

// Fifteen results of `early`, then one of `last`: until the last turn a
// diagonal element is still unread.
inline std::string fifteen_then(int early, int last) {
    std::vector<int> shown(15, early);
    shown.push_back(last);
    return results(shown);
}

}  // namespace testing_support
