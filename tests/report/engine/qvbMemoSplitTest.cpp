#include <memory>
#include "EngineFixture.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/core/WinApi.h"
#include "tests/common/ImportPatch.h"

namespace {
// Text objects in Courier New 10 pt: lines of 15.28 pixels, 8 pixels a
// character. A page holds 188.98 pixels: twelve lines of a text object.
struct MemoSplit : EngineFixture {
    TqvbXMLItem* PageItem(int index)
    {
        return Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(index);
    }

    TqvbMemoView* AddText(TqvbBand* band, const char* name, const WideString& text, Extended left, Extended top,
                          Extended width, Extended height)
    {
        TqvbMemoView* memo = AddMemo(band, name, L"", left, width);
        memo->SetText(text);
        memo->SetTop(top);
        memo->SetHeight(height);
        memo->SetParentFont(false);
        memo->Font()->SetName("Courier New");
        memo->Font()->SetSize(10);
        return memo;
    }

    TqvbMasterData* SplittableBand()
    {
        SetRows(1, [](int) { return std::map<String, Variant>{}; });
        auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
        master->SetDataSet(ds);
        master->SetStretched(true);
        master->SetAllowSplit(true);
        return master;
    }

    // The texts a named object printed, page by page, in output order.
    std::vector<WideString> PartsOf(const String& name)
    {
        std::vector<WideString> parts;
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            for (TqvbComponent* c : Pages()->LoadPage(i)->GetAllObjects())
                if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c); m && m->Name() == name)
                    parts.push_back(m->GetText());
        return parts;
    }

    std::unique_ptr<TBitmap> Render(int index)
    {
        int width = 0, height = 0;
        Pages()->GetPageExtent(index, width, height);
        auto bitmap = std::make_unique<TBitmap>(width, height);
        bitmap->SetPixelFormat(pf24bit);
        TCanvas* c = bitmap->Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, width, height));
        Pages()->PaintPage(index, c, 1, 1, 0, 0);
        return bitmap;
    }

    static bool Ink(TCanvas* c, int x, int y) { return (c->Pixels(x, y) & 0xFF) < 128; }

    static int InkRows(TCanvas* c, int top, int bottom, int width)
    {
        int rows = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                if (Ink(c, x, y)) {
                    ++rows;
                    break;
                }
        return rows;
    }
};

WideString NumberedLines(int count)
{
    WideString text;
    for (int i = 1; i <= count; ++i)
        text += L"Строка " + std::to_wstring(i) + L"\r\n";
    return text;
}
} // namespace

// Five lines need about 79 pixels: the text grows; the object below it that
// always shifts moves down by the growth; one that shifts only when
// overlapped moves exactly to the text's new bottom, and one further down
// that the moved one does not reach stays; the band ends at its lowest
// object and the object of maximal height follows it.
TEST_F(MemoSplit, GrowingTextShiftsTheObjectsBelowByTheirModes)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 120);
    master->SetDataSet(ds);
    master->SetStretched(true);
    TqvbMemoView* text = AddText(master, "Text", L"1\r\n2\r\n3\r\n4\r\n5", 0, 0, 100, 20);
    text->SetStretchMode(smActualHeight);
    Extended grown = text->CalcHeight();
    ASSERT_GT(grown, 70);
    ASSERT_LT(grown, 85);
    AddText(master, "Below", L"ниже", 0, 20, 40, 20);
    AddText(master, "Reached", L"задет", 50, 60, 50, 10)->SetShiftMode(smWhenOverlapped);
    AddText(master, "Far", L"далеко", 50, 100, 50, 10)->SetShiftMode(smWhenOverlapped);
    AddText(master, "Full", L"", 300, 0, 40, 10)->SetStretchMode(smMaxHeight);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    TqvbXMLItem* band = PageItem(0)->Items(0);
    String g = FloatToStr(grown);
    EXPECT_EQ(band->GetAttribute("h"), "110");
    EXPECT_EQ(band->Items(0)->GetAttribute("h"), g);
    EXPECT_EQ(band->Items(1)->GetAttribute("t"), g);
    EXPECT_EQ(band->Items(2)->GetAttribute("t"), g);
    EXPECT_EQ(band->Items(3)->GetAttribute("t"), ""); // stays at 100
    EXPECT_EQ(band->Items(4)->GetAttribute("h"), "110");
}

