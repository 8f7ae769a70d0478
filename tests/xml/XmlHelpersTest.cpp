/*
 * Checks the text helpers under the XML code against exact results: decoding and escaping of
 * character references, the HTML entity table, copying and searching by position, and the
 * splitting of attribute text into fields. The expected results are mainly literals, including odd
 * ones for malformed input, so a change in such a corner shows up as a failure. One test instead
 * takes its expectation from the UTF-8 decoder, and so relies on the literal table that checks
 * that decoder. The splitting test feeds its result straight into the rejoining step, which edits
 * the same vector.
 */
#include <gtest/gtest.h>
#include "classlib/core/Strings.h"
#include "classlib/core/StringList.h"
#include "xml/ZVFcnHTML.h"
#include "xml/ZVfcnString.h"

// A malformed reference comes out as it went in, and decoding goes on at the next ampersand: in
// "&&amp;" the first one stays and the second starts a real reference. For the last case, 0x10041
// cut to 16 bits is 0x0041, the letter A.
TEST(XmlReferences, DecodeTable)
{
    struct Case {
        const char* in;
        const char* utf8;
    } cases[] = {
        {"a &amp; b", "a & b"},
        {"&#x41;&#65;", "AA"},
        {"&quot;&apos;&lt;&gt;", "\"'<>"},
        {"&abc;", "&abc;"},            // only the five XML names are known
        {"&AMP;", "&AMP;"},            // names are case-sensitive
        {"&#;", "&#;"},                // no digits
        {"&#X41;", "&#X41;"},          // hexadecimal needs a small x
        {"&#1a;", "&#1a;"},            // not a number
        {"&#x;", "&#x;"},
        {"&1234567890123;", "&1234567890123;"}, // the ';' lies too far away
        {"& amp;", "& amp;"},
        {"x&", "x&"},
        {"&amp", "&amp"},
        {"&&amp;", "&&"},
        {"&#x10041;", "A"},            // only the low 16 bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeXmlReferencesUtf8(c.in), c.utf8) << c.in;
}

TEST(XmlReferences, CyrillicInUtf8AndSingleByteModes)
{
    // U+0410 CYRILLIC CAPITAL A: two bytes of UTF-8, one byte of code page 1251.
    EXPECT_EQ(DecodeXmlReferencesUtf8("&#1040;"), "\xD0\x90");
    EXPECT_EQ(DecodeXmlReferencesAnsi("&#1040;&lt;"), "\xC0<");
    // Plain single-byte text passes unchanged, a character the code page lacks is lost.
    EXPECT_EQ(DecodeXmlReferencesAnsi("Привет"), "Привет");
    // Rules out only the UTF-8 bytes of U+4E2D; which byte replaces the lost character is left
    // open.
    EXPECT_NE(DecodeXmlReferencesAnsi("&#x4E2D;"), "\xE4\xB8\xAD");
}

TEST(XmlReferences, SingleByteDecodingIsTheRoundTripThroughUtf8)
{
    // Whether decoded in place or through UTF-8, text in the code page comes
    // out as decoding its UTF-8 form and converting back gives: every byte,
    // and every 16-bit character referred to among Cyrillic letters.
    std::vector<String> texts = {"ООО &quot;Ромашка&quot; &amp; K&#176;", "&#1040;&#x44F;&#1025;&#8470;&#8364;",
                                 "&#55296;x", "&#0;", "&#x1F600;", "&#99999999999;"};
    // The leading reference gives the decoder something to replace in each text, so the byte after
    // it can't pass merely because the text holds no reference.
    for (int b = 0; b < 256; ++b)
        texts.push_back("&lt;" + String(1, static_cast<char>(b)));
    // The letters on both sides reveal a decoder that damages the neighbours of a reference. The
    // range takes in zero and the surrogates 0xD800 to 0xDFFF.
    for (int code = 0; code < 0x10000; ++code)
        texts.push_back("Ж&#" + std::to_string(code) + ";я");
    for (const String& text : texts)
        EXPECT_EQ(DecodeXmlReferencesAnsi(text), Utf8ToAnsi(DecodeXmlReferencesUtf8(AnsiToUtf8(text)))) << text;
}

TEST(XmlReferences, Escape)
{
    // The flag chooses the form of the output: true writes the decimal character code, 60 for '<',
    // and false writes the XML name.
    EXPECT_EQ(EscapeXmlText("a<b", true), "a&#60;b");
    EXPECT_EQ(EscapeXmlText("a<b", false), "a&lt;b");
    EXPECT_EQ(EscapeXmlText("\"&'<>", true), "&#34;&#38;&#39;&#60;&#62;");
    EXPECT_EQ(EscapeXmlText("\"&'<>", false), "&quot;&amp;&apos;&lt;&gt;");
    EXPECT_EQ(EscapeXmlText("Текст", true), "Текст");
}

TEST(XmlHelpers, EntityTable)
{
    InitializeHtmlEntityTable();
    TStringList* table = HtmlEntityTable();
    ASSERT_NE(table, nullptr);
    // HTML 4 defines 252 named character entities.
    EXPECT_EQ(table->Count(), 252);
    struct Case {
        const char* name;
        NativeUInt code;
    } cases[] = {{"zwnj", 8204}, {"zeta", 950}, {"yuml", 255}, {"Yuml", 376}, {"trade", 8482},
                 {"Agrave", 192}, {"agrave", 224}, {"nbsp", 160}, {"euro", 8364}, {"amp", 38}};
    for (const Case& c : cases) {
        int index = -1;
        // Must stop the test on a miss, since index would still be unusable for Objects below.
        // Names that differ only in case are separate entries: yuml is 255, Yuml is 376.
        ASSERT_TRUE(table->Find(c.name, index)) << c.name;
        // The character code is stored as the value of the object pointer, so it is converted back
        // to a number and not dereferenced.
        EXPECT_EQ(reinterpret_cast<NativeUInt>(table->Objects(index)), c.code) << c.name;
    }
    int index;
    EXPECT_FALSE(table->Find("apos", index)); // an XML name, not an HTML one
}

TEST(XmlHelpers, CopyAndSearch)
{
    // Positions count from 1. A start of 0 acts as 1 without shortening the count, and a count
    // past the end is cut to what is left.
    EXPECT_EQ(CopyText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(CopyText("abcdef", 0, 2), "ab");
    EXPECT_EQ(CopyText("abcdef", 5, 10), "ef");
    EXPECT_EQ(CopyText("abcdef", 7, 1), "");
    EXPECT_EQ(CopyText("abcdef", 2, 0), "");
    EXPECT_EQ(CopyText("", 1, 1), "");

    // The result counts from 1 at the beginning of the text even when the search starts later, and
    // 0 means not found. A start outside the text, 0 or 4 for "abc", also gives 0.
    EXPECT_EQ(CharPos('c', "abcabc"), 3);
    EXPECT_EQ(CharPos('c', "abcabc", 4), 6);
    EXPECT_EQ(CharPos('a', "abcabc", 6), 0);
    EXPECT_EQ(CharPos('a', "abc", 0), 0);
    EXPECT_EQ(CharPos('a', "abc", 4), 0);
    EXPECT_EQ(CharPos('a', "", 1), 0);
    EXPECT_EQ(CharSetPos(TZVCharSet{' ', '\t', '\r', '\n'}, "ab\tc d", 1), 3);
    EXPECT_EQ(CharSetPos(TZVCharSet{' '}, "abc", 1), 0);

    // Cuts through the first colon only.
    EXPECT_EQ(StripNamePrefix("soap:Body"), "Body");
    EXPECT_EQ(StripNamePrefix("a:b:c"), "b:c");
    EXPECT_EQ(StripNamePrefix("plain"), "plain");
}

TEST(XmlHelpers, QuotesAndUrlDecoding)
{
    // Quotes go even when the pair begins inside the text, as in x='1', while a quote of the other
    // kind between them stays.
    EXPECT_EQ(StripQuotes("\"abc\"", true), "abc");
    EXPECT_EQ(StripQuotes("'a\"b'", true), "a\"b");
    EXPECT_EQ(StripQuotes("x='1'", true), "x=1");
    EXPECT_EQ(StripQuotes("\"abc\"", false), "\"abc\"");

    EXPECT_EQ(UrlDecodeText("%41"), "A");
    // A doubled percent sign stands for one; an escape with a bad digit, or a percent sign at the
    // end, is kept as written.
    EXPECT_EQ(UrlDecodeText("100%%"), "100%");
    EXPECT_EQ(UrlDecodeText("a+b"), "a b");
    EXPECT_EQ(UrlDecodeText("%4G%"), "%4G%");
    EXPECT_EQ(UrlDecodeText("%e0"), "\xE0");
}

TEST(XmlHelpers, SplitAndRejoinAttributeFields)
{
    // CR and LF are not in this set, yet the case with a line break expects them in no field.
    const TZVCharSet blanks = {' ', '\t'};
    struct Case {
        const char* text;
        std::vector<String> split;
        std::vector<String> rejoined;
    } cases[] = {
        {"b=\"1\" c='2'", {"b=\"1\"", "c='2'"}, {"b=\"1\"", "c='2'"}},
        {"b =\"1\" c='2'", {"b", "=\"1\"", "c='2'"}, {"b=\"1\"", "c='2'"}},
        {"b = \"1\" c='2'", {"b", "=", "1", "c='2'"}, {"b=1", "c='2'"}},
        {"b= \"1\" c='2'", {"b=", "1", "c='2'"}, {"b=1", "c='2'"}},
        {"b =\"1\"", {"b", "=\"1\""}, {"b=\"1\""}},
        {"b = \"1\"", {"b", "=", "1"}, {"b=1"}},
        // The byte after a closing quote is skipped, whatever it is.
        {"b=\"1\"c=\"2\"", {"b=\"1\"", "=\"2\""}, {"b=\"1\"", "=\"2\""}},
        {"b=\"1\"?", {"b=\"1\""}, {"b=\"1\""}},
        {"'x'y z", {"x", "z"}, {"x", "z"}},
        {"  a='x y'\r\n\tz=\"q\"", {"a='x y'", "z=\"q\""}, {"a='x y'", "z=\"q\""}},
        {"'quoted' tail", {"quoted", "tail"}, {"quoted", "tail"}},
    };
    for (const Case& c : cases) {
        std::vector<String> fields;
        // Even with both flags off, a field that starts with a quote loses its quotes. In "'x'y z"
        // the field x ends at its quote, y is the skipped byte, and z follows the blank.
        SplitQuotedFields(blanks, blanks, c.text, false, false, fields);
        EXPECT_EQ(fields, c.split) << c.text;
        // Works in place, so the split has to be compared first. A lone name takes the "=" field
        // after it, and a field ending in "=" takes the value after that: b, =, 1 becomes b=1. A
        // field that already has its value takes nothing more.
        RejoinAttributeFields(fields);
        EXPECT_EQ(fields, c.rejoined) << c.text;
    }

    // Many attributes, every one with a blank before its equals sign.
    std::vector<String> many, expected;
    // Gives 4000 fields that must fold into 2000. The number in both halves exposes a value joined
    // to the wrong name.
    for (int i = 0; i < 2000; ++i) {
        const String number = std::to_string(i);
        String name = "a", value = "=\"";
        name += number;
        value += number;
        value += '"';
        many.push_back(name);
        many.push_back(value);
        expected.push_back(name + value);
    }
    RejoinAttributeFields(many);
    EXPECT_EQ(many, expected);

    std::vector<String> decoded;
    // Decoding applies to fields already cut: the blank made from the plus sign does not split "a
    // b" in two.
    SplitQuotedFields(blanks, blanks, "a+b 'c%41'", true, true, decoded);
    EXPECT_EQ(decoded, (std::vector<String>{"a b", "cA"}));
}

TEST(XmlHelpers, PseudoAttributes)
{
    EXPECT_EQ(GetPseudoAttributeValue("encoding", "version=\"1.0\" encoding=\"windows-1251\"", ""), "windows-1251");
    EXPECT_EQ(GetPseudoAttributeValue("encoding", "version='1.0' encoding='UTF-8' standalone='yes'", ""), "UTF-8");
    // The last argument is returned when the name is absent. Case matters in the name, so
    // "Encoding" below counts as absent too.
    EXPECT_EQ(GetPseudoAttributeValue("encoding", "version=\"1.0\"", "none"), "none");
    EXPECT_EQ(GetPseudoAttributeValue("encoding", "Encoding=\"UTF-8\"", ""), "");
}
