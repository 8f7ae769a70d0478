/*
 * Drives TCanvas both on a DC lent from outside and on the canvas that a TBitmap provides. The
 * lent-DC tests compare GDI handles to see which font, pen and brush are selected, and whether the
 * originals come back on release. The bitmap tests draw and then read single pixels on either side
 * of an edge, to pin down which borders are included. Text measuring, drawing without a DC and
 * lock counting complete the set.
 */
#include <gtest/gtest.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {
// A memory DC with a 32-bit DIB, as a window's paint DC would be lent.
struct LentDC {
    // Runs before the constructor body, which selects the bitmap into this DC.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp;
    HGDIOBJ oldBmp;
    LentDC()
    {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The previous bitmap is kept because it has to be selected again before bmp can be
        // deleted.
        oldBmp = SelectObject(dc, bmp);
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a DC.
    ~LentDC()
    {
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};
} // namespace

TEST(Canvas, LentDCGetsItsOwnObjectsBackWhenReleased)
{
    LentDC lent;
    // The objects selected before the canvas touches the DC are the reference for the checks after
    // each release.
    HGDIOBJ font = GetCurrentObject(lent.dc, OBJ_FONT);
    HGDIOBJ pen = GetCurrentObject(lent.dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(lent.dc, OBJ_BRUSH);
    {
        TCanvas canvas;
        canvas.SetHandle(lent.dc);
        canvas.Brush()->SetColor(clRed);
        // Rectangle needs the pen and the brush, and TextOut the font, so after both calls all
        // three of the canvas's objects are expected in the DC.
        canvas.Rectangle(0, 0, 10, 10);
        canvas.TextOut(12, 0, String("abc"));
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_FONT), canvas.Font()->Handle());
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_PEN), canvas.Pen()->Handle());
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_BRUSH), canvas.Brush()->Handle());
        canvas.SetHandle(nullptr);
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_FONT), font);
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_PEN), pen);
        EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_BRUSH), brush);
        // Attached a second time and left attached, so that the destructor at the end of this
        // block has to do the release.
        canvas.SetHandle(lent.dc);
        canvas.FillRect(Rect(0, 0, 2, 2));
    }
    EXPECT_EQ(GetObjectType(lent.dc), DWORD(OBJ_MEMDC)) << "a lent DC is never deleted";
    EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_BRUSH), brush) << "destroying the canvas releases it too";
}

TEST(Canvas, ChangedFontIsSelectedAfreshAndTheOldOneDeleted)
{
    LentDC lent;
    TCanvas canvas;
    canvas.SetHandle(lent.dc);
    // Drawing text first makes sure that the font is really selected in the DC when its size
    // changes.
    canvas.TextOut(0, 0, String("x"));
    HFONT first = canvas.Font()->Handle();
    canvas.Font()->SetSize(20);
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(first), 0u);
    canvas.TextOut(0, 0, String("x"));
    EXPECT_EQ(GetCurrentObject(lent.dc, OBJ_FONT), canvas.Font()->Handle());
    canvas.SetHandle(nullptr);
}

TEST(Canvas, DrawsWithBrushAndPenIntoTheDC)
{
    TBitmap bmp(20, 10);
    // The bitmap starts as a device bitmap; 24 bits make the exact colour comparisons below
    // independent of the screen.
    bmp.SetPixelFormat(pf24bit);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 20, 10));
    c->Brush()->SetColor(clBlue);
    // FrameRect draws with the brush and not the pen, so the border is blue.
    c->FrameRect(Rect(2, 2, 8, 8));
    c->Pen()->SetColor(clRed);
    c->MoveTo(10, 0);
    // LineTo leaves out its end point but still moves the pen there. Row 10 is below the last row,
    // 9, and PenPos must report it all the same.
    c->LineTo(10, 10);
    EXPECT_EQ(c->Pixels(2, 2), clBlue);
    EXPECT_EQ(c->Pixels(4, 4), clWhite) << "FrameRect leaves the inside";
    EXPECT_EQ(c->Pixels(10, 5), clRed);
    EXPECT_EQ(c->PenPos(), Point(10, 10));
    c->SetPixels(15, 5, clLime);
    EXPECT_EQ(c->Pixels(15, 5), clLime);
    EXPECT_EQ(c->ClipRect(), Rect(0, 0, 20, 10));
}

TEST(Canvas, CopyRectAndTextRectClip)
{
    TBitmap src(10, 10), dst(10, 10);
    src.SetPixelFormat(pf32bit);
    dst.SetPixelFormat(pf32bit);
    src.Canvas()->Brush()->SetColor(clRed);
    src.Canvas()->FillRect(Rect(0, 0, 10, 10));
    dst.Canvas()->Brush()->SetColor(clWhite);
    dst.Canvas()->FillRect(Rect(0, 0, 10, 10));
    // Right and bottom edges are excluded: (4, 4) is the last copied pixel and (5, 5) the first
    // untouched one.
    dst.Canvas()->CopyRect(Rect(0, 0, 5, 5), src.Canvas(), Rect(0, 0, 5, 5));
    EXPECT_EQ(dst.Canvas()->Pixels(4, 4), clRed);
    EXPECT_EQ(dst.Canvas()->Pixels(5, 5), clWhite);

    dst.Canvas()->Brush()->SetColor(clYellow);
    // The text is far wider than the three pixels of the rectangle, so it would spill over without
    // clipping. The rectangle covers 6 to 8, which puts (9, 9) and (5, 6) just outside.
    dst.Canvas()->TextRect(Rect(6, 6, 9, 9), 6, 6, String("WWWWWWWW"));
    EXPECT_EQ(dst.Canvas()->Pixels(9, 9), clWhite) << "nothing outside the rectangle";
    EXPECT_EQ(dst.Canvas()->Pixels(5, 6), clWhite);
}

TEST(Canvas, TextExtentGrowsWithTextAndFont)
{
    // One pixel is enough, since measuring needs a DC but no room to draw.
    TBitmap bmp(1, 1);
    TCanvas* c = bmp.Canvas();
    c->Font()->SetName("Arial");
    c->Font()->SetSize(10);
    int narrow = c->TextWidth("ab");
    int wide = c->TextWidth("abababab");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(c->TextWidth(""), 0);
    int small = c->TextHeight("Xy");
    c->Font()->SetSize(24);
    EXPECT_GT(c->TextHeight("Xy"), small);
    EXPECT_GT(c->TextWidth("abababab"), wide);
    EXPECT_EQ(c->TextExtent(WideString(L"Привет")).cx > 0, true);
}

TEST(Canvas, WithoutADCDrawingIsRefused)
{
    TCanvas canvas;
    EXPECT_THROW(canvas.Rectangle(0, 0, 1, 1), EInvalidOperation);
    // The refused call must not leave a DC behind.
    EXPECT_FALSE(canvas.HandleAllocated());
}

TEST(Canvas, LockIsRecursiveAndCounted)
{
    TCanvas canvas;
    canvas.Lock();
    // TryLock succeeds because the same thread already holds the lock, and it counts like Lock, so
    // it needs an Unlock of its own.
    EXPECT_TRUE(canvas.TryLock());
    EXPECT_EQ(canvas.LockCount(), 2);
    canvas.Unlock();
    canvas.Unlock();
    EXPECT_EQ(canvas.LockCount(), 0);
}
