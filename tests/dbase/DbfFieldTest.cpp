// Field access: every field type written and read back, conversions,
// lookups, scratch records and what expressions see of a table.
#include <cmath>
#include <cstring>

#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/DbfTestFiles.h"

namespace {

// Exercises field access on a table of one known record, which the fixture writes and opens anew
// for each test. Values go through the typed puts into the image CurrentBuffer points to and come
// back through the typed reads, while Raw shows the bytes between the two. Later tests point that
// image elsewhere, build scratch records, and evaluate expressions that read the table through its
// ExpressionLink. The binary types of version 0x30 have a fixture of their own, whose tests write
// the tables they need.
const std::vector<DbfFieldSpec> kFields = {
    {"SNILS", 'C', 14, 0}, {"SUM", 'N', 5, 2}, {"RATE", 'F', 6, 1}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0},
};

class DbfFields : public DbfFolder {
protected:
    void SetUp() override
    {
        DbfFolder::SetUp();
        // The record is 35 bytes: the deletion flag, then SNILS at offset 1, SUM at 15, RATE at
        // 20, BORN at 26 and OK at 34. A change to kFields must change this text to match.
        WriteFile("ishd.dbf", MakeDbf(0x03, kFields, {" 123-456-789 0112.50  -1.519800131T"}));
        table_ = std::make_unique<JQO_dBaseFld>(Path("ishd.dbf"), true, false);
        table_->GotoRecord(1);
    }
    void TearDown() override
    {
        // The table is destroyed, and with that closed, before the base class tears down the
        // folder its file lies in.
        table_.reset();
        DbfFolder::TearDown();
    }
    // The field's bytes in the image.
    String Raw(Integer field) const { return table_->TextByNumber(field); }
    std::unique_ptr<JQO_dBaseFld> table_;
};

TEST_F(DbfFields, ReadsEveryTextType)
{
    JQO_dBaseFld& t = *table_;
    EXPECT_EQ("123-456-789 01", t.TextByName("snils"));
    EXPECT_DOUBLE_EQ(12.5, t.NumberByName("SUM"));
    EXPECT_DOUBLE_EQ(-1.5, t.NumberByName("RATE"));
    EXPECT_EQ(DBFDate().DBFTextToJulian("19800131"), t.DateByName("BORN"));
    EXPECT_TRUE(t.LogicalByName("OK"));
    // Display texts come without the field's padding, and a logical shows as its stored letter.
    EXPECT_EQ("12.50", t.DisplayTextByName("SUM"));
    EXPECT_EQ("T", t.DisplayTextByName("OK"));
    EXPECT_EQ(DBFDate().JulianToDisplayText(t.DateByName("BORN")), t.DisplayTextByName("BORN"));
}

TEST_F(DbfFields, NumbersAreFormattedToWidthAndDecimals)
{
    JQO_dBaseFld& t = *table_;
    struct Case {
        double value;
        const char* stored; // empty: too big
    };
    // SUM has 5 characters, 2 of them decimals. 99.999 rounds to 100.00, which needs 6 and is
    // refused, while 99.994 still fits as 99.99. Halves round away from zero by the decimal value:
    // 2.675 is slightly less than that in binary and is stored as 2.68 all the same. A result of
    // zero loses its sign, so -0.001 gives 0.00.
    const Case cases[] = {{12.5, "12.50"}, {0, " 0.00"}, {-9.99, "-9.99"}, {99.999, ""}, {1234.5, ""},
                          {-0.001, " 0.00"}, {0.125, " 0.13"}, {2.675, " 2.68"}, {-0.005, "-0.01"},
                          {99.994, "99.99"}, {0.07, " 0.07"}, {-0.1, "-0.10"}, {5, " 5.00"}, {-0.0, " 0.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (*c.stored) {
            EXPECT_TRUE(t.PutNumberByNumber(2, c.value));
            EXPECT_EQ(c.stored, Raw(2));
        } else {
            const String message = MessageOf<EPelmiraError>([&] { t.PutNumberByNumber(2, c.value); });
            // Only the start of the message is compared; find answering 0 means that the message
            // begins with this text.
            EXPECT_EQ(0u, message.find("numeric value too big in field SUM - ")) << message;
        }
    }
    // A numeric put checks the field's type before it looks at the value, so 1 is refused by a
    // character field and by a date field.
    EXPECT_EQ(Format("Field %s is the incorrect type", "SNILS"),
              MessageOf<EPelmiraError>([&] { t.PutNumberByName("SNILS", 1); }));
    EXPECT_EQ(Format("Field %s is the incorrect type", "BORN"),
              MessageOf<EPelmiraError>([&] { t.PutNumberByNumber(4, 1); }));
}

