#pragma once
// Paired rounds for the benchmark programs: each round measures a subject and its reference
// back to back, in alternating order, so that load coming and going on a shared machine hits
// both alike. A figure is the median of the rounds, with their min and max.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace bench {

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    return s;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline unsigned coreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

// "name   median   min   max   note"
inline void printSpread(const char* name, const Spread& s, const char* note) {
    std::printf("%-46s %9.3f %9.3f %9.3f   %s\n", name, s.median, s.min, s.max, note);
}

inline void printHeader(const char* what) {
    std::printf("%-46s %9s %9s %9s\n", what, "median", "min", "max");
}

}  // namespace bench
