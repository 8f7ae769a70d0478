// A band's chain of child bands may never lead back to itself: the engine
// would print the chain for ever (or measure a page header's height for
// ever). Assignment refuses, and so does loading a report that names one.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "../model/ReportFixture.h"
#include "classlib/core/Filer.h"
#include "report/model/qvbBands.h"

namespace {
struct BandChain : EngineFixture {
    TqvbChild* c1 = nullptr;
    TqvbChild* c2 = nullptr;
    void SetUp() override
    {
        SetRows(3, [](int i) { return std::map<String, Variant>{{"N", i}}; });
        auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Memo1", L"[Rows.\"N\"]");
        c1 = AddBand<TqvbChild>("C1", 70, 20);
        c2 = AddBand<TqvbChild>("C2", 100, 20);
        master->SetChild(c1);
        c1->SetChild(c2);
    }
};
} // namespace

TEST_F(BandChain, AssignmentClosingACycleIsRefused)
{
    struct Case {
        TqvbChild* band;
        TqvbChild* child;
    };
    for (Case c : {Case{c2, c1}, Case{c1, c1}, Case{c2, c2}}) {
        TqvbChild* before = c.band->Child();
        try {
            c.band->SetChild(c.child);
            ADD_FAILURE() << c.band->Name() << " took " << c.child->Name();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "Circular child reference is not allowed");
        }
        EXPECT_EQ(c.band->Child(), before);
    }
    ASSERT_TRUE(Prepare());
}

TEST_F(BandChain, LoadingACycleReportsItAndRuns)
{
    // The XML of the report with C2 -> C1 written in by hand.
    String xml = ReportToXML(report);
    std::size_t at = xml.find("<TqvbChild Name=\"C2\"");
    ASSERT_NE(at, String::npos) << xml;
    xml.insert(at + 20, " Child=\"C1\"");
    TqvbReport copy(nullptr);
    copy.EngineOptions()->NewSilentMode = simSilent;
    LoadReportXML(&copy, xml);
    auto* loaded = dynamic_cast<TqvbChild*>(copy.FindObject("C2"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Child(), nullptr);
    EXPECT_GE(copy.ErrorList()->IndexOf("Circular child reference is not allowed"), 0);

    // The same through a form text: the reader refuses the text.
    String text = ComponentToText(report);
    at = text.find("object C2: TqvbChild");
    ASSERT_NE(at, String::npos) << text;
    text.insert(text.find('\n', at) + 1, "  Child = C1\n");
    auto* bad = new TqvbReport(nullptr);
    EXPECT_ANY_THROW(ReadComponentText(text, bad));
    bad->Free();
}