TEST_F(DbfFields, StoredNumbersMustBeDecimalWithAPoint)
{
    JQO_dBaseFld& t = *table_;
    struct Case {
        const char* stored;
        double value;
        bool valid;
    };
    // Blanks alone count as 0 and leading blanks are skipped. A comma, an exponent, a second
    // point, a lone sign and asterisks are refused, although some number parsers accept the first
    // part of such a text.
    const Case cases[] = {{"     ", 0, true}, {"  1.5", 1.5, true}, {"   -2", -2, true}, {" 1,5 ", 0, false},
                          {"  1e3", 0, false}, {"1.2.3", 0, false}, {"    -", 0, false}, {"*****", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // PutTextByNumber stores the text without judging it, so bad contents surface only when
        // the field is read as a number.
        t.PutTextByNumber(2, c.stored);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(c.value, t.NumberByNumber(2));
        } else {
            // The message names table and field and quotes the stored text without its trailing
            // blanks: " 1,5 " is reported as ishd->SUM ( 1,5).
            EXPECT_EQ(Format("Invalid numeric value in field %s", String("ishd->SUM (") + TrimRight(c.stored) + ")"),
                      MessageOf<EPelmiraError>([&] { t.NumberByNumber(2); }));
        }
    }
    t.PutTextByNumber(2, "");
    EXPECT_EQ("0.00", t.DisplayTextByNumber(2)) << "an empty number displays as a formatted zero";
}

TEST_F(DbfFields, BlankRecordHasZerosInNumbersOnly)
{
    JQO_dBaseFld& t = *table_;
    t.BlankRecord();
    // The image is the flag, 14 blanks for SNILS, 5 characters for SUM, 6 for RATE, and 9 blanks
    // for BORN and OK together, which makes 35.
    EXPECT_EQ(String(" ") + String(14, ' ') + " 0.00   0.0" + String(9, ' '),
              String(reinterpret_cast<const char*>(t.CurrentBuffer), 35));
    // Blanking counts as an edit: the record is marked modified and so is the field, even though
    // nothing has been put yet.
    EXPECT_TRUE(t.RecordModified);
    EXPECT_EQ(1, t.FieldChanged[3]);
}

// Every shape of number field blanks to the zero PutNumberByNumber writes:
// no decimals, many decimals, one that just fits.
TEST_F(DbfFields, BlankZerosAreThoseOfPutNumber)
{
    // C is 4 wide with 2 decimals, exactly the length of 0.00, and D has room for a single 0. The
    // others leave space to pad.
    WriteFile("shapes.dbf", MakeDbf(0x03, {{"A", 'N', 3, 0}, {"B", 'N', 12, 6}, {"C", 'F', 4, 2}, {"D", 'N', 1, 0},
                                           {"E", 'N', 20, 4}, {"F", 'N', 19, 10}}));
    JQO_dBaseFld t(Path("shapes.dbf"), true, false);
    t.BlankRecord();
    const String blanked(reinterpret_cast<const char*>(t.CurrentBuffer), static_cast<std::size_t>(t.RecordLength));
    // Clears the image after its copy was taken, so that the comparison below sees only what the
    // puts write. With number fields alone in the table, the flag byte is the one byte they don't
    // fill, and it is blank in both.
    std::memset(t.CurrentBuffer, ' ', static_cast<std::size_t>(t.RecordLength));
    for (Integer f = 1; f <= t.FieldCount; ++f)
        t.PutNumberByNumber(f, 0);
    EXPECT_EQ(String(reinterpret_cast<const char*>(t.CurrentBuffer), static_cast<std::size_t>(t.RecordLength)),
              blanked);
    EXPECT_EQ("  0", t.TextByNumber(1));
    EXPECT_EQ("0.00", t.TextByNumber(3));
}

