#include "classlib/core/Strings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "classlib/core/WinApi.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int Sign(int v) { return (v > 0) - (v < 0); }

// Win32 lengths are int; longer texts are not a case this system meets.
int Len(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Case is mapped by the kernel's locale services, as the windowing
// library's case functions do it, so that a program without windows (a
// table tool, the index benchmarks) never loads that library: its start-up
// under Wine (fonts and all) takes some 5 MB.
void MapCaseW(wchar_t* w, int n, DWORD flags) { LCMapStringW(LOCALE_USER_DEFAULT, flags, w, n, w, n); }

// The text through UTF-16 in the ANSI code page and back, in place.
void MapCaseA(String& s, DWORD flags)
{
    const int n = Len(s.size());
    wchar_t local[256];
    std::vector<wchar_t> heap;
    wchar_t* w = local;
    int wn = MultiByteToWideChar(CP_ACP, 0, s.data(), n, local, 256);
    if (wn == 0) {
        wn = MultiByteToWideChar(CP_ACP, 0, s.data(), n, nullptr, 0);
        if (wn == 0)
            return;
        heap.resize(static_cast<std::size_t>(wn));
        w = heap.data();
        MultiByteToWideChar(CP_ACP, 0, s.data(), n, w, wn);
    }
    MapCaseW(w, wn, flags);
    WideCharToMultiByte(CP_ACP, 0, w, wn, s.data(), n, nullptr, nullptr);
}

int CompareLocaleA(const char* a, int la, const char* b, int lb, DWORD flags)
{
    int r = CompareStringA(LOCALE_USER_DEFAULT, flags, a, la, b, lb);
    if (r != 0)
        return r - CSTR_EQUAL;
    // Fails only on invalid arguments; byte order is better than a false "equal".
    String sa = la < 0 ? String(a) : String(a, static_cast<std::size_t>(la));
    String sb = lb < 0 ? String(b) : String(b, static_cast<std::size_t>(lb));
    return Sign(sa.compare(sb));
}

// CompareStringA is slow under Wine, and the texts compared case-blind are
// mostly plain words. Letters and digits whose case-blind collation in the
// user's locale is known get a rank here (case variants share one; ranks
// follow the collation), 0 for every other byte. Where both texts hold only
// ranked bytes there are no ignorable characters, accents or contractions,
// so the collation is the order of the ranks, shorter first on a common
// prefix; any other text asks the system. Texts whose ranks differ at a
// place with only ranked bytes before it take that order whatever follows:
// the first difference of the letters themselves decides the collation, so
// a long text with blanks after it is not handed to the system. The tests check this against
// CompareStringA over every pair of ranked bytes in both test locales.
class KnownTextOrder {
public:
    KnownTextOrder()
    {
        const LANGID language = PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID()));
        if (language != LANG_ENGLISH && language != LANG_RUSSIAN)
            return;
        unsigned char next = 1;
        for (int c = '0'; c <= '9'; ++c)
            rank_[c] = next++;
        for (int c = 'A'; c <= 'Z'; ++c)
            rank_[c] = rank_[c + 32] = next++;
        char codePage[8] = {};
        if (language != LANG_RUSSIAN ||
            !GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, codePage, sizeof codePage) ||
            String(codePage) != "1251")
            return;
        // 1251's А..Я and а..я, in alphabet order; Ё and ё sort with Е, so they stay out.
        for (int c = 0xC0; c <= 0xDF; ++c)
            rank_[c] = rank_[c + 32] = next++;
    }

    // True with the case-blind order of a and b in order, or false when a byte has no rank.
    bool Compare(const char* a, std::size_t la, const char* b, std::size_t lb, int& order) const
    {
        order = 0;
        const std::size_t n = std::min(la, lb);
        std::size_t i = 0;
        for (; i < n; ++i) {
            const unsigned char ra = rank_[static_cast<unsigned char>(a[i])];
            const unsigned char rb = rank_[static_cast<unsigned char>(b[i])];
            if (ra == 0 || rb == 0)
                return false;
            if (ra != rb) {
                order = ra < rb ? -1 : 1;
                return true;
            }
        }
        if (!Ranked(a + i, la - i) || !Ranked(b + i, lb - i))
            return false;
        if (order == 0)
            order = la < lb ? -1 : (la > lb ? 1 : 0);
        return true;
    }

    bool Ranked(const char* s, std::size_t n) const
    {
        for (std::size_t i = 0; i < n; ++i)
            if (rank_[static_cast<unsigned char>(s[i])] == 0)
                return false;
        return true;
    }

