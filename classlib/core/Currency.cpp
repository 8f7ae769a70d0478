#include "Currency.h"

#include <cmath>
#include "DecimalText.h"
#include "Rounding.h"
#include "Exceptions.h"
#include "Format.h"
#include "FormatSettings.h"

namespace {

[[noreturn]] void RaiseOverflow()
{
    throw EOverflow(SysConst::SOverflow);
}

// Rounds the exact quotient n / d half to even.
Int64 DivideHalfEven(__int128 n, __int128 d)
{
    __int128 q = n / d;
    __int128 r = n % d;
    if (r != 0) {
        __int128 twice = (r < 0 ? -r : r) * 2;
        __int128 ad = d < 0 ? -d : d;
        const bool negative = (n < 0) != (d < 0);
        if (twice > ad || (twice == ad && (q & 1) != 0))
            q += negative ? -1 : 1;
    }
    if (q > INT64_MAX || q < INT64_MIN)
        RaiseOverflow();
    return static_cast<Int64>(q);
}

Int64 WholeUnits(long long value)
{
    Int64 raw;
    if (__builtin_mul_overflow(static_cast<Int64>(value), Int64(10000), &raw))
        RaiseOverflow();
    return raw;
}

// Ten-thousandths of an exact decimal, rounded half to even; false when out of range.
bool DecimalToRaw(const TDecimalDigits& d, Int64& raw)
{
    const int kept = d.exponent + 4; // digits that stay left of the rounding point
    if (d.IsZero() || kept < 0) {
        raw = 0;
        return true;
    }
    if (kept > 19)
        return false;
    unsigned __int128 magnitude = 0;
    for (int i = 0; i < kept; ++i) {
        const char c = i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    if (kept < static_cast<int>(d.digits.size())) {
        const char next = d.digits[static_cast<size_t>(kept)];
        // Digits are stripped of trailing zeros, so anything after `next` is non-zero.
        const bool more = kept + 1 < static_cast<int>(d.digits.size());
        if (next > '5' || (next == '5' && (more || (magnitude & 1) != 0)))
            ++magnitude;
    }
    const unsigned __int128 limit = d.negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
    if (magnitude > limit)
        return false;
    raw = d.negative ? static_cast<Int64>(0 - static_cast<UInt64>(magnitude)) : static_cast<Int64>(magnitude);
    return true;
}

} // namespace

// Goes through the shortest decimal text of the double, so 0.00015 is taken
// as the decimal the user wrote and rounds to 0.0002.
Currency::Currency(double value)
{
    // A value that is exactly a number of ten-thousandths (as amounts read
    // from tables and texts are) is that number: its shortest written form
    // has at most four decimals, so rounding it changes nothing. Below 2^53
    // tenths of a unit no other four-decimal number gives the same double.
    if (std::fabs(value) < 9.0e14) {
        const double scaled = RoundHalfEven(value * 10000.0);
        if (scaled / 10000.0 == value) {
            raw_ = static_cast<Int64>(scaled);
            return;
        }
    }
    TDecimalDigits d = DoubleToDecimal(value);
    if (d.special)
        throw EInvalidOp(SysConst::SInvalidOp);
    if (!DecimalToRaw(d, raw_))
        RaiseOverflow();
}

Currency::Currency(int value) : raw_(WholeUnits(value)) {}
Currency::Currency(long value) : raw_(WholeUnits(value)) {}
Currency::Currency(long long value) : raw_(WholeUnits(value)) {}

Currency Currency::operator-() const
{
    if (raw_ == INT64_MIN)
        RaiseOverflow();
    return FromRaw(-raw_);
}

Currency& Currency::operator+=(const Currency& o)
{
    if (__builtin_add_overflow(raw_, o.raw_, &raw_))
        RaiseOverflow();
    return *this;
}

Currency& Currency::operator-=(const Currency& o)
{
    if (__builtin_sub_overflow(raw_, o.raw_, &raw_))
        RaiseOverflow();
    return *this;
}

Currency& Currency::operator*=(const Currency& o)
{
    raw_ = DivideHalfEven(static_cast<__int128>(raw_) * o.raw_, 10000);
    return *this;
}

Currency& Currency::operator/=(const Currency& o)
{
    if (o.raw_ == 0)
        throw EZeroDivide(SysConst::SZeroDivide);
    raw_ = DivideHalfEven(static_cast<__int128>(raw_) * 10000, o.raw_);
    return *this;
}

TVarRec::TVarRec(const Currency& v) : kind(vtCurrency), i(v.Raw()) {}

String CurrToStr(const Currency& value, const TFormatSettings& settings)
{
    return FormatDecimal(CurrencyRawToDecimal(value.Raw()), ffGeneral, 19, 0, settings);
}

String CurrToStr(const Currency& value)
{
    return CurrToStr(value, FormatSettings);
}

String CurrToStrF(const Currency& value, TFloatFormat format, int digits, const TFormatSettings& settings)
{
    return FormatDecimal(CurrencyRawToDecimal(value.Raw()), format, 19, digits, settings);
}

String CurrToStrF(const Currency& value, TFloatFormat format, int digits)
{
    return CurrToStrF(value, format, digits, FormatSettings);
}

bool TryStrToCurr(const String& s, Currency& value, const TFormatSettings& settings)
{
    TDecimalDigits d;
    Int64 raw;
    if (s.find('\0') != String::npos || !ParseDecimalText(s.c_str(), settings, d) || !DecimalToRaw(d, raw))
        return false;
    value = Currency::FromRaw(raw);
    return true;
}

bool TryStrToCurr(const String& s, Currency& value)
{
    return TryStrToCurr(s, value, FormatSettings);
}

Currency StrToCurr(const String& s, const TFormatSettings& settings)
{
    Currency v;
    if (!TryStrToCurr(s, v, settings))
        throw EConvertError(Format(SysConst::SInvalidCurrency, s));
    return v;
}

Currency StrToCurr(const String& s)
{
    return StrToCurr(s, FormatSettings);
}

Currency StrToCurrDef(const String& s, const Currency& def, const TFormatSettings& settings)
{
    Currency v;
    return TryStrToCurr(s, v, settings) ? v : def;
}

Currency StrToCurrDef(const String& s, const Currency& def)
{
    return StrToCurrDef(s, def, FormatSettings);
}
