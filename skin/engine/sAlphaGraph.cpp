/*
 * Paints skin backgrounds, mask borders and text into 32-bit bitmaps and works out the alpha of
 * what it writes. A section goes through PaintSectionAlpha, which saves the old pixels, lays the
 * background, draws the border mask with the saved pixels as the ground behind its corners, and
 * premultiplies if the whole bitmap was covered. The fills and colour mixes run through one
 * clipped pixel loop, while the mask and text painters walk rows themselves. Text is composed on
 * work bitmaps and copied back opaque. Premultiplying has to come last, since the mixing code
 * treats colour channels as not yet scaled by alpha.
 */
#include "sAlphaGraph.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "sGradient.h"
#include "sGraphUtils.h"
#include "sMaskPaint.h"
#include "sResample.h"
#include "sScanLines.h"
#include "sSkinManager.h"
#include "sTextDraw.h"
#include "sTextures.h"
#include "sUtils.h"

namespace {

// Also the null and empty check for the routines here, so it has to run before they ask the bitmap
// for its size or rows.
bool Is32(TBitmap* bmp) { return bmp && !bmp->Empty() && bmp->PixelFormat() == pf32bit; }
// Channels count from the low byte: 0 blue, 1 green, 2 red, 3 alpha. Channel(0x80112233, 2) gives
// 0x11.
int Channel(Cardinal v, int c) { return (v >> (8 * c)) & 0xFF; }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// r cut to the bitmap, right and bottom exclusive; false when nothing is left.
bool ClipToBitmap(TBitmap* bmp, const TRect& r, TRect& out)
{
    out = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, bmp->Width()), std::min(r.Bottom, bmp->Height())};
    return out.Left < out.Right && out.Top < out.Bottom;
}

// Replaces each pixel of the clipped rectangle by op(pixel). The format test precedes the clipping
// because clipping reads the bitmap's size; a bitmap of another format or an empty intersection
// leaves everything untouched.
template <class Op>
void ForEachIn(TBitmap* bmp, const TRect& r, Op op)
{
    TRect c;
    if (!Is32(bmp) || !ClipToBitmap(bmp, r, c))
        return;
    const TScanLines rows(bmp);
    for (int y = c.Top; y < c.Bottom; ++y) {
        Cardinal* p = rows[y];
        for (int x = c.Left; x < c.Right; ++x)
            p[x] = op(p[x]);
    }
}

// A rectangle reaching past the bitmap counts too. It decides whether the painter owns all the
// pixels and may clear or premultiply them.
bool CoversWhole(TBitmap* bmp, const TRect& r)
{
    return r.Left <= 0 && r.Top <= 0 && r.Right >= bmp->Width() && r.Bottom >= bmp->Height();
}

TsSkinManager* OrDefault(TsSkinManager* manager) { return manager ? manager : DefaultManager; }

} // namespace

// Returns 0 for a position outside or an unsuitable bitmap, which can't be told from a fully
// transparent black pixel.
Cardinal GetPixel32(TBitmap* bmp, int x, int y)
{
    if (!Is32(bmp) || x < 0 || y < 0 || x >= bmp->Width() || y >= bmp->Height())
        return 0;
    return static_cast<const Cardinal*>(bmp->ScanLine(y))[x];
}

void SetPixel32(TBitmap* bmp, int x, int y, Cardinal value)
{
    if (Is32(bmp) && x >= 0 && y >= 0 && x < bmp->Width() && y < bmp->Height())
        static_cast<Cardinal*>(bmp->ScanLine(y))[x] = value;
}

// Overwrites colour and alpha together; nothing of the old pixel is blended in.
void FillRect32(TBitmap* bmp, const TRect& r, TColor color, Byte alpha)
{
    const Cardinal value = static_cast<Cardinal>(alpha) << 24 | ColourPixel(color);
    ForEachIn(bmp, r, [value](Cardinal) { return value; });
}

// The strips don't overlap: the top one takes both upper corners, the left one the lower left
// corner and the bottom one the lower right. With 10 by 10 and widths of 2, the right strip covers
// columns 8 to 9 and rows 2 to 7.
void FillFrame32(TBitmap* bmp, const TRect& r, int left, TColor color, int bottom, int right, int top)
{
    FillRect32(bmp, TRect{r.Left, r.Top, r.Right, r.Top + top}, color, 255);
    FillRect32(bmp, TRect{r.Left, r.Top + top, r.Left + left, r.Bottom}, color, 255);
    FillRect32(bmp, TRect{r.Left + left, r.Bottom - bottom, r.Right, r.Bottom}, color, 255);
    FillRect32(bmp, TRect{r.Right - right, r.Top + top, r.Right, r.Bottom - bottom}, color, 255);
}

