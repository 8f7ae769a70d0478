/*
 * Converts TDateTime values to and from calendar fields, system and DOS times, and text. A
 * TDateTime is a count of days from 1899-12-30 with the time of day as its fraction. Decoding and
 * formatting split the value through ToTimeStamp, so they agree on rounding; encoding goes through
 * TryEncodeDate and TryEncodeTime, which do the range checks. DateFormatter turns a value into
 * text by walking a format string, and Scanner reads text back with a cursor that moves over the
 * input. Overloads without a settings argument pass the global FormatSettings.
 */
#include "classlib/core/DateTime.h"

#include <cmath>
#include <cstdlib>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Rounding.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

// Compares the sizes only, not the order of the fields; Now copies the fields by name.
static_assert(sizeof(TSystemTime) == sizeof(SYSTEMTIME), "TSystemTime mirrors SYSTEMTIME");

// Row 0 is a common year and row 1 a leap year; the month index starts at 0 for January.
const Word MonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

namespace {

// A TDateTime split into whole days and milliseconds. `date` counts days
// with 0001-01-01 as day 1; `time` is 0..MSecsPerDay-1. Rounding to the
// millisecond happens once, here, so that 23:59:59.9999 becomes the next day
// consistently for the date and the time.
struct TimeStamp {
    int date;
    int time;
};

// Beyond 9999-12-31 no date is valid; keeps the conversion to integers defined.
constexpr double MaxDateTime = 2958466.0;

TimeStamp ToTimeStamp(TDateTime dt)
{
    // Date 0 lies below day 1, so DayToDate reports it as year 0. The test must come before the
    // cast, since converting NaN or a huge double to an integer is undefined.
    if (!std::isfinite(dt) || std::fabs(dt) > MaxDateTime + 1)
        return {0, 0};
    // Division and remainder both truncate toward zero, and the absolute value keeps the time
    // positive. For -1.25 the total is -108000000 ms, which gives day -1 and 21600000 ms: 06:00 on
    // 1899-12-29, not 18:00 on the day before.
    Int64 ms = static_cast<Int64>(RoundHalfEven(dt * MSecsPerDay));
    return {static_cast<int>(ms / MSecsPerDay) + DateDelta, static_cast<int>(std::llabs(ms % MSecsPerDay))};
}

// Before 1899-12-30 the time of day is subtracted: the fraction stays the time.
TDateTime FromParts(int days, int msecs)
{
    // The inverse of the split in ToTimeStamp: day -1 with 21600000 ms gives -1 - 0.25 = -1.25.
    // Adding instead would give -0.75, which decodes as 18:00 on day 0.
    double t = static_cast<double>(msecs) / MSecsPerDay;
    return days < 0 ? days - t : days + t;
}

// Day number (0001-01-01 = 1) to a calendar date; year 0 when out of range.
void DayToDate(int dayNumber, Word& year, Word& month, Word& day)
{
    // Days in 1, 4, 100 and 400 years. A century has one leap day fewer than 25 four-year groups,
    // and a 400-year cycle gets one back.
    constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    if (dayNumber <= 0 || dayNumber > DateDelta + static_cast<int>(MaxDateTime)) {
        year = month = day = 0;
        return;
    }
    // Peels off 400-year, 100-year, 4-year and 1-year blocks from a zero-based day count. Day
    // 146097 gives t = 146096; the century quotient is 4 and is set back to 3, leaving 36524. That
    // holds 24 four-year groups and 1460 days, whose year quotient 4 is again set back to 3,
    // leaving 365. The year is 1 + 300 + 96 + 3 = 400, and day index 365 of that leap year is
    // December 31.
    int t = dayNumber - 1;
    int y = 1 + (t / D400) * 400;
    t %= D400;
    int i = t / D100;
    t %= D100;
    // The cycle's extra day makes the quotient 4 although the centuries run from 0 to 3; without
    // the step back the day would land in the next cycle's first year.
    if (i == 4) { // the last day of a 400-year cycle
        --i;
        t += D100;
    }
    y += i * 100;
    y += (t / D4) * 4;
    t %= D4;
    i = t / D1;
    t %= D1;
    if (i == 4) { // the leap day closing a 4-year cycle
        --i;
        t += D1;
    }
    y += i;
    const Word* days = MonthDays[IsLeapYear(static_cast<Word>(y)) ? 1 : 0];
    int m = 0;
    // Stops within the twelve entries because t is at most 364, or 365 in a leap year only.
    while (t >= days[m])
        t -= days[m++];
    year = static_cast<Word>(y);
    month = static_cast<Word>(m + 1);
    day = static_cast<Word>(t + 1);
}

// Puts the text in place of the first "%s"; a message without one comes back unchanged.
String WithText(const char* message, const String& text)
{
    String r = message;
    String::size_type at = r.find("%s");
    if (at != String::npos)
        r.replace(at, 2, text);
    return r;
}

Word CurrentYear()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wYear;
}

