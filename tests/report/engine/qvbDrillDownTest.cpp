#include "EngineFixture.h"

namespace {
// Six rows in two groups of three, each group with a drill-down header and
// a footer.
struct DrillDown : EngineFixture {
    TqvbGroupHeader* header = nullptr;

    DrillDown()
    {
        page->SetPaperHeight(297);
        SetRows(6, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}, {"Group", Variant(i / 3)}}; });
        header = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
        header->Condition = "Rows.\"Group\"";
        header->DrillDown = true;
        AddMemo(header, "Title", L"Группа [Rows.\"Group\"]");
        auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Row", L"[Rows.\"N\"]");
        auto* footer = AddBand<TqvbGroupFooter>("GroupFooter1", 60, 20);
        AddMemo(footer, "Total", L"Итого");
    }

    // The Tag of each group header on the first output page.
    std::vector<NativeInt> HeaderTags()
    {
        std::vector<NativeInt> tags;
        for (TqvbComponent* c : Pages()->LoadPage(0)->GetAllObjects())
            if (dynamic_cast<TqvbGroupHeader*>(c))
                tags.push_back(c->Tag());
        return tags;
    }
};
} // namespace

// A collapsed group shows its header only; the keys the user toggled
// (header name, a point and the group's running number) open a group, and
// ExpandDrillDown turns the meaning of the keys round.
TEST_F(DrillDown, GroupsOpenByTheirKeys)
{
    struct Case {
        const char* what;
        std::vector<String> keys;
        bool expandAll, showFooter;
        std::vector<String> texts;
    };
    for (const Case& c : {
             Case{"all collapsed", {}, false, false, {"Группа 0", "Группа 1"}},
             Case{"second group opened", {"GroupHeader1.2"}, false, false, {"Группа 0", "Группа 1", "4", "5", "6", "Итого"}},
             Case{"key in capitals", {"GROUPHEADER1.1"}, false, false, {"Группа 0", "1", "2", "3", "Итого", "Группа 1"}},
             Case{"expanded by default", {}, true, false,
                  {"Группа 0", "1", "2", "3", "Итого", "Группа 1", "4", "5", "6", "Итого"}},
             Case{"first group closed again", {"GroupHeader1.1"}, true, false,
                  {"Группа 0", "Группа 1", "4", "5", "6", "Итого"}},
             Case{"footers of closed groups shown", {}, false, true, {"Группа 0", "Итого", "Группа 1", "Итого"}},
         }) {
        TStringList* keys = report->ExpandedGroupKeys();
        keys->Clear();
        for (const String& k : c.keys)
            keys->Add(k);
        header->ExpandDrillDown = c.expandAll;
        header->ShowFooterIfDrillDown = c.showFooter;
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        EXPECT_EQ(PageTexts(0), c.texts) << c.what;
        // The preview finds a group again by the Tag its header carries.
        EXPECT_EQ(HeaderTags(), (std::vector<NativeInt>{1, 2})) << c.what;
    }
}

TEST_F(DrillDown, PreparedPagesOfAnOpenedGroup)
{
    report->ExpandedGroupKeys()->Add("GroupHeader1.1");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ExpectGolden("drilldown");
}
