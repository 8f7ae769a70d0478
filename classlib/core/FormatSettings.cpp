/*
 * Fills TFormatSettings from the Windows locale database and translates Windows date and time
 * pictures into the class library's notation. FromLocale reads each item through small helpers,
 * most with a fallback for failed queries. The global FormatSettings is filled from the user's
 * locale during static initialization and serves callers that pass no settings of their own.
 */
#include "FormatSettings.h"
#include <cstdlib>
#include "WinApi.h"

namespace {

String LocaleText(LCID lcid, LCTYPE type, const char* fallback = "")
{
    char buffer[256];
    int n = GetLocaleInfoA(lcid, type, buffer, sizeof buffer);
    // The returned count includes the terminator, hence n - 1. Zero means failure and selects the
    // fallback; an item that exists but is empty gives 1 and stays empty.
    return n > 0 ? String(buffer, static_cast<size_t>(n - 1)) : String(fallback);
}

char LocaleChar(LCID lcid, LCTYPE type, char fallback)
{
    String s = LocaleText(lcid, type);
    // Only the first char of a longer separator is kept, so ". " becomes '.'.
    return s.empty() ? fallback : s[0];
}

int LocaleNumber(LCID lcid, LCTYPE type, int fallback)
{
    String s = LocaleText(lcid, type);
    // Tested before atoi, which returns 0 for text without digits and would hide the fallback.
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return fallback;
    return std::atoi(s.c_str());
}

// Windows date and time pictures read almost as the class library's: its
// letters are case-insensitive and "m" after an hour means minutes, so
// "dd.MM.yyyy" and "H:mm:ss" stay as they are. Only the AM/PM marker ("t",
// "tt") becomes "AMPM", and the era ("g", "gg") is dropped.
String ConvertDateTimePicture(const String& picture)
{
    String out;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        // Quoted text is copied with its quotes, so a 't' or 'g' inside is not taken for a marker.
        // Without a closing quote the rest of the picture counts as quoted.
        if (c == '\'') {
            size_t close = picture.find('\'', i + 1);
            if (close == String::npos)
                close = picture.size() - 1;
            out.append(picture, i, close - i + 1);
            i = close;
        } else if (c == 't' || c == 'g') {
            // The whole run counts as one marker: "h:mm:ss tt" becomes "h:mm:ss AMPM". Dropping an
            // era also drops one space before it, so "yyyy gg" leaves "yyyy".
            size_t j = i;
            while (j + 1 < picture.size() && picture[j + 1] == c)
                ++j;
            if (c == 't')
                out += "AMPM";
            else if (!out.empty() && out.back() == ' ')
                out.pop_back();
            i = j;
        } else {
            out += c;
        }
    }
    // An era at the front leaves its following space behind.
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

// The short time picture is the long one without seconds.
String WithoutSeconds(const String& picture)
{
    String out;
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == 's') {
            while (i < picture.size() && picture[i] == 's')
                ++i;
            // Cuts back to the minutes: "h:mm:ss AMPM" loses ":ss" and becomes "h:mm AMPM".
            while (!out.empty() && out.back() != 'm' && out.back() != 'M')
                out.pop_back(); // the separator before the seconds
            // Offsets the loop's own increment, which would otherwise skip the character after the
            // seconds.
            --i;
            continue;
        }
        out += picture[i];
    }
    return out;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(unsigned long lcid)
{
    const LCID id = static_cast<LCID>(lcid);
    TFormatSettings fs;
    fs.CurrencyString = LocaleText(id, LOCALE_SCURRENCY);
    fs.CurrencyFormat = static_cast<Byte>(LocaleNumber(id, LOCALE_ICURRENCY, 0));
    fs.NegCurrFormat = static_cast<Byte>(LocaleNumber(id, LOCALE_INEGCURR, 0));
    fs.CurrencyDecimals = static_cast<Byte>(LocaleNumber(id, LOCALE_ICURRDIGITS, 2));
    fs.ThousandSeparator = LocaleChar(id, LOCALE_STHOUSAND, ',');
    fs.DecimalSeparator = LocaleChar(id, LOCALE_SDECIMAL, '.');
    fs.DateSeparator = LocaleChar(id, LOCALE_SDATE, '/');
    fs.TimeSeparator = LocaleChar(id, LOCALE_STIME, ':');
    fs.ListSeparator = LocaleChar(id, LOCALE_SLIST, ',');
    fs.ShortDateFormat = ConvertDateTimePicture(LocaleText(id, LOCALE_SSHORTDATE, "M/d/yyyy"));
    fs.LongDateFormat = ConvertDateTimePicture(LocaleText(id, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"));
    fs.LongTimeFormat = ConvertDateTimePicture(LocaleText(id, LOCALE_STIMEFORMAT, "h:mm:ss tt"));
    const LCTYPE shortTime = 0x79; // LOCALE_SSHORTTIME, newer than some headers
    String st = LocaleText(id, shortTime);
    // LongTimeFormat must be set by now. It is already converted, so the derived form needs no
    // second conversion.
    fs.ShortTimeFormat = st.empty() ? WithoutSeconds(fs.LongTimeFormat) : ConvertDateTimePicture(st);
    fs.TimeAMString = LocaleText(id, LOCALE_S1159);
    fs.TimePMString = LocaleText(id, LOCALE_S2359);
    for (int m = 0; m < 12; ++m) {
        fs.ShortMonthNames[m] = LocaleText(id, static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + m));
        fs.LongMonthNames[m] = LocaleText(id, static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + m));
    }
    // Windows counts days from Monday (…NAME1) to Sunday (…NAME7); ours start on Sunday.
    for (int d = 0; d < 7; ++d) {
        // Sunday, d = 0, maps to 6 and so to NAME7; Monday, d = 1, maps to 0 and NAME1.
        const int win = (d + 6) % 7;
        fs.ShortDayNames[d] = LocaleText(id, static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + win));
        fs.LongDayNames[d] = LocaleText(id, static_cast<LCTYPE>(LOCALE_SDAYNAME1 + win));
    }
    return fs;
}

TFormatSettings TFormatSettings::FromUserLocale()
{
    return FromLocale(LOCALE_USER_DEFAULT);
}

// A snapshot taken at startup: later changes to the system locale are not picked up by themselves.
// Static initializers in other source files may run before this one and must not rely on it.
TFormatSettings FormatSettings = TFormatSettings::FromUserLocale();