void SetRectAlpha(TBitmap* bmp, const TRect& r, Byte alpha, bool exceptKey)
{
    const Cardinal a = static_cast<Cardinal>(alpha) << 24;
    // The key is compared as a whole value, so magenta that already has an alpha is changed like
    // other pixels.
    ForEachIn(bmp, r, [a, exceptKey](Cardinal p) { return exceptKey && p == KeyPixel ? p : (p & 0x00FFFFFF) | a; });
}

void MixRectWithColor(TBitmap* bmp, const TRect& r, int percent, TColor color)
{
    // Percent is the share of the old pixel that stays. At 75, a channel of 200 mixed with 100
    // becomes 200 * 0.75 + 100 * 0.25 = 175.
    const double k = percent / 100.0;
    const Cardinal c = SwapRedBlue(static_cast<Cardinal>(ColorToRGB(color)));
    ForEachIn(bmp, r, [k, c](Cardinal p) {
        Cardinal result = p & 0xFF000000;
        for (int i = 0; i < 3; ++i)
            result |= static_cast<Cardinal>(std::clamp(Round(Channel(p, i) * k + Channel(c, i) * (1 - k)), 0, 255))
                      << (8 * i);
        return result;
    });
}

// Here percent is the share of the new colour, the reverse of MixRectWithColor: at 75, a channel
// of 200 moves towards 100 and ends at 125. The old alpha is replaced, not mixed.
void BlendRectWithColor(TBitmap* bmp, const TRect& r, TColor color, Byte alpha, int percent)
{
    const Cardinal c = SwapRedBlue(static_cast<Cardinal>(ColorToRGB(color)));
    const Cardinal a = static_cast<Cardinal>(alpha) << 24;
    ForEachIn(bmp, r, [c, a, percent](Cardinal p) {
        Cardinal result = a;
        for (int i = 0; i < 3; ++i) {
            const int ch = Channel(p, i);
            result |= static_cast<Cardinal>(std::clamp(Round(ch - percent * (ch - Channel(c, i)) / 100.0), 0, 255))
                      << (8 * i);
        }
        return result;
    });
}

void PremultiplyRect(TBitmap* bmp, const TRect& r)
{
    ForEachIn(bmp, r, [](Cardinal p) {
        if (p == 0x00FFFFFF)
            return Cardinal(0);
        // The shift divides by 256 instead of 255, so even opaque pixels darken a little: 255 *
        // 255 >> 8 is 254. A second pass over the same pixels would scale them again, so a bitmap
        // should go through this once.
        const Cardinal a = p >> 24;
        Cardinal result = p & 0xFF000000;
        for (int i = 0; i < 3; ++i)
            result |= ((Channel(p, i) * a) >> 8) << (8 * i);
        return result;
    });
}

void PremultiplyBitmap(TBitmap* bmp)
{
    if (bmp)
        PremultiplyRect(bmp, TRect{0, 0, bmp->Width(), bmp->Height()});
}

void FillDwords(Cardinal* p, int count, Cardinal value)
{
    if (count > 0)
        std::fill(p, p + count, value);
}

