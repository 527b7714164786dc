#pragma once

#include <algorithm>
#include <vector>

// Figures over the rounds of a benchmark.
namespace BenchStats {

// The middle value (the upper one of the two middle values of an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace BenchStats
