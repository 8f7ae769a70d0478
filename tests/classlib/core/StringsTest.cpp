#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(StringsTrim, RemovesControlCharactersAndBlanksOnly)
{
    struct Case {
        String in, both, left, right;
    };
    const Case cases[] = {
        {"  ab c \t\r\n", "ab c", "ab c \t\r\n", "  ab c"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        // Cyrillic bytes are above 0x7F: a signed char must not make them "blank".
        {" Я ", "Я", "Я ", " Я"},
        {String("\0x\0", 3), "x", String("x\0", 2), String("\0x", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in), c.both) << "Trim of [" << c.in << "]";
        EXPECT_EQ(TrimLeft(c.in), c.left) << "TrimLeft of [" << c.in << "]";
        EXPECT_EQ(TrimRight(c.in), c.right) << "TrimRight of [" << c.in << "]";
    }
}

TEST(StringsCase, AsciiRoutinesLeaveCyrillicAloneAnsiRoutinesDoNot)
{
    struct Case {
        String in, upper, lower, ansiUpper, ansiLower;
    };
    const Case cases[] = {
        {"Hello, Мир ёЁ!", "HELLO, Мир ёЁ!", "hello, Мир ёЁ!", "HELLO, МИР ЁЁ!", "hello, мир ёё!"},
        {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
         "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
         "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
        {"", "", "", "", ""},
        {String("a\0b", 3), String("A\0B", 3), String("a\0b", 3), String("A\0B", 3), String("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperCase(c.in), c.upper) << c.in;
        EXPECT_EQ(LowerCase(c.in), c.lower) << c.in;
        EXPECT_EQ(AnsiUpperCase(c.in), c.ansiUpper) << c.in;
        EXPECT_EQ(AnsiLowerCase(c.in), c.ansiLower) << c.in;
    }
}

// The case routines map through the kernel's locale services; they must
// answer what the windowing library's case calls answer, for every byte of
// the code page and every UTF-16 unit, and for a text longer than the
// routines' stack buffer.
TEST(StringsCase, AnsiAndWideRoutinesAgreeWithTheWindowingLibrary)
{
    String all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const String longText = all + all + all;
    for (const String& text : {all, longText}) {
        String upper = text, lower = text;
        CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
        CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
        EXPECT_EQ(AnsiUpperCase(text), upper);
        EXPECT_EQ(AnsiLowerCase(text), lower);
    }
    WideString wide;
    for (int c = 0; c < 0x10000; ++c)
        wide += static_cast<wchar_t>(c);
    // A pair of surrogates whose letter has a case of its own, each way.
    wide += L"\xD801\xDC00\xD801\xDC28";
    WideString upper = wide, lower = wide;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    const WideString ours[2] = {WideUpperCase(wide), WideLowerCase(wide)};
    for (std::size_t i = 0; i < wide.size(); ++i) {
        EXPECT_EQ(ours[0][i], upper[i]) << "upper of U+" << std::hex << static_cast<int>(wide[i]);
        EXPECT_EQ(ours[1][i], lower[i]) << "lower of U+" << std::hex << static_cast<int>(wide[i]);
    }
}

TEST(StringsCompare, ByteOrderAgainstDictionaryOrder)
{
    struct Case {
        String a, b;
        int compareStr, compareText, ansiCompareStr, ansiCompareText;
    };
    const Case cases[] = {
        // Upper-case Latin bytes come before lower-case ones; the locale ignores that.
        {"Zebra", "apple", -1, 1, 1, 1},
        // "ё" is 0xB8, below every other Cyrillic letter; the locale sorts it with "е".
        {"ёж", "дом", -1, -1, 1, 1},
        {"ёж", "жук", -1, -1, -1, -1},
        // "Я" 0xDF, "я" 0xFF: only the case differs.
        {"Яблоко", "яблоко", -1, -1, 1, 0},
        {"ABC", "abc", -1, 0, 1, 0},
        // Latin before Cyrillic both ways.
        {"abc", "абв", -1, -1, -1, -1},
        {"", "a", -1, -1, -1, -1},
        {"same", "same", 0, 0, 0, 0},
        // Lengths are passed: the texts differ after the #0.
        {String("a\0b", 3), String("a\0c", 3), -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareStr(c.a, c.b)), c.compareStr) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.compareText) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(AnsiCompareStr(c.a, c.b)), c.ansiCompareStr) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(AnsiCompareText(c.a, c.b)), c.ansiCompareText) << c.a << " vs " << c.b;
        // Swapping the arguments turns the sign.
        EXPECT_EQ(Sign(AnsiCompareText(c.b, c.a)), -c.ansiCompareText) << c.b << " vs " << c.a;
        EXPECT_EQ(SameStr(c.a, c.b), c.compareStr == 0);
        EXPECT_EQ(SameText(c.a, c.b), c.compareText == 0);
        EXPECT_EQ(AnsiSameStr(c.a, c.b), c.ansiCompareStr == 0);
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.ansiCompareText == 0);
    }
    EXPECT_LT(AnsiStrComp("ёж", "жук"), 0);
    EXPECT_EQ(AnsiStrIComp("ПРИВЕТ", "привет"), 0);
    EXPECT_NE(AnsiStrComp("ПРИВЕТ", "привет"), 0);
}

