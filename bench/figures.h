// What the interleaved benchmarks print: medians, and the medians of per-round
// ratios with their lowest and highest, so that a round slowed by load from
// elsewhere moves one value of each and not the figure.
#pragma once

#include <sched.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace bench_figures {

inline std::int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Spread {
    double median;
    double lowest;
    double highest;
};

inline Spread spread(const std::vector<double>& values) {
    if (values.empty()) return {0, 0, 0};
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return {median(values), *lowest, *highest};
}

// The per-round ratios of one program's figure to another's.
inline std::vector<double> ratios(const std::vector<double>& numerators, const std::vector<double>& denominators) {
    std::vector<double> result;
    for (std::size_t k = 0; k < numerators.size() && k < denominators.size(); ++k) {
        result.push_back(numerators[k] / denominators[k]);
    }
    return result;
}

inline void print_ratio(const char* name, const std::vector<double>& per_round) {
    const Spread s = spread(per_round);
    std::printf("%-18s %.3f (%.3f-%.3f)\n", name, s.median, s.lowest, s.highest);
}

// The processors the run may use (taskset narrows them), as taskset -c
// writes them: the figures depend on them.
inline std::string allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
    constexpr std::size_t cpus = CPU_SETSIZE;
    std::string text;
    for (std::size_t cpu = 0; cpu < cpus; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        std::size_t last = cpu;
        while (last + 1 < cpus && CPU_ISSET(last + 1, &set)) ++last;
        if (!text.empty()) text += ',';
        text += std::to_string(cpu);
        if (last > cpu) text += '-' + std::to_string(last);
        cpu = last;
    }
    return text;
}

}  // namespace bench_figures
