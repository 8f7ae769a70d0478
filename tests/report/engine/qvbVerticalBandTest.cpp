#include "EngineFixture.h"
#include "script/kz_iinterpreter.h"

namespace {
// Rows of persons across columns of quarters: a horizontal master band
// whose text object inside the vertical band's extent becomes its cell.
struct VerticalBands : EngineFixture {
    TqvbUserDataSet* cols = nullptr;
    RowSource colSource;
    TqvbMasterData* rowBand = nullptr;

    void Build(int rowCount, int colCount)
    {
        SetRows(rowCount, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        cols = new TqvbUserDataSet(report);
        cols->SetName("Cols");
        cols->SetRangeEnd(reCount);
        cols->SetRangeEndCount(colCount);
        report->DataSets()->Add()->SetDataSet(cols);
        colSource.dataSet = cols;
        for (int i = 0; i < colCount; ++i)
            colSource.rows.push_back({{"Q", Variant(String("К").append(IntToStr(i + 1)))}});
        cols->OnGetValue = TqvbGetValueEvent(&colSource, &RowSource::GetValue);

        auto* column = new TqvbMasterData(page);
        column->SetName("VerticalData1");
        column->SetVertical(true);
        column->SetBounds(100, 0, 100, 300);
        column->SetDataSet(cols);
        rowBand = AddBand<TqvbMasterData>("MasterData1", 20, 20);
        rowBand->SetDataSet(ds);
        AddMemo(rowBand, "Person", L"Лицо [Rows.\"N\"]", 0, 90);
        AddMemo(rowBand, "Cell", L"[Rows.\"N\"]:[Cols.\"Q\"]", 110, 80);
    }

    std::vector<String> Texts(int page)
    {
        std::vector<String> t = PageTexts(page);
        return t;
    }

    // Top of each band of an output page with the left of each of its
    // objects: "top:left,left,...".
    std::vector<String> Places(int page)
    {
        TqvbXMLItem* p = Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(page);
        std::vector<String> places;
        for (int i = 0; i < p->GetCount(); ++i) {
            TqvbXMLItem* band = p->Items(i);
            String place = band->GetAttribute("t") + ":";
            for (int j = 0; j < band->GetCount(); ++j) {
                if (j > 0)
                    place += ",";
                place += band->Items(j)->GetAttribute("l");
            }
            places.push_back(place);
        }
        return places;
    }
};

// Writes down the band of every record the engine announces. It joins the
// engine's notify list once the run has set up its script (which empties
// the list), at the first object printed.
class TRecordListener : public TqvbComponent {
    XMLT_CLASS(TRecordListener, TqvbComponent)
    explicit TRecordListener(TComponent* owner) : TqvbComponent(owner) {}
    TqvbReport* watched = nullptr;
    String log;
    void HandleEngineNotify(TObject* band) override { log += static_cast<TqvbComponent*>(band)->Name() + ";"; }
    void Join(TqvbReportComponent*)
    {
        std::vector<TqvbComponent*>& list = watched->Engine()->NotifyList;
        if (std::find(list.begin(), list.end(), this) == list.end())
            list.push_back(this);
    }
};
} // namespace

// 7 columns of 100 pixels on 340 pixels of page width: three sections of
// 3, 3 and 1 cells; the second row goes below the first on each of them.
TEST_F(VerticalBands, RowsWiderThanThePageContinueOnFollowingPages)
{
    Build(2, 7);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    EXPECT_EQ(Texts(0), (std::vector<String>{"Лицо 1", "1:К1", "1:К2", "1:К3", "Лицо 2", "2:К1", "2:К2", "2:К3"}));
    EXPECT_EQ(Texts(1), (std::vector<String>{"1:К4", "1:К5", "1:К6", "2:К4", "2:К5", "2:К6"}));
    EXPECT_EQ(Texts(2), (std::vector<String>{"1:К7", "2:К7"}));
    TqvbXMLItem* third = Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(2);
    ASSERT_EQ(third->GetCount(), 2);
    EXPECT_EQ(third->Items(1)->GetAttribute("t"), "20");
    // The cells were copies: the band holds its design objects again.
    EXPECT_EQ(rowBand->ChildCount(), 1);
}

namespace {
// Fails the print of a band the given time it is printed.
struct FailingPrint : TObject {
    TqvbComponent* band = nullptr;
    int failAt = 0, prints = 0;
    void BeforePrint(TqvbReportComponent* sender)
    {
        if (sender == band && ++prints == failAt)
            throw Exception("Шапка не печатается");
    }
};
} // namespace

// A row's later columns go onto pages begun for them; one that fails as it
// is begun (its page header's event here) fails the run, and the row band
// keeps its own objects, whatever section it was writing: the label stays
// in it, the cells made for the row go. Run again, the report prints whole.
TEST_F(VerticalBands, ASectionPageThatFailsLeavesTheRowItsObjects)
{
    Build(1, 7);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    AddMemo(header, "Head", L"Шапка", 0, 90);
    FailingPrint failing;
    failing.band = header;
    report->OnBeforePrint = TqvbBeforePrintEvent(&failing, &FailingPrint::BeforePrint);
    for (int failAt : {2, 3}) {
        failing.failAt = failAt;
        failing.prints = 0;
        EXPECT_FALSE(Prepare()) << failAt;
        EXPECT_NE(report->ErrorList()->Text().find("Шапка не печатается"), String::npos) << failAt;
        TqvbComponent* person = report->FindObject("Person");
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->Parent(), rowBand) << failAt;
        EXPECT_EQ(rowBand->ChildCount(), 1) << failAt;
    }
    failing.failAt = 0;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    EXPECT_EQ(Texts(0), (std::vector<String>{"Шапка", "Лицо 1", "1:К1", "1:К2", "1:К3"}));
    EXPECT_EQ(Texts(2), (std::vector<String>{"Шапка", "1:К7"}));
}

