// Embedded pictures (a picture view's, a page's background and the report
// options' own) are kept by every road a report takes: its XML, a form text,
// a clone, and the copy a run reloads afterwards.
#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "../model/ReportFixture.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbOptions.h"
#include "report/model/qvbShapes.h"

namespace {
struct PictureStore : EngineFixture {
    TqvbPictureView* view = nullptr;

    void SetUp() override
    {
        TBitmap bmp;
        bmp.SetSize(8, 4);
        bmp.Canvas()->SetPixels(7, 3, clRed);
        auto* band = AddBand<TqvbReportTitle>("Title1", 0, 40);
        view = new TqvbPictureView(band);
        view->SetName("Picture1");
        view->SetBounds(0, 0, 40, 20);
        view->Picture()->SetGraphic(&bmp);
        bmp.SetSize(5, 6);
        page->GetBackPicture()->SetGraphic(&bmp);
        bmp.SetSize(3, 2);
        report->ReportOptions()->Picture()->SetGraphic(&bmp);
    }

    static void ExpectPictures(TqvbReport* r, const char* road)
    {
        auto* v = dynamic_cast<TqvbPictureView*>(r->FindObject("Picture1"));
        ASSERT_NE(v, nullptr) << road;
        EXPECT_EQ(v->Picture()->Width(), 8) << road;
        EXPECT_EQ(v->Picture()->Height(), 4) << road;
        auto* bmp = dynamic_cast<TBitmap*>(v->Picture()->Graphic());
        ASSERT_NE(bmp, nullptr) << road;
        EXPECT_EQ(bmp->Canvas()->Pixels(7, 3), clRed) << road;
        auto* p = dynamic_cast<TqvbReportPage*>(r->FindObject("Page1"));
        ASSERT_NE(p, nullptr) << road;
        EXPECT_EQ(p->GetBackPicture()->Width(), 5) << road;
        EXPECT_EQ(p->GetBackPicture()->Height(), 6) << road;
        EXPECT_EQ(r->ReportOptions()->Picture()->Width(), 3) << road;
    }
};
} // namespace

TEST_F(PictureStore, XMLFormTextCloneAndRunKeepThem)
{
    {
        TqvbReport copy(nullptr);
        LoadReportXML(&copy, ReportToXML(report));
        ExpectPictures(&copy, "report XML");
    }
    {
        String text = ComponentToText(report);
        auto* copy = new TqvbReport(nullptr);
        ReadComponentText(text, copy);
        ExpectPictures(copy, "form text");
        copy->Free();
    }
    {
        TqvbReport copy(nullptr);
        copy.CloneFrom(report);
        ExpectPictures(&copy, "clone");
    }
    report->EngineOptions()->DestroyForms = true;
    ASSERT_TRUE(Prepare());
    ExpectPictures(report, "after a run");
}

TEST_F(PictureStore, DamagedDataLeavesAnEmptyPicture)
{
    // A class name no graphic has, then bytes that are no bitmap.
    for (const char* bytes : {"\x05TNone", "\x07TBitmapXYZ", "\x40TBitmap"}) {
        TMemoryStream s;
        s.Write(bytes, static_cast<Int64>(strlen(bytes)));
        s.SetPosition(0);
        TPicture pic;
        TBitmap bmp;
        bmp.SetSize(2, 2);
        pic.SetGraphic(&bmp);
        EXPECT_ANY_THROW(pic.ReadData(&s));
        EXPECT_EQ(pic.Graphic(), nullptr);
    }
}

// The prepared pages keep a view's picture once and hand back the index a
// later view restores it by; a view without a picture gets none.
TEST_F(PictureStore, CachedPictureIsRestoredByItsIndex)
{
    TqvbCustomPreviewPages* pages = report->PreviewPages();
    pages->CachePicture(view);
    ASSERT_GT(view->ImageIndex(), 0);
    auto* restored = new TqvbPictureView(view->Parent());
    restored->SetImageIndex(view->ImageIndex());
    Pages()->Pictures()->RestorePicture(restored);
    EXPECT_EQ(restored->Picture()->Width(), 8);
    EXPECT_EQ(restored->Picture()->Height(), 4);
    auto* bmp = dynamic_cast<TBitmap*>(restored->Picture()->Graphic());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Canvas()->Pixels(7, 3), clRed);

    auto* blank = new TqvbPictureView(view->Parent());
    blank->SetImageIndex(7);
    pages->CachePicture(blank);
    EXPECT_EQ(blank->ImageIndex(), 0);
}

// A picture object that reads its picture from the data shows on each page
// the picture of its row, not the one it was designed with.
TEST_F(PictureStore, RowPicturesReplaceTheDesignPictureOnEveryPage)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    std::vector<String> files;
    for (int size : {2, 3}) {
        TBitmap bmp;
        bmp.SetSize(size, size);
        files.push_back(String(dir) + "xmlt_row_picture" + IntToStr(size) + ".bmp");
        bmp.SaveToFile(files.back());
    }
    TScopeExit removeFiles([&] {
        for (const String& f : files)
            DeleteFileA(f.c_str());
    });
    SetRows(2, [&](int i) { return std::map<String, Variant>{{"File", Variant(files[i])}}; });
    auto* master = AddBand<TqvbMasterData>("MasterData1", 50, 30);
    master->SetDataSet(ds);
    master->SetStartNewPage(true);
    auto* rowView = new TqvbPictureView(master);
    rowView->SetName("RowPicture");
    rowView->SetBounds(0, 0, 40, 20);
    rowView->Picture()->Assign(view->Picture()); // the 8 x 4 design picture
    rowView->SetFileLink("[Rows.\"File\"]");
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TqvbPictureView* shown = nullptr;
        for (TqvbComponent* c : Pages()->LoadPage(i)->GetAllObjects())
            if (c->Name() == "RowPicture")
                shown = dynamic_cast<TqvbPictureView*>(c);
        ASSERT_NE(shown, nullptr) << "page " << i;
        EXPECT_EQ(shown->Picture()->Width(), i + 2) << "page " << i;
        EXPECT_EQ(shown->Picture()->Height(), i + 2) << "page " << i;
    }
}
