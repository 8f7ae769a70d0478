/*
 * Turns integers, floating point numbers and booleans into text and back, mostly by tables of
 * inputs with their expected results. The number tests pass Russian or English settings
 * explicitly, so they give the same results on any machine. Only the first locale test depends on
 * the user's regional settings and picks its expectations by the language it finds. Conversions
 * that fail are checked both ways: the Try functions by their result, the others by the text of
 * their exception.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "TestSettings.h"
#include "classlib/core/WinApi.h"

namespace {

// Runs a conversion and returns the message of its EConvertError. It takes a plain function
// pointer, so the lambdas passed in can't capture anything. An exception of another type passes
// through and fails the test.
String ConvertErrorOf(void (*f)())
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message;
    }
    return "no error";
}

} // namespace

TEST(IntConversions, ToText)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is a minimum number of digits: 255 is padded to "00FF", but nothing is
    // cut from a longer value.
    EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
    // The argument is widened to 64 bits, so -1 gives sixteen digits.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(IntConversions, FromText)
{
    // Hexadecimal text is read as a bit pattern of 32 bits, so "$FFFFFFFF" is -1, while decimal
    // text has to lie within the signed range. Spaces are accepted on both sides.
    const struct { const char* text; Integer value; } good[] = {
        {"12", 12}, {"  12", 12}, {"12 ", 12}, {"-12", -12}, {"+7", 7}, {"$FF", 255}, {"0x1f", 31},
        {"0X1F", 31}, {"-$10", -16}, {"007", 7}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN},
    };
    for (const auto& c : good) {
        Integer v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Refused are spaces between digits, a sign or prefix without digits, and values out of range:
    // 2147483648 is one too many, and "$100000000" needs 33 bits.
    for (const char* bad : {"", " ", "abc", "12a", "1 2", "1,5", "$", "0x", "-", "2147483648", "-2147483649",
                            "$100000000", "99999999999999999999999"}) {
        Integer v;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    }
    Int64 big = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
    EXPECT_EQ(big, INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    // The same rule with 64 bits: sixteen F digits are -1.
    EXPECT_EQ(StrToInt64(" $FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("2147483648"), 2147483648LL);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    EXPECT_EQ(StrToInt64Def("x", 9), 9);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    EXPECT_EQ(StrToIntDef("8", 7), 8);
    EXPECT_EQ(ConvertErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    // A number that is too large gets the same message as text that is no number at all.
    EXPECT_EQ(ConvertErrorOf([] { StrToInt("3000000000"); }), "'3000000000' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf([] { StrToInt64(""); }), "'' is not a valid integer value");
}

TEST(FloatConversions, FloatToStrUsesFifteenDigitsAndSwitchesToExponent)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The value is first rounded to 15 digits and then the form is chosen: 999999999999999.5
    // becomes 1E15, although it is below the limit. 0.1 + 0.2 is slightly above 0.3 as a double,
    // and the rounding hides that. Small values switch between 0.0001 and 1e-5. Negative zero
    // loses its sign.
    const struct { double value; const char* text; } cases[] = {
        {0.1, "0,1"}, {0.0, "0"}, {-0.0, "0"}, {-2.5, "-2,5"}, {100.0, "100"},
        {0.1 + 0.2, "0,3"}, {1.0 / 3, "0,333333333333333"}, {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {999999999999999.5, "1E15"},
        {1.23456789012345678e17, "1,23456789012346E17"}, {1e100, "1E100"},
        {0.0001, "0,0001"}, {1e-5, "1E-5"}, {1.5e-10, "1,5E-10"}, {-1.25e-7, "-1,25E-7"},
        {inf, "INF"}, {-inf, "-INF"}, {std::nan(""), "NAN"},
    };
    const TFormatSettings ru = RussianSettings();
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, ru), c.text) << c.value;
    EXPECT_EQ(FloatToStr(1234.5, EnglishSettings()), "1234.5");
}

// Display rounding: the shortest decimal that reads back as the double is
// rounded half away from zero, so 2.675 shows as 2,68 and 0.125 as 0,13.
TEST(FloatConversions, FloatToStrF)
{
    // Precision limits the significant digits and comes first: 123.456 with 4 becomes 123,5 and is
    // then filled up to 123,50. A fixed value with more whole digits than the precision, such as
    // 1e20, falls back to the exponent form. For ffExponent and ffGeneral the last number is the
    // least count of exponent digits, so 2 gives E03 and 0 gives E3. A value that rounds to zero
    // loses its minus, as -0.001 does.
    const struct { double value; TFloatFormat format; int precision, digits; const char* text; } cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234,57"},
        {1234.5678, ffNumber, 15, 2, "1 234,57"},
        {999.999, ffNumber, 15, 2, "1 000,00"},
        {-1234567.0, ffNumber, 15, 0, "-1 234 567"},
        {2.675, ffFixed, 15, 2, "2,68"},
        {0.125, ffFixed, 15, 2, "0,13"},
        {-0.125, ffFixed, 15, 2, "-0,13"},
        {-0.001, ffFixed, 15, 2, "0,00"},
        {123.456, ffFixed, 4, 2, "123,50"},
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234.5, ffExponent, 4, 2, "1,235E+03"},
        {-0.00012, ffExponent, 3, 0, "-1,20E-4"},
        {0.0, ffExponent, 3, 3, "0,00E+000"},
        {1234.5, ffGeneral, 3, 0, "1,23E3"},
        {1234.5, ffGeneral, 3, 2, "1,23E03"},
        {12.0, ffCurrency, 15, 2, "12,00р."},
        {-12.0, ffCurrency, 15, 2, "-12,00р."},
        {1234.5, ffCurrency, 15, 0, "1 235р."},
    };
    const TFormatSettings ru = RussianSettings();
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, ru), c.text)
            << c.value << " format " << c.format << " " << c.precision << "," << c.digits;
    const TFormatSettings en = EnglishSettings();
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2, en), "1,234,567.89");
    // How a negative amount looks is part of the settings: brackets here, a leading minus in the
    // Russian ones.
    EXPECT_EQ(FloatToStrF(-5.0, ffCurrency, 15, 2, en), "($5.00)");
}

TEST(FloatConversions, FormatFloatPictures)
{
    // A 0 always shows a digit and a # only one that matters, so 2.0 is "2,0" by "0.0#" and "2" by
    // "0.##". Whole digits are never cut: 12345 by "00" keeps all five. Up to three sections serve
    // positive, negative and zero values. A negative section drops the minus, so -5 becomes
    // (5,00), but an empty one falls back to the first with the minus kept. E+ always shows the
    // sign of the exponent, E- only a negative one.
    const struct { const char* format; double value; const char* text; } cases[] = {
        {"0.00", 3.14159, "3,14"},
        {"0.00", -3.14159, "-3,14"},
        {"#,##0.00", 1234567.891, "1 234 567,89"},
        {"#,##0", 999.6, "1 000"},
        {"#,##0", 12.0, "12"},
        {"0.##", 1.5, "1,5"},
        {"0.##", 2.0, "2"},
        {"0.0#", 2.0, "2,0"},
        {"000", 7.0, "007"},
        {"0", 2.5, "3"},
        {"0", -0.4, "0"},
        {"#", 0.0, ""},
        {"#.##", 0.5, ",5"},
        {"00", 12345.0, "12345"},
        {"00-00", 1234.0, "12-34"},
        {"0.00E+00", 12345.0, "1,23E+04"},
        {"0.00E-00", 12345.0, "1,23E04"},
        {"0.0E+0", 0.00012, "1,2E-4"},
        {"0.00E+00", 0.0, "0,00E+00"},
        {"0.00;(0.00);'zero'", -5.0, "(5,00)"},
        {"0.00;(0.00);'zero'", 0.0, "zero"},
        {"0.00;(0.00);'zero'", 5.0, "5,00"},
        {"0.00;;zero", -5.0, "-5,00"},
        {"\"Итого: \"0 'руб.'", 5.0, "Итого: 5 руб."},
        {"", 1.5, "1,5"},
        {"0.00", 1e20, "1E20"},
    };
    const TFormatSettings ru = RussianSettings();
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.format, c.value, ru), c.text) << c.format << " of " << c.value;
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, EnglishSettings()), "1,234,567.89");
}

TEST(FloatConversions, FromTextAcceptsOnlyTheSettingsSeparator)
{
    // Digits may be missing on one side of the separator but not on both, so ",5" and "5," are
    // good and "," alone is bad. A value too small for the type, 1e-400, is read as zero, while
    // the too large 1e400 is refused.
    const struct { const char* text; double value; } good[] = {
        {"1,5", 1.5}, {" 1,5 ", 1.5}, {"-2,5e3", -2500}, {"1E-2", 0.01}, {"+3", 3}, {",5", 0.5},
        {"5,", 5}, {"0,1", 0.1}, {"1e-400", 0}, {"123456789012345678", 123456789012345678.0},
    };
    const TFormatSettings ru = RussianSettings();
    for (const auto& c : good) {
        // Starts at -1, so the case with the result 0 shows that the variable was really written.
        Extended v = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, v, ru)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // The thousand separator is refused too: "1 000" is how these settings print a number, but it
    // can't be read back.
    for (const char* bad : {"", " ", "1.5", "abc", "1,5,", "1e", "1 000", "e5", ",", "1e400", "--1"}) {
        Extended v;
        EXPECT_FALSE(TryStrToFloat(bad, v, ru)) << bad;
    }
    Extended v = 0;
    EXPECT_TRUE(TryStrToFloat("1.5", v, EnglishSettings()));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(TryStrToFloat("1,5", v, EnglishSettings()));
    // A null pointer counts as text that can't be read and gives false.
    EXPECT_FALSE(TextToFloat(nullptr, v, ru));
    EXPECT_TRUE(TextToFloat("2,25", v, ru));
    EXPECT_EQ(v, 2.25);
    EXPECT_EQ(StrToFloatDef("x", 4.5, ru), 4.5);
    try {
        StrToFloat("1.5", ru);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'1.5' is not a valid floating point value");
    }
}

TEST(FloatConversions, TextRoundTrip)
{
    const TFormatSettings ru = RussianSettings();
    for (double v : {0.1, 1.0 / 3, 123.456, -9.87654321e-3, 4.2e30}) {
        const double back = StrToFloat(FloatToStr(v, ru), ru);
        // Fifteen digits don't hold every double exactly: 1/3 comes back as 0.333333333333333, off
        // by about 1e-15 of its value. The tolerance therefore grows with the value.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

TEST(BoolConversions, TextBothWays)
{
    // True is -1 in numeric form; the second argument asks for the words instead.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");
    // Any number other than zero counts as true, as 5 does, and the words are read without regard
    // to case.
    const struct { const char* text; bool value; } cases[] = {
        {"true", true}, {"TRUE", true}, {"False", false}, {"0", false}, {"-1", true}, {"5", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
    bool b;
    EXPECT_FALSE(TryStrToBool("yes", b));
    EXPECT_EQ(ConvertErrorOf([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
}

// The global settings follow the user's locale; this suite also runs under English.
TEST(FormatSettingsLocale, GlobalSettingsFollowTheUserLocale)
{
    const LANGID lang = LANGIDFROMLCID(GetUserDefaultLCID());
    // Any Russian locale will do here, but the English branch asks for the United States, because
    // dates and currency differ between English-speaking countries.
    if (PRIMARYLANGID(lang) == LANG_RUSSIAN) {
        EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
        EXPECT_EQ(FormatSettings.DateSeparator, '.');
        EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.MM.yyyy");
        // Systems differ on "H" or "HH"; the picture is taken over unchanged.
        char raw[80] = "";
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, raw, sizeof raw);
        EXPECT_EQ(FormatSettings.LongTimeFormat, raw);
        EXPECT_TRUE(FormatSettings.LongTimeFormat == "H:mm:ss" || FormatSettings.LongTimeFormat == "HH:mm:ss");
        // The short picture is the long one without its seconds: "H:mm" and "H:mm:ss".
        EXPECT_EQ(FormatSettings.ShortTimeFormat + ":ss", FormatSettings.LongTimeFormat);
        EXPECT_EQ(FormatSettings.TimeSeparator, ':');
        EXPECT_EQ(FloatToStr(1.5), "1,5");
        EXPECT_EQ(Format("%.2f", 2.5), "2,50");
        EXPECT_EQ(StrToFloat("0,25"), 0.25);
    } else if (lang == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) {
        EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
        EXPECT_EQ(FormatSettings.ThousandSeparator, ',');
        EXPECT_EQ(FormatSettings.DateSeparator, '/');
        EXPECT_EQ(FormatSettings.ShortDateFormat, "M/d/yyyy");
        // Windows writes the half of the day as "tt" in its pictures; the settings hold it as
        // AMPM.
        EXPECT_EQ(FormatSettings.LongTimeFormat, "h:mm:ss AMPM");
        EXPECT_EQ(FormatSettings.TimeAMString, "AM");
        EXPECT_EQ(FormatSettings.CurrencyString, "$");
        // The arrays count from 0: January is month 0, and the days begin with Sunday, so Monday
        // is 1.
        EXPECT_EQ(FormatSettings.LongMonthNames[0], "January");
        EXPECT_EQ(FormatSettings.ShortDayNames[0], "Sun");
        EXPECT_EQ(FormatSettings.LongDayNames[1], "Monday");
        EXPECT_EQ(FloatToStr(1.5), "1.5");
        EXPECT_EQ(Format("%.2f", 2.5), "2.50");
        EXPECT_EQ(Format("%m", 5.0), "$5.00");
    } else {
        GTEST_SKIP() << "no expectations for locale " << lang;
    }
    // Whatever the locale, the names are filled and the global settings match a fresh read.
    const TFormatSettings fresh = TFormatSettings::FromUserLocale();
    // A difference here would mean that the global settings were changed by another test or read
    // in another way.
    EXPECT_EQ(fresh.ShortDateFormat, FormatSettings.ShortDateFormat);
    for (int m = 0; m < 12; ++m)
        EXPECT_FALSE(FormatSettings.LongMonthNames[m].empty()) << m;
}

TEST(FormatSettingsLocale, RussianLocaleByNumber)
{
    // The locale is asked for by its number, so this runs the same way under an English user.
    const TFormatSettings ru = TFormatSettings::FromLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT));
    EXPECT_EQ(ru.DecimalSeparator, ',');
    EXPECT_EQ(ru.ShortDateFormat, "dd.MM.yyyy");
    // Names come in the locale's own code page (1251).
    EXPECT_TRUE(ru.LongMonthNames[0] == "Январь" || ru.LongMonthNames[0] == "январь") << ru.LongMonthNames[0];
    // Index 0 is Sunday here too, although the Russian week starts on Monday. Both spellings pass,
    // as the case of the first letter depends on the system.
    EXPECT_TRUE(ru.LongDayNames[0] == "Воскресенье" || ru.LongDayNames[0] == "воскресенье") << ru.LongDayNames[0];
}
