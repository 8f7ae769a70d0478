/*
 * Draws control and window borders from a skin mask picture. PaintMaskToFit cuts one state's frame
 * into corners, sides and centre and places them on a bitmap of another size; corners keep their
 * size and may cut their key pixels out of a region, while the rest is stretched or tiled.
 * PaintControlBorder finds out what lies behind a control, paints the border into the control's
 * cache bitmap, and copies the frame strips to the device context. The unit also owns a list of
 * class names that exists between its start and its end.
 */
#include "sBorders.h"

#include <algorithm>
#include <memory>

#include "classlib/controls/Controls.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sAlphaGraph.h"
#include "sBackdrop.h"
#include "sCommonData.h"
#include "sDrawUtils.h"
#include "sGraphUtils.h"
#include "sMaskData.h"
#include "sMaskPaint.h"
#include "sScanLines.h"
#include "sSkinManager.h"

namespace {

// Owned by this unit. Null before InitializeBorders and after FinalizeBorders, so
// UnskinnedClassNames can return null at those times.
TStringList* unskinnedClassNames = nullptr;

// A key pixel is the whole value: magenta with no alpha. An opaque magenta
// pixel of a 32-bit picture is a colour of the picture.
inline bool IsKey(Cardinal p) { return p == KeyPixel; }

int ChannelOf(Cardinal v, int c) { return static_cast<int>((v >> (8 * c)) & 0xFF); }

// Applies one row of pixels to the region. CombineRgn copies the result into region, so the
// temporary run still has to be deleted here. RGN_DIFF can just remove pixels, while RGN_XOR would
// add a run that the region doesn't contain.
void CutRun(HRGN region, int left, int right, int y, int mode)
{
    HRGN run = CreateRectRgn(left, y, right, y + 1);
    CombineRgn(region, region, run, mode);
    DeleteObject(run);
}

// A side: stretched in one piece, or tiled along its length with whole
// pieces of the inner source from its start and a clipped one at its end.
void PaintSide(const TRect& dst, const TRect& src, bool stretch, bool vertical, const TsMaskData& mask, TBitmap* bmp)
{
    // Shrunken borders can leave a side without area. An empty source must also stop here, as its
    // size is the step of the tiling loops and a step of 0 wouldn't end.
    if (dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0)
        return;
    if (stretch) {
        StretchWithMask(dst.Left, dst.Top, dst.Width(), false, MaskLayerOffset(mask), MaskSource(mask), bmp,
                        src.Height(), src.Width(), src.Top, src.Left, dst.Height());
        return;
    }
    // Each tile is offered all the space up to the side's end and CopyMaskPiece takes what fits: a
    // side of 25 with tiles of 10 copies 10, 10 and 5 rows.
    if (vertical)
        for (int y = dst.Top; y < dst.Bottom; y += src.Height())
            CopyMaskPiece(TRect{dst.Left, y, dst.Right, dst.Bottom}, src, false, mask, nullptr, bmp);
    else
        for (int x = dst.Left; x < dst.Right; x += src.Width())
            CopyMaskPiece(TRect{x, dst.Top, dst.Right, dst.Bottom}, src, false, mask, nullptr, bmp);
}

} // namespace

