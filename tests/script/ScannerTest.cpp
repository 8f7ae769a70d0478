#include <gtest/gtest.h>

#include <functional>
#include "script/kz_iparser.h"

namespace {

// Scanner settings of the four languages, as their grammars set them.
enum Style { Pascal, CStyle, Basic };

void Configure(TkzParser& p, Style style)
{
    p.RestoreDefaults();
    if (style == CStyle || style == Basic) {
        p.SetStringQuote("\"");
        p.SetHexPrefix("0x");
        p.SetBlockComment1(style == Basic ? "/\\,/\\" : "/*,*/");
        p.SetBlockComment2(style == Basic ? "/\\,/\\" : "/*,*/");
    }
    if (style == Basic) {
        p.SetLineComment1("'");
        p.SetLineComment2("rem");
        p.SetSkipLineEnds(false);
        p.SetLineContinuation("_");
    }
}

struct TokenCase {
    Style style;
    const char* source;
    const char* token; // what the reading operation returns
    int next;          // the position after it
};

void CheckTokens(const char* what, const std::vector<TokenCase>& cases, const std::function<String(TkzParser&)>& read)
{
    for (const TokenCase& c : cases) {
        TkzParser p;
        Configure(p, c.style);
        p.SetSource(c.source);
        EXPECT_EQ(read(p), c.token) << what << " of [" << c.source << "]";
        EXPECT_EQ(p.Position(), c.next) << what << " of [" << c.source << "]";
    }
}

} // namespace

TEST(ScriptScanner, Numbers)
{
    CheckTokens("number",
                {
                    {Pascal, "123 ", "123", 4},
                    {Pascal, "  $FF;", "$FF", 6},
                    {CStyle, "0xFF", "$FF", 5},
                    {CStyle, "0XFF", "0", 2},        // the prefix compares case-sensitively
                    {Pascal, "1..5", "1", 2},        // a "." must be followed by a digit
                    {Pascal, "1.5e-3x", "1.5e-3", 7},
                    {Pascal, "2E10", "2E10", 5},
                    {Pascal, "3e+", "3", 2},         // an exponent without digits is not one
                    {Pascal, "12abc", "12", 3},
                    {Pascal, "x1", "", 1},
                    {Pascal, "$", "", 1},
                },
                [](TkzParser& p) { return p.ReadNumber(); });
}

TEST(ScriptScanner, StringsFollowTheQuoteRule)
{
    CheckTokens("string",
                {
                    {Pascal, "'it''s'", "'it's'", 8},
                    {Pascal, "'a'#13#10", "'a\r\n'", 10},
                    {Pascal, "#$41'b'", "'Ab'", 8},
                    {Pascal, "'a' 'b'", "'a'", 4},              // parts join only when they touch
                    {Pascal, "'open\nx'", "", 1},               // a line end inside fails the part
                    {Pascal, "\"x\"", "", 1},
                    {CStyle, "\"a\\nb\"", "'a\nb'", 7},
                    {CStyle, "\"\\r\\q\\\\\\\"\"", "'\rq\\\"'", 11},
                    {CStyle, "\"\\x41\\x\"", "'A'", 9},          // \x without digits vanishes
                    {CStyle, "\"ab\"\"cd\"", "'abcd'", 9},
                    {CStyle, "\"a\"\"", "'a'", 4},               // the second quote opens no string
                    {CStyle, "\"tail\\", "", 1},                 // unterminated at the end
                    {CStyle, "'x'", "", 1},
                },
                [](TkzParser& p) { return p.ReadString(); });
}

TEST(ScriptScanner, WordsIdentifiersAndKeywords)
{
    TkzParser p;
    p.AddKeyword("Begin");
    p.SetSource("  begin BEGIN _x1 9z");
    EXPECT_EQ(p.ReadWord(), "begin");
    EXPECT_EQ(p.ReadIdentifier(), ""); // a keyword, without regard to case
    EXPECT_EQ(p.Position(), 14);       // the word is still consumed
    EXPECT_EQ(p.ReadIdentifier(), "_x1");
    EXPECT_EQ(p.ReadWord(), "");       // no word starts with a digit

    p.SetCaseSensitive(true);
    EXPECT_TRUE(p.IsKeyword("Begin"));
    EXPECT_FALSE(p.IsKeyword("begin"));

    // Letters of the code page are identifier characters only on request.
    p.SetSource("\xC8\xEC\xFF");
    EXPECT_EQ(p.ReadWord(), "");
    p.AddIdentifierChars(128, 255);
    EXPECT_EQ(p.ReadWord(), "\xC8\xEC\xFF");
}

