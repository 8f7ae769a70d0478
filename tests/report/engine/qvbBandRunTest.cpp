// Reports run through the engine, checked on the prepared pages: which
// texts each output page carries and where they stand. Bands are 20 pixels
// high, so every position below is a count of bands printed before.
#include <cmath>
#include <functional>
#include <memory>
#include "EngineFixture.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbDMPClass.h"

namespace {
// A user data set whose record count is asked anew at every First, so a
// detail can have a different number of records under each master record.
struct TableSource : TObject {
    TqvbUserDataSet* ds = nullptr;
    std::function<int()> count;
    std::function<Variant(int)> value; // the field "N" of a record

    void GetValue(const String&, Variant& v) { v = value(ds->RecNo()); }
    void OnFirst(TObject*) { ds->SetRangeEndCount(count()); }
};

struct RunSetup : ReportSetup {
    std::vector<std::unique_ptr<TableSource>> sources;

    TqvbUserDataSet* AddTable(const char* name, std::function<int()> count, std::function<Variant(int)> value)
    {
        auto* set = new TqvbUserDataSet(report);
        set->SetName(name);
        set->SetRangeEnd(reCount);
        report->DataSets()->Add()->SetDataSet(set);
        auto src = std::make_unique<TableSource>();
        src->ds = set;
        src->count = std::move(count);
        src->value = std::move(value);
        set->OnGetValue = TqvbGetValueEvent(src.get(), &TableSource::GetValue);
        set->OnFirst = TNotifyEvent(src.get(), &TableSource::OnFirst);
        sources.push_back(std::move(src));
        return set;
    }

    // A further report page of the same paper; bands added next go on it.
    TqvbReportPage* AddPage(const char* name)
    {
        TqvbReportPage* first = page;
        page = new TqvbReportPage(report);
        page->SetName(name);
        page->SetPaperWidth(first->PaperWidth());
        page->SetPaperHeight(first->PaperHeight());
        page->LeftMargin = first->LeftMargin;
        page->RightMargin = first->RightMargin;
        page->TopMargin = first->TopMargin;
        page->BottomMargin = first->BottomMargin;
        return page;
    }

    // "top text" for every text object of an output page, as written.
    std::vector<String> Placed(int index)
    {
        std::vector<String> out;
        std::vector<String> texts = PageTexts(index);
        std::size_t i = 0;
        for (TqvbComponent* c : Pages()->LoadPage(index)->GetAllObjects())
            if (dynamic_cast<TqvbCustomMemoView*>(c))
                out.push_back(IntToStr(static_cast<int>(std::lround(c->GetAbsTop()))) + " " + texts[i++]);
        return out;
    }

    // "left top text" for every text object of an output page, as written.
    std::vector<String> PlacedAt(int index)
    {
        std::vector<String> out;
        std::vector<String> texts = PageTexts(index);
        std::size_t i = 0;
        for (TqvbComponent* c : Pages()->LoadPage(index)->GetAllObjects())
            if (dynamic_cast<TqvbCustomMemoView*>(c))
                out.push_back(IntToStr(static_cast<int>(std::lround(c->GetAbsLeft()))) + " " +
                              IntToStr(static_cast<int>(std::lround(c->GetAbsTop()))) + " " + texts[i++]);
        return out;
    }

    std::vector<std::vector<String>> AllPlacedAt()
    {
        std::vector<std::vector<String>> pages;
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            pages.push_back(PlacedAt(i));
        return pages;
    }

    std::vector<std::vector<String>> AllPlaced()
    {
        std::vector<std::vector<String>> pages;
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            pages.push_back(Placed(i));
        return pages;
    }
};

struct BandRun : ::testing::Test, RunSetup {
    static void SetUpTestSuite() { RegisterReportEngine(); }
};

// The last text written on every page: its page footer, where it has one.
std::vector<String> LastOfEach(const std::vector<std::vector<String>>& pages)
{
    std::vector<String> out;
    for (const auto& p : pages)
        out.push_back(p.back());
    return out;
}

std::map<String, Variant> Numbered(int i) { return {{"N", Variant(i + 1)}}; }
} // namespace

