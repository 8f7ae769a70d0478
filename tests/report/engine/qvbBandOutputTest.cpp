#include "EngineFixture.h"
#include "classlib/core/Format.h"
#include "classlib/core/Exceptions.h"
#include "report/model/qvbShapes.h"

namespace {
// A block of lines of equal height whose height follows its content and
// which splits between lines: the shape of every stretchable report object.
class TTestLines : public TqvbStretcheable {
    XMLT_CLASS(TTestLines, TqvbStretcheable)
    explicit TTestLines(TComponent* owner) : TqvbStretcheable(owner) {}

    int Lines = 0;
    Extended LineHeight = 10;
    int Taken = 0; // lines printed by the parts so far
    Extended NothingFitsExtra = 0; // answered beyond the height when no line fits
    Extended Underestimate = 0;    // taken off the measured height
    bool Tracks = false;           // tells whether lines are left

    Extended CalcHeight() override { return Lines * LineHeight - Underestimate; }
    bool TracksParts() const override { return Tracks; }
    bool HasMoreParts() const override { return Taken < Lines; }
    void BeginSplit() override { Taken = 0; }
    Extended TakeNextPart() override
    {
        int fit = std::min(Lines - Taken, static_cast<int>(Height() / LineHeight + 0.0001));
        Taken += fit;
        if (fit == 0)
            return Height() + NothingFitsExtra;
        return Height() - fit * LineHeight;
    }
    XMLT_PUBLISHED;
};

void TTestLines::Publish(TPublisher& p)
{
    p.Property("Lines", &TTestLines::Lines).Default(0);
}

struct BandOutput : EngineFixture {
    static void SetUpTestSuite()
    {
        EngineFixture::SetUpTestSuite();
        RegisterClasses({TTestLines::StaticClass()});
    }

    TTestLines* AddLines(TqvbBand* band, const char* name, int lines, Extended top, Extended height)
    {
        auto* block = new TTestLines(band);
        block->SetName(name);
        block->SetBounds(0, top, 100, height);
        block->Lines = lines;
        block->SetStretchMode(smActualHeight);
        return block;
    }

    TqvbXMLItem* PageItem(int index)
    {
        return Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(index);
    }
};
} // namespace

TEST_F(BandOutput, GrowingObjectPushesTheOnesBelowAndTheBandFollows)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 40);
    master->SetDataSet(ds);
    master->SetStretched(true);
    AddLines(master, "Block", 6, 0, 20);
    auto* below = AddMemo(master, "Below", L"ниже", 0, 100);
    below->SetTop(20);
    below->SetHeight(20);
    auto* beside = AddMemo(master, "Beside", L"рядом", 200, 100);
    beside->SetTop(20);
    beside->SetHeight(10);

    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbXMLItem* band = PageItem(0)->Items(0);
    EXPECT_EQ(band->GetAttribute("h"), "80");
    EXPECT_EQ(band->Items(0)->GetAttribute("h"), "60");
    EXPECT_EQ(band->Items(1)->GetAttribute("t"), "60");
    EXPECT_EQ(band->Items(2)->GetAttribute("t"), ""); // not under the block: stays
    // The design objects are back as they were after the run.
    EXPECT_EQ(below->Top(), 20);
    EXPECT_EQ(master->Height(), 40);
}

TEST_F(BandOutput, StretchedBandShrinksToItsObjects)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 60);
    master->SetDataSet(ds);
    master->SetStretched(true);
    AddLines(master, "Block", 1, 5, 10);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(PageItem(0)->Items(0)->GetAttribute("h"), "15");
}

// 40 lines of 10 pixels on pages of 188.98 pixels: 18 lines on each of the
// first two pages (the part keeps the page's height, its foot left empty)
// and 4 on the third.
TEST_F(BandOutput, SplittableBandContinuesOnTheNextPages)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    AddLines(master, "Block", 40, 0, 10);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    std::vector<String> heights;
    for (int i = 0; i < 3; ++i)
        heights.push_back(PageItem(i)->Items(0)->Items(0)->GetAttribute("h"));
    String full = FloatToStr(60 * qvbMillimetre - 5 * qvbMillimetre - 5 * qvbMillimetre);
    EXPECT_EQ(heights, (std::vector<String>{full, full, "40"}));
}