TEST_F(VerticalBands, EndlessWidthKeepsEveryColumnOnOnePage)
{
    Build(1, 7);
    page->EndlessWidth = true;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    EXPECT_EQ(Texts(0).size(), 8u);
    int w = 0, h = 0;
    Pages()->GetPageExtent(0, w, h);
    EXPECT_GE(w, 700);
}

// The host row's events run once per row, each cell's after-data event
// once per cell, with the cell's value already fetched.
TEST_F(VerticalBands, HostAndCellEventsRunOncePerRowAndCell)
{
    Build(2, 3);
    report->ScriptText()->SetText("var Log: String;\r\n"
                                  "procedure HostBefore(Sender: TObject); begin Log := Log + 'R' end;\r\n"
                                  "procedure CellData(Sender: TObject); begin Log := Log + Trim(Cell.Text) + ';' end;\r\n"
                                  "begin Log := '' end.");
    rowBand->OnBeforePrint = "HostBefore";
    static_cast<TqvbReportComponent*>(report->FindObject("Cell"))->OnAfterData = "CellData";
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(report->Script()->FindLocal("Log")->GetValue().AsString(), "R1:К1;1:К2;1:К3;R2:К1;2:К2;2:К3;");
}

// Per-column totals of the rows hold columns 1 to 1000; one more column
// fails the run with the library's Russian text in the error list.
struct ColumnLimitCase {
    int columns;
    bool ok;
};

struct VerticalColumnLimit : VerticalBands, ::testing::WithParamInterface<ColumnLimitCase> {};

TEST_P(VerticalColumnLimit, ColumnTotalsStopAtTheThousandthColumn)
{
    Build(1, GetParam().columns);
    page->EndlessWidth = true;
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    AddMemo(footer, "Total", L"[SUM(Rows.RecNo + 1)]", 0, 90);
    EXPECT_EQ(Prepare(), GetParam().ok);
    EXPECT_EQ(report->ErrorList()->Text(), GetParam().ok ? "" : "Индекс массива вариантов вне допустимых границ\r\n");
}

INSTANTIATE_TEST_SUITE_P(Columns, VerticalColumnLimit,
                         ::testing::Values(ColumnLimitCase{1000, true}, ColumnLimitCase{1001, false}));

