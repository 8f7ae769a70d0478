/*
 * Paints skin masks into 32-bit bitmaps and puts back what lies behind their transparent pixels.
 * LayMaskPieces cuts a frame into corners, sides and centre and hands each piece to a callback;
 * PaintMaskPieces picks the drawing method for each piece, and PaintMaskRect supplies the painters
 * for the usual look. A mask with a layer keeps per-channel weights one state height below its
 * image, and a mask without one marks transparent pixels by the key value. Glyphs are drawn whole
 * by DrawMaskGlyph instead of in pieces. The restoring functions work on a bitmap that is already
 * painted, so they come after the mask itself.
 */
#include "sMaskPaint.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sAlphaGraph.h"
#include "sCommonData.h"
#include "sConst.h"
#include "sGraphUtils.h"
#include "sResample.h"
#include "sScanLines.h"
#include "sSkinManager.h"
#include "sVclUtils.h"

namespace {

bool Is32(TBitmap* bmp) { return bmp && !bmp->Empty() && bmp->PixelFormat() == pf32bit; }
int Channel(Cardinal v, int c) { return (v >> (8 * c)) & 0xFF; }

// The pixel operations take their source rectangles with the right and
// bottom edges included.
TRect Inclusive(const TRect& r) { return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }

// Tiles of a piece size along [from, to): whole pieces while one still fits,
// then the cut remainder.
template <class Place>
void Tile(int from, int to, int size, Place place)
{
    // A size of 0 would never advance the loop below.
    if (size <= 0)
        return;
    // From 0 to 25 with size 10 this places 10 at 0, 10 at 10 and the remaining 5 at 20.
    int at = from;
    for (; at + size <= to; at += size)
        place(at, size);
    if (at < to)
        place(at, to - at);
}

// Moves each pixel of the target by the mask rule towards the image.
Cardinal MaskRule(Cardinal target, Cardinal image, Cardinal mask)
{
    // The mask value is the share of the target that stays, out of 256. With target 200, image 40
    // and mask 128 the channel becomes (160 * 128 + 40 * 256) >> 8 = 120. Mask 0 gives the image
    // exactly, while 255 still lets 1/256 of it in. The sum cannot be negative, as it equals t * m
    // + i * (256 - m). The result is opaque whatever the alpha of the inputs.
    Cardinal result = 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        const int t = Channel(target, c), i = Channel(image, c), m = Channel(mask, c);
        result |= static_cast<Cardinal>(((t - i) * m + i * 256) >> 8) << (8 * c);
    }
    return result;
}

// The mask rule over a row of pixels.
void MaskRuleRow(Cardinal* target, const Cardinal* image, const Cardinal* layer, int count)
{
    for (int x = 0; x < count; ++x)
        target[x] = MaskRule(target[x], image[x], layer[x]);
}

} // namespace

// Cuts a block to both bitmaps and moves the two origins together, so each source pixel still
// lands where it would have. With dx -3, sx 5 and w 10 the result is dx 0, sx 8 and w 7. The
// source checks come second and can only increase dx and dy, so the first two stay satisfied. The
// arguments are changed even when the result is false.
bool ClipLayeredBlock(int& dx, int& dy, int& sx, int& sy, int& w, int& h, TBitmap* dst, TBitmap* src, int layerOffset)
{
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min({w, dst->Width() - dx, src->Width() - sx});
    // The layer is read layerOffset rows below the image, so the last image row must leave that
    // much room in the source.
    h = std::min({h, dst->Height() - dy, src->Height() - sy - layerOffset});
    return w > 0 && h > 0;
}

// The first layer row follows directly on the image row, so the offset is one state height; 0
// tells the callers that there is no layer.
int MaskLayerOffset(const TsMaskData& mask) { return mask.MaskType > 0 ? MaskStateHeight(mask) : 0; }

TBitmap* MaskSource(const TsMaskData& mask)
{
    if (mask.Bmp)
        return mask.Bmp;
    // A null or different Manager makes the cast give null, so callers must expect no bitmap.
    auto* manager = dynamic_cast<TsSkinManager*>(mask.Manager);
    return manager ? manager->MasterBitmap : nullptr;
}