// Three masters with 2, 0 and 1 detail records, each detail with one
// sub-detail record; the detail has its header and footer. A master whose
// detail is empty prints only when it asks for it, and then without the
// detail's header and footer.
TEST_F(BandRun, MasterDetailAndSubdetailNest)
{
    struct Case {
        bool printIfDetailEmpty;
        std::vector<String> expected;
    };
    const std::vector<String> withDetails = {
        "0 M1",   "20 Шапка", "40 D11", "60 S111", "80 D12", "100 S121", "120 Итого 23",
        "140 M3", "160 Шапка", "180 D31", "200 S311", "220 Итого 31"};
    const std::vector<String> withEmpty = {
        "0 M1",   "20 Шапка", "40 D11", "60 S111", "80 D12", "100 S121", "120 Итого 23", "140 M2",
        "160 M3", "180 Шапка", "200 D31", "220 S311", "240 Итого 31"};
    page->SetPaperHeight(297);
    const int detailCounts[] = {2, 0, 1};
    SetRows(3, Numbered);
    TqvbUserDataSet* det = AddTable(
        "Det", [&] { return detailCounts[ds->RecNo()]; }, [&](int r) { return Variant((ds->RecNo() + 1) * 10 + r + 1); });
    TqvbUserDataSet* sub = AddTable(
        "Sub", [] { return 1; },
        [&](int r) { return Variant(((ds->RecNo() + 1) * 10 + det->RecNo() + 1) * 10 + r + 1); });

    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "M", L"M[Rows.\"N\"]");
    AddMemo(AddBand<TqvbHeader>("Header1", 30, 20), "H", L"Шапка");
    auto* detail = AddBand<TqvbDetailData>("DetailData1", 60, 20);
    detail->SetDataSet(det);
    AddMemo(detail, "D", L"D[Det.\"N\"]");
    // A footer belongs to the data band right above it: the detail's
    // footer stands above the sub-detail band.
    AddMemo(AddBand<TqvbFooter>("Footer1", 90, 20), "F", L"Итого [SUM(Det.\"N\")]");
    auto* subdetail = AddBand<TqvbSubdetailData>("SubdetailData1", 120, 20);
    subdetail->SetDataSet(sub);
    AddMemo(subdetail, "S", L"S[Sub.\"N\"]");

    for (const Case& c : {Case{false, withDetails}, Case{true, withEmpty}}) {
        master->PrintIfDetailEmpty = c.printIfDetailEmpty;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        ASSERT_EQ(Pages()->GetPageCount(), 1);
        EXPECT_EQ(Placed(0), c.expected) << c.printIfDetailEmpty;
    }
}

// Two group levels: the inner group breaks with the outer one even when its
// own value stays the same; each footer sums its own group.
TEST_F(BandRun, TwoGroupLevelsNestTheirHeadersAndFooters)
{
    page->SetPaperHeight(297);
    const int a[] = {1, 1, 1, 2, 2}, b[] = {1, 1, 2, 2, 2};
    SetRows(5, [&](int i) {
        return std::map<String, Variant>{{"N", Variant(i + 1)}, {"A", Variant(a[i])}, {"B", Variant(b[i])}};
    });
    auto* outer = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    outer->Condition = "Rows.\"A\"";
    AddMemo(outer, "HA", L"A[Rows.\"A\"]");
    auto* inner = AddBand<TqvbGroupHeader>("GroupHeader2", 30, 20);
    inner->Condition = "Rows.\"B\"";
    AddMemo(inner, "HB", L"B[Rows.\"B\"]");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 60, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbGroupFooter>("GroupFooter2", 90, 20), "FB", L"Итог B [SUM(Rows.\"N\")]");
    AddMemo(AddBand<TqvbGroupFooter>("GroupFooter1", 120, 20), "FA", L"Итог A [SUM(Rows.\"N\")]");

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    std::vector<String> expected = {"A1", "B1", "1", "2", "Итог B 3", "B2", "3", "Итог B 3", "Итог A 6",
                                    "A2", "B2", "4", "5", "Итог B 9", "Итог A 9"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = IntToStr(static_cast<int>(i) * 20) + " " + expected[i];
    EXPECT_EQ(Placed(0), expected);
}

// Twelve rows on pages of 188.98 pixels between a page header and a page
// footer that sums the rows it stands under. A header left off the first
// page gives that page one row more; a footer left off a page carries its
// total on to the next footer.
TEST_F(BandRun, PageHeaderAndFooterFlags)
{
    struct Case {
        const char* name;
        bool headerFirst, footerFirst, footerLast;
        std::vector<std::vector<String>> expected;
    };
    auto rows = [](int from, int to, int top) {
        std::vector<String> r;
        for (int n = from; n <= to; ++n, top += 20)
            r.push_back(IntToStr(top) + " " + IntToStr(n));
        return r;
    };
    auto join = [](std::vector<String> a, const std::vector<String>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<String> head = {"0 Шапка"};
    const std::vector<String> page2 = join(head, rows(8, 12, 20));
    const Case cases[] = {
        {"all", true, true, true,
         {join(join(head, rows(1, 7, 20)), {"169 Подвал 28"}), join(page2, {"169 Подвал 50"})}},
        {"no header on the first page", false, true, true,
         {join(rows(1, 8, 0), {"169 Подвал 36"}), join(join(head, rows(9, 12, 20)), {"169 Подвал 42"})}},
        {"no footer on the first page", true, false, true,
         {join(head, rows(1, 7, 20)), join(page2, {"169 Подвал 78"})}},
        {"no footer on the last page", true, true, false,
         {join(join(head, rows(1, 7, 20)), {"169 Подвал 28"}), page2}},
    };
    SetRows(12, Numbered);
    auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
    AddMemo(header, "Head", L"Шапка");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    auto* footer = AddBand<TqvbPageFooter>("PageFooter1", 100, 20);
    AddMemo(footer, "Foot", L"Подвал [SUM(Rows.\"N\",MasterData1)]");
    for (const Case& c : cases) {
        header->PrintOnFirstPage = c.headerFirst;
        footer->PrintOnFirstPage = c.footerFirst;
        footer->PrintOnLastPage = c.footerLast;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(AllPlaced(), c.expected) << c.name;
    }
}

// A data band's header or a group header with ReprintOnNewPage stands
// again at the top of the page the rows run on to; without it the rows
// start at the top.
TEST_F(BandRun, HeadersReprintOnTheNextPageWhenAsked)
{
    struct Kind {
        const char* name;
        std::function<void(ReportSetup&, bool)> addHeader;
    };
    const Kind kinds[] = {
        {"data header",
         [](ReportSetup& f, bool reprint) {
             auto* h = f.AddBand<TqvbHeader>("Header1", 0, 20);
             h->ReprintOnNewPage = reprint;
             f.AddMemo(h, "Head", L"Шапка");
         }},
        {"group header",
         [](ReportSetup& f, bool reprint) {
             auto* h = f.AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
             h->Condition = "Rows.\"G\"";
             h->ReprintOnNewPage = reprint;
             f.AddMemo(h, "Head", L"Шапка");
         }},
    };
    for (const Kind& k : kinds)
        for (bool reprint : {false, true}) {
            RunSetup f;
            f.SetRows(10, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"G", Variant(0)}}; });
            k.addHeader(f, reprint);
            auto* master = f.AddBand<TqvbMasterData>("MasterData1", 30, 20);
            master->SetDataSet(f.ds);
            f.AddMemo(master, "Row", L"[Rows.\"N\"]");
            ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
            ASSERT_EQ(f.Pages()->GetPageCount(), 2) << k.name << reprint;
            std::vector<String> first = f.Placed(0);
            ASSERT_EQ(first.size(), 9u) << k.name << reprint;
            EXPECT_EQ(first.front(), "0 Шапка");
            EXPECT_EQ(first.back(), "160 8");
            std::vector<String> second = reprint ? std::vector<String>{"0 Шапка", "20 9", "40 10"}
                                                 : std::vector<String>{"0 9", "20 10"};
            EXPECT_EQ(f.Placed(1), second) << k.name << reprint;
        }
}

