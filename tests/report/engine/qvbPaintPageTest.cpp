#include "EngineFixture.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "report/model/qvbPrinter.h"

namespace {
// One band of three filled text objects on a 100 x 60 mm page with 5 mm
// margins: red at the left, green that is not printable, blue running over
// the right edge of the paper (377.95 pixels wide).
struct PaintPage : EngineFixture {
    TBitmap bmp;

    PaintPage()
    {
        SetRows(1, [](int) { return std::map<String, Variant>{}; });
        auto* band = AddBand<TqvbMasterData>("MasterData1", 0, 40);
        band->SetDataSet(ds);
        AddMemo(band, "Red", L"", 0, 60)->SetColor(clRed);
        TqvbMemoView* green = AddMemo(band, "Green", L"", 100, 60);
        green->SetColor(clLime);
        green->SetPrintable(false);
        AddMemo(band, "Blue", L"", 330, 150)->SetColor(clBlue);
        bmp.SetWidth(520);
        bmp.SetHeight(240);
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(TRect(0, 0, 520, 240));
    }

    TColor At(int x, int y) { return bmp.Canvas()->Pixels(x, y); }
    // Middle of the band row, 5 mm below the paper's top.
    static constexpr int RowY = 30;
    TqvbView* Drawn(const char* name) { return dynamic_cast<TqvbView*>(Pages()->LoadPage(0)->FindObject(name)); }
};
} // namespace

// On a bitmap the page paints inside its paper only, everything printable
// or not, and leaves the canvas's clipping as it found it.
TEST_F(PaintPage, BitmapIsClippedToThePaperAndGetsItsClippingBack)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    HDC dc = bmp.Canvas()->Handle();
    Pages()->PaintPage(0, bmp.Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(At(40, RowY), clRed);
    EXPECT_EQ(At(140, RowY), clLime);
    EXPECT_EQ(At(360, RowY), clBlue);
    EXPECT_EQ(At(390, RowY), clWhite) << "painted beyond the paper";
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, rgn), 0) << "the canvas had no clipping before";

    // A clipping of the caller's is narrowed for the page and given back.
    HRGN own = CreateRectRgn(10, 10, 200, 100);
    SelectClipRgn(dc, own);
    Pages()->PaintPage(0, bmp.Canvas(), 1, 1, 0, 0);
    ASSERT_EQ(GetClipRgn(dc, rgn), 1);
    EXPECT_TRUE(EqualRgn(rgn, own));
    SelectClipRgn(dc, nullptr);
    DeleteObject(own);
    DeleteObject(rgn);
}

// Objects whose rectangle (with 20 pixels to spare) lies outside the
// clipping are not drawn at all.
TEST_F(PaintPage, ObjectsOutsideTheClippingAreSkipped)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    HDC dc = bmp.Canvas()->Handle();
    struct Case {
        int clipRight;
        bool red, green, blue;
    };
    // Red spans 18.9 to 78.9 pixels, green 118.9 to 178.9, blue from 348.9.
    for (const Case& c : {Case{90, true, false, false}, Case{110, true, true, false}, Case{340, true, true, true}}) {
        for (const char* name : {"Red", "Green", "Blue"})
            Drawn(name)->Canvas = nullptr;
        IntersectClipRect(dc, 0, 0, c.clipRight, 240);
        Pages()->PaintPage(0, bmp.Canvas(), 1, 1, 0, 0);
        SelectClipRgn(dc, nullptr);
        EXPECT_EQ(Drawn("Red")->Canvas != nullptr, c.red) << "clipped at " << c.clipRight;
        EXPECT_EQ(Drawn("Green")->Canvas != nullptr, c.green) << "clipped at " << c.clipRight;
        EXPECT_EQ(Drawn("Blue")->Canvas != nullptr, c.blue) << "clipped at " << c.clipRight;
    }
}

// A printer takes only printable objects and clips to its paper itself.
TEST_F(PaintPage, PrinterGetsPrintableObjectsOnly)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TqvbVirtualPrinter printer("Проверочный", "");
    printer.Canvas->SetHandle(bmp.Canvas()->Handle());
    Pages()->PaintPage(0, printer.Canvas, 1, 1, 0, 0);
    printer.Canvas->SetHandle(nullptr);
    EXPECT_EQ(At(40, RowY), clRed);
    EXPECT_EQ(At(140, RowY), clWhite) << "a view that is not printable was printed";
    EXPECT_EQ(At(390, RowY), clBlue);
    EXPECT_FALSE(Drawn("Red")->PrintingFlag()) << "the printing flag stays cleared after drawing";
}

// Text objects learn the page count, the copy being printed and the scale
// of the sheet they are printed on.
TEST_F(PaintPage, TextObjectsGetCountCopyAndSheetScale)
{
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    Pages()->CurrentCopy = 2;
    Pages()->SheetScale = 1.5;
    Pages()->PaintPage(0, bmp.Canvas(), 1, 1, 0, 0);
    Pages()->CurrentCopy = 0;
    Pages()->SheetScale = 1;
    auto* red = dynamic_cast<TqvbCustomMemoView*>(Drawn("Red"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->TotalPages, 1);
    EXPECT_EQ(red->CopyNo, 2);
    EXPECT_EQ(red->OutputScale, 1.5);
}