// A number field too narrow for its zero is refused by a blank as by a put.
TEST_F(DbfFields, BlankRefusesANumberFieldTooNarrowForItsZero)
{
    // Two decimals need at least the four characters of 0.00, and this field has three.
    WriteFile("narrow.dbf", MakeDbf(0x03, {{"A", 'N', 3, 2}}));
    JQO_dBaseFld t(Path("narrow.dbf"), true, false);
    EXPECT_EQ(0u, MessageOf<EPelmiraError>([&] { t.BlankRecord(); }).find("numeric value too big in field A - "));
}

TEST_F(DbfFields, DatesReadAndWrite)
{
    JQO_dBaseFld& t = *table_;
    // Zeros and blanks are both stored forms of no date: either reads as 0 and displays as an
    // empty text.
    for (const char* none : {"00000000", "        "}) {
        t.PutTextByNumber(4, none);
        EXPECT_EQ(0, t.DateByNumber(4));
        EXPECT_EQ("", t.DisplayTextByNumber(4));
    }
    // 2444240 is the Julian day of 1 January 1980; the fixture's 31 January is 30 days later,
    // 2444270.
    EXPECT_TRUE(t.PutDateByName("BORN", 2444240));
    EXPECT_EQ("19800101", Raw(4));
    // The put writes no date as blanks, not as zeros, although the read accepts both.
    EXPECT_TRUE(t.PutDateByNumber(4, 0));
    EXPECT_EQ("        ", Raw(4));
    // A date put to a field of another type answers false, whereas a negative day raises. Callers
    // have to check the result as well as expect the exception.
    EXPECT_FALSE(t.PutDateByNumber(1, 2444240)) << "not a date field";
    EXPECT_EQ("Invalid Date value for field BORN", MessageOf<EPelmiraError>([&] { t.PutDateByNumber(4, -1); }));
    // Again the text put stores anything of the right width, and the date read is what refuses it.
    t.PutTextByNumber(4, "abcdefgh");
    EXPECT_EQ("Invalid date in field ishd->BORN (abcdefgh)", MessageOf<EPelmiraError>([&] { t.DateByNumber(4); }));
    // The message repeats the name as the caller spelled it, in lower case here, and not as the
    // header has it.
    EXPECT_EQ("Field born is the incorrect type", MessageOf<EPelmiraError>([&] { t.LogicalByName("born"); }));
}

TEST_F(DbfFields, LogicalValueTexts)
{
    JQO_dBaseFld& t = *table_;
    struct Case {
        const char* text;
        const char* stored; // empty: refused
    };
    // Letters for yes and numbers other than 0 store T; 0, n and an empty text store F. A text
    // that is neither, such as x, raises instead of counting as false.
    const Case cases[] = {{"y", "T"}, {"J", "T"}, {"2", "T"}, {"0", "F"}, {"n", "F"}, {"", "F"}, {"x", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.stored) {
            EXPECT_TRUE(t.PutValueTextByNumber(5, c.text));
            EXPECT_EQ(c.stored, Raw(5));
        } else {
            EXPECT_EQ("Invalid Logical value for field OK",
                      MessageOf<EPelmiraError>([&] { t.PutValueTextByNumber(5, c.text); }));
        }
    }
    EXPECT_EQ("Invalid Logical value for field SNILS",
              MessageOf<EPelmiraError>([&] { t.PutLogicalByNumber(1, true); }));
}

TEST_F(DbfFields, ValueTextsConvertByFieldType)
{
    JQO_dBaseFld& t = *table_;
    // Value texts are user input and use the decimal separator of the format settings, while
    // stored numbers use a point whatever the setting. Taking the separator from the settings
    // keeps the test independent of the locale.
    const String decimal(1, FormatSettings.DecimalSeparator);
    EXPECT_TRUE(t.PutValueTextByName("SUM", "3" + decimal + "25  "));
    EXPECT_EQ(" 3.25", Raw(2));
    // An empty value is a zero in a number field, not a blank one; a text that is no number
    // raises.
    EXPECT_TRUE(t.PutValueTextByName("SUM", ""));
    EXPECT_EQ(" 0.00", Raw(2));
    EXPECT_EQ("Invalid Number value for field SUM",
              MessageOf<EPelmiraError>([&] { t.PutValueTextByName("SUM", "abc"); }));
    EXPECT_TRUE(t.PutValueTextByName("BORN", "19991231"));
    EXPECT_EQ("19991231", Raw(4));
    // Text longer than the field is cut without an error: 14 characters of this one are kept.
    EXPECT_TRUE(t.PutValueTextByName("SNILS", "a long text cut to the width"));
    EXPECT_EQ("a long text cu", Raw(1));
    // The table has fields 1 to 5. A number outside that range never raises here: the put answers
    // false, the text read an empty string and the numeric read 0.
    EXPECT_FALSE(t.PutValueTextByNumber(9, "x")) << "no such field";
    EXPECT_EQ("", t.TextByNumber(0));
    EXPECT_EQ(0, t.NumberByNumber(6));
}

