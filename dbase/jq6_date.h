#pragma once
// Dates of the dBase engine: Julian day numbers (32-bit, 0 and less mean no
// date), the DBF date text "yyyymmdd" and the class library's TDateTime.
#include "classlib/core/DateTime.h"
#include "classlib/core/Types.h"

class TjqDBFDate : public TObject {
public:
    TjqDBFDate() = default;

    // Widen two-digit years of the display format to four.
    bool WideYear = true;
    // Julian day number of the class library's day 0 (30 December 1899).
    Integer JulianOffset = 2415019;

    void JulianToDate(Integer julian, Word& year, Word& month, Word& day) const;
    Integer TodayJulian() const;
    // 1 Sunday .. 7 Saturday; 0 for no date.
    int JulianDayOfWeek(Integer julian) const;
    // "yyyymmdd", or 8 blanks for no date.
    String JulianToDBFText(Integer julian) const;
    // The short date format (upper-cased, years widened); blanks for no date.
    String JulianToDisplayText(Integer julian) const;
    // Blank, empty, "00000000" and eight digits that are no date give 0; other
    // text is read by the locale date conversion (EConvertError when it cannot).
    Integer DBFTextToJulian(const String& text) const;

    TDateTime JulianToDateTime(Integer julian) const { return static_cast<TDateTime>(julian - JulianOffset); }
    // Whole days; the time of day is dropped.
    Integer DateTimeToJulian(TDateTime date) const;
};

// The engine's one date converter, made at start-up (unit "jq6_date").
TjqDBFDate& DBFDate();
