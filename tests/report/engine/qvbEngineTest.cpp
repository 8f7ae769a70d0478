#include "EngineFixture.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "report/model/qvbRes.h"

namespace {
std::map<String, Variant> NumberRow(int i) { return {{"N", Variant(i + 1)}, {"Group", Variant(i / 3)}}; }
} // namespace

// A list of 25 rows on pages of 7 rows: page header with the two-pass page
// total, one master band, a page footer; the prepared pages as a whole.
TEST_F(EngineFixture, ListReportMatchesGoldenPreparedPages)
{
    report->EngineOptions()->DoublePass = true;
    SetRows(25, NumberRow);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    AddMemo(header, "HeaderMemo", L"Стр. [Page#] из [TotalPages#]");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"Строка [Line]: [Rows.\"N\"]");
    auto* footer = AddBand<TqvbPageFooter>("PageFooter1", 100, 20);
    AddMemo(footer, "FooterMemo", L"Итого на странице: [SUM(Rows.\"N\")]");

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 4);
    std::vector<String> first = PageTexts(0);
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0], "Стр. 1 из 4");
    EXPECT_EQ(first[1], "Строка 1: 1");
    EXPECT_EQ(first[7], "Строка 7: 7");
    EXPECT_EQ(first[8], "Итого на странице: 28");
    std::vector<String> last = PageTexts(3);
    EXPECT_EQ(last[0], "Стр. 4 из 4");
    EXPECT_EQ(last.back(), "Итого на странице: " + IntToStr(22 + 23 + 24 + 25));
    // Logical numbers of the first pass stay: n counts, t is the total.
    TqvbXMLItem* numbers = Pages()->Document()->Root()->FindOrAddItem("logicalpagenumbers");
    ASSERT_EQ(numbers->GetCount(), 4);
    EXPECT_EQ(numbers->Items(2)->GetAttribute("n"), "3");
    EXPECT_EQ(numbers->Items(2)->GetAttribute("t"), "4");
    ExpectGolden("list_report");
}

TEST_F(EngineFixture, ShortNamesAreDenseAndObjectsKeepOnlyTheirDifferences)
{
    SetRows(2, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "A", L"[Rows.\"N\"]");
    AddMemo(master, "B", L"fixed", 150);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(Pages()->ShortNames().SourcePath("b1"), "Page0.MasterData1");
    EXPECT_EQ(Pages()->ShortNames().SourcePath("m1"), "Page0.A");
    EXPECT_EQ(Pages()->ShortNames().SourcePath("m2"), "Page0.B");
    TqvbXMLItem* pageItem = Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(0);
    ASSERT_EQ(pageItem->GetCount(), 2);
    TqvbXMLItem* secondRow = pageItem->Items(1);
    EXPECT_EQ(secondRow->Name(), "b1");
    // The band moved: only its top; the fixed text object is unchanged.
    EXPECT_EQ(secondRow->GetAttribute("t"), "20");
    EXPECT_EQ(secondRow->Items(1)->GetAttribute("t"), "");
    EXPECT_EQ(secondRow->Items(1)->GetAttribute("l"), "");
    EXPECT_NE(secondRow->Items(0)->Text().find("2"), String::npos);
}

// Objects made while the pages are prepared join the source copies: each is
// written by a short name of its own and only where it differs.
TEST_F(EngineFixture, ObjectsMadeDuringTheRunJoinTheSourcePage)
{
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    AddMemo(master, "A", L"fixed");
    TqvbCustomPreviewPages* pages = report->PreviewPages();
    pages->StoreSourcePage(page);
    TqvbMemoView* extra = AddMemo(master, "Extra", L"late", 150);
    auto* lateBand = AddBand<TqvbChild>("Child1", 40, 20);
    TqvbMemoView* lateMemo = AddMemo(lateBand, "Inner", L"inner");
    pages->StoreSourceObject(extra);
    pages->StoreSourceObject(extra); // the first copy stays
    pages->StoreSourceObject(lateBand);
    ASSERT_NE(Pages()->Counterpart(extra), nullptr);
    EXPECT_EQ(Pages()->Counterpart(extra)->Parent(), Pages()->Counterpart(master));
    ASSERT_NE(Pages()->Counterpart(lateMemo), nullptr);
    EXPECT_EQ(Pages()->Counterpart(lateMemo)->Parent(), Pages()->Counterpart(lateBand));
    EXPECT_EQ(Pages()->Counterpart(lateBand)->Parent(), Pages()->SourcePage(0));
    EXPECT_EQ(Pages()->ShortNames().Count(), 5);
    // Named anew on the source page, as a report names new objects.
    EXPECT_EQ(Pages()->ShortNames().SourcePath("m2"), "Page0.Memo1");
    EXPECT_EQ(Pages()->ShortNames().SourcePath("b2"), "Page0.Child1");
    EXPECT_EQ(Pages()->ShortNames().SourcePath("m3"), "Page0.Memo2");

    pages->StartOutputPage(page);
    extra->SetTop(5);
    pages->AppendObject(master);
    TqvbXMLItem* band = Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(0)->Items(0);
    ASSERT_EQ(band->GetCount(), 2);
    EXPECT_EQ(band->Items(1)->Name(), "m2");
    EXPECT_EQ(band->Items(1)->GetAttribute("t"), "5");
    EXPECT_EQ(band->Items(1)->GetAttribute("l"), "");
}

