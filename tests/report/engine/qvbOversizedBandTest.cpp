// Bands that cannot fit the page, and scripts that break the page while it
// is being changed: the run ends (printing such a band anyway, overrunning
// the page, or failing with a clear error) instead of recursing until the
// stack ends.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "report/model/qvbBands.h"

struct OversizedBands : EngineFixture {};

// Both tests run a table of cases, each on a ReportSetup of its own. Here Prepare must succeed
// with all rows printed, although some band or margin leaves too little room.
TEST_F(OversizedBands, TallPageBandsArePrintedOnceAPage)
{
    // The page has 188.98 pixels to print on.
    struct Case {
        const char* what;
        // Called after the data band and its rows exist and before Prepare, so it only adds what
        // makes the page too small.
        std::function<void(ReportSetup&)> build;
    };
    const Case cases[] = {
        {"page header taller than the page",
         [](ReportSetup& s) { s.AddMemo(s.AddBand<TqvbPageHeader>("PageHeader1", 0, 400), "H", L"Шапка"); }},
        {"page header with a tall child",
         [](ReportSetup& s) {
             // The header alone would fit. With its child it needs 20 + 300 = 320 pixels.
             auto* h = s.AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
             auto* c = s.AddBand<TqvbChild>("Child1", 30, 300);
             h->SetChild(c);
         }},
        {"page footer taller than the page",
         [](ReportSetup& s) { s.AddBand<TqvbPageFooter>("PageFooter1", 300, 250); }},
        {"title taller than the page printed before the header",
         [](ReportSetup& s) {
             s.AddBand<TqvbReportTitle>("Title1", 0, 250);
             s.AddBand<TqvbPageHeader>("PageHeader1", 30, 20);
             s.page->TitleBeforeHeader = true;
         }},
        {"margins that leave no room",
         [](ReportSetup& s) {
             // Margins are in millimetres: 40 + 30 = 70 is more than the paper's 60, so even a 20
             // pixel header has no room.
             s.page->TopMargin = 40;
             s.page->BottomMargin = 30;
             s.AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportSetup s;
        s.SetRows(5, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
        auto* m = s.AddBand<TqvbMasterData>("MasterData1", 100, 20);
        m->SetDataSet(s.ds);
        s.AddMemo(m, "RowMemo", L"[Rows.\"N\"]");
        c.build(s);
        ASSERT_TRUE(s.Prepare()) << s.report->ErrorList()->Text();
        // Every row printed, a page per row at most.
        int rows = 0;
        // Counts the texts that are a single digit from 1 to 5, which leaves out the header's
        // text. The size is tested first, so an empty text is never indexed.
        for (int p = 0; p < s.Pages()->GetPageCount(); ++p)
            for (const String& t : s.PageTexts(p))
                rows += t.size() == 1 && t[0] >= '1' && t[0] <= '5';
        EXPECT_EQ(rows, 5);
        // Five rows on a page each, with one page to spare.
        EXPECT_LE(s.Pages()->GetPageCount(), 6);
    }
}

TEST_F(OversizedBands, ScriptsMayNotBreakAPageBeingChanged)
{
    struct Case {
        const char* what;
        const char* band; // "PageHeader1" or "PageFooter1"
        const wchar_t* text;
    };
    const Case cases[] = {
        {"new page from a footer", "PageFooter1", L"[Engine.NewPage]"},
        {"new column from a header", "PageHeader1", L"[Engine.NewColumn]"},
        {"the header shown from itself", "PageHeader1", L"[Engine.ShowBand(PageHeader1)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportSetup s;
        // Three rows and the band take 3 * 20 + 20 = 80 pixels, well within the page, so a page
        // break can come only from the script.
        s.SetRows(3, [](int i) { return std::map<String, Variant>{{"N", i + 1}}; });
        auto* m = s.AddBand<TqvbMasterData>("MasterData1", 100, 20);
        m->SetDataSet(s.ds);
        // The String makes this compare text instead of pointers. The cast gives both branches a
        // common type, as the two band classes do not convert to each other.
        TqvbBand* b = String(c.band) == "PageHeader1" ? static_cast<TqvbBand*>(s.AddBand<TqvbPageHeader>(c.band, 0, 20))
                                                     : s.AddBand<TqvbPageFooter>(c.band, 150, 20);
        s.AddMemo(b, "Memo1", c.text);
        EXPECT_FALSE(s.Prepare());
        // The message has to name the Engine call, so a run failing for an unrelated reason does
        // not pass.
        EXPECT_NE(s.report->ErrorList()->Text().find("Engine."), String::npos) << s.report->ErrorList()->Text();
    }
}