// Copies a piece unscaled, blending it when the mask has a layer. A negative target or source
// origin refuses the whole piece, while excess on the right or bottom is cut off. Key pixels are
// skipped in corners alone; elsewhere they count as colour.
void CopyMaskPiece(const TRect& dst, const TRect& src, bool corner, const TsMaskData& mask, HRGN region, TBitmap* bmp)
{
    if (dst.Left < 0 || dst.Top < 0 || !bmp || bmp->Width() < 2 || bmp->Height() < 2 || !mask.Manager)
        return;
    TBitmap* source = MaskSource(mask);
    if (!source || source->Empty() || src.Left < 0 || src.Top < 0)
        return;
    // Converts the mask's own bitmap in place, since the rows below are read as one dword per
    // pixel.
    source->SetPixelFormat(pf32bit);
    const int layer = mask.MaskType == 1 ? mask.R.Height() / 2 : 0;
    // Limited by both bitmaps so that no piece reads or writes past them.
    const int w = std::min({dst.Width(), src.Width(), bmp->Width() - dst.Left, source->Width() - src.Left});
    // The layer lies below the image and is read at the same time, so its offset reduces the rows
    // available: a source of 40 rows with a layer at 20 and src.Top 5 leaves 15.
    const int h = std::min({dst.Height(), src.Height(), bmp->Height() - dst.Top, source->Height() - src.Top - layer});
    if (w <= 0 || h <= 0)
        return;
    const TScanLines d(bmp), s(source);
    for (int y = 0; y < h; ++y) {
        Cardinal* out = d[dst.Top + y] + dst.Left;
        const Cardinal* in = s[src.Top + y] + src.Left;
        const Cardinal* weights = layer ? s[src.Top + y + layer] + src.Left : nullptr;
        // Collects neighbouring key pixels of a row, so the region is changed once per run instead
        // of once per pixel. -1 means no run is open.
        int runStart = -1;
        for (int x = 0; x < w; ++x) {
            const bool leftOut = corner && IsKey(in[x]);
            if (leftOut) {
                if (runStart < 0)
                    runStart = x;
                continue;
            }
            if (runStart >= 0 && region) // a run ended by an opaque pixel
                CutRun(region, dst.Left + runStart, dst.Left + x, dst.Top + y, RGN_XOR);
            runStart = -1;
            if (!weights) {
                // Without a layer the picture's whole value is copied, alpha included; the blended
                // path below keeps the target's alpha.
                out[x] = in[x];
                continue;
            }
            Cardinal result = out[x] & 0xFF000000;
            for (int c = 0; c < 3; ++c) {
                const int dc = ChannelOf(out[x], c), ic = ChannelOf(in[x], c), m = ChannelOf(weights[x], c);
                // Each channel has its own weight. With a target of 200, an image of 100 and
                // weight 64 this gives (100 * 64 + 100 * 256) >> 8 = 125; weight 0 gives the image
                // exactly.
                result |= static_cast<Cardinal>((((dc - ic) * m + ic * 256) >> 8) & 0xFF) << (8 * c);
            }
            out[x] = result;
        }
        if (runStart >= 0 && region) // a run reaching the end of the row
            CutRun(region, dst.Left + runStart, dst.Left + w, dst.Top + y, RGN_DIFF);
    }
}