// Pads with zeros on the left but never cuts: Digits(5, 2) is "05" and Digits(123, 2) stays "123".
String Digits(int value, int width)
{
    String r = std::to_string(value);
    if (static_cast<int>(r.size()) < width)
        r.insert(0, static_cast<std::size_t>(width) - r.size(), '0');
    return r;
}

// Changes ASCII letters only, whatever the locale, so bytes above 127 in a format pass through
// untouched.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Compares without regard to ASCII case and fails, rather than reading on, when s ends before the
// pattern does.
bool StartsWithText(const String& s, std::size_t at, const char* what)
{
    for (std::size_t k = 0; what[k] != '\0'; ++k)
        if (at + k >= s.size() || Upper(s[at + k]) != Upper(what[k]))
            return false;
    return true;
}

// Formatting ----------------------------------------------------------------

class DateFormatter {
public:
    // Keeps a reference to the settings, so they must outlive the formatter. The value is split
    // once, and nested formats use the same fields.
    DateFormatter(TDateTime dt, const TFormatSettings& fs) : fs_(fs)
    {
        TimeStamp ts = ToTimeStamp(dt);
        DayToDate(ts.date, year_, month_, day_);
        // Sunday is 1: day number 1, a Monday, gives 1 % 7 + 1 = 2. An invalid date falls back to
        // 1 so that dow_ - 1 remains a valid index into the day names.
        dow_ = ts.date > 0 ? ts.date % 7 + 1 : 1;
        hour_ = ts.time / 3600000;
        min_ = ts.time / 60000 % 60;
        sec_ = ts.time / 1000 % 60;
        msec_ = ts.time % 1000;
    }

