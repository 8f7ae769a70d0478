/*
 * Exercises a date type that counts days from 1899-12-30 and keeps the time of day as a fraction,
 * from calendar arithmetic and packed file dates to formatting and parsing. Later cases build
 * their expected values with EncodeDate and EncodeDateTime, so the table of known day numbers
 * anchors them. Values with a time of day are mostly compared as whole milliseconds through
 * Millis, because such fractions are rarely exact in binary. Formatting and parsing use the
 * Russian and English settings built here or variants of them, except in the last test, which
 * follows the global settings.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "classlib/core/DateTime.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/WinApi.h"

namespace {

// Fixed settings, so that expected texts do not depend on the user's locale. Fields not assigned
// here keep their default-constructed values, among them TwoDigitYearCenturyWindow, on which the
// two-digit year cases depend.
TFormatSettings RussianSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "dd.MM.yyyy";
    // The quoted part is copied as it stands, so 2003-02-01 comes out as "1 Февраль 2003 г.", with
    // the month name exactly as it appears in the table below.
    fs.LongDateFormat = "d MMMM yyyy 'г.'";
    fs.ShortTimeFormat = "H:mm";
    fs.LongTimeFormat = "H:mm:ss";
    const char* shortMonths[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                   "июл", "авг", "сен", "окт", "ноя", "дек"};
    const char* longMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Sunday comes first, so an index here is one less than the DayOfWeek number: Saturday is 7
    // there and 6 here.
    const char* shortDays[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    const char* longDays[7] = {"воскресенье", "понедельник", "вторник", "среда",
                               "четверг",     "пятница",     "суббота"};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = shortMonths[i];
        fs.LongMonthNames[i] = longMonths[i];
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = shortDays[i];
        fs.LongDayNames[i] = longDays[i];
    }
    return fs;
}

TFormatSettings EnglishSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "M/d/yyyy";
    fs.LongDateFormat = "dddd, MMMM d, yyyy";
    // After an h, mm means minutes, and the AMPM marker switches to the 12-hour clock with the two
    // marker strings below: 21:05 prints as "9:05 PM".
    fs.ShortTimeFormat = "h:mm AMPM";
    fs.LongTimeFormat = "h:mm:ss AMPM";
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    const char* longMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    const char* longDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        fs.LongMonthNames[i] = longMonths[i];
        fs.ShortMonthNames[i] = String(longMonths[i], 3);
    }
    for (int i = 0; i < 7; ++i) {
        fs.LongDayNames[i] = longDays[i];
        fs.ShortDayNames[i] = String(longDays[i], 3);
    }
    return fs;
}

// Whole milliseconds compare exactly after rounding; doubles do not.
long long Millis(TDateTime dt) { return std::llround(dt * MSecsPerDay); }

// Runs call and checks that it raises EConvertError with exactly message.
template <class F>
void ExpectConvertError(F call, const String& message, const String& what)
{
    // A plain EXPECT_THROW would not give access to the message. Only EConvertError is caught, so
    // another kind of exception leaves this function and ends the test as a failure.
    try {
        call();
        ADD_FAILURE() << "no error for " << what;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, message) << what;
    }
}

// The conversion error text for text: "'<text>'<tail>".
String InvalidText(const char* text, const char* tail)
{
    // Only the opening quote is added here; the tail must bring the closing one, as in "' is not a
    // valid date".
    String m = "'";
    m += text;
    m += tail;
    return m;
}

Word ThisYear()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wYear;
}

} // namespace

TEST(DateTimeCalendar, KnownDayNumbers)
{
    struct Case {
        Word y, m, d;
        int serial, dow; // 1 = Sunday
    };
    // Day 0 is Saturday 1899-12-30. 1900-03-01 shows that 1900 is no leap year: January 1 is day
    // 2, and 31 + 28 days later is day 61. The Gregorian rules are carried back to year 1, so
    // dates before their introduction have no gap.
    const Case cases[] = {
        {1899, 12, 30, 0, 7},      {1899, 12, 31, 1, 1},     {1900, 1, 1, 2, 2},
        {1900, 3, 1, 61, 5},       {2000, 2, 29, 36585, 3},  {2003, 2, 1, 37653, 7},
        {2024, 2, 29, 45351, 5},   {1899, 12, 29, -1, 6},    {1752, 9, 14, -53797, 5},
        {1600, 2, 29, -109512, 3}, {1, 1, 1, -693593, 2},    {9999, 12, 31, 2958465, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        Word y, m, d, dow;
        bool leap = DecodeDateFully(c.serial, y, m, d, dow);
        EXPECT_EQ(y, c.y) << c.serial;
        EXPECT_EQ(m, c.m) << c.serial;
        EXPECT_EQ(d, c.d) << c.serial;
        EXPECT_EQ(dow, c.dow) << c.serial;
        // On negative days the fraction extends away from zero: -1.75 still belongs to day -1.
        // Rounding down would give day -2 and the wrong weekday, so the whole part must be cut
        // towards zero.
        EXPECT_EQ(DayOfWeek(c.serial < 0 ? c.serial - 0.75 : c.serial + 0.75), c.dow) << c.serial;
        EXPECT_EQ(leap, IsLeapYear(c.y));
    }
}

TEST(DateTimeCalendar, ConsecutiveDaysWalkTheCalendar)
{
    // Every day from 1582 to 2101 follows the one before it.
    TDateTime first = EncodeDate(1582, 1, 1), last = EncodeDate(2101, 1, 1);
    Word py, pm, pd;
    DecodeDate(first, py, pm, pd);
    // The range crosses day 0 and October 1582, where no days are dropped. It also takes in the
    // century years 1600 and 2000, which are leap years, and 1700, 1800, 1900 and 2100, which are
    // not.
    for (int n = static_cast<int>(first) + 1; n <= static_cast<int>(last); ++n) {
        Word y, m, d;
        DecodeDate(n, y, m, d);
        bool nextDay = y == py && m == pm && d == pd + 1;
        // A month may only end after its last day, so this also ties DecodeDate to DaysInAMonth:
        // March 1 follows February 28 in 1900, but February 29 in 2000.
        bool nextMonth = y == py && m == pm + 1 && d == 1 && pd == DaysInAMonth(py, pm);
        bool nextYear = y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31;
        // ASSERT stops at the first wrong day; with about 190,000 days in the loop, EXPECT could
        // report one mistake thousands of times.
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << "day " << n << " is " << y << "-" << m << "-" << d;
        ASSERT_EQ(EncodeDate(y, m, d), n);
        py = y, pm = m, pd = d;
    }
}

TEST(DateTimeCalendar, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2003));
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2003, 4), 30);
    EXPECT_EQ(DaysInAMonth(2003, 12), 31);
    // The first index is 1 for leap years and the second counts months from 0, so this is
    // February, whereas DaysInAMonth counts months from 1.
    EXPECT_EQ(MonthDays[1][1], 29);
}

TEST(DateTimeCalendar, InvalidPartsRaiseEncodeErrors)
{
    struct DateCase {
        Word y, m, d;
    };
    // Both 29 February cases fall in years without that day, and years 0 and 10000 lie just
    // outside the accepted range of 1 to 9999.
    const DateCase dates[] = {{2003, 2, 29}, {1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                              {2000, 4, 31}, {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const DateCase& c : dates) {
        // The value 123 is a marker: a failed TryEncodeDate must leave its output as it was.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(out, 123);
        ExpectConvertError([&] { EncodeDate(c.y, c.m, c.d); }, SysConst::SDateEncodeError,
                           std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    }

    struct TimeCase {
        Word h, n, s, ms;
    };
    // One part at a time is a single step over its limit. 24:00 is refused too, so the end of a
    // day can only be written as 0:00 of the next.
    const TimeCase times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const TimeCase& c : times) {
        TDateTime out;
        EXPECT_FALSE(TryEncodeTime(c.h, c.n, c.s, c.ms, out));
        ExpectConvertError([&] { EncodeTime(c.h, c.n, c.s, c.ms); }, SysConst::STimeEncodeError,
                           std::to_string(c.h) + ":" + std::to_string(c.n) + ":" + std::to_string(c.s) + "." +
                               std::to_string(c.ms));
    }
}

TEST(DateTimeCalendar, TimeOfDayAndNegativeDays)
{
    // Quarters of a day are exact in binary, so plain equality works here.
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);

    struct Case {
        Word y, mo, d, h, mi, s, ms;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 18, 0, 0, 0, 0.75},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},    // days back, time still forward
        {1899, 12, 28, 18, 0, 0, 0, -2.75},
        {1899, 12, 31, 23, 59, 59, 999, 1 + (MSecsPerDay - 1.0) / MSecsPerDay},
        {1600, 2, 29, 12, 30, 15, 250, -109512 - (12 * 3600000 + 30 * 60000 + 15250) / double(MSecsPerDay)},
        {2003, 2, 1, 9, 5, 7, 45, 37653 + (9 * 3600000 + 5 * 60000 + 7045) / double(MSecsPerDay)},
    };
    for (const Case& c : cases) {
        // Before day 0 the time is subtracted from the day number: 1899-12-28 is day -2 and 18:00
        // is 0.75, which gives -2.75 and not -1.25.
        TDateTime dt = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        EXPECT_EQ(Millis(dt), Millis(c.value)) << c.y << "-" << c.mo << "-" << c.d;
        Word y, mo, d, h, mi, s, ms;
        // Decoding starts from the value in the table, not from dt, so that a mistake in encoding
        // cannot cancel a matching one in decoding.
        DecodeDateTime(c.value, y, mo, d, h, mi, s, ms);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the commas inside the braces.
        EXPECT_EQ((std::array<Word, 7>{y, mo, d, h, mi, s, ms}),
                  (std::array<Word, 7>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}))
            << "decoding " << c.value;
    }

    // Just short of midnight rounds to the next day, date and time alike.
    Word y, mo, d, h, mi, s, ms;
    // 0.4 ms before midnight rounds to 86,400,000 ms, a full day that no clock time can show, so
    // one day has to be carried into the date. Rounding date and time separately could give
    // February 1 at 0:00.
    DecodeDateTime(37653 + (MSecsPerDay - 0.4) / MSecsPerDay, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array<Word, 7>{y, mo, d, h, mi, s, ms}), (std::array<Word, 7>{2003, 2, 2, 0, 0, 0, 0}));
}

TEST(DateTimeCalendar, IncMonthCutsTheDayAndKeepsTheTime)
{
    struct Case {
        Word y, m, d;
        int months;
        Word ey, em, ed;
    };
    // The day is cut to the length of the target month, so January 31 becomes February 28 or 29.
    // Months carry over years in both directions: 13 months back from January 2003 is December
    // 2001.
    const Case cases[] = {
        {2003, 1, 31, 1, 2003, 2, 28},  {2004, 1, 31, 1, 2004, 2, 29},  {2003, 3, 31, -1, 2003, 2, 28},
        {2003, 12, 15, 1, 2004, 1, 15}, {2003, 1, 15, -13, 2001, 12, 15}, {2003, 5, 10, 0, 2003, 5, 10},
        {1899, 12, 29, 1, 1900, 1, 29},
        {1900, 1, 29, -1, 1899, 12, 29}, // into negative days: the time still counts forward
    };
    for (const Case& c : cases) {
        TDateTime in = EncodeDateTime(c.y, c.m, c.d, 12, 30, 0, 0);
        TDateTime expected = EncodeDateTime(c.ey, c.em, c.ed, 12, 30, 0, 0);
        EXPECT_EQ(Millis(IncMonth(in, c.months)), Millis(expected))
            << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
    }
    // One month further is year 10000, which is out of range and raises instead of wrapping.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateTimeClock, SystemTimeAndFileDates)
{
    TDateTime dt = EncodeDateTime(2003, 2, 1, 13, 45, 31, 250);
    TSystemTime st{};
    DateTimeToSystemTime(dt, st);
    EXPECT_EQ(st.wYear, 2003);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 1);
    // SYSTEMTIME counts weekdays from 0, so this is one less than the 7 that DayOfWeek gives for
    // the same date.
    EXPECT_EQ(st.wDayOfWeek, 6); // Saturday, counted from Sunday = 0
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 45);
    EXPECT_EQ(st.wSecond, 31);
    EXPECT_EQ(st.wMilliseconds, 250);
    EXPECT_EQ(Millis(SystemTimeToDateTime(st)), Millis(dt));

    // 2003-02-01 13:45:31 packs as year 23, month 2, day 1, 13:45, 15 two-second units.
    const int packed = (23 << 25) | (2 << 21) | (1 << 16) | (13 << 11) | (45 << 5) | 15;
    EXPECT_EQ(DateTimeToFileDate(dt), packed);
    // The packed form counts seconds in twos, so 31 seconds are stored as 15 units and come back
    // as 30; the 250 ms are lost as well.
    EXPECT_EQ(Millis(FileDateToDateTime(packed)), Millis(EncodeDateTime(2003, 2, 1, 13, 45, 30, 0)));
    // Packed years count from 1980, so an earlier date has no packed form and gives 0 instead of
    // an exception.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
    // The top year bit set: a negative int that still decodes.
    EXPECT_EQ(Millis(FileDateToDateTime(DateTimeToFileDate(EncodeDate(2107, 12, 31)))),
              Millis(EncodeDate(2107, 12, 31)));
    EXPECT_THROW(FileDateToDateTime(0), EConvertError); // month 0

    TDateTime now = Now();
    EXPECT_GE(now, Date());
    EXPECT_LT(now, Date() + 1 + 1.0 / SecsPerDay); // allows for a midnight between the calls
    EXPECT_GE(Time(), 0);
    EXPECT_LT(Time(), 1);
}

TEST(DateTimeFormat, SpecifiersUnderExplicitSettings)
{
    const TFormatSettings ru = RussianSettings();
    const TFormatSettings en = EnglishSettings();
    // Day 1, month 2, hour 9, minute 5 and second 7 all differ, so the output shows which part a
    // specifier picked, above all whether an m was read as month or minutes.
    const TDateTime morning = EncodeDateTime(2003, 2, 1, 9, 5, 7, 45); // a Saturday
    const TDateTime evening = EncodeDateTime(2003, 2, 1, 21, 5, 7, 0);
    // At midnight "c" leaves the time out altogether, and the 12-hour clock must show hour 0 as
    // 12.
    const TDateTime midnight = EncodeDate(2003, 2, 1);
    const TDateTime noon = EncodeDateTime(2003, 2, 1, 12, 0, 0, 0);

    struct Case {
        const char* format;
        TDateTime dt;
        const TFormatSettings* fs;
        String expected;
    };
    // Repeating a letter selects a longer form: d is the bare number, dd is padded, ddd and dddd
    // are names, ddddd and dddddd are the settings' short and long date. Specifiers work in either
    // letter case, and an empty format acts as "c". A doubled quote is no escape: 'it''s' is two
    // quoted pieces side by side and gives its.
    const Case cases[] = {
        {"d", morning, &ru, "1"},
        {"dd", morning, &ru, "01"},
        {"ddd", morning, &ru, "Сб"},
        {"dddd", morning, &ru, "суббота"},
        {"ddddd", morning, &ru, "01.02.2003"},
        {"dddddd", morning, &ru, "1 Февраль 2003 г."},
        {"m", morning, &ru, "2"},
        {"mm", morning, &ru, "02"},
        {"mmm", morning, &ru, "фев"},
        {"mmmm", morning, &ru, "Февраль"},
        {"yy", morning, &ru, "03"},
        {"yyyy", morning, &ru, "2003"},
        {"h", morning, &ru, "9"},
        {"hh", morning, &ru, "09"},
        {"n", morning, &ru, "5"},
        {"nn", morning, &ru, "05"},
        {"s", morning, &ru, "7"},
        {"ss", morning, &ru, "07"},
        {"z", morning, &ru, "45"},
        {"zzz", morning, &ru, "045"},
        {"t", morning, &ru, "9:05"},
        {"tt", morning, &ru, "9:05:07"},
        {"c", morning, &ru, "01.02.2003 9:05:07"},
        {"c", midnight, &ru, "01.02.2003"},
        {"", morning, &ru, "01.02.2003 9:05:07"},
        // m after h is minutes, also across separators and quoted text ...
        {"hh:mm", morning, &ru, "09:05"},
        {"h 'x' m", morning, &ru, "9 x 5"},
        // ... but not after another letter or when a date part comes between.
        {"h x m", morning, &ru, "9 x 2"},
        {"hh dd mm", morning, &ru, "09 01 02"},
        {"yyyy-mm-dd", morning, &ru, "2003-02-01"},
        {"DD.MM.YYYY HH:NN:SS", morning, &ru, "01.02.2003 09:05:07"},
        // '/' and ':' are the settings' separators.
        {"mm/dd/yy", morning, &ru, "02.01.03"},
        {"hh:nn", morning, &en, "09:05"},
        {"mm/dd/yy", morning, &en, "02/01/03"},
        // Quoted text is copied, quotes of the other kind inside it too.
        {"'dd' \"mm\" 'it''s'", morning, &ru, "dd mm its"},
        {"\"d'm\"", morning, &ru, "d'm"},
        // 12-hour clock when a marker follows; the marker keeps the format's case.
        {"h:nn am/pm", morning, &ru, "9:05 am"},
        {"h:nn AM/PM", evening, &ru, "9:05 PM"},
        {"hh a/p", evening, &ru, "09 p"},
        {"h ampm", evening, &en, "9 PM"},
        {"h am/pm", midnight, &ru, "12 am"},
        {"h am/pm", noon, &ru, "12 pm"},
        {"hh", evening, &ru, "21"},
        {"t", evening, &en, "9:05 PM"},
        {"dddd, mmmm d", morning, &en, "Saturday, February 1"},
        {"c", evening, &en, "2/1/2003 9:05:07 PM"},
        // Negative days: the time of day still reads forward.
        {"dd.mm.yyyy hh:nn", -1.25, &ru, "29.12.1899 06:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.dt, *c.fs), c.expected) << "format [" << c.format << "]";

    String out;
    DateTimeToString(out, "yyyy", morning, ru);
    EXPECT_EQ(out, "2003");
}

TEST(DateTimeFormat, DateTimeAndTimeToStr)
{
    const TFormatSettings ru = RussianSettings();
    const TFormatSettings en = EnglishSettings();
    const TDateTime dt = EncodeDateTime(2003, 2, 1, 13, 5, 7, 0);
    EXPECT_EQ(DateToStr(dt, ru), "01.02.2003");
    // Each routine uses only its part of the value: DateToStr ignores the time, and TimeToStr
    // ignores the date and writes the long time format, seconds included.
    EXPECT_EQ(TimeToStr(dt, ru), "13:05:07");
    EXPECT_EQ(DateTimeToStr(dt, ru), "01.02.2003 13:05:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2003, 2, 1), ru), "01.02.2003");
    EXPECT_EQ(DateToStr(dt, en), "2/1/2003");
    EXPECT_EQ(TimeToStr(dt, en), "1:05:07 PM");
    EXPECT_EQ(DateTimeToStr(dt, en), "2/1/2003 1:05:07 PM");
}

TEST(DateTimeParse, GoodDates)
{
    const TFormatSettings ru = RussianSettings();
    const TFormatSettings en = EnglishSettings();
    TFormatSettings iso = RussianSettings();
    // The short date format decides the order of the parts when parsing: 2/1/2003 is February 1
    // under the English month-first pattern, while this one puts the year first.
    iso.ShortDateFormat = "yyyy-MM-dd";
    iso.DateSeparator = '-';
    TFormatSettings noWindow = RussianSettings();
    // A window of 0 turns the sliding window off; the case using it expects 05 to be read as 2005.
    noWindow.TwoDigitYearCenturyWindow = 0;

    struct Case {
        const char* text;
        const TFormatSettings* fs;
        Word y, m, d;
    };
    const Case cases[] = {
        {"01.02.2003", &ru, 2003, 2, 1},
        {" 1 . 2 . 2003 ", &ru, 2003, 2, 1},
        {"29.02.2004", &ru, 2004, 2, 29},
        {"30.12.1899", &ru, 1899, 12, 30},
        {"1.1.1", &ru, 2001, 1, 1},
        {"0001.02.0003", &ru, 3, 2, 1}, // four digits written: year 3, outside the window
        // Two-digit years fall in the 50-year window around now.
        {"1.2.03", &ru, 2003, 2, 1},
        {"1.2.99", &ru, 1999, 2, 1},
        {"1.2.05", &noWindow, 2005, 2, 1},
        {"2/1/2003", &en, 2003, 2, 1},
        {"12/31/99", &en, 1999, 12, 31},
        {"2003-02-01", &iso, 2003, 2, 1},
    };
    for (const Case& c : cases) {
        // No expected date has day number -1, so an output left unset would be noticed. Day 0
        // would not do, as 30.12.1899 is among the cases.
        TDateTime dt = -1;
        ASSERT_TRUE(TryStrToDate(c.text, dt, *c.fs)) << c.text;
        EXPECT_EQ(dt, EncodeDate(c.y, c.m, c.d)) << c.text;
        EXPECT_EQ(StrToDate(c.text, *c.fs), dt) << c.text;
    }

    // A missing year is this year.
    EXPECT_EQ(StrToDate("01.02", ru), EncodeDate(ThisYear(), 2, 1));
    EXPECT_EQ(StrToDate("2/1", en), EncodeDate(ThisYear(), 2, 1));
    // With the year missing, the other parts keep their order from the pattern, so this is month
    // and then day.
    EXPECT_EQ(StrToDate("02-01", iso), EncodeDate(ThisYear(), 2, 1));
}

TEST(DateTimeParse, BadDatesRaiseWithTheText)
{
    const TFormatSettings ru = RussianSettings();
    // A date needs at least two parts and the settings' own separator. StrToDate also refuses a
    // time after the date, which StrToDateTime accepts.
    const char* bad[] = {"", "abc", "01", "01.", "32.01.2003", "29.02.2003", "01.13.2003", "01/02/2003",
                         "01.02.2003x", "1..2003", "01.02.2003 10:00", "00.01.2003", "1.2.12345"};
    for (const char* text : bad) {
        // 7 is both the marker for an untouched output and the default passed to StrToDateDef.
        TDateTime dt = 7;
        EXPECT_FALSE(TryStrToDate(text, dt, ru)) << text;
        EXPECT_EQ(dt, 7) << text;
        EXPECT_EQ(StrToDateDef(text, 7, ru), 7) << text;
        ExpectConvertError([&] { StrToDate(text, ru); }, InvalidText(text, "' is not a valid date"), text);
    }
}

TEST(DateTimeParse, Times)
{
    const TFormatSettings ru = RussianSettings();
    const TFormatSettings en = EnglishSettings();
    struct Case {
        const char* text;
        const TFormatSettings* fs;
        Word h, m, s, ms;
    };
    // An hour alone is a valid time, unlike a day alone for dates. The digits after the decimal
    // separator are a count of milliseconds, not a decimal fraction: "07.5" is 7 s and 5 ms, not
    // 500 ms. The marker may stand before the time or be shortened to one letter, and 12 AM is
    // hour 0.
    const Case good[] = {
        {"9:05", &ru, 9, 5, 0, 0},          {"09:05:07", &ru, 9, 5, 7, 0},  {"9:05:07,045", &ru, 9, 5, 7, 45},
        {" 9 : 05 ", &ru, 9, 5, 0, 0},       {"9", &ru, 9, 0, 0, 0},          {"23:59:59", &ru, 23, 59, 59, 0},
        {"1:05 PM", &en, 13, 5, 0, 0},      {"1:05 pm", &en, 13, 5, 0, 0},  {"12:00 AM", &en, 0, 0, 0, 0},
        {"12:30 PM", &en, 12, 30, 0, 0},    {"9:05:07.5 a", &en, 9, 5, 7, 5}, {"PM 3:00", &en, 15, 0, 0, 0},
    };
    for (const Case& c : good) {
        TDateTime t = -1;
        ASSERT_TRUE(TryStrToTime(c.text, t, *c.fs)) << c.text;
        EXPECT_EQ(Millis(t), Millis(EncodeTime(c.h, c.m, c.s, c.ms))) << c.text;
    }

    // With a marker the hour must lie between 1 and 12, so 13:00 PM and 0:30 AM fail although both
    // hours are valid on the 24-hour clock.
    const char* bad[] = {"", "x", "25:00", "9:60", "9:05:60", "9:", "13:00 PM", "0:30 AM", "9:05 9"};
    for (const char* text : bad) {
        TDateTime t = 7;
        EXPECT_FALSE(TryStrToTime(text, t, en)) << text;
        EXPECT_EQ(StrToTimeDef(text, 7, en), 7) << text;
        ExpectConvertError([&] { StrToTime(text, en); }, InvalidText(text, "' is not a valid time"), text);
    }
}

TEST(DateTimeParse, DatesWithTimes)
{
    const TFormatSettings ru = RussianSettings();
    const TFormatSettings en = EnglishSettings();
    EXPECT_EQ(Millis(StrToDateTime("01.02.2003 9:05:07", ru)), Millis(EncodeDateTime(2003, 2, 1, 9, 5, 7, 0)));
    EXPECT_EQ(StrToDateTime("01.02.2003", ru), EncodeDate(2003, 2, 1));
    // A time without a date is accepted and stays on day 0, so the result is the bare fraction.
    EXPECT_EQ(Millis(StrToDateTime("9:05", ru)), Millis(EncodeTime(9, 5, 0, 0)));
    EXPECT_EQ(Millis(StrToDateTime("29.12.1899 6:00", ru)), Millis(-1.25));
    EXPECT_EQ(Millis(StrToDateTime("2/1/2003 1:05 PM", en)), Millis(EncodeDateTime(2003, 2, 1, 13, 5, 0, 0)));

    // What DateTimeToStr writes, StrToDateTime reads back.
    const TDateTime samples[] = {EncodeDateTime(2003, 2, 1, 13, 5, 7, 0), EncodeDate(2024, 2, 29),
                                 EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), EncodeDateTime(2010, 7, 4, 0, 0, 1, 0)};
    for (TDateTime dt : samples) {
        EXPECT_EQ(Millis(StrToDateTime(DateTimeToStr(dt, ru), ru)), Millis(dt)) << DateTimeToStr(dt, ru);
        EXPECT_EQ(Millis(StrToDateTime(DateTimeToStr(dt, en), en)), Millis(dt)) << DateTimeToStr(dt, en);
    }

    // One bad half makes the whole text invalid, and the message quotes the full text, not just
    // the half that failed.
    const char* bad[] = {"01.02.2003 25:00", "01.02.2003 x", "x 9:00", ""};
    for (const char* text : bad) {
        EXPECT_EQ(StrToDateTimeDef(text, 7, ru), 7) << text;
        ExpectConvertError([&] { StrToDateTime(text, ru); }, InvalidText(text, "' is not a valid date and time"), text);
    }
}

// The plain routines follow the global settings, read from the running locale.
TEST(DateTimeLocale, DateToStrFollowsTheUserLocale)
{
    const TDateTime dt = EncodeDate(2003, 2, 1);
    // The calls below take no settings, so the expected text has to be chosen by the machine's
    // language. For other languages GTEST_SKIP leaves the test before the checks run.
    const LANGID lang = PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID()));
    String expected;
    if (lang == LANG_RUSSIAN)
        expected = "01.02.2003";
    else if (lang == LANG_ENGLISH)
        expected = "2/1/2003";
    else
        GTEST_SKIP() << "no expectation for language " << lang;
    EXPECT_EQ(DateToStr(dt), expected);
    EXPECT_EQ(StrToDate(expected), dt);
    // dt has no time of day, so DateTimeToStr must give the date alone.
    EXPECT_EQ(DateTimeToStr(dt), expected);
}