TEST_F(DbfFields, FieldLookupIgnoresCaseAndTrailingBlanks)
{
    JQO_dBaseFld& t = *table_;
    EXPECT_EQ(1, t.FieldNumber("Snils"));
    EXPECT_EQ(2, t.FieldNumber("sum  "));
    EXPECT_EQ(0, t.FieldNumber("NOPE"));
    const struct {
        const char* name;
        // The name has to match in full: SNIL is too short, SNILSX and SNILS_ are too long.
        // Trailing blanks are dropped but a leading one is not, and an empty name finds nothing.
        Integer field;
    } cases[] = {{"snils", 1}, {"Born", 4}, {"ok ", 5}, {"SNIL", 0}, {"SNILSX", 0}, {"SNILS_", 0},
                 {"", 0},      {" SUM", 0}, {"снилс", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.field, t.FieldNumber(c.name)) << c.name;
    // Looking up an unknown name answers 0, but reading through one raises, with the table's file
    // name in front of the field.
    EXPECT_EQ(Format("There is no field name %s", t.FileName() + "->NOPE"),
              MessageOf<EPelmiraError>([&] { t.TextByName("NOPE"); }));
    EXPECT_EQ('N', t.FieldTypeOf(2));
    EXPECT_EQ(0, t.FieldTypeOf(0));
    EXPECT_EQ(5, t.FieldList->Count());
}

TEST_F(DbfFields, BuildRecordFillsTheNamedFields)
{
    JQO_dBaseFld& t = *table_;
    t.SetTranslateOEM(false);
    // The fill of z makes leftovers visible: a byte of the first 35 that BuildRecord did not set
    // would break the comparison below.
    std::vector<Byte> scratch(static_cast<std::size_t>(t.RecordLength) + 1, 'z');
    // Names are split at semicolons, trimmed and matched without regard to case, and the empty
    // entry after the last semicolon is ignored. Values go to the names by position, "111" to
    // SNILS and 7 to SUM; fields not named get their blank values.
    t.BuildRecord(scratch.data(), "snils; SUM ;", VarArrayOf({"111", 7}));
    EXPECT_EQ(String(" 111") + String(11, ' ') + " 7.00   0.0" + String(9, ' '),
              String(reinterpret_cast<const char*>(scratch.data()), 35));
    EXPECT_EQ(t.RecordBuffer.data(), t.CurrentBuffer) << "the table's own image is current again";
    EXPECT_EQ("123-456-789 01", t.TextByNumber(1)) << "the table's record is untouched";

    t.SetTranslateOEM(true);
    // One plain value for two names fills the first of them; SUM keeps the zero of the blank
    // record, checked at its offset 15.
    t.BuildRecord(scratch.data(), "SNILS;SUM", Variant(String("Ж")));
    EXPECT_EQ('\x86', static_cast<char>(scratch[1])) << "ANSI text goes in as OEM";
    EXPECT_EQ(" 0.00", String(reinterpret_cast<const char*>(scratch.data()) + 15, 5));
}

// Other writers fill unused fields with NUL bytes: they read as blanks.
TEST_F(DbfFields, NulBytesCountAsBlanks)
{
    JQO_dBaseFld& t = *table_;
    struct Case {
        String stored;
        double number;
        const char* display;
    };
    // The lengths are given because a string built from a plain literal would end at the first
    // NUL. The display is the stored text without its padding, so 1.5 is not widened to 1.50; only
    // the empty field shows a formatted zero.
    const Case cases[] = {{String(5, '\0'), 0, "0.00"}, {String(" 1.5\0", 5), 1.5, "1.5"},
                          {String("\0\0\0-2", 5), -2, "-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // Copies straight into the image, so that the NUL bytes arrive as another program would
        // have left them and no put can alter them.
        std::memcpy(t.CurrentBuffer + t.FieldOffset(2), c.stored.data(), 5);
        EXPECT_DOUBLE_EQ(c.number, t.NumberByName("SUM"));
        EXPECT_EQ(c.display, t.DisplayTextByName("SUM"));
    }
}

TEST_F(DbfFields, BuildRecordLeavesTheCallersImageCurrent)
{
    JQO_dBaseFld& t = *table_;
    std::vector<Byte> editing(t.RecordBuffer.begin(), t.RecordBuffer.end()); // a data set's buffer
    std::vector<Byte> scratch(editing.size());
    // From here puts and reads work on the caller's buffer. BuildRecord has to switch the pointer
    // to its scratch record and then back to this buffer, not to the table's own.
    t.CurrentBuffer = editing.data();
    t.PutTextByNumber(1, "edited");
    t.BuildRecord(scratch.data(), "SNILS", Variant(String("key")));
    EXPECT_EQ(editing.data(), t.CurrentBuffer);
    EXPECT_EQ("edited", TrimRight(t.TextByNumber(1)));
    // The local buffer ends with this test, before TearDown destroys the table, so the pointer
    // must not be left on it.
    t.CurrentBuffer = t.RecordBuffer.data();
}

// The setting reaches expressions compiled before it changed.
TEST_F(DbfFields, TranslateOemReachesTheExpressionLink)
{
    JQO_dBaseFld& t = *table_;
    // Both handlers are compiled once, before the first SetTranslateOEM, and then evaluated under
    // each setting. A setting copied at compile time would fail one of the two halves.
    TjqExpHandler upper(t.ExpressionLink.get(), false, "UPPER(SNILS)");
    TjqExpHandler lower(t.ExpressionLink.get(), false, "LOWER(SNILS)");
    const auto evaluate = [](TjqExpHandler& handler) {
        Variant value;
        handler.Evaluate(value);
        return TrimRight(VarToStr(value));
    };
    // With translation off the field holds ANSI bytes and folds by the ANSI rules; with it on,
    // further down, the same word is stored and folded as OEM.
    t.SetTranslateOEM(false);
    t.PutTextByNumber(1, "Ярмарка");
    EXPECT_EQ("ЯРМАРКА", evaluate(upper));
    EXPECT_EQ("ярмарка", evaluate(lower));
    t.SetTranslateOEM(true);
    t.PutTextByNumber(1, AnsiToOemString("Ярмарка"));
    EXPECT_EQ(AnsiToOemString("ЯРМАРКА"), evaluate(upper));
    EXPECT_EQ(AnsiToOemString("ярмарка"), evaluate(lower));
}

TEST_F(DbfFields, ExpressionsReadTheCurrentRecord)
{
    JQO_dBaseFld& t = *table_;
    struct Case {
        const char* expression;
        Byte type;
        Variant value;
    };
    // Fields may be written with or without the table's alias, and functions take field names in
    // quotes. The date comes out as its Julian day, 2444270 for 31 January 1980.
    const Case cases[] = {
        {"SNILS", jqtText, "123-456-789 01"}, {"ISHD->SUM + 1", jqtNumber, 13.5},
        {"RATE", jqtNumber, -1.5},            {"OK", jqtBoolean, true},
        {"RECNO()", jqtNumber, 1},            {"DELETED()", jqtBoolean, false},
        {"FIELDNO(\"sum\")", jqtNumber, 2},  {"FIELDNO(\"none\")", jqtNumber, 0},
        {"TYPE(\"BORN\")", jqtText, "D"},     {"BORN", jqtDate, 2444270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TjqExpHandler handler(t.ExpressionLink.get(), false, c.expression);
        Variant value;
        handler.Evaluate(value);
        EXPECT_EQ(c.type, handler.ResultType);
        // Each result is compared in its own type, since a Variant may hold the same value in more
        // than one form.
        if (c.type == jqtText)
            EXPECT_EQ(c.value.AsString(), value.AsString());
        else if (c.type == jqtBoolean)
            EXPECT_EQ(c.value.AsBoolean(), value.AsBoolean());
        else
            EXPECT_DOUBLE_EQ(c.value.AsDouble(), value.AsDouble());
    }
    // An unknown field makes TYPE raise, while FIELDNO answers 0 for one.
    TjqExpHandler handler(t.ExpressionLink.get(), false, "TYPE(\"NONE\")");
    Variant value;
    EXPECT_THROW(handler.Evaluate(value), EPelmiraError);
}

// Binary layouts of version 0x30 ----------------------------------------------------

class DbfBinaryFields : public DbfFolder {};

TEST_F(DbfBinaryFields, EveryBinaryTypeRoundTrips)
{
    // The last field is a text number among binary ones: the version does not change how type N is
    // stored, so it blanks to "   0" and not to zero bytes.
    WriteFile("b.dbf", MakeDbf(0x30, {{"I", 'I', 4, 0}, {"B", 'B', 8, 2}, {"Y", 'Y', 8, 4}, {"T", 'T', 8, 0},
                                      {"M", 'M', 4, 0}, {"N", 'N', 4, 0}},
                               {}, 0x02));
    WriteFile("b.fpt", MakeMemo(0x30, 64));
    JQO_dBaseFld t(Path("b.dbf"), true, false);
    t.BlankRecord();
    EXPECT_EQ(String(4, '\0'), t.TextByNumber(1)) << "binary fields blank to zero bytes";
    EXPECT_EQ(String(8, '\0'), t.TextByNumber(4));
    EXPECT_EQ("   0", t.TextByNumber(6));
    struct Case {
        Integer field;
        double written;
        double read;
    };
    // The day part is 2460000 - 1721425 = 738575 days, and 3723004 ms are 1 hour, 2 minutes, 3
    // seconds and 4 ms.
    const double tMs = (2460000.0 - 1721425.0) * 86400000.0 + 3723004;
    const Case cases[] = {
        {1, -123456.9, -123456},      {1, 2147483647, 2147483647}, {2, 3.14159, 3.14159}, {2, -1e300, -1e300},
        {3, 12.3456, 12.3456},        {3, 0.00004, 0.0},           {3, -0.00016, -0.0002},  {4, tMs, tMs},
        {4, 0, 0},                    {5, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("field %d value %g", c.field, c.written));
        ASSERT_TRUE(t.PutNumberByNumber(c.field, c.written));
        EXPECT_DOUBLE_EQ(c.read, t.NumberByNumber(c.field));
    }
    t.PutNumberByNumber(4, tMs);
    // The stored form differs from the value read: two little-endian 32-bit numbers, the full
    // Julian day 2460000 and the 3723004 ms within the day, without the offset of 1721425.
    EXPECT_EQ(String("\x60\x89\x25\x00\xFC\xCE\x38\x00", 8), t.TextByNumber(4)) << "Julian day, then ms";
    t.PutNumberByNumber(3, 12.3456);
    EXPECT_EQ(String("\x40\xE2\x01\x00\x00\x00\x00\x00", 8), t.TextByNumber(3)) << "123456 as 8 bytes";
    // Taken as a 32-bit integer, four blanks would be 538976288; the read treats them as an empty
    // field instead.
    t.PutTextByNumber(1, "    ");
    EXPECT_EQ(0, t.NumberByNumber(1)) << "four blanks read as 0";
    // 3e9 is above 2147483647, the largest value a signed field of 4 bytes holds.
    EXPECT_EQ(0u, MessageOf<EPelmiraError>([&] { t.PutNumberByNumber(1, 3e9); }).find("numeric value too big"));
    EXPECT_EQ("--BINARY--", t.DisplayTextByNumber(2));
}

TEST_F(DbfBinaryFields, NarrowBinaryFieldIsDamage)
{
    // Type Y takes 8 bytes, so a width of 4 is refused when the table opens. The offset reported
    // is the 32 bytes of the header plus 16 within the descriptor, 48.
    WriteFile("b.dbf", MakeDbf(0x30, {{"Y", 'Y', 4, 0}}));
    // The width byte of the first descriptor.
    EXPECT_EQ(Format("Table Header for %s is invalid (смещение 48)", Path("b.dbf")),
              MessageOf<EPelmiraError>([&] { JQO_dBaseFld t(Path("b.dbf"), true, false); }));
}

} // namespace
