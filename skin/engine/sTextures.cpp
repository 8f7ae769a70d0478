/*
 * Paints textures into rectangles and tells the caller which part is still bare. FillTexture takes
 * a whole graphic first and falls back on the mask's texture, whose mode decides between tiling,
 * stretching and a strip along one edge; it narrows the rectangle it was given so that a colour
 * fill can follow. Plain tiling ends in TileByDoubling. FillMaskedTexture works apart from these:
 * it blends cells over a backdrop and leaves its rectangle unchanged.
 */
#include "sTextures.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Jpeg.h"
#include "sAlphaGraph.h"
#include "sDrawUtils.h"
#include "sMaskPaint.h"
#include "sSkinManager.h"

namespace {

const TRect kNothingLeft{-1, -1, -1, -1};

// Tiles w x h from (sx, sy) of the source DC over q, covering it exactly.
void TileFrom(HDC dc, const TRect& q, HDC src, int sx, int sy, int w, int h)
{
    TileByDoubling(dc, q, src, TRect{sx, sy, sx + w, sy + h});
}

} // namespace

// Sizes of zero are turned away first because the JPEG loops divide by them. A graphic that is
// neither a bitmap nor a JPEG draws nothing.
void TileGraphic(TCanvas* canvas, const TRect& q, TGraphic* graphic)
{
    if (!canvas || !graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return;
    const int w = graphic->Width(), h = graphic->Height();
    if (auto* bmp = dynamic_cast<TBitmap*>(graphic)) {
        TileFrom(canvas->Handle(), q, bmp->Canvas()->Handle(), 0, 0, w, h);
        return;
    }
    if (!dynamic_cast<TJPEGImage*>(graphic))
        return;
    HDC dc = canvas->Handle();
    const int saved = SaveDC(dc);
    // The loops below may run past the right and bottom edges, so the clip does the cutting;
    // RestoreDC then gives the canvas its former clip back.
    IntersectClipRect(dc, q.Left, q.Top, q.Right, q.Bottom);
    // With a width of 100 and w = 40 the copies start at 0, 40 and 80, and the clip cuts the last
    // one at 100.
    for (int i = 0; i <= q.Width() / w; ++i)
        for (int j = 0; j <= q.Height() / h; ++j)
            canvas->Draw(q.Left + i * w, q.Top + j * h, graphic);
    RestoreDC(dc, saved);
}

// q goes in as the area to fill and comes out as the area left, so a caller that still needs the
// whole rectangle must keep a copy.
void FillTexture(TCanvas* canvas, TRect& q, TGraphic* graphic, const TsMaskData& mask, int mode)
{
    if (!canvas)
        return;
    if (graphic && !graphic->Empty()) {
        TileGraphic(canvas, q, graphic);
        q = kNothingLeft;
        return;
    }
    TBitmap* source = MaskSource(mask);
    if (!source)
        return;
    // A JPEG texture's entry has no rectangle: its image is used whole.
    const TRect r = mask.R.Width() > 0 || !mask.Bmp ? mask.R : TRect{0, 0, mask.Bmp->Width(), mask.Bmp->Height()};
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return;
    HDC dc = canvas->Handle(), src = source->Canvas()->Handle();
    const int sx = r.Left, sy = r.Top;
    // In this mode a shrinking StretchBlt drops rows and columns instead of combining their bits,
    // which would spoil the colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    auto stretch = [&](int x, int y, int cx, int cy) { StretchBlt(dc, x, y, cx, cy, src, sx, sy, w, h, SRCCOPY); };
    switch (mode) {
    case 0:
        TileFrom(dc, q, src, sx, sy, w, h);
        q = kNothingLeft;
        break;
    case 1:
        stretch(q.Left, q.Top, q.Width(), q.Height());
        q = kNothingLeft;
        break;
    // Modes 2 to 7 cover one edge and move that edge inwards: with q from 0 to 50 in height and h
    // = 20, mode 2 paints 0 to 20 and leaves q.Top at 20.
    case 2:
        TileFrom(dc, TRect{q.Left, q.Top, q.Right, q.Top + h}, src, sx, sy, w, h);
        q.Top += h;
        break;
    case 3:
        TileFrom(dc, TRect{q.Left, q.Top, q.Left + w, q.Bottom}, src, sx, sy, w, h);
        q.Left += w;
        break;
    case 4:
        stretch(q.Left, q.Top, q.Width(), h);
        q.Top += h;
        break;
    case 5:
        stretch(q.Left, q.Top, w, q.Height());
        q.Left += w;
        break;
    case 6:
        TileFrom(dc, TRect{q.Left, q.Bottom - h, q.Right, q.Bottom}, src, sx, sy, w, h);
        q.Bottom -= h;
        break;
    case 7:
        TileFrom(dc, TRect{q.Right - w, q.Top, q.Right, q.Bottom}, src, sx, sy, w, h);
        q.Right -= w;
        break;
    case 10:
        // Whole rows only; the last column is cut at the right edge and the
        // band below the last whole row stays as it was.
        for (int y = q.Top; y < q.Bottom - h; y += h) {
            int x = q.Left;
            // The strict test keeps a last column of 1 to w pixels for the cut copy: a width of
            // 100 with w = 40 gives whole cells at 0 and 40 and a piece 20 wide at 80.
            for (; x < q.Right - w; x += w)
                BitBlt(dc, x, y, w, h, src, sx, sy, SRCCOPY);
            BitBlt(dc, x, y, q.Right - x, h, src, sx, sy, SRCCOPY);
        }
        q = kNothingLeft;
        break;
    default:
        // The other modes tile the whole rectangle and leave its rightmost
        // column of one tile's width for the colour.
        TileFrom(dc, q, src, sx, sy, w, h);
        q.Left = q.Right - w;
        break;
    }
}

void FillMaskedTexture(TBitmap* bmp, const TRect& q, const TsBackdrop& backdrop, int mode, const TsMaskData& mask)
{
    if (!bmp || !mask.Manager || (mode != 0 && mode != 10))
        return;
    // The images stand side by side, with colour in the upper half and mask in the lower, so a
    // cell is one image wide and half the rectangle high. Testing ImageCount avoids a division by
    // zero.
    const int w = mask.ImageCount > 0 ? mask.R.Width() / mask.ImageCount : 0, h = mask.R.Height() / 2;
    if (w <= 0 || h <= 0)
        return;
    // Only the first image's colour half is named here.
    const TRect cellSource{mask.R.Left, mask.R.Top, mask.R.Left + w, mask.R.Top + h};
    // The first column and the first row without whole cells.
    int x = q.Left, y = q.Top;
    // For a width of 100 and w = 40, x stops at 80. Mode 0 blends a cell cut to 20 pixels there,
    // while mode 10 leaves that strip to the bands.
    while (x < q.Right - w)
        x += w;
    for (; y < q.Bottom - h; y += h) {
        for (int cx = q.Left; cx < x; cx += w)
            BlendMaskCell(TRect{cx, y, cx + w, y + h}, cellSource, bmp, mask, backdrop);
        if (mode == 0)
            BlendMaskCell(TRect{x, y, q.Right, y + h}, cellSource, bmp, mask, backdrop);
    }
    if (mode != 10)
        return;
    // What lies behind shows in the band below the cells and right of them.
    const TRect bands[2] = {TRect{q.Left, y, q.Right, q.Bottom}, TRect{x, q.Top, q.Right, q.Bottom}};
    // The two bands share the bottom right corner; it is painted twice with the same content,
    // which does no harm.
    for (const TRect& band : bands) {
        if (band.Width() <= 0 || band.Height() <= 0)
            continue;
        // X and Y shift a position in bmp to the matching one in the backdrop's bitmap. Without a
        // ready bitmap the backdrop's colour is used instead.
        if (backdrop.Ready && backdrop.Bmp)
            BitBlt(bmp->Canvas()->Handle(), band.Left, band.Top, band.Width(), band.Height(),
                   backdrop.Bmp->Canvas()->Handle(), band.Left + backdrop.X, band.Top + backdrop.Y, SRCCOPY);
        else if (bmp->PixelFormat() == pf32bit)
            FillRect32(bmp, band, backdrop.FillColor, 255);
        else
            FillSolidRect(bmp->Canvas()->Handle(), band, backdrop.FillColor);
    }
}