// "Line" counts the records of a data band within its group and a group
// header's groups, "Line#" both through the report: a group header shows
// its own numbers, also where it is printed again at the top of a page or
// column; a band that counts nothing (the page header, a group footer
// measured again before it moves on) shows the record in work. A second
// run numbers the same way.
TEST_F(BandRun, RecordNumbersOfGroupHeadersRowsAndReprints)
{
    struct Case {
        const char* name;
        int firstGroup, columns;
        std::vector<std::vector<String>> expected;
    };
    const Case cases[] = {
        {"group header reprinted on a new page", 4, 1,
         {{"0 Стр 0", "20 Г1/1", "40 1/1", "60 2/2", "80 3/3", "100 4/4", "120 Итог 4/4", "140 Г2/2", "160 1/5"},
          {"0 Стр 6", "20 Г2/2", "40 2/6", "60 3/7", "80 4/8", "100 5/9", "120 6/10", "140 Итог 6/10"}}},
        {"group footer moved to the next page", 7, 1,
         {{"0 Стр 0", "20 Г1/1", "40 1/1", "60 2/2", "80 3/3", "100 4/4", "120 5/5", "140 6/6", "160 7/7"},
          {"0 Стр 7", "20 Г1/1", "40 Итог 7/7", "60 Г2/2", "80 1/8", "100 2/9", "120 Итог 2/9"}}},
        {"group header reprinted in the next column", 4, 2,
         {{"0 Стр 0", "20 Г1/1", "40 1/1", "60 2/2", "80 3/3", "100 4/4", "120 Итог 4/4", "140 Г2/2", "160 1/5",
           "20 Г2/2", "40 2/6", "60 3/7", "80 4/8", "100 5/9", "120 6/10", "140 Итог 6/10"}}},
    };
    for (const Case& c : cases) {
        RunSetup f;
        f.SetRows(c.firstGroup == 7 ? 9 : 10, [&](int i) {
            return std::map<String, Variant>{{"G", Variant(i < c.firstGroup ? 1 : 2)}};
        });
        if (c.columns > 1) {
            f.page->Columns = c.columns;
            f.page->ColumnPositions()->Add("0");
            f.page->ColumnPositions()->Add("45");
        }
        f.AddMemo(f.AddBand<TqvbPageHeader>("PageHeader1", 0, 20), "Head", L"Стр [Line#]");
        auto* group = f.AddBand<TqvbGroupHeader>("GroupHeader1", 30, 20);
        group->Condition = "Rows.\"G\"";
        group->ReprintOnNewPage = true;
        f.AddMemo(group, "Group", L"Г[Line]/[Line#]");
        auto* master = f.AddBand<TqvbMasterData>("MasterData1", 60, 20);
        master->SetDataSet(f.ds);
        f.AddMemo(master, "Row", L"[Line]/[Line#]");
        // A repeated-value text makes the footer measured again when it moves.
        f.AddMemo(f.AddBand<TqvbGroupFooter>("GroupFooter1", 90, 20), "Total", L"Итог [Line]/[Line#]")
            ->SetSuppressRepeated(true);
        for (int run = 1; run <= 2; ++run) {
            ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
            EXPECT_EQ(f.AllPlaced(), c.expected) << c.name << ", run " << run;
        }
    }
}