// The locale comparisons answer plain letters and digits without the system:
// whatever the bytes, the answer must be the system's own.
int SystemCompare(const String& a, const String& b, DWORD flags)
{
    return CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) - CSTR_EQUAL;
}

TEST(StringsLocale, ComparisonsAgreeWithTheSystemOnEveryPairOfBytes)
{
    for (int x = 0; x < 256; ++x) {
        const String a(1, static_cast<char>(x));
        for (int y = 0; y < 256; ++y) {
            const String b(1, static_cast<char>(y));
            ASSERT_EQ(AnsiCompareText(a, b), SystemCompare(a, b, NORM_IGNORECASE)) << x << " vs " << y;
            ASSERT_EQ(AnsiCompareStr(a, b), SystemCompare(a, b, 0)) << x << " vs " << y;
        }
    }
}

TEST(StringsLocale, ComparisonsAgreeWithTheSystemOnShortTexts)
{
    // Letters and digits of both cases and both alphabets beside bytes the
    // collation treats specially: "Ё" (sorts with "Е"), hyphen, apostrophe,
    // blank, #0 and a byte above 0x7F that is no letter in 1251.
    const char alphabet[] = {'0', '9', 'a', 'Z', 'i', '\xC0', '\xFF', '\xC5', '\xA8', '-', '\'', ' ', '\0', '\x96'};
    std::vector<String> texts = {""};
    for (char c : alphabet)
        texts.push_back(String(1, c));
    const std::size_t singles = texts.size();
    for (std::size_t i = 1; i < singles; ++i)
        for (char c : alphabet)
            texts.push_back(texts[i] + c);
    for (const String& a : texts)
        for (const String& b : texts) {
            ASSERT_EQ(AnsiCompareText(a, b), SystemCompare(a, b, NORM_IGNORECASE)) << "[" << a << "] vs [" << b << "]";
            ASSERT_EQ(AnsiCompareStr(a, b), SystemCompare(a, b, 0)) << "[" << a << "] vs [" << b << "]";
            if (a.find('\0') == String::npos && b.find('\0') == String::npos) {
                ASSERT_EQ(Sign(AnsiStrIComp(a.c_str(), b.c_str())), SystemCompare(a, b, NORM_IGNORECASE));
            }
        }
}