// Returns false when nothing was laid and true once the borders were passed on. Of the DrawMode
// bits, 1 stretches sides and centre instead of tiling them, 2 leaves state 0 unpainted and 4 adds
// the centre. With wholeTiles a tiled side or centre arrives as one piece whose target may exceed
// its source, and the callback has to do the repeating.
bool LayMaskPieces(const TRect& r, int state, const TsMaskData& mask, const std::function<void(const TsMaskPiece&)>& piece,
                   bool wholeTiles)
{
    if ((state == 0 && (mask.DrawMode & 2)) || r.Width() < 2 || r.Height() < 2 || !mask.Manager)
        return false;
    int wl = mask.WL, wt = mask.WT, wr = mask.WR, wb = mask.WB;
    // Borders wider than the target are shortened from both sides, the right one taking the odd
    // pixel. For a width of 11 with wl and wr 8, d is 5 and h is 2, so wr becomes 5 and wl 6,
    // which add up to 11. Only the local copies change.
    if (r.Width() < wl + wr) {
        const int d = wl + wr - r.Width(), h = d / 2;
        wr = std::max(0, wr - h - d % 2);
        wl = std::max(0, wl - h);
    }
    if (r.Height() < wt + wb) {
        const int d = wt + wb - r.Height(), h = d / 2;
        wt = std::max(0, wt - h);
        wb = std::max(0, wb - h - d % 2);
    }
    // A state beyond the last frame uses the last one, so state 2 of a two-frame mask shows frame
    // 1. A negative state, or the -1 that an ImageCount of 0 yields, becomes frame 0.
    const int s = std::max(0, state >= mask.ImageCount ? mask.ImageCount - 1 : state);
    const int w1 = MaskFrameWidth(mask), h1 = MaskStateHeight(mask);
    const int cw = w1 - wl - wr, ch = h1 - wt - wb;
    // The frame is smaller than its own borders, so the source rectangles of the sides would have
    // negative sizes.
    if (cw < 0 || ch < 0)
        return false;
    const int ox = mask.R.Left + s * w1, oy = mask.R.Top;
    const bool stretch = mask.DrawMode & 1;
    // Takes positions relative to the chosen frame and returns them in the source bitmap.
    auto src = [&](int x, int y, int w, int h) { return TRect{ox + x, oy + y, ox + x + w, oy + y + h}; };
    auto corner = [&](const TRect& source, int x, int y) {
        if (source.Width() > 0 && source.Height() > 0)
            piece({source, TRect{x, y, x + source.Width(), y + source.Height()}, true, false, false});
    };
    // A side: across is its fixed size, along the direction it runs in.
    auto column = [&](const TRect& source, int x, int top, int bottom) {
        if (source.Width() <= 0 || source.Height() <= 0 || bottom <= top)
            return;
        // The last flag asks the receiver to repeat the source over the target; it is set exactly
        // when the piece is not to be stretched.
        if (stretch || wholeTiles)
            return piece({source, TRect{x, top, x + source.Width(), bottom}, false, false, stretch, !stretch});
        // The last tile cuts its source to the same height as its target, so tiles are copied
        // pixel for pixel and never scaled.
        Tile(top, bottom, source.Height(), [&](int y, int h) {
            piece({TRect{source.Left, source.Top, source.Right, source.Top + h}, TRect{x, y, x + source.Width(), y + h},
                   false, false, false});
        });
    };
    auto row = [&](const TRect& source, int y, int left, int right) {
        if (source.Width() <= 0 || source.Height() <= 0 || right <= left)
            return;
        if (stretch || wholeTiles)
            return piece({source, TRect{left, y, right, y + source.Height()}, false, false, stretch, !stretch});
        Tile(left, right, source.Width(), [&](int x, int w) {
            piece({TRect{source.Left, source.Top, source.Left + w, source.Bottom}, TRect{x, y, x + w, y + source.Height()},
                   false, false, false});
        });
    };
    // The right-hand pieces start at wl + cw, which equals w1 - wr. For a frame 20 wide with wl 6
    // and wr 5, cw is 9 and they start at 15. Shortened borders therefore keep their outermost
    // pixels on either side.
    corner(src(0, 0, wl, wt), r.Left, r.Top);
    column(src(0, wt, wl, ch), r.Left, r.Top + wt, r.Bottom - wb);
    row(src(wl, 0, cw, wt), r.Top, r.Left + wl, r.Right - wr);
    corner(src(0, h1 - wb, wl, wb), r.Left, r.Bottom - wb);
    row(src(wl, h1 - wb, cw, wb), r.Bottom - wb, r.Left + wl, r.Right - wr);
    corner(src(wl + cw, h1 - wb, wr, wb), r.Right - wr, r.Bottom - wb);
    corner(src(wl + cw, 0, wr, wt), r.Right - wr, r.Top);
    column(src(wl + cw, wt, wr, ch), r.Right - wr, r.Top + wt, r.Bottom - wb);
    if ((mask.DrawMode & 4) && cw > 0 && ch > 0) {
        const TRect centre = src(wl, wt, cw, ch), target{r.Left + wl, r.Top + wt, r.Right - wr, r.Bottom - wb};
        // The borders fill the whole target. They have been laid, so the result is still true.
        if (target.Width() <= 0 || target.Height() <= 0)
            return true;
        if (stretch || wholeTiles) {
            piece({centre, target, false, true, stretch, !stretch});
        } else {
            // Rows of tiles from top to bottom; both loops cut their last tile, so the lower right
            // one may be cut in both directions.
            Tile(target.Top, target.Bottom, ch, [&](int y, int h) {
                Tile(target.Left, target.Right, cw, [&](int x, int w) {
                    piece({TRect{centre.Left, centre.Top, centre.Left + w, centre.Top + h}, TRect{x, y, x + w, y + h},
                           false, true, false});
                });
            });
        }
    }
    return true;
}

