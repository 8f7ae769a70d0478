#pragma once
// Locale-dependent formatting settings: separators, date and time formats,
// month and day names. The global FormatSettings is read from the user's
// locale at start-up and may be changed by the program.
#include "Types.h"

struct TFormatSettings {
    String CurrencyString;
    Byte CurrencyFormat = 0;
    Byte NegCurrFormat = 0;
    Byte CurrencyDecimals = 2;
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    String ShortDateFormat;
    String LongDateFormat;
    String ShortTimeFormat;
    String LongTimeFormat;
    String TimeAMString;
    String TimePMString;
    String ShortMonthNames[12];
    String LongMonthNames[12];
    String ShortDayNames[7]; // Sunday first
    String LongDayNames[7];
    Word TwoDigitYearCenturyWindow = 50;

    // Settings of a Windows locale (LOCALE_USER_DEFAULT for the user's own).
    static TFormatSettings FromLocale(unsigned long lcid);
    // The user's default locale.
    static TFormatSettings FromUserLocale();
};

// The program-wide settings used by every routine without an explicit one.
extern TFormatSettings FormatSettings;
