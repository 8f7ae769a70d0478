/*
 * Runs one set of format calls under Russian and English settings and compares the text, which
 * shows what depends on the settings: decimal mark, digit grouping and currency layout. Integers,
 * hexadecimal, strings and pointers come out alike under both. Further tests cover embedded zero
 * bytes, the two messages for bad formats and lacking arguments, and the text of system errors.
 */
#include <gtest/gtest.h>
#include <functional>
#include "classlib/core/Currency.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "TestSettings.h"

namespace {

struct FormatCase {
    // Wrapped in a function because each call has its own argument types; the settings come in as
    // a parameter so that one case serves both languages.
    std::function<String(const TFormatSettings&)> run;
    const char* russian;
    const char* english;
};

} // namespace

TEST(Format, FollowsTheSettingsGiven)
{
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t(0x12AB));
    // Points that are easy to break: halves round away from zero in decimal (2.675 gives 2.68, 0.5
    // gives 1), and -0.04 rounded to zero loses its minus sign. For %e the precision counts all
    // digits, so -12345 with 3 gives -1.23E+004. FromRaw counts ten-thousandths: 12355 is 1.2355
    // and prints as 1.24. An explicit index moves the argument position, so in "%1:s %0:s %s" the
    // last part takes argument 1.
    const FormatCase cases[] = {
        {[](auto& fs) { return Format("%d|%5d|%-5d|", fs, 42, 42, 42); }, "42|   42|42   |", "42|   42|42   |"},
        {[](auto& fs) { return Format("%.3d %.3d %.1d", fs, 5, -5, 1234); }, "005 -005 1234", "005 -005 1234"},
        {[](auto& fs) { return Format("%d", fs, Int64(-9223372036854775807LL - 1)); }, "-9223372036854775808", "-9223372036854775808"},
        {[](auto& fs) { return Format("%u", fs, -1); }, "4294967295", "4294967295"},
        {[](auto& fs) { return Format("%x %.4x %x", fs, 255, 255, -1); }, "FF 00FF FFFFFFFF", "FF 00FF FFFFFFFF"},
        {[](auto& fs) { return Format("%x", fs, Int64(-1)); }, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
        {[](auto& fs) { return Format("%s|%.2s|%5s|%-5s|", fs, "abc", String("abc"), "abc", "abc"); }, "abc|ab|  abc|abc  |", "abc|ab|  abc|abc  |"},
        {[](auto& fs) { return Format("%s%s%s", fs, 'x', L"ъ", String("Я")); }, "xъЯ", "xъЯ"},
        {[](auto& fs) { return Format("%10.2f|%f|%.0f", fs, 100.0, 2.675, 0.5); }, "    100,00|2,68|1", "    100.00|2.68|1"},
        {[](auto& fs) { return Format("%.1f", fs, -0.04); }, "0,0", "0.0"},
        {[](auto& fs) { return Format("%e|%.3e", fs, 1000.0, -12345.0); }, "1,00000000000000E+003|-1,23E+004", "1.00000000000000E+003|-1.23E+004"},
        {[](auto& fs) { return Format("%g|%g|%g", fs, 0.1, 1e20, 123456789.0); }, "0,1|1E20|123456789", "0.1|1E20|123456789"},
        {[](auto& fs) { return Format("%n|%.0n", fs, 1234567.891, 1234567.891); }, "1 234 567,89|1 234 568", "1,234,567.89|1,234,568"},
        {[](auto& fs) { return Format("%m|%m|%.0m", fs, 1234.5, -1234.5, 7.0); }, "1 234,50р.|-1 234,50р.|7р.", "$1,234.50|($1,234.50)|$7"},
        {[](auto& fs) { return Format("%m|%f|%.4n", fs, Currency(1234.5), Currency::FromRaw(12355), Currency::FromRaw(-1)); },
         "1 234,50р.|1,24|-0,0001", "$1,234.50|1.24|-0.0001"},
        {[&](auto& fs) { return Format("%p", fs, pointer); }, "00000000000012AB", "00000000000012AB"},
        {[](auto& fs) { return Format("%1:s %0:s %s|", fs, "a", "b") + Format("%s %s %0:s %s", fs, "a", "b"); }, "b a b|a b a b", "b a b|a b a b"},
        {[](auto& fs) { return Format("%*d|%-*d|%.*f", fs, 5, 42, 4, 7, 3, 1.5); }, "   42|7   |1,500", "   42|7   |1.500"},
        {[](auto& fs) { return Format("100%% %S %D %X", fs, "up", 3, 10); }, "100% up 3 A", "100% up 3 A"},
    };
    const TFormatSettings ru = RussianSettings(), en = EnglishSettings();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].run(ru), cases[i].russian) << "case " << i << " (Russian)";
        EXPECT_EQ(cases[i].run(en), cases[i].english) << "case " << i << " (English)";
    }
}

TEST(Format, StringsMayHoldZeroBytes)
{
    // The length is passed because a plain literal would end at the zero byte.
    const String withZero("a\0b", 3);
    EXPECT_EQ(Format("[%s]", withZero), String("[a\0b]", 5));
}

TEST(Format, BadFormatsAndArgumentsRaiseConvertErrors)
{
    struct ErrorCase {
        std::function<String()> run;
        const char* message;
    };
    // Arguments are not converted between kinds: %f refuses an integer, and "*" refuses a real
    // number as a width. Each message quotes the whole format string, not just the failing part.
    const ErrorCase cases[] = {
        {[] { return Format("%d", "abc"); }, "Format '%d' invalid or incompatible with argument"},
        {[] { return Format("%f", 1); }, "Format '%f' invalid or incompatible with argument"},
        {[] { return Format("%s", true); }, "Format '%s' invalid or incompatible with argument"},
        {[] { return Format("%p", 5); }, "Format '%p' invalid or incompatible with argument"},
        {[] { return Format("%k", 1); }, "Format '%k' invalid or incompatible with argument"},
        {[] { return Format("50%"); }, "Format '50%' invalid or incompatible with argument"},
        {[] { return Format("%*d", 1.5, 2); }, "Format '%*d' invalid or incompatible with argument"},
        {[] { return Format("%d %d", 1); }, "No argument for format '%d %d'"},
        {[] { return Format("%2:s", "a", "b"); }, "No argument for format '%2:s'"},
    };
    for (const ErrorCase& c : cases) {
        try {
            String result = c.run();
            // Records the failure and goes on, so one silent case does not hide the ones after it.
            ADD_FAILURE() << "no error for \"" << c.message << "\", got " << result;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
}

TEST(Format, OsErrorTextsAreFormatted)
{
    try {
        RaiseLastOSError(2);
        ADD_FAILURE() << "RaiseLastOSError raised nothing";
    } catch (const EOSError& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the system's own text is left out because it varies with the language.
        EXPECT_EQ(e.Message.rfind("System Error.  Code: 2.\r\n", 0), 0u) << e.Message;
    }
}