void PaintMaskToFit(TBitmap* bmp, HRGN region, bool fillCentre, const TsMaskData& mask, int state)
{
    if (!bmp || bmp->Width() < 2 || bmp->Height() < 2 || !mask.Manager || !MaskSource(mask))
        return;
    const int W = bmp->Width(), H = bmp->Height();
    int wl = mask.WL, wt = mask.WT, wr = mask.WR, wb = mask.WB;
    // Borders wider than the bitmap give up half the excess each, the right
    // (bottom) one a pixel more for an odd size.
    if (W < wl + wr) {
        // With W 21 and borders of 15 each, the excess is 9: the left gives up 4 and the right 5,
        // leaving 11 and 10, which fill the width.
        const int excess = wl + wr - W;
        wl -= excess / 2;
        wr -= excess / 2 + (W % 2);
    }
    if (H < wt + wb) {
        const int excess = wt + wb - H;
        wt -= excess / 2;
        wb -= excess / 2 + (H % 2);
    }
    // Uneven borders can fall below zero when sharing the excess: 2 and 20 in a width of 10 leave
    // the left at -4.
    wl = std::max(wl, 0), wt = std::max(wt, 0), wr = std::max(wr, 0), wb = std::max(wb, 0);

    TRect r = mask.R;
    int count = mask.ImageCount;
    // A mask without an image count is taken as a single frame filling the whole source bitmap.
    if (count < 1) {
        count = 1;
        TBitmap* source = MaskSource(mask);
        r = TRect{0, 0, source->Width(), source->Height()};
    }
    state = std::clamp(state, 0, count - 1);
    const int fw = r.Width() / count;
    // A damaged negative count takes the whole height rather than dividing by zero.
    const int sh = mask.MaskType > 0 ? r.Height() / (mask.MaskType + 1) : r.Height();
    // The states' frames stand side by side: three in a width of 60 are 20 wide, and state 1
    // starts 20 to the right of R.Left.
    const int sx = state * fw + r.Left, sy = r.Top;
    // Zero when the borders use up the frame; the sides and the centre then have nothing to draw
    // from and are skipped.
    const int iw = std::max(fw - wl - wr, 0), ih = std::max(sh - wt - wb, 0);
    const bool stretch = (mask.DrawMode & 1) != 0;
    // This mode drops surplus rows and columns instead of merging them, so no mixed colours arise
    // when shrinking.
    if (stretch)
        SetStretchBltMode(bmp->Canvas()->Handle(), COLORONCOLOR);

    // Corners keep their size. Their source is measured from the frame's outer edges, so a border
    // that had to shrink loses its inner pixels and keeps its rim.
    const auto corner = [&](int dx, int dy, int cw, int ch, int srcX, int srcY) {
        CopyMaskPiece(TRect{dx, dy, dx + cw, dy + ch}, TRect{srcX, srcY, srcX + cw, srcY + ch}, true, mask, region,
                      bmp);
    };
    corner(0, 0, wl, wt, sx, sy);
    corner(0, H - wb, wl, wb, sx, sy + sh - wb);
    PaintSide(TRect{0, wt, wl, H - wb}, TRect{sx, sy + wt, sx + wl, sy + wt + ih}, stretch, true, mask, bmp);
    PaintSide(TRect{wl, 0, W - wr, wt}, TRect{sx + wl, sy, sx + wl + iw, sy + wt}, stretch, false, mask, bmp);
    PaintSide(TRect{wl, H - wb, W - wr, H}, TRect{sx + wl, sy + sh - wb, sx + wl + iw, sy + sh}, stretch, false, mask, bmp);
    PaintSide(TRect{W - wr, wt, W, H - wb}, TRect{sx + fw - wr, sy + wt, sx + fw, sy + wt + ih}, stretch, true, mask, bmp);
    corner(W - wr, H - wb, wr, wb, sx + fw - wr, sy + sh - wb);
    corner(W - wr, 0, wr, wt, sx + fw - wr, sy);

    // The centre needs both the caller's wish and bit 4 of DrawMode. The test on iw and ih also
    // protects the tiling loops below from a step of 0.
    if (!fillCentre || !(mask.DrawMode & 4) || iw <= 0 || ih <= 0)
        return;
    const TRect centre{wl, wt, W - wr, H - wb};
    const TRect inner{sx + wl, sy + wt, sx + wl + iw, sy + wt + ih};
    if (stretch) {
        if (centre.Width() > 0 && centre.Height() > 0)
            StretchWithMask(centre.Left, centre.Top, centre.Width(), true, MaskLayerOffset(mask), MaskSource(mask),
                            bmp, ih, iw, inner.Top, inner.Left, centre.Height());
        return;
    }
    // Every tile, the clipped last row and column too, starts at the inner
    // source's corner.
    for (int y = centre.Top; y < centre.Bottom; y += ih)
        for (int x = centre.Left; x < centre.Right; x += iw)
            CopyMaskPiece(TRect{x, y, centre.Right, centre.Bottom}, inner, false, mask, nullptr, bmp);
}