// Layers are applied in the order texture, gradient, colour. ImagePercent and GradientPercent
// decide which exist: a sum of 100 or more leaves the layers as painted, 1 to 99 mixes the colour
// into them, and 0 leaves a plain colour whose alpha comes from the transparency and the pixels
// already there.
void PaintSectionBackgroundAlpha(Integer sectionIndex, int state, const TRect& rect, TColor color, int, int,
                                 TsSkinManager* manager, TBitmap* bmp, const TPoint&)
{
    if (!manager || !manager->IsValidSkinIndex(sectionIndex) || !Is32(bmp))
        return;
    // Background looks exist for two states here, so higher states use the second and negative
    // ones the first.
    const TsGenState& look = manager->Sections[static_cast<std::size_t>(sectionIndex)].Props[std::min(std::max(state, 0), 1)];
    TRect r = rect;
    int t = look.Transparency;
    // A fully transparent section clears the bitmap if it covers all of it. Over a part, the
    // pixels already there are left to show through.
    if (t == 100) {
        if (CoversWhole(bmp, r))
            FillRect32(bmp, r, 0, 0);
        return;
    }
    int i = 0, g = 0;
    Integer texture = -1;
    if (color == static_cast<TColor>(0xFF00FF)) {
        color = look.Color;
        i = look.ImagePercent;
        g = look.GradientPercent;
        if (i > 0)
            texture = look.TextureIndex;
    } else {
        // A colour given by the caller leaves both percentages at 0 and drops the transparency, so
        // the code below ends in a plain fill with alpha 255.
        t = 0;
    }
    const TsGradArray& steps = *look.GradientSteps;
    const bool validTexture = manager->IsValidImgIndex(texture);
    // Texture and gradient that together make exactly 100 percent can be painted in one pass,
    // provided the gradient's first step has a mode below 2 and the texture's draw mode is 0.
    // Other combinations go on to the layered path.
    if (i + g == 100 && g >= 1 && g <= 99 && validTexture && !steps.empty() && steps[0].Mode < 2) {
        TsMaskData& m = manager->Masks[static_cast<std::size_t>(texture)];
        if (m.DrawMode == 0) {
            // Percentages become weights out of 255, rounded down: an image percent of 40 gives
            // 102, and a transparency of 30 gives an alpha of 70 * 255 / 100 = 178.
            PaintGradientTextured(bmp, r, steps, m.Bmp ? m.Bmp : manager->MasterBitmap, m.R, i * 255 / 100,
                                  static_cast<Byte>((100 - t) * 255 / 100));
            return;
        }
    }
    bool texturePainted = false;
    if (i > 0) {
        if (validTexture) {
            TsMaskData& m = manager->Masks[static_cast<std::size_t>(texture)];
            const TRect before = r;
            if (m.MaskType > 0) {
                FillMaskedTexture(bmp, r, EmptyBackdrop, m.DrawMode, m);
                // Marks the rectangle as used up, so the fill below finds no remainder to cover
                // with colour.
                r = TRect{-1, -1, -1, -1};
            } else {
                FillTexture(bmp->Canvas(), r, nullptr, m, m.DrawMode);
            }
            texturePainted = true;
            if (r.Left != -1 || r.Right != -1)
                FillRect32(bmp, r, color, 255);
            // The whole rectangle again, not the part the texture left: the
            // gradient layer and the colour mix below weigh over the texture,
            // as the opaque section painter does; over a consumed rectangle
            // they would cover nothing and a layered caption would lose its
            // gradient and its IMAGEPERCENT mix.
            r = before;
        } else {
            // Without a usable texture the colour stands in for it. texturePainted stays false, so
            // a gradient is then painted directly over this fill.
            FillRect32(bmp, r, color, 255);
        }
    }
    if (g > 0) {
        if (texturePainted) {
            // Painting the gradient straight onto bmp would wipe out the texture, so it is built
            // on a bitmap of its own, starting at 0, 0, and blended in with a weight taken from
            // the image percent: 60 gives 153.
            std::unique_ptr<TBitmap> layer(CreateBitmap32(r.Width(), r.Height()));
            if (look.GradientText.empty())
                FillRect32(layer.get(), TRect{0, 0, r.Width(), r.Height()}, color, 255);
            else
                PaintGradient(layer.get(), TRect{0, 0, r.Width(), r.Height()}, steps);
            BlendBitmapPart(bmp, layer.get(), static_cast<Byte>(std::clamp(i * 255 / 100, 0, 255)),
                            TRect{0, 0, r.Width(), r.Height()}, TPoint{r.Left, r.Top});
        } else if (look.GradientText.empty()) {
            FillRect32(bmp, r, color, 255);
            return;
        } else {
            PaintGradient(bmp, r, steps);
        }
    }
    // The layers keep i + g percent and the colour supplies the rest: 60 keeps 60 percent of what
    // was painted and adds 40 percent colour, with the alpha unchanged.
    if (i + g >= 1 && i + g <= 99) {
        MixRectWithColor(bmp, r, i + g, color);
        return;
    }
    if (i + g != 0)
        return;
    // The top left pixel alone decides for the whole rectangle whether something is already there.
    // If it is 0, the alpha follows the transparency: 40 gives 60 * 255 / 100 = 153.
    const Cardinal p = GetPixel32(bmp, r.Left, r.Top);
    Byte alpha;
    if (p == 0) {
        alpha = static_cast<Byte>((100 - t) * 255 / 100);
    } else if (t == 0) {
        alpha = 255;
    } else if (t == 100) {
        alpha = static_cast<Byte>(p >> 24);
    } else {
        // Over existing pixels the larger alpha wins, so painting doesn't make the sampled spot
        // more transparent: 200 already there and 153 wanted gives 200. The colour is mixed in
        // with 100 - t percent.
        alpha = static_cast<Byte>(std::max<int>(p >> 24, (100 - t) * 255 / 100));
        BlendRectWithColor(bmp, r, color, alpha, 100 - t);
        return;
    }
    FillRect32(bmp, r, color, alpha);
}

