/*
 * Pins down, with exact expected values, how a TjqVariant compares, converts and manages its
 * buffer, and then how the bit set, the owning list and the file-name helpers behave. Table rows
 * carry small functions that fill a fresh variant, so one row can't affect the next. The other
 * tests run as sequences on one object: each expectation depends on the state left by the steps
 * before it, so their order matters. The only program-wide state changed is FormatSettings, which
 * the conversion test saves and puts back.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "dbase/jq6_glbl.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_tool.h"

namespace {

using Setter = std::function<void(TjqVariant&)>;

// The lambda copies the pointer, not the characters, so the text must outlive the setter; the
// string literals used in the tables do.
Setter Chars(const char* s) { return [=](TjqVariant& v) { v.SetString(s); }; }
Setter Number(double x) { return [=](TjqVariant& v) { v.SetFloat(x); }; }
Setter Day(Integer j) { return [=](TjqVariant& v) { v.SetDate(j); }; }
Setter Logical(bool b) { return [=](TjqVariant& v) { v.SetLogical(b); }; }
// The length comes from strlen, so a row can't hold a zero byte: "\x01\x02" gives two bytes.
Setter Bytes(const char* s) { return [=](TjqVariant& v) { v.SetBinary(s, static_cast<Integer>(std::strlen(s))); }; }
// Kind is assigned after Resize so that the requested kind stands whatever resizing does to it.
// The result is a value that has a kind but no bytes.
Setter EmptyOf(Byte kind) { return [=](TjqVariant& v) { v.Resize(0); v.Kind = kind; }; }
Setter Nothing() { return [](TjqVariant&) {}; }

} // namespace

TEST(KeyValueCompare, Table)
{
    // Upper-casing table for the case-blind row.
    Byte upper[256];
    for (int i = 0; i < 256; ++i)
        upper[i] = static_cast<Byte>(i >= 'a' && i <= 'z' ? i - 32 : i);

    struct Case {
        const char* what;
        Setter a, b;
        // Passed to Compare as the answer for a text that is a proper prefix of the other. With
        // "ABC" against "ABCD", -1 orders the shorter one first and 0 makes it a match, as a seek
        // by partial key needs. It has no effect when the other value is the shorter one, nor on
        // binary values.
        int shortResult;
        const Byte* table;
        int expected;
        // Counted from 1: the first differing byte, or one past the compared bytes when none
        // differs. "ABX" with "ABC" gives 3, "ABC" with "ABC" gives 4. Numbers, dates, logicals
        // and empty values give 0.
        int position;
    } cases[] = {
        {"proper prefix, strict", Chars("ABC"), Chars("ABCD"), -1, nullptr, -1, 4},
        {"proper prefix, seek", Chars("ABC"), Chars("ABCD"), 0, nullptr, 0, 4},
        {"longer is greater", Chars("ABCD"), Chars("ABC"), 0, nullptr, 1, 4},
        {"first difference", Chars("ABX"), Chars("ABC"), -1, nullptr, 1, 3},
        {"equal", Chars("ABC"), Chars("ABC"), -1, nullptr, 0, 4},
        {"bytes are unsigned", Chars("я"), Chars("a"), -1, nullptr, 1, 1},
        {"through a table", Chars("abc"), Chars("ABC"), -1, upper, 0, 4},
        {"numbers", Number(2.5), Number(10), -1, nullptr, -1, 0},
        {"negative numbers", Number(-3), Number(-4), -1, nullptr, 1, 0},
        {"dates", Day(2444240), Day(2444239), -1, nullptr, 1, 0},
        {"logical true first", Logical(true), Logical(false), -1, nullptr, 1, 0},
        {"logical false second", Logical(false), Logical(true), -1, nullptr, -1, 0},
        {"logical equal", Logical(false), Logical(false), -1, nullptr, 0, 0},
        {"binary with text", Bytes("\x01\x02"), Chars("\x01\x03"), -1, nullptr, -1, 2},
        {"text with binary", Chars("AB"), Bytes("AC"), -1, nullptr, -1, 2},
        {"binary is never a short key", Bytes("AB"), Bytes("ABC"), 0, nullptr, -1, 3},
        {"no kind before a value", Nothing(), Chars("A"), -1, nullptr, -1, 0},
        {"no kind with no value", Nothing(), EmptyOf(kvNumeric), -1, nullptr, 0, 0},
        {"empty before a value", EmptyOf(kvCharacter), Number(1), -1, nullptr, -1, 0},
        {"value after an empty", Number(1), EmptyOf(kvCharacter), -1, nullptr, 1, 0},
        {"empties of two kinds", EmptyOf(kvCharacter), EmptyOf(kvDate), -1, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        TjqVariant a, b;
        c.a(a);
        c.b(b);
        // No row expects -99, so a path through Compare that forgets to set the position fails
        // here.
        int position = -99;
        EXPECT_EQ(a.Compare(&b, position, c.table, c.shortResult), c.expected) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
}

TEST(KeyValueCompare, MismatchAndMissingOther)
{
    // All three hold a one, so only their kinds can make the comparisons throw.
    TjqVariant number, text, day;
    number.SetFloat(1);
    text.SetString("1");
    day.SetDate(1);
    int position = 0;
    try {
        number.Compare(&text, position);
        FAIL() << "a number and a text compared";
    } catch (const EPelmiraError& e) {
        EXPECT_STREQ(e.what(), "Variant types mismatch for compare");
    }
    EXPECT_THROW(day.Compare(&number, position), EPelmiraError);
    // A missing other ranks below a value, but equals a variant that has no kind.
    EXPECT_EQ(text.Compare(nullptr, position), 1);
    TjqVariant nothing;
    EXPECT_EQ(nothing.Compare(nullptr, position), 0);
}

TEST(KeyValueCompare, NumberAsBytes)
{
    TjqVariant number, same, text;
    number.SetFloat(1.0);
    same.SetBinary(number.Data, number.Size);
    int position = 0;
    EXPECT_EQ(number.CompareAsBytes(&same, position), 0);
    // The eight bytes of the double are all equal, so the position is 8 + 1.
    EXPECT_EQ(position, 9);
    // 1.0 is 00 .. 00 F0 3F: its first byte is below '0'.
    text.SetString("0");
    EXPECT_EQ(number.CompareAsBytes(&text, position), -1);
    // The same pair has an order as bytes but none as typed values.
    EXPECT_THROW(number.Compare(&text, position), EPelmiraError);
}

TEST(KeyValueConvert, AsBooleanAsStringAsFloat)
{
    struct Case {
        const char* what;
        Setter set;
        bool boolean;
        const char* text;
    } cases[] = {
        {"T", Chars("T"), true, "T"},
        {"y", Chars("yes"), true, "yes"},
        {"J", Chars("J"), true, "J"},
        {"F", Chars("F"), false, "F"},
        {"N", Chars("N"), false, "N"},
        {"0.7 truncates to 0", Number(0.7), false, "0,7"},
        {"-1.2", Number(-1.2), true, "-1,2"},
        {"logical", Logical(true), true, "T"},
        {"logical false", Logical(false), false, "F"},
        {"date", Day(2444240), false, "01.01.1980"},
        {"binary", Bytes("\x01"), true, "\x01"},
        {"empty", EmptyOf(kvCharacter), false, ""},
    };
    // The settings are global, so later tests would see the changes. EXPECT checks carry on after
    // a failure and still reach the restore at the end; an ASSERT here would return before it.
    TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = "dd.MM.yyyy";
    FormatSettings.DateSeparator = '.';
    FormatSettings.DecimalSeparator = ',';
    for (const Case& c : cases) {
        TjqVariant v;
        c.set(v);
        EXPECT_EQ(v.AsBoolean(), c.boolean) << c.what;
        EXPECT_EQ(v.AsString(), c.text) << c.what;
    }

    TjqVariant v;
    // Blanks around the number are ignored, and the comma is accepted while it is the decimal
    // separator set above.
    v.SetString(" 12,5 ");
    EXPECT_DOUBLE_EQ(v.AsFloat(), 12.5);
    v.SetString("12.5"); // numbers stored in tables carry a point
    EXPECT_DOUBLE_EQ(v.AsFloat(), 12.5);
    v.SetString("12x");
    EXPECT_THROW(v.AsFloat(), EConvertError);
    v.SetDate(2444240);
    EXPECT_DOUBLE_EQ(v.AsFloat(), 2444240.0);
    v.SetLogical(true);
    EXPECT_DOUBLE_EQ(v.AsFloat(), 1.0);
    FormatSettings = saved;
}

TEST(KeyValueConvert, AsDate)
{
    TjqVariant v;
    v.SetString("19800101");
    EXPECT_EQ(v.AsDate(), 2444240);
    // The fraction is cut off, not rounded: 2444240.9 stays on day 2444240.
    v.SetFloat(2444240.9);
    EXPECT_EQ(v.AsDate(), 2444240);
    v.SetFloat(0);
    EXPECT_EQ(v.AsDate(), 0);
    v.SetFloat(99999999); // no day of the calendar
    EXPECT_EQ(v.AsDate(), 0);
    const Integer day = 2450000;
    v.SetBinary(&day, sizeof day);
    EXPECT_EQ(v.AsDate(), 2450000);
    // A binary value shorter than a date is read as far as it goes, not past it.
    v.SetBinary("\x05", 1);
    EXPECT_EQ(v.AsDate(), 5);
}

TEST(KeyValueBuffer, ResizeAssignAppendPad)
{
    TjqVariant v(4);
    EXPECT_EQ(v.Capacity, 4);
    EXPECT_TRUE(v.IsEmpty());
    v.SetString("abc");
    EXPECT_EQ(v.Capacity, 4); // fits: no new block
    v.Resize(10);
    EXPECT_EQ(v.Kind, kvEmpty) << "growing leaves the kind to the next setter";
    EXPECT_EQ(v.Size, 10);
    EXPECT_EQ(std::memcmp(v.Data, "abc", 3), 0);
    // Shrinking keeps the block, so the capacity stays at 10.
    v.Resize(2);
    EXPECT_EQ(v.Capacity, 10);

    v.SetString("key");
    v.PadTo(6);
    EXPECT_EQ(v.AsString(), "key   ");
    EXPECT_EQ(v.Kind, kvCharacter);
    // A width below the present size changes nothing; PadTo never cuts.
    v.PadTo(2);
    EXPECT_EQ(v.Size, 6);
    v.TrimBlanks();
    EXPECT_EQ(v.AsString(), "key");

    // Appending the value's own bytes, across a reallocation.
    v.AppendBinary(v.Data, v.Size);
    // The size goes from 6 to 12, past the capacity of 10, so the block must grow while the source
    // still points into the old one.
    v.AppendBinary(v.Data, v.Size);
    EXPECT_EQ(v.AsString(), "keykeykeykey");
    EXPECT_EQ(v.Kind, kvBinary);
    v.AppendBinary(nullptr, 3);
    EXPECT_EQ(v.Size, 12);
    // Set from a part of its own bytes, which overlap where they go.
    v.SetString("abcdefgh");
    // Bytes 2 to 6 move to 0 to 4. The ranges share bytes 2 to 4, so the copy has to allow for
    // overlap.
    v.SetBinary(v.Data + 2, 5);
    EXPECT_EQ(v.AsString(), "cdefg");
    v.SetBinary(v.Data, v.Size);
    EXPECT_EQ(v.AsString(), "cdefg");
    v.SetBinary("keykeykeykey", 12);

    TjqVariant copy;
    EXPECT_TRUE(copy.Assign(&v));
    EXPECT_EQ(copy.AsString(), "keykeykeykey");
    EXPECT_EQ(copy.Capacity, v.Capacity);
    EXPECT_EQ(copy.Kind, kvBinary);
    // Assigning from null reports false and also empties the target, as the next two checks show.
    EXPECT_FALSE(copy.Assign(nullptr));
    EXPECT_EQ(copy.Data, nullptr);
    EXPECT_EQ(copy.Kind, kvEmpty);
}

TEST(KeyValueBuffer, UpperCaseAndText)
{
    TjqVariant v;
    v.SetString("привет");
    v.UpperCaseValue();
    EXPECT_EQ(v.AsString(), "ПРИВЕТ");
    v.SetString(AnsiToOemString("ярмарка"));
    v.UpperCaseValue(true);
    EXPECT_EQ(v.AsString(), AnsiToOemString("ЯРМАРКА")) << "OEM text folds in the ANSI set";
    v.SetLogical(false);
    v.UpperCaseValue();
    EXPECT_EQ(v.Kind, kvCharacter);
    EXPECT_EQ(v.AsString(), "F");

    v.SetString("abcdef");
    // Filled without a zero, so the terminator can only come from ToText.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    v.ToText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abc") << "cut to the buffer, always terminated";
    v.ToText(buffer, 1);
    EXPECT_STREQ(buffer, "");
}

TEST(HugeSet, BitsChunksAndHighest)
{
    TjqHugeSet set;
    EXPECT_FALSE(set.Test(5000000));
    EXPECT_EQ(set.ChunkCount(), 0) << "a test allocates nothing";
    EXPECT_EQ(set.HighestBit(), -1);

    set.Change(131072, boSet);
    // The counts fit chunks of 131072 bits, numbered from 0: bit 131072 opens the second chunk,
    // while its neighbour 131071 ends the first. Bit 300000 below falls in the third.
    EXPECT_EQ(set.ChunkCount(), 2);
    EXPECT_TRUE(set.Test(131072));
    EXPECT_FALSE(set.Test(131071));
    EXPECT_FALSE(set.Test(131073));
    EXPECT_EQ(set.HighestBit(), 131072);

    set.Change(7, boToggle);
    set.Change(8, boSet);
    EXPECT_TRUE(set.Test(7));
    EXPECT_TRUE(set.Test(8));
    set.Change(7, boToggle);
    EXPECT_FALSE(set.Test(7));
    set.Change(8, boClear);
    EXPECT_FALSE(set.Test(8));

    set.Change(300000, boClear); // raises the highest bit all the same
    EXPECT_EQ(set.HighestBit(), 300000);
    EXPECT_EQ(set.ChunkCount(), 3);
    // A negative index is ignored, neither stored nor raising an error.
    set.Change(-1, boSet);
    EXPECT_FALSE(set.Test(-1));

    set.ClearAll();
    EXPECT_EQ(set.HighestBit(), -1);
    EXPECT_FALSE(set.Test(131072));
    // This bit was set before ClearAll. Had its old value survived in the chunk, the toggle would
    // turn it off.
    set.Change(131072, boToggle);
    EXPECT_TRUE(set.Test(131072)) << "cleared chunks start from zero";
}

namespace {

// Counts living instances through a reference, so the counter must outlive every object, including
// those freed by the list's destructor.
struct Tracked : TObject {
    explicit Tracked(int& alive) : alive_(alive) { ++alive_; }
    ~Tracked() override { --alive_; }
    int& alive_;
};

} // namespace

TEST(Collection, OwnsItsItems)
{
    int alive = 0;
    {
        TjqCollection list;
        auto* a = new Tracked(alive);
        list.Add(a);
        list.Add(new Tracked(alive));
        list.Add(new Tracked(alive));
        // A null takes a place in the list, which is why three items remain after one of four is
        // removed.
        list.Add(nullptr);
        EXPECT_EQ(alive, 3);
        list.RemoveItem(a);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(list.Count(), 3);
        // A local object, so the list must not delete it. It accounts for the 1 still alive after
        // ClearItems.
        Tracked stranger(alive);
        list.RemoveItem(&stranger); // not listed: left alone
        EXPECT_EQ(alive, 3);
        list.ClearItems();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(list.Count(), 0);
        list.Add(new Tracked(alive));
    }
    EXPECT_EQ(alive, 0) << "the list frees what it holds";
}

TEST(FileNameHelpers, Table)
{
    // An extension already present is kept in its own case, and a dot in a folder name such as
    // data.v2 doesn't count as one.
    struct Case {
        const char* name;
        const char* withExtension;
        const char* bare;
    } cases[] = {
        {"ishd", "ishd.DBF", "ishd"},
        {"ishd.dbf", "ishd.dbf", "ishd"},
        {"C:\\data.v2\\korr", "C:\\data.v2\\korr.DBF", "korr"},
        {"C:\\data\\temp1.CDX", "C:\\data\\temp1.CDX", "temp1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultExtension(c.name, ".DBF"), c.withExtension) << c.name;
        EXPECT_EQ(BareFileName(c.name), c.bare) << c.name;
    }

    char text[8] = "ab";
    PadText(text, '*', 5);
    EXPECT_STREQ(text, "ab***");
    // Unlike PadTo on a variant, PadText also cuts: five characters become three.
    PadText(text, '*', 3);
    EXPECT_STREQ(text, "ab*");
}