TEST_F(BandOutput, BandTooTallWithoutSplitMovesWholeAndOverruns)
{
    SetRows(2, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    AddLines(master, "Block", 25, 0, 10);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    // Each record starts a page of its own; the first page keeps nothing.
    ASSERT_EQ(Pages()->GetPageCount(), 3);
    EXPECT_EQ(PageItem(0)->GetCount(), 0);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(PageItem(i)->Items(0)->GetAttribute("t"), "0");
        EXPECT_EQ(PageItem(i)->Items(0)->GetAttribute("h"), "250");
    }
}

// A line taller than a whole page never fits any part: on a fresh page it
// prints clipped and the run goes on instead of starting pages for ever.
TEST_F(BandOutput, PartThatNeverFitsPrintsClippedOnAFreshPage)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    TTestLines* block = AddLines(master, "Block", 2, 0, 10);
    block->LineHeight = 300;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_GE(Pages()->GetPageCount(), 2);
    EXPECT_LE(Pages()->GetPageCount(), 5);
}

namespace {
// Ends a run that keeps starting pages, so a test of an endless split fails
// instead of hanging.
class PageLimit : public TObject {
public:
    void Step(TqvbReport*, TqvbProgressType, int page)
    {
        if (page > 20)
            throw Exception("more than 20 pages");
    }
};
} // namespace

// A picture or a shape taller than a whole page cannot be split: on a fresh
// page it prints clipped to the page, below a line of text or alone, and
// the run ends.
TEST(BandOutputSplit, ObjectTallerThanAPagePrintsClippedOnAFreshPage)
{
    RegisterReportEngine();
    struct Case {
        const char* name;
        bool picture;
        Extended top;
    } cases[] = {{"shape", false, 0}, {"picture", true, 0}, {"shape below a small one", false, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSetup r;
        r.SetRows(1, [](int) { return std::map<String, Variant>{}; });
        auto* master = r.AddBand<TqvbMasterData>("MasterData1", 0, 300);
        master->SetDataSet(r.ds);
        master->SetAllowSplit(true);
        if (c.top > 0) {
            auto* small = new TqvbShapeView(master);
            small->SetName("Small");
            small->SetBounds(0, 0, 100, 20);
        }
        TqvbView* tall = c.picture ? static_cast<TqvbView*>(new TqvbPictureView(master))
                                   : static_cast<TqvbView*>(new TqvbShapeView(master));
        tall->SetName("Tall");
        tall->SetBounds(0, c.top, 100, 250);
        PageLimit limit;
        r.report->OnProgress = TqvbProgressEvent(&limit, &PageLimit::Step);
        ASSERT_TRUE(r.Prepare()) << r.report->ErrorList()->Text();
        EXPECT_LE(r.Pages()->GetPageCount(), 3);
        int shown = 0;
        for (int i = 0; i < r.Pages()->GetPageCount(); ++i)
            for (TqvbComponent* o : r.Pages()->LoadPage(i)->GetAllObjects())
                shown += o->Name() == "Tall" && o->Height() > 249 ? 1 : 0;
        EXPECT_EQ(shown, 1);
    }
}

// An object that answers a little more than its height when nothing fits
// (as rich text does) is still caught by the guard on a fresh page.
TEST_F(BandOutput, PartAnsweringMoreThanItsHeightStillEnds)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    TTestLines* block = AddLines(master, "Block", 2, 0, 10);
    block->LineHeight = 300;
    block->NothingFitsExtra = 0.1;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_GE(Pages()->GetPageCount(), 2);
    EXPECT_LE(Pages()->GetPageCount(), 5);
}

// A measured height a little short of the content: the lines that do not
// fit the last part still get a part of their own instead of being lost.
TEST_F(BandOutput, ContentBeyondItsMeasuredHeightStillPrints)
{
    TqvbMasterData* master = nullptr;
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    master->SetDataSet(ds);
    master->SetStretched(true);
    master->SetAllowSplit(true);
    TTestLines* block = AddLines(master, "Block", 30, 0, 10);
    block->Underestimate = 25;
    block->Tracks = true;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    EXPECT_EQ(block->Taken, 30);
}
