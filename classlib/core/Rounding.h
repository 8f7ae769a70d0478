#pragma once
// Rounding to a whole number, half to even, as std::nearbyint does in the
// default rounding mode, without the runtime's road through the x87 control
// word (some sixty nanoseconds a call, which every amount read from or
// written to a table paid several times).
#include <cmath>

// Below 2^52 adding 2^52 leaves no fraction in the sum, and the processor
// rounds it half to even; taking 2^52 away again is exact. Larger doubles,
// infinities and NaN come back as they are; the sign is kept (-0.3 -> -0).
inline double RoundHalfEven(double x)
{
    constexpr double kTwoTo52 = 4503599627370496.0;
    const double magnitude = std::fabs(x);
    if (!(magnitude < kTwoTo52))
        return x;
    return std::copysign((magnitude + kTwoTo52) - kTwoTo52, x);
}
