#include <memory>
#include "EngineFixture.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {
std::map<String, Variant> NumberRow(int i) { return {{"N", Variant(i + 1)}, {"Group", Variant(i / 3)}}; }

struct PageLayout : EngineFixture {
    TqvbXMLItem* PageItem(int index)
    {
        return Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(index);
    }

    // A subreport on the holder at (left, 0), 15 high, whose page has a
    // data band of that many rows of the text.
    void AddSubreport(TqvbBand* holder, const char* name, Extended left, int rows, const wchar_t* text)
    {
        auto* subPage = new TqvbReportPage(report);
        subPage->SetName(String("Page") + name);
        auto* sub = new TqvbSubreport(holder);
        sub->SetName(String("Subreport") + name);
        sub->SetBounds(left, 0, 100, 15);
        sub->SetPage(subPage);
        auto* detail = new TqvbMasterData(subPage);
        detail->SetName(String("Data") + name);
        detail->SetBounds(0, 0, 100, 15);
        detail->SetRowCount(rows);
        AddMemo(detail, (String("Text") + name).c_str(), text, 0, 100);
    }
};
} // namespace

// Groups of a header, three rows and a footer (100 pixels) on pages of
// 188.98: with KeepTogether the second group moves whole to page 2.
TEST_F(PageLayout, KeepTogetherGroupMovesWholeToTheNextPage)
{
    for (bool keep : {false, true}) {
        ReportSetup f;
        f.SetRows(6, NumberRow);
        auto* gh = f.AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
        gh->Condition = "Rows.\"Group\"";
        gh->KeepTogether = keep;
        f.AddMemo(gh, "Title", L"Группа [Rows.\"Group\"]");
        auto* master = f.AddBand<TqvbMasterData>("MasterData1", 30, 20);
        master->SetDataSet(f.ds);
        f.AddMemo(master, "Row", L"[Rows.\"N\"]");
        auto* gf = f.AddBand<TqvbGroupFooter>("GroupFooter1", 60, 20);
        f.AddMemo(gf, "Sum", L"Итого [SUM(Rows.\"N\")]");

        ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
        ASSERT_EQ(f.Pages()->GetPageCount(), 2) << keep;
        std::vector<String> second = f.PageTexts(1);
        if (keep) {
            EXPECT_EQ(f.PageTexts(0).size(), 5u);
            EXPECT_EQ(second, (std::vector<String>{"Группа 1", "4", "5", "6", "Итого 15"}));
            // The moved block starts at the top of the new page.
            EXPECT_EQ(f.Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(1)->Items(0)->GetAttribute("t"),
                      "0");
        } else {
            EXPECT_EQ(second, std::vector<String>{"Итого 15"});
        }
    }
}

TEST_F(PageLayout, PageColumnsFillLeftToRightThenBreakThePage)
{
    SetRows(20, NumberRow);
    page->Columns = 2;
    page->ColumnPositions()->Add("0");
    page->ColumnPositions()->Add("45");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // Nine rows of 20 fit a column; two columns a page.
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    TqvbXMLItem* first = PageItem(0);
    ASSERT_EQ(first->GetCount(), 18);
    EXPECT_EQ(first->Items(8)->GetAttribute("l"), "");
    EXPECT_EQ(first->Items(9)->GetAttribute("l"), FloatToStr(45 * qvbMillimetre));
    EXPECT_EQ(first->Items(9)->GetAttribute("t"), "0");
    EXPECT_EQ(PageItem(1)->GetCount(), 2);
}