TEST(ScriptScanner, BlanksAndComments)
{
    CheckTokens("skip",
                {
                    {Pascal, "  // note\r\n  { block } (* more *) x", "x", 36},
                    {Pascal, "{ never closed", "", 15},
                    {CStyle, "/* a */ /* b */x", "x", 17},
                    {Basic, "' note\r\nx", "", 7},            // stops at the line end
                    {Basic, "rem note\r\nx", "", 9},
                    {Basic, "REM x", "REM", 4},              // markers compare case-sensitively
                    {Basic, "remainder", "remainder", 10},   // a word marker is a whole word only
                    {Basic, "/\\ c /\\ y", "y", 10},
                    {Basic, "a _\r\n  b", "a", 2},
                },
                [](TkzParser& p) { return p.ReadWord(); });
}

// A skip from a place skipped from before gives the same end only while the
// text and the settings stay: each change below alters the answer at 1.
TEST(ScriptScanner, SkipFromTheSamePlaceFollowsChanges)
{
    struct Case {
        const char* name;
        std::function<void(TkzParser&)> change;
        int before, after;
    };
    const Case cases[] = {
        {"another text", [](TkzParser& p) { p.SetSource("   x"); }, 6, 4},
        {"a line comment marker", [](TkzParser& p) { p.SetLineComment1("#"); }, 6, 13},
        {"a block comment marker", [](TkzParser& p) { p.SetBlockComment1("#,#"); }, 6, 13},
        {"line ends that count", [](TkzParser& p) { p.SetSkipLineEnds(false); }, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TkzParser p;
        p.SetBlockComment1("");
        p.SetLineComment1("");
        p.SetSource(" \r\n  # x #\r\nx");
        p.SkipBlanks();
        EXPECT_EQ(p.Position(), c.before);
        p.MoveTo(1);
        p.SkipBlanks(); // the remembered skip
        EXPECT_EQ(p.Position(), c.before);
        c.change(p);
        p.MoveTo(1);
        p.SkipBlanks();
        EXPECT_EQ(p.Position(), c.after);
    }
}

TEST(ScriptScanner, LineEnds)
{
    TkzParser p;
    Configure(p, Basic);
    p.SetSource("x ' comment\r\n\r\n\r\ny _ ' more\r\n z");
    EXPECT_EQ(p.ReadWord(), "x");
    EXPECT_TRUE(p.ReadLineEnd()); // the comment leaves the line end; one run of blank lines
    EXPECT_EQ(p.PositionText(), "4:1");
    EXPECT_EQ(p.ReadWord(), "y");
    EXPECT_EQ(p.ReadWord(), "z"); // continued over the comment and the line end
    EXPECT_TRUE(p.ReadLineEnd()); // the end of the text ends the last line

    // Where line ends are blanks, a comment line vanishes with its line end.
    Configure(p, Pascal);
    p.SetSource("// c\r\nnext");
    EXPECT_EQ(p.ReadWord(), "next");
    EXPECT_EQ(p.PositionTextOf(p.LastPosition()), "2:1");
}

TEST(ScriptScanner, PositionTexts)
{
    TkzParser p;
    p.SetSource("ab\r\ncd\n\ne");
    const struct {
        int position;
        const char* text;
    } cases[] = {{1, "1:1"}, {3, "1:3"}, {4, "1:4"}, {5, "2:1"}, {7, "2:3"}, {8, "3:1"}, {9, "4:1"}, {10, "4:2"}};
    for (auto& c : cases)
        EXPECT_EQ(p.PositionTextOf(c.position), c.text) << c.position;
    EXPECT_EQ(p.PositionOf(2, 2), 6); // the "d"
    EXPECT_EQ(p.PositionOf(1, 9), -1);
}

TEST(ScriptScanner, PunctuationAndBracketedText)
{
    TkzParser p;
    p.SetSource(":=a");
    EXPECT_EQ(p.ReadPunctuation(), ":");
    EXPECT_EQ(p.ReadPunctuation(), "=");
    EXPECT_EQ(p.ReadPunctuation(), "");

    p.SetSource("<Sum[<a>]> + '>' \"'\">rest");
    p.MoveTo(2);
    EXPECT_EQ(p.ReadBracketedText(), "Sum[<a>]");
    p.SetSource("<a '>' \"'>\" b>");
    p.MoveTo(2);
    EXPECT_EQ(p.ReadBracketedText(), "a '>' \"'>\" b");
}
