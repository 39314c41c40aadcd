// What the benchmarks print of a set of samples: the median with the lowest and highest beside it, and the
// order in which the sides of a comparison run in each round (rotated, and reversed every other round, so
// that no side always runs first or always follows the same one).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline Spread SpreadOf(const std::vector<double>& values)
{
    Spread spread;
    if (values.empty())
        return spread;
    spread.median = Median(values);
    spread.low = *std::min_element(values.begin(), values.end());
    spread.high = *std::max_element(values.begin(), values.end());
    return spread;
}

// "12.3 (11.9-13.0)" with `decimals` places.
inline std::string Text(const Spread& spread, int decimals)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, spread.median, decimals, spread.low,
                  decimals, spread.high);
    return text;
}

// The ratio of two sides taken in the same round, round by round.
inline std::vector<double> RatiosByRound(const std::vector<double>& numerators,
                                         const std::vector<double>& denominators)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < numerators.size() && i < denominators.size(); ++i)
        if (denominators[i] > 0)
            ratios.push_back(numerators[i] / denominators[i]);
    return ratios;
}

// The order of `sides` sides in round `round`: 0..sides-1 rotated by half the round, reversed in odd rounds
// (so two sides go 01, 10, 10, 01, ...).
inline std::vector<int> RoundOrder(int round, int sides)
{
    std::vector<int> order;
    for (int i = 0; i < sides; ++i)
        order.push_back((i + round / 2) % sides);
    if (round % 2)
        std::reverse(order.begin(), order.end());
    return order;
}
