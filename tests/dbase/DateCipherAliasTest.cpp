/*
 * Checks three parts of the table layer: conversion between DBF date text, Julian day numbers and
 * display text, the XOR cipher for record buffers, and the lookup from database alias to
 * directory. The date cases are anchored to one known day number and count offsets from it. Two
 * pieces of state outlive a single test, the global FormatSettings and the alias list. A scope
 * object restores the first and the alias fixture's TearDown reloads the second, so the tests do
 * not depend on their order.
 */
#include <gtest/gtest.h>
#include <vector>
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "dbase/Pelmr6db.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_encrxm.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

// Sets the short date format for one test and puts the user's back.
class DateFormatScope {
public:
    // The initializer copies the settings before the body changes them; the destructor then
    // restores them even when a failed ASSERT leaves the test early.
    DateFormatScope(const char* format, char separator) : saved_(FormatSettings)
    {
        FormatSettings.ShortDateFormat = format;
        FormatSettings.DateSeparator = separator;
    }
    ~DateFormatScope() { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

// Anchor for the expected values. Day 0 of the class library is 2415019 and 1 January 1980 is its
// day 29221, which together give 2444240.
constexpr Integer Jan1st1980 = 2444240;

} // namespace

TEST(DBFDate, TextToJulian)
{
    struct Case {
        const char* text;
        Integer julian;
    } cases[] = {
        {"19800101", Jan1st1980},
        {"18991230", 2415019}, // the class library's day 0
        {"20000229", Jan1st1980 + 7364},
        {"00000000", 0},
        {"        ", 0},
        {"", 0},
        {"19801301", 0}, // eight digits that name no day are no date
        {"19800230", 0},
        {"19800132", 0},
    };
    DateFormatScope scope("dd.MM.yyyy", '.');
    for (const Case& c : cases)
        EXPECT_EQ(DBFDate().DBFTextToJulian(c.text), c.julian) << '"' << c.text << '"';
    // Other text goes through the locale's date conversion.
    EXPECT_EQ(DBFDate().DBFTextToJulian("01.01.1980"), Jan1st1980);
    EXPECT_THROW(DBFDate().DBFTextToJulian("no date"), EConvertError);
    // Eight characters long, but the trailing space keeps it from counting as eight digits, so it
    // reaches the locale conversion and throws instead of returning 0.
    EXPECT_THROW(DBFDate().DBFTextToJulian("1980010 "), EConvertError); // seven digits are no DBF date
}

TEST(DBFDate, JulianToTextRoundTripAndBlanks)
{
    EXPECT_EQ(DBFDate().JulianToDBFText(Jan1st1980), "19800101");
    EXPECT_EQ(DBFDate().JulianToDBFText(0), "        ");
    EXPECT_EQ(DBFDate().JulianToDBFText(-7), "        ");
    // Every day of four years around a leap day, and the ends of the calendar.
    std::vector<Integer> days;
    // The range runs from March 1999 to March 2003, so it crosses 29 February 2000, a century year
    // that does have a leap day.
    for (Integer j = Jan1st1980 + 7000; j < Jan1st1980 + 7000 + 4 * 366; ++j)
        days.push_back(j);
    days.push_back(1721426); // 0001-01-01
    days.push_back(5373484); // 9999-12-31
    for (Integer j : days) {
        const String text = DBFDate().JulianToDBFText(j);
        // ASSERT stops at the first bad day; a systematic error would otherwise report well over a
        // thousand failures.
        ASSERT_EQ(DBFDate().DBFTextToJulian(text), j) << text;
    }
    EXPECT_EQ(DBFDate().JulianToDBFText(1721426), "00010101");
    EXPECT_EQ(DBFDate().JulianToDBFText(5373485), "        "); // past the calendar
}

TEST(DBFDate, PartsWeekdaysAndToday)
{
    Word y, m, d;
    // Offset 31 is 1 February, so offset 59 is 29 February in the leap year 1980.
    DBFDate().JulianToDate(Jan1st1980 + 59, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19800229);
    EXPECT_EQ(DBFDate().JulianDayOfWeek(Jan1st1980), 3); // a Tuesday
    // Weekdays count from Sunday = 1, and 6 January 1980 was a Sunday. The blank date 0 has no
    // weekday and gives 0.
    EXPECT_EQ(DBFDate().JulianDayOfWeek(Jan1st1980 + 5), 1);
    EXPECT_EQ(DBFDate().JulianDayOfWeek(0), 0);
    EXPECT_EQ(DBFDate().TodayJulian(), static_cast<Integer>(Date()) + 2415019);
    // 0.75 is 18:00. The time must be cut off, since rounding would land on 2 January.
    EXPECT_EQ(DBFDate().DateTimeToJulian(EncodeDate(1980, 1, 1) + 0.75), Jan1st1980);
    EXPECT_EQ(DBFDate().JulianToDateTime(Jan1st1980), EncodeDate(1980, 1, 1));
}

TEST(DBFDate, DisplayTextWidensTheYear)
{
    {
        DateFormatScope scope("dd.MM.yy", '.');
        EXPECT_EQ(DBFDate().JulianToDisplayText(Jan1st1980), "01.01.1980");
        // A blank date fills the ten characters that the widened dd.MM.yyyy takes.
        EXPECT_EQ(DBFDate().JulianToDisplayText(0), String(10, ' '));
    }
    {
        DateFormatScope scope("M/d/yyyy", '/');
        // The year is already four digits here and stays so; day and month get no padding.
        EXPECT_EQ(DBFDate().JulianToDisplayText(Jan1st1980 + 40), "2/10/1980");
    }
    {
        DateFormatScope scope("dd.MM.yy", '.');
        TjqDBFDate narrow;
        narrow.WideYear = false;
        EXPECT_EQ(narrow.JulianToDisplayText(Jan1st1980), "01.01.80");
    }
}

TEST(RecordCipher, OneCharacterPassword)
{
    const Byte plain[2] = {0x41, 0x42};
    Byte out[2];
    EXPECT_EQ(Encipher("c", plain, out, 2, cdEncipher), 1);
    // The key byte is the position ORed with the password letter: 0x41 ^ 0x63 = 0x22. At position
    // 1 the OR changes nothing, because 0x63 already has its lowest bit set.
    EXPECT_EQ(out[0], 0x41 ^ (0 | 'c'));
    EXPECT_EQ(out[1], 0x42 ^ (1 | 'c'));
    Byte back[2];
    // XOR with the same key bytes undoes itself, so here the direction shows only in the sign of
    // the result.
    EXPECT_EQ(Encipher("c", out, back, 2, cdDecipher), -1);
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0x42);
}

