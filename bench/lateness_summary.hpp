#pragma once

// The lateness of a timer's fires (actual - scheduled deadline, s) summed up as the
// timer benchmarks print it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::bench {

struct LatenessSummary {
    std::size_t ticks = 0;
    double median = 0;  // s
    double p99 = 0;     // s
    double max = 0;     // s
    std::size_t beyond = 0;  // fires later than the bound asked for
};

// Nearest-rank percentiles.
inline LatenessSummary summarizeLateness(std::vector<double> lateness, double bound) {
    LatenessSummary s;
    s.ticks = lateness.size();
    if (lateness.empty()) return s;
    std::sort(lateness.begin(), lateness.end());
    const auto rank = [&](double q) {
        const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(s.ticks)));
        return lateness[std::clamp<std::size_t>(index, 1, s.ticks) - 1];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = lateness.back();
    s.beyond = static_cast<std::size_t>(lateness.end() - std::upper_bound(lateness.begin(), lateness.end(), bound));
    return s;
}

}  // namespace velmora::bench