// A header remembered twice (a group started again) is forgotten once at a
// time, first entry first; a band never remembered leaves the list as it
// is. A copy of the list is a snapshot the reprint loop can walk.
TEST_F(BandRun, ReprintListForgetsTheFirstEntryOfABand)
{
    auto* a = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    auto* b = AddBand<TqvbHeader>("Header1", 30, 20);
    auto* absent = AddBand<TqvbHeader>("Header2", 60, 20);
    TqvbHeaderList list;
    list.Add(a, false, 0);
    list.Add(b, true, 10);
    list.Add(a, false, 20);
    const TqvbHeaderList snapshot = list;
    list.RemoveBand(absent);
    ASSERT_EQ(list.Count(), 3);
    list.RemoveBand(a);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Band, b);
    EXPECT_TRUE(list.Items(0).InKeepBlock);
    EXPECT_EQ(list.Items(1).Band, a);
    EXPECT_EQ(list.Items(1).Left, 20) << "the later entry of the band stays";
    EXPECT_EQ(snapshot.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// FooterAfterEach prints the data band's footer under every record, each
// with the total of its own record; otherwise once under all of them.
TEST_F(BandRun, FooterAfterEachRecord)
{
    page->SetPaperHeight(297);
    SetRows(3, Numbered);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbFooter>("Footer1", 30, 20), "Foot", L"Итого [SUM(Rows.\"N\")]");
    struct Case {
        bool afterEach;
        std::vector<String> expected;
    };
    for (const Case& c : {Case{false, {"0 1", "20 2", "40 3", "60 Итого 6"}},
                          Case{true, {"0 1", "20 Итого 1", "40 2", "60 Итого 2", "80 3", "100 Итого 3"}}}) {
        master->FooterAfterEach = c.afterEach;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(AllPlaced(), std::vector<std::vector<String>>{c.expected}) << c.afterEach;
    }
}

// The pages of a second report are appended after the first report's own,
// each as it was prepared; the first report's pages stay as they were.
TEST_F(BandRun, AppendFromAddsTheOtherReportsPagesAtTheEnd)
{
    SetRows(10, Numbered);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"Первый [Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    std::vector<std::vector<String>> own = AllPlaced();

    ReportSetup other;
    other.SetRows(2, Numbered);
    auto* band = other.AddBand<TqvbMasterData>("MasterData1", 0, 20);
    band->SetDataSet(other.ds);
    other.AddMemo(band, "Row", L"Второй [Rows.\"N\"]", 40);
    auto* title = other.AddBand<TqvbReportTitle>("Title", 30, 30);
    other.AddMemo(title, "Caption", L"Заголовок");
    ASSERT_TRUE(other.Prepare()) << other.report->ErrorList()->Text();
    ASSERT_EQ(other.Pages()->GetPageCount(), 1);

    Pages()->AppendFrom(other.report);
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    EXPECT_EQ(Placed(0), own[0]);
    EXPECT_EQ(Placed(1), own[1]);
    EXPECT_EQ(Placed(2), (std::vector<String>{"0 Заголовок", "30 Второй 1", "50 Второй 2"}));
    TqvbComponent* moved = Pages()->LoadPage(2)->GetAllObjects().back();
    EXPECT_EQ(moved->GetAbsLeft(), 40);
    // The other report keeps its pages.
    EXPECT_EQ(other.Pages()->GetPageCount(), 1);
}

// Given its own report, the pages it holds are appended once each: the
// copies follow the pages they were made from, and appending ends.
TEST_F(BandRun, AppendFromItsOwnReportAppendsEachPageOnce)
{
    SetRows(10, Numbered);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    const std::vector<std::vector<String>> own = AllPlaced();
    ASSERT_EQ(own.size(), 2u);
    Pages()->AppendFrom(report);
    std::vector<std::vector<String>> twice = own;
    twice.insert(twice.end(), own.begin(), own.end());
    EXPECT_EQ(AllPlaced(), twice);
}

// Rows of a first table fill the page up to where a second table's block
// no longer fits. A kept block moves whole to the next page: the header
// with the first record, the last record with the footer, a record with its
// child; unkept, the page breaks inside it.
TEST_F(BandRun, KeptBlocksMoveWholeToTheNextPage)
{
    enum Part { kHeader, kFooter, kChild };
    struct Case {
        const char* name;
        Part part;
        int fillRows;
        bool keep;
        std::vector<std::vector<String>> expected;
    };
    auto rows = [](int count) {
        std::vector<String> r;
        for (int n = 1; n <= count; ++n)
            r.push_back(IntToStr((n - 1) * 20) + " " + IntToStr(n));
        return r;
    };
    auto with = [](std::vector<String> a, const std::vector<String>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"header", kHeader, 8, false, {with(rows(8), {"160 Шапка"}), {"0 T1", "20 T2"}}},
        {"kept header", kHeader, 8, true, {rows(8), {"0 Шапка", "20 T1", "40 T2"}}},
        {"footer", kFooter, 7, false, {with(rows(7), {"140 T1", "160 T2"}), {"0 Итого 3"}}},
        {"kept footer", kFooter, 7, true, {with(rows(7), {"140 T1"}), {"0 T2", "20 Итого 3"}}},
        {"child", kChild, 8, false, {with(rows(8), {"160 T1"}), {"0 Дочерняя"}}},
        {"kept child", kChild, 8, true, {rows(8), {"0 T1", "20 Дочерняя"}}},
    };
    for (const Case& c : cases) {
        RunSetup f;
        f.SetRows(c.fillRows, Numbered);
        auto* fill = f.AddBand<TqvbMasterData>("MasterData1", 0, 20);
        fill->SetDataSet(f.ds);
        f.AddMemo(fill, "Row", L"[Rows.\"N\"]");
        TqvbUserDataSet* t = f.AddTable(
            "T", [&] { return c.part == kChild ? 1 : 2; }, [](int r) { return Variant(r + 1); });
        auto* block = f.AddBand<TqvbMasterData>("MasterData2", 60, 20);
        block->SetDataSet(t);
        f.AddMemo(block, "TRow", L"T[T.\"N\"]");
        if (c.part == kHeader) {
            f.AddMemo(f.AddBand<TqvbHeader>("Header1", 30, 20), "Head", L"Шапка");
            block->KeepHeader = c.keep;
        } else if (c.part == kFooter) {
            f.AddMemo(f.AddBand<TqvbFooter>("Footer1", 90, 20), "Foot", L"Итого [SUM(T.\"N\")]");
            block->KeepFooter = c.keep;
        } else {
            auto* child = f.AddBand<TqvbChild>("Child1", 90, 20);
            f.AddMemo(child, "ChildText", L"Дочерняя");
            block->SetChild(child);
            block->SetKeepChild(c.keep);
        }
        ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
        EXPECT_EQ(f.AllPlaced(), c.expected) << c.name;
    }
}

