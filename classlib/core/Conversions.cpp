/*
 * Converts integers, floats, currency values and booleans to text and back. Floating-point output
 * goes through TDecimalDigits, a digit string whose value is 0.digits times ten to the exponent: a
 * double is split into decimal digits once, rounding works on those digits, and a layout routine
 * then places separators, signs and exponents. Parsing floats runs the other way, from text to
 * decimal digits to a double. The Try functions report failure with false, the plain StrTo
 * functions turn that into EConvertError and the Def functions into a default. Overloads without a
 * settings argument use the global FormatSettings.
 */
#include "Conversions.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>
#include "DecimalText.h"
#include "HexText.h"
#include "Exceptions.h"
#include "Format.h"
#include "FormatSettings.h"

namespace {

// Space and all character codes below it count as blank, #0 included, so loops over
// zero-terminated text must test for the end first. The cast keeps bytes from 128 up from looking
// negative, and so blank, where char is signed.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Positions before or after the stored digits read as '0', so callers can ask for padding without
// checking the length. For 0.05 (digits "5", exponent -1) the two decimals are positions -1 and 0,
// giving "05".
char DigitAt(const TDecimalDigits& d, int index)
{
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)] : '0';
}

// Brings the digits to the form the other helpers count on: no zero at either end, and an empty
// string with exponent 0 for zero. Each leading zero removed lowers the exponent by one: "00120"
// with exponent 3 becomes "12" with exponent 1, still 1.2. The sign is left alone, so a negative
// zero stays negative.
void StripZeros(TDecimalDigits& d)
{
    size_t first = d.digits.find_first_not_of('0');
    if (first == String::npos) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, first);
    d.exponent -= static_cast<int>(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// Integer digits of a rounded value; "0" when there are none.
String IntegerDigits(const TDecimalDigits& d)
{
    // With a positive exponent that many digits stand before the point; missing ones are filled
    // with zeros, so "12" with exponent 4 gives "1200".
    if (d.exponent <= 0 || d.IsZero())
        return "0";
    String s;
    for (int i = 0; i < d.exponent; ++i)
        s += DigitAt(d, i);
    return s;
}

String FractionDigits(const TDecimalDigits& d, int count)
{
    String s;
    for (int i = 0; i < count; ++i)
        s += DigitAt(d, d.exponent + i);
    return s;
}

String GroupThousands(const String& digits, char separator)
{
    String s;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        s += digits[i];
        // The separator depends on how many digits are still to come, so groups are counted from
        // the right: in "1234567" it follows the 1 (six left) and the 4 (three left).
        size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            s += separator;
    }
    return s;
}

// Zeros are put between the sign and the digits up to minDigits: 5 with alwaysSign and two digits
// gives "+05". More digits than the minimum are kept.
String ExponentText(int exponent, bool alwaysSign, int minDigits)
{
    String s;
    if (exponent < 0)
        s += '-';
    else if (alwaysSign)
        s += '+';
    String digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return s + digits;
}

// Mantissa "d,ddd" and exponent of a rounded non-zero value.
String ScientificText(const TDecimalDigits& d, int mantissaDigits, bool keepZeros, const TFormatSettings& fs)
{
    String s(1, DigitAt(d, 0));
    String rest;
    for (int i = 1; i < mantissaDigits; ++i)
        rest += DigitAt(d, i);
    // When all of the rest is zeros the search returns npos, and npos + 1 wraps to 0, so the whole
    // rest is erased and no separator is written.
    if (!keepZeros)
        rest.erase(rest.find_last_not_of('0') + 1);
    if (!rest.empty())
        s += fs.DecimalSeparator + rest;
    return s;
}

