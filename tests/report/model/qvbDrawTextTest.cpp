/*
 * Checks how TqvbDrawText breaks text into lines, reads its formatting tags, measures it and
 * splits it where the room ends, without drawing anything. A test sets options and gaps first,
 * then calls Layout, which hands over the dimensions and the text; the results are read back from
 * the drawer as lines, per-character tags, sizes or the two halves of a split. The fixed-width
 * font turns the expected breaks and widths into plain character counts. HyphenateWord is also
 * tested alone.
 */
#include <gtest/gtest.h>
#include <memory>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDrawText.h"

namespace {

// Courier New 10 pt lays out at 600 ppi with 50 units a character, that is
// 8 screen pixels: a width of 8 x N pixels holds exactly N characters.
class TextLayout : public testing::Test {
protected:
    void SetUp() override
    {
        font_.SetName("Courier New");
        font_.SetSize(10);
        font_.SetColor(clBlack);
        drawer_ = std::make_unique<TqvbDrawText>();
        drawer_->SetFont(&font_);
        Options();
        drawer_->SetGaps(0, 0, 2);
    }

    // Each call sets all the options, so an argument left out goes back to its default rather than
    // keeping its last value. Mind the order: wrap comes third here but first in SetOptions.
    void Options(bool wordBreak = false, bool tags = true, bool wrap = true, int rotation = 0)
    {
        drawer_->SetOptions(wrap, tags, false, wordBreak, true, true, rotation);
    }

    // The layout and output areas are equal and the scales are 1, so results come out in screen
    // pixels. The memo lives only for this call; tests read the drawer afterwards.
    void Layout(const WideString& text, int width, int height = 1000)
    {
        TqvbWideStringList memo;
        memo.SetText(text);
        drawer_->SetDimensions(Rect(0, 0, width, height), Rect(0, 0, width, height), 1, 1, 1);
        drawer_->SetText(&memo);
    }

    WideString Lines() const
    {
        WideString out;
        for (int i = 0; i < drawer_->Lines()->Count(); ++i)
            out += (i ? L"|" : L"") + drawer_->Lines()->Strings(i);
        return out;
    }

    TFont font_;
    std::unique_ptr<TqvbDrawText> drawer_;
};

String Narrow(const WideString& w)
{
    return WideToString(w, 1251);
}

} // namespace

// 600 ppi against 96 on the screen gives the divisor 6.25. A line is 83 units, or 13.28 pixels,
// plus the gap of 2.
TEST_F(TextLayout, CharactersMeasureAtSixHundredPpi)
{
    Layout(L"abcdefghij", 1000);
    EXPECT_DOUBLE_EQ(drawer_->CalcWidth(), 80.0); // 10 x 50 units / 6.25
    EXPECT_NEAR(drawer_->LineHeight(), 83 / 6.25 + 2, 1e-9);
}

TEST_F(TextLayout, LineBreakTable)
{
    // Widths divide by 8 into characters. At 72 there is room for 9: "кошка " takes 6 and "ко-"
    // the other 3, so the later break "кош-" would be one too many. A blank at which a line breaks
    // is dropped, and an empty paragraph becomes a line of one blank.
    struct Case {
        const wchar_t* text;
        int width;
        bool wordBreak;
        const wchar_t* lines;
    } cases[] = {
        {L"aaa bbb ccc ddd", 80, false, L"aaa bbb|ccc ddd"},
        {L"abcdefghijklmnop", 80, false, L"abcdefghij|klmnop"},     // cut at the character that does not fit
        {L"ab", 5, false, L"a|b"},                                // a character wider than the width
        {L"aaa bbb ccc", 40, false, L"aaa|bbb|ccc"},
        {L"<nowrap>aaa bbb</nowrap> ccc", 40, false, L"aaa b|bb|ccc"}, // no break at a blank inside no-wrap
        {L"кошка кошка", 72, true, L"кошка ко-|шка"},              // hyphenated after the blank
        {L"кошка кошка", 72, false, L"кошка|кошка"},
        {L"ванна", 32, true, L"ван-|на"},                          // between the doubled consonants
        {L"short", 80, false, L"short"},
        {L"", 80, false, L""},                                    // no lines, no layout
        {L"a\r\n\r\nb", 80, false, L"a| |b"},
    };
    for (const Case& c : cases) {
        Options(c.wordBreak);
        Layout(c.text, c.width);
        EXPECT_EQ(Narrow(Lines()), Narrow(c.lines)) << Narrow(c.text);
    }
    Options(false, true, false);
    Layout(L"aaa bbb ccc", 8);
    EXPECT_EQ(Narrow(Lines()), "aaa bbb ccc"); // no wrapping at all
}

