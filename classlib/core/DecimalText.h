#pragma once
// Private to the number conversions: a number as a string of decimal digits,
// shared by FloatToStrF, FormatFloat, Format and the Currency routines so that
// all of them round and lay out digits the same way.
//
// Rounding rule: a double is first written as its shortest round-trip decimal
// (so 2.675 is "2675"/exponent 1, not 2.67499999...), then that digit string
// is rounded half away from zero to the digits shown. Currency values are
// exact decimals already and take the same path.
#include "Conversions.h"
#include "FormatSettings.h"

struct TDecimalDigits {
    bool negative = false;
    String digits;        // significant digits without leading or trailing zeros; empty for zero
    int exponent = 0;     // value = 0.<digits> * 10^exponent
    const char* special = nullptr; // "INF", "-INF" or "NAN" for values that are not numbers

    bool IsZero() const { return digits.empty(); }
};

TDecimalDigits DoubleToDecimal(double value);
TDecimalDigits CurrencyRawToDecimal(Int64 raw);
// Keeps `count` significant digits, rounding half away from zero.
void RoundDecimalDigits(TDecimalDigits& d, int count);
// Lays out digits as FloatToStrF does; `precision` limits the significant digits.
String FormatDecimal(TDecimalDigits d, TFloatFormat format, int precision, int digits,
                     const TFormatSettings& settings);
// Reads "[blanks][sign]digits[sep digits][e[sign]digits][blanks]" with the
// settings' decimal separator only. False when the text is not such a number.
bool ParseDecimalText(const char* text, const TFormatSettings& settings, TDecimalDigits& out);