TEST(Dictionary, NextFreeNameFillsTheGapAfterTheDenseRun)
{
    TqvbDictionary d;
    EXPECT_EQ(d.NextFreeName("m"), "m1");
    for (int i = 1; i <= 19; ++i)
        d.Register(String("m").append(IntToStr(i)), String("Page0.M").append(IntToStr(i)), nullptr);
    EXPECT_EQ(d.NextFreeName("m"), "m20");
    EXPECT_EQ(d.NextFreeName("b"), "b1");
}

// Groups of three rows with a header and a footer that sums the group; a
// report summary with the grand totals of every aggregate function.
TEST_F(EngineFixture, GroupsPrintHeadersFootersAndTotals)
{
    report->EngineOptions()->ConvertNulls = false;
    page->SetPaperHeight(297);
    SetRows(7, [](int i) {
        return std::map<String, Variant>{{"N", i == 4 ? Variant::Null() : Variant(i + 1)}, {"Group", Variant(i / 3)}};
    });
    auto* gh = AddBand<TqvbGroupHeader>("GroupHeader1", 20, 20);
    gh->Condition = "Rows.\"Group\"";
    AddMemo(gh, "GroupTitle", L"Группа [Rows.\"Group\"]");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 50, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"[Rows.\"N\"]");
    auto* gf = AddBand<TqvbGroupFooter>("GroupFooter1", 80, 20);
    AddMemo(gf, "GroupSum", L"[SUM(Rows.\"N\")] [COUNT()]");
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 120, 20);
    AddMemo(summary, "Totals", L"[SUM(Rows.\"N\")]/[AVG(Rows.\"N\")]/[MIN(Rows.\"N\")]/[MAX(Rows.\"N\")]/[COUNT()]",
            0, 300);

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    std::vector<String> t = PageTexts(0);
    std::vector<String> expected = {"Группа 0", "1", "2", "3", "6 3", "Группа 1", "4", "", "6", "10 3",
                                    "Группа 2", "7", "7 1"};
    // AVG leaves the empty value out: (1+2+3+4+6+7) / 6.
    expected.push_back("23/" + FloatToStr(23.0 / 6) + "/1/7/7");
    EXPECT_EQ(t, expected);
    ExpectGolden("groups");
}

TEST_F(EngineFixture, FooterWithSingleRecordGroupIsHiddenButRestarts)
{
    page->SetPaperHeight(297);
    SetRows(4, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"Group", Variant(i == 0 ? 0 : 1)}}; });
    auto* gh = AddBand<TqvbGroupHeader>("GroupHeader1", 20, 20);
    gh->Condition = "Rows.\"Group\"";
    auto* master = AddBand<TqvbMasterData>("MasterData1", 50, 20);
    master->SetDataSet(ds);
    auto* gf = AddBand<TqvbGroupFooter>("GroupFooter1", 80, 20);
    gf->HideIfSingleDataRecord = true;
    AddMemo(gf, "GroupSum", L"[SUM(Rows.\"N\")]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), std::vector<String>{"9"});
}

