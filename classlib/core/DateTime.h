#pragma once
// Dates and times of the class library.
//
// A TDateTime is a count of days since 1899-12-30; its fraction is the time
// of day. Before that day the integral part counts days back and the
// fraction is still the time of day: -1.25 is 1899-12-29 06:00.
//
// Routines that read or write text follow the settings they are given, or
// the global FormatSettings.
#include "Types.h"

struct TFormatSettings;

using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = HoursPerDay * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 (day 1) to 1899-12-30 (day 0 of TDateTime), less one.
inline constexpr int DateDelta = 693594;

// Days of each month, [leap year][month - 1].
extern const Word MonthDays[2][12];

// Same layout as the Win32 SYSTEMTIME record.
struct TSystemTime {
    Word wYear;
    Word wMonth;
    Word wDayOfWeek; // 0 = Sunday
    Word wDay;
    Word wHour;
    Word wMinute;
    Word wSecond;
    Word wMilliseconds;
};

// Calendar ----------------------------------------------------------------
bool IsLeapYear(Word year);
Word DaysInAMonth(Word year, Word month);

// Invalid parts raise EConvertError (SDateEncodeError / STimeEncodeError).
TDateTime EncodeDate(Word year, Word month, Word day);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);

void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day);
// Also gives the day of the week (1 = Sunday); returns whether the year is leap.
bool DecodeDateFully(TDateTime dt, Word& year, Word& month, Word& day, Word& dow);
void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
// Moves by whole months, keeping the time; the day is cut to the month's length.
TDateTime IncMonth(TDateTime dt, int months = 1);
// dt with its time of day replaced by that of newTime.
TDateTime ReplaceTime(TDateTime dt, TDateTime newTime);

// Clock (local time) ------------------------------------------------------
TDateTime Now();
TDateTime Date();
TDateTime Time();

TDateTime SystemTimeToDateTime(const TSystemTime& st);
void DateTimeToSystemTime(TDateTime dt, TSystemTime& st);

// DOS date and time packed in 32 bits (date in the high word), local time.
// Dates outside 1980..2107 give 0; an invalid packed value raises EConvertError.
int DateTimeToFileDate(TDateTime dt);
TDateTime FileDateToDateTime(int fileDate);

// Text ----------------------------------------------------------------------
// Format specifiers (letters in either case):
//   c       short date, then the long time unless the time is midnight
//   d dd    day; ddd dddd short/long day name; ddddd short date; dddddd long date
//   m mm    month (minutes right after h/hh); mmm mmmm short/long month name
//   yy yyyy year
//   h hh    hour (12-hour when an am/pm specifier follows); n nn minutes;
//   s ss    seconds; z zzz milliseconds; t tt short/long time
//   am/pm a/p  the marker in the case written; ampm the settings' markers
//   / :     the settings' date and time separators
//   '...' "..." literal text
// An empty format means "c".
String FormatDateTime(const String& format, TDateTime dt);
String FormatDateTime(const String& format, TDateTime dt, const TFormatSettings& settings);
void DateTimeToString(String& result, const String& format, TDateTime dt);
void DateTimeToString(String& result, const String& format, TDateTime dt, const TFormatSettings& settings);

String DateToStr(TDateTime dt);
String DateToStr(TDateTime dt, const TFormatSettings& settings);
String TimeToStr(TDateTime dt);
String TimeToStr(TDateTime dt, const TFormatSettings& settings);
// The date, and the long time when it is not midnight.
String DateTimeToStr(TDateTime dt);
String DateTimeToStr(TDateTime dt, const TFormatSettings& settings);

// Dates are read in the order of day, month and year of the short date format,
// separated by the date separator; a missing year is the current one, and a
// year of one or two digits falls in TwoDigitYearCenturyWindow. Times are
// hours[:minutes[:seconds[<decimal separator>milliseconds]]] with an optional
// AM/PM marker. Bad text raises EConvertError (SInvalidDate, SInvalidTime,
// SInvalidDateTime).
TDateTime StrToDate(const String& s);
TDateTime StrToDate(const String& s, const TFormatSettings& settings);
TDateTime StrToDateDef(const String& s, TDateTime def);
TDateTime StrToDateDef(const String& s, TDateTime def, const TFormatSettings& settings);
bool TryStrToDate(const String& s, TDateTime& value);
bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& settings);

TDateTime StrToTime(const String& s);
TDateTime StrToTime(const String& s, const TFormatSettings& settings);
TDateTime StrToTimeDef(const String& s, TDateTime def);
TDateTime StrToTimeDef(const String& s, TDateTime def, const TFormatSettings& settings);
bool TryStrToTime(const String& s, TDateTime& value);
bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& settings);

TDateTime StrToDateTime(const String& s);
TDateTime StrToDateTime(const String& s, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(const String& s, TDateTime def);
TDateTime StrToDateTimeDef(const String& s, TDateTime def, const TFormatSettings& settings);
bool TryStrToDateTime(const String& s, TDateTime& value);
bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings);