// Fills the target with copies of the piece, using few BitBlt calls: one period is laid first,
// then the painted area is copied onto the rest and doubles each time. All pixels are copied as
// they are, key pixels included.
void TileByDoubling(HDC dc, const TRect& target, HDC src, const TRect& piece)
{
    const int pw = piece.Width(), ph = piece.Height();
    if (pw <= 0 || ph <= 0)
        return;
    // The doubling reads the destination back, so it starts from the part
    // of the target the DC really holds (its bitmap, less any clipping): a
    // first copy cut off there would spread unpainted pixels over the rest.
    TRect t = target;
    RECT box;
    // If the clip box cannot be had, the whole target is used. An empty box leaves no area and
    // ends the work below.
    if (GetClipBox(dc, &box) != ERROR) {
        t.Left = std::max<int>(t.Left, box.left);
        t.Top = std::max<int>(t.Top, box.top);
        t.Right = std::min<int>(t.Right, box.right);
        t.Bottom = std::min<int>(t.Bottom, box.bottom);
    }
    if (t.Width() <= 0 || t.Height() <= 0)
        return;
    // The first period at t's corner keeps the phase the whole target gives
    // it: the piece from (dx, dy) on, then what wraps round.
    const int dx = (t.Left - target.Left) % pw, dy = (t.Top - target.Top) % ph;
    // With a piece 10 wide and 23 columns clipped off at the left, dx is 3: the first period shows
    // piece columns 3 to 9 and then 0 to 2. A visible area smaller than the piece makes the period
    // just as small.
    const int w = std::min(pw, t.Width()), h = std::min(ph, t.Height());
    // Copies one part of the first period, limited to w and h. A part that falls wholly outside,
    // or has no size because dx or dy is 0, is dropped.
    const auto lay = [&](int x, int sx, int cx, int y, int sy, int cy) {
        cx = std::min(cx, w - x);
        cy = std::min(cy, h - y);
        if (cx > 0 && cy > 0)
            BitBlt(dc, t.Left + x, t.Top + y, cx, cy, src, piece.Left + sx, piece.Top + sy, SRCCOPY);
    };
    // Up to four parts make the first period, split where the piece wraps round in each direction.
    // With dx and dy both 0 only this first one copies anything.
    lay(0, dx, pw - dx, 0, dy, ph - dy);
    lay(pw - dx, 0, dx, 0, dy, ph - dy);
    lay(0, dx, pw - dx, ph - dy, 0, dy);
    lay(pw - dx, 0, dx, ph - dy, 0, dy);
    // Whole periods are copied from the area already laid, so the pattern
    // keeps its phase and the far edges are cut as single tiles would be.
    for (int done = w; done < t.Width(); done += std::min(done, t.Width() - done))
        BitBlt(dc, t.Left + done, t.Top, std::min(done, t.Width() - done), h, dc, t.Left, t.Top, SRCCOPY);
    // This must follow the horizontal pass, since it copies strips of the full width. With h 10
    // and a height of 35 it copies 10 rows and then 15.
    for (int done = h; done < t.Height(); done += std::min(done, t.Height() - done))
        BitBlt(dc, t.Left, t.Top + done, t.Width(), std::min(done, t.Height() - done), dc, t.Left, t.Top, SRCCOPY);
}

// Does nothing unless the target is a 32-bit bitmap and the mask has a source. The painters must
// cover the pieces the mask can produce: Layered for one with a layer, KeyCorner for one without.
void PaintMaskPieces(TBitmap* bmp, const TRect& r, int state, const TsMaskData& mask, const TsMaskPainters& painters)
{
    TBitmap* src = MaskSource(mask);
    if (!Is32(bmp) || !src)
        return;
    const int offset = MaskLayerOffset(mask);
    // COLORONCOLOR drops or repeats pixels instead of averaging them, so a plain stretch brings in
    // no colours that the skin image lacks.
    if (mask.DrawMode & 1)
        SetStretchBltMode(bmp->Canvas()->Handle(), COLORONCOLOR);
    // The order of the tests matters. Corners are never stretched, so with a layer they reach
    // Layered along with the tiles. Without a layer only corners honour the key; sides and centre
    // are copied as solid rectangles, which is why whole tiles are asked for just when the offset
    // is 0.
    LayMaskPieces(r, state, mask, [&](const TsMaskPiece& p) {
        if (offset > 0 && p.Stretched)
            StretchWithRule(p.Target, p.Source, p.IsCentre, offset, src, bmp, painters.Rule, painters.ImageFilter,
                            painters.LayerFilter);
        else if (offset > 0)
            painters.Layered(p, src, offset);
        else if (p.IsCorner)
            painters.KeyCorner(p, src);
        else if (p.Stretched)
            StretchBlt(bmp->Canvas()->Handle(), p.Target.Left, p.Target.Top, p.Target.Width(), p.Target.Height(),
                       src->Canvas()->Handle(), p.Source.Left, p.Source.Top, p.Source.Width(), p.Source.Height(), SRCCOPY);
        else
            TileByDoubling(bmp->Canvas()->Handle(), p.Target, src->Canvas()->Handle(), p.Source);
    }, offset == 0);
}

