#include "EngineFixture.h"
#include <windows.h>
#include "classlib/core/Format.h"
#include "classlib/graphics/Bitmap.h"

namespace {
// Two rows of persons, each with a subreport of three lines printed inside
// the row's band at (120, 5), then a summary.
struct PrintOnParent : EngineFixture {
    TqvbMasterData* master = nullptr;
    TqvbSubreport* sub = nullptr;

    PrintOnParent()
    {
        page->SetPaperHeight(297);
        SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        master = AddBand<TqvbMasterData>("MasterData1", 0, 30);
        master->SetDataSet(ds);
        master->SetStretched(true);
        AddMemo(master, "Row", L"Лицо [Rows.\"N\"]", 0, 100);
        auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 80, 20);
        AddMemo(summary, "End", L"Конец");
        auto* subPage = new TqvbReportPage(report);
        subPage->SetName("SubPage1");
        sub = new TqvbSubreport(master);
        sub->SetName("Subreport1");
        sub->SetBounds(120, 5, 100, 20);
        sub->SetPage(subPage);
        sub->PrintOnParent = true;
        auto* detail = new TqvbMasterData(subPage);
        detail->SetName("SubData1");
        detail->SetBounds(0, 0, 100, 20);
        detail->SetRowCount(3);
        AddMemo(detail, "Line", L"строка [Line]", 0, 100);
    }

    TqvbXMLItem* PageItem(int index)
    {
        return Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(index);
    }
};
} // namespace

// The subreport's lines land in the row's band, where the subreport sits,
// the band grows around them, and nothing of the subreport prints below.
TEST_F(PrintOnParent, SubreportLinesPrintInsideTheRow)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Лицо 1", "строка 1", "строка 2", "строка 3", "Лицо 2", "строка 1",
                                                 "строка 2", "строка 3", "Конец"}));
    // Two row bands 65 pixels high (5 + 3 x 20) and the summary below them.
    TqvbXMLItem* p = PageItem(0);
    ASSERT_EQ(p->GetCount(), 3);
    std::vector<String> tops;
    for (int i = 0; i < p->GetCount(); ++i)
        tops.push_back(p->Items(i)->GetAttribute("t") + "/" + p->Items(i)->GetAttribute("h"));
    EXPECT_EQ(tops, (std::vector<String>{"0/65", "65/65", "130/"}));
    std::vector<String> lines;
    for (TqvbComponent* c : Pages()->LoadPage(0)->GetAllObjects())
        if (c->Parent() && c->Parent()->Name() == "MasterData1" && dynamic_cast<TqvbMemoView*>(c) &&
            c->Left() > 0)
            lines.push_back(FloatToStr(c->Left()) + "/" + FloatToStr(c->Top()));
    EXPECT_EQ(lines, (std::vector<String>{"120/5", "120/25", "120/45", "120/5", "120/25", "120/45"}));
    // The design band has its own two objects again.
    EXPECT_EQ(master->ChildCount(), 2);
    ExpectGolden("print_on_parent");
}

// A subreport that is not visible is not run on its parent either.
TEST_F(PrintOnParent, InvisibleSubreportPrintsNothing)
{
    sub->SetVisible(false);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Лицо 1", "Лицо 2", "Конец"}));
}

// A subreport inside the page it prints would print itself for ever: it is
// refused with an error naming it, and the rest of the report prints.
// Printed on its parent it is not run at all, as no subreport inside one
// printed on its parent is.
TEST_F(PrintOnParent, SubreportPrintingItsOwnPageIsRefused)
{
    auto* subPage = static_cast<TqvbReportPage*>(report->FindObject("SubPage1"));
    auto* inner = new TqvbSubreport(subPage->FindObject("SubData1"));
    inner->SetName("Subreport2");
    inner->SetBounds(0, 0, 50, 10);
    inner->SetPage(subPage);
    struct Case {
        bool onParent;
        int errors;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        sub->PrintOnParent = c.onParent;
        inner->PrintOnParent = c.onParent;
        report->ErrorList()->Clear();
        Prepare();
        ASSERT_EQ(report->ErrorList()->Count(), c.errors) << "printed on the parent: " << c.onParent;
        if (c.errors) {
            EXPECT_NE(report->ErrorList()->Strings(0).find("Subreport2"), String::npos) << report->ErrorList()->Text();
        }
        EXPECT_EQ(PageTexts(0).back(), "Конец") << "printed on the parent: " << c.onParent;
    }
}

// A ring of pages each holding two subreports of the next one, side by
// side, is cut where a page would print inside itself, yet the work doubles
// at every level (2^40 runs here) while the output stays on one page, which
// they all write over. Stopped (here by the script, after a hundred rows),
// the run ends at once with what it made; left alone, it stops when the page
// has taken as much as a page may, with an error, instead of taking memory
// until none is left.
TEST_F(PrintOnParent, SubreportsDoublingInARingStopWhenStoppedOrWhenThePageIsFull)
{
    const int levels = 40;
    std::vector<TqvbReportPage*> ring;
    std::vector<TqvbBand*> holders;
    for (int i = 0; i < levels; ++i) {
        auto* p = new TqvbReportPage(report);
        p->SetName(Format("RingPage%d", i));
        auto* line = new TqvbMasterData(p);
        line->SetName(Format("RingData%d", i));
        line->SetBounds(0, 0, 100, 20);
        line->SetRowCount(1);
        line->OnBeforePrint = "Counted";
        AddMemo(line, Format("RingText%d", i).c_str(), L"уровень", 0, 100);
        ring.push_back(p);
        holders.push_back(line);
    }
    sub->PrintOnParent = false;
    sub->SetPage(ring[0]);
    for (int i = 0; i < levels; ++i)
        for (int k = 0; k < 2; ++k) {
            auto* s = new TqvbSubreport(holders[i]);
            s->SetName(Format("RingSub%d_%d", i, k));
            s->SetBounds(k * 50, 20, 40, 10);
            s->SetPage(ring[(i + 1) % levels]);
        }
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "left alone");
        report->ScriptText()->SetText(String("var N: Integer;\r\n"
                                             "procedure Counted(Sender: TObject);\r\n"
                                             "begin N := N + 1; if N = ") +
                                      (stopped ? "100" : "-1") + " then Engine.StopReport end;\r\nbegin N := 0 end.");
        const bool built = Prepare();
        const String errors = report->ErrorList()->Text();
        // The ring was cut where it closed.
        EXPECT_NE(errors.find("RingSub39_0"), String::npos);
        EXPECT_GE(Pages()->GetPageCount(), 1);
        EXPECT_EQ(report->Terminated(), stopped);
        if (stopped) {
            EXPECT_EQ(errors.find("отчёт не строится дальше"), String::npos) << errors;
        } else {
            EXPECT_FALSE(built);
            EXPECT_NE(errors.find("Страница 1 отчёта больше 128 МБ: отчёт не строится дальше"), String::npos)
                << errors;
        }
    }
}