    // Nested formats (a short date format inside "c") go two levels deep at
    // most, so a format that names itself cannot recurse without end.
    void Append(const String& fmt, int level)
    {
        // The last letter token seen at this nesting level; separators and quoted text leave it
        // alone, so the "mm" in "hh:mm" still counts as following the hour.
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < fmt.size()) {
            const char c = fmt[i];
            char token = Upper(c);
            if (token >= 'A' && token <= 'Z') {
                // An "m" right after an hour means minutes. The token then becomes N, so a later
                // "m" is a month again: in "hh:mm mm" the second group is the month.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            // Each branch has to move i forward, directly or through Run or AppendMarker, or the
            // loop would not end.
            switch (token) {
            case 'Y': {
                int n = Run(fmt, i);
                // One or two letters give the year within its century, three or more the full
                // year: 1999 is "99" or "1999", and year 5 is "05" or "0005".
                out_ += n <= 2 ? Digits(year_ % 100, 2) : Digits(year_, 4);
                break;
            }
            case 'M': {
                int n = Run(fmt, i);
                // Run lengths 1 and 2 double as the minimum width, so March is "3" or "03". An
                // invalid date has month 0, which has no name, so the name forms then add nothing.
                if (n <= 2)
                    out_ += Digits(month_, n);
                else if (month_ >= 1)
                    out_ += n == 3 ? fs_.ShortMonthNames[month_ - 1] : fs_.LongMonthNames[month_ - 1];
                break;
            }
            case 'D': {
                int n = Run(fmt, i);
                // One or two letters give the day number, three or four the day name, five the
                // short date format and six or more the long one. At level 2 the last two add
                // nothing.
                if (n <= 2)
                    out_ += Digits(day_, n);
                else if (n == 3)
                    out_ += fs_.ShortDayNames[dow_ - 1];
                else if (n == 4)
                    out_ += fs_.LongDayNames[dow_ - 1];
                else if (level < 2)
                    Append(n == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                // Looks only at the format being walked, so a marker in an enclosing format does
                // not change the hour of a nested one.
                bool twelve = Uses12Hour(fmt, i);
                int n = Run(fmt, i);
                int h = hour_;
                if (twelve) {
                    // Hour 0 shows as 12, hour 12 stays 12 and hour 13 becomes 1.
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out_ += Digits(h, n == 1 ? 1 : 2);
                break;
            }
            case 'N':
                out_ += Digits(min_, Run(fmt, i) == 1 ? 1 : 2);
                break;
            case 'S':
                out_ += Digits(sec_, Run(fmt, i) == 1 ? 1 : 2);
                break;
            case 'Z':
                // A single "z" is unpadded and a longer run has three digits: 5 ms is "5" or
                // "005".
                out_ += Digits(msec_, Run(fmt, i) == 1 ? 1 : 3);
                break;
            case 'T': {
                int n = Run(fmt, i);
                if (level < 2)
                    Append(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
                break;
            }
            case 'C':
                Run(fmt, i);
                if (level < 2) {
                    Append(fs_.ShortDateFormat, level + 1);
                    // Midnight leaves the time out. Milliseconds are not looked at, so
                    // 00:00:00.500 also shows the date alone.
                    if (hour_ != 0 || min_ != 0 || sec_ != 0) {
                        out_ += ' ';
                        Append(fs_.LongTimeFormat, level + 1);
                    }
                }
                break;
            case 'A':
                AppendMarker(fmt, i);
                break;
            case '/':
                // A NUL separator means none is wanted, so nothing is written in place of the
                // slash.
                if (fs_.DateSeparator != '\0')
                    out_ += fs_.DateSeparator;
                ++i;
                break;
            case ':':
                if (fs_.TimeSeparator != '\0')
                    out_ += fs_.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                // The literal ends at the next quote of the same kind, so the other kind can stand
                // inside it. Without a closing quote it runs to the end of the format, and i must
                // then stop at the size rather than go one past it.
                std::size_t end = fmt.find(c, i + 1);
                if (end == String::npos)
                    end = fmt.size();
                out_.append(fmt, i + 1, end - i - 1);
                i = end < fmt.size() ? end + 1 : end;
                break;
            }
            default:
                out_ += c;
                ++i;
                break;
            }
        }
    }

    const String& Result() const { return out_; }

private:
    // Length of the run of the letter at i (either case); moves i past it.
    static int Run(const String& fmt, std::size_t& i)
    {
        // Case does not break a run, so "Yyyy" counts as four.
        char letter = Upper(fmt[i]);
        int n = 0;
        while (i < fmt.size() && Upper(fmt[i]) == letter) {
            ++i;
            ++n;
        }
        return n;
    }

    // An am/pm marker anywhere after the hour (outside quotes) means a 12-hour clock.
    static bool Uses12Hour(const String& fmt, std::size_t from)
    {
        for (std::size_t i = from; i < fmt.size(); ++i) {
            char c = fmt[i];
            if (c == '\'' || c == '"') {
                std::size_t end = fmt.find(c, i + 1);
                // An unclosed quote makes the rest of the format literal text, so no marker can
                // follow.
                if (end == String::npos)
                    return false;
                i = end;
            } else if (StartsWithText(fmt, i, "am/pm") || StartsWithText(fmt, i, "a/p") ||
                       StartsWithText(fmt, i, "ampm")) {
                return true;
            }
        }
        return false;
    }

    void AppendMarker(const String& fmt, std::size_t& i)
    {
        // Called with i on an "a" or "A". "am/pm" and "a/p" copy letters from the format itself,
        // "ampm" takes the settings' strings, and any other "a" is written as it stands.
        const bool pm = hour_ >= 12;
        if (StartsWithText(fmt, i, "am/pm")) {
            out_.append(fmt, pm ? i + 3 : i, 2); // in the case the format writes it
            i += 5;
        } else if (StartsWithText(fmt, i, "a/p")) {
            out_ += fmt[pm ? i + 2 : i];
            i += 3;
        } else if (StartsWithText(fmt, i, "ampm")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            i += 4;
        } else {
            out_ += fmt[i++];
        }
    }

    const TFormatSettings& fs_;
    Word year_ = 0, month_ = 0, day_ = 0;
    int dow_ = 1, hour_ = 0, min_ = 0, sec_ = 0, msec_ = 0;
    String out_;
};

// Parsing -------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first of d, m or y in the short date format decides the order.
DateOrder GetDateOrder(const String& shortDateFormat)
{
    // Quoted text is skipped so that its letters are not taken for date parts; "M/d/yyyy" gives
    // MDY. A format without d, m or y, or with an unclosed quote before them, also gives MDY.
    for (std::size_t i = 0; i < shortDateFormat.size(); ++i) {
        switch (Upper(shortDateFormat[i])) {
        case 'D': return DateOrder::DMY;
        case 'M': return DateOrder::MDY;
        case 'Y': return DateOrder::YMD;
        case '\'':
        case '"': {
            std::size_t end = shortDateFormat.find(shortDateFormat[i], i + 1);
            if (end == String::npos)
                return DateOrder::MDY;
            i = end;
            break;
        }
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

// A cursor over one input string. It holds references to the string and the settings, so both must
// outlive it. A failed scan may leave the cursor part way through the text, so another attempt
// needs a new Scanner.
class Scanner {
public:
    Scanner(const String& s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

    bool AtEnd()
    {
        SkipBlanks();
        return pos_ >= s_.size();
    }

    bool ScanDate(TDateTime& value)
    {
        // Reads two or three numbers with the date separator between them and assigns them by the
        // order in ShortDateFormat. l1 to l3 keep the digit counts, which decide whether the year
        // is an abbreviated one.
        int n1, n2, n3, l1, l2, l3;
        if (!ScanNumber(n1, l1) || !ScanChar(fs_.DateSeparator) || !ScanNumber(n2, l2))
            return false;
        int y, m, d, yearDigits;
        DateOrder order = GetDateOrder(fs_.ShortDateFormat);
        if (ScanChar(fs_.DateSeparator)) {
            if (!ScanNumber(n3, l3))
                return false;
            switch (order) {
            case DateOrder::DMY: d = n1; m = n2; y = n3; yearDigits = l3; break;
            case DateOrder::MDY: m = n1; d = n2; y = n3; yearDigits = l3; break;
            default: y = n1; m = n2; d = n3; yearDigits = l1; break;
            }
        } else {
            // Without a third number the current year is used, and the YMD order reads the two
            // numbers as month and day, like MDY.
            y = CurrentYear();
            yearDigits = 4;
            if (order == DateOrder::DMY) {
                d = n1;
                m = n2;
            } else {
                m = n1;
                d = n2;
            }
        }
        // Places a short year in the 100 years starting at centuryBase. With the year 2024 and a
        // window of 50 the base is 1974: "80" becomes 1980, while "30" becomes 1930, lies below
        // the base and moves to 2030. The digit count decides, not the value, so "0030" stays year
        // 30.
        if (yearDigits <= 2) {
            int window = fs_.TwoDigitYearCenturyWindow;
            int centuryBase = CurrentYear() - window;
            y += centuryBase / 100 * 100;
            if (window > 0 && y < centuryBase)
                y += 100;
        }
        // Checked as int before the casts, which could otherwise wrap a number into range. Month
        // lengths are left to TryEncodeDate, which rejects February 30.
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
            return false;
        return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), value);
    }

    bool ScanTime(TDateTime& value)
    {
        // The marker may stand before or after the time; the second look is taken only when the
        // first found none. Minutes and seconds are optional, so "5 PM" is a whole time.
        int baseHour = ScanMarker();
        int hour, min = 0, sec = 0, msec = 0, len;
        if (!ScanNumber(hour, len))
            return false;
        if (ScanChar(fs_.TimeSeparator)) {
            if (!ScanNumber(min, len))
                return false;
            if (ScanChar(fs_.TimeSeparator)) {
                if (!ScanNumber(sec, len))
                    return false;
                // The number after the decimal separator is a count of milliseconds, so
                // "12:00:00.250" means 250 ms.
                if (ScanChar(fs_.DecimalSeparator) && !ScanNumber(msec, len))
                    return false;
            }
        }
        if (baseHour < 0)
            baseHour = ScanMarker();
        if (baseHour >= 0) {
            // With a marker the hour must be 1 to 12. Twelve counts as 0 before the base is added,
            // so 12 AM is 0, 12 PM is 12 and 5 PM is 17.
            if (hour == 0 || hour > 12)
                return false;
            if (hour == 12)
                hour = 0;
            hour += baseHour;
        }
        if (hour > 23 || min > 59 || sec > 59 || msec > 999)
            return false;
        return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min), static_cast<Word>(sec),
                             static_cast<Word>(msec), value);
    }

private:
    void SkipBlanks()
    {
        while (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
    }

    // Up to four significant digits, as many leading zeros as given.
    bool ScanNumber(int& value, int& digits)
    {
        SkipBlanks();
        value = 0;
        digits = 0;
        // Stops once the value reaches 1000, so it stays at or below 9999 and cannot overflow. A
        // fifth digit is left unread: "12345" gives 1234, and the remaining "5" makes the next
        // separator or end check fail.
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && value < 1000) {
            value = value * 10 + (s_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        return digits > 0;
    }

    bool ScanChar(char c)
    {
        SkipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool ScanText(const String& text)
    {
        // An empty marker string in the settings would match anywhere without moving the cursor,
        // so it counts as no match.
        if (text.empty() || pos_ + text.size() > s_.size())
            return false;
        if (!AnsiSameText(s_.substr(pos_, text.size()), text))
            return false;
        pos_ += text.size();
        return true;
    }

    // 0 for an AM marker, 12 for PM, -1 for none.
    int ScanMarker()
    {
        SkipBlanks();
        // The longer markers come before the single letters; taking "A" first would leave the "M"
        // of "AM" behind and the end check would fail.
        if (ScanText(fs_.TimeAMString) || ScanText("AM"))
            return 0;
        if (ScanText(fs_.TimePMString) || ScanText("PM"))
            return 12;
        if (ScanText("A"))
            return 0;
        if (ScanText("P"))
            return 12;
        return -1;
    }

    const String& s_;
    const TFormatSettings& fs_;
    std::size_t pos_ = 0;
};

} // namespace

// Calendar ------------------------------------------------------------------

bool IsLeapYear(Word year)
{
    // 1900 is not a leap year, 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Returns 0 for a month outside 1..12 instead of reading past the table.
Word DaysInAMonth(Word year, Word month)
{
    if (month < 1 || month > 12)
        return 0;
    return MonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date)
{
    // The month is tested before DaysInAMonth is used. On failure `date` is left as it was.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    int d = day;
    for (int m = 1; m < month; ++m)
        d += DaysInAMonth(year, static_cast<Word>(m));
    // Counts the days of all the years before this one, with their leap days, then adds the day of
    // the year. For 1900-01-01 that is 1899 * 365 + 474 - 18 + 4 + 1 = 693596, and taking off
    // DateDelta gives 2, two days after 1899-12-30.
    int y = year - 1;
    date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + d - DateDelta);
    return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time)
{
    // Word is unsigned, so the upper bounds are enough; second 60 is refused. 18:00 gives 64800000
    // ms, or 0.75 of a day.
    if (hour >= HoursPerDay || min >= 60 || sec >= 60 || msec >= 1000)
        return false;
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(SysConst::SDateEncodeError);
    return r;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(SysConst::STimeEncodeError);
    return r;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec, Word msec)
{
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before day 0 the time is subtracted, as ToTimeStamp expects: 1899-12-29 06:00 is -1 - 0.25 =
    // -1.25.
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime dt, Word& year, Word& month, Word& day)
{
    DayToDate(ToTimeStamp(dt).date, year, month, day);
}

// The result tells whether the year is a leap year, not whether decoding worked; an invalid date
// shows as year 0 and dow 0. Otherwise dow runs from 1 for Sunday to 7 for Saturday.
bool DecodeDateFully(TDateTime dt, Word& year, Word& month, Word& day, Word& dow)
{
    int dayNumber = ToTimeStamp(dt).date;
    DayToDate(dayNumber, year, month, day);
    dow = static_cast<Word>(dayNumber > 0 ? dayNumber % 7 + 1 : 0);
    return year != 0 && IsLeapYear(year);
}

void DecodeTime(TDateTime dt, Word& hour, Word& min, Word& sec, Word& msec)
{
    int ms = ToTimeStamp(dt).time;
    hour = static_cast<Word>(ms / 3600000);
    min = static_cast<Word>(ms / 60000 % 60);
    sec = static_cast<Word>(ms / 1000 % 60);
    msec = static_cast<Word>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime dt)
{
    // 0001-01-01, day 1, was a Monday.
    int dayNumber = ToTimeStamp(dt).date;
    // The inner remainder can be negative for day numbers below 0; adding 7 brings it back to
    // 0..6, so the result stays in 1..7, with Sunday as 1.
    return ((dayNumber % 7) + 7) % 7 + 1;
}

TDateTime ReplaceTime(TDateTime dt, TDateTime newTime)
{
    // Takes the day from dt and the time of day from newTime, whose own day is dropped. Going
    // through FromParts keeps the sign rule for days before 1899-12-30.
    return FromParts(ToTimeStamp(dt).date - DateDelta, ToTimeStamp(newTime).time);
}

TDateTime IncMonth(TDateTime dt, int months)
{
    Word year, month, day;
    DecodeDate(dt, year, month, day);
    // Counts months from year 0 so that carrying over years is plain division. 2023-01-31 plus one
    // month is 24277, which gives year 2023 and month 2; the day is then cut to 28. A total under
    // 12 would fall before year 1.
    int total = year * 12 + (month - 1) + months;
    int y = total / 12;
    int m = total % 12 + 1;
    if (total < 12 || y > 9999)
        throw EConvertError(SysConst::SDateEncodeError);
    Word lastDay = DaysInAMonth(static_cast<Word>(y), static_cast<Word>(m));
    TDateTime d = EncodeDate(static_cast<Word>(y), static_cast<Word>(m), day > lastDay ? lastDay : day);
    return ReplaceTime(d, dt);
}

// Clock -----------------------------------------------------------------------

TDateTime SystemTimeToDateTime(const TSystemTime& st)
{
    // The weekday field is ignored. Fields that form no valid date or time raise EConvertError
    // from the encoders.
    return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

void DateTimeToSystemTime(TDateTime dt, TSystemTime& st)
{
    Word dow;
    DecodeDateFully(dt, st.wYear, st.wMonth, st.wDay, dow);
    // TSystemTime counts weekdays from 0 for Sunday, one less than dow; an invalid date also gives
    // 0.
    st.wDayOfWeek = static_cast<Word>(dow > 0 ? dow - 1 : 0);
    DecodeTime(dt, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

TDateTime Now()
{
    // Reads the clock once for both parts. Separate calls to Date and Time could fall on either
    // side of midnight and give a moment a day off.
    SYSTEMTIME st;
    GetLocalTime(&st);
    TSystemTime t{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    return SystemTimeToDateTime(t);
}

TDateTime Date()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay);
}

TDateTime Time()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

/*  DOS date and time, as in FAT directory entries:
    bits 31..25  year - 1980      bits 15..11  hour
    bits 24..21  month 1..12      bits 10..5   minute
    bits 20..16  day 1..31        bits  4..0   second / 2                    */
int DateTimeToFileDate(TDateTime dt)
{
    Word year, month, day, hour, min, sec, msec;
    DecodeDateTime(dt, year, month, day, hour, min, sec, msec);
    // The year field has seven bits, so 1980 + 127 = 2107 is the last year that fits. An invalid
    // date, with year 0, also returns 0.
    if (year < 1980 || year > 2107)
        return 0;
    unsigned date = (unsigned(year - 1980) << 9) | (unsigned(month) << 5) | day;
    // Seconds are stored halved, so an odd second is lost: 59 is stored as 29 and reads back as
    // 58.
    unsigned time = (unsigned(hour) << 11) | (unsigned(min) << 5) | (sec / 2u);
    return static_cast<int>((date << 16) | time);
}

TDateTime FileDateToDateTime(int fileDate)
{
    // From 2044 on the year sets the top bit and the int is negative; working unsigned keeps the
    // sign from spreading in the shift. A value of 0 has month 0, so EncodeDate raises
    // EConvertError.
    unsigned v = static_cast<unsigned>(fileDate);
    unsigned date = v >> 16, time = v & 0xFFFF;
    TDateTime d = EncodeDate(static_cast<Word>((date >> 9) + 1980), static_cast<Word>((date >> 5) & 15),
                             static_cast<Word>(date & 31));
    TDateTime t = EncodeTime(static_cast<Word>(time >> 11), static_cast<Word>((time >> 5) & 63),
                             static_cast<Word>((time & 31) * 2), 0);
    return d + t;
}

// Text ----------------------------------------------------------------------

void DateTimeToString(String& result, const String& format, TDateTime dt, const TFormatSettings& settings)
{
    DateFormatter f(dt, settings);
    // An empty format means "c", the short date with the long time. The result is assigned only
    // after formatting is done, so it may be the same string as `format`.
    f.Append(format.empty() ? String("c") : format, 0);
    result = f.Result();
}

void DateTimeToString(String& result, const String& format, TDateTime dt)
{
    DateTimeToString(result, format, dt, FormatSettings);
}

String FormatDateTime(const String& format, TDateTime dt, const TFormatSettings& settings)
{
    String r;
    DateTimeToString(r, format, dt, settings);
    return r;
}

String FormatDateTime(const String& format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings); }

// "ddddd" expands to the settings' ShortDateFormat and "tt" to LongTimeFormat.
String DateToStr(TDateTime dt, const TFormatSettings& settings) { return FormatDateTime("ddddd", dt, settings); }
String DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings); }
String TimeToStr(TDateTime dt, const TFormatSettings& settings) { return FormatDateTime("tt", dt, settings); }
String TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings); }
String DateTimeToStr(TDateTime dt, const TFormatSettings& settings) { return FormatDateTime("", dt, settings); }
String DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings); }

bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(s, settings);
    TDateTime d;
    // The whole string must be used up, apart from trailing blanks, and `value` changes only on
    // success.
    if (!sc.ScanDate(d) || !sc.AtEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(s, settings);
    TDateTime t;
    if (!sc.ScanTime(t) || !sc.AtEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(s, settings);
    TDateTime d, t = 0;
    // A date may stand alone, which leaves t at 0, or be followed by a time. Any other outcome
    // falls through to the time-only attempt, which starts again from the beginning with its own
    // Scanner.
    if (sc.ScanDate(d) && (sc.AtEnd() || (sc.ScanTime(t) && sc.AtEnd()))) {
        value = d < 0 ? d - t : d + t;
        return true;
    }
    // A time alone is a time on day 0.
    return TryStrToTime(s, value, settings);
}

bool TryStrToDate(const String& s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings); }
bool TryStrToTime(const String& s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings); }
bool TryStrToDateTime(const String& s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings); }

TDateTime StrToDate(const String& s, const TFormatSettings& settings)
{
    TDateTime r;
    // The raising forms wrap the Try functions and put the rejected text into the message.
    if (!TryStrToDate(s, r, settings))
        throw EConvertError(WithText(SysConst::SInvalidDate, s));
    return r;
}

TDateTime StrToTime(const String& s, const TFormatSettings& settings)
{
    TDateTime r;
    if (!TryStrToTime(s, r, settings))
        throw EConvertError(WithText(SysConst::SInvalidTime, s));
    return r;
}