String GeneralText(TDecimalDigits d, int precision, int digits, const TFormatSettings& fs)
{
    // Rounding comes before the choice of form because a carry can change the exponent: 999.5 at
    // precision 3 becomes digits "1" with exponent 4, which exceeds the precision and is written
    // as "1E3".
    RoundDecimalDigits(d, precision);
    if (d.IsZero())
        return "0";
    String s = d.negative ? "-" : "";
    // Exponent form when the integral part has more digits than the precision
    // or the value is below 0.0001.
    if (d.exponent > precision || d.exponent < -3) {
        s += ScientificText(d, static_cast<int>(d.digits.size()), false, fs);
        return s + "E" + ExponentText(d.exponent - 1, false, digits);
    }
    s += IntegerDigits(d);
    // Decimals needed to show all remaining digits: "125" with exponent 1 needs two (1.25), "5"
    // with exponent -1 also two (0.05). Zero or less means a whole number, written without a
    // separator.
    int fraction = static_cast<int>(d.digits.size()) - d.exponent;
    if (fraction > 0)
        s += fs.DecimalSeparator + FractionDigits(d, fraction);
    return s;
}

// Expects number without a sign; the sign or parentheses come from the negative pattern. A format
// number outside the listed cases takes the last pattern of its group.
String CurrencyText(const String& number, bool negative, const TFormatSettings& fs)
{
    const String& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + number;
        case 1: return number + c;
        case 2: return c + " " + number;
        default: return number + " " + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return "(" + c + number + ")";
    case 1: return "-" + c + number;
    case 2: return c + "-" + number;
    case 3: return c + number + "-";
    case 4: return "(" + number + c + ")";
    case 5: return "-" + number + c;
    case 6: return number + "-" + c;
    case 7: return number + c + "-";
    case 8: return "-" + number + " " + c;
    case 9: return "-" + c + " " + number;
    case 10: return number + " " + c + "-";
    case 11: return c + " " + number + "-";
    case 12: return c + " -" + number;
    case 13: return number + "- " + c;
    case 14: return "(" + c + " " + number + ")";
    default: return "(" + number + " " + c + ")";
    }
}

} // namespace

// Decimal digits -------------------------------------------------------------

TDecimalDigits DoubleToDecimal(double value)
{
    TDecimalDigits d;
    if (std::isnan(value)) {
        d.special = "NAN";
        return d;
    }
    if (std::isinf(value)) {
        d.special = value < 0 ? "-INF" : "INF";
        return d;
    }
    // signbit also sees the sign of -0.0, which a comparison with zero would miss; the result is
    // then negative with no digits, and the formatters check for zero before writing a minus.
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buf[64];
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // double, so 0.1 yields the single digit 1 and not its long binary expansion. Later rounding
    // sees these digits: 1.005 to two places gives 1.01.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    *r.ptr = '\0';
    // "d.ddde+xx": value = d.ddd * 10^xx = 0.dddd * 10^(xx+1)
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p != e; ++p)
        if (*p != '.')
            d.digits += *p;
    d.exponent = std::atoi(e + 1) + 1;
    StripZeros(d);
    return d;
}

// The raw value counts ten-thousandths, hence the exponent of length minus 4: 12345 is 1.2345, and
// 5 gets exponent -3, which is 0.0005.
TDecimalDigits CurrencyRawToDecimal(Int64 raw)
{
    TDecimalDigits d;
    d.negative = raw < 0;
    // Negating in unsigned arithmetic also works for the lowest Int64, whose magnitude does not
    // fit a signed one.
    UInt64 magnitude = raw < 0 ? UInt64(0) - static_cast<UInt64>(raw) : static_cast<UInt64>(raw);
    d.digits = std::to_string(magnitude);
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    StripZeros(d);
    return d;
}

