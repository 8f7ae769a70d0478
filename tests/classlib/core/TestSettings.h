#pragma once
// Fixed Russian-style and English-style settings, so that tables of
// formatting cases do not depend on the locale the tests run under.
#include "classlib/core/FormatSettings.h"

inline TFormatSettings RussianSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = ' ';
    fs.CurrencyString = "р.";
    fs.CurrencyFormat = 1; // 1р.
    fs.NegCurrFormat = 5;  // -1р.
    fs.CurrencyDecimals = 2;
    return fs;
}

inline TFormatSettings EnglishSettings()
{
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.CurrencyString.assign(1, '$');
    fs.CurrencyFormat = 0; // $1
    fs.NegCurrFormat = 0;  // ($1)
    fs.CurrencyDecimals = 2;
    return fs;
}