// Texts whose letters differ before their first blank, hyphen or other
// special byte are ordered by those letters, as the system orders them.
TEST(StringsLocale, TextsDifferingInTheirLettersBeforeASpecialByteAgreeWithTheSystem)
{
    String tail;
    for (int i = 0; i < 200; ++i)
        tail += " and true";
    const String pairs[][2] = {
        {"true" + tail, "Date"},      {"true" + tail, "TRUE and"},   {"abc-d", "abd"},
        {"co-op", "cop"},             {"Итог и", "итоГ"},            {"Ёж", "еж"},
        {"a'b", "ab"},                {"Zeta x", "alpha-"},          {"9 x", "10"},
        {"абв где", "абг де"},        {"x\x96y", "xz"},              {"Page#", "Page"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(AnsiCompareText(p[0], p[1]), SystemCompare(p[0], p[1], NORM_IGNORECASE))
            << "[" << p[0].substr(0, 20) << "] vs [" << p[1] << "]";
        EXPECT_EQ(AnsiCompareText(p[1], p[0]), SystemCompare(p[1], p[0], NORM_IGNORECASE))
            << "[" << p[1] << "] vs [" << p[0].substr(0, 20) << "]";
    }
}

TEST(StringsReplace, FlagsChooseFirstOrAllAndCase)
{
    struct Case {
        String s, oldPattern, newPattern;
        TReplaceFlags flags;
        String expected;
    };
    const Case cases[] = {
        {"a-b-c", "-", "+", {}, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"Abc abc", "abc", "x", rfReplaceAll, "Abc x"},
        {"Abc abc", "abc", "x", rfIgnoreCase, "x abc"},
        {"Abc abc", "abc", "x", {rfReplaceAll, rfIgnoreCase}, "x x"},
        {"Дом дом ДОМ", "дом", "сад", {rfReplaceAll, rfIgnoreCase}, "сад сад сад"},
        {"Дом дом ДОМ", "дом", "сад", rfReplaceAll, "Дом сад ДОМ"},
        // Matches do not overlap, and a replacement is not searched again.
        {"aaa", "aa", "b", rfReplaceAll, "ba"},
        {"ab", "a", "aa", rfReplaceAll, "aab"},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "b", rfReplaceAll, ""},
        {"abc", "c", "", rfReplaceAll, "ab"},
        {"abc", "abcd", "x", rfReplaceAll, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringReplace(c.s, c.oldPattern, c.newPattern, c.flags), c.expected)
            << c.s << " / " << c.oldPattern << " -> " << c.newPattern;
}

TEST(StringsQuote, QuotingDoublesTheQuoteAndDequotingUndoesIt)
{
    EXPECT_EQ(QuotedStr("It's"), "'It''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");

    struct Case {
        String in, out;
    };
    const Case cases[] = {
        {"'abc'", "abc"},
        {"'a''b'", "a'b"},
        {"''", ""},
        {"", ""},
        {"abc", "abc"},      // not quoted
        {"'abc", "'abc"},    // no closing quote
        {"ab'c'", "ab'c'"},  // quote not at the start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiDequotedStr(c.in, '\''), c.out) << c.in;
        EXPECT_EQ(AnsiDequotedStr(AnsiQuotedStr(c.out, '\''), '\''), c.out) << "round trip of " << c.out;
    }
}

TEST(StringsQuote, ExtractMovesPastTheClosingQuote)
{
    const char* text = "'a''b' rest";
    const char* p = text;
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "a'b");
    EXPECT_STREQ(p, " rest");

    p = text + 6; // " rest": no quote, nothing consumed
    EXPECT_EQ(AnsiExtractQuotedStr(p, '\''), "");
    EXPECT_EQ(p, text + 6);

    const char* open = "\"unterminated";
    p = open;
    EXPECT_EQ(AnsiExtractQuotedStr(p, '"'), "unterminated");
    EXPECT_EQ(*p, '\0');
}

TEST(StringsPositions, CountFromOneAtEveryBoundary)
{
    struct PosCase {
        String sub, s;
        int offset, expected;
    };
    const PosCase posCases[] = {
        {"a", "abca", 1, 1},   // first character
        {"ca", "abca", 1, 3},  // ends at the last character
        {"a", "abca", 2, 4},   // offset skips the first match
        {"a", "abca", 4, 4},   // offset on the last character
        {"a", "abca", 5, 0},   // offset past the end
        {"a", "abca", 0, 0},   // offset before the start
        {"", "abc", 1, 0},
        {"a", "", 1, 0},
        {"x", "abc", 1, 0},
        {"abcd", "abc", 1, 0},
        {"ё", "еёЁ", 1, 2},
    };
    for (const PosCase& c : posCases) {
        EXPECT_EQ(PosEx(c.sub, c.s, c.offset), c.expected) << c.sub << " in " << c.s << " from " << c.offset;
        if (c.offset == 1) {
            EXPECT_EQ(Pos(c.sub, c.s), c.expected) << c.sub << " in " << c.s;
        }
    }

    struct CopyCase {
        String s;
        int index, count;
        String expected;
    };
    const CopyCase copyCases[] = {
        {"abc", 1, 1, "a"},  {"abc", 3, 1, "c"},  {"abc", 3, 5, "c"},        {"abc", 4, 1, ""},
        {"abc", 0, 2, "ab"}, {"abc", -5, 1, "a"}, {"abc", 2, 0, ""},         {"abc", 2, -1, ""},
        {"", 1, 1, ""},      {"abc", 1, INT_MAX, "abc"}, {"abc", INT_MAX, 1, ""},
    };
    for (const CopyCase& c : copyCases)
        EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << "Copy(" << c.s << ", " << c.index << ", " << c.count << ")";

    EXPECT_EQ(LastDelimiter("\\.:", "C:\\dir\\file.txt"), 12);
    EXPECT_EQ(LastDelimiter("\\", "C:\\dir\\file.txt"), 7);
    EXPECT_EQ(LastDelimiter("/", "abc"), 0);
    EXPECT_EQ(LastDelimiter("c", "abc"), 3);
    EXPECT_EQ(LastDelimiter(".", ""), 0);

    EXPECT_TRUE(IsDelimiter(".,", "a.b", 2));
    EXPECT_FALSE(IsDelimiter(".,", "a.b", 1));
    EXPECT_FALSE(IsDelimiter(".,", "a.b", 0));
    EXPECT_FALSE(IsDelimiter(".,", "a.b", 4));
}