// A vertical group header that reprints on a new page starts each page
// section of the vertical run again, and is never printed as a horizontal
// band of the page.
TEST_F(VerticalBands, VerticalGroupHeaderIsReprintedInEachSection)
{
    Build(1, 7);
    for (auto& row : colSource.rows)
        row["G"] = Variant(String("Год"));
    auto* group = new TqvbGroupHeader(page);
    group->SetName("VerticalGroup1");
    group->SetVertical(true);
    group->SetBounds(90, 0, 40, 300);
    group->Condition = "Cols.\"G\"";
    group->ReprintOnNewPage = true;
    report->FindObject("Cell")->SetLeft(140);
    report->FindObject("Cell")->SetWidth(60);
    report->FindObject("VerticalData1")->SetBounds(130, 0, 70, 300);
    report->FindObject("Person")->SetWidth(80);
    AddMemo(rowBand, "GroupCell", L"[Cols.\"G\"]", 92, 36);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_GE(Pages()->GetPageCount(), 2);
    for (int p = 0; p < Pages()->GetPageCount(); ++p)
        EXPECT_EQ(CountTexts(p, "Год"), 1) << "page " << p + 1;
}

// A cross-tab's totals: the footer's own text and its cells moved into the
// vertical band show the sum of the rows.
TEST_F(VerticalBands, FooterTotalsShowInTheFooterAndItsCells)
{
    Build(2, 2);
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    AddMemo(footer, "Total", L"C[SUM(Rows.\"N\",MasterData1)]", 0, 90);
    AddMemo(footer, "TotalCell", L"[SUM(Rows.\"N\",MasterData1)]", 110, 80);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    std::vector<String> texts = Texts(0);
    EXPECT_EQ(std::vector<String>(texts.end() - 3, texts.end()), (std::vector<String>{"C3", "3", "3"}));
}

// A report run again without being reloaded from its copy (DestroyForms
// off): the cells moved into the vertical band by the first run are still
// the host's cells and print again.
TEST_F(VerticalBands, ASecondRunWithoutReloadPrintsTheCellsAgain)
{
    Build(2, 2);
    ASSERT_FALSE(report->EngineOptions()->DestroyForms);
    const std::vector<String> expected{"Лицо 1", "1:К1", "1:К2", "Лицо 2", "2:К1", "2:К2"};
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(Texts(0), expected) << "run " << run;
    }
}

// The host of a moved cell outlives the run only while the cell is in the
// report: a cell deleted before the next run is forgotten by it, so that a
// new object at its address is not taken for a cell of that host.
TEST_F(VerticalBands, ACellDeletedBetweenRunsIsForgotten)
{
    Build(2, 2);
    auto* engine = dynamic_cast<TqvbEngine*>(report->Engine());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbComponent* cell = report->FindObject("Cell");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(engine->HostBand(cell), rowBand);
    cell->Free();
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(engine->HostBand(cell), nullptr);
    EXPECT_EQ(Texts(0), (std::vector<String>{"Лицо 1", "Лицо 2"}));
}

// Listeners hear of every vertical record of every host row, then of the
// host row itself (whose print runs the vertical bands).
TEST_F(VerticalBands, ListenersHearOfEveryVerticalAndHorizontalRecord)
{
    Build(2, 3);
    auto* listener = New<TRecordListener>(nullptr);
    listener->watched = report;
    report->OnBeforePrint = TqvbBeforePrintEvent(listener, &TRecordListener::Join);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    report->OnBeforePrint = {};
    EXPECT_EQ(listener->log, "VerticalData1;VerticalData1;VerticalData1;MasterData1;"
                             "VerticalData1;VerticalData1;VerticalData1;MasterData1;");
    listener->Free();
}

// A vertical data band set to several columns still prints one cell per
// record at the current X, and keeps its design place: a second run
// without reload finds the same cells, with the host's own text left
// outside the vertical band, at the same places.
TEST_F(VerticalBands, MultiColumnVerticalBandKeepsItsPlaceForTheNextRun)
{
    Build(2, 2);
    auto* column = static_cast<TqvbDataBand*>(report->FindObject("VerticalData1"));
    column->SetColumns(2);
    column->SetColumnWidth(50);
    const std::vector<String> texts{"Лицо 1", "1:К1", "1:К2", "Лицо 2", "2:К1", "2:К2"};
    // The person and the first cell at their design places (no "l"), the
    // second cell one column (100) further.
    const std::vector<String> places{"0:,,110", "20:,,110"};
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(Texts(0), texts) << "run " << run;
        EXPECT_EQ(Places(0), places) << "run " << run;
        EXPECT_EQ(column->Left(), 100) << "run " << run;
    }
}

// Column titles on a band printed again at the top of every page (the page
// header, or a header with ReprintOnNewPage) over more rows than a page
// holds: 8 rows fit on the first page, 4 go to the next. Every page shows
// the titles of its section once and every row all its cells; a row label
// that hides repeated values shows again on the new page.
enum class Titles { None, PageHeader, Header };