// Thirty lines need about 460 pixels: twelve lines on each of the first two
// pages and six on the third, then the object below follows the last part.
TEST_F(MemoSplit, LongTextSplitsOverPagesAndPushesWhatLiesBelow)
{
    TqvbMasterData* master = SplittableBand();
    TqvbMemoView* text = AddText(master, "Text", NumberedLines(30), 0, 0, 340, 20);
    text->SetStretchMode(smActualHeight);
    AddText(master, "Below", L"Конец", 0, 20, 340, 20);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    ASSERT_EQ(Pages()->GetPageCount(), 3);
    std::vector<WideString> parts = PartsOf("Text");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], NumberedLines(12));
    WideString joined;
    for (const WideString& p : parts)
        joined += p;
    EXPECT_EQ(joined, NumberedLines(30)) << "every line printed once, in order";
    EXPECT_EQ(PartsOf("Below").size(), 1u);
    TqvbXMLItem* lastBand = PageItem(2)->Items(0);
    ASSERT_EQ(lastBand->GetCount(), 2);
    EXPECT_EQ(lastBand->Items(1)->GetAttribute("t"), lastBand->Items(0)->GetAttribute("h"))
        << "the object below starts where the last part ends";
    ExpectGolden("memo_split");

    // The first page is written to its foot, the second starts at its top.
    auto first = Render(0);
    auto second = Render(1);
    int margin = 19, width = 378;
    EXPECT_GT(InkRows(first->Canvas(), margin + 160, margin + 189, width), 5);
    EXPECT_GT(InkRows(second->Canvas(), margin, margin + 15, width), 5);
    EXPECT_EQ(InkRows(second->Canvas(), 0, margin - 1, width), 0);
}

// One paragraph wrapped over more lines than a page holds: the cut falls
// inside it, and the parts say so.
TEST_F(MemoSplit, ParagraphCutBetweenPagesCarriesItsBreakFlags)
{
    TqvbMasterData* master = SplittableBand();
    WideString words;
    for (int i = 1; i <= 20; ++i)
        words += (i > 1 ? L" " : L"") + std::wstring(L"слово") + std::to_wstring(i);
    // 80 pixels: about nine characters a line, one word a line.
    TqvbMemoView* text = AddText(master, "Text", words, 0, 0, 80, 20);
    text->SetStretchMode(smActualHeight);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    std::vector<WideString> parts = PartsOf("Text");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(PageItem(0)->Items(0)->Items(0)->GetAttribute("LastParaBreak"), "1");
    EXPECT_EQ(PageItem(0)->Items(0)->Items(0)->GetAttribute("FirstParaBreak"), "");
    EXPECT_EQ(PageItem(1)->Items(0)->Items(0)->GetAttribute("FirstParaBreak"), "1");
    EXPECT_EQ(PageItem(1)->Items(0)->Items(0)->GetAttribute("LastParaBreak"), "");
    WideString first = parts[0].substr(0, parts[0].size() - 2);
    EXPECT_EQ(first + L" " + parts[1], words + L"\r\n") << "no word lost or doubled at the cut";
    EXPECT_FALSE(text->FirstParaBreak());
    EXPECT_FALSE(text->LastParaBreak());
}

// Lines taller than the whole page never fit: each prints clipped on a page
// of its own and the run ends, with no line lost.
TEST_F(MemoSplit, LineTallerThanThePagePrintsClippedAndTheRunGoesOn)
{
    TqvbMasterData* master = SplittableBand();
    TqvbMemoView* text = AddText(master, "Text", L"A\r\nB\r\nC", 0, 0, 340, 20);
    text->SetStretchMode(smActualHeight);
    text->Font()->SetSize(150); // 200 pixels a line
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    EXPECT_EQ(PartsOf("Text"), (std::vector<WideString>{L"A\r\n", L"B\r\n", L"C\r\n"}));
    EXPECT_EQ(Pages()->GetPageCount(), 3);
    auto page = Render(0);
    EXPECT_GT(InkRows(page->Canvas(), 19, 19 + 189, 378), 100) << "the clipped line is drawn";
    EXPECT_EQ(InkRows(page->Canvas(), 19 + 190, 227, 378), 0) << "and stays on its page";
}