// A footer kept with the last record whose child broke the page starts its
// keep block on the new page: when it does not fit there either, it moves
// alone, and what the record put on that page stays.
TEST_F(BandRun, AFooterKeptWithARecordThatBrokeThePageMovesAlone)
{
    SetRows(1, Numbered);
    AddMemo(AddBand<TqvbPageHeader>("PageHeader1", 0, 20), "Head", L"Шапка");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    auto* child = AddBand<TqvbChild>("Child1", 60, 160);
    AddMemo(child, "Note", L"Примечание");
    master->SetChild(child);
    AddMemo(AddBand<TqvbFooter>("Footer1", 230, 20), "Foot", L"Итого");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 260, 20), "Count", L"[COUNT(MasterData1)] чел.");
    master->KeepFooter = true;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(AllPlaced(), (std::vector<std::vector<String>>{{"0 Шапка", "20 1", "169 0 чел."},
                                                            {"0 Шапка", "20 Примечание", "169 1 чел."},
                                                            {"0 Шапка", "20 Итого", "169 0 чел."}}));
}

// TitleBeforeHeader puts the report title above the page header on the
// first page; off, the page header comes first. Later pages carry only the
// page header.
TEST_F(BandRun, TitleBeforeOrAfterThePageHeader)
{
    struct Case {
        bool titleFirst;
        std::vector<String> first;
    };
    SetRows(10, Numbered);
    AddMemo(AddBand<TqvbReportTitle>("ReportTitle1", 0, 20), "Title", L"Заголовок");
    AddMemo(AddBand<TqvbPageHeader>("PageHeader1", 30, 20), "Head", L"Шапка");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 60, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    for (const Case& c : {Case{true, {"0 Заголовок", "20 Шапка"}}, Case{false, {"0 Шапка", "20 Заголовок"}}}) {
        page->TitleBeforeHeader = c.titleFirst;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        ASSERT_EQ(Pages()->GetPageCount(), 2);
        std::vector<String> first = Placed(0);
        ASSERT_EQ(first.size(), 9u) << c.titleFirst;
        EXPECT_EQ(std::vector<String>(first.begin(), first.begin() + 2), c.first) << c.titleFirst;
        EXPECT_EQ(first[2], "40 1") << c.titleFirst;
        EXPECT_EQ(Placed(1), (std::vector<String>{"0 Шапка", "20 8", "40 9", "60 10"})) << c.titleFirst;
    }
}

// A hidden band's child prints only when the band asks for it with
// PrintChildIfInvisible; a visible band's child prints either way. A page
// header left off the first page stands in for a hidden one there.
TEST_F(BandRun, ChildOfAHiddenBandPrintsWhenAsked)
{
    struct Case {
        const char* name;
        bool pageHeader, visible, printChild;
        std::vector<String> expected;
    };
    const Case cases[] = {
        {"title shown", false, true, false, {"0 Полоса", "20 Дочерняя", "40 1"}},
        {"title hidden", false, false, false, {"0 1"}},
        {"title hidden, child asked", false, false, true, {"0 Дочерняя", "20 1"}},
        {"header off the first page", true, false, false, {"0 1"}},
        {"header off the first page, child asked", true, false, true, {"0 Дочерняя", "20 1"}},
    };
    for (const Case& c : cases) {
        RunSetup f;
        f.page->SetPaperHeight(297);
        f.SetRows(1, Numbered);
        TqvbBand* band;
        if (c.pageHeader) {
            auto* ph = f.AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
            ph->PrintOnFirstPage = false;
            band = ph;
        } else {
            band = f.AddBand<TqvbReportTitle>("ReportTitle1", 0, 20);
            band->SetVisible(c.visible);
        }
        f.AddMemo(band, "Text", L"Полоса");
        auto* child = f.AddBand<TqvbChild>("Child1", 30, 20);
        f.AddMemo(child, "ChildText", L"Дочерняя");
        band->SetChild(child);
        band->SetPrintChildIfInvisible(c.printChild);
        auto* master = f.AddBand<TqvbMasterData>("MasterData1", 60, 20);
        master->SetDataSet(f.ds);
        f.AddMemo(master, "Row", L"[Rows.\"N\"]");
        ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
        EXPECT_EQ(f.AllPlaced(), std::vector<std::vector<String>>{c.expected}) << c.name;
    }
}