struct PageBreakCase {
    const char* name;
    Titles titles;
    bool suppressRepeated;
    int columns;
};

struct VerticalPageBreak : VerticalBands, ::testing::WithParamInterface<PageBreakCase> {};

TEST_P(VerticalPageBreak, RowsBreakingThePageUnderColumnTitlesKeepTheirCells)
{
    const PageBreakCase& c = GetParam();
    Build(12, c.columns);
    for (int i = 0; i < 12; ++i)
        source.rows[i]["D"] = Variant(i / 5 + 1);
    auto* person = static_cast<TqvbMemoView*>(report->FindObject("Person"));
    person->SetText(L"Отдел [Rows.\"D\"]");
    person->SetSuppressRepeated(c.suppressRepeated);
    TqvbBand* titles = nullptr;
    if (c.titles == Titles::PageHeader) {
        titles = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    } else if (c.titles == Titles::Header) {
        auto* header = AddBand<TqvbHeader>("Header1", 0, 20);
        header->ReprintOnNewPage = true;
        titles = header;
    }
    if (titles) {
        AddMemo(titles, "Corner", L"Лицо", 0, 90);
        AddMemo(titles, "Title", L"[Cols.\"Q\"]", 110, 80);
    }
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();

    // 188.98 pixels of page: 8 rows of 20 below the titles, or 9 without.
    const int firstPageRows = titles ? 8 : 9;
    // The department shows on its first row and on the first row of a page.
    auto label = [&](int r) {
        bool shown = !c.suppressRepeated || r == 1 || r == firstPageRows + 1 || (r - 1) % 5 == 0;
        return shown ? "Отдел " + IntToStr((r - 1) / 5 + 1) : String();
    };
    // Three columns fit across the page: each page of rows has a section
    // of three columns, the first with the labels.
    const int sections = (c.columns + 2) / 3;
    ASSERT_EQ(Pages()->GetPageCount(), 2 * sections);
    for (int rowsPage = 0; rowsPage < 2; ++rowsPage)
        for (int section = 0; section < sections; ++section) {
            int first = rowsPage == 0 ? 1 : firstPageRows + 1, last = rowsPage == 0 ? firstPageRows : 12;
            int from = section * 3 + 1, to = std::min(c.columns, from + 2);
            std::vector<String> expected;
            if (titles && section == 0)
                expected.push_back("Лицо");
            for (int k = from; k <= to && titles; ++k)
                expected.push_back(String("К").append(IntToStr(k)));
            for (int r = first; r <= last; ++r) {
                if (section == 0)
                    expected.push_back(label(r));
                for (int k = from; k <= to; ++k)
                    expected.push_back(IntToStr(r) + ":К" + IntToStr(k));
            }
            EXPECT_EQ(Texts(rowsPage * sections + section), expected) << "page " << rowsPage * sections + section + 1;
        }
    EXPECT_EQ(rowBand->ChildCount(), 1);
    if (titles) {
        EXPECT_EQ(titles->ChildCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColumnTitles, VerticalPageBreak,
    ::testing::Values(PageBreakCase{"PageHeader", Titles::PageHeader, false, 2},
                      PageBreakCase{"ReprintedHeader", Titles::Header, false, 2},
                      PageBreakCase{"PageHeaderThreeSections", Titles::PageHeader, false, 7},
                      PageBreakCase{"RepeatedLabelSuppressed", Titles::None, true, 2},
                      PageBreakCase{"PageHeaderRepeatedLabelSuppressed", Titles::PageHeader, true, 2},
                      PageBreakCase{"ReprintedHeaderRepeatedLabelSuppressedThreeSections", Titles::Header, true, 7}),
    [](const auto& info) { return String(info.param.name); });

// Long texts in a row label and in a cell grow downwards on a stretched
// row: the text keeps every line and the next row starts below it.
TEST_F(VerticalBands, LongTextsStretchTheLabelAndTheCellsOfARow)
{
    Build(2, 2);
    rowBand->SetStretched(true);
    struct {
        const char* object;
        const wchar_t* text;
    } const longTexts[] = {
        {"Person", L"Лицо [Rows.\"N\"] с длинным именем"},
        {"Cell", L"[Rows.\"N\"]:[Cols.\"Q\"] длинное значение"},
    };
    for (const auto& t : longTexts) {
        auto* memo = static_cast<TqvbMemoView*>(report->FindObject(t.object));
        memo->SetText(t.text);
        memo->SetStretchMode(smActualHeight);
    }
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbReportPage* p = Pages()->LoadPage(0);
    std::vector<TqvbBand*> rows;
    for (TqvbComponent* c : p->GetChildList())
        if (auto* band = dynamic_cast<TqvbBand*>(c))
            rows.push_back(band);
    ASSERT_EQ(rows.size(), 2u);
    for (TqvbBand* row : rows) {
        ASSERT_EQ(row->ChildCount(), 3) << row->Name();
        for (TqvbComponent* o : row->GetChildList()) {
            auto* memo = static_cast<TqvbMemoView*>(o);
            EXPECT_GT(memo->Height(), 30) << WideToString(memo->GetText());
            EXPECT_GE(memo->Height() + 0.01, memo->CalcHeight()) << WideToString(memo->GetText());
        }
        EXPECT_GE(row->Height() + 0.01, row->GetChildList()[1]->Height());
    }
    EXPECT_NEAR(rows[1]->Top(), rows[0]->Top() + rows[0]->Height(), 0.01);
}

// A cross-tab's totals written only in cells: per column in the cells of
// the data footer, per row in the cells of a vertical footer; the footer's
// count beside them, outside the columns or as a cell of a vertical header
// that holds the row labels.
struct CrossTabTotals : VerticalBands, ::testing::WithParamInterface<bool> {};

TEST_P(CrossTabTotals, TotalsInFooterCellsAndVerticalFooters)
{
    Build(2, 2);
    static_cast<TqvbMemoView*>(report->FindObject("Cell"))->SetText(L"[(Rows.RecNo + 1) * (Cols.RecNo + 1)]");
    if (GetParam()) {
        auto* labels = new TqvbHeader(page);
        labels->SetName("VerticalHeader1");
        labels->SetVertical(true);
        labels->SetBounds(0, 0, 90, 300);
    }
    auto* rowTotals = new TqvbFooter(page);
    rowTotals->SetName("VerticalFooter1");
    rowTotals->SetVertical(true);
    rowTotals->SetBounds(200, 0, 45, 300);
    AddMemo(rowBand, "RowTotal", L"=[SUM((Rows.RecNo + 1) * (Cols.RecNo + 1))]", 201, 43);
    auto* footer = AddBand<TqvbFooter>("Footer1", 60, 20);
    AddMemo(footer, "ColumnTotal", L"[SUM((Rows.RecNo + 1) * (Cols.RecNo + 1), MasterData1)]", 110, 80);
    AddMemo(footer, "Count", L"[COUNT(MasterData1)] чел.", 0, 90);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(Texts(0), (std::vector<String>{"Лицо 1", "1", "2", "=3", "Лицо 2", "2", "4", "=6", "2 чел.", "3", "6"}));
}

INSTANTIATE_TEST_SUITE_P(LabelsInAVerticalHeader, CrossTabTotals, ::testing::Bool());

// A cross-tab on a subreport's page runs that page's vertical bands, though
// the page being built is the one the subreport sits on; in a title, each
// row of the subreport goes onto the page although the title is printed as
// a header.
TEST_F(VerticalBands, ACrossTabOnASubreportPagePrintsItsCells)
{
    Build(2, 3);
    auto* subPage = new TqvbReportPage(report);
    subPage->SetName("SubPage1");
    report->FindObject("VerticalData1")->SetParent(subPage);
    rowBand->SetParent(subPage);
    auto* title = AddBand<TqvbReportTitle>("ReportTitle1", 0, 20);
    AddMemo(title, "Title", L"Сверка", 0, 90);
    auto* sub = new TqvbSubreport(title);
    sub->SetName("Subreport1");
    sub->SetBounds(0, 20, 100, 20);
    sub->SetPage(subPage);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    EXPECT_EQ(Texts(0), (std::vector<String>{"Сверка", "Лицо 1", "1:К1", "1:К2", "1:К3", "Лицо 2", "2:К1", "2:К2",
                                             "2:К3"}));
}

// A page header holding a subreport prints all of the subreport's rows on
// each page once, also on the pages that every wide row writes over again
// with its later columns; so does a hidden page header's child printed in
// its place.
TEST_F(VerticalBands, APageHeaderSubreportPrintsOncePerPage)
{
    Build(2, 7);
    rowBand->SetTop(60);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    auto* child = AddBand<TqvbChild>("Child1", 25, 20);
    header->SetChild(child);
    auto* subPage = new TqvbReportPage(report);
    subPage->SetName("SubPage1");
    auto* lines = new TqvbMasterData(subPage);
    lines->SetName("HeadLines1");
    lines->SetBounds(0, 0, 100, 15);
    lines->SetRowCount(2);
    auto* line = new TqvbMemoView(lines);
    line->SetName("HeadLine");
    line->SetBounds(0, 0, 90, 15);
    line->SetText(L"шапка [Line]");
    auto* sub = new TqvbSubreport(header);
    sub->SetName("Subreport1");
    sub->SetBounds(0, 0, 90, 15);
    sub->SetPage(subPage);
    for (bool inTheChild : {false, true}) {
        sub->SetParent(inTheChild ? static_cast<TqvbBand*>(child) : header);
        header->SetVisible(!inTheChild);
        header->SetPrintChildIfInvisible(inTheChild);
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        ASSERT_EQ(Pages()->GetPageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            std::vector<String> heads;
            for (const String& t : Texts(i))
                if (t.rfind("шапка", 0) == 0)
                    heads.push_back(t);
            EXPECT_EQ(heads, (std::vector<String>{"шапка 1", "шапка 2"})) << "page " << i + 1 << ", in the child "
                                                                           << inTheChild;
        }
    }
}

// Rows wider than the page on a page with a column footer and a page footer:
// every page the rows' columns are written on gets each footer once, below
// the last row, and the page footer counts every row of the page.
TEST_F(VerticalBands, WideRowsFinishTheirPagesOnce)
{
    Build(2, 7);
    AddMemo(AddBand<TqvbColumnFooter>("ColumnFooter1", 100, 20), "ColumnEnd", L"колонка", 0, 90);
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 140, 20), "Count", L"[COUNT(MasterData1)] чел.", 0, 90);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CountTexts(i, "колонка"), 1) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, "2 чел."), 1) << "page " << i + 1;
        std::vector<String> places = Places(i);
        ASSERT_EQ(places.size(), 4u) << "page " << i + 1; // two rows and the two footers
        EXPECT_EQ(places[2].substr(0, places[2].find(':')), "40") << "page " << i + 1 << ": below the rows";
    }
}