void PaintSectionAlpha(Integer sectionIndex, bool flag, int state, TsSkinManager* manager, TBitmap* bmp,
                       const TPoint& offset, const TRect& r)
{
    if (!Is32(bmp) || r.Width() <= 0 || r.Height() <= 0)
        return;
    manager = OrDefault(manager);
    if (!manager || !manager->IsValidSkinIndex(sectionIndex))
        return;
    // A rectangle sticking out is refused, not clipped.
    if (r.Left < 0 || r.Top < 0 || r.Right > bmp->Width() || r.Bottom > bmp->Height())
        return;
    const TsGeneralData& section = manager->Sections[static_cast<std::size_t>(sectionIndex)];
    // The upper limit is applied first, so a section with no states, whose limit is -1, still ends
    // at state 0.
    state = std::max(0, std::min(state, section.States - 1));
    // The old pixels must be saved before the background goes over them, as the mask's corners
    // show them again. Passing minus r's origin to MakeBackdrop turns bitmap positions into
    // positions in the copy: with r.Left 10, column 12 reads column 2.
    std::unique_ptr<TBitmap> copy(CreateBitmap32(r.Width() + 1, r.Height() + 1));
    BitBlt(copy->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), bmp->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
    PaintSectionBackgroundAlpha(sectionIndex, std::min(state, 1), r, 0xFF00FF, 0, 0, manager, bmp, offset);
    if (manager->IsValidImgIndex(section.BorderMaskIndex))
        PaintMaskRectAlpha(bmp, r, flag, manager, state, manager->Masks[static_cast<std::size_t>(section.BorderMaskIndex)],
                           MakeBackdrop(copy.get(), -r.Left, -r.Top));
    copy.reset();
    // A partial rectangle keeps its colours unscaled, because premultiplying belongs to the
    // finished bitmap.
    if (CoversWhole(bmp, r))
        PremultiplyRect(bmp, r);
}

// Blends by the red channel of the mask layer: 0 takes the image, 255 keeps almost all of the
// target. Key pixels aren't blended; they show the backdrop or turn transparent.
void BlendMaskLayerAlpha(const TRect& dstRect, const TRect& srcRect, TBitmap* bmp, int maskOffset,
                         const TsBackdrop& backdrop, TBitmap* src)
{
    if (!Is32(bmp) || !Is32(src))
        return;
    int dx = dstRect.Left, dy = dstRect.Top, sx = srcRect.Left, sy = srcRect.Top;
    int w = std::min(dstRect.Width(), srcRect.Width()), h = std::min(dstRect.Height(), srcRect.Height());
    if (!ClipLayeredBlock(dx, dy, sx, sy, w, h, bmp, src, maskOffset))
        return;
    const bool fromBitmap = backdrop.Ready && Is32(backdrop.Bmp);
    const TScanLines d(bmp), s(src);
    const std::unique_ptr<TScanLines> behind(fromBitmap ? new TScanLines(backdrop.Bmp) : nullptr);
    for (int y = 0; y < h; ++y) {
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        const Cardinal* pm = s[sy + y + maskOffset] + sx;
        for (int x = 0; x < w; ++x) {
            const Cardinal v = ps[x];
            if (v == KeyPixel) {
                if (fromBitmap) {
                    // A row below the backdrop's end repeats its last row, while a column outside
                    // it leaves the target pixel as it was.
                    const int bx = dx + x + backdrop.X, by = std::min(dy + y + backdrop.Y, backdrop.Bmp->Height() - 1);
                    if (bx >= 0 && by >= 0 && bx < backdrop.Bmp->Width())
                        pd[x] = (*behind)[by][bx];
                } else {
                    // With no bitmap behind, the pixel becomes fully transparent but keeps its
                    // colour.
                    pd[x] &= 0x00FFFFFF;
                }
                continue;
            }
            const int m = Channel(pm[x], 2);
            const Cardinal a = pd[x] >> 24;
            Cardinal result = 0;
            for (int c = 0; c < 3; ++c)
                result |= static_cast<Cardinal>((Channel(pd[x], c) * m + Channel(v, c) * (255 - m)) >> 8) << (8 * c);
            // With m 64, a target channel of 200 and an image channel of 100 give (200 * 64 + 100
            // * 191) >> 8 = 124. A transparent target gets alpha 191, an opaque one stays at 255,
            // and one of 100 rises to 191.
            const Cardinal na = a == 0 ? 255 - m : a == 255 ? 255 : std::max<Cardinal>(a, 255 - m);
            pd[x] = result | na << 24;
        }
    }
}

