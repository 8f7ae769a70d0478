#include <memory>
#include "EngineFixture.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbShapes.h"

namespace {
std::map<String, Variant> NumberRow(int i) { return {{"N", Variant(i + 1)}, {"Group", Variant(i / 3)}}; }

struct Outline : EngineFixture {
    TqvbXMLItem* OutlineRoot() { return Pages()->Document()->Root()->FindOrAddItem("outline"); }
};
} // namespace

// Group headers and rows with outline texts make a tree of headings with
// the page and position of each; a kept group that moves takes its
// headings along to the next page.
TEST_F(Outline, HeadingsFollowGroupsRowsAndKeptBlocks)
{
    SetRows(6, NumberRow);
    auto* gh = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    gh->Condition = "Rows.\"Group\"";
    gh->SetOutlineText("Rows.\"Group\"");
    gh->KeepTogether = true;
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    master->SetOutlineText("Rows.\"N\"");
    AddBand<TqvbGroupFooter>("GroupFooter1", 60, 20);
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    TqvbXMLItem* root = OutlineRoot();
    ASSERT_EQ(root->GetCount(), 2);
    struct Heading {
        String text, page, top;
    };
    auto heading = [](TqvbXMLItem* i) {
        return Heading{i->GetAttribute("text"), i->GetAttribute("page"), i->GetAttribute("top")};
    };
    Heading g0 = heading(root->Items(0));
    EXPECT_EQ(g0.text + "/" + g0.page + "/" + g0.top, "0/0/0");
    ASSERT_EQ(root->Items(0)->GetCount(), 3);
    Heading r2 = heading(root->Items(0)->Items(1));
    EXPECT_EQ(r2.text + "/" + r2.page + "/" + r2.top, "2/0/40");
    // The second group did not fit after the first and moved whole.
    Heading g1 = heading(root->Items(1));
    EXPECT_EQ(g1.text + "/" + g1.page + "/" + g1.top, "1/1/0");
    Heading r5 = heading(root->Items(1)->Items(1));
    EXPECT_EQ(r5.text + "/" + r5.page + "/" + r5.top, "5/1/40");
}

// Headings are left only where they were entered: the rows of a collapsed
// drill-down group add none, and the next group's heading stays beside the
// first, under the page's.
TEST_F(Outline, RowsOfACollapsedGroupLeaveTheHeadingsWhereTheyAre)
{
    page->SetPaperHeight(297);
    page->OutlineText = "'Лист'";
    SetRows(6, NumberRow);
    auto* gh = AddBand<TqvbGroupHeader>("GroupHeader1", 0, 20);
    gh->Condition = "Rows.\"Group\"";
    gh->DrillDown = true;
    gh->SetOutlineText("Rows.\"Group\"");
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    master->SetOutlineText("Rows.\"N\"");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbXMLItem* root = OutlineRoot();
    ASSERT_EQ(root->GetCount(), 1);
    TqvbXMLItem* sheet = root->Items(0);
    EXPECT_EQ(sheet->GetAttribute("text"), "Лист");
    ASSERT_EQ(sheet->GetCount(), 2);
    EXPECT_EQ(sheet->Items(0)->GetAttribute("text"), "0");
    EXPECT_EQ(sheet->Items(1)->GetAttribute("text"), "1");
    EXPECT_EQ(sheet->Items(0)->GetCount(), 0);
}

// A heading the report's script adds when the report starts goes into the
// outline of that run, also when the report runs again and the first run's
// outline is gone.
TEST_F(Outline, HeadingsAddedAtTheStartGoIntoEachRunsOutline)
{
    SetRows(2, NumberRow);
    auto* master = AddBand<TqvbMasterData>("MasterData1", 30, 20);
    master->SetDataSet(ds);
    master->SetOutlineText("Rows.\"N\"");
    report->ScriptText()->SetText("procedure Start(Sender: TObject); begin Outline.AddItem('Отчёт') end;\r\n"
                                  "begin end.");
    report->OnStartReport = "Start";
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        TqvbXMLItem* root = OutlineRoot();
        ASSERT_GE(root->GetCount(), 1) << "run " << run;
        EXPECT_EQ(root->Items(0)->GetAttribute("text"), "Отчёт") << "run " << run;
    }
}

TEST_F(Outline, LevelUpStopsAtTheRoot)
{
    TqvbOutline* o = Pages()->Outline();
    o->LevelRoot();
    o->AddItem("Раздел", 10);
    o->LevelUp();
    o->LevelUp();
    EXPECT_EQ(o->Position->Name(), "outline");
    EXPECT_EQ(o->GetChildCount(), 1);
    String text;
    int page = 7, top = 0;
    o->ReadItem(0, text, page, top);
    EXPECT_EQ(text, "Раздел");
    EXPECT_EQ(page, -1);
    EXPECT_EQ(top, 10);
}