// The same doubling ring twelve levels deep whose objects are built from a
// long design attribute: the page stores a few bytes for each, but loading it
// again would build every object from its text, gigabytes in all. The run
// stops when that cost is a page's worth; the page it keeps loads and
// paints within it.
TEST_F(PrintOnParent, APageIsBoundByWhatLoadingItCosts)
{
    const int levels = 12;
    const String longTag(16000, 'x');
    std::vector<TqvbReportPage*> ring;
    std::vector<TqvbBand*> holders;
    for (int i = 0; i < levels; ++i) {
        auto* p = new TqvbReportPage(report);
        p->SetName(Format("RingPage%d", i));
        auto* line = new TqvbMasterData(p);
        line->SetName(Format("RingData%d", i));
        line->SetBounds(0, 0, 100, 20);
        line->SetRowCount(1);
        // the long text is the object's tag: stored with it, never painted
        AddMemo(line, Format("RingText%d", i).c_str(), L"уровень", 0, 100)->SetTagStr(longTag);
        ring.push_back(p);
        holders.push_back(line);
    }
    sub->PrintOnParent = false;
    sub->SetPage(ring[0]);
    for (int i = 0; i + 1 < levels; ++i)
        for (int k = 0; k < 2; ++k) {
            auto* s = new TqvbSubreport(holders[i]);
            s->SetName(Format("RingSub%d_%d", i, k));
            s->SetBounds(k * 50, 20, 40, 10);
            s->SetPage(ring[i + 1]);
        }
    EXPECT_FALSE(Prepare());
    const String errors = report->ErrorList()->Text();
    EXPECT_NE(errors.find("Страница 1 отчёта больше 128 МБ: отчёт не строится дальше"), String::npos) << errors;
    ASSERT_GE(Pages()->GetPageCount(), 1);
    TBitmap bitmap;
    bitmap.SetSize(200, 300);
    Pages()->PaintPage(0, bitmap.Canvas(), 0.25, 0.25, 0, 0);
}

// A subreport in the report title printed below the title: its rows that do
// not fit the first page go on to the next one, as the title's own would.
TEST(TitleSubreport, RowsRunOnToTheNextPage)
{
    RegisterReportEngine();
    ReportSetup r;
    auto* title = r.AddBand<TqvbReportTitle>("ReportTitle1", 0, 20);
    r.AddMemo(title, "Title", L"Сверка", 0, 90);
    auto* subPage = new TqvbReportPage(r.report);
    subPage->SetName("SubPage1");
    auto* lines = new TqvbMasterData(subPage);
    lines->SetName("SubData1");
    lines->SetBounds(0, 0, 100, 20);
    lines->SetRowCount(12);
    r.AddMemo(lines, "Line", L"строка [Line]", 0, 100);
    auto* sub = new TqvbSubreport(title);
    sub->SetName("Subreport1");
    sub->SetBounds(0, 20, 100, 20);
    sub->SetPage(subPage);
    ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
    ASSERT_EQ(r.Pages()->GetPageCount(), 2);
    // With a page header the next page starts with it, once, and what
    // follows the title goes on right below the subreport's last row.
    auto* header = r.AddBand<TqvbPageHeader>("PageHeader1", 40, 20);
    r.AddMemo(header, "Head", L"Шапка", 0, 90);
    auto* summary = r.AddBand<TqvbReportSummary>("ReportSummary1", 80, 20);
    r.AddMemo(summary, "End", L"Итог", 0, 90);
    ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
    ASSERT_EQ(r.Pages()->GetPageCount(), 2);
    std::vector<String> second = r.PageTexts(1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "Шапка");
    EXPECT_EQ(r.CountTexts(1, "Шапка"), 1);
    TqvbXMLItem* page2 = r.Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(1);
    const int bands = page2->GetCount();
    ASSERT_GE(bands, 3);
    EXPECT_EQ(page2->Items(0)->GetAttribute("t"), "0");
    EXPECT_EQ(StrToInt(page2->Items(bands - 1)->GetAttribute("t")),
              StrToInt(page2->Items(bands - 2)->GetAttribute("t")) + 20)
        << "the summary right below the last row";
    header->Free();
    summary->Free();
    ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
    std::vector<String> all = r.PageTexts(0);
    const std::size_t first = all.size();
    for (const String& t : r.PageTexts(1))
        all.push_back(t);
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all.back(), "строка 12");
    EXPECT_LE(first, 10u) << "the first page holds what fits: 189 pixels";
}