namespace {

Cardinal AlphaMaskRule(Cardinal target, Cardinal image, int m);

// The row rule handed to StretchWithRule and PaintMaskPieces, so stretched and other pieces share
// one way of combining target, image and mask layer.
void AlphaLayerRow(Cardinal* target, const Cardinal* image, const Cardinal* layer, int count)
{
    for (int x = 0; x < count; ++x)
        target[x] = AlphaMaskRule(target[x], image[x], Channel(layer[x], 2));
}

Cardinal AlphaMaskRule(Cardinal target, Cardinal image, int m)
{
    if (m == 0)
        return image | 0xFF000000;
    if (m == 255)
        return target;
    // The target counts for no more than its own alpha, so colour left in a transparent pixel
    // can't tint the image. With m 128 and a target alpha of 64, w is 64 and the new alpha is
    // max(64, 127) = 127; with a target alpha of 0 the colour comes from the image alone.
    const int ta = static_cast<int>(target >> 24), w = std::min(m, ta);
    Cardinal result = 0;
    for (int c = 0; c < 3; ++c)
        result |= static_cast<Cardinal>((w * Channel(target, c) + (255 - w) * Channel(image, c)) >> 8) << (8 * c);
    return result | static_cast<Cardinal>(std::max(ta, 255 - m)) << 24;
}

} // namespace

// Mind the argument order: the source height comes before its width and the target height is last.
// The sizes are turned into exclusive right and bottom edges here.
void StretchWithMaskAlpha(int dstX, int dstY, int dstW, bool isCentre, int maskOffset, TBitmap* src, TBitmap* dst,
                          int srcH, int srcW, int srcY, int srcX, int dstH)
{
    StretchWithRule(TRect{dstX, dstY, dstX + dstW, dstY + dstH}, TRect{srcX, srcY, srcX + srcW, srcY + srcH}, isCentre,
                    maskOffset, src, dst, AlphaLayerRow, 6, 2);
}

void PaintMaskRectAlpha(TBitmap* bmp, const TRect& r, bool, TsSkinManager*, int state, TsMaskData& mask,
                        const TsBackdrop& backdrop)
{
    TsMaskPainters painters;
    // The backdrop goes to corners alone. Key pixels in other pieces meet EmptyBackdrop and so
    // become transparent. The lambdas hold references to this call's arguments and mustn't outlive
    // it.
    painters.Layered = [&](const TsMaskPiece& p, TBitmap* src, int offset) {
        BlendMaskLayerAlpha(p.Target, p.Source, bmp, offset, p.IsCorner ? backdrop : EmptyBackdrop, src);
    };
    // The source edges are passed as the last column and row, one less than the exclusive edges
    // that the pieces carry.
    painters.KeyCorner = [&](const TsMaskPiece& p, TBitmap* src) {
        CopyBitmapExceptKey(bmp, src, p.Target.Left, p.Target.Top,
                            TRect{p.Source.Left, p.Source.Top, p.Source.Right - 1, p.Source.Bottom - 1}, KeyPixel,
                            backdrop, true);
    };
    painters.Rule = AlphaLayerRow;
    painters.LayerFilter = 2;
    PaintMaskPieces(bmp, r, state, mask, painters);
}