TDateTime StrToDateTime(const String& s, const TFormatSettings& settings)
{
    TDateTime r;
    if (!TryStrToDateTime(s, r, settings))
        throw EConvertError(WithText(SysConst::SInvalidDateTime, s));
    return r;
}

TDateTime StrToDate(const String& s) { return StrToDate(s, FormatSettings); }
TDateTime StrToTime(const String& s) { return StrToTime(s, FormatSettings); }
TDateTime StrToDateTime(const String& s) { return StrToDateTime(s, FormatSettings); }

TDateTime StrToDateDef(const String& s, TDateTime def, const TFormatSettings& settings)
{
    TDateTime r;
    // r is set only when parsing succeeds, so it is read only in that case; any rejected text
    // gives `def` without an exception.
    return TryStrToDate(s, r, settings) ? r : def;
}

TDateTime StrToTimeDef(const String& s, TDateTime def, const TFormatSettings& settings)
{
    TDateTime r;
    return TryStrToTime(s, r, settings) ? r : def;
}

TDateTime StrToDateTimeDef(const String& s, TDateTime def, const TFormatSettings& settings)
{
    TDateTime r;
    return TryStrToDateTime(s, r, settings) ? r : def;
}

TDateTime StrToDateDef(const String& s, TDateTime def) { return StrToDateDef(s, def, FormatSettings); }
TDateTime StrToTimeDef(const String& s, TDateTime def) { return StrToTimeDef(s, def, FormatSettings); }
TDateTime StrToDateTimeDef(const String& s, TDateTime def) { return StrToDateTimeDef(s, def, FormatSettings); }
