/*
 * Converts between Julian day numbers, calendar dates, DBF text and TDateTime. A Julian number and
 * a TDateTime day differ by JulianOffset alone, and the calendar work is left to the class
 * library. JulianToDate is the range check for both text writers, which take a year of 0 as its
 * answer for no date. One shared converter serves the callers of DBFDate, made at unit start-up or
 * at the first call, whichever comes first.
 */
#include "dbase/jq6_date.h"

#include <cmath>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"

namespace {

TjqDBFDate* gDBFDate = nullptr;

// Days of the class library that it can decode: 0001-01-01 .. 9999-12-31.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

void InitializeDateUnit()
{
    // Repeated calls must keep the existing object, since DBFDate runs this each time and its
    // settings would otherwise be lost.
    if (!gDBFDate)
        gDBFDate = new TjqDBFDate();
}

void FinalizeDateUnit()
{
    FreeAndNil(gDBFDate);
}

const TUnitRegistration dateUnit("jq6_date", urDBase + 1, &InitializeDateUnit, &FinalizeDateUnit);

} // namespace

TjqDBFDate& DBFDate()
{
    InitializeDateUnit();
    return *gDBFDate;
}

void TjqDBFDate::JulianToDate(Integer julian, Word& year, Word& month, Word& day) const
{
    const double d = JulianToDateTime(julian);
    // With the default offset, Julian days 1721426 to 5373484 pass.
    if (julian <= 0 || d < FirstDay || d > LastDay) {
        year = month = day = 0;
        return;
    }
    DecodeDate(d, year, month, day);
}

Integer TjqDBFDate::TodayJulian() const
{
    return DateTimeToJulian(Date());
}

int TjqDBFDate::JulianDayOfWeek(Integer julian) const
{
    if (julian <= 0)
        return 0;
    return DayOfWeek(JulianToDateTime(julian));
}

String TjqDBFDate::JulianToDBFText(Integer julian) const
{
    Word y, m, d;
    JulianToDate(julian, y, m, d);
    if (y == 0)
        return String(8, ' ');
    return Format("%.4d%.2d%.2d", y, m, d);
}

String TjqDBFDate::JulianToDisplayText(Integer julian) const
{
    String format = UpperCase(FormatSettings.ShortDateFormat);
    // Pos counts from 1, so "DD.MM.YY" gives 7, and two insertions there make it "DD.MM.YYYY".
    const int firstY = Pos("Y", format);
    // A format without a year has no "Y" to widen: it is taken as it is
    // (widening it would insert for ever).
    if (WideYear && firstY > 0)
        while (Pos("YYYY", format) == 0)
            format.insert(static_cast<std::size_t>(Pos("Y", format) - 1), 1, 'Y');
    Word y, m, d;
    JulianToDate(julian, y, m, d);
    // The blanks match the widened format's length, not that of a formatted date.
    if (y == 0)
        return String(format.size(), ' ');
    return FormatDateTime(format, JulianToDateTime(julian));
}

Integer TjqDBFDate::DBFTextToJulian(const String& text) const
{
    const String trimmed = TrimRight(text);
    if (trimmed.empty() || text == "00000000")
        return 0;
    // Only trailing blanks were cut, so text with a leading blank goes to the locale conversion
    // below.
    bool digits = trimmed.size() == 8;
    for (char c : trimmed)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const Word y = static_cast<Word>(StrToInt(trimmed.substr(0, 4)));
        const Word m = static_cast<Word>(StrToInt(trimmed.substr(4, 2)));
        const Word d = static_cast<Word>(StrToInt(trimmed.substr(6, 2)));
        TDateTime date;
        // Eight digits that name no day (month 13, day 32) are no date, not
        // the class library's day 0.
        if (!TryEncodeDate(y, m, d, date))
            return 0;
        return DateTimeToJulian(date);
    }
    return DateTimeToJulian(StrToDate(Trim(text)));
}

Integer TjqDBFDate::DateTimeToJulian(TDateTime date) const
{
    // 45292.75 (18:00 on 1 January 2024) becomes 45292 + 2415019 = 2460311.
    return static_cast<Integer>(std::trunc(date)) + JulianOffset;
}