TEST_F(PageLayout, MultiColumnDataBandPrintsRowsOfRecords)
{
    page->SetPaperHeight(297);
    SetRows(7, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetColumns(3);
    master->SetColumnWidth(100);
    master->SetColumnGap(10);
    master->SetWidth(100);
    AddMemo(master, "Row", L"[Rows.\"N\"]", 0, 100);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbXMLItem* p = PageItem(0);
    ASSERT_EQ(p->GetCount(), 7);
    std::vector<std::pair<String, String>> places;
    for (int i = 0; i < 7; ++i)
        places.emplace_back(p->Items(i)->GetAttribute("l"), p->Items(i)->GetAttribute("t"));
    std::vector<std::pair<String, String>> expected = {{"", "0"},   {"110", "0"},  {"220", "0"}, {"", "20"},
                                                       {"110", "20"}, {"220", "20"}, {"", "40"}};
    EXPECT_EQ(places, expected);
}

// A prepared page drawn through the report objects' own drawing: the page
// header's text at the top, the rows below, the footer at the bottom.
TEST_F(PageLayout, RenderedPageShowsHeaderRowsAndFooterWhereTheyBelong)
{
    SetRows(3, NumberRow);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    TqvbMemoView* h = AddMemo(header, "Head", L"ЗАГОЛОВОК");
    h->Frame()->SetTyp(TqvbFrameTypes().Include(ftBottom));
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"Строка [Rows.\"N\"]");
    auto* footer = AddBand<TqvbPageFooter>("PageFooter1", 100, 20);
    AddMemo(footer, "Foot", L"[Page#]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    int width = 0, height = 0;
    Pages()->GetPageExtent(0, width, height);
    ASSERT_EQ(width, 378);
    ASSERT_EQ(height, 227);
    auto bitmap = std::make_unique<TBitmap>(width, height);
    bitmap->SetPixelFormat(pf24bit);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, width, height));
    Pages()->PaintPage(0, c, 1, 1, 0, 0);
    auto inkRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                if ((c->Pixels(x, y) & 0xFF) < 128) {
                    ++rows;
                    break;
                }
        return rows;
    };
    int margin = 19; // 5 mm
    EXPECT_GT(inkRows(margin, margin + 20), 5);           // header text and its frame line
    EXPECT_GT(inkRows(margin + 20, margin + 80), 15);     // three rows
    EXPECT_EQ(inkRows(margin + 80, margin + 169), 0);     // nothing between rows and footer
    EXPECT_GT(inkRows(margin + 169, margin + 189), 5);    // the footer at the bottom
    EXPECT_EQ(inkRows(0, margin - 1), 0);                 // the top margin stays empty
}

// Texts that are no numbers fail the run with the offending text in the
// report's error list instead of escaping the run.
TEST_F(PageLayout, ConversionErrorsFailTheRunNamingTheText)
{
    struct Case {
        const char* name;
        std::function<void(ReportSetup&, TqvbBand*)> build;
        const char* offending;
    };
    const Case cases[] = {
        {"aggregate flags",
         [](ReportSetup& f, TqvbBand*) {
             auto* footer = f.AddBand<TqvbFooter>("Footer1", 60, 20);
             f.AddMemo(footer, "Sum", L"[SUM(Rows.\"N\",,два)]");
         },
         "'два'"},
        {"column position",
         [](ReportSetup& f, TqvbBand*) {
             f.page->Columns = 2;
             f.page->ColumnPositions()->Add("0");
             f.page->ColumnPositions()->Add("45мм");
         },
         "'45мм'"},
    };
    for (const Case& c : cases) {
        ReportSetup f;
        f.SetRows(20, NumberRow);
        auto* master = f.AddBand<TqvbMasterData>("MasterData1", 30, 20);
        master->SetDataSet(f.ds);
        c.build(f, master);
        EXPECT_FALSE(f.Prepare()) << c.name;
        EXPECT_NE(f.report->ErrorList()->Text().find(c.offending), String::npos)
            << c.name << ": " << f.report->ErrorList()->Text();
    }
}

TEST_F(PageLayout, ColumnPositionsReadEitherDecimalSeparator)
{
    SetRows(10, NumberRow);
    page->Columns = 2;
    page->ColumnPositions()->Add("0");
    page->ColumnPositions()->Add("45.5");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageItem(0)->Items(9)->GetAttribute("l"), FloatToStr(45.5 * qvbMillimetre));
}