// A long text of short and empty lines and paragraphs wrapped over several
// lines, with either line break, split over many pages: each page but the
// last is full, and every character arrives once, in order.
TEST_F(MemoSplit, ALongMixedTextFillsEveryPageAndLosesNothing)
{
    TqvbMasterData* master = SplittableBand();
    WideString source;
    for (int i = 1; i <= 400; ++i) {
        if (i % 7 == 0)
            source += L"";
        else if (i % 10 == 0)
            source += L"абзац " + std::to_wstring(i) + L" из слов, что не умещаются в одной строке объекта и идут дальше";
        else
            source += L"строка " + std::to_wstring(i);
        source += i % 2 ? L"\n" : L"\r\n";
    }
    TqvbMemoView* text = AddText(master, "Text", source, 0, 0, 200, 20);
    text->SetStretchMode(smActualHeight);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    auto bare = [](WideString t) {
        std::erase_if(t, [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n'; });
        return t;
    };
    WideString joined;
    std::vector<Extended> heights;
    for (int i = 0; i < Pages()->GetPageCount(); ++i)
        for (TqvbComponent* c : Pages()->LoadPage(i)->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c); m && m->Name() == "Text") {
                joined += m->GetText();
                heights.push_back(m->CalcHeight());
            }
    ASSERT_GT(heights.size(), 40u);
    for (std::size_t i = 1; i + 1 < heights.size(); ++i)
        EXPECT_EQ(heights[i], heights[0]) << "part " << i + 1 << " holds as many lines as the first";
    EXPECT_EQ(bare(joined), bare(source));
}

namespace {
// Characters the text layout measured while counting.
std::size_t measuredCharacters = 0;
using TExtentW = BOOL(WINAPI*)(HDC, LPCWSTR, int, int, LPINT, LPINT, LPSIZE);
TExtentW systemExtent = nullptr;
BOOL WINAPI CountingExtent(HDC dc, LPCWSTR text, int count, int max, LPINT fit, LPINT extents, LPSIZE size)
{
    measuredCharacters += static_cast<std::size_t>(std::max(count, 0));
    return systemExtent(dc, text, count, max, fit, extents, size);
}
} // namespace

// One line of text many pages long: each part lays out about what it
// takes rather than all that is left, and every word arrives in order.
TEST_F(MemoSplit, ALineManyPagesLongIsLaidOutAboutOnce)
{
    TqvbMasterData* master = SplittableBand();
    WideString source;
    for (int i = 0; source.size() < 40000; ++i)
        source += L"слово" + std::to_wstring(i) + L" ";
    TqvbMemoView* text = AddText(master, "Text", source, 0, 0, 200, 20);
    text->SetStretchMode(smActualHeight);
    {
        ImportPatch extent("gdi32.dll", "GetTextExtentExPointW", reinterpret_cast<void*>(&CountingExtent));
        ASSERT_TRUE(extent.Active());
        systemExtent = reinterpret_cast<TExtentW>(extent.Original());
        measuredCharacters = 0;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    }
    EXPECT_LT(measuredCharacters, 6 * source.size()) << "characters laid out for a text of " << source.size();
    // The parts hold the words in order, each part's lines cut where the
    // whole line wraps: no line break is added inside the line.
    const std::vector<WideString> parts = PartsOf("Text");
    EXPECT_GT(parts.size(), 20u);
    WideString joined;
    for (const WideString& part : parts)
        for (wchar_t c : part)
            joined += c == L'\r' || c == L'\n' ? L' ' : c;
    std::vector<WideString> words, expected;
    for (const WideString* text : {&joined, &source}) {
        std::vector<WideString>& list = text == &joined ? words : expected;
        std::size_t at = 0;
        while ((at = text->find_first_not_of(L' ', at)) != WideString::npos) {
            const std::size_t end = std::min(text->find(L' ', at), text->size());
            list.push_back(text->substr(at, end - at));
            at = end;
        }
    }
    EXPECT_EQ(words, expected);
}

// A text many pages long is split part by part within one record: a run
// stopped meanwhile (here by the page header's script, on the third page)
// ends there instead of splitting the rest.
TEST_F(MemoSplit, AStoppedRunEndsBetweenTheParts)
{
    TqvbMasterData* master = SplittableBand();
    TqvbMemoView* text = AddText(master, "Text", NumberedLines(600), 0, 0, 340, 20);
    text->SetStretchMode(smActualHeight);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 5);
    header->OnBeforePrint = "Counted";
    report->ScriptText()->SetText("var N: Integer;\r\n"
                                  "procedure Counted(Sender: TObject);\r\n"
                                  "begin N := N + 1; if N = 3 then Engine.StopReport end;\r\n"
                                  "begin N := 0 end.");
    Prepare();
    EXPECT_TRUE(report->Terminated());
    EXPECT_LE(Pages()->GetPageCount(), 3) << "of some fifty";
}

