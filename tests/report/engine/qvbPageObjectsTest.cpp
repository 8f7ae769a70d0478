// Objects placed directly on a report page, outside any band: they print
// where they stand on the page, with the events, after-data step, aligned
// layout and stretching band objects get, and stay the page's own.
#include "EngineFixture.h"

namespace {

struct PageObjects : EngineFixture {
    TqvbMemoView* caption = nullptr;
    TqvbMemoView* longText = nullptr;
    TqvbMemoView* below = nullptr;
    TqvbMemoView* right = nullptr;

    TqvbMemoView* OnPage(const char* name, const wchar_t* text, Extended left, Extended top, Extended width,
                         Extended height)
    {
        auto* memo = new TqvbMemoView(page);
        memo->SetName(name);
        memo->SetBounds(left, top, width, height);
        memo->SetText(text);
        return memo;
    }

    void SetUp() override
    {
        SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        // The title takes the page's top: the objects do not move below it.
        AddBand<TqvbReportTitle>("ReportTitle1", 0, 30);
        auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Row", L"[Rows.\"N\"]");
        caption = OnPage("Caption", L"[Who]", 10, 100, 100, 14);
        longText = OnPage("Long", L"раз два три четыре пять шесть семь восемь девять десять", 10, 120, 60, 14);
        longText->SetStretchMode(smActualHeight);
        below = OnPage("Below", L"ниже", 10, 140, 60, 14);
        right = OnPage("Right", L"справа", 0, 160, 50, 14);
        right->SetAlign(baRight);
        report->ScriptText()->SetText("var Log, Who: String;\r\n"
                                      "procedure Before(Sender: TObject); begin Log := Log + 'B'; Who := 'Иванов' end;\r\n"
                                      "procedure Data(Sender: TObject); begin Log := Log + 'D:' + Trim(Caption.Text) end;\r\n"
                                      "procedure After(Sender: TObject); begin Log := Log + ';A' end;\r\n"
                                      "begin Log := '' end.");
        caption->OnBeforePrint = "Before";
        caption->OnAfterData = "Data";
        caption->OnAfterPrint = "After";
    }

    TqvbComponent* Printed(const char* name)
    {
        for (TqvbComponent* c : Pages()->LoadPage(0)->GetAllObjects())
            if (c->Name() == name)
                return c;
        return nullptr;
    }
};

} // namespace

TEST_F(PageObjects, PrintWhereTheyStandWithTheBandRoad)
{
    const std::vector<TqvbComponent*> designOrder(page->GetChildList());
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(ScriptValue("Log").AsString(), "BD:Иванов;A") << "events once, the value fetched after OnBeforePrint";

    TqvbComponent* printedCaption = Printed("Caption");
    TqvbComponent* printedLong = Printed("Long");
    TqvbComponent* printedBelow = Printed("Below");
    TqvbComponent* printedRight = Printed("Right");
    ASSERT_TRUE(printedCaption && printedLong && printedBelow && printedRight);
    EXPECT_EQ(dynamic_cast<TqvbMemoView*>(printedCaption)->GetText(), L"Иванов\r\n");
    EXPECT_DOUBLE_EQ(printedCaption->GetAbsLeft(), 10);
    EXPECT_DOUBLE_EQ(printedCaption->GetAbsTop(), 100);
    // The long text grew and pushed the object under it down as far.
    const Extended grown = printedLong->Height() - 14;
    EXPECT_GT(grown, 10);
    EXPECT_DOUBLE_EQ(printedBelow->GetAbsTop(), 140 + grown);
    // Right-aligned within the printable width (90 mm).
    EXPECT_NEAR(printedRight->GetAbsLeft() + 50, 90 * 3.77953, 0.01);
    EXPECT_EQ(PageTexts(0).back(), "2") << "the data bands still print after them";

    // The design page holds its objects again, in their order and places.
    EXPECT_EQ(page->GetChildList(), designOrder);
    for (TqvbComponent* c : {static_cast<TqvbComponent*>(caption), static_cast<TqvbComponent*>(longText),
                             static_cast<TqvbComponent*>(below)})
        EXPECT_EQ(c->Parent(), page) << c->Name();
    EXPECT_EQ(longText->Height(), 14);
    EXPECT_EQ(below->Top(), 140);
    EXPECT_EQ(caption->GetText(), L"[Who]\r\n");
}

// A second page run (the report's data set gives one per row) prints them
// again on its own first page.
TEST_F(PageObjects, EachPageRunPrintsThemAgain)
{
    report->SetDataSet(ds);
    page->FindObject("MasterData1")->Free();
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    EXPECT_EQ(ScriptValue("Log").AsString(), "BD:Иванов;ABD:Иванов;A");
    for (int i = 0; i < 2; ++i) {
        int captions = 0;
        for (TqvbComponent* c : Pages()->LoadPage(i)->GetAllObjects())
            captions += c->Name() == "Caption";
        EXPECT_EQ(captions, 1) << "page " << i + 1;
    }
}
