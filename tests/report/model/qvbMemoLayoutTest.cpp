/*
 * Checks how a text object measures, wraps, splits and paints its text. The fixture builds a
 * report, a page, a band and one memo in a fixed-width font, so that expected heights and widths
 * can be worked out by hand from character and line sizes. Some tests ask for sizes directly,
 * others draw into a bitmap because the effect shows only there, and the split tests take the text
 * part by part after BeginSplit. The flow test runs the full print cycle of prepare, fetch and
 * restore over two linked memos. The last test watches the memory of the process while very long
 * texts are laid out.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <windows.h>
#include <psapi.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "report/model/qvbReport.h"

namespace {
// Courier New 10 pt: 8 pixels a character, lines of 13.28 + 2 pixels. A
// text object 84 pixels wide (gaps of 2 at each side) holds 10 characters
// on a line, so "aaaa bbbb cccc dddd eeee" wraps into three lines.
const wchar_t* const threeLines = L"aaaa bbbb cccc dddd eeee";
// 83 / 6.25 = 13.28 pixels of text height plus 2 of line spacing, 15.28 a line. It is kept as a
// fraction: rounding each line would drift away from the expected sums.
const double lineStep = 83 / 6.25 + 2;

// The members are initialised in the order they are declared, and NewMemo needs the band, so memo
// has to stay last. The destructor frees just the report, through the pointer as it then stands,
// which lets a test replace it.
struct MemoLayout : ::testing::Test {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbReportPage* page = new TqvbReportPage(report);
    TqvbMasterData* band = new TqvbMasterData(page);
    TqvbMemoView* memo = NewMemo("Memo1");

    MemoLayout() { report->EngineOptions()->NewSilentMode = simSilent; }
    ~MemoLayout() override { report->Free(); }

    // The parent's font is switched off before the font is set, so that the sizes below rest on
    // this font alone. Height 31 holds two lines of 15.28 but not three.
    TqvbMemoView* NewMemo(const char* name)
    {
        auto* m = new TqvbMemoView(band);
        m->SetName(name);
        m->SetParentFont(false);
        m->Font()->SetName("Courier New");
        m->Font()->SetSize(10);
        m->SetBounds(0, 0, 84, 31);
        return m;
    }

    // Replaces the memo's text and leaves the new one in place for whatever follows.
    Extended HeightOf(const WideString& text)
    {
        memo->SetText(text);
        return memo->CalcHeight();
    }

    // Fills the bitmap with white first, so that pixel checks have a known background, and draws
    // at scale 1 without offset, so that bitmap and object coordinates agree.
    std::unique_ptr<TBitmap> Draw(int width, int height)
    {
        auto bitmap = std::make_unique<TBitmap>(width, height);
        bitmap->SetPixelFormat(pf24bit);
        TCanvas* c = bitmap->Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, width, height));
        memo->DrawOnCanvas(c, 1, 1, 0, 0);
        return bitmap;
    }
};

String RectText(const TRect& r)
{
    return IntToStr(r.Left) + "," + IntToStr(r.Top) + "," + IntToStr(r.Right) + "," + IntToStr(r.Bottom);
}
} // namespace

// The object covers 10..110 by 20..70. With gaps of 2 and 1 the first case starts at 12,21 and
// ends at 110 - 2 + 1 = 109 and 70 - 1 + 1 = 70. A left or top line then takes (width - 1) / 2, a
// right or bottom line width / 2: width 3 moves the left edge by 1 to 13 and the right edge by
// 1.5, rounded to 2, to 107.
TEST_F(MemoLayout, TextRectangleLiesInsideFrameLinesAndGaps)
{
    struct Case {
        TqvbFrameTypes typ;
        Extended width;
        bool shadow;
        Extended scale;
        const char* expected;
    };
    TqvbFrameTypes all = TqvbFrameTypes().Include(ftLeft).Include(ftRight).Include(ftTop).Include(ftBottom);
    const Case cases[] = {
        {TqvbFrameTypes(), 1, false, 1, "12,21,109,70"},
        {all, 3, false, 1, "13,22,107,68"},                // half of each line inside, 1.5 rounds to 2
        {all, 1, false, 2, "24,42,216,138"},               // scaled lines and gaps
        {TqvbFrameTypes().Include(ftLeft), 4, false, 1, "14,21,109,70"},
        {TqvbFrameTypes(), 1, true, 1, "12,21,105,66"},   // the shadow takes 4 pixels
    };
    memo->SetBounds(10, 20, 100, 50);
    for (const Case& c : cases) {
        memo->Frame()->SetTyp(c.typ);
        memo->Frame()->SetWidth(c.width);
        memo->Frame()->SetDropShadow(c.shadow);
        // No canvas is passed, as only the rectangle is wanted; TextRect holds the result after
        // the call.
        memo->ComputeDrawRect(nullptr, c.scale, c.scale, 0, 0);
        EXPECT_EQ(RectText(memo->TextRect), c.expected) << "frame width " << c.width << ", scale " << c.scale;
    }
}

// The empty height of 2 is the gap of 1 above and below. Halves round to even: the frame makes it
// 3.5, which gives 4, and the shadow's 4 pixels make it 7.5, which gives 8.
TEST_F(MemoLayout, HeightCountsLinesGapsAndFrame)
{
    // An empty text still has its gaps and frame.
    EXPECT_EQ(HeightOf(L""), 2);
    memo->Frame()->SetTyp(TqvbFrameTypes().Include(ftTop).Include(ftBottom));
    memo->Frame()->SetWidth(2);
    EXPECT_EQ(HeightOf(L""), 4); // 2 + 0.5 + 1
    memo->Frame()->SetDropShadow(true);
    EXPECT_EQ(HeightOf(L""), 8);
    memo->Frame()->SetDropShadow(false);
    // Without frame sides the width of 2 that is still set no longer counts, so the heights below
    // are text and gaps only.
    memo->Frame()->SetTyp(TqvbFrameTypes());

    Extended one = HeightOf(L"a");
    // Two more lines than "a", so the difference should be near 2 x 15.28 + 2 = 32.56; the
    // tolerance of 1 takes up the rounding of both heights.
    Extended three = HeightOf(L"a\r\nb\r\nc");
    EXPECT_NEAR(three - one, 2 * lineStep + 2, 1); // a single line adds no line spacing
    EXPECT_EQ(HeightOf(threeLines), three) << "wrapped lines count like given ones";
    memo->SetAutoWidth(true);
    EXPECT_EQ(HeightOf(threeLines), one) << "with AutoWidth the text stays on one line";
}

// The longer line has 10 characters of 8 pixels, 80, plus a gap of 2 at each side: 84. The frame
// brings it to 86.5.
TEST_F(MemoLayout, WidthIsTheWidestLineWithGapsAndFrame)
{
    memo->SetText(L"abcdefghij\r\nab");
    EXPECT_EQ(memo->CalcWidth(), 84);
    memo->Frame()->SetTyp(TqvbFrameTypes().Include(ftLeft).Include(ftRight));
    memo->Frame()->SetWidth(3);
    EXPECT_EQ(memo->CalcWidth(), 86); // 84 + 1 + 1.5, rounded to even
}

// The object shrinks from 200 to 84 pixels. Aligned left it stays at 100, aligned right its right
// edge stays at 300 and the left moves to 300 - 84 = 216, and centred it moves by half the
// difference to 100 + 58 = 158.
TEST_F(MemoLayout, AutoWidthKeepsTheEdgeItsAlignmentNames)
{
    struct Case {
        TqvbHAlign align;
        Extended left;
    };
    const Case cases[] = {{haLeft, 100}, {haRight, 216}, {haCenter, 158}};
    for (const Case& c : cases) {
        // Set again for each alignment, because the drawing below changes both left edge and
        // width.
        memo->SetBounds(100, 0, 200, 20);
        memo->SetAutoWidth(true);
        memo->SetHAlign(c.align);
        memo->SetText(L"abcdefghij");
        Draw(400, 40);
        EXPECT_EQ(memo->Width(), 84) << "alignment " << c.align;
        EXPECT_EQ(memo->Left(), c.left) << "alignment " << c.align;
    }
    // The designer shows the object as it is set up.
    memo->SetBounds(100, 0, 200, 20);
    memo->SetDesigningFlag(true);
    Draw(400, 40);
    EXPECT_EQ(memo->Width(), 200);
}

// Each TakeNextPart puts the lines that fit the current height into the memo's text and returns
// the height left over. The rest waits for the next call, so the height may change between parts.
// Here 31 - 30.56 leaves 0.44, and "eeee" alone in 100 leaves 84.72.
TEST_F(MemoLayout, PartsKeepTheLinesThatFitAndCarryTheParagraph)
{
    memo->SetText(threeLines);
    memo->BeginSplit();
    Extended spare = memo->TakeNextPart(); // 31 pixels: two lines
    EXPECT_EQ(memo->GetText(), L"aaaa bbbb cccc dddd\r\n");
    EXPECT_NEAR(spare, 31 - 2 * lineStep, 1e-9);
    EXPECT_TRUE(memo->LastParaBreak());
    // A memo with default settings to compare against, so that the written attributes are just
    // those that differ from the defaults.
    TqvbMemoView source(nullptr);
    String first;
    memo->DiffAttributes(&source, first);
    EXPECT_NE(first.find(" LastParaBreak=\"1\""), String::npos) << first;
    EXPECT_EQ(first.find("FirstParaBreak"), String::npos) << first;

    // Room for far more than the one line left, so this part ends with its paragraph and must
    // carry no mark for a cut at its end.
    memo->SetHeight(100);
    spare = memo->TakeNextPart();
    EXPECT_EQ(memo->GetText(), L"eeee\r\n");
    EXPECT_NEAR(spare, 100 - lineStep, 1e-9); // of the object, not of its text area
    String second;
    memo->DiffAttributes(&source, second);
    EXPECT_NE(second.find(" FirstParaBreak=\"1\""), String::npos) << second;
    EXPECT_EQ(second.find("LastParaBreak"), String::npos) << second;

    // Nothing left: an empty part, all of it unused.
    spare = memo->TakeNextPart();
    EXPECT_EQ(memo->GetText(), L"");
}

// A line needs 15.28 pixels and the object has 10. The plain call must then take nothing and keep
// its place in the text, while the forced one takes a single line all the same, so that a caller
// can always get on.
TEST_F(MemoLayout, PartWhereNoLineFitsLeavesTheTextForLaterUnlessForced)
{
    memo->SetText(threeLines);
    memo->SetHeight(10);
    memo->BeginSplit();
    EXPECT_EQ(memo->TakeNextPart(), 10); // the whole height unused
    EXPECT_EQ(memo->GetText(), L"");
    Extended spare = memo->TakeNextPartForced();
    EXPECT_EQ(memo->GetText(), L"aaaa bbbb\r\n");
    EXPECT_LT(spare, 1);
    memo->SetHeight(100);
    memo->TakeNextPart();
    EXPECT_EQ(memo->GetText(), L"cccc dddd eeee\r\n") << "nothing of the text is lost";
}

// The rest of the source's text must reach the target whichever of the two the band handles first.
// Since that order follows creation, each pass builds a new report with the memos made the other
// way round. The old report is freed with all that hangs on it, so page, band and memo have to be
// replaced along with it.
TEST_F(MemoLayout, FlowToCarriesTheRestAndTheTargetGetsItsDesignBack)
{
    for (bool targetFirst : {false, true}) {
        SCOPED_TRACE(targetFirst ? "target first" : "source first");
        report->Free();
        report = new TqvbReport(nullptr);
        report->EngineOptions()->NewSilentMode = simSilent;
        page = new TqvbReportPage(report);
        band = new TqvbMasterData(page);
        TqvbMemoView* target = nullptr;
        if (targetFirst)
            target = NewMemo("Target");
        memo = NewMemo("Source");
        if (!targetFirst)
            target = NewMemo("Target");
        target->SetText(L"[1 + 1]");
        // The quoted part is an expression. Once evaluated the text is the same five words as in
        // threeLines, so the split has to work on the finished text and not on the design text.
        memo->SetText(L"aaaa bbbb ['cccc dddd eeee']");
        memo->SetFlowTo(target);

        // Both memos are prepared and fetched before either is restored, as the target's text can
        // be judged only after the source has had its turn.
        for (TqvbComponent* c : band->GetChildList()) {
            auto* m = static_cast<TqvbCustomMemoView*>(c);
            m->PrepareForPrint();
            m->FetchData();
        }
        EXPECT_EQ(memo->GetText(), L"aaaa bbbb cccc dddd\r\n");
        EXPECT_EQ(target->GetText(), L"eeee\r\n");
        // With expressions off, brackets in the carried text would stay as they are instead of
        // being evaluated in the target.
        EXPECT_FALSE(target->AllowExpressions());
        EXPECT_TRUE(target->FirstParaBreak()) << "the cut fell inside the paragraph";
        for (TqvbComponent* c : band->GetChildList())
            static_cast<TqvbCustomMemoView*>(c)->RestoreAfterPrint();
        EXPECT_EQ(target->GetText(), L"[1 + 1]\r\n");
        EXPECT_TRUE(target->AllowExpressions());
        EXPECT_FALSE(target->FirstParaBreak());
        EXPECT_FALSE(memo->LastParaBreak());
        EXPECT_FALSE(memo->FirstParaBreak());
    }
}

// Two equal objects still write the text attribute, here empty; everything else appears only where
// it differs. Choices are written as their numbers, switches as 0 or 1, and the fraction 1.5 with
// a comma.
TEST_F(MemoLayout, CompactAttributesNameEveryDifference)
{
    TqvbMemoView source(nullptr);
    TqvbMemoView same(nullptr);
    String text;
    same.DiffAttributes(&source, text);
    EXPECT_EQ(text, " u=\"\"");

    TqvbMemoView other(nullptr);
    other.SetAutoWidth(true);
    other.SetCharSpacing(1.5);
    other.SetGapX(3);
    other.SetGapY(0);
    other.SetHAlign(haRight);
    other.Highlight()->SetActive(true);
    other.SetLineSpacing(4);
    other.SetText(L"one line");
    other.SetParagraphGap(10);
    other.SetRotation(90);
    other.SetRTLReading(true);
    other.SetUnderlines(true);
    other.SetVAlign(vaCenter);
    other.SetWordWrap(false);
    // Unlike the settings above, this flag is used up: writing the attributes clears it, which the
    // last check looks at.
    other.SetFirstParaBreak(true);
    text.clear();
    other.DiffAttributes(&source, text);
    EXPECT_EQ(text, " AutoWidth=\"1\" CharSpacing=\"1,5\" GapX=\"3\" GapY=\"0\" HAlign=\"1\" Highlight.Active=\"1\" "
                    "LineSpacing=\"4\" u=\"one line\" ParagraphGap=\"10\" Rotation=\"90\" RTLReading=\"1\" "
                    "Underlines=\"1\" VAlign=\"2\" WordWrap=\"0\" FirstParaBreak=\"1\"");
    EXPECT_FALSE(other.FirstParaBreak()) << "the flag moves on to the next part";
}

// With gap 1 and spacing 2 the offset is 0, so the lines fall at 15.28, 30.56, 45.84 and 61.12,
// rounded to rows 15, 31, 46 and 61. The next, at 76.4, lies below the object's 62 pixels and must
// not be drawn.
TEST_F(MemoLayout, UnderlinesRuleTheObjectOnceALine)
{
    memo->SetBounds(0, 0, 100, 62);
    memo->SetUnderlines(true);
    auto bitmap = Draw(120, 80);
    TCanvas* c = bitmap->Canvas();
    // y = (GapY - LineSpacing + 1) + k x 15.28 for k = 1, 2, ... below the bottom
    for (int y : {15, 31, 46, 61})
        EXPECT_EQ(c->Pixels(50, y) & 0xFFFFFF, 0) << "row " << y;
    for (int y : {5, 20, 40, 62, 70})
        EXPECT_EQ(c->Pixels(50, y) & 0xFFFFFF, 0xFFFFFF) << "row " << y;
}

// Wrapping and painting keep one set of per-character entries for the text:
// a 40,000-character memo once held every unfinished remainder of its line
// (some 600 MB); now the memory stays within a few hundred bytes a
// character, and 300,000 characters lay out and paint.
TEST_F(MemoLayout, LongTextWrapsAndPaintsInMemoryLinearInItsLength)
{
    // Reads the peak and not the current use, so memory that was already given back still counts.
    // The peak never falls: growth that stays under an earlier peak reads as 0, which is why the
    // shorter text comes first.
    auto privateBytes = [] {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
        return static_cast<double>(counters.PeakPagefileUsage) / (1024.0 * 1024.0);
    };
    // 688 less two gaps of 2 leaves 684 pixels, 85 whole characters of 8.
    memo->SetBounds(0, 0, 688, 19);
    for (int length : {40000, 300000}) {
        WideString text;
        text.reserve(static_cast<std::size_t>(length));
        while (static_cast<int>(text.size()) < length)
            text += L"Ивановна ";
        // Appending whole words can overshoot, so the text is cut to the exact length that the
        // limits below are worked out from.
        text.resize(static_cast<std::size_t>(length));
        double before = privateBytes();
        memo->SetText(text);
        Extended height = memo->CalcHeight();
        Draw(700, 40);
        double grown = privateBytes() - before;
        // nine words of nine characters a line (the tenth would pass the
        // 85 characters that fit), lines of 15.28 pixels: every line is there
        const double lines = std::ceil(length / 81.0);
        EXPECT_NEAR(height, lines * lineStep, lines * lineStep / 50) << length;
        // the text, its lines and one entry per character, with room to spare
        EXPECT_LT(grown, 64.0 + length * 200.0 / (1024 * 1024)) << length << " characters";
    }
}
