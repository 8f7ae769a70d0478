#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "classlib/core/Rounding.h"

// The same whole number and sign as std::nearbyint in the default rounding
// mode: ties to even on both sides of zero, fractions near a tie, the edge of
// the doubles that still have a fraction, and what has none.
TEST(Rounding, HalfToEvenAsTheStandardRoundingDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0,      -0.0,       0.3,        -0.3,        0.5,         -0.5,
                            1.5,      -1.5,       2.5,        -2.5,        2.4999999,   2.5000001,
                            1234.5,   -1234.5,    12345678.5, 0.49999999999999994, 4503599627370495.5,
                            -4503599627370495.5,  4503599627370496.0,     9007199254740993.0, 1e300, inf,
                            -inf,     123.45 * 10000.0,       -0.015 * 100.0};
    for (const double x : cases) {
        const double expected = std::nearbyint(x);
        EXPECT_EQ(RoundHalfEven(x), expected) << x;
        EXPECT_EQ(std::signbit(RoundHalfEven(x)), std::signbit(expected)) << x;
    }
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}