// Each row fills a two-line object; what does not fit continues in the
// object it flows to, beside it.
TEST_F(MemoSplit, TextFlowsIntoTheNextObject)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"T", Variant(String(i ? "x" : "aaaa bbbb cccc dddd eeee"))}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 31);
    master->SetDataSet(ds);
    TqvbMemoView* head = AddText(master, "Head", L"[Rows.\"T\"]", 0, 0, 84, 31);
    TqvbMemoView* tail = AddText(master, "Tail", L"", 100, 0, 84, 31);
    head->SetFlowTo(tail);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    EXPECT_EQ(PartsOf("Head"), (std::vector<WideString>{L"aaaa bbbb cccc dddd\r\n", L"x\r\n"}));
    EXPECT_EQ(PartsOf("Tail"), (std::vector<WideString>{L"eeee\r\n", L""}));
    // The first row's cut fell inside its paragraph: the rest goes on in it.
    std::vector<bool> insideParagraph;
    for (TqvbComponent* c : Pages()->LoadPage(0)->GetAllObjects())
        if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c); m && m->Name() == "Tail")
            insideParagraph.push_back(m->FirstParaBreak());
    EXPECT_EQ(insideParagraph, (std::vector<bool>{true, false}));
    ExpectGolden("memo_flow");
    EXPECT_TRUE(tail->AllowExpressions()) << "the design object is as it was";
    EXPECT_EQ(tail->GetText(), L"");
    EXPECT_FALSE(tail->FirstParaBreak());
}

// Lines past those a part may take reach the target as laid-out text does:
// an empty line as a blank, each line ending in CR LF.
TEST_F(MemoSplit, FlowedLinesPastThePartHaveTheFormOfLaidOutText)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 31);
    master->SetDataSet(ds);
    TqvbMemoView* head = AddText(master, "Head", L"a\nb\nc\nd\ne\n\nf", 0, 0, 84, 31);
    TqvbMemoView* tail = AddText(master, "Tail", L"", 100, 0, 84, 31);
    head->SetFlowTo(tail);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    EXPECT_EQ(PartsOf("Head"), (std::vector<WideString>{L"a\r\nb\r\n"}));
    EXPECT_EQ(PartsOf("Tail"), (std::vector<WideString>{L"c\r\nd\r\ne\r\n \r\nf\r\n"}));
}

// The flow target stands in a band without rows: it never prints, and after
// the run, finished or failed, it holds its design text and expressions.
struct FlowIntoSilentBand : MemoSplit, ::testing::WithParamInterface<bool> {};