TEST_F(EngineFixture, RunningTotalRestartsForTheSecondPass)
{
    report->EngineOptions()->DoublePass = true;
    page->SetPaperHeight(297);
    SetRows(6, NumberRow);
    auto* gh = AddBand<TqvbGroupHeader>("GroupHeader1", 20, 20);
    gh->Condition = "Rows.\"Group\"";
    auto* master = AddBand<TqvbMasterData>("MasterData1", 50, 20);
    master->SetDataSet(ds);
    auto* gf = AddBand<TqvbGroupFooter>("GroupFooter1", 80, 20);
    AddMemo(gf, "Running", L"[SUM(Rows.\"N\",MasterData1,2)]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"6", "21"}));
}

TEST_F(EngineFixture, ReportSummaryOfAnEmptyDataSetShowsZeroTotals)
{
    SetRows(0, NumberRow);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    AddMemo(header, "HeaderMemo", L"Заголовок");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 80, 20);
    AddMemo(summary, "Min", L"[MIN(Rows.\"N\")]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"Заголовок", "0"}));

    report->EngineOptions()->PrintIfEmpty = false;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(Pages()->GetPageCount(), 0);
}

// A total is counted wherever the text object finds it when it prints: an
// apostrophe inside a quoted field name or an unclosed bracket before it
// does not hide it.
TEST_F(EngineFixture, TotalsAfterQuotedApostrophesOrOpenBracketsAreCounted)
{
    SetRows(3, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"O'K", Variant(String("x"))}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 80, 20);
    struct Case {
        const wchar_t* text;
        const char* expected;
    } cases[] = {
        {L"[Rows.\"O'K\"] [SUM(Rows.\"N\")]", "x 6"},
        {L"[SUM(Rows.\"N\")] [MAX(Rows.\"N\")", "6 3"},
    };
    TqvbMemoView* memo = AddMemo(summary, "Total", L"");
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToString(c.text));
        memo->SetText(c.text);
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(PageTexts(0).back(), c.expected);
    }
}

// The mean of values that are no numbers is no number: it shows as the
// empty totals do, and the run goes on; the mean of numbers is theirs.
TEST_F(EngineFixture, MeanOfTextsShowsZeroAndTheRunGoesOn)
{
    SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"Name", Variant(String("ab"))}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    auto* summary = AddBand<TqvbReportSummary>("ReportSummary1", 80, 20);
    AddMemo(summary, "Texts", L"[AVG(Rows.\"Name\")]");
    AddMemo(summary, "Numbers", L"[AVG(Rows.\"N\")]", 160);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"0", String("1") + FormatSettings.DecimalSeparator + "5"}));
}

TEST_F(EngineFixture, StartNewPageBreaksBeforeEveryRecordButTheFirst)
{
    SetRows(3, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    master->SetStartNewPage(true);
    AddMemo(master, "RowMemo", L"[Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    EXPECT_EQ(PageTexts(2), std::vector<String>{"3"});
}

TEST_F(EngineFixture, RowCountWithoutDataSetPrintsThatManyTimes)
{
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetRowCount(3);
    AddMemo(master, "RowMemo", L"[Line]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2", "3"}));
    // A count raised after a run holds for the next one.
    master->SetRowCount(4);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2", "3", "4"}));
}

// The band of a RowCount gets its own rows for the run only: afterwards it
// has no data set again, and a new RowCount counts in the next run.
TEST_F(EngineFixture, RowCountBandHasNoDataSetAfterTheRun)
{
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    AddMemo(master, "RowMemo", L"[Line]");
    const struct {
        int rows;
        std::vector<String> texts;
    } runs[] = {{3, {"1", "2", "3"}}, {5, {"1", "2", "3", "4", "5"}}};
    for (const auto& run : runs) {
        master->SetRowCount(run.rows);
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(PageTexts(0), run.texts) << run.rows << " rows";
        EXPECT_EQ(master->DataSet(), nullptr) << run.rows << " rows";
    }
}

// A second band of a kind that links at the place of another one (a report
// saved elsewhere may have such): it is left out, the first one prints and
// the run goes on without a complaint.
TEST_F(EngineFixture, ASecondDataBandAtTheSamePlaceIsLeftOut)
{
    SetRows(2, NumberRow);
    auto* first = AddBand<TqvbMasterData>("MasterData1", 10, 20);
    first->SetDataSet(ds);
    AddMemo(first, "First", L"A[Rows.\"N\"]");
    auto* second = AddBand<TqvbMasterData>("MasterData2", 10, 20);
    second->SetDataSet(ds);
    AddMemo(second, "Second", L"B[Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(report->ErrorList()->Count(), 0);
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"A1", "A2"}));
}

// Complaints found before the run fail it with their texts.
struct LinkCase {
    const char* name;
    std::function<void(ReportSetup&)> build;
    String expected;
};

TEST_F(EngineFixture, LinkingComplaintsFailTheRun)
{
    const LinkCase cases[] = {
        {"header not above a data band",
         [](ReportSetup& f) {
             f.AddBand<TqvbHeader>("Header1", 10, 20);
             f.AddBand<TqvbReportTitle>("Title1", 0, 5);
         },
         Format(GetText("enUnconnHeader"), "Header1")},
        {"group without data band",
         [](ReportSetup& f) { f.AddBand<TqvbGroupHeader>("GroupHeader1", 10, 20); },
         Format(GetText("enUnconnGroup"), "GroupHeader1")},
        {"report and page on one data set",
         [](ReportSetup& f) {
             f.report->SetDataSet(f.ds);
             f.page->SetDataSet(f.ds);
         },
         String("Cannot use the same dataset for Report.DataSet and Page.DataSet")},
    };
    for (const LinkCase& c : cases) {
        ReportSetup f;
        f.SetRows(2, NumberRow);
        c.build(f);
        EXPECT_FALSE(f.Prepare()) << c.name;
        EXPECT_GE(f.report->ErrorList()->IndexOf(c.expected), 0) << c.name << ": " << f.report->ErrorList()->Text();
    }
}