TEST_F(TextLayout, LongWordHyphenatesAtLastAllowedPlace)
{
    Options(true);
    Layout(L"программирование", 80);
    ASSERT_GE(drawer_->Lines()->Count(), 2);
    WideString first = drawer_->Lines()->Strings(0);
    ASSERT_EQ(first.back(), L'-');
    EXPECT_LE(first.size(), 10u);
    WideString joined;
    for (int i = 0; i < drawer_->Lines()->Count(); ++i) {
        WideString l = drawer_->Lines()->Strings(i);
        // The word has no hyphen of its own, so a hyphen at the end of a line was added by the
        // break and is taken off again.
        joined += l.back() == L'-' ? l.substr(0, l.size() - 1) : l;
    }
    EXPECT_EQ(Narrow(joined), "программирование");
}

TEST(TextHyphenation, Table)
{
    // A position is the number of letters before the break: 2 and 3 stand for КО-ШКА and КОШ-КА, 3
    // in the second row for ВАН-НА.
    struct Case {
        const wchar_t* word;
        std::vector<int> positions;
    } cases[] = {
        {L"КОШКА", {2, 3}},
        {L"ВАННА", {3}},
        {L"МАЙКА", {3}},
        {L"ПОДЪЕЗД", {2}},
        {L"ДОМ", {}},
        {L"ABCDEF", {}}, // no Russian letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(HyphenateWord(c.word), c.positions) << WideToString(c.word, 1251);
}

TEST_F(TextLayout, TagsMakeRuns)
{
    Layout(L"<B>a</b>b", 1000);
    ASSERT_EQ(Narrow(Lines()), "ab");
    // A line has one entry per visible character, and Position counts from 1 in the source text
    // with its tags: in "<B>a</b>b" the a is character 4 and the b character 9.
    const TqvbHTMLTags& runs = drawer_->Tags()->Line(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].Style.Contains(fsBold));
    EXPECT_FALSE(runs[0].ContinuesRun);
    EXPECT_FALSE(runs[1].Style.Contains(fsBold));
    EXPECT_FALSE(runs[1].ContinuesRun);
    EXPECT_EQ(runs[0].Position, 4);
    EXPECT_EQ(runs[1].Position, 9);

    Layout(L"H<sub>2</sub>O x<SUP>2</SUP>", 1000);
    const TqvbHTMLTags& r = drawer_->Tags()->Line(0);
    ASSERT_EQ(Narrow(Lines()), "H2O x2");
    EXPECT_EQ(r[1].Size, 7);
    EXPECT_EQ(r[1].SubShift, 1);
    EXPECT_TRUE(r[1].Small);
    EXPECT_EQ(r[2].Size, 10);
    EXPECT_EQ(r[5].Size, 7);
    EXPECT_EQ(r[5].SubShift, 0);
}

TEST_F(TextLayout, TagTable)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* plain;
        TColor firstColor;
    } cases[] = {
        {L"<font color=\"#FF0000\">r</font>k", L"rk", clRed},
        {L"<FONT COLOR=red>r</font>k", L"rk", clRed},
        {L"<font color=>x", L"<font color=>x", clBlack},     // empty value: plain text
        {L"<font color=nosuch>x", L"<font color=nosuch>x", clBlack},
        {L"<abc>x", L"<abc>x", clBlack},                   // unknown three-letter tag
        {L"<x>y", L"<x>y", clBlack},
        {L"<strike>s</strike>", L"s", clBlack},
        {L"<b></b>", L" ", clBlack},                       // only tags: one blank
        {L"SUB> <sub>x", L"SUB> <sub>x", clBlack},          // the name met earlier hides the tag
    };
    for (const Case& c : cases) {
        Layout(c.text, 1000);
        EXPECT_EQ(Narrow(Lines()), Narrow(c.plain)) << Narrow(c.text);
        EXPECT_EQ(drawer_->Tags()->Line(0)[0].Color, c.firstColor) << Narrow(c.text);
    }
    // Unlike an unknown colour name, which leaves the tag as plain text, a malformed hex value
    // throws.
    EXPECT_THROW(Layout(L"<font color=\"#GG0000\">x", 1000), EConvertError);

    Options(false, false); // tags not allowed: every character is text
    Layout(L"<b>x</b>", 1000);
    EXPECT_EQ(Narrow(Lines()), "<b>x</b>");
}

TEST_F(TextLayout, HeightsAndUnusedSpace)
{
    drawer_->SetGaps(0, 0, 2.72); // a line is 13.28 + 2.72 = 16 pixels
    Layout(L"a", 80, 31);
    EXPECT_NEAR(drawer_->LineHeight(), 16, 1e-9);
    // A height of 31 counts as 32 pixels, just two lines of 16. The tiny remainder keeps an exact
    // fit apart from the plain 0 returned when not even one line fits.
    EXPECT_NEAR(drawer_->UnusedHeight(), 0.0001, 1e-12); // two lines fit exactly: never 0
    Layout(L"a", 80, 39);
    EXPECT_NEAR(drawer_->UnusedHeight(), 8, 1e-9);
    Layout(L"a", 80, 10);
    EXPECT_EQ(drawer_->UnusedHeight(), 0); // no line fits
    Layout(L"a\r\nb\r\nc", 80);
    double one = drawer_->CalcHeight();
    EXPECT_GT(one, 3 * 16 - 1);
    Layout(L"a", 80);
    // Three lines take 48 pixels and a single one 13.28 without its spacing; 13.28 + 32 is 2.72
    // short of 48, hence the tolerance.
    EXPECT_NEAR(drawer_->CalcHeight() + 2 * 16, one, 2.72 + 1e-9); // a single line adds no line spacing
}