void PaintMaskRect(TBitmap* bmp, const TRect& r, bool, TsSkinManager*, bool cornersOverBackdrop, int state,
                   const TsMaskData& mask, const TsBackdrop& backdrop)
{
    // A mask with opaque corners has nothing to show the backdrop through, so the request is then
    // ignored.
    const bool overBackdrop = cornersOverBackdrop && mask.CornerType > 0;
    const TsBackdrop& cornerBackdrop = overBackdrop ? backdrop : EmptyBackdrop;
    TsMaskPainters painters;
    painters.Layered = [&](const TsMaskPiece& p, TBitmap* src, int offset) {
        // Only the height counts here, and it is built from the offset instead of taken from
        // mask.R. With R 60 high and MaskType 2 the offset is 20, the rectangle is 40 high and its
        // half is 20 again; half of R would be 30.
        const TRect maskRect{0, 0, 0, 2 * offset}; // the layer lies half this height below
        BlendMaskedBitmap(p.Target, p.Source, bmp, src, p.IsCorner ? cornerBackdrop : EmptyBackdrop,
                          p.IsCorner && overBackdrop, maskRect);
    };
    // The painters capture local variables by reference, so they may be used only during the
    // PaintMaskPieces call below.
    painters.KeyCorner = [&](const TsMaskPiece& p, TBitmap* src) {
        CopyBitmapExceptKey(bmp, src, p.Target.Left, p.Target.Top, Inclusive(p.Source), KeyPixel, cornerBackdrop,
                            overBackdrop);
    };
    painters.Rule = MaskRuleRow;
    PaintMaskPieces(bmp, r, state, mask, painters);
}

// Mind the argument order: the source comes as height, width, y, x, and the target height stands
// last. All are plain integers, so swapped values compile without complaint.
void StretchWithMask(int dstX, int dstY, int dstW, bool isCentre, int maskOffset, TBitmap* src, TBitmap* dst,
                     int srcH, int srcW, int srcY, int srcX, int dstH)
{
    StretchWithRule(TRect{dstX, dstY, dstX + dstW, dstY + dstH}, TRect{srcX, srcY, srcX + srcW, srcY + srcH}, isCentre,
                    maskOffset, src, dst, MaskRuleRow, 6, 6);
}

// Stretches an image piece and its layer to the target size and applies the rule row by row. A
// target starting left of or above the bitmap is refused, not cut, whereas one reaching past the
// right or bottom edge is cut when there is a layer.
void StretchWithRule(const TRect& target, const TRect& source, bool isCentre, int maskOffset, TBitmap* src,
                     TBitmap* dst, TsMaskRowRule rule, int imageFilter, int layerFilter)
{
    const int dstX = target.Left, dstY = target.Top, dstW = target.Width(), dstH = target.Height();
    const int srcX = source.Left, srcY = source.Top, srcW = source.Width(), srcH = source.Height();
    if (dstX < 0 || dstY < 0 || dstW <= 0 || dstH <= 0 || !Is32(dst) || !Is32(src) || dst->Width() <= 1 ||
        dst->Height() <= 1 || srcW <= 0 || srcH <= 0)
        return;
    if (maskOffset == 0) {
        StretchBlt(dst->Canvas()->Handle(), dstX, dstY, dstW, dstH, src->Canvas()->Handle(), srcX, srcY, srcW, srcH,
                   SRCCOPY);
        return;
    }
    // The rows are read directly from here on, so the piece and its layer must both lie inside the
    // source.
    if (srcX < 0 || srcY < 0 || srcX + srcW > src->Width() || srcY + srcH + maskOffset > src->Height())
        return;
    if (srcW == 1 && srcH == 1 && isCentre) {
        // One pixel over the whole centre, its layer's red value e the
        // weight of every channel: 255 leaves the centre alone, 0 fills it
        // with the pixel, opaque.
        const TScanLines d(dst), s(src);
        const Cardinal pixel = s[srcY][srcX], layer = s[srcY + maskOffset][srcX];
        const Cardinal e = Channel(layer, 2);
        if (e == 255)
            return;
        const int right = std::min(dstX + dstW, dst->Width()), bottom = std::min(dstY + dstH, dst->Height());
        // The weight is repeated in the three colour bytes, so e 0x80 gives 0x808080, and the
        // layer's own top byte is kept for the rule. One row of equal pixels and weights then
        // serves every target row.
        const Cardinal grey = (layer & 0xFF000000) | e * 0x010101u;
        const std::vector<Cardinal> pixels(static_cast<std::size_t>(std::max(right - dstX, 0)), pixel),
            layers(pixels.size(), grey);
        for (int y = dstY; y < bottom; ++y) {
            if (e == 0)
                std::fill(d[y] + dstX, d[y] + right, pixel | 0xFF000000);
            else
                rule(d[y] + dstX, pixels.data(), layers.data(), static_cast<int>(pixels.size()));
        }
        return;
    }
    StretchMaskedPiece(target, source, isCentre, maskOffset, src, dst, rule, imageFilter, layerFilter);
}