TEST_P(FlowIntoSilentBand, TargetGetsItsDesignBack)
{
    const bool fails = GetParam();
    SetRows(1, [](int) { return std::map<String, Variant>{{"T", Variant(String("aaaa bbbb cccc dddd eeee"))}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 31);
    master->SetDataSet(ds);
    TqvbMemoView* head = AddText(master, "Head", L"[Rows.\"T\"]", 0, 0, 84, 31);
    if (fails)
        AddText(master, "Broken", L"[1 +]", 100, 0, 84, 31);
    auto* none = new TqvbUserDataSet(report);
    none->SetName("None");
    none->SetRangeEnd(reCount);
    none->SetRangeEndCount(0);
    report->DataSets()->Add()->SetDataSet(none);
    auto* silent = AddBand<TqvbMasterData>("MasterData2", 60, 31);
    silent->SetDataSet(none);
    TqvbMemoView* tail = AddText(silent, "Tail", L"[1 + 1]", 0, 0, 84, 31);
    head->SetFlowTo(tail);

    EXPECT_EQ(Prepare(), !fails) << report->ErrorList()->Text();
    EXPECT_EQ(tail->GetText(), L"[1 + 1]\r\n");
    EXPECT_TRUE(tail->AllowExpressions());
    EXPECT_FALSE(tail->FirstParaBreak());
}

INSTANTIATE_TEST_SUITE_P(Runs, FlowIntoSilentBand, ::testing::Values(false, true));

// A framed text object with AutoWidth keeps each paragraph on one line:
// it grows to the height of its two paragraphs, however narrow it was
// designed, and when drawn it is as wide as its widest line, the right frame
// line standing 84 pixels from the left one.
TEST_F(MemoSplit, AutoWidthFitsTheFrameToTheText)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    TqvbMemoView* text = AddText(master, "Text", L"abcdefghij\r\nabc", 0, 0, 30, 20);
    text->SetAutoWidth(true);
    text->SetStretchMode(smActualHeight);
    text->Frame()->SetTyp(TqvbFrameTypes().Include(ftLeft).Include(ftRight).Include(ftTop).Include(ftBottom));
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ExpectGolden("memo_autowidth");

    auto page = Render(0);
    TCanvas* c = page->Canvas();
    int y = 19 + 10, leftLine = -1, rightLine = -1;
    for (int x = 0; x < 378; ++x)
        if (Ink(c, x, y)) {
            if (leftLine < 0)
                leftLine = x;
            rightLine = x;
        }
    EXPECT_EQ(leftLine, 19);
    EXPECT_EQ(rightLine - leftLine, 84);
    EXPECT_EQ(text->Width(), 30) << "the design object keeps its width";
}

// The highlight switched on for one row reaches the prepared page and its
// font colours that row's text when the page is drawn.
TEST_F(MemoSplit, HighlightOfOneRowShowsOnItsPage)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"Debt", Variant(i == 1)}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    TqvbMemoView* text = AddText(master, "Text", L"ДОЛГ ДОЛГ ДОЛГ", 0, 0, 200, 20);
    text->Highlight()->SetCondition("Rows.\"Debt\"");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    EXPECT_EQ(PageItem(0)->Items(0)->Items(0)->GetAttribute("Highlight.Active"), "");
    EXPECT_EQ(PageItem(0)->Items(1)->Items(0)->GetAttribute("Highlight.Active"), "1");
    auto page = Render(0);
    TCanvas* c = page->Canvas();
    auto redPixels = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 20; ++y)
            for (int x = 19; x < 19 + 200; ++x) {
                TColor p = c->Pixels(x, y);
                if ((p & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90)
                    ++n;
            }
        return n;
    };
    EXPECT_EQ(redPixels(19), 0);
    EXPECT_GT(redPixels(19 + 20), 30);
}

// Gaps and frame lines are paid again by every part: however large, no
// line of the text is lost or doubled over the pages.
TEST_F(MemoSplit, EveryLineArrivesWhateverTheGapsAndFrame)
{
    struct Case {
        Extended gapY;
        Extended frameWidth;
        bool shadow;
    };
    const Case cases[] = {{1, 0, false}, {10, 0, false}, {4, 6, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + FloatToStr(c.gapY) + ", frame " + FloatToStr(c.frameWidth));
        for (TqvbComponent* b : std::vector<TqvbComponent*>(page->GetChildList()))
            b->Free();
        TqvbMasterData* master = SplittableBand();
        TqvbMemoView* text = AddText(master, "Text", NumberedLines(40), 0, 0, 340, 20);
        text->SetStretchMode(smActualHeight);
        text->SetGapY(c.gapY);
        if (c.frameWidth > 0) {
            text->Frame()->SetTyp(TqvbFrameTypes().Include(ftTop).Include(ftBottom));
            text->Frame()->SetWidth(c.frameWidth);
        }
        text->Frame()->SetDropShadow(c.shadow);
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        WideString joined;
        for (const WideString& p : PartsOf("Text")) {
            EXPECT_NE(p, L"") << "no empty part";
            joined += p;
        }
        EXPECT_EQ(joined, NumberedLines(40));
    }
}