namespace {

// One pass of WriteAlphaText. The text is drawn twice on work bitmaps of
// r's size: black on white, for the pixels it touches, and in its colour
// over a copy of what is in r, for what they become. Each touched pixel
// takes the second picture's colour with alpha 255. The colour is the
// system's own antialiasing over the ground rather than a blend by the
// black-on-white coverage: that coverage is gamma-corrected for dark text
// on light ground and would thin light text on a dark title.
void AlphaTextPass(TBitmap* bmp, HFONT font, const String& text, TColor color, Cardinal format, const TRect& r)
{
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return;
    std::unique_ptr<TBitmap> touched(CreateBitmap32(w, h)), coloured(CreateBitmap32(w, h));
    FillRect32(touched.get(), TRect{0, 0, w, h}, 0xFFFFFF, 255);
    {
        const TScanLines src(bmp), dst(coloured.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int tx = r.Left + x, ty = r.Top + y;
                // Parts of r outside the bitmap start as 0. This happens readily, since a contour
                // pass shifts r by a pixel.
                dst[y][x] = tx >= 0 && ty >= 0 && tx < bmp->Width() && ty < bmp->Height() ? src[ty][tx] : 0;
            }
    }
    // Both pictures need the same font, format and a fresh box, or the touched pixels wouldn't
    // line up with the coloured ones.
    const auto draw = [&](TBitmap* on, COLORREF c) {
        HDC dc = on->Canvas()->Handle();
        const TSelectObject selected(dc, font);
        SetTextColor(dc, c);
        SetBkMode(dc, TRANSPARENT);
        TRect box{0, 0, w, h};
        DrawStringOnDC(dc, text, box, format);
        // GDI may queue its drawing, so it has to be flushed before the pixels are read directly
        // from memory.
        GdiFlush();
    };
    draw(touched.get(), 0);
    draw(coloured.get(), static_cast<COLORREF>(ColorToRGB(color)));
    const TScanLines mask(touched.get()), src(coloured.get()), dst(bmp);
    for (int y = 0; y < h; ++y) {
        const int ty = r.Top + y;
        if (ty < 0 || ty >= bmp->Height())
            continue;
        for (int x = 0; x < w; ++x) {
            const int tx = r.Left + x;
            // Alpha is left out of the comparison and set anew below, because GDI text output
            // doesn't maintain it.
            if (tx < 0 || tx >= bmp->Width() || (mask[y][x] & 0x00FFFFFF) == 0x00FFFFFF)
                continue;
            dst[ty][tx] = src[y][x] | 0xFF000000;
        }
    }
}

} // namespace

void WriteAlphaText(TBitmap* bmp, HFONT font, TColor plainColour, const String& text, bool contours,
                    TsSkinManager* manager, bool hot, Integer sectionIndex, Cardinal format, const TRect& r)
{
    if (text.empty() || r.Width() <= 0 || r.Height() <= 0 || !Is32(bmp))
        return;
    manager = OrDefault(manager);
    // With no usable section there are no contour colours to draw with, so contours is ignored and
    // one pass in plainColour is made.
    if (!manager || !manager->IsValidSkinIndex(sectionIndex)) {
        AlphaTextPass(bmp, font, text, plainColour, format, r);
        return;
    }
    const TsGeneralData& section = manager->Sections[static_cast<std::size_t>(sectionIndex)];
    const TsGenState& look = section.Props[hot && section.States > 0 ? 1 : 0];
    if (contours) {
        // The contours are the same text moved one pixel to a side, and a colour of -1 skips that
        // side. They must come before the final pass, which covers their middle and leaves the
        // rims visible.
        const struct { TColor color; int dx, dy; } passes[4] = {
            {look.ContourLeft, -1, 0}, {look.ContourTop, 0, -1}, {look.ContourRight, 1, 0}, {look.ContourBottom, 0, 1}};
        for (const auto& pass : passes)
            if (pass.color != -1)
                AlphaTextPass(bmp, font, text, pass.color, format,
                              TRect{r.Left + pass.dx, r.Top + pass.dy, r.Right + pass.dx, r.Bottom + pass.dy});
    }
    AlphaTextPass(bmp, font, text, look.FontColor, format, r);
}

void WriteAlphaText(TBitmap* bmp, const String& text, bool contours, int, TsSkinManager* manager, bool hot,
                    Integer sectionIndex, Cardinal format, const TRect& r)
{
    // Checked here as well because the canvas is read before the other overload gets to test the
    // bitmap.
    if (!Is32(bmp))
        return;
    TFont* font = bmp->Canvas()->Font();
    WriteAlphaText(bmp, font->Handle(), font->Color(), text, contours, manager, hot, sectionIndex, format, r);
}