// The caller must have made sure that the target starts inside the bitmap and that the source
// piece and its layer lie within src, as no check for that follows. StretchWithRule does so before
// it calls this.
void StretchMaskedPiece(const TRect& target, const TRect& source, bool isCentre, int maskOffset, TBitmap* src,
                        TBitmap* dst, TsMaskRowRule rule, int imageFilter, int layerFilter)
{
    const int dstW = target.Width(), dstH = target.Height(), srcW = source.Width(), srcH = source.Height();
    const int right = std::min(target.Right, dst->Width()), bottom = std::min(target.Bottom, dst->Height());
    if (right <= target.Left || bottom <= target.Top)
        return;
    const TScanLines d(dst), s(src);
    // True when the piece shrinks in one direction and keeps its size in the other. Such a piece
    // and any centre are filtered; a side that grows, or a target only one pixel wide or high,
    // takes the nearest pixel.
    const bool oneWayShrink = (dstW < srcW && dstH == srcH) || (dstH < srcH && dstW == srcW);
    if (!((oneWayShrink || isCentre) && dstW > 1 && dstH > 1)) {
        // Nearest source pixel, as a colour-on-colour stretch picks it,
        // read straight from the source rows.
        std::vector<int> columns(static_cast<std::size_t>(right - target.Left));
        // Four source columns over ten target columns give 0, 0, 0, 1, 1, 2, 2, 2, 3, 3. The index
        // stays below srcW because i stays below dstW, and the 64-bit product cannot overflow. The
        // scale uses the full target width even when the right part is cut off.
        for (std::size_t i = 0; i < columns.size(); ++i)
            columns[i] = source.Left + static_cast<int>(static_cast<Int64>(i) * srcW / dstW);
        std::vector<Cardinal> image(columns.size()), layer(columns.size());
        for (int y = target.Top; y < bottom; ++y) {
            const int sy = source.Top + static_cast<int>(static_cast<Int64>(y - target.Top) * srcH / dstH);
            const Cardinal* imageRow = s[sy];
            const Cardinal* layerRow = s[sy + maskOffset];
            for (std::size_t i = 0; i < columns.size(); ++i) {
                image[i] = imageRow[columns[i]];
                layer[i] = layerRow[columns[i]];
            }
            rule(d[y] + target.Left, image.data(), layer.data(), static_cast<int>(columns.size()));
        }
        return;
    }
    // Filtered: the image piece and its layer each resampled to the
    // target's size row by row, the piece first made at least 2 x 2.
    const int pw = std::max(srcW, 2), ph = std::max(srcH, 2);
    // Copies a block out of the source into a packed array. A piece one pixel wide or high repeats
    // its last column or row to reach two.
    auto piece = [&](int top) {
        std::vector<Cardinal> part(static_cast<std::size_t>(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                part[static_cast<std::size_t>(y * pw + x)] = s[top + std::min(y, srcH - 1)][source.Left + std::min(x, srcW - 1)];
        return part;
    };
    // The resamplers below are given pointers into these vectors, so both have to live until the
    // last row is done.
    const std::vector<Cardinal> imagePart = piece(source.Top), layerPart = piece(source.Top + maskOffset);
    // The rows are made for the full target size, and the loop uses just the part inside the
    // bitmap, so cutting does not change the scale.
    TResampledRows image(imagePart.data(), pw, ph, dstW, dstH, imageFilter);
    TResampledRows layer(layerPart.data(), pw, ph, dstW, dstH, layerFilter);
    for (int y = target.Top; y < bottom; ++y)
        rule(d[y] + target.Left, image.Row(y - target.Top), layer.Row(y - target.Top), right - target.Left);
}

namespace {

// The mask-layer step of DrawMaskGlyph: image at (sx, sy) of src, layer
// maskOffset rows below, to (x, y) of bmp; clipped to both bitmaps.
void BlendMaskGlyph(TBitmap* bmp, TBitmap* src, int x, int y, int sx, int sy, int w, int h, int maskOffset,
                    int maskType, int mode)
{
    // Without a layer the glyph is copied by its key colour. The rectangle includes its right and
    // bottom edges, hence the - 1.
    if (maskType == 0) {
        CopyExceptColor(bmp, src, x, y, TRect{sx, sy, sx + w - 1, sy + h - 1}, 0xFF00FF);
        return;
    }
    if (!Is32(bmp) || !Is32(src))
        return;
    if (!ClipLayeredBlock(x, y, sx, sy, w, h, bmp, src, maskOffset))
        return;
    const TScanLines d(bmp), s(src);
    for (int row = 0; row < h; ++row) {
        Cardinal* pd = d[y + row] + x;
        const Cardinal* ps = s[sy + row] + sx;
        const Cardinal* pm = s[sy + row + maskOffset] + sx;
        for (int col = 0; col < w; ++col) {
            const Cardinal v = ps[col], m = pm[col];
            // A red weight of 255 means that the glyph is absent here. Skipping the pixel leaves
            // it exactly as it was, alpha included, which the blend would not.
            if (v == KeyPixel || Channel(m, 2) == 255)
                continue;
            const Cardinal a = pd[col] >> 24;
            Cardinal result = 0;
            for (int c = 0; c < 3; ++c) {
                // Any mode but 1 draws the glyph fainter by raising the share of the target. With
                // target 200, image 40 and layer 60, mode 1 gives 77, while the others use weight
                // 160 and give 140.
                const int weight = mode == 1 ? Channel(m, c) : std::min(Channel(m, c) + 100, 255);
                const int t = Channel(pd[col], c), i = Channel(v, c);
                result |= static_cast<Cardinal>(((t - i) * weight + i * 256) >> 8) << (8 * c);
            }
            // Alpha grows towards 255 by the glyph's cover, taken from the red weight without the
            // added 100. With a 55 and weight 127 it becomes 55 + (200 * 128 >> 8) = 155. It
            // cannot pass 255 and spill out of its byte.
            pd[col] = result | (a + (((255 - a) * (255 - Channel(m, 2))) >> 8)) << 24;
        }
    }
}

} // namespace

// Draws one frame of a mask at its own size with its top left corner at p. Mode 1 is full strength
// and any other value a fainter look. A mask with its own image goes through BlendMaskGlyph
// whatever its type, so the backdrop matters only for a master-bitmap glyph without a layer.
void DrawMaskGlyph(TBitmap* bmp, const TPoint& p, int state, const TsBackdrop& backdrop, const TsMaskData& mask, int mode)
{
    if (!bmp || mask.ImageCount == 0)
        return;
    const int w1 = MaskFrameWidth(mask), h1 = MaskStateHeight(mask);
    int sx = mask.R.Left + w1 * std::max(0, std::min(state, mask.ImageCount - 1)), sy = mask.R.Top;
    int x = p.X, y = p.Y, w = w1, h = h1;
    // A glyph placed partly off the bitmap is cut, never read or written outside.
    if (x < 0) { sx -= x; w += x; x = 0; }
    // The frame origin moves with the cut, so the visible rest stays in place. What passes the
    // right or bottom edge is left to the drawing routines.
    if (y < 0) { sy -= y; h += y; y = 0; }
    if (w <= 0 || h <= 0)
        return;
    const int layer = mask.MaskType > 0 ? mask.R.Height() / (mask.MaskType + 1) : 0;
    if (mask.Bmp) {
        // An image smaller than the rectangle the mask claims is not drawn at all.
        if (mask.Bmp->Width() >= mask.R.Right && mask.Bmp->Height() >= mask.R.Bottom)
            BlendMaskGlyph(bmp, mask.Bmp, x, y, sx, sy, w, h, layer, mask.MaskType, mode);
        return;
    }
    TBitmap* master = MaskSource(mask);
    if (!master)
        return;
    if (mask.MaskType > 0)
        BlendMaskGlyph(bmp, master, x, y, sx, sy, w, h, layer, mask.MaskType, mode);
    else if (mode == 1)
        CopyBitmapExceptKey(bmp, master, x, y, TRect{sx, sy, sx + w - 1, sy + h - 1}, KeyPixel, backdrop, true);
    else
        BlendBitmapRect(bmp, x, y, master, TRect{sx, sy, sx + w - 1, sy + h - 1}, 0.5, KeyPixel);
}

void RestoreControlCorners(TsCommonData* data, int state, Byte corners)
{
    if (!data || !data->CacheBitmap || !data->HostControl)
        return;
    TsSkinManager* manager = data->GetSkinManager();
    if (!manager || !manager->IsValidImgIndex(data->BorderMaskIndex))
        return;
    // A copy, because the values filled in below for an image without a frame count must not reach
    // the manager's table.
    TsMaskData mask = manager->Masks[static_cast<std::size_t>(data->BorderMaskIndex)];
    if (mask.CornerType == 0)
        return;
    TControl* control = data->HostControl;
    // The backdrop comes from the parent control or, for a windowed control without one, from the
    // window its handle is a child of. With neither there is nothing to restore from.
    TsBackdropQuery query;
    if (control->Parent()) {
        QueryControlBackdrop(query, control->Parent(), false);
    } else if (auto* win = dynamic_cast<TWinControl*>(control); win && win->HandleAllocated() && GetParent(win->Handle())) {
        QueryWindowBackdrop(query, GetParent(win->Handle()), false);
    } else {
        return;
    }
    if (mask.Bmp && mask.ImageCount == 0) {
        mask.MaskType = 1;
        mask.ImageCount = 3;
        mask.R = TRect{0, 0, mask.Bmp->Width(), mask.Bmp->Height()};
    }
    TBitmap* src = MaskSource(mask);
    TBitmap* cache = data->CacheBitmap;
    if (!Is32(src) || !Is32(cache))
        return;
    const bool fromBitmap = query.Kind == 2 && Is32(query.Bmp);
    if (query.Kind == 2) {
        // The query refers to the parent's area. Adding the control's position lets the loops
        // below use positions within the cache directly.
        query.X += control->Left();
        query.Y += control->Top();
    }
    const Cardinal colour = SwapRedBlue(ColorToRGB(query.Color)) & 0x00FFFFFF;
    const int w = control->Width(), h = control->Height();
    const int w1 = MaskFrameWidth(mask), h1 = MaskStateHeight(mask);
    const int ox = mask.R.Left + std::max(0, std::min(state, mask.ImageCount - 1)) * w1, oy = mask.R.Top;
    struct Corner { Byte bit; int sx, sy, cw, ch, tx, ty; };
    // Bit 1 is the top left corner, 2 the bottom left, 4 the top right and 8 the bottom right.
    // Each entry pairs the corner's place in the frame's image row with its place in the cached
    // picture.
    const Corner list[4] = {
        {1, 0, 0, mask.WL, mask.WT, 0, 0},
        {2, 0, h1 - mask.WB, mask.WL, mask.WB, 0, h - mask.WB},
        {8, w1 - mask.WR, h1 - mask.WB, mask.WR, mask.WB, w - mask.WR, h - mask.WB},
        {4, w1 - mask.WR, 0, mask.WR, mask.WT, w - mask.WR, 0},
    };
    const TScanLines s(src), c(cache);
    const std::unique_ptr<TScanLines> behindRows(fromBitmap ? new TScanLines(query.Bmp) : nullptr);
    for (const Corner& k : list) {
        if (!(corners & k.bit))
            continue;
        for (int y = 0; y < k.ch; ++y) {
            const int sy = oy + k.sy + y, ty = k.ty + y;
            if (sy < 0 || sy >= src->Height() || ty < 0 || ty >= cache->Height())
                continue;
            for (int x = 0; x < k.cw; ++x) {
                const int sx = ox + k.sx + x, tx = k.tx + x;
                if (sx < 0 || sx >= src->Width() || tx < 0 || tx >= cache->Width() || s[sy][sx] != KeyPixel)
                    continue;
                if (fromBitmap) {
                    const int bx = query.X + tx, by = query.Y + ty;
                    if (bx >= 0 && by >= 0 && bx < query.Bmp->Width() && by < query.Bmp->Height()) {
                        const Cardinal behind = (*behindRows)[by][bx];
                        // A mask without a layer gets the pixel behind with alpha 0; other masks
                        // take it over with its alpha.
                        c[ty][tx] = mask.MaskType == 0 ? behind & 0x00FFFFFF : behind;
                    }
                } else if (colour != KeyPixel) {
                    // The colour replaces the three colour bytes and the cached alpha stays. A
                    // colour equal to the key means that there is none, so the pixel is left
                    // alone.
                    c[ty][tx] = colour | (c[ty][tx] & 0xFF000000);
                }
            }
        }
    }
}

// Copies source pixels into r wherever the mask, or for maskIndex -1 the bitmap itself, holds the
// key. The mask is read at its own scale from one corner of its first frame.
void RestoreTransparentPixels(TBitmap* bmp, TBitmap* source, const TRect& r, int position, TsSkinManager* manager,
                              Integer maskIndex, const TRect& sourcePos)
{
    if (!Is32(bmp) || !Is32(source))
        return;
    int w = std::max(0, r.Width()), h = std::max(0, r.Height());
    w = std::min(w, source->Width() - sourcePos.Left);
    h = std::min(h, source->Height() - sourcePos.Top);
    TBitmap* maskBmp = nullptr;
    int mx = 0, my = 0;
    if (maskIndex != -1) {
        if (!manager || !manager->IsValidImgIndex(maskIndex))
            return;
        const TsMaskData& mask = manager->Masks[static_cast<std::size_t>(maskIndex)];
        maskBmp = MaskSource(mask);
        if (!Is32(maskBmp))
            return;
        mx = mask.R.Left;
        my = mask.R.Top;
        // 14 and 17 start at the right border and 16 and 17 at the bottom one, so 17 is the bottom
        // right corner; every other value starts at the frame's top left.
        if (position == 14 || position == 17)
            mx += MaskFrameWidth(mask) - mask.WR;
        if (position == 16 || position == 17)
            my += MaskStateHeight(mask) - mask.WB;
    }
    const TScanLines d(bmp), s(source);
    const std::unique_ptr<TScanLines> maskRows(maskBmp ? new TScanLines(maskBmp) : nullptr);
    for (int y = 0; y < h; ++y) {
        const int ty = r.Top + y, sy = sourcePos.Top + y;
        if (ty < 0 || ty >= bmp->Height() || sy < 0)
            continue;
        for (int x = 0; x < w; ++x) {
            const int tx = r.Left + x, sx = sourcePos.Left + x;
            if (tx < 0 || tx >= bmp->Width() || sx < 0)
                continue;
            bool transparent;
            if (maskBmp) {
                const int px = mx + x, py = my + y;
                // A position outside the mask image counts as opaque, so the bitmap keeps its
                // pixel there.
                transparent = px >= 0 && py >= 0 && px < maskBmp->Width() && py < maskBmp->Height() &&
                              (*maskRows)[py][px] == KeyPixel;
            } else {
                // The top byte is ignored here, unlike in the mask comparison above, so a
                // key-coloured pixel is replaced whatever its alpha.
                transparent = (d[ty][tx] & 0x00FFFFFF) == KeyPixel;
            }
            if (transparent)
                d[ty][tx] = s[sy][sx];
        }
    }
}

void ApplyDisabledLook(TBitmap* bmp, TsDisabledKind kind, TWinControl* parent, const TPoint& offset,
                       const TsBackdrop& backdrop)
{
    if (!Is32(bmp))
        return;
    // Greying comes before blending, so the backdrop mixed in afterwards keeps its colours.
    if (kind.Contains(dkGrayed))
        GrayBitmap(bmp);
    if (!kind.Contains(dkBlended))
        return;
    if (backdrop.Ready && backdrop.Bmp) {
        const int x = backdrop.X + offset.X, y = backdrop.Y + offset.Y;
        // The part behind is first copied into a bitmap of equal size, since the blend works on
        // 32-bit bitmaps and the backdrop may have another format.
        std::unique_ptr<TBitmap> behind(CreateBitmap32(bmp->Width(), bmp->Height()));
        BitBlt(behind->Canvas()->Handle(), 0, 0, bmp->Width(), bmp->Height(), backdrop.Bmp->Canvas()->Handle(), x, y,
               SRCCOPY);
        // The backdrop gets 60 percent and the old pixel 40: 200 over a backdrop of 100 becomes
        // 140.
        BlendBitmapRect(bmp, 0, 0, behind.get(), TRect{0, 0, bmp->Width() - 1, bmp->Height() - 1}, 0.4, KeyPixel);
        return;
    }
    TColor colour = backdrop.FillColor;
    if (colour == static_cast<TColor>(0xFF00FF))
        colour = static_cast<TColor>(GetControlBackColor(parent));
    MixRectWithColor(bmp, TRect{0, 0, bmp->Width(), bmp->Height()}, 50, colour);
}

// Draws a cell of the master bitmap unscaled, using the smaller of the two sizes; an image the
// mask owns is not used. The layer is taken to lie half the mask's height down, whatever MaskType
// says.
void BlendMaskCell(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, const TsMaskData& mask,
                   const TsBackdrop& backdrop)
{
    auto* manager = dynamic_cast<TsSkinManager*>(mask.Manager);
    TBitmap* src = manager ? manager->MasterBitmap : nullptr;
    if (!Is32(dst) || !Is32(src))
        return;
    const int offset = mask.R.Height() / 2;
    int dx = dstRect.Left, dy = dstRect.Top, sx = srcRect.Left, sy = srcRect.Top;
    int w = std::min(dstRect.Width(), srcRect.Width()), h = std::min(dstRect.Height(), srcRect.Height());
    if (!ClipLayeredBlock(dx, dy, sx, sy, w, h, dst, src, offset))
        return;
    const bool fromBitmap = backdrop.Ready && Is32(backdrop.Bmp);
    const bool hasFill = backdrop.FillColor != static_cast<TColor>(0xFF00FF);
    const Cardinal fill = ColourPixel(backdrop.FillColor);
    const TScanLines d(dst), s(src);
    const std::unique_ptr<TScanLines> behindRows(fromBitmap ? new TScanLines(backdrop.Bmp) : nullptr);
    for (int y = 0; y < h; ++y) {
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        const Cardinal* pm = s[sy + y + offset] + sx;
        for (int x = 0; x < w; ++x) {
            // The mask rule applies only to pixels that are not key. A key pixel shows the
            // backdrop bitmap or, when that is not usable, the fill colour; with neither, the
            // target stays as it is.
            if (ps[x] != KeyPixel) {
                pd[x] = MaskRule(pd[x], ps[x], pm[x]);
                continue;
            }
            if (fromBitmap) {
                // dx and dy are the values after clipping, so the backdrop position still matches
                // the pixel being written.
                const int bx = backdrop.X + dx + x, by = backdrop.Y + dy + y;
                if (bx >= 0 && by >= 0 && bx < backdrop.Bmp->Width() && by < backdrop.Bmp->Height())
                    pd[x] = (*behindRows)[by][bx];
            } else if (hasFill) {
                pd[x] = fill | 0xFF000000;
            }
        }
    }
}