TEST(RecordCipher, RoundTripInPlaceAcrossThePositionWrap)
{
    // Longer than 256 bytes, so the position mask wraps; the password has a
    // Cyrillic letter (a byte above 127).
    String record;
    // The step 7 is odd, so the pattern runs through all 256 byte values, zero included. The
    // cipher therefore has to go by the length passed, not by a terminator.
    for (int i = 0; i < 700; ++i)
        record += static_cast<char>((i * 7 + 3) & 0xFF);
    String buffer = record;
    // Source and destination are the same buffer. The expected values need the password to arrive
    // as seven single-byte characters; a multibyte encoding would shift the letter positions.
    Encipher("Пароль7", buffer.data(), buffer.data(), static_cast<int>(buffer.size()), cdEncipher);
    EXPECT_NE(buffer, record);
    // Byte 300 uses position 300 mod 256 = 44 and password letter 300 mod 7 = 6 ('7');
    // byte 5 the letter 'ь' (0xFC).
    EXPECT_EQ(static_cast<Byte>(buffer[300]), static_cast<Byte>(record[300] ^ (44 | '7')));
    EXPECT_EQ(static_cast<Byte>(buffer[5]), static_cast<Byte>(record[5] ^ (5 | 0xFC)));
    Encipher("Пароль7", buffer.data(), buffer.data(), static_cast<int>(buffer.size()), cdDecipher);
    EXPECT_EQ(buffer, record);
    // The counter starts again at every call: two halves differ from one whole.
    String halves = record;
    Encipher("Пароль7", halves.data(), halves.data(), 350, cdEncipher);
    // 350 is a multiple of 7, so the password letters line up in both runs. Only the position
    // differs: byte 350 uses 0 here but 350 mod 256 = 94 in the whole run.
    Encipher("Пароль7", halves.data() + 350, halves.data() + 350, 350, cdEncipher);
    String whole = record;
    Encipher("Пароль7", whole.data(), whole.data(), 700, cdEncipher);
    EXPECT_EQ(halves.substr(0, 350), whole.substr(0, 350));
    EXPECT_NE(halves.substr(350), whole.substr(350));
}

