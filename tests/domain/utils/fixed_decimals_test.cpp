#include "domain/utils/fixed_decimals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace korvane {
namespace {

// The rounded value is the text read back, to the bit, for every kind of value: halfway cases
// and their neighbours, integers, signs and zeros, the tiny, the large and the ones past the
// binary path's range.
TEST(FixedDecimals, TheRoundedValueIsTheTextReadBack)
{
    std::vector<double> values { 0.0, -0.0, 0.125, 2.675, -2.675, 1.005, 0.005, -0.005, 0.5,
                                 1e-320, -1e-310, 0x1p-900, 3e-10, 1e15, 4503599627370495.5,
                                 0x1p52, 1e300, -1e300, 123456789.125 };
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 3000; ++i) {
        // Halfway points of a few places and both neighbours of each.
        const int places = i % 7;
        const double halfway
                = (std::floor(unit(random) * std::pow(10.0, 4 + i % 9)) + 0.5) / std::pow(10.0, places);
        for (const double v : { halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, 1e300) })
            values.insert(values.end(), { v, -v });
        values.push_back(std::ldexp(unit(random), int(random() % 140) - 70));
    }
    for (const double v : values) {
        for (const int decimals : { -1, 0, 1, 2, 3, 4, 6, 9, 15, 16 }) {
            const double expected = fixedDecimals(v, decimals).toDouble();
            const double rounded = roundToDecimals(v, decimals);
            EXPECT_TRUE(rounded == expected && std::signbit(rounded) == std::signbit(expected))
                    << v << " to " << decimals << ": " << rounded << " vs " << expected;
        }
    }
    EXPECT_EQ(roundToDecimals(NAN, 2), 0.0);
    EXPECT_EQ(roundToDecimals(-INFINITY, 2), 0.0);
}

} // namespace
} // namespace korvane