// A group header that starts a new page with ResetPageNumbers numbers each
// group's pages from 1 and counts "TotalPages" per group; "Page#" keeps
// counting output pages. Two passes, so that the first page knows the total.
TEST_F(BandRun, GroupHeaderRestartsPageNumbers)
{
    report->EngineOptions()->DoublePass = true;
    struct Case {
        bool reset;
        std::vector<String> numbers; // the page footer of every output page
    };
    SetRows(11, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"G", Variant(i < 10 ? 1 : 2)}}; });
    auto* group = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    group->Condition = "Rows.\"G\"";
    group->SetStartNewPage(true);
    AddMemo(group, "Head", L"Г[Rows.\"G\"]");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 60, 20), "Foot", L"с.[Page] из [TotalPages], [Page#]");
    for (const Case& c : {Case{false, {"169 с.1 из 3, 1", "169 с.2 из 3, 2", "169 с.3 из 3, 3"}},
                          Case{true, {"169 с.1 из 2, 1", "169 с.2 из 2, 2", "169 с.1 из 1, 3"}}}) {
        group->ResetPageNumbers = c.reset;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        std::vector<std::vector<String>> pages = AllPlaced();
        ASSERT_EQ(pages.size(), 3u) << c.reset;
        EXPECT_EQ(pages[0].front(), "0 Г1");
        EXPECT_EQ(pages[1].front(), "0 8");
        EXPECT_EQ(pages[2].front(), "0 Г2");
        EXPECT_EQ(LastOfEach(pages), c.numbers) << c.reset;
    }
}

// In a run of one pass a script may set the engine's TotalPages: the pages
// still get their logical numbers, restarted by the group, which only the
// final pass of two leaves as the first pass made them.
TEST_F(BandRun, TotalPagesSetByAScriptInOnePassKeepsThePageNumbers)
{
    SetRows(11, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"G", Variant(i < 10 ? 1 : 2)}}; });
    auto* group = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    group->Condition = "Rows.\"G\"";
    group->SetStartNewPage(true);
    group->ResetPageNumbers = true;
    AddMemo(group, "Head", L"Г[Rows.\"G\"]");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 60, 20), "Foot", L"с.[Page], [Page#]");
    report->ScriptText()->SetText("procedure RowBefore(Sender: TObject); begin Engine.TotalPages := 7 end;\r\n"
                                  "begin end.");
    master->OnBeforePrint = "RowBefore";
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    std::vector<std::vector<String>> pages = AllPlaced();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(LastOfEach(pages), (std::vector<String>{"169 с.1, 1", "169 с.2, 2", "169 с.1, 3"}));
}

// A page that only the final pass of two makes has no logical number of
// the first pass: it is counted from the report's first output page, also
// when the pages of an earlier preparation were kept before it.
TEST_F(BandRun, PagesOnlyTheFinalPassMakesCountFromTheReportsFirstPage)
{
    SetRows(7, Numbered);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    // Shown in the final pass only: that pass needs a page more.
    auto* child = AddBand<TqvbChild>("Child1", 30, 20);
    AddMemo(child, "ChildText", L"Дочерняя");
    master->SetChild(child);
    child->OnBeforePrint = "ChildBefore";
    report->ScriptText()->SetText("procedure ChildBefore(Sender: TObject); begin Child1.Visible := Engine.FinalPass end;\r\n"
                                  "begin end.");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 60, 20), "Foot", L"с.[Page]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(LastOfEach(AllPlaced()), (std::vector<String>{"169 с.1", "169 с.2"}));
    report->EngineOptions()->DoublePass = true;
    ASSERT_TRUE(report->GeneratePages(false)) << report->ErrorList()->Text();
    EXPECT_EQ(LastOfEach(AllPlaced()), (std::vector<String>{"169 с.1", "169 с.2", "169 с.1", "169 с.2"}));
}

// A second report page with PrintOnPreviousPage goes on below the last band
// of the first page's last output page, keeping clear of that page's
// footer; rows that no longer fit run on to a new output page. Without it
// the second report page starts an output page of its own.
TEST_F(BandRun, SecondReportPageContinuesOnThePreviousPage)
{
    struct Case {
        const char* name;
        bool onPrevious;
        int firstRows;
        std::vector<std::vector<String>> expected;
    };
    const Case cases[] = {
        {"own page", false, 3, {{"0 1", "20 2", "40 3", "169 с.1"}, {"0 Второй", "20 T1", "40 T2"}}},
        {"on the previous page", true, 3, {{"0 1", "20 2", "40 3", "169 с.1", "60 Второй", "80 T1", "100 T2"}}},
        {"running on", true, 6,
         {{"0 1", "20 2", "40 3", "60 4", "80 5", "100 6", "169 с.1", "120 Второй", "140 T1"}, {"0 T2"}}},
    };
    for (const Case& c : cases) {
        RunSetup f;
        f.SetRows(c.firstRows, Numbered);
        auto* rows = f.AddBand<TqvbMasterData>("MasterData1", 0, 20);
        rows->SetDataSet(f.ds);
        f.AddMemo(rows, "Row", L"[Rows.\"N\"]");
        f.AddMemo(f.AddBand<TqvbPageFooter>("PageFooter1", 60, 20), "Foot", L"с.[Page#]");
        TqvbUserDataSet* t = f.AddTable("T", [] { return 2; }, [](int r) { return Variant(r + 1); });
        f.AddPage("Page2")->PrintOnPreviousPage = c.onPrevious;
        f.AddMemo(f.AddBand<TqvbReportTitle>("ReportTitle2", 0, 20), "Title", L"Второй");
        auto* trows = f.AddBand<TqvbMasterData>("MasterData2", 30, 20);
        trows->SetDataSet(t);
        f.AddMemo(trows, "TRow", L"T[T.\"N\"]");
        ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
        EXPECT_EQ(f.AllPlaced(), c.expected) << c.name;
    }
}