// Keeps the first count digits and rounds halves away from zero, as only the magnitude is looked
// at. To round to a number of decimals, callers pass the exponent plus that number. The sign
// survives even when the result is zero, so a caller must test for zero afterwards.
void RoundDecimalDigits(TDecimalDigits& d, int count)
{
    if (d.special || count >= static_cast<int>(d.digits.size()))
        return;
    // A negative count means the first digit lies more than one place below the last place kept,
    // so the value is under half a unit and becomes zero: 0.06 to no decimals has count -1.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(count)] >= '5';
    d.digits.resize(static_cast<size_t>(count));
    if (up) {
        // The carry runs left through the nines. If it passes the first digit, or count is 0, a
        // new leading 1 is inserted and the exponent grows: 0.6 to no decimals has count 0 and
        // becomes "1" with exponent 1.
        int i = count - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
            d.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    // A carry leaves zeros behind the raised digit, and cutting can expose others.
    StripZeros(d);
}

String FormatDecimal(TDecimalDigits d, TFloatFormat format, int precision, int digits,
                     const TFormatSettings& fs)
{
    if (d.special)
        return d.special;
    // Precision is brought into 1 to 19 and a negative digits becomes 0, so the branches below
    // need not check them. The meaning of digits depends on the format: least exponent digits for
    // ffGeneral and ffExponent, decimals for the others.
    if (precision < 1)
        precision = 1;
    if (precision > 19)
        precision = 19;
    if (digits < 0)
        digits = 0;
    switch (format) {
    case ffGeneral:
        return GeneralText(d, precision, digits > 4 ? 4 : digits, fs);
    case ffExponent: {
        RoundDecimalDigits(d, precision);
        String s = d.negative && !d.IsZero() ? "-" : "";
        s += ScientificText(d, precision, true, fs);
        // Zero is stored with exponent 0, which would print as -1 here, so it is given 0
        // explicitly.
        return s + "E" + ExponentText(d.IsZero() ? 0 : d.exponent - 1, true, digits > 4 ? 4 : digits);
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        if (digits > 18)
            digits = 18;
        // This limits the significant digits; the second rounding below limits the decimals. The
        // exponent is read again after each step because a carry may have raised it.
        RoundDecimalDigits(d, precision);
        if (d.exponent > precision) // too many integral digits to show exactly
            return GeneralText(d, precision, 0, fs);
        RoundDecimalDigits(d, d.exponent + digits);
        String number = IntegerDigits(d);
        if (format != ffFixed && fs.ThousandSeparator != '\0')
            number = GroupThousands(number, fs.ThousandSeparator);
        if (digits > 0)
            number += fs.DecimalSeparator + FractionDigits(d, digits);
        // Tested after rounding, so -0.001 with two decimals gives "0.00" without a minus.
        const bool negative = d.negative && !d.IsZero();
        if (format == ffCurrency)
            return CurrencyText(number, negative, fs);
        return negative ? "-" + number : number;
    }
    }
    return String();
}

// The whole text must be one number: blanks around it, a sign, digits with at most one decimal
// separator, and an exponent. ".5" and "5." pass, a lone separator does not, and thousand
// separators are refused. out is overwritten even when the result is false.
bool ParseDecimalText(const char* text, const TFormatSettings& fs, TDecimalDigits& out)
{
    out = TDecimalDigits();
    const char* p = text;
    while (*p && IsBlank(*p))
        ++p;
    if (*p == '+' || *p == '-')
        out.negative = *p++ == '-';
    int mantissaDigits = 0;
    int pointShift = 0; // digits read after the separator
    bool afterPoint = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            out.digits += *p;
            ++mantissaDigits;
            if (afterPoint)
                ++pointShift;
        } else if (*p == fs.DecimalSeparator && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExp = false;
        if (*p == '+' || *p == '-')
            negativeExp = *p++ == '-';
        if (!(*p >= '0' && *p <= '9'))
            return false;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        if (negativeExp)
            exponent = -exponent;
    }
    while (*p && IsBlank(*p))
        ++p;
    if (*p)
        return false;
    // Digits before the separator plus the written exponent: "12.50e3" has four digits, two after
    // the point, so the exponent is 4 - 2 + 3 = 5, and stripping leaves 0.125 times ten to the
    // fifth, 12500.
    out.exponent = static_cast<int>(mantissaDigits - pointShift + exponent);
    StripZeros(out);
    return true;
}

// Integers ---------------------------------------------------------------------

String IntToStr(Int64 value)
{
    return std::to_string(value);
}

// Negative values are written as their 64-bit two's complement, so -1 gives sixteen F's whatever
// digits says; 255 with four digits gives "00FF". The loop runs at least once so that 0 yields a
// digit.
String IntToHex(Int64 value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    UInt64 v = static_cast<UInt64>(value);
    String s;
    do {
        s.insert(s.begin(), hex[v & 15]);
        v >>= 4;
    } while (v);
    if (static_cast<int>(s.size()) < digits)
        s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return s;
}

