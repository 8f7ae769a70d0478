#include "EngineFixture.h"
#include "classlib/core/Format.h"
#include "tests/report/model/AppReportsHost.h"
#include "tests/report/model/HostTools.h"

namespace {
struct AppReports : EngineFixture {
    TReportsHost* host = nullptr;

    AppReports()
    {
        host = NewAppReportsHost();
    }
    ~AppReports() override { host->Free(); }

    TqvbReport* Report(const char* name)
    {
        auto* r = dynamic_cast<TqvbReport*>(host->FindComponent(name));
        r->EngineOptions()->NewSilentMode = simSilent;
        return r;
    }
    static TqvbPreviewPages* PagesOf(TqvbReport* r) { return static_cast<TqvbPreviewPages*>(r->PreviewPages()); }
    static std::vector<String> Texts(TqvbReport* r, int page)
    {
        std::vector<String> texts;
        for (TqvbComponent* c : PagesOf(r)->LoadPage(page)->GetAllObjects())
            if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c))
                texts.push_back(TrimRight(WideToString(m->GetText())));
        return texts;
    }
};
} // namespace

// The list of persons found: one line of the list per row, 54 rows of
// 18.9 pixels to an A4 page inside its margins.
TEST_F(AppReports, ListOfPersonsPrintsEveryLineAcrossPages)
{
    TqvbReport* r = Report("qvbReport1");
    auto* ds = static_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet1"));
    for (int i = 0; i < 120; ++i)
        host->OutLines.Add("Застрахованное лицо № " + IntToStr(i + 1));
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(120);
    ASSERT_TRUE(r->GeneratePages(true)) << r->ErrorList()->Text();
    int perPage = static_cast<int>((297 * qvbMillimetre - 8 * qvbMillimetre - 8 * qvbMillimetre) / (5 * qvbMillimetre));
    ASSERT_EQ(PagesOf(r)->GetPageCount(), (120 + perPage - 1) / perPage);
    std::vector<String> first = Texts(r, 0);
    ASSERT_EQ(static_cast<int>(first.size()), perPage);
    EXPECT_EQ(first[0], "Застрахованное лицо № 1");
    EXPECT_EQ(Texts(r, PagesOf(r)->GetPageCount() - 1).back(), "Застрахованное лицо № 120");
}

TEST_F(AppReports, TotalsOnALandscapePageAndTheInstructionTitle)
{
    TqvbReport* r3 = Report("qvbReport3");
    auto* ds = static_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet2"));
    host->ItogiLines.Add("Итого пачек: 3");
    host->ItogiLines.Add("Итого лиц: 41");
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(2);
    ASSERT_TRUE(r3->GeneratePages(true)) << r3->ErrorList()->Text();
    ASSERT_EQ(PagesOf(r3)->GetPageCount(), 1);
    EXPECT_EQ(Texts(r3, 0), (std::vector<String>{"Итого пачек: 3", "Итого лиц: 41"}));
    int w = 0, h = 0;
    PagesOf(r3)->GetPageExtent(0, w, h);
    EXPECT_GT(w, h);

    // The instruction report is a single title as tall as the page.
    TqvbReport* r2 = Report("qvbReport2");
    ASSERT_TRUE(r2->GeneratePages(true)) << r2->ErrorList()->Text();
    ASSERT_EQ(PagesOf(r2)->GetPageCount(), 1);
    TqvbXMLItem* title = PagesOf(r2)->Document()->Root()->FindOrAddItem("previewpages")->Items(0)->Items(0);
    EXPECT_EQ(PagesOf(r2)->ShortNames().SourcePath(title->Name()), "Page0.ReportTitle1");
}

// A report line longer than the object is wide wraps, and its band grows
// with it: printed on the test road's PDF queue, every word of a 120-character
// line (and of its neighbours) is on paper, in order.
TEST_F(AppReports, LongLinesArePrintedWhole)
{
    PdfQueue queue = UsePdfPrinter();
    ASSERT_NE(queue.Printer, nullptr) << queue.Missing;
    TqvbReport* r = Report("qvbReport1");
    auto* ds = static_cast<TqvbUserDataSet*>(host->FindComponent("qvbUserDataSet1"));
    String longLine = "  005-123-456 78  Константинопольская-Преображенская Александра Владимировна";
    while (longLine.size() < 120)
        longLine += " Х";
    longLine.resize(120);
    const std::vector<String> lines = {"Первая строка", longLine, "Последняя строка"};
    for (const String& line : lines)
        host->OutLines.Add(line);
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(host->OutLines.Count());
    ASSERT_TRUE(r->GeneratePages(true)) << r->ErrorList()->Text();
    ASSERT_EQ(PagesOf(r)->GetPageCount(), 1);

    String tag = Format("XMLT_lines_%u", static_cast<unsigned>(GetTickCount()));
    r->PrintOptions()->ShowDialog = false;
    r->ReportOptions()->Name = StringReplace(tag, "_", " ", rfReplaceAll);
    ASSERT_TRUE(PagesOf(r)->Print());
    String pdf = WaitForPdf(queue.Dir, tag, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF named after " << tag;
    // words as the page shows them, whatever line each landed on
    auto words = [](const String& text) {
        String out;
        for (char c : text) {
            // the PDF's text layer gives a hyphen as a soft one (0xAD in CP1251)
            if (c == '\xAD')
                c = '-';
            bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\f' || c == '\t';
            if (!blank)
                out += c;
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
        }
        return Trim(out);
    };
    String printed = words(Utf8ToAnsi(RunHostTool("pdftotext", pdf + " -")));
    String expected;
    for (const String& line : lines)
        expected += words(line) + " ";
    EXPECT_EQ(printed, Trim(expected));
}