// The pages a wide row's later columns go on continue the page the row
// starts on, at the same heights: a page header kept off the first page
// stays off its section pages instead of covering the rows there, and so
// does a page footer kept off it.
TEST_F(VerticalBands, SectionPagesOfTheFirstPageKeepItsLayout)
{
    Build(2, 7);
    rowBand->SetTop(40);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    header->PrintOnFirstPage = false;
    AddMemo(header, "Head", L"шапка", 0, 90);
    auto* footer = AddBand<TqvbPageFooter>("PageFooter1", 140, 20);
    footer->PrintOnFirstPage = false;
    AddMemo(footer, "Foot", L"подвал", 0, 90);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CountTexts(i, "шапка"), 0) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, "подвал"), 0) << "page " << i + 1;
        std::vector<String> places = Places(i);
        ASSERT_EQ(places.size(), 2u) << "page " << i + 1;
        EXPECT_EQ(places[0].substr(0, places[0].find(':')), "0") << "page " << i + 1;
    }
}

// A report summary holding cells is a wide row too: the pages of its later
// columns get their page footer like the others, also when no row made
// them before.
TEST_F(VerticalBands, AWideSummaryFinishesItsPages)
{
    Build(0, 7);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 60, 20);
    AddMemo(summary, "Sum", L"Итого", 0, 90);
    AddMemo(summary, "SumCell", L"итог [Cols.\"Q\"]", 110, 80);
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 140, 20), "Foot", L"подвал", 0, 90);
    AddMemo(AddBand<TqvbColumnFooter>("ColumnFooter1", 120, 20), "ColumnEnd", L"колонка", 0, 90);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CountTexts(i, "подвал"), 1) << "page " << i + 1;
        // The column footer closes the first page above the summary; the
        // summary's own pages are finished as pages it breaks: none.
        EXPECT_EQ(CountTexts(i, "колонка"), i == 0 ? 1 : 0) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, String("итог К") + IntToStr(3 * i + 1)), 1)
            << "page " << i + 1;
    }
}

