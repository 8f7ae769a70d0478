/*
 * Checks a fixed-point amount whose raw Int64 counts ten-thousandths, so 1.2345 is held as 12345.
 * The tests go from construction through arithmetic and its exceptions to text and back. Number
 * checks mostly compare Raw() instead of doubles, so that an error of a single unit shows. Text
 * checks pass explicit settings, which keeps the machine's locale out of the result.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "classlib/core/Currency.h"
#include "classlib/core/Exceptions.h"
#include "TestSettings.h"

namespace {

// Russian settings with the currency sign after a blank.
TFormatSettings SpacedCurrencySettings()
{
    TFormatSettings fs = RussianSettings();
    fs.CurrencyFormat = 3; // 1 р.
    fs.NegCurrFormat = 8;  // -1 р.
    return fs;
}

} // namespace

TEST(Currency, FromDoubleRoundsTheWrittenDecimalHalfToEven)
{
    // A tie is judged on the decimal as written, not on the binary value behind it: 0.00025 is 2.5
    // units and goes to the even 2, 0.00035 is 3.5 units and goes to 4, though neither double
    // holds its decimal exactly.
    const struct { double value; Int64 raw; } cases[] = {
        {0.00005, 0}, {0.00015, 2}, {0.00025, 2}, {-0.00015, -2}, {1.23456, 12346},
        {1234.5678, 12345678}, {0.1, 1000}, {-2.5, -25000}, {0.0, 0},
        // Exact ten-thousandths as amounts have them, whose doubles are a
        // little off the decimal, and the largest ones below 2^53 tenths.
        {0.07, 700}, {2.675, 26750}, {-98765.4321, -987654321}, {899999999999.9999, 8999999999999999},
        {1e-05, 0}, {-0.00005, 0}, {0.00035, 4}, {123456789012.34567, 1234567890123457},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Currency(c.value).Raw(), c.raw) << c.value;
    EXPECT_EQ(Currency(7).Raw(), 70000);
    // An integer argument means whole currency units, not raw ones; a raw count has to go through
    // FromRaw.
    EXPECT_EQ(Currency(Int64(-3)).Raw(), -30000);
    EXPECT_DOUBLE_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
}

TEST(Currency, ArithmeticRoundsHalfToEvenAtFourDecimals)
{
    const Currency a = Currency::FromRaw(15000); // 1,5
    EXPECT_EQ((a + a).Raw(), 30000);
    EXPECT_EQ((a - Currency(2)).Raw(), -5000);
    // The product of two raws carries the scale twice: 15000 * 15000 = 225000000, divided by 10000
    // gives 22500, which is 2.25.
    EXPECT_EQ((a * a).Raw(), 22500);
    EXPECT_EQ((-a).Raw(), -15000);
    // 0,0001 * 0,5 = 0,00005 -> 0; 0,0003 * 0,5 = 0,00015 -> 0,0002
    EXPECT_EQ((Currency::FromRaw(1) * Currency::FromRaw(5000)).Raw(), 0);
    EXPECT_EQ((Currency::FromRaw(3) * Currency::FromRaw(5000)).Raw(), 2);
    EXPECT_EQ((Currency::FromRaw(-3) * Currency::FromRaw(5000)).Raw(), -2);
    EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
    EXPECT_EQ((Currency(2) / Currency(3)).Raw(), 6667);
    EXPECT_EQ((Currency::FromRaw(5) / Currency(2)).Raw(), 2);  // 0,00025 -> 0,0002
    EXPECT_EQ((Currency::FromRaw(7) / Currency(2)).Raw(), 4);  // 0,00035 -> 0,0004
    EXPECT_TRUE(Currency(1) < Currency(2));
    EXPECT_TRUE(Currency(2) >= Currency(2));
    EXPECT_TRUE(Currency(0.5) == Currency::FromRaw(5000));
    EXPECT_TRUE(Currency(0.5) != Currency(1));
}

TEST(Currency, OverflowAndDivisionByZeroRaise)
{
    const Currency max = Currency::FromRaw(INT64_MAX);
    EXPECT_THROW(max + Currency::FromRaw(1), EOverflow);
    EXPECT_THROW(Currency::FromRaw(INT64_MIN) - Currency::FromRaw(1), EOverflow);
    // Int64 has no positive counterpart for its minimum, so even a plain negation can overflow.
    EXPECT_THROW(-Currency::FromRaw(INT64_MIN), EOverflow);
    EXPECT_THROW(max * Currency(2), EOverflow);
    EXPECT_THROW(Currency(1e16), EOverflow);
    // 2^60 fits an Int64, but not once it is scaled by 10000.
    EXPECT_THROW(Currency(Int64(1) << 60), EOverflow);
    EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
}

TEST(Currency, ToTextIsExact)
{
    const TFormatSettings fs = SpacedCurrencySettings();
    EXPECT_EQ(CurrToStr(Currency(1234.5), fs), "1234,5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(1), fs), "0,0001");
    EXPECT_EQ(CurrToStr(Currency(), fs), "0");
    EXPECT_EQ(CurrToStr(Currency(-2.5), fs), "-2,5");
    // These 19 digits are more than a double can carry, so the text has to come from the integer.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX), fs), "922337203685477,5807");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MIN), fs), "-922337203685477,5808");
    EXPECT_EQ(CurrToStrF(Currency(1234.5), ffCurrency, 2, fs), "1 234,50 р.");
    EXPECT_EQ(CurrToStrF(Currency(-1234.5), ffCurrency, 2, fs), "-1 234,50 р.");
    EXPECT_EQ(CurrToStrF(Currency(1234.5), ffFixed, 4, fs), "1234,5000");
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345), ffFixed, 3, fs), "1,235"); // display rounds half away
    EXPECT_EQ(CurrToStrF(Currency(1234567), ffNumber, 0, fs), "1 234 567");
}

TEST(Currency, FromTextRoundsHalfToEven)
{
    const TFormatSettings fs = SpacedCurrencySettings();
    // Digits beyond the tie still count: 0,00025 goes to 2, while 0,000250001 lies just above the
    // tie and goes to 3.
    const struct { const char* text; Int64 raw; } good[] = {
        {"0,00005", 0}, {"0,00015", 2}, {"0,000150001", 2}, {"0,00025", 2}, {"0,000250001", 3},
        {"1234,5678", 12345678}, {"-1,5", -15000}, {" 12 ", 120000}, {"1e3", 10000000}, {"0", 0},
        {"922337203685477,5807", INT64_MAX}, {"-922337203685477,5808", INT64_MIN},
    };
    for (const auto& c : good) {
        Currency v;
        EXPECT_TRUE(TryStrToCurr(c.text, v, fs)) << c.text;
        EXPECT_EQ(v.Raw(), c.raw) << c.text;
    }
    // The dot fails because the decimal separator is a comma, and 922337203685477,5808 is one unit
    // above the maximum. A currency sign is not accepted on input, although CurrToStrF writes one.
    for (const char* bad : {"", "1.5", "abc", "922337203685477,5808", "1e20", "1,5 р."}) {
        Currency v;
        EXPECT_FALSE(TryStrToCurr(bad, v, fs)) << bad;
    }
    try {
        StrToCurr("1.5", fs);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'1.5' is not a valid floating point value");
    }
    EXPECT_EQ(StrToCurrDef("x", Currency(3), fs).Raw(), 30000);
}
