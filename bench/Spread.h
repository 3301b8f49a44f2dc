#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** One figure over repeated runs: its median and its range. */
struct Spread final
{
    double median = 0.0, low = 0.0, high = 0.0;

    /** The median and range of some runs' values (at least one). */
    static Spread of (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return { values[values.size() / 2], values.front(), values.back() };
    }

    /** The value below which this fraction of a sorted list lies. */
    static double percentile (const std::vector<double>& sorted, double fraction)
    {
        return sorted[std::min (sorted.size() - 1, (size_t) (fraction * (double) sorted.size()))];
    }

    /** A number with this many decimals; whole numbers without a point. */
    static juce::String number (double value, int decimals = 0)
    {
        return decimals == 0 ? juce::String ((juce::int64) std::llround (value)) : juce::String (value, decimals);
    }

    /** "median (low to high)". */
    juce::String format (int decimals = 0) const
    {
        return number (median, decimals) + " (" + number (low, decimals) + " to " + number (high, decimals) + ")";
    }
};