TEST_F(TextLayout, SplitAtTheLastLineThatFits)
{
    drawer_->SetGaps(0, 0, 2.72);
    Layout(L"l1\r\nl2\r\nl3\r\nl4\r\nl5", 80, 47); // 48 pixels: 3 lines
    // Starts as the opposite of the expected answer, so the check fails if the call leaves it
    // untouched.
    bool paraBreak = true;
    WideString rest = drawer_->GetOutBoundsText(paraBreak);
    EXPECT_FALSE(paraBreak);
    EXPECT_EQ(Narrow(rest), "<font color=\"#000000\">l4\r\nl5\r\n");
    EXPECT_EQ(Narrow(drawer_->GetInBoundsText()), "l1\r\nl2\r\nl3\r\n");
    EXPECT_EQ(drawer_->Lines()->Count(), 3);

    // inside a paragraph, with formatting to carry on
    Layout(L"aaa bbb <b>ccc ddd eee</b>", 40, 31); // 2 of 5 lines fit
    ASSERT_EQ(Narrow(Lines()), "aaa|bbb|ccc|ddd|eee");
    rest = drawer_->GetOutBoundsText(paraBreak);
    EXPECT_TRUE(paraBreak);
    // The remainder is markup that can be laid out again: it opens with the font's colour and
    // repeats the bold tag in force at the cut.
    EXPECT_EQ(Narrow(rest), "<font color=\"#000000\"><b>ccc ddd eee</b>\r\n");

    // a cut inside a run starts at the blank before it, which goes
    Layout(L"aaa bbb ccc ddd eee", 40, 31);
    rest = drawer_->GetOutBoundsText(paraBreak);
    EXPECT_TRUE(paraBreak);
    EXPECT_EQ(Narrow(rest), "<font color=\"#000000\">ccc ddd eee\r\n");
    EXPECT_EQ(Narrow(drawer_->GetInBoundsText()), "aaa bbb");
}

TEST_F(TextLayout, NothingFitsMovesTheWholeText)
{
    drawer_->SetGaps(0, 0, 2.72);
    Layout(L"l1\r\nl2", 80, 5);
    bool paraBreak = true;
    WideString rest = drawer_->GetOutBoundsText(paraBreak);
    EXPECT_FALSE(paraBreak);
    EXPECT_EQ(Narrow(rest), "<font color=\"#000000\">l1\r\nl2\r\n");
    EXPECT_EQ(drawer_->GetInBoundsText(), L"");
    EXPECT_EQ(drawer_->Lines()->Count(), 0);
}

TEST_F(TextLayout, LinesLongerThanAnyFixedBuffer)
{
    WideString longLine(33000, L'a');
    // A blank ends each group of 1000 characters. At 1000 characters a line, the break falls on it
    // and drops it, leaving 999 letters in each of 33 lines.
    for (std::size_t i = 999; i < longLine.size(); i += 1000)
        longLine[i] = L' ';
    Layout(longLine, 8000); // 1000 characters a line
    EXPECT_EQ(drawer_->Lines()->Count(), 33);
    EXPECT_EQ(drawer_->Lines()->Strings(0).size(), 999u);
    Options(false, true, false);
    Layout(longLine, 80);
    ASSERT_EQ(drawer_->Lines()->Count(), 1);
    EXPECT_NEAR(drawer_->CalcWidth(), 33000 * 8, 1e-6);
}

TEST_F(TextLayout, ParagraphFlags)
{
    // Data adds 1 for the first line of a paragraph and 2 for its last, so the one-line paragraph
    // "d" has 3. SetParaBreaks(true, true) takes the 1 from the first line and the 2 from the
    // last.
    Layout(L"aaa bbb ccc\r\nd", 40);
    ASSERT_EQ(Narrow(Lines()), "aaa|bbb|ccc|d");
    const TqvbWideStringList* l = drawer_->Lines();
    EXPECT_EQ(l->Data(0), 1);
    EXPECT_EQ(l->Data(1), 0);
    EXPECT_EQ(l->Data(2), 2);
    EXPECT_EQ(l->Data(3), 3);
    drawer_->SetParaBreaks(true, true);
    EXPECT_EQ(l->Data(0), 0);
    EXPECT_EQ(l->Data(3), 1);
}
