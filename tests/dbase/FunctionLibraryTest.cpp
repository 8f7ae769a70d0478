/*
 * Pins down the built-in functions of the dBase expression engine by running short expressions and
 * comparing what comes back. Most tests are tables whose rows give an expression, the expected
 * result type and the expected value, and a loop hands the rows to ExpectExpression. Where a row
 * needs more context, the test builds a TjqExpUserLink that carries settings or variables, or
 * drives a TjqExpHandler itself: expression in, Evaluate, then look at the value. The last two
 * tests cover failures, first by exact message text and then by exception class.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"
#include "ExpressionCase.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

TEST(DBaseFunctions, Numbers)
{
    // The negative rows tell similar functions apart: FLOOR(-1.5) goes down to -2, while INT(-2.7)
    // drops the fraction and gives -2, not -3. ATN2 takes y before x, so (1, 0) is a quarter turn,
    // and both signs count, which puts (-1, -1) in the third quadrant. FV and PV have rows with
    // rate 0 because the annuity formula divides by the rate; there the result is plainly 100 *
    // 10. With rate 0.1, FV is 100 * 1.1 + 100 = 210, and paying at the start of each period earns
    // one more period: 210 * 1.1 = 231.
    const TExpressionCase cases[] = {
        {"ABS(-2.5)", jqtNumber, 2.5},
        {"ACOS(1)", jqtNumber, 0.0},
        {"ASIN(1)", jqtNumber, Pi / 2},
        {"ATAN(1)", jqtNumber, Pi / 4},
        {"ATN2(1, 0)", jqtNumber, Pi / 2},
        {"ATN2(-1, -1)", jqtNumber, -3 * Pi / 4},
        {"CEILING(1.2)", jqtNumber, 2.0},
        {"CEILING(-1.2)", jqtNumber, -1.0},
        {"COS(0)", jqtNumber, 1.0},
        {"DTOR(180)", jqtNumber, Pi},
        {"FLOOR(-1.5)", jqtNumber, -2.0},
        {"INT(-2.7)", jqtNumber, -2.0},
        {"LOG(1)", jqtNumber, 0.0},
        {"LOG10(1000)", jqtNumber, 3.0},
        {"MOD(7, 3)", jqtNumber, 1.0},
        {"MOD(-7, 3)", jqtNumber, -1.0}, // the sign of the dividend
        {"MOD(7.9, 3.2)", jqtNumber, 1.0}, // both truncated first
        {"PI()", jqtNumber, Pi},
        {"RTOD(PI())", jqtNumber, 180.0},
        {"SIN(0)", jqtNumber, 0.0},
        {"TAN(0)", jqtNumber, 0.0},
        {"FV(100, 0, 10)", jqtNumber, 1000.0},
        {"FV(100, 0.1, 2)", jqtNumber, 210.0},
        {"FV(100, 0.1, 2, 0, 1)", jqtNumber, 231.0}, // payments at the start of each period
        {"FV(0, 0.1, 2, 100)", jqtNumber, 121.0},
        {"PV(100, 0, 10)", jqtNumber, 1000.0},
        {"PV(100, 0.1, 2)", jqtNumber, 100 * (1 - 1 / 1.21) / 0.1},
        {"PV(0, 0.1, 2, 121)", jqtNumber, 100.0},
        {"VAL('12')", jqtNumber, 12.0},
        {"VAL(' 7 ')", jqtNumber, 7.0},
        {"VAL('2,5')", jqtNumber, 2.5}, // the user's decimal separator
        {"VAL('abc')", jqtNumber, 0.0},
        {"VAL('')", jqtNumber, 0.0},
    };
    for (const auto& c : cases)
        ExpectExpression(c);
}

// VAL reads the user's decimal separator, STR always writes a point (the
// form numbers are stored in): runs under every locale.
TEST(DBaseFunctionsLocale, ValReadsTheUsersSeparatorStrWritesAPoint)
{
    // Built at run time so that the text carries whatever separator is in force. It stays a named
    // variable because the table row below takes its pointer from c_str(), which is valid only
    // while val lives unchanged.
    const String val = "VAL('2" + String(1, FormatSettings.DecimalSeparator) + "5')";
    const TExpressionCase cases[] = {
        {val.c_str(), jqtNumber, 2.5},
        {"STR(3.14159, 6, 2)", jqtText, "  3.14"},
        {"STR(-1.5, 6, 1)", jqtText, "  -1.5"},
    };
    for (const auto& c : cases)
        ExpectExpression(c);
}

// ROUND rounds to the decimals it is given, halves away from zero; decimal
// halves that binary floating point holds just below the half still go up.
TEST(DBaseFunctions, RoundToTheGivenDecimals)
{
    // 2.675 and 1.005 are stored in binary slightly below the written value, so plain scaling and
    // rounding could give 2.67 and 1.00. A negative count rounds to the left of the point: with
    // -2, 1250 is 12.5 hundreds, and the half goes up to 1300. The 17-digit number is above 2 to
    // the power 53, where a double has no fraction left, so rounding to 2 decimals must hand it
    // back unchanged.
    const TExpressionCase cases[] = {
        {"ROUND(2.5)", jqtNumber, 3.0},
        {"round(2.94)", jqtNumber, 3.0},
        {"Round(2.4)", jqtNumber, 2.0},
        {"ROUND(-2.5)", jqtNumber, -3.0},
        {"ROUND(-2.97, 1)", jqtNumber, -3.0},
        {"ROUND(2.675, 2)", jqtNumber, 2.68},
        {"ROUND(1.005, 2)", jqtNumber, 1.01},
        {"ROUND(3.14159, 3)", jqtNumber, 3.142},
        {"ROUND(1234.5, -2)", jqtNumber, 1200.0},
        {"ROUND(1250, -2)", jqtNumber, 1300.0},
        {"ROUND(7, 'x')", jqtNumber, 7.0}, // a decimal count that is no number counts as 0
        {"ROUND(12345678901234567, 2)", jqtNumber, 12345678901234567.0},
    };
    for (const auto& c : cases)
        ExpectExpression(c);
}

TEST(DBaseFunctions, Texts)
{
    // Arguments outside the text are treated differently by each function, and these rows fix how.
    // LEFT pads with blanks up to the asked length, but RIGHT returns just what there is. SUBSTR
    // from 0 gives an empty text, yet from -1 it reads as if from 1. PADR never shortens: 'abc'
    // padded to 2 stays 'abc'. PADC puts the odd blank on the right, so 'ab' in 5 gets one blank
    // before and two after. PROPER starts a new word after a hyphen but not after an apostrophe or
    // a digit. The 223 for 'Я' is its Windows-1251 code, so the literals must be compiled in that
    // set.
    const TExpressionCase cases[] = {
        {"ALLTRIM('  ab  ')", jqtText, "ab"},
        {"LTRIM('  a ')", jqtText, "a "},
        {"TRIM('ab  ')", jqtText, "ab"},
        {"RTRIM('ab  ')", jqtText, "ab"},
        {"ASC('A')", jqtNumber, 65.0},
        {"ASC('Я')", jqtNumber, 223.0},
        {"ASC('')", jqtNumber, 0.0},
        {"AT('b', 'abab', 2)", jqtNumber, 4.0},
        {"AT('b', 'ab', 2)", jqtNumber, 2.0}, // fewer occurrences: the last one found
        {"AT('x', 'ab')", jqtNumber, 0.0},
        {"AT('b', 'abab', 0)", jqtNumber, 0.0},
        {"AT('B', 'abab')", jqtNumber, 0.0},
        {"ATC('B', 'abab', 2)", jqtNumber, 4.0},
        {"CHR(65)", jqtText, "A"},
        {"CHR(65.5)", jqtText, "B"}, // halves to the even neighbour
        {"CHR(66.5)", jqtText, "B"},
        {"LEFT('ab', 4)", jqtText, "ab  "},
        {"LEFT('abc', 2)", jqtText, "ab"},
        {"LEFT('abc', 0.5)", jqtText, ""},
        {"RIGHT('abc', 0)", jqtText, ""},
        {"RIGHT('abc', 5)", jqtText, "abc"},
        {"RIGHT('abc', 2)", jqtText, "bc"},
        {"LEN('abc')", jqtNumber, 3.0},
        {"LEN('')", jqtNumber, 0.0},
        {"LOWER('ПРИВЕТ Ab')", jqtText, "привет ab"},
        {"UPPER('привет Ab')", jqtText, "ПРИВЕТ AB"},
        {"PROPER(\"hello wORLD-wide o'neil\")", jqtText, "Hello World-Wide O'neil"},
        {"PROPER(\"o'neil 2nd\")", jqtText, "O'neil 2nd"},
        {"SOUNDEX('ROBERT')", jqtText, "R163"},
        {"SOUNDEX('Rupert')", jqtText, "R163"},
        {"SOUNDEX('A')", jqtText, "A000"},
        {"SOUNDEX('')", jqtText, "0000"},
        {"SPACE(3)", jqtText, "   "},
        {"SPACE(-1)", jqtText, ""},
        {"SUBSTR('abcdef', 0, 2)", jqtText, ""},
        {"SUBSTR('abcdef', 5)", jqtText, "ef"},
        {"SUBSTR('abcdef', 2, 10)", jqtText, "bcdef"},
        {"SUBSTR('abcdef', 2, 3)", jqtText, "bcd"},
        {"SUBSTR('abcdef', 7)", jqtText, ""},
        {"SUBSTR('abcdef', -1, 4)", jqtText, "abcd"},
        {"STRTRAN('aXbXc', 'X', '-')", jqtText, "a-b-c"},
        {"STRTRAN('aXbXc', 'X', '-', 2)", jqtText, "aXb-c"},
        {"STRTRAN('aXbXcX', 'X', '', 1, 2)", jqtText, "abcX"},
        {"STRTRAN('aXbXc', 'X')", jqtText, "abc"},
        {"STRTRAN('abc', '', '-')", jqtText, "abc"},
        {"STRTRAN('', 'a', '-')", jqtText, ""},
        {"PADC('ab', 5)", jqtText, " ab  "},
        {"PADL('7', 3, '0')", jqtText, "007"},
        {"PADR('abc', 2)", jqtText, "abc"},
        {"PADR('a', 3, '*')", jqtText, "a**"},
        {"PADL(5, 3, '0')", jqtText, "005"},
    };
    for (const auto& c : cases)
        ExpectExpression(c);
}

TEST(DBaseFunctions, StrFormatsFixedPoint)
{
    // A number too wide for its field becomes asterisks instead of being cut, as 123456 in 3 does.
    // STRZERO puts zeros where the leading blanks would be, so the minus sign ends up inside:
    // "00-5". The 21-digit row goes beyond what a 64-bit integer can hold, so formatting must not
    // pass through one.
    const TExpressionCase cases[] = {
        {"STR(3.14159, 6, 2)", jqtText, "  3.14"},
        {"STR(123456, 3)", jqtText, "***"},
        {"STR(-1.5, 6, 1)", jqtText, "  -1.5"},
        {"STR(42)", jqtText, "        42"}, // 10 wide without a link
        {"STR(2.25, 4, 'x')", jqtText, "   2"},
        {"STRZERO(-5, 4)", jqtText, "00-5"},
        {"LEN(STR(1, 500))", jqtNumber, 500.0},
        {"STRZERO(42, 5)", jqtText, "00042"},
        // Halves go away from zero, as everywhere the program writes numbers.
        {"STR(0.125, 5, 2)", jqtText, " 0.13"},
        {"STR(2.675, 4, 2)", jqtText, "2.68"},
        {"STR(-2.5, 3)", jqtText, " -3"},
        {"STR(0.5, 1)", jqtText, "1"},
        {"STR(100000000000000000000, 22)", jqtText, " 100000000000000000000"},
        {"STR(1.5, 24, 20)", jqtText, "  1.50000000000000000000"},
    };
    for (const auto& c : cases)
        ExpectExpression(c);

    // Index tags set the width STR uses without a width argument.
    TjqExpUserLink link;
    // The same link is changed between the calls, so each expectation belongs to the DefaultWidth
    // set just before it. With width 1 the two digits of 42 do not fit and one asterisk comes
    // back.
    link.DefaultWidth = 1;
    ExpectExpression({"STR(42)", jqtText, "*"}, &link);
    link.DefaultWidth = -1; // the width of the argument as written
    // "123.45" is six characters long, so the result is six wide, and without a decimals argument
    // the fraction is rounded away: three blanks and 123.
    ExpectExpression({"STR(123.45)", jqtText, "   123"}, &link);
    // The argument is a computed value, not a written number, and the result is 10 wide again.
    ExpectExpression({"STR(ABS(-7))", jqtText, "         7"}, &link);
}

TEST(DBaseFunctions, DatesAndAnyType)
{
    // Dates are compared as Julian day numbers, 2444240 being 1 January 1980. DOW counts from
    // Sunday as 1. Blank dates still fill their full width as text, 10 characters for DTOC and 8
    // for DTOS. DESCEND mirrors a value so that ascending order becomes descending: 'A' is 65 and
    // turns into 256 - 65 = 191, or BF in hex, and a date is subtracted from a constant, while a
    // blank date stays blank. INLIST is not symmetric: trailing blanks are ignored in the value
    // sought but not in the list entry.
    const TExpressionCase cases[] = {
        {"CTOD('19800101')", jqtDate, 2444240.0},
        {"CTOD('02.01.1980')", jqtDate, 2444241.0},
        {"CTOD('')", jqtDate, jqBlankDate},
        {"CTOD('   ')", jqtDate, 0.0},
        {"DOW({19800101})", jqtNumber, 3.0}, // a Tuesday
        {"DOW(CTOD(''))", jqtNumber, 0.0},
        {"DTOC({19800101})", jqtText, "01.01.1980"},
        {"DTOC({19800101}, 1)", jqtText, "19800101"},
        {"DTOC(CTOD(''))", jqtText, "          "},
        {"DTOS({19800101})", jqtText, "19800101"},
        {"DTOS({})", jqtText, "        "},
        {"DTOS(CTOD(''))", jqtText, "        "},
        {"BETWEEN(5, 1, 10)", jqtBoolean, true},
        {"BETWEEN(11, 1, 10)", jqtBoolean, false},
        {"BETWEEN('b', 'a', 'c')", jqtBoolean, true},
        {"BETWEEN({19800102}, {19800101}, {19800103})", jqtBoolean, true},
        {"DESCEND('A')", jqtText, "\xBF"},
        {"DESCEND(.T.)", jqtBoolean, false},
        {"DESCEND(5)", jqtNumber, -5.0},
        {"DESCEND(0)", jqtNumber, 0.0},
        {"DESCEND({19800101})", jqtDate, 5231808.0 - 2444240.0},
        {"DESCEND(CTOD(''))", jqtDate, jqBlankDate},
        {"EMPTY(CTOD(''))", jqtBoolean, true},
        {"EMPTY({})", jqtBoolean, true},
        {"EMPTY({19800101})", jqtBoolean, false},
        {"EMPTY(0)", jqtBoolean, true},
        {"EMPTY(0.5)", jqtBoolean, false},
        {"EMPTY('  ')", jqtBoolean, true},
        {"EMPTY('')", jqtBoolean, true},
        {"EMPTY(' a')", jqtBoolean, false},
        {"EMPTY(.T.)", jqtBoolean, false},
        {"EMPTY(.F.)", jqtBoolean, true},
        {"IIF(.T., 'a', 'b')", jqtText, "a"},
        {"IIF(1 > 2, 1, 2)", jqtNumber, 2.0},
        {"IIF(.T., 1, LOG(0))", jqtNumber, 1.0}, // only the chosen argument is evaluated
        {"IIF(.F., 1)", jqtEmpty, Variant()},
        {"INLIST('AB  ', 'AB', 'CD')", jqtBoolean, true},
        {"INLIST('AB', 'AB  ')", jqtBoolean, false},
        {"INLIST(3, 1, 2, 3)", jqtBoolean, true},
        {"INLIST(4, 1, 2, 3)", jqtBoolean, false},
        {"MAX(1, 2.5)", jqtNumber, 2.5},
        {"MAX('a', 'c', 'b')", jqtText, "c"},
        {"MIN(3, 1, 2)", jqtNumber, 1.0},
        {"MIN(4)", jqtNumber, 4.0},
        {"MIN({19800102}, {19800101})", jqtDate, 2444240.0},
    };
    for (const auto& c : cases)
        ExpectExpression(c);
}

TEST(DBaseFunctions, TodayIsTheConvertersDay)
{
    TjqExpHandler handler(nullptr, false, "DATE()");
    Variant value;
    handler.Evaluate(value);
    EXPECT_EQ(handler.ResultType, jqtDate);
    // The expected day comes from DBFDate and not from a fixed number, since the result changes
    // daily.
    EXPECT_EQ(value.AsDouble(), DBFDate().TodayJulian());
}

// Every Cyrillic letter of an OEM table, р..я included, keeps its OEM case
// in UPPER, LOWER, PROPER and case-insensitive comparisons.
TEST(DBaseFunctions, CaseOfOemTextGoesThroughTheAnsiSet)
{
    TjqExpUserLink link; // Translate is on: the table holds OEM text
    // The whole alphabet is needed because code page 866 keeps а..п and р..я in two separate
    // blocks, so no single offset between small and capital letters works for both. Ё lies outside
    // the alphabet's run and gets its own word.
    Variant oemText = AnsiToOemString("привет, ёжик: абвгдежзийклмнопрстуфхцчшщъыьэюя");
    class TOemField : public TjqUserDefFieldVar {
    public:
        // Keeps only the pointer, so the Variant must outlive every evaluation that reads the
        // field.
        explicit TOemField(const Variant* slot) : TjqUserDefFieldVar("WORD", 6), slot_(slot) {}
        void Evaluate(Variant& value, Byte& type) override
        {
            value = *slot_;
            type = jqtText;
        }

    private:
        const Variant* slot_;
    };
    link.AddVariable(new TOemField(&oemText));
    // A trailing * in the compared text matches any remainder, so 'ПРИВЕТ, ЁЖИК*' covers the
    // alphabet that follows. The last row has Е in place of Ё and must fail: ignoring case must
    // not merge the two letters.
    const struct {
        const char* expression; // ANSI; given to the engine as OEM, as a data set does
        const char* ansiResult;
    } cases[] = {
        {"UPPER(WORD)", "ПРИВЕТ, ЁЖИК: АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"LOWER(UPPER(WORD))", "привет, ёжик: абвгдежзийклмнопрстуфхцчшщъыьэюя"},
        {"PROPER(WORD)", "Привет, Ёжик: Абвгдежзийклмнопрстуфхцчшщъыьэюя"},
        {"IIF(WORD = 'ПРИВЕТ, ЁЖИК*', 'yes', 'no')", "yes"},
        {"IIF(WORD = 'ПРИВЕТ, ЁЖИК: АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ', 'yes', 'no')", "yes"},
        {"IIF(WORD = 'ПРИВЕТ, ЕЖИК*', 'yes', 'no')", "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        TjqExpHandler handler(&link, false);
        // The handler is created without an expression so that this setting is in place before
        // SetExpression is called.
        handler.CaseInsensitive = 1;
        handler.SetExpression(AnsiToOemString(c.expression));
        Variant value;
        handler.Evaluate(value);
        // The result is still OEM text, so it is converted back before it is compared with the
        // ANSI literal.
        EXPECT_EQ(OemToAnsiString(VarToStr(value)), c.ansiResult);
    }
}

TEST(DBaseFunctions, Errors)
{
    // Messages are compared word for word, so these rows also hold their quirks: PADL() reports
    // "Pad", and PV names FV for a bad payment time. A missing argument gives the same message as
    // one of the wrong type. BETWEEN takes its type from the first argument and demands it of the
    // other two. In PADL(,3) the 3 moves up to first place, which leaves the second one missing.
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"ACOS(2)", "Argument for ACOS must be -1 to +1"},
        {"ASIN(-1.5)", "Argument for ASIN must be -1 to +1"},
        {"LOG(0)", "Argument for LOG must be > 0"},
        {"LOG10(-1)", "Argument for LOG10 must be > 0"},
        {"CHR(256)", "A Byte value is required but invalid"},
        {"CHR(-1)", "A Byte value is required but invalid"},
        {"PADL('a', 3, 'xy')", "A Char value is required but invalid"},
        {"PADL('a', 3, 1)", "A Char value is required but invalid"},
        {"PADL()", "Value needed for Argument 1 of Pad"},
        {"PADL(,3)", "Number needed for Argument 2 of PADL"}, // the empty argument is dropped
        {"MAX()", "A value is required for Max()"},
        {"MIN()", "A value is required for Min()"},
        {"MAX(1, DATE())", "All arguments for Max() must be of the same type"},
        {"MIN('a', 1)", "All arguments for Min() must be of the same type"},
        {"BETWEEN(1, 'a', 2)", "Number needed for Argument 2 of BETWEEN"},
        {"BETWEEN(5)", "Number needed for Argument 2 of BETWEEN"},
        {"BETWEEN('a', 'b')", "Text needed for Argument 3 of BETWEEN"},
        {"FV(100, 0.1, 2, 0, 2)", "Argument for FV PaymentTime must be 0 or 1"},
        {"PV(100, 0.1, 2, 0, -2)", "Argument for FV PaymentTime must be 0 or 1"},
        {"ABS('1')", "Number needed for Argument 1 of ABS"},
        {"LEFT('abc')", "Number needed for Argument 2 of LEFT"},
        {"DOW(5 > 1)", "Date needed for Argument 1 of DOW"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.expression), c.message) << c.expression;
}

TEST(DBaseFunctions, PlatformErrors)
{
    // Both operands are truncated before the division, so 0.5 becomes 0. The handlers are built
    // outside EXPECT_THROW: creating them must succeed, and the exception has to come from
    // Evaluate.
    TjqExpHandler modulo(nullptr, false, "MOD(5, 0.5)");
    Variant value;
    EXPECT_THROW(modulo.Evaluate(value), EDivByZero);
    // A rate of -1 makes the growth base 1 + rate zero.
    TjqExpHandler rate(nullptr, false, "FV(100, -1, 2)");
    EXPECT_THROW(rate.Evaluate(value), EMathError);
    // The growth factor is 2 to the power 60, about 1.15e18. A double could hold that easily, so
    // the error is expected long before floating point itself overflows.
    TjqExpHandler growth(nullptr, false, "FV(100, 1, 60)");
    EXPECT_THROW(growth.Evaluate(value), EMathError);
    // Here the base 1 + rate is -1, a negative growth factor.
    TjqExpHandler present(nullptr, false, "PV(100, -2, 2)");
    EXPECT_THROW(present.Evaluate(value), EMathError);
}