// A row kept together with its child, or the last row kept with the
// footer, moves to the next page when the child or footer does not fit,
// and its later columns move with it: onto the new page's section pages,
// at the height the row takes there. Its outline heading goes to that page.
struct KeptWideRow : VerticalBands, ::testing::WithParamInterface<bool> {};

TEST_P(KeptWideRow, MovesWithItsLaterColumns)
{
    const bool footer = GetParam();
    // Four rows with their children fill the first page, or nine rows
    // without: the fifth row's child, or the footer, would not fit.
    const int rows = footer ? 9 : 5;
    Build(rows, 7);
    rowBand->SetOutlineText("Rows.\"N\"");
    String kept;
    if (footer) {
        AddMemo(AddBand<TqvbFooter>("Footer1", 60, 20), "Total", L"итого", 0, 90);
        rowBand->KeepFooter = true;
        kept = "итого";
    } else {
        auto* child = AddBand<TqvbChild>("Child1", 60, 20);
        AddMemo(child, "Note", L"продолжение [Rows.\"N\"]", 0, 90);
        rowBand->SetChild(child);
        rowBand->SetKeepChild(true);
        kept = "продолжение 5";
    }
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // The top of the band that holds a text on an output page; -1 if none.
    auto bandTop = [&](int page, const String& text) -> Extended {
        for (TqvbComponent* c : Pages()->LoadPage(page)->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c))
                if (TrimRight(WideToString(m->GetText())) == text)
                    return dynamic_cast<TqvbBand*>(m->Parent())->Top();
        return -1;
    };
    const String last = IntToStr(rows);
    ASSERT_EQ(Pages()->GetPageCount(), 6);
    EXPECT_EQ(CountTexts(0, "Лицо " + last), 0);
    EXPECT_EQ(CountTexts(3, "Лицо " + last), 1);
    EXPECT_EQ(CountTexts(3, kept), 1);
    const Extended top = bandTop(3, "Лицо " + last);
    for (int q = 1; q <= 7; ++q) {
        const String cell = last + ":К" + IntToStr(q);
        const int page = 3 + (q - 1) / 3;
        SCOPED_TRACE(cell);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(CountTexts(i, cell), i == page ? 1 : 0) << "page " << i + 1;
        EXPECT_EQ(bandTop(page, cell), top);
        EXPECT_EQ(CountTexts(page - 3, IntToStr(rows - 1) + ":К" + IntToStr(q)), 1) << "the row before stays";
    }
    TqvbOutline* outline = Pages()->Outline();
    outline->LevelRoot();
    ASSERT_EQ(outline->GetChildCount(), rows);
    String text;
    int page = -1, at = -1;
    outline->ReadItem(rows - 1, text, page, at);
    EXPECT_EQ(text, last);
    EXPECT_EQ(page, 3) << "the heading is on the page its row moved to";
}