// On return client is the area inside the border. It is left untouched when there is no data, no
// usable border mask or no cache bitmap, so the caller should set it beforehand.
void PaintControlBorder(HDC dc, const TRect& r, int frameWidth, TsCommonData* data, int state, TRect& client)
{
    if (!data)
        return;
    TControl* control = data->HostControl;
    const HWND wnd = control && dynamic_cast<TWinControl*>(control) &&
                             static_cast<TWinControl*>(control)->HandleAllocated()
                         ? static_cast<TWinControl*>(control)->Handle()
                         : nullptr;
    const TColor colour = data->GetBgColor(state > 0 ? 1 : 0, wnd);
    TsBackdropQuery query;
    if (control && control->Parent())
        QueryControlBackdrop(query, control->Parent(), false);
    TsSkinManager* manager = data->GetSkinManager();
    // With no border mask a plain frame goes straight to dc and the cache isn't used.
    if (!manager || !manager->IsValidImgIndex(data->BorderMaskIndex)) {
        if (frameWidth > 0)
            FillFrameRect(dc, r, frameWidth, frameWidth, frameWidth, frameWidth, colour);
        return;
    }
    const TsMaskData& mask = manager->Masks[static_cast<std::size_t>(data->BorderMaskIndex)];
    if (manager->IsValidSkinIndex(data->SectionIndex))
        state = std::clamp(state, 0,
                           std::max(0, manager->Sections[static_cast<std::size_t>(data->SectionIndex)].States - 1));
    data->PrepareCache();
    TBitmap* cache = data->CacheBitmap;
    if (!cache)
        return;
    const TPoint at = control ? TPoint{control->Left(), control->Top()} : TPoint{0, 0};
    // This mask type blends with what is already in the cache, so the ground has to be laid there
    // before PaintMaskRect runs.
    if (mask.MaskType == 1) {
        // What lies behind shows through the mask layer's border.
        if (query.Kind == 2 && query.Bmp)
            BitBlt(cache->Canvas()->Handle(), r.Left, r.Top, r.Width(), r.Height(), query.Bmp->Canvas()->Handle(),
                   at.X + query.X + r.Left, at.Y + query.Y + r.Top, SRCCOPY);
        else
            FillFrameRect(cache->Canvas()->Handle(), r, mask.WL, mask.WT, mask.WR, mask.WB, colour);
    }
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    // The answer is relative to the parent, so the control's position is added: with Left 30 and X
    // 5, column 2 of the control lies at column 37 behind it.
    backdrop.X += at.X;
    backdrop.Y += at.Y;
    PaintMaskRect(cache, r, false, manager, true, state, mask, backdrop);
    client = TRect{r.Left + mask.WL, r.Top + mask.WT, r.Right - mask.WR, r.Bottom - mask.WB};
    const int f = frameWidth;
    // Without a frame width the border stays in the cache and nothing is copied to dc.
    if (f <= 0)
        return;
    const int w = r.Width(), h = r.Height();
    // The part of the frame that the mask's border doesn't reach, limited so it can't run into the
    // opposite border. With f 10 and borders of 3 it is 7 in a width of 100, but 2 in a width of
    // 8.
    const int left = std::max(std::min(f, w - mask.WR) - mask.WL, 0);
    const int top = std::max(std::min(f, h - mask.WB) - mask.WT, 0);
    const int right = std::max(std::min(f, w - mask.WL) - mask.WR, 0);
    const int bottom = std::max(std::min(f, h - mask.WT) - mask.WB, 0);
    // Must come before client is set anew, as the strips start at the inner edge of the mask's
    // border.
    FillFrame32(cache, client, left, colour, bottom, right, top);
    // A control smaller than its frame gets an empty client area, not a reversed one: from 0 to 12
    // with f 10, both edges are 10.
    client = TRect{r.Left + f, r.Top + f, std::max(r.Right - f, r.Left + f), std::max(r.Bottom - f, r.Top + f)};
    // Skipped when dc is the cache's own, where the strips would be copied onto themselves.
    if (dc != cache->Canvas()->Handle())
        CopyFrameStrips(dc, r.Left, r.Top, w, h, cache->Canvas()->Handle(), r.Left, r.Top, f);
}

TStringList* UnskinnedClassNames() { return unskinnedClassNames; }

namespace {
void InitializeBorders()
{
    // Sorting is switched on before the names are added, so they are placed in order as they
    // arrive.
    unskinnedClassNames = new TStringList;
    unskinnedClassNames->SetSorted(true);
    unskinnedClassNames->Add("TApplication");
    unskinnedClassNames->Add("TfcPopup");
}
void FinalizeBorders()
{
    delete unskinnedClassNames;
    // Cleared so that a later call to UnskinnedClassNames returns null and not a deleted list.
    unskinnedClassNames = nullptr;
}
const TUnitRegistration registration("sBorders", urSkin, &InitializeBorders, &FinalizeBorders);
} // namespace