TEST(StringsBuild, StringOfCharAndLineBreaks)
{
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('Ж', 2), "ЖЖ");
    EXPECT_EQ(StringOfChar('-', 0), "");
    EXPECT_EQ(StringOfChar('-', -1), "");

    EXPECT_EQ(AdjustLineBreaks("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\ne");
    EXPECT_EQ(AdjustLineBreaks("\r\r\n\n"), "\r\n\r\n\r\n");
    EXPECT_EQ(AdjustLineBreaks("none"), "none");
}

TEST(StringsCodePage, RoundTripsBetweenAnsiUtf8AndUtf16)
{
    // The narrow literals are CP1251 at run time.
    ASSERT_EQ(String("ёЁ"), "\xB8\xA8");

    const WideString wide = L"\u0451\u0401 \u0436";
    const String ansi = "ёЁ ж";
    const String utf8 = "\xD1\x91\xD0\x81 \xD0\xB6";

    EXPECT_EQ(StringToWide(ansi), wide);
    EXPECT_EQ(WideToString(wide), ansi);
    EXPECT_EQ(UTF8Encode(wide), utf8);
    EXPECT_EQ(UTF8Decode(utf8), wide);
    EXPECT_EQ(AnsiToUtf8(ansi), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);

    // A character outside 1251 survives UTF-8 but becomes '?' in the code page.
    const WideString cjk = L"a\u4E2Db";
    EXPECT_EQ(UTF8Encode(cjk), "a\xE4\xB8\xAD" "b");
    EXPECT_EQ(UTF8Decode(UTF8Encode(cjk)), cjk);
    EXPECT_EQ(WideToString(cjk), "a?b");
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD" "b"), "a?b");

    // A surrogate pair is two UTF-16 units and four UTF-8 bytes.
    const WideString smile = L"\xD83D\xDE00";
    EXPECT_EQ(UTF8Encode(smile), "\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8Decode("\xF0\x9F\x98\x80"), smile);

    // Explicit code page: OEM 866 puts "а" at 0xA0.
    EXPECT_EQ(WideToString(L"\u0430\u0431\u0432", 866), "\xA0\xA1\xA2");
    EXPECT_EQ(StringToWide("\xA0\xA1\xA2", 866), L"\u0430\u0431\u0432");

    // #0 is a character like any other; empty stays empty.
    EXPECT_EQ(StringToWide(String("a\0b", 3)), WideString(L"a\0b", 3));
    EXPECT_EQ(UTF8Encode(WideString(L"a\0b", 3)), String("a\0b", 3));
    EXPECT_EQ(StringToWide(""), L"");
    EXPECT_EQ(UTF8Decode(""), L"");
}

TEST(StringsWide, CaseAndCollationOfWideStrings)
{
    EXPECT_EQ(WideUpperCase(L"\u0451\u0436 abc \u03B1"), L"\u0401\u0416 ABC \u0391");
    EXPECT_EQ(WideLowerCase(L"\u0401\u0416 ABC \u0391"), L"\u0451\u0436 abc \u03B1");
    EXPECT_TRUE(WideSameText(L"\u0451\u0436", L"\u0401\u0416"));
    EXPECT_FALSE(WideSameStr(L"\u0451\u0436", L"\u0401\u0416"));
    // "ёж" before "жук" in dictionary order, though U+0451 is the higher code.
    EXPECT_LT(WideCompareStr(L"\u0451\u0436", L"\u0436\u0443\u043A"), 0);
    EXPECT_LT(WideCompareText(L"abc", L"\u0430\u0431\u0432"), 0);
    EXPECT_EQ(WideCompareText(WideString(), WideString()), 0);
}