TEST(RecordCipher, EmptyPasswordOnlyCopies)
{
    const char source[] = "plain";
    char destination[6] = {};
    // Length 6 takes the terminating zero along. The result 0 sets this case apart from the 1 and
    // -1 of a real password.
    EXPECT_EQ(Encipher("", source, destination, 6, cdEncipher), 0);
    EXPECT_STREQ(destination, "plain");
}

class TableAliases : public FileTestFolder {
protected:
    void TearDown() override
    {
        // The alias list is shared by the whole process, so entries read from a test file would
        // otherwise leak into later tests.
        ReadAliasConfiguration(); // back to the machine's own list
        FileTestFolder::TearDown();
    }
};

TEST_F(TableAliases, ReadsOnlyTheAliasSection)
{
    WriteFile("pelmira.cfg", "[Other]\r\nX=Y\r\n[Alias]\r\nDATA=C:\\tables\r\nARCH=D:\\old\\\r\n");
    ReadAliasConfiguration(Path("pelmira.cfg"));
    ASSERT_EQ(AliasList()->Count(), 2);
    EXPECT_EQ(AliasList()->Strings(0), "DATA=C:\\tables");
    EXPECT_EQ(ResolveTableDirectory("DATA"), "C:\\tables\\");
    // A directory that already ends in a backslash does not get a second one.
    EXPECT_EQ(ResolveTableDirectory("ARCH"), "D:\\old\\");
    EXPECT_EQ(ResolveTableDirectory("C:\\other"), "C:\\other\\"); // no alias: the name itself
    EXPECT_EQ(ResolveTableDirectory(""), "");

    // A missing file empties the list instead of keeping the earlier aliases, which other tests
    // use to start from zero.
    ReadAliasConfiguration(Path("missing.cfg"));
    EXPECT_EQ(AliasList()->Count(), 0);
}

TEST_F(TableAliases, ConfigurationLivesInTheWindowsDirectory)
{
    EXPECT_EQ(AliasConfigurationFile(), IncludeTrailingBackslash(WindowsDirectory()) + "pelmira.cfg");
}

TEST_F(TableAliases, DefaultDirectoryIsTheProgramFolder)
{
    // The zeroed buffer has one byte more than the size passed, so the path stays terminated.
    char exe[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    WriteFile("pelmira.cfg", "[Alias]\r\nDefault Directory=C:\\elsewhere\r\n");
    ReadAliasConfiguration(Path("pelmira.cfg"));
    // The reserved name wins over an entry of the same name in the file, and is matched without
    // regard to case.
    EXPECT_EQ(ResolveTableDirectory("Default Directory"), ExtractFilePath(exe));
    EXPECT_EQ(ResolveTableDirectory("default directory"), ExtractFilePath(exe));
}

TEST_F(TableAliases, NewNameLosesItsBackslashAndBecomesItsOwnAlias)
{
    ReadAliasConfiguration(Path("missing.cfg"));
    // The name is stored without its backslash, and resolving adds it again.
    EXPECT_EQ(AdoptDatabaseName("C:\\work\\"), "C:\\work");
    ASSERT_EQ(AliasList()->Count(), 1);
    EXPECT_EQ(AliasList()->Strings(0), "C:\\work=C:\\work");
    EXPECT_EQ(ResolveTableDirectory("C:\\work"), "C:\\work\\");
    // Known names and the default directory add nothing.
    EXPECT_EQ(AdoptDatabaseName("C:\\work"), "C:\\work");
    // The reserved name comes back unchanged; as a list entry it would raise the count checked
    // below to 2.
    EXPECT_EQ(AdoptDatabaseName("Default Directory"), "Default Directory");
    EXPECT_EQ(AliasList()->Count(), 1);
}
