// The environment that preloads the tests' fault-injection library
// (fault_injection.cpp) into the program, with its settings ("NAME=value"
// each). For test targets built with FAULT_INJECTION_PATH defined.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> with_faults(std::vector<std::string> settings) {
    settings.push_back(std::string("LD_PRELOAD=") + FAULT_INJECTION_PATH);
    // The sanitizers' run-time would insist on being loaded first.
    settings.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return settings;
}

}  // namespace testing_support
