// The engine, outline and prepared pages as the report object model
// declares them: what the base leaves to the implementation raises the
// abstract-method error there; stopping and the double-pass answer work on
// the base itself.
#include <gtest/gtest.h>
#include <functional>
#include "classlib/core/AbstractError.h"
#include "report/model/qvbEngineIntf.h"
#include "ReportFixture.h"

namespace {
// Overrides nothing, so each call in the tests below reaches the base's own body.
struct BareEngine : TqvbCustomEngine {
    using TqvbCustomEngine::TqvbCustomEngine;
};

// The three stubs are not called by the table below; the outline methods it does call are left to
// the base.
struct BareOutline : TqvbCustomOutline {
    using TqvbCustomOutline::TqvbCustomOutline;
    void AddItem(const String&, int) override {}
    void LevelRoot() override {}
    void LevelUp() override {}
};

// The stubbed methods stay out of the table as well. A method given a body here would no longer
// show what the base does, so anything added to the table must not be overridden here.
struct BarePages : TqvbCustomPreviewPages {
    using TqvbCustomPreviewPages::TqvbCustomPreviewPages;
    void Clear() override {}
    int Count() const override { return 0; }
    int GetLogicalPageNumber() override { return 0; }
    int GetLogicalPageTotal() override { return 0; }
    int AddPicture(TObject*) override { return 0; }
};

// Declare it first in a test: locals are destroyed in reverse order, so the engine, pages and
// outline built on the report are gone before the report is freed.
struct ReportHolder {
    TqvbReport* report = new TqvbReport(nullptr);
    ~ReportHolder() { report->Free(); }
};
} // namespace

// Runs every operation through one table, so a failure names the method and the remaining rows are
// still checked.
TEST(EngineInterfaces, OperationsLeftToTheImplementationAreAbstractOnTheBase)
{
    ReportHolder h;
    BareEngine engine(h.report);
    BarePages pages(h.report);
    BareOutline outline(&pages);
    String text;
    int page = 0, top = 0, width = 0, height = 0;
    TCursor cursor = crDefault;
    struct Case {
        const char* name;
        // The lambdas capture the locals by reference, so they may only be called while those
        // locals are in scope.
        std::function<void()> call;
    };
    // Null objects and zero indexes are enough as arguments, because each call is expected to
    // throw before it has any use for them.
    const Case cases[] = {
        {"FinishPage", [&] { engine.FinishPage(); }},
        {"NewColumn", [&] { engine.NewColumn(); }},
        {"NewPage", [&] { engine.NewPage(); }},
        {"ShowBand", [&] { engine.ShowBand(nullptr); }},
        {"ShowBandOfClass", [&] { engine.ShowBandOfClass(nullptr); }},
        {"GetPageHeaderHeight", [&] { engine.GetPageHeaderHeight(); }},
        {"GetPageFooterHeight", [&] { engine.GetPageFooterHeight(); }},
        {"FreeSpace", [&] { engine.FreeSpace(); }},
        {"CalcAggregate", [&] { engine.CalcAggregate("SUM", "1", nullptr, 0); }},
        {"Run", [&] { engine.Run(); }},
        {"GetChildCount", [&] { outline.GetChildCount(); }},
        {"EnterChild", [&] { outline.EnterChild(0); }},
        {"ReadItem", [&] { outline.ReadItem(0, text, page, top); }},
        {"ShiftItemsAfter", [&] { outline.ShiftItemsAfter(nullptr, 0); }},
        {"GetLastChild", [&] { outline.GetLastChild(); }},
        {"GetPageCount", [&] { pages.GetPageCount(); }},
        {"LoadPage", [&] { pages.LoadPage(0); }},
        {"GetPageExtent", [&] { pages.GetPageExtent(0, width, height); }},
        {"AppendObject", [&] { pages.AppendObject(nullptr); }},
        {"StartOutputPage", [&] { pages.StartOutputPage(nullptr); }},
        {"StoreSourceObject", [&] { pages.StoreSourceObject(nullptr); }},
        {"CachePicture", [&] { pages.CachePicture(nullptr); }},
        {"HitTestObject", [&] { pages.HitTestObject(0, 1, 1, mbLeft, TShiftState(), 1, 0, 0, true, cursor, false); }},
        {"PageHasBand", [&] { pages.PageHasBand(nullptr); }},
        {"GetLowestBandBottom", [&] { pages.GetLowestBandBottom(); }},
        {"ReplacePage", [&] { pages.ReplacePage(0, nullptr); }},
        {"SaveToFile", [&] { pages.SaveToFile("x.qp3"); }},
        {"Print", [&] { pages.Print(); }},
    };
    for (const Case& c : cases)
        EXPECT_THROW(c.call(), EAbstractError) << c.name;
}

// The option is changed after the engine was built, so GetDoublePass must read the report's
// current setting and not a value taken at construction.
TEST(EngineInterfaces, StopAndDoublePassWorkOnTheBase)
{
    ReportHolder h;
    BareEngine engine(h.report);
    for (bool twice : {false, true}) {
        h.report->EngineOptions()->DoublePass = twice;
        EXPECT_EQ(engine.GetDoublePass(), twice);
    }
    // Checked before the stop as well, so that the flag seen afterwards can only come from
    // StopReport.
    EXPECT_FALSE(h.report->Terminated());
    engine.StopReport();
    EXPECT_TRUE(h.report->Terminated());
    BarePages pages(h.report);
    // The outline is given only the pages, so it has to find its engine through this field.
    pages.Engine = &engine;
    EXPECT_EQ(BareOutline(&pages).GetOwnerEngine(), &engine);
}
