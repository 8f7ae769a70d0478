// The built-in routines behave as the class library's routines they name,
// under the locale the tests run in.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"

namespace {

// The value of one expression, as VarToStr gives it.
String Evaluate(const String& expression)
{
    // The expression is pasted into the program as source text, so its quotes and operators must
    // be script syntax. `r` is a Variant so that one helper can take a number, a string or a
    // boolean.
    auto script = NewScript("ZivavaVazivi", "var r: Variant; begin r := " + expression + " end.");
    if (!script->Compile())
        return "compile error: " + script->ErrorText();
    // Compile and run errors come back as ordinary text, so a bad row fails its own comparison
    // with the message in view and the rows after it still run.
    try {
        script->Execute();
    } catch (const Exception& e) {
        return "run error: " + e.Message;
    }
    return VarToStr(script->Find("r")->GetValue());
}

} // namespace

// Where the locale shapes the text, the expected value is built by the native routine or from the
// current separators, so the table holds under any regional settings. Even the input of StrToFloat
// is made by FloatToStr, to carry the right decimal sign.
TEST(ScriptBuiltinsLocale, Conversions)
{
    const TDateTime day = EncodeDate(2024, 2, 29);
    // A date counts whole days and a time is a fraction of a day, so the sum is 13:05:07 on that
    // leap day.
    const TDateTime moment = day + EncodeTime(13, 5, 7, 0);
    // Kept as strings because the rows start with a literal: "01" + dateSep joins text, while
    // adding a bare character to a literal would move its pointer.
    const String dateSep(1, FormatSettings.DateSeparator);
    const String timeSep(1, FormatSettings.TimeSeparator);
    const struct {
        String expression, expected;
    } rows[] = {
        {"IntToStr(-42)", "-42"},
        {"FloatToStr(2.5)", FloatToStr(2.5)},
        {"FloatToStr(1 / 3)", FloatToStr(1.0 / 3)},
        {"DateToStr(EncodeDate(2024, 2, 29))", DateToStr(day)},
        {"TimeToStr(EncodeTime(13, 5, 7, 0))", TimeToStr(EncodeTime(13, 5, 7, 0))},
        {"DateTimeToStr(EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 0))", DateTimeToStr(moment)},
        {"VarToStr(Null) + 'x'", "x"},
        {"StrToInt('123') + 1", "124"},
        {"StrToInt64('9000000000')", "9000000000"},
        {"StrToFloat('" + FloatToStr(2.25) + "') * 2", FloatToStr(4.5)},
        {"DateToStr(StrToDate('" + DateToStr(day) + "'))", DateToStr(day)},
        {"Format('%d-%s-%5.1f', [7, 'a', 2.25])", Format("%d-%s-%5.1f", 7, "a", 2.25)},
        {"FormatFloat('#,##0.00', 1234.5)", FormatFloat("#,##0.00", 1234.5)},
        {"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 0))",
         FormatDateTime("yyyy-mm-dd hh:nn", moment)},
        {"FormatMaskText('!(999) 999-99;0;_', '4951234')", "(495) 123-4_"},
        // A masked edit's own rules: the locale's separators, "_" a blank,
        // a character that does not fit leaves its place empty, and only
        // the last two ";" part the fields.
        {"FormatMaskText('00/00/0000;1;_', '01022020')", "01" + dateSep + "02" + dateSep + "2020"},
        {"FormatMaskText('!90:00;1;*', '9')", "9*" + timeSep + "**"},
        {"FormatMaskText('000_000;0;_', '123456')", "123 456"},
        {"FormatMaskText('000;0;_', '1x3')", "1_3"},
        {"FormatMaskText('00;00;0;_', '1234')", "12;34"},
        {"FormatMaskText('>LL<l;0;_', 'abC')", "ABc"},
        {"ValidInt('12') and not ValidInt('1x') and ValidFloat('" + FloatToStr(1.5) + "') and not ValidDate('x')",
         "True"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed expression tells which row
    // failed.
    for (const auto& row : rows)
        EXPECT_EQ(Evaluate(row.expression), row.expected) << row.expression;
}

// Several rows pack more than one result into a number by decimal place. Round goes to the even
// neighbour on a half, so 2 * 100 + 4 * 10 - 1 gives 239; the type codes 1, 3 and 256 give 10000 +
// 3000 + 256 = 13256. Chr keeps the low byte: 321 - 256 = 65, "A".
TEST(ScriptBuiltinsLocale, StringsMathAndDates)
{
    // Plain literals suffice here, as the numeric results are whole and show no decimal separator.
    const struct {
        const char* expression;
        const char* expected;
    } rows[] = {
        {"Length(VarArrayCreate([0, 9], varVariant))", "10"},
        {"Length(12345)", "5"},
        {"Copy('hello', 9, 2) + '|' + Copy('hello', 2, 100)", "|ello"},
        {"Pos('', 'abc') * 10 + Pos('c', 'abc')", "3"},
        {"Uppercase('abc') + Lowercase('XyZ')", "ABCxyz"},
        {"'[' + Trim('  a b  ') + ']'", "[a b]"},
        {"NameCase('ivan pETROV')", "Ivan Petrov"},
        {"CompareText('abc', 'ABD') * 10 + CompareText('B', 'b')", "-10"},
        {"Chr(65) + Chr(321)", "AA"},
        {"Ord('A')", "65"},
        {"Round(2.5) * 100 + Round(3.5) * 10 + Trunc(-1.7)", "239"},
        {"Int(2.7) + Frac(0.5) * 2", "3"},
        {"Round(Sqrt(16) + Abs(-2) + Sin(0) + Cos(0) + ArcTan(0) + Tan(0) + Exp(0) + Ln(1))", "8"},
        {"Round(Pi * 10000)", "31416"},
        {"DayOfWeek(EncodeDate(2024, 3, 3))", "1"},
        {"IsLeapYear(2000) and not IsLeapYear(1900) and IsLeapYear(2024)", "True"},
        {"DaysInMonth(2023, 4)", "30"},
        {"VarType(Null) * 10000 + VarType(3) * 1000 + VarType('s')", "13256"},
        {"Random < 1", "True"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Evaluate(row.expression), row.expected) << row.expression;
}

TEST(ScriptBuiltinsLocale, ProceduresWriteBack)
{
    // The last script argument names the variables to report, in the order of the expected text.
    // `v` is left out, being an array, and is checked through `i`: length 4, then 5, 15 and 14.
    // Cutting `u` back to 2 drops the padding that SetLength added, so its content does not
    // matter.
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var s, t, u: String; y, m, d, h, n, sec, ms, i: Integer; v: Variant;\n"
                         "begin s := 'abcdef'; Delete(s, 2, 3); t := 'world'; Insert('hello ', t, 1);\n"
                         "  DecodeDate(EncodeDate(2021, 7, 15), y, m, d); DecodeTime(EncodeTime(8, 9, 10, 11), h, n, sec, ms);\n"
                         "  u := 'abc'; SetLength(u, 5); u := u + '|'; SetLength(u, 2);\n"
                         "  v := VarArrayCreate([0, 1], varVariant); SetLength(v, 4); i := Length(v); Inc(i); Inc(i, 10); Dec(i)\n"
                         "end.",
                         "s=;t=;y=;m=;d=;h=;n=;sec=;ms=;u=;i="),
              "s=aef;t=hello world;y=2021;m=7;d=15;h=8;n=9;sec=10;ms=11;u=ab;i=14");
}

// Letters of the Russian code page follow the system locale.
TEST(ScriptBuiltins, CyrillicCase)
{
    EXPECT_EQ(Evaluate("Uppercase('abcя') + Lowercase('ЖУК')"), "ABCЯжук");
    // NameCase must also lower the letters after the first, hence the mixed-case surname.
    EXPECT_EQ(Evaluate("NameCase('иван пЕТРОВ')"), "Иван Петров");
}