// Two subreports side by side under a row: both start at the row, and the
// report goes on below the longer one.
TEST_F(PageLayout, SubreportsSideBySideContinueBelowTheLonger)
{
    page->SetPaperHeight(297);
    SetRows(1, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 30);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"Лицо [Rows.\"N\"]", 0, 100);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 60, 20);
    AddMemo(summary, "End", L"Конец");
    int lengths[] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        auto* subPage = new TqvbReportPage(report);
        subPage->SetName(i == 0 ? "SubPage1" : "SubPage2");
        auto* sub = new TqvbSubreport(master);
        sub->SetName(i == 0 ? "Subreport1" : "Subreport2");
        sub->SetBounds(20 + 150 * i, 10, 100, 20);
        sub->SetPage(subPage);
        auto* detail = new TqvbMasterData(subPage);
        detail->SetName(i == 0 ? "SubData1" : "SubData2");
        detail->SetBounds(0, 0, 100, 20);
        detail->SetRowCount(lengths[i]);
        AddMemo(detail, i == 0 ? "Left" : "Right", i == 0 ? L"слева [Line]" : L"справа [Line]", 0, 100);
    }
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    TqvbXMLItem* p = PageItem(0);
    ASSERT_EQ(p->GetCount(), 6);
    std::vector<String> places;
    for (int i = 0; i < p->GetCount(); ++i)
        places.push_back(p->Items(i)->GetAttribute("l") + "/" + p->Items(i)->GetAttribute("t"));
    EXPECT_EQ(places, (std::vector<String>{"/0", "20/10", "20/30", "20/50", "170/10", "/70"}));
    EXPECT_EQ(PageTexts(0).back(), "Конец");
}

// Side-by-side subreports longer than a page: the second goes back to the
// first page and on to the second, which it writes over. That page's header
// (here a hidden page header's child printed in its place) is there already
// and its own subreport's lines are not printed on it again.
TEST_F(PageLayout, SubreportsSideBySideLeaveTheHeaderOfAPageWrittenOver)
{
    SetRows(1, NumberRow);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    header->SetVisible(false);
    header->SetPrintChildIfInvisible(true);
    auto* child = AddBand<TqvbChild>("Child1", 25, 20);
    header->SetChild(child);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 50, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"Лицо [Rows.\"N\"]", 0, 100);
    AddSubreport(child, "Head", 0, 2, L"шапка [Line]");
    AddSubreport(master, "Left", 0, 12, L"слева [Line]");
    AddSubreport(master, "Right", 150, 14, L"справа [Line]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CountTexts(i, "шапка 1"), 1) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, "шапка 2"), 1) << "page " << i + 1;
    }
}


// Side-by-side subreports that both run on from the first page: the page the
// second writes over keeps one column footer and one page footer.
TEST_F(PageLayout, SubreportsSideBySideFinishAPageWrittenOverOnce)
{
    SetRows(1, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"Лицо [Rows.\"N\"]", 0, 100);
    AddMemo(AddBand<TqvbColumnFooter>("ColumnFooter1", 100, 10), "ColumnEnd", L"конец колонки", 0, 100);
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 120, 10), "PageEnd", L"конец страницы", 0, 100);
    AddSubreport(master, "Left", 0, 12, L"слева [Line]");
    AddSubreport(master, "Right", 150, 14, L"справа [Line]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CountTexts(i, "конец колонки"), 1) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, "конец страницы"), 1) << "page " << i + 1;
    }
}
// Groups of three records (the last of two) in two columns: a group break
// closes the unfinished row, the footer goes below it, and the next group
// starts in the first column.
TEST_F(PageLayout, MultiColumnRowsCloseAtAGroupBreak)
{
    page->SetPaperHeight(297);
    SetRows(5, NumberRow);
    auto* group = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 10);
    group->Condition = "Rows.\"Group\"";
    auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
    master->SetDataSet(ds);
    master->SetColumns(2);
    master->SetColumnWidth(100);
    master->SetColumnGap(10);
    master->SetWidth(100);
    AddMemo(master, "Row", L"[Rows.\"N\"]", 0, 100);
    AddBand<TqvbGroupFooter>("GroupFooter1", 50, 10);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbXMLItem* p = PageItem(0);
    std::vector<std::pair<String, String>> places;
    for (int i = 0; i < p->GetCount(); ++i)
        places.emplace_back(p->Items(i)->GetAttribute("l"), p->Items(i)->GetAttribute("t"));
    // header, 1 | 2, 3 | footer, header, 4 | 5, footer
    std::vector<std::pair<String, String>> expected = {
        {"", "0"},  {"", "10"},  {"110", "10"}, {"", "30"},  {"", "50"},
        {"", "60"}, {"", "70"},  {"110", "70"}, {"", "90"},
    };
    EXPECT_EQ(places, expected);
}
