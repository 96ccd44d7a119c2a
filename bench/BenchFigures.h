// Figures the benchmarks report over their rounds.
#pragma once

#include <algorithm>
#include <vector>

namespace tavro::bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace tavro::bench