namespace {

// Reads an integer's sign and magnitude; `hex` tells whether it was written in hexadecimal.
bool ParseInteger(const String& s, bool& negative, UInt64& magnitude, bool& hex)
{
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && IsBlank(*p))
        ++p;
    while (end > p && IsBlank(end[-1]))
        --end;
    negative = false;
    // The sign comes before any prefix, so "-$10" is -16, and no blank may follow it.
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    hex = false;
    if (p < end && *p == '$') {
        hex = true;
        ++p;
    } else if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "$", is not a number.
    if (p == end)
        return false;
    const unsigned base = hex ? 16 : 10;
    magnitude = 0;
    for (; p < end; ++p) {
        const int value = HexDigitValue(*p);
        if (value < 0 || static_cast<unsigned>(value) >= base)
            return false;
        const auto digit = static_cast<unsigned>(value);
        // Checks before multiplying that the next step still fits 64 bits. In decimal,
        // 1844674407370955161 may be followed by a 5 but not by a 6.
        if (magnitude > (~UInt64(0) - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    return true;
}

[[noreturn]] void RaiseInvalidInteger(const String& s)
{
    throw EConvertError(Format(SysConst::SInvalidInteger, s));
}

} // namespace

// Hexadecimal text is a bit pattern: "$FFFFFFFF" is -1 as an Integer and
// "$FFFFFFFFFFFFFFFF" is -1 as an Int64; decimal text must fit the range.
bool TryStrToInt64(const String& s, Int64& value)
{
    bool negative, hex;
    UInt64 magnitude;
    if (!ParseInteger(s, negative, magnitude, hex))
        return false;
    // Negative decimals may reach one further than positive ones, since the lowest Int64 has
    // magnitude 2^63. The value is left untouched on failure.
    const UInt64 limit = hex ? ~UInt64(0) : (negative ? UInt64(1) << 63 : (UInt64(1) << 63) - 1);
    if (magnitude > limit)
        return false;
    value = static_cast<Int64>(negative ? UInt64(0) - magnitude : magnitude);
    return true;
}

bool TryStrToInt(const String& s, Integer& value)
{
    bool negative, hex;
    UInt64 magnitude;
    if (!ParseInteger(s, negative, magnitude, hex))
        return false;
    // "-2147483648" passes and "2147483648" does not, while "$80000000" is accepted as a bit
    // pattern and gives -2147483648.
    const UInt64 limit = hex ? 0xFFFFFFFFu : (negative ? UInt64(1) << 31 : (UInt64(1) << 31) - 1);
    if (magnitude > limit)
        return false;
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<Integer>(negative ? 0u - bits : bits);
    return true;
}

Integer StrToInt(const String& s)
{
    Integer v;
    if (!TryStrToInt(s, v))
        RaiseInvalidInteger(s);
    return v;
}

// The default stands in for every failure, numbers out of range included, not just for empty text.
Integer StrToIntDef(const String& s, Integer def)
{
    Integer v;
    return TryStrToInt(s, v) ? v : def;
}

Int64 StrToInt64(const String& s)
{
    Int64 v;
    if (!TryStrToInt64(s, v))
        RaiseInvalidInteger(s);
    return v;
}

Int64 StrToInt64Def(const String& s, Int64 def)
{
    Int64 v;
    return TryStrToInt64(s, v) ? v : def;
}

// Floats -------------------------------------------------------------------------

String FloatToStr(Extended value, const TFormatSettings& settings)
{
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. The text may
    // therefore read back as a slightly different double.
    return FormatDecimal(DoubleToDecimal(value), ffGeneral, 15, 0, settings);
}

String FloatToStr(Extended value)
{
    return FloatToStr(value, FormatSettings);
}

String FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings)
{
    return FormatDecimal(DoubleToDecimal(value), format, precision, digits, settings);
}

String FloatToStrF(Extended value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

bool TextToFloat(const char* text, Extended& value, const TFormatSettings& settings)
{
    TDecimalDigits d;
    if (!text || !ParseDecimalText(text, settings, d))
        return false;
    // Zero has no digits to rebuild, so it is answered here, with the sign of "-0" kept.
    if (d.IsZero()) {
        value = d.negative ? -0.0 : 0.0;
        return true;
    }
    // Rebuild in the locale-free notation the standard parser reads.
    String normal = "0." + d.digits + "e" + std::to_string(d.exponent);
    double v = 0;
    auto r = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    // The parser reports the same error for too large and too small, and the exponent tells them
    // apart: "1e400" fails, while "1e-400" reads as zero.
    if (r.ec == std::errc::result_out_of_range) {
        if (d.exponent > 0)
            return false; // overflow
        v = 0;            // underflow reads as zero
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = d.negative ? -v : v;
    return true;
}

bool TextToFloat(const char* text, Extended& value)
{
    return TextToFloat(text, value, FormatSettings);
}

bool TryStrToFloat(const String& s, Extended& value, const TFormatSettings& settings)
{
    // An embedded #0 would end the text early and pass for a number.
    if (s.find('\0') != String::npos)
        return false;
    return TextToFloat(s.c_str(), value, settings);
}

bool TryStrToFloat(const String& s, Extended& value)
{
    return TryStrToFloat(s, value, FormatSettings);
}

Extended StrToFloat(const String& s, const TFormatSettings& settings)
{
    Extended v;
    if (!TryStrToFloat(s, v, settings))
        throw EConvertError(Format(SysConst::SInvalidFloat, s));
    return v;
}

Extended StrToFloat(const String& s)
{
    return StrToFloat(s, FormatSettings);
}

Extended StrToFloatDef(const String& s, Extended def, const TFormatSettings& settings)
{
    Extended v;
    return TryStrToFloat(s, v, settings) ? v : def;
}

Extended StrToFloatDef(const String& s, Extended def)
{
    return StrToFloatDef(s, def, FormatSettings);
}

// Booleans -----------------------------------------------------------------------

String BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs)
        return value ? "True" : "False";
    // Both forms can be read back by TryStrToBool: the words are matched in any case, and -1
    // counts as true because it is not zero.
    return value ? "-1" : "0";
}

bool TryStrToBool(const String& s, bool& value)
{
    auto same = [&](const char* word) {
        size_t n = std::strlen(word);
        if (s.size() != n)
            return false;
        // Setting bit 0x20 lower-cases a letter. As the words hold only lower-case letters, just
        // the two cases of each letter can match.
        for (size_t i = 0; i < n; ++i)
            if ((s[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (same("true")) {
        value = true;
        return true;
    }
    if (same("false")) {
        value = false;
        return true;
    }
    // Any text that reads as a float is accepted, under the global settings: "0.0" is false, "2"
    // is true.
    Extended number;
    if (TryStrToFloat(s, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

bool StrToBool(const String& s)
{
    bool v;
    if (!TryStrToBool(s, v))
        throw EConvertError(Format(SysConst::SInvalidBoolean, s));
    return v;
}

// FormatFloat -------------------------------------------------------------------
//
// A section is scanned once into tokens: literal text, integer placeholders
// ('0' shows a digit always, '#' only a significant one), the decimal point,
// fraction placeholders and an exponent. Digits are then laid into the
// placeholders from the decimal point outwards; integer digits beyond the
// placeholders go to the first one, so nothing is ever cut off.

namespace {

struct TPictureToken {
    enum Kind { Literal, IntDigit, Point, FracDigit, Exponent } kind;
    String text;        // literal text; for Exponent the letter written ("E" or "e")
    bool zero = false;  // '0' placeholder; for Exponent: '+' form (sign always shown)
    int expDigits = 0;  // Exponent: minimum digits
};

struct TPicture {
    std::vector<TPictureToken> tokens;
    int intCount = 0;
    int firstIntZero = -1; // index among integer placeholders
    int fracCount = 0;
    int minFrac = 0;       // fraction placeholders up to the last '0'
    bool thousands = false;
    bool scientific = false;
};

// Cuts the format at semicolons outside quotes and returns at least one section, possibly empty.
// The quotes stay in the text because ParsePicture needs them to recognise literals.
std::vector<String> SplitSections(const String& format)
{
    std::vector<String> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// Turns one section into tokens and counts. "#,##0.00" gives intCount 4, firstIntZero 3, fracCount
// 2, minFrac 2 and thousands set; the comma itself leaves no token, so its place does not matter.
TPicture ParsePicture(const String& section)
{
    TPicture pic;
    auto literal = [&](const String& text) {
        if (!pic.tokens.empty() && pic.tokens.back().kind == TPictureToken::Literal)
            pic.tokens.back().text += text;
        else
            pic.tokens.push_back({TPictureToken::Literal, text});
    };
    bool afterPoint = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            // A quoted part ends at the same kind of quote, so the other kind can stand inside it;
            // without a closing quote it runs to the end of the section.
            size_t close = section.find(c, i + 1);
            if (close == String::npos)
                close = section.size();
            literal(section.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '0' || c == '#') {
            TPictureToken t{afterPoint ? TPictureToken::FracDigit : TPictureToken::IntDigit, String()};
            t.zero = c == '0';
            if (afterPoint) {
                ++pic.fracCount;
                if (t.zero)
                    pic.minFrac = pic.fracCount;
            } else {
                if (t.zero && pic.firstIntZero < 0)
                    pic.firstIntZero = pic.intCount;
                ++pic.intCount;
            }
            pic.tokens.push_back(t);
        } else if (c == '.' && !afterPoint && !pic.scientific) {
            // Only the first point counts; a later one, or one after the exponent, falls through
            // to the literal branch.
            afterPoint = true;
            pic.tokens.push_back({TPictureToken::Point, String()});
        } else if (c == ',' && !pic.scientific) {
            pic.thousands = true;
        } else if ((c == 'E' || c == 'e') && !pic.scientific && i + 2 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-') && section[i + 2] == '0') {
            TPictureToken t{TPictureToken::Exponent, String(1, c)};
            t.zero = section[i + 1] == '+';
            // Moves to the first zero of the exponent. The loop stops one past the last zero, and
            // the step back below makes up for the increment of the outer loop.
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++t.expDigits;
                ++i;
            }
            --i;
            pic.scientific = true;
            pic.tokens.push_back(t);
        } else {
            literal(String(1, c));
        }
    }
    return pic;
}

String FormatPicture(const TPicture& pic, TDecimalDigits d, bool showSign, const TFormatSettings& fs)
{
    String intDigits, fracDigits;
    int exponent = 0;
    if (pic.scientific) {
        // The mantissa takes as many integer digits as there are placeholders, at least one. With
        // "0.00E+00", 12345 is rounded to 123 and the exponent is 5 - 1 = 4, giving "1.23E+04".
        const int mantissaInt = pic.intCount > 0 ? pic.intCount : 1;
        RoundDecimalDigits(d, mantissaInt + pic.fracCount);
        if (!d.IsZero())
            exponent = d.exponent - mantissaInt;
        for (int i = 0; i < mantissaInt; ++i)
            intDigits += DigitAt(d, i);
        for (int i = 0; i < pic.fracCount; ++i)
            fracDigits += DigitAt(d, mantissaInt + i);
        // Only a zero value has leading zeros here. They go, so that '#' shows nothing, and the
        // padding below restores what '0' placeholders demand.
        intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
    } else {
        RoundDecimalDigits(d, 15);
        RoundDecimalDigits(d, d.exponent + pic.fracCount);
        // Below 1 the integer part stays empty instead of "0", so "#.##" shows 0.5 as ".5".
        if (d.exponent > 0)
            intDigits = IntegerDigits(d);
        fracDigits = FractionDigits(d, pic.fracCount);
    }
    // Every integer placeholder from the first '0' rightwards must show a digit, even a '#':
    // "#00#" needs three.
    const int minInt = pic.firstIntZero >= 0 ? pic.intCount - pic.firstIntZero : 0;
    if (static_cast<int>(intDigits.size()) < minInt)
        intDigits.insert(0, static_cast<size_t>(minInt) - intDigits.size(), '0');
    // Drops trailing zeros that stand only for '#': 1.5 in "0.0##" has decimals "500" and keeps
    // "5".
    while (static_cast<int>(fracDigits.size()) > pic.minFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    const bool grouped = pic.thousands && !pic.scientific && fs.ThousandSeparator != '\0';
    const int n = static_cast<int>(intDigits.size());
    auto emitIntDigit = [&](String& out, int j) {
        out += intDigits[static_cast<size_t>(j)];
        const int left = n - 1 - j;
        if (grouped && left > 0 && left % 3 == 0)
            out += fs.ThousandSeparator;
    };

    // The value has been rounded by now, so one that shows as zero gets no minus.
    String out = showSign && !d.IsZero() ? "-" : "";
    int intIndex = 0, fracIndex = 0;
    bool intEmitted = false;
    for (const TPictureToken& t : pic.tokens) {
        switch (t.kind) {
        case TPictureToken::Literal:
            out += t.text;
            break;
        case TPictureToken::IntDigit: {
            // Placeholder intIndex stands for the digit (intCount-1-intIndex) places left of the point.
            const int j = n - (pic.intCount - intIndex);
            // The first placeholder takes all surplus digits, later ones a single digit each:
            // 12345 in "00-00" puts 12 in the first, 3 in the second and 45 after the dash,
            // "123-45". A negative j means the number is shorter than the picture and nothing is
            // written.
            if (intIndex == 0) {
                for (int k = 0; k <= j; ++k)
                    emitIntDigit(out, k);
            } else if (j >= 0) {
                emitIntDigit(out, j);
            }
            ++intIndex;
            intEmitted = true;
            break;
        }
        case TPictureToken::Point:
            // With no integer placeholder before the point the integer part is still written in
            // full: 12.5 in ".00" gives "12.50".
            if (!intEmitted)
                for (int k = 0; k < n; ++k)
                    emitIntDigit(out, k);
            intEmitted = true;
            // If trimming left no decimals the separator goes too, so 3 in "0.##" is "3".
            if (!fracDigits.empty())
                out += fs.DecimalSeparator;
            break;
        case TPictureToken::FracDigit:
            if (fracIndex < static_cast<int>(fracDigits.size()))
                out += fracDigits[static_cast<size_t>(fracIndex)];
            ++fracIndex;
            break;
        case TPictureToken::Exponent:
            out += t.text + ExponentText(exponent, t.zero, t.expDigits);
            break;
        }
    }
    return out;
}

} // namespace

String FormatFloat(const String& format, Extended value, const TFormatSettings& settings)
{
    TDecimalDigits d = DoubleToDecimal(value);
    if (d.special)
        return d.special;
    std::vector<String> sections = SplitSections(format);
    // Section 0 is for positive values (and for all when it is the only one),
    // 1 for negative, 2 for zero; an empty section falls back to the first.
    size_t use = 0;
    // The section is chosen by the value before rounding: -0.001 in "0.00;(0.00)" uses the second
    // section and shows "(0.00)".
    if (d.IsZero() && sections.size() > 2 && !sections[2].empty())
        use = 2;
    else if (!d.IsZero() && d.negative && sections.size() > 1 && !sections[1].empty())
        use = 1;
    // The fallback above passes over empty sections 1 and 2, so this is true only when section 0
    // is empty.
    if (sections[use].empty())
        return FloatToStr(value, settings);
    TPicture pic = ParsePicture(sections[use]);
    // Beyond 18 integral digits a picture cannot show the value exactly.
    if (!pic.scientific && d.exponent > 18)
        return FloatToStr(value, settings);
    // Only the first section gets an automatic minus. A negative section writes its own marks, so
    // -1.5 in "0.00;(0.00)" is "(1.50)".
    return FormatPicture(pic, d, use == 0 && d.negative, settings);
}

String FormatFloat(const String& format, Extended value)
{
    return FormatFloat(format, value, FormatSettings);
}
