#pragma once
// Currency: a fixed-point number held as a 64-bit count of ten-thousandths,
// so money adds and compares exactly. Results are rounded half to even to
// four decimals.
#include "Conversions.h"
#include "Types.h"

class Currency {
public:
    Currency() = default;
    Currency(double value);  // rounds half to even to 1/10000; EOverflow when out of range
    Currency(int value);
    Currency(long value);
    Currency(long long value); // whole units; EOverflow when out of range

    static Currency FromRaw(Int64 raw) { Currency c; c.raw_ = raw; return c; }
    Int64 Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / 10000.0; }

    Currency operator-() const;
    Currency& operator+=(const Currency& o);
    Currency& operator-=(const Currency& o);
    Currency& operator*=(const Currency& o);
    Currency& operator/=(const Currency& o);
    friend Currency operator+(Currency a, const Currency& b) { return a += b; }
    friend Currency operator-(Currency a, const Currency& b) { return a -= b; }
    friend Currency operator*(Currency a, const Currency& b) { return a *= b; }
    friend Currency operator/(Currency a, const Currency& b) { return a /= b; }

    friend bool operator==(const Currency& a, const Currency& b) { return a.raw_ == b.raw_; }
    friend bool operator!=(const Currency& a, const Currency& b) { return a.raw_ != b.raw_; }
    friend bool operator<(const Currency& a, const Currency& b) { return a.raw_ < b.raw_; }
    friend bool operator<=(const Currency& a, const Currency& b) { return a.raw_ <= b.raw_; }
    friend bool operator>(const Currency& a, const Currency& b) { return a.raw_ > b.raw_; }
    friend bool operator>=(const Currency& a, const Currency& b) { return a.raw_ >= b.raw_; }

private:
    Int64 raw_ = 0;
};

String CurrToStr(const Currency& value);
String CurrToStr(const Currency& value, const TFormatSettings& settings);
String CurrToStrF(const Currency& value, TFloatFormat format, int digits);
String CurrToStrF(const Currency& value, TFloatFormat format, int digits, const TFormatSettings& settings);
// More than four decimals round half to even. Errors raise EConvertError(SInvalidFloat).
Currency StrToCurr(const String& s);
Currency StrToCurr(const String& s, const TFormatSettings& settings);
Currency StrToCurrDef(const String& s, const Currency& def);
Currency StrToCurrDef(const String& s, const Currency& def, const TFormatSettings& settings);
bool TryStrToCurr(const String& s, Currency& value);
bool TryStrToCurr(const String& s, Currency& value, const TFormatSettings& settings);