private:
    unsigned char rank_[256] = {};
};

const KnownTextOrder& TextOrder()
{
    static const KnownTextOrder order;
    return order;
}

int CompareLocaleText(const char* a, std::size_t la, const char* b, std::size_t lb)
{
    int order;
    if (TextOrder().Compare(a, la, b, lb, order))
        return order;
    if (la == lb && std::memcmp(a, b, la) == 0)
        return 0;
    return CompareLocaleA(a, Len(la), b, Len(lb), NORM_IGNORECASE);
}

int CompareLocaleW(const WideString& a, const WideString& b, DWORD flags)
{
    int r = CompareStringW(LOCALE_USER_DEFAULT, flags, a.data(), Len(a.size()), b.data(), Len(b.size()));
    if (r == 0)
        return Sign(a.compare(b));
    return r - CSTR_EQUAL;
}

} // namespace

// Trimming -------------------------------------------------------------------

String Trim(const String& s)
{
    std::size_t first = 0, last = s.size();
    while (first < last && IsBlank(s[first]))
        ++first;
    while (last > first && IsBlank(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

String TrimLeft(const String& s)
{
    std::size_t first = 0;
    while (first < s.size() && IsBlank(s[first]))
        ++first;
    return s.substr(first);
}

String TrimRight(const String& s)
{
    std::size_t last = s.size();
    while (last > 0 && IsBlank(s[last - 1]))
        --last;
    return s.substr(0, last);
}

// Case -----------------------------------------------------------------------

String UpperCase(const String& s)
{
    String r = s;
    for (char& c : r)
        c = AsciiUpper(c);
    return r;
}

String LowerCase(const String& s)
{
    String r = s;
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

String AnsiUpperCase(const String& s)
{
    String r = s;
    if (!r.empty())
        MapCaseA(r, LCMAP_UPPERCASE);
    return r;
}

String AnsiLowerCase(const String& s)
{
    String r = s;
    if (!r.empty())
        MapCaseA(r, LCMAP_LOWERCASE);
    return r;
}

// Comparison -----------------------------------------------------------------

int CompareStr(const String& a, const String& b)
{
    // std::string compares chars through char_traits<char>, which orders bytes as unsigned.
    return Sign(a.compare(b));
}

int CompareText(const String& a, const String& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        unsigned char cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameStr(const String& a, const String& b) { return a == b; }
bool SameText(const String& a, const String& b) { return CompareText(a, b) == 0; }

// Identical texts are equal in every collation without asking the system.
int AnsiCompareStr(const String& a, const String& b)
{
    if (a == b)
        return 0;
    return CompareLocaleA(a.data(), Len(a.size()), b.data(), Len(b.size()), 0);
}

int AnsiCompareText(const String& a, const String& b)
{
    return CompareLocaleText(a.data(), a.size(), b.data(), b.size());
}

bool AnsiSameStr(const String& a, const String& b) { return AnsiCompareStr(a, b) == 0; }
bool AnsiSameText(const String& a, const String& b) { return AnsiCompareText(a, b) == 0; }

int AnsiStrComp(const char* a, const char* b) { return CompareLocaleA(a, -1, b, -1, 0); }
int AnsiStrIComp(const char* a, const char* b) { return CompareLocaleText(a, std::strlen(a), b, std::strlen(b)); }

// Replacing ------------------------------------------------------------------

String StringReplace(const String& s, const String& oldPattern, const String& newPattern, TReplaceFlags flags)
{
    if (oldPattern.empty())
        return s;
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    // Single-byte code pages keep the positions of the upper-cased copy.
    const String hay = ignoreCase ? AnsiUpperCase(s) : String();
    const String pat = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    const String& search = ignoreCase ? hay : s;

    String result;
    std::size_t from = 0;
    while (from <= s.size()) {
        std::size_t at = search.find(pat, from);
        if (at == String::npos)
            break;
        result.append(s, from, at - from);
        result += newPattern;
        from = at + pat.size();
        if (!flags.Contains(rfReplaceAll))
            break;
    }
    result.append(s, std::min(from, s.size()), String::npos);
    return result;
}

// Quoting --------------------------------------------------------------------

String QuotedStr(const String& s) { return AnsiQuotedStr(s, '\''); }

String AnsiQuotedStr(const String& s, char quote)
{
    String r;
    r.reserve(s.size() + 2);
    r += quote;
    for (char c : s) {
        r += c;
        if (c == quote)
            r += quote;
    }
    r += quote;
    return r;
}

String AnsiExtractQuotedStr(const char*& src, char quote)
{
    if (src == nullptr || *src != quote)
        return String();
    const char* p = src + 1;
    String r;
    while (*p != '\0') {
        if (*p == quote) {
            if (p[1] != quote) {
                ++p; // past the closing quote
                src = p;
                return r;
            }
            ++p; // a doubled quote stands for one
        }
        r += *p++;
    }
    src = p;
    return r;
}

String AnsiDequotedStr(const String& s, char quote)
{
    const char* p = s.c_str();
    String r = AnsiExtractQuotedStr(p, quote);
    // Text that is not enclosed in the quotes is returned unchanged.
    if ((r.empty() || *p == '\0') && !s.empty() && (s.front() != quote || s.back() != quote))
        return s;
    return r;
}

// Building and searching ------------------------------------------------------

String StringOfChar(char ch, int count)
{
    return count > 0 ? String(static_cast<std::size_t>(count), ch) : String();
}

int Pos(const String& substr, const String& s) { return PosEx(substr, s, 1); }

int PosEx(const String& substr, const String& s, int offset)
{
    if (substr.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size())
        return 0;
    std::size_t at = s.find(substr, static_cast<std::size_t>(offset - 1));
    return at == String::npos ? 0 : static_cast<int>(at) + 1;
}

String Copy(const String& s, int index, int count)
{
    std::size_t start = index < 1 ? 0 : static_cast<std::size_t>(index) - 1;
    if (count <= 0 || start >= s.size())
        return String();
    return s.substr(start, static_cast<std::size_t>(count));
}

int LastDelimiter(const String& delimiters, const String& s)
{
    std::size_t at = s.find_last_of(delimiters);
    return at == String::npos ? 0 : static_cast<int>(at) + 1;
}

bool IsDelimiter(const String& delimiters, const String& s, int index)
{
    if (index < 1 || static_cast<std::size_t>(index) > s.size())
        return false;
    return delimiters.find(s[static_cast<std::size_t>(index) - 1]) != String::npos;
}

String AdjustLineBreaks(const String& s)
{
    String r;
    r.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r' || c == '\n') {
            r += "\r\n";
            // CR LF and LF CR are one break each.
            char other = c == '\r' ? '\n' : '\r';
            if (i + 1 < s.size() && s[i + 1] == other)
                ++i;
        } else {
            r += c;
        }
    }
    return r;
}

// Code pages -----------------------------------------------------------------

WideString StringToWide(const String& s, unsigned codePage)
{
    if (s.empty())
        return WideString();
    int n = MultiByteToWideChar(codePage, 0, s.data(), Len(s.size()), nullptr, 0);
    WideString w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, s.data(), Len(s.size()), w.data(), n);
    return w;
}

String WideToString(const WideString& w, unsigned codePage)
{
    if (w.empty())
        return String();
    int n = WideCharToMultiByte(codePage, 0, w.data(), Len(w.size()), nullptr, 0, nullptr, nullptr);
    String s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, w.data(), Len(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

String UTF8Encode(const WideString& w) { return WideToString(w, CP_UTF8); }
WideString UTF8Decode(const String& utf8) { return StringToWide(utf8, CP_UTF8); }
String AnsiToUtf8(const String& s) { return UTF8Encode(StringToWide(s)); }
String Utf8ToAnsi(const String& utf8) { return WideToString(UTF8Decode(utf8)); }

WideString WideUpperCase(const WideString& w)
{
    WideString r = w;
    if (!r.empty())
        MapCaseW(r.data(), Len(r.size()), LCMAP_UPPERCASE);
    return r;
}

WideString WideLowerCase(const WideString& w)
{
    WideString r = w;
    if (!r.empty())
        MapCaseW(r.data(), Len(r.size()), LCMAP_LOWERCASE);
    return r;
}

int WideCompareStr(const WideString& a, const WideString& b) { return CompareLocaleW(a, b, 0); }
int WideCompareText(const WideString& a, const WideString& b) { return CompareLocaleW(a, b, NORM_IGNORECASE); }
bool WideSameStr(const WideString& a, const WideString& b) { return WideCompareStr(a, b) == 0; }
bool WideSameText(const WideString& a, const WideString& b) { return WideCompareText(a, b) == 0; }