INSTANTIATE_TEST_SUITE_P(VerticalBands, KeptWideRow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTheFooter" : "WithItsChild";
                         });

// An overlay printed on top is drawn over everything on the pages of wide
// rows too: over a wide summary's later columns written there after the
// rows, and once where a narrow summary writes nothing there.
struct TopOverlay : VerticalBands, ::testing::WithParamInterface<bool> {};

TEST_P(TopOverlay, IsDrawnLastOnEveryPageOfTheRows)
{
    const bool wideSummary = GetParam();
    Build(2, 7);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 60, 20);
    AddMemo(summary, "Sum", L"Итого", 0, 90);
    if (wideSummary)
        AddMemo(summary, "SumCell", L"итог [Cols.\"Q\"]", 110, 80);
    auto* overlay = AddBand<TqvbOverlay>("Overlay1", 0, 20);
    overlay->PrintOnTop = true;
    AddMemo(overlay, "Top", L"поверх", 0, 90);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        std::vector<String> texts = PageTexts(i);
        EXPECT_EQ(CountTexts(i, "поверх"), 1) << "page " << i + 1;
        EXPECT_EQ(CountTexts(i, String("итог К") + IntToStr(3 * i + 1)), wideSummary ? 1 : 0) << "page " << i + 1;
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "поверх") << "page " << i + 1 << ": drawn last";
    }
}

INSTANTIATE_TEST_SUITE_P(VerticalBands, TopOverlay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WideSummary" : "NarrowSummary";
                         });