// Emptying the pages, or dropping a first pass, drops the headings: the
// next heading starts again at the root of the new outline.
TEST_F(Outline, NextHeadingAfterTheHeadingsWereDroppedStartsAtTheRoot)
{
    for (bool wholePass : {false, true}) {
        SCOPED_TRACE(wholePass ? "first pass dropped" : "pages emptied");
        Pages()->Clear();
        TqvbOutline* o = Pages()->Outline();
        o->AddItem("Раздел", 10);
        o->AddItem("Подраздел", 20);
        if (wholePass)
            Pages()->DiscardFirstPass();
        else
            Pages()->Clear();
        o->AddItem("Новый", 30);
        TqvbXMLItem* root = OutlineRoot();
        ASSERT_EQ(root->GetCount(), 1);
        EXPECT_EQ(root->Items(0)->GetAttribute("text"), "Новый");
        EXPECT_EQ(o->Position, root->Items(0));
    }
}

TEST_F(Outline, AnchorsAnswerTheLastOfATextAndMoveDownTogether)
{
    TqvbPreviewPages* p = Pages();
    p->CurrentPageIndex = 0;
    p->AddAnchor("итоги");
    p->CurrentPageIndex = 2;
    p->AddAnchor("ИТОГИ");
    p->AddAnchor("конец");
    EXPECT_EQ(p->GetAnchorPage("Итоги"), 3);
    EXPECT_EQ(p->GetAnchorPage("нет такого"), 1);
    EXPECT_EQ(p->GetLastAnchorIndex(), 2);
    p->MoveAnchorsDown(0, 15);
    EXPECT_EQ(p->GetAnchorPage("итоги"), 4);
    EXPECT_EQ(p->FindAnchor("конец")->GetAttribute("top"), "15");
    EXPECT_EQ(p->FindAnchor("конец")->GetAttribute("page"), "3");
}

// Pictures lie once in the cache; output objects name their entry.
TEST(PictureCache, EntriesFollowEachOtherAndReadBack)
{
    for (bool inFiles : {false, true}) {
        TqvbPictureCache cache;
        cache.SetFileMode(inFiles);
        TPicture empty;
        EXPECT_EQ(cache.StorePicture(&empty), 0);
        std::vector<String> stored;
        for (int size : {2, 5, 9}) {
            TBitmap bitmap(size, size);
            bitmap.SetPixelFormat(pf24bit);
            TPicture picture;
            picture.SetGraphic(&bitmap);
            EXPECT_EQ(cache.StorePicture(&picture), static_cast<int>(stored.size()) + 1);
            TMemoryStream s;
            bitmap.SaveToStream(&s);
            stored.push_back(String(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())));
        }
        EXPECT_EQ(cache.SegmentCount(), 1) << inFiles;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cache.EntryBytes(i), stored[i]) << inFiles << " " << i;
        // Changing the mode with a segment open waits for the next reset.
        cache.SetFileMode(!inFiles);
        TqvbReport report(nullptr);
        auto* view = new TqvbPictureView(&report);
        view->SetImageIndex(2);
        cache.RestorePicture(view);
        ASSERT_NE(view->Picture()->Graphic(), nullptr);
        EXPECT_EQ(view->Picture()->Graphic()->Width(), 5);
        view->SetImageIndex(0);
        cache.RestorePicture(view);
        EXPECT_EQ(view->Picture()->Graphic(), nullptr);
    }
}

// Each picture is read where it lies in its segment, which ends at the
// picture's end only while it is read: the next picture is stored after
// the last one, and an entry written empty restores as no picture rather
// than as the pictures after it.
TEST(PictureCache, PicturesAreReadInPlaceAndTheSegmentGrowsOnAfterwards)
{
    for (bool inFiles : {false, true}) {
        TqvbPictureCache cache;
        cache.SetFileMode(inFiles);
        TqvbReport report(nullptr);
        auto* view = new TqvbPictureView(&report);
        auto store = [&](TGraphic* graphic) {
            TPicture picture;
            picture.SetGraphic(graphic);
            return cache.StorePicture(&picture);
        };
        TBitmap empty; // writes no bytes
        ASSERT_EQ(store(&empty), 1);
        for (int size : {2, 5, 9}) {
            TBitmap bitmap(size, size);
            bitmap.SetPixelFormat(pf24bit);
            store(&bitmap);
        }
        for (int round = 0; round < 2; ++round) {
            for (int index : {4, 2, 3}) {
                view->SetImageIndex(index);
                cache.RestorePicture(view);
                ASSERT_NE(view->Picture()->Graphic(), nullptr) << inFiles << " " << index;
                EXPECT_EQ(view->Picture()->Width(), (index == 2 ? 2 : index == 3 ? 5 : 9)) << inFiles << " " << index;
            }
            view->SetImageIndex(1);
            cache.RestorePicture(view);
            EXPECT_EQ(view->Picture()->Graphic(), nullptr) << "the empty entry, " << inFiles;
            // A picture stored after the reading lies after the last one.
            TBitmap more(4, 4);
            more.SetPixelFormat(pf24bit);
            ASSERT_EQ(store(&more), 5 + round);
            view->SetImageIndex(5 + round);
            cache.RestorePicture(view);
            ASSERT_NE(view->Picture()->Graphic(), nullptr);
            EXPECT_EQ(view->Picture()->Width(), 4);
        }
        EXPECT_EQ(cache.SegmentCount(), 1);
    }
}