namespace {
// Counts how often the run prepares and releases it.
class TCountingDataSet : public TqvbUserDataSet {
    XMLT_CLASS(TCountingDataSet, TqvbUserDataSet)
    explicit TCountingDataSet(TComponent* owner) : TqvbUserDataSet(owner) {}
    int Prepared = 0, Released = 0;
    bool FailToPrepare = false;
    void PrepareForReport() override
    {
        ++Prepared;
        if (FailToPrepare)
            throw Exception("no rows today");
    }
    void ReleaseAfterReport() override { ++Released; }
};
} // namespace

// The data sets are prepared only for a run that passed its checks, and
// released after every run.
TEST_F(EngineFixture, DataSetsArePreparedOnlyForARunThatPassedItsChecks)
{
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        ReportSetup f;
        f.SetRows(2, NumberRow);
        auto* counted = new TCountingDataSet(f.report);
        counted->SetName("Counted");
        f.report->DataSets()->Add()->SetDataSet(counted);
        if (!linked)
            f.AddBand<TqvbGroupHeader>("GroupHeader1", 10, 20);
        EXPECT_EQ(f.Prepare(), linked) << f.report->ErrorList()->Text();
        EXPECT_EQ(counted->Prepared, linked ? 1 : 0);
        EXPECT_EQ(counted->Released, 1);
    }
}

// A data set that cannot be prepared ends the run with its error, after the
// report's stop procedure has run, and still gets released.
TEST_F(EngineFixture, StopProcedureRunsWhenADataSetCannotBePrepared)
{
    SetRows(2, NumberRow);
    auto* counted = new TCountingDataSet(report);
    counted->SetName("Counted");
    counted->FailToPrepare = true;
    report->DataSets()->Add()->SetDataSet(counted);
    report->ScriptText()->SetText("var Log: String;\r\n"
                                  "procedure Stop(Sender: TObject); begin Log := Log + 'E' end;\r\n"
                                  "begin Log := '' end.");
    report->OnStopReport = "Stop";
    EXPECT_FALSE(Prepare());
    EXPECT_NE(report->ErrorList()->Text().find("no rows today"), String::npos) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Log").AsString(), "E");
    EXPECT_EQ(counted->Released, 1);
}

TEST_F(EngineFixture, CancelDuringTheRunStopsAtTheNextRecord)
{
    SetRows(100, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"[Rows.\"N\"]");
    source.stopAfter = 10;
    EXPECT_TRUE(Prepare()) << report->ErrorList()->Text();
    int printed = 0;
    for (int i = 0; i < Pages()->GetPageCount(); ++i)
        printed += static_cast<int>(PageTexts(i).size());
    EXPECT_EQ(printed, 10);
}

TEST_F(EngineFixture, PagesBeyondTheMemoryLimitAreUnloadedAndReadBack)
{
    report->EngineOptions()->UseFileCache = true;
    report->EngineOptions()->MaxMemSize = 1;
    SetRows(12000, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"Строка номер [Rows.\"N\"] отчёта о взносах застрахованного лица");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbXMLItem* pages = Pages()->Document()->Root()->FindOrAddItem("previewpages");
    ASSERT_GT(pages->GetCount(), 3);
    int unloaded = 0;
    for (int i = 0; i < pages->GetCount(); ++i)
        unloaded += pages->Items(i)->Loaded() ? 0 : 1;
    EXPECT_GT(unloaded, 0);
    EXPECT_TRUE(pages->Items(0)->Loaded());
    EXPECT_TRUE(pages->Items(1)->Loaded());
    EXPECT_FALSE(Pages()->Document()->TempFileName().empty());
    std::vector<String> t = PageTexts(2);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "Строка номер " + IntToStr(2 * static_cast<int>(PageTexts(0).size()) + 1) +
                        " отчёта о взносах застрахованного лица");
}