// A report page with ResetPageNumbers starts a new logical numbering run,
// as a resetting group header does.
TEST_F(BandRun, ReportPageRestartsPageNumbers)
{
    struct Case {
        bool reset;
        std::vector<String> numbers;
    };
    for (const Case& c : {Case{false, {"169 с.1 из 3, 1", "169 с.2 из 3, 2", "169 с.3 из 3, 3"}},
                          Case{true, {"169 с.1 из 2, 1", "169 с.2 из 2, 2", "169 с.1 из 1, 3"}}}) {
        RunSetup f;
        f.report->EngineOptions()->DoublePass = true;
        f.SetRows(10, Numbered);
        auto* rows = f.AddBand<TqvbMasterData>("MasterData1", 0, 20);
        rows->SetDataSet(f.ds);
        f.AddMemo(rows, "Row", L"[Rows.\"N\"]");
        const wchar_t* numbers = L"с.[Page] из [TotalPages], [Page#]";
        f.AddMemo(f.AddBand<TqvbPageFooter>("PageFooter1", 30, 20), "Foot", numbers);
        TqvbUserDataSet* t = f.AddTable("T", [] { return 1; }, [](int r) { return Variant(r + 1); });
        f.AddPage("Page2")->ResetPageNumbers = c.reset;
        auto* trows = f.AddBand<TqvbMasterData>("MasterData2", 0, 20);
        trows->SetDataSet(t);
        f.AddMemo(trows, "TRow", L"T[T.\"N\"]");
        f.AddMemo(f.AddBand<TqvbPageFooter>("PageFooter2", 30, 20), "Foot2", numbers);
        ASSERT_TRUE(f.Prepare()) << f.report->ErrorList()->Text();
        std::vector<std::vector<String>> pages = f.AllPlaced();
        ASSERT_EQ(pages.size(), 3u) << c.reset;
        EXPECT_EQ(pages[2].front(), "0 T1");
        EXPECT_EQ(LastOfEach(pages), c.numbers) << c.reset;
    }
}

// Two page columns 45 mm apart under a page header: each column opens with
// the column header and closes with a column footer that sums the rows of
// that column only, right below its last row. The last column of a page
// runs on to the first column of the next page; the last page closes its
// unfinished column with its footer.
TEST_F(BandRun, ColumnHeadersAndFootersFrameEveryColumn)
{
    SetRows(15, Numbered);
    page->SetColumns(2);
    AddMemo(AddBand<TqvbPageHeader>("PageHeader1", 0, 20), "Head", L"Шапка");
    AddMemo(AddBand<TqvbColumnHeader>("ColumnHeader1", 30, 20), "ColHead", L"Колонка", 0, 100);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 60, 20);
    master->SetWidth(170);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]", 0, 100);
    AddMemo(AddBand<TqvbColumnFooter>("ColumnFooter1", 90, 20), "ColFoot", L"Итого [SUM(Rows.\"N\",MasterData1)]", 0,
            100);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    auto column = [](int left, int from, int to, int sum) {
        std::vector<String> r = {IntToStr(left) + " 20 Колонка"};
        int top = 40;
        for (int n = from; n <= to; ++n, top += 20)
            r.push_back(IntToStr(left) + " " + IntToStr(top) + " " + IntToStr(n));
        r.push_back(IntToStr(left) + " " + IntToStr(top) + " Итого " + IntToStr(sum));
        return r;
    };
    auto page1 = std::vector<String>{"0 0 Шапка"};
    for (const auto& part : {column(0, 1, 6, 21), column(170, 7, 12, 57)})
        page1.insert(page1.end(), part.begin(), part.end());
    auto page2 = std::vector<String>{"0 0 Шапка"};
    for (const auto& part : {column(0, 13, 15, 42)})
        page2.insert(page2.end(), part.begin(), part.end());
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    EXPECT_EQ(PlacedAt(0), page1);
    EXPECT_EQ(PlacedAt(1), page2);
}

// Cards of a master (100 pixels) over a detail in two columns that its
// own script hides at its last record: the hidden record opens a row that
// no column ever closes. The second card does not fit under the first
// one's rows and starts page 2; its rows stand right below it, as on page
// 1, not down where the first card's open row ended.
TEST_F(BandRun, DetailRowsOnANewPageIgnoreTheRowLeftOpenBefore)
{
    SetRows(2, Numbered);
    TqvbUserDataSet* det =
        AddTable("Det", [] { return 5; }, [&](int r) { return Variant((ds->RecNo() + 1) * 10 + r + 1); });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 100);
    master->SetDataSet(ds);
    AddMemo(master, "M", L"M[Rows.\"N\"]");
    auto* detail = AddBand<TqvbDetailData>("DetailData1", 110, 20);
    detail->SetDataSet(det);
    detail->SetColumns(2);
    detail->SetColumnWidth(100);
    detail->SetColumnGap(10);
    detail->SetWidth(100);
    AddMemo(detail, "D", L"D[Det.\"N\"]", 0, 100);
    detail->OnBeforePrint = "DetailBefore";
    report->ScriptText()->SetText("procedure DetailBefore(Sender: TObject);\r\n"
                                  "begin\r\n"
                                  "  DetailData1.Visible := Det.RecNo < 4\r\n"
                                  "end;\r\n"
                                  "begin end.");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    auto card = [](int m) {
        const String d = "D" + IntToStr(m);
        return std::vector<String>{"0 0 M" + IntToStr(m), "0 100 " + d + "1", "110 100 " + d + "2",
                                   "0 120 " + d + "3", "110 120 " + d + "4"};
    };
    EXPECT_EQ(AllPlacedAt(), (std::vector<std::vector<String>>{card(1), card(2)}));
}

