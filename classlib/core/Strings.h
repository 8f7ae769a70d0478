#pragma once
// Text routines of the class library: trimming, case, comparison (byte order
// or the user's locale), replacing, quoting, 1-based positions, and code-page
// conversions between 8-bit strings, UTF-8 and UTF-16.
//
// Positions count from 1 as the class library does; 0 means "not found".
// Strings may hold #0: every routine works on the whole length.
#include <initializer_list>
#include "Types.h"

// Removing characters <= ' ' (control characters and blanks) ----------------
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);

// Case --------------------------------------------------------------------
// ASCII letters only; other bytes are left as they are.
String UpperCase(const String& s);
String LowerCase(const String& s);
// Through the system code page's own rules (Cyrillic in 1251 changes case).
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);

// Comparison: <0, 0 or >0 -------------------------------------------------
// Byte order (unsigned), and ASCII-only case-insensitive.
int CompareStr(const String& a, const String& b);
int CompareText(const String& a, const String& b);
bool SameStr(const String& a, const String& b);
bool SameText(const String& a, const String& b);
// The user's locale collation (lower case before upper case, letters of one
// alphabet in dictionary order).
int AnsiCompareStr(const String& a, const String& b);
int AnsiCompareText(const String& a, const String& b);
bool AnsiSameStr(const String& a, const String& b);
bool AnsiSameText(const String& a, const String& b);
// Zero-terminated variants.
int AnsiStrComp(const char* a, const char* b);
int AnsiStrIComp(const char* a, const char* b);

// Replacing ---------------------------------------------------------------
enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };

// Set of TReplaceFlag: StringReplace(s, a, b, {rfReplaceAll, rfIgnoreCase}).
class TReplaceFlags {
public:
    constexpr TReplaceFlags() = default;
    constexpr TReplaceFlags(TReplaceFlag f) : bits_(1u << f) {}
    constexpr TReplaceFlags(std::initializer_list<TReplaceFlag> flags)
    {
        for (TReplaceFlag f : flags)
            bits_ |= 1u << f;
    }
    constexpr bool Contains(TReplaceFlag f) const { return (bits_ & (1u << f)) != 0; }
    constexpr TReplaceFlags& operator<<(TReplaceFlag f) { bits_ |= 1u << f; return *this; }
    friend constexpr bool operator==(TReplaceFlags a, TReplaceFlags b) { return a.bits_ == b.bits_; }

private:
    unsigned bits_ = 0;
};

// Replaces the first (or, with rfReplaceAll, every) occurrence of oldPattern;
// rfIgnoreCase matches through AnsiUpperCase. An empty pattern changes nothing.
String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags = TReplaceFlags());

// Quoting -----------------------------------------------------------------
// Encloses s in quotes, doubling every quote inside.
String QuotedStr(const String& s);
String AnsiQuotedStr(const String& s, char quote);
// Reads a quoted string at src (undoubling quotes) and moves src past the
// closing quote, or to the terminating #0 when it is missing. Returns empty
// and leaves src alone when src does not start with the quote.
String AnsiExtractQuotedStr(const char*& src, char quote);
// The unquoted text of s, or s itself when it is not a quoted string.
String AnsiDequotedStr(const String& s, char quote);

// Building and searching (1-based) ----------------------------------------
String StringOfChar(char ch, int count);
int Pos(const String& substr, const String& s);
// Searches from the 1-based offset; 0 for an offset outside s.
int PosEx(const String& substr, const String& s, int offset = 1);
// count characters from the 1-based index; an index below 1 counts as 1,
// the count is cut at the end of s.
String Copy(const String& s, int index, int count);
// Position of the last character of s that is one of delimiters, or 0.
int LastDelimiter(const String& delimiters, const String& s);
// Whether the character at the 1-based index is one of delimiters.
bool IsDelimiter(const String& delimiters, const String& s, int index);
// Makes every line break CR LF: lone CR, lone LF and LF CR pairs.
String AdjustLineBreaks(const String& s);

// Code pages --------------------------------------------------------------
// codePage 0 is the system ANSI code page. Characters the target code page
// lacks become '?'.
WideString StringToWide(const String& s, unsigned codePage = 0);
String WideToString(const WideString& w, unsigned codePage = 0);
// UTF-8 bytes held in a String, and back.
String UTF8Encode(const WideString& w);
WideString UTF8Decode(const String& utf8);
String AnsiToUtf8(const String& s);
String Utf8ToAnsi(const String& utf8);

// Wide strings: case and comparison by the user's locale.
WideString WideUpperCase(const WideString& w);
WideString WideLowerCase(const WideString& w);
int WideCompareStr(const WideString& a, const WideString& b);
int WideCompareText(const WideString& a, const WideString& b);
bool WideSameStr(const WideString& a, const WideString& b);
bool WideSameText(const WideString& a, const WideString& b);