// Paging through more pages than the cache holds drops pages again and
// again: a page dropped unchanged is not written to the temporary file a
// second time, and pages still read back right.
TEST_F(EngineFixture, PagesDroppedUnchangedDoNotGrowTheTemporaryFile)
{
    report->EngineOptions()->UseFileCache = true;
    report->PreviewOptions()->PagesInCache = 2;
    SetRows(60, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "RowMemo", L"Строка [Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    const int count = Pages()->GetPageCount();
    ASSERT_GT(count, 4);
    auto sweep = [&] {
        for (int i = 0; i < count; ++i)
            Pages()->LoadPage(i);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExA(Pages()->Document()->TempFileName().c_str(), GetFileExInfoStandard, &data));
        return data.nFileSizeLow;
    };
    // The first sweeps write every page that can go once (the last two
    // stay in the cache after the first); then the file keeps its size.
    EXPECT_GT(sweep(), 0u);
    const DWORD written = sweep();
    EXPECT_EQ(sweep(), written);
    EXPECT_EQ(sweep(), written);
    EXPECT_EQ(PageTexts(count - 1).back(), "Строка 60");
    EXPECT_EQ(PageTexts(2).front(), "Строка " + IntToStr(2 * static_cast<int>(PageTexts(0).size()) + 1));
}

namespace {
// What the report's progress and print events saw during a run.
class RunWatcher : public TObject {
public:
    TqvbEngine* engine = nullptr;
    std::vector<String> progress;
    std::vector<String> passes; // FinalPass/TotalPages when a row band printed
    void Start(TqvbReport*, TqvbProgressType type, int) { progress.push_back("start " + IntToStr(type)); }
    void Step(TqvbReport*, TqvbProgressType, int page) { progress.push_back("page " + IntToStr(page)); }
    void Stop(TqvbReport*, TqvbProgressType type, int) { progress.push_back("stop " + IntToStr(type)); }
    void BeforePrint(TqvbReportComponent* sender)
    {
        if (dynamic_cast<TqvbMasterData*>(sender) && engine->Running)
            passes.push_back(String(engine->FinalPass ? "final " : "first ") + IntToStr(engine->TotalPages));
    }
};
} // namespace

TEST_F(EngineFixture, ProgressNoticesAndPassFlagsFollowTheRun)
{
    report->EngineOptions()->DoublePass = true;
    SetRows(10, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 100);
    master->SetDataSet(ds);
    RunWatcher w;
    w.engine = static_cast<TqvbEngine*>(report->Engine());
    report->OnProgressStart = TqvbProgressEvent(&w, &RunWatcher::Start);
    report->OnProgress = TqvbProgressEvent(&w, &RunWatcher::Step);
    report->OnProgressStop = TqvbProgressEvent(&w, &RunWatcher::Stop);
    report->OnBeforePrint = TqvbBeforePrintEvent(&w, &RunWatcher::BeforePrint);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // One record a page: ten pages in each pass, numbered again in the second.
    ASSERT_EQ(Pages()->GetPageCount(), 10);
    ASSERT_EQ(w.progress.size(), 22u);
    EXPECT_EQ(w.progress.front(), "start 0");
    EXPECT_EQ(w.progress[1], "page 1");
    EXPECT_EQ(w.progress[11], "page 1");
    EXPECT_EQ(w.progress.back(), "stop 0");
    ASSERT_EQ(w.passes.size(), 20u);
    EXPECT_EQ(w.passes.front(), "first 0");
    EXPECT_EQ(w.passes.back(), "final 10");
    EXPECT_FALSE(w.engine->Running);
}

// A report variable's text comes back as it was through a save and a load,
// and through runs, which save the report before and reload it after.
TEST_F(EngineFixture, VariableTextsSurviveSavingLoadingAndRuns)
{
    const String texts[] = {"\"a & <b>\"\r\n", "'Сверка' + ' &#34;'", "Rows.\"N\""};
    for (int i = 0; i < 3; ++i)
        report->Variables()->SetVariable("V" + IntToStr(i), Variant(texts[i]));
    auto expectTexts = [&](TqvbReport* r, const char* road) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(VarToStr(r->Variables()->GetVariable(String("V").append(IntToStr(i)))), texts[i])
                << road << " V" << i;
    };
    {
        TStringStream s;
        report->SaveToStream(&s);
        TqvbReport copy(nullptr);
        TStringStream in(s.DataString());
        copy.LoadFromStream(&in);
        expectTexts(&copy, "saved and loaded");
    }
    SetRows(1, [](int) { return std::map<String, Variant>{{"N", Variant(1)}}; });
    AddBand<TqvbMasterData>("MasterData1", 20, 20)->SetDataSet(ds);
    report->EngineOptions()->DestroyForms = true;
    for (const char* road : {"after a run", "after a second run"}) {
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        expectTexts(report, road);
    }
}