// On a dot-matrix page a band's second column stands on the character
// cell nearest to where the first column's width and the gap put it.
TEST_F(BandRun, ColumnsOnADotMatrixPageKeepToTheCharacterGrid)
{
    SetRows(2, Numbered);
    page->Free();
    page = new TqvbDMPPage(report);
    page->SetName("Page1");
    auto* band = AddBand<TqvbMasterData>("MasterData1", 0, 17);
    band->SetDataSet(ds);
    band->SetColumns(2);
    band->SetColumnWidth(100);
    band->SetColumnGap(10);
    band->SetWidth(100);
    AddMemo(band, "M", L"M[Rows.\"N\"]", 0, 96);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    std::vector<String> placed = PlacedAt(0);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].substr(0, 2), "0 ") << placed[0];
    EXPECT_EQ(placed[1].substr(0, 4), "106 ") << placed[1]; // 11 cells of 9.6, not 110
}

// An overlay stands at the top of every output page and takes no room:
// without PrintOnTop it is written first, under everything else; with it,
// last, over the page footer.
TEST_F(BandRun, OverlayCoversEveryPageUnderOrOverTheRest)
{
    SetRows(10, Numbered);
    auto* overlay = AddBand<TqvbOverlay>("Overlay1", 0, 60);
    AddMemo(overlay, "Mark", L"Черновик");
    AddMemo(AddBand<TqvbPageHeader>("PageHeader1", 70, 20), "Head", L"Шапка");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 100, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 130, 20), "Foot", L"с.[Page#]");
    auto rows = [](int from, int to) {
        std::vector<String> r = {"0 Шапка"};
        for (int n = from, top = 20; n <= to; ++n, top += 20)
            r.push_back(IntToStr(top) + " " + IntToStr(n));
        return r;
    };
    for (bool onTop : {false, true}) {
        overlay->PrintOnTop = onTop;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        std::vector<std::vector<String>> expected = {rows(1, 7), rows(8, 10)};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            expected[i].push_back("169 с." + IntToStr(static_cast<int>(i) + 1));
            auto at = onTop ? expected[i].end() : expected[i].begin();
            expected[i].insert(at, "0 Черновик");
        }
        EXPECT_EQ(AllPlaced(), expected) << onTop;
    }
}

namespace {
// Asks the running engine, through the operations the report object model
// declares, before each row prints.
struct EngineProbe : TObject {
    TqvbReport* report = nullptr;
    std::vector<String> seen;
    void BeforePrint(TqvbReportComponent* sender)
    {
        if (sender->Name() != "Row")
            return;
        TqvbCustomEngine* engine = report->Engine();
        seen.push_back(IntToStr(static_cast<int>(std::lround(engine->FreeSpace()))) + " " +
                       IntToStr(static_cast<int>(engine->GetPageHeaderHeight())) + " " +
                       IntToStr(static_cast<int>(engine->GetPageFooterHeight())) + " " +
                       IntToStr(report->PreviewPages()->GetPageCount()));
    }
};
} // namespace

// During a run the engine answers the room left, the header and footer
// heights and the pages so far through the declared operations; after it,
// the prepared pages answer their pages the same way.
TEST_F(BandRun, EngineAndPagesAnswerThroughTheirDeclaredOperations)
{
    SetRows(9, Numbered);
    AddMemo(AddBand<TqvbPageHeader>("PageHeader1", 0, 20), "Head", L"Шапка");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    AddMemo(master, "Row", L"[Rows.\"N\"]");
    AddMemo(AddBand<TqvbPageFooter>("PageFooter1", 60, 20), "Foot", L"с.[Page#]");
    EngineProbe probe;
    probe.report = report;
    report->OnBeforePrint = TqvbBeforePrintEvent(&probe, &EngineProbe::BeforePrint);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // 188.98 pixels between the margins, 20 for the footer, 20 per band.
    // The eighth row is asked about before it finds no room and moves on:
    // it still sees the 9 pixels left on the first page; the ninth stands
    // under it on the second.
    std::vector<String> expected;
    for (int row = 0; row < 8; ++row)
        expected.push_back(IntToStr(static_cast<int>(std::lround(188.98 - 20 - 20 - 20 * row))) + " 20 20 1");
    expected.push_back(IntToStr(static_cast<int>(std::lround(188.98 - 20 - 20 - 20))) + " 20 20 2");
    EXPECT_EQ(probe.seen, expected);
    TqvbCustomPreviewPages* pages = report->PreviewPages();
    ASSERT_EQ(pages->GetPageCount(), 2);
    int width = 0, height = 0;
    pages->GetPageExtent(1, width, height);
    EXPECT_EQ(width, static_cast<int>(std::lround(100 * qvbMillimetre)));
    EXPECT_EQ(height, static_cast<int>(std::lround(60 * qvbMillimetre)));
    EXPECT_EQ(pages->LoadPage(1)->GetAllObjects().size(), Pages()->LoadPage(1)->GetAllObjects().size());
}
