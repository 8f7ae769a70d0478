/*
 * Recolours, blends and copies 32-bit bitmaps pixel by pixel, and builds glyphs, soft shadows and
 * blurred glow masks on top of that. A typical routine checks the formats, clips its block to both
 * bitmaps, takes row access and then walks the pixels; unsuitable bitmaps or empty blocks end it
 * silently. Pixels equal to a key colour count as transparent and are skipped, filled or replaced
 * from a backdrop. Pixels hold blue in the lowest byte while colour values hold red there, so
 * colours are converted before they meet pixels. Weights differ between routines in which side
 * they favour.
 */
#include "sGraphUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "sScanLines.h"

namespace {

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }
int Clamp255(double v) { return std::clamp(Round(v), 0, 255); }
// Channel 0 is the lowest byte: blue in a pixel, red in a TColor. Code that mixes both kinds must
// convert one of them first.
int Channel(Cardinal v, int c) { return (v >> (8 * c)) & 0xFF; }
bool Is32(TBitmap* bmp) { return bmp && !bmp->Empty() && bmp->PixelFormat() == pf32bit; }

using Rows = TScanLines;

// The result of op replaces the whole pixel, so op has to carry the alpha byte through itself.
template <class Op>
void ForEachPixel(TBitmap* bmp, Op op)
{
    if (!Is32(bmp))
        return;
    const Rows rows(bmp);
    for (int y = 0; y < bmp->Height(); ++y) {
        Cardinal* p = rows[y];
        for (int x = 0; x < bmp->Width(); ++x)
            p[x] = op(p[x]);
    }
}

// The weight w is the share of a out of 256, and keep supplies nothing but the alpha byte. With a
// 200, b 100 and w 128 a channel becomes (12800 + 25600) >> 8 = 150. Weight 0 yields b exactly,
// while 255 stops just short of a: 199 in this example.
inline Cardinal BlendChannels(Cardinal a, Cardinal b, unsigned w, Cardinal keep)
{
    Cardinal result = keep & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ac = (a >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
        result |= static_cast<Cardinal>(((ac - bc) * static_cast<int>(w) + bc * 256) >> 8) << shift;
    }
    return result;
}

// The part of a w x h block at (dx, dy) in a dw x dh destination from
// (sx, sy) in an sw x sh source that lies in both; false when nothing does.
bool ClipBlock(int& dx, int& dy, int& sx, int& sy, int& w, int& h, int dw, int dh, int sw, int sh)
{
    // Cutting one side moves the other side's start along, so the same pixels stay paired: dx -3
    // with sx 0 and w 10 becomes dx 0, sx 3, w 7. The arguments are changed even when the result
    // is false.
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    // The far edges come last, because they depend on the final starts.
    w = std::min({w, dw - dx, sw - sx});
    h = std::min({h, dh - dy, sh - sy});
    return w > 0 && h > 0;
}

// A source rectangle with its right and bottom edges included, limited to the bitmap.
bool InclusiveRect(TBitmap* src, const TRect& r, int& sx, int& sy, int& w, int& h)
{
    // An inclusive rectangle 0, 0, 9, 9 means 10 by 10 pixels, hence the + 1. Right and bottom
    // equal to the bitmap's width and height are cut back, so a whole-bitmap rectangle works too.
    sx = std::max(r.Left, 0);
    sy = std::max(r.Top, 0);
    w = std::min(r.Right, src->Width() - 1) - sx + 1;
    h = std::min(r.Bottom, src->Height() - 1) - sy + 1;
    return w > 0 && h > 0;
}

// A backdrop's pixel behind destination position (x, y), in pixel order;
// false when it lies outside its bitmap.
bool BackdropPixel(const TsBackdrop& b, int x, int y, Cardinal& pixel)
{
    // X and Y of the backdrop shift destination positions into its bitmap. On false the pixel
    // argument is left unset, so callers must test the result before reading it.
    const int bx = b.X + x, by = b.Y + y;
    if (!b.Bmp || bx < 0 || by < 0 || bx >= b.Bmp->Width() || by >= b.Bmp->Height() ||
        b.Bmp->PixelFormat() != pf32bit)
        return false;
    pixel = static_cast<const Cardinal*>(b.Bmp->ScanLine(by))[bx];
    return true;
}

} // namespace

// The caller owns the new bitmap and has to delete it.
TBitmap* CreateBitmap32(int width, int height)
{
    auto* bmp = new TBitmap;
    bmp->SetPixelFormat(pf32bit);
    bmp->SetHandleType(bmDIB);
    bmp->SetSize(width, height);
    return bmp;
}

// Takes over pixel format and size but not the picture. The argument must not be null, and the
// caller owns the result.
TBitmap* CreateBitmapLike(TBitmap* bmp)
{
    auto* result = new TBitmap;
    result->SetPixelFormat(bmp->PixelFormat());
    result->SetSize(bmp->Width(), bmp->Height());
    return result;
}

TColor MixColors(TColor a, TColor b, double k)
{
    a = PlainColour(a);
    b = PlainColour(b);
    Cardinal result = static_cast<Cardinal>(a) & 0xFF000000;
    for (int c = 0; c < 3; ++c)
        result |= static_cast<Cardinal>(Clamp255(Channel(a, c) * k + Channel(b, c) * (1 - k))) << (8 * c);
    return static_cast<TColor>(result);
}

// Weight 127 out of 256 puts the result a little under the middle: 200 and 100 give 149. The top
// byte of the result is 0.
TColor MixColorsRaw(TColor a, TColor b)
{
    return static_cast<TColor>(BlendChannels(static_cast<Cardinal>(a), static_cast<Cardinal>(b), 127, 0));
}

// Converts to hue, saturation and value, turns the hue and converts back, keeping the alpha.
// Expects pixel order, with red in bits 16 to 23. Pure red 0xFF0000 has hue 0; turned by 120 it
// lands in sector 2 with p and t both 0, which gives pure green 0x00FF00.
Cardinal ShiftHueRaw(int degrees, Cardinal value)
{
    const int R = Channel(value, 2), G = Channel(value, 1), B = Channel(value, 0);
    const int V = std::max({R, G, B}), m = std::min({R, G, B});
    const double S = V == 0 ? 0 : static_cast<double>(V - m) / V;
    // Greys have no hue to turn, and V - m would be a zero divisor just below.
    if (S == 0)
        return value;
    const double k = 60.0 / (V - m);
    const double r = V - k * R, g = V - k * G, b = V - k * B;
    // The largest channel selects the third of the colour circle: red around 0, green around 120,
    // blue around 240 degrees.
    double H = V == R ? b - g : V == G ? 120 + r - b : 240 + g - r;
    if (H < 0)
        H += 360;
    // Only the angle matters; a step read from a skin text may be any number.
    int shifted = Round(H + degrees % 360) % 360;
    // The remainder keeps the sign in C++: hue 30 turned by -90 gives -60, which becomes 300.
    if (shifted < 0)
        shifted += 360;
    const double h = shifted / 60.0;
    // The angle lies in 0..359, so the sector is 0..5 and the default branch below stands for
    // sector 5.
    const int i = static_cast<int>(h);
    const double f = h - i;
    const double p = std::clamp(V * (1 - S), 0.0, 255.0), q = std::clamp(V * (1 - S * f), 0.0, 255.0),
                 t = std::clamp(V * (1 - S * (1 - f)), 0.0, 255.0);
    double rgb[3];
    switch (i) {
    case 0: rgb[0] = V, rgb[1] = t, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = V, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = V, rgb[2] = t; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = V; break;
    case 4: rgb[0] = t, rgb[1] = p, rgb[2] = V; break;
    default: rgb[0] = V, rgb[1] = p, rgb[2] = q; break;
    }
    return (value & 0xFF000000) | static_cast<Cardinal>(Clamp255(rgb[0])) << 16 |
           static_cast<Cardinal>(Clamp255(rgb[1])) << 8 | static_cast<Cardinal>(Clamp255(rgb[2]));
}

TColor ShiftColorHue(int degrees, TColor color)
{
    if (degrees == 0)
        return color;
    // The swap puts red where ShiftHueRaw expects it, and the second one restores the colour
    // order.
    return static_cast<TColor>(SwapRedBlue(ShiftHueRaw(degrees, SwapRedBlue(static_cast<Cardinal>(color)))));
}

Cardinal ChangeSaturationRaw(int amount, Cardinal value)
{
    if (amount == 0)
        return value;
    const double mean = (Channel(value, 0) + Channel(value, 1) + Channel(value, 2)) / 3.0;
    Cardinal result = value & 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        const int ch = Channel(value, c);
        // Each channel moves away from the mean by amount percent of its distance: 100, 130 and
        // 160 with amount 50 become 85, 130 and 175. An amount of -100 collapses them all to the
        // mean, a grey.
        result |= static_cast<Cardinal>(Clamp255(ch - (mean - ch) * amount / 100.0)) << (8 * c);
    }
    return result;
}

// No red and blue swap is needed here, because the formula treats the three colour channels alike.
TColor ChangeColorSaturation(TColor color, int amount)
{
    return static_cast<TColor>(ChangeSaturationRaw(amount, static_cast<Cardinal>(color)));
}

namespace {

// A plain average of the three channels, rounded down, without weighting for brightness. Alpha
// stays.
Cardinal Grey(Cardinal p)
{
    const Cardinal g = static_cast<Cardinal>((Channel(p, 0) + Channel(p, 1) + Channel(p, 2)) / 3);
    return (p & 0xFF000000) | g << 16 | g << 8 | g;
}

bool IsGrey(Cardinal p) { return Channel(p, 0) == Channel(p, 1) && Channel(p, 1) == Channel(p, 2); }

// Also requires both bitmaps to be present, filled and 32-bit, so callers need no further check
// before taking rows.
bool SameSize(TBitmap* a, TBitmap* b)
{
    return Is32(a) && Is32(b) && a->Width() == b->Width() && a->Height() == b->Height();
}

} // namespace

void GrayBitmap(TBitmap* bmp) { ForEachPixel(bmp, Grey); }

void GrayBitmapExceptKey(TBitmap* bmp, Cardinal key)
{
    // The comparison covers all 32 bits: a pixel with the key's colour but another alpha is turned
    // grey.
    ForEachPixel(bmp, [key](Cardinal p) { return p == key ? p : Grey(p); });
}

void ShiftBitmapHue(TBitmap* bmp, int degrees)
{
    // Key pixels must keep their exact value, or later routines would no longer recognise them as
    // transparent.
    ForEachPixel(bmp, [degrees](Cardinal p) { return p == KeyPixel || IsGrey(p) ? p : ShiftHueRaw(degrees, p); });
}

void ChangeBitmapSaturation(TBitmap* bmp, int amount)
{
    ForEachPixel(bmp,
                 [amount](Cardinal p) { return p == KeyPixel || IsGrey(p) ? p : ChangeSaturationRaw(amount, p); });
}

void FadeBitmapToColor(TBitmap* bmp, TColor color, double k)
{
    const Cardinal c = ColourPixel(color);
    ForEachPixel(bmp, [c, k](Cardinal p) {
        if (p == KeyPixel)
            return p;
        Cardinal result = p & 0xFF000000;
        // Here k is the share the pixel keeps: 1 leaves it as it is, 0 turns it into the colour,
        // and 200 faded towards 100 with k 0.25 becomes 125.
        for (int ch = 0; ch < 3; ++ch)
            result |= static_cast<Cardinal>(Clamp255(k * (Channel(p, ch) - Channel(c, ch)) + Channel(c, ch)))
                      << (8 * ch);
        return result;
    });
}

void MixBitmapWithColor(TBitmap* bmp, TBitmap* weights, TColor color)
{
    if (!SameSize(bmp, weights))
        return;
    const Cardinal c = ColourPixel(color);
    const Rows rows(bmp), weightRows(weights);
    for (int y = 0; y < bmp->Height(); ++y) {
        Cardinal* p = rows[y];
        const Cardinal* m = weightRows[y];
        for (int x = 0; x < bmp->Width(); ++x) {
            Cardinal result = p[x] & 0xFF000000;
            for (int ch = 0; ch < 3; ++ch) {
                const int cc = Channel(c, ch);
                // Each channel of the weights bitmap scales the same channel of the picture: 200
                // over a colour channel of 0 with weight 128 becomes 100. The result lies between
                // the two inputs, so no clamp is needed.
                result |= static_cast<Cardinal>(cc + (Channel(p[x], ch) - cc) * Channel(m[x], ch) / 256) << (8 * ch);
            }
            p[x] = result;
        }
    }
}

// The bitmap dst serves as first input and as output, and weight is the share it keeps. This works
// because each pixel is read before it is written.
void BlendEqualBitmaps(TBitmap* dst, TBitmap* src, Byte weight) { BlendBitmapsInto(dst, dst, src, nullptr, weight); }

// Without a weights bitmap, one weight serves all pixels; with one, its channels weigh their
// counterparts and the weight argument is ignored. In both cases a higher weight favours a, and
// the alpha comes from out.
void BlendBitmapsInto(TBitmap* out, TBitmap* a, TBitmap* b, TBitmap* weights, Byte weight)
{
    if (!SameSize(a, b) || !SameSize(out, a) || (weights && !SameSize(weights, a)))
        return;
    const Rows outRows(out), aRows(a), bRows(b);
    for (int y = 0; y < a->Height(); ++y) {
        Cardinal* o = outRows[y];
        const Cardinal *pa = aRows[y], *pb = bRows[y];
        if (!weights) {
            for (int x = 0; x < a->Width(); ++x)
                o[x] = BlendChannels(pa[x], pb[x], weight, o[x]);
            continue;
        }
        const Cardinal* m = static_cast<const Cardinal*>(weights->ScanLine(y));
        for (int x = 0; x < a->Width(); ++x) {
            Cardinal result = o[x] & 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const int ac = (pa[x] >> shift) & 0xFF, bc = (pb[x] >> shift) & 0xFF, w = (m[x] >> shift) & 0xFF;
                result |= static_cast<Cardinal>(((ac - bc) * w + bc * 256) >> 8) << shift;
            }
            o[x] = result;
        }
    }
}

// The source rectangle excludes its right and bottom edges here, unlike in BlendBitmapRect. The
// weight is the share of the destination.
void BlendBitmapPart(TBitmap* dst, TBitmap* src, Byte weight, const TRect& srcRect, const TPoint& dstPoint)
{
    if (!Is32(dst) || !Is32(src))
        return;
    int dx = dstPoint.X, dy = dstPoint.Y, sx = srcRect.Left, sy = srcRect.Top, w = srcRect.Width(),
        h = srcRect.Height();
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Rows d(dst), s(src);
    for (int y = 0; y < h; ++y) {
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        for (int x = 0; x < w; ++x)
            pd[x] = BlendChannels(pd[x], ps[x], weight, pd[x]);
    }
}

void BlendBitmapRect(TBitmap* dst, int x, int y, TBitmap* src, const TRect& srcRect, double k, Cardinal key)
{
    int sx, sy, w, h;
    if (!Is32(dst) || !Is32(src) || !InclusiveRect(src, srcRect, sx, sy, w, h) ||
        !ClipBlock(x, y, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Rows d(dst), s(src);
    for (int row = 0; row < h; ++row) {
        Cardinal* pd = d[y + row] + x;
        const Cardinal* ps = s[sy + row] + sx;
        for (int col = 0; col < w; ++col) {
            if (ps[col] == key)
                continue;
            Cardinal result = pd[col] & 0xFF000000;
            // The factor k is the share of the destination, so 0 copies the source colours and 1
            // leaves the picture unchanged. The destination's alpha is kept.
            for (int c = 0; c < 3; ++c)
                result |= static_cast<Cardinal>(Clamp255(Channel(ps[col], c) * (1 - k) + Channel(pd[col], c) * k))
                          << (8 * c);
            pd[col] = result;
        }
    }
}

void BlendByAlpha(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src, const TsBackdrop& backdrop,
                  bool useBackdrop)
{
    if (!Is32(dst) || !Is32(src))
        return;
    int dx = dstRect.Left, dy = dstRect.Top, sx = srcRect.Left, sy = srcRect.Top;
    // Nothing is scaled: the smaller of the two sizes is used.
    int w = std::min(dstRect.Width(), srcRect.Width()), h = std::min(dstRect.Height(), srcRect.Height());
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Rows d(dst), s(src);
    for (int y = 0; y < h; ++y) {
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        for (int x = 0; x < w; ++x) {
            const Cardinal sp = ps[x];
            // The key has a meaning only while the backdrop is ready; otherwise such a pixel is
            // blended by its alpha like any other. Without a backdrop pixel to fetch, the
            // destination stays as it is.
            if (backdrop.Ready && sp == KeyPixel) {
                Cardinal behind;
                if (useBackdrop && BackdropPixel(backdrop, dx + x, dy + y, behind))
                    pd[x] = (behind & 0x00FFFFFF) | 0xFF000000;
                continue;
            }
            const unsigned sa = sp >> 24;
            Cardinal result = BlendChannels(sp, pd[x], sa, pd[x]);
            if (sa > 0) {
                const Cardinal da = result >> 24;
                // Coverage adds up without passing 255: destination alpha 100 under source alpha
                // 128 gives 100 + 128 * 155 / 255 = 177.
                result = (result & 0x00FFFFFF) | (da + sa * (255 - da) / 255) << 24;
            }
            pd[x] = result;
        }
    }
}

void CopyAlphaBitmap(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src,
                     const TsBackdrop& backdrop, bool useBackdrop, TColor tint, int blendPercent, bool reflection)
{
    if (!Is32(dst) || !src || src->Empty())
        return;
    // This converts the caller's own bitmap, not a copy, so the source keeps the new format after
    // the call.
    src->SetPixelFormat(pf32bit);
    int dx = dstRect.Left, dy = dstRect.Top, sx = srcRect.Left, sy = srcRect.Top;
    int w = std::min(dstRect.Width(), srcRect.Width()), h = std::min(dstRect.Height(), srcRect.Height());
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const bool tinted = tint != clNone;
    const Cardinal tintPixel = tinted ? ColourPixel(tint) : 0;
    const Rows d(dst), s(src);
    // One pixel with weight x (out of 256); floor of a negative step rounds down.
    const auto copy = [&](Cardinal& out, Cardinal sp, int x, int px, int py, bool keepAlphaMax) {
        if (backdrop.Ready && sp == KeyPixel) {
            Cardinal behind;
            if (useBackdrop && BackdropPixel(backdrop, px, py, behind))
                out = (out & 0xFF000000) | (behind & 0x00FFFFFF);
            return;
        }
        const int grey = (Channel(sp, 0) + Channel(sp, 1) + Channel(sp, 2)) / 3;
        Cardinal result = out & 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            // A tint replaces the source's hue by its brightness times the tint: grey 128 with a
            // tint channel of 200 gives 100.
            const int value = tinted ? std::min(255, Round(grey * Channel(tintPixel, c) / 255.0)) : Channel(sp, c);
            const int dc = Channel(out, c);
            const int step = (value - dc) * x;
            // Rounding down lets small darkening steps take effect: a step of -100 lowers the
            // channel by 1, where plain division would give 0.
            result |= static_cast<Cardinal>(dc + (step >= 0 ? step / 256 : -((-step + 255) / 256))) << (8 * c);
        }
        if (keepAlphaMax)
            result = (result & 0x00FFFFFF) | std::max(out >> 24, sp >> 24) << 24;
        out = result;
    };
    // Just the plain copy raises the destination's alpha to the larger of the two; tinted or faded
    // copies leave it unchanged.
    const bool alphaMax = !tinted && blendPercent == 0;
    for (int y = 0; y < h; ++y) {
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        for (int x = 0; x < w; ++x) {
            const int sa = static_cast<int>(ps[x] >> 24);
            // The percentage is transparency, not strength: source alpha 200 with 25 percent gives
            // weight 150, and 100 percent leaves the colours alone.
            const int weight = blendPercent == 0 ? sa : (100 - blendPercent) * sa / 100;
            copy(pd[x], ps[x], weight, dx + x, dy + y, alphaMax);
        }
    }
    if (!reflection)
        return;
    // A fading mirror image of the source below the destination rectangle.
    const int half = src->Height() / 2;
    // At most just under half the source height is mirrored, and the second limit keeps the last
    // row inside the destination.
    const int rows = std::min(half - 1, dst->Height() - dstRect.Bottom - 1);
    int r = 255;
    // The strength r drops by an equal amount per row: a source 32 rows high has half 16, so r
    // runs 255, 240, 225 and so on.
    for (int p = 1; p <= rows; ++p, r -= half > 0 ? 255 / half : 255) {
        const int srow = srcRect.Bottom - p - 1, drow = dstRect.Bottom + p;
        if (srow < 0 || srow >= src->Height() || drow < 0 || r <= 0)
            continue;
        Cardinal* pd = d[drow] + dx;
        const Cardinal* ps = s[srow] + sx;
        for (int x = 0; x < w; ++x) {
            if (ps[x] == KeyPixel)
                continue;
            const int sa = static_cast<int>(ps[x] >> 24);
            // The mirror image starts at about a third of the source's alpha: an opaque pixel has
            // weight 85 while r is 255, and 40 when r is 120.
            const int weight = blendPercent != 0 ? (100 - blendPercent) * sa / 300 * r / 255 : r * (sa / 3) / 255;
            copy(pd[x], ps[x], weight, dx + x, drow, alphaMax);
        }
    }
}

void CopyOpaqueExceptKey(TBitmap* dst, TBitmap* src, int x, int y, TColor key)
{
    if (!Is32(dst) || !src || src->Empty())
        return;
    // Formats other than 24 and 32 bits are converted in place, which changes the caller's bitmap.
    // Three bytes per pixel suffice, since the source's alpha is not read.
    if (src->PixelFormat() != pf32bit && src->PixelFormat() != pf24bit)
        src->SetPixelFormat(pf24bit);
    const int bytes = src->PixelFormat() == pf32bit ? 4 : 3;
    const Cardinal k = ColourPixel(key);
    int sx = 0, sy = 0, w = src->Width(), h = src->Height();
    if (!ClipBlock(x, y, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Rows d(dst);
    for (int row = 0; row < h; ++row) {
        Cardinal* pd = d[y + row] + x;
        const Byte* ps = static_cast<const Byte*>(src->ScanLine(sy + row)) + sx * bytes;
        for (int col = 0; col < w; ++col, ps += bytes) {
            // The pixel is built from its three colour bytes, so the source's alpha cannot disturb
            // the comparison with the key.
            const Cardinal p = static_cast<Cardinal>(ps[0]) | ps[1] << 8 | ps[2] << 16;
            if (p != k)
                pd[col] = p | 0xFF000000;
        }
    }
}

void CopyBitmapExceptKey(TBitmap* dst, TBitmap* src, int x, int y, const TRect& srcRect, Cardinal key,
                         const TsBackdrop& backdrop, bool useBackdrop)
{
    int sx, sy, w, h;
    if (!Is32(dst) || !Is32(src) || !InclusiveRect(src, srcRect, sx, sy, w, h) ||
        !ClipBlock(x, y, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Rows d(dst), s(src);
    const bool fromBackdrop = useBackdrop && backdrop.Ready && backdrop.Bmp;
    const Cardinal fill = ColourPixel(backdrop.FillColor);
    for (int row = 0; row < h; ++row) {
        Cardinal* pd = d[y + row] + x;
        const Cardinal* ps = s[sy + row] + sx;
        for (int col = 0; col < w; ++col) {
            const Cardinal p = ps[col];
            // The destination is itself the backdrop, so what belongs behind a key pixel is
            // already there and stays.
            if (fromBackdrop && backdrop.Bmp == dst) {
                if (p != key)
                    pd[col] = p | 0xFF000000;
            } else if (fromBackdrop) {
                // A key pixel takes the backdrop's pixel with its alpha; outside the backdrop's
                // bitmap the destination is left as it is.
                Cardinal behind;
                if (p != key)
                    pd[col] = p;
                else if (BackdropPixel(backdrop, x + col, y + row, behind))
                    pd[col] = behind;
            } else if (backdrop.Ready) {
                if (p != key)
                    pd[col] = p;
            } else {
                // With no backdrop ready, key pixels are filled with the backdrop's plain colour
                // instead of being skipped.
                pd[col] = p == key ? fill : p;
            }
        }
    }
}

// Pixels that differ are copied whole, alpha included, whereas CopyOpaqueExceptKey sets the alpha
// to 255.
void CopyExceptColor(TBitmap* dst, TBitmap* src, int x, int y, const TRect& srcRect, TColor color)
{
    int sx, sy, w, h;
    if (!Is32(dst) || !Is32(src) || !InclusiveRect(src, srcRect, sx, sy, w, h) ||
        !ClipBlock(x, y, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    const Cardinal c = ColourPixel(color);
    const Rows d(dst), s(src);
    for (int row = 0; row < h; ++row) {
        Cardinal* pd = d[y + row] + x;
        const Cardinal* ps = s[sy + row] + sx;
        for (int col = 0; col < w; ++col)
            if (ps[col] != c)
                pd[col] = ps[col];
    }
}

void BlendMaskedBitmap(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src,
                       const TsBackdrop& backdrop, bool useBackdrop, const TRect& maskRect)
{
    if (!Is32(dst) || !Is32(src))
        return;
    int dx = dstRect.Left, dy = dstRect.Top, sx = srcRect.Left, sy = srcRect.Top;
    int w = std::min(dstRect.Width(), srcRect.Width()), h = std::min(dstRect.Height(), srcRect.Height());
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst->Width(), dst->Height(), src->Width(), src->Height()))
        return;
    // Picture and mask share the source bitmap, with the mask half the height of maskRect below
    // the picture. Nothing else of maskRect is used.
    const int maskOffset = maskRect.Height() / 2;
    const Rows d(dst), s(src);
    const Cardinal fill = ColourPixel(backdrop.FillColor);
    for (int y = 0; y < h; ++y) {
        // The clamp keeps the mask row inside the bitmap, so rows beyond the end reuse the last
        // one.
        const int maskRow = std::clamp(sy + y + maskOffset, 0, src->Height() - 1);
        Cardinal* pd = d[dy + y] + dx;
        const Cardinal* ps = s[sy + y] + sx;
        const Cardinal* pm = s[maskRow] + sx;
        for (int x = 0; x < w; ++x) {
            const Cardinal sp = ps[x];
            if (sp == KeyPixel && useBackdrop) {
                Cardinal behind;
                if (!backdrop.Ready)
                    pd[x] = fill;
                else if (BackdropPixel(backdrop, dx + x, dy + y, behind))
                    pd[x] = (behind & 0x00FFFFFF) | 0xFF000000;
                continue;
            }
            // Reached when the caller does not want the backdrop used. With a ready backdrop, a
            // key pixel passes on and is blended through the mask like any other.
            if (sp == KeyPixel && !backdrop.Ready)
                continue;
            Cardinal result = backdrop.Ready ? 0xFF000000 : pd[x] & 0xFF000000;
            for (int c = 0; c < 3; ++c) {
                const int sc = Channel(sp, c);
                // A mask value of 0 shows the source and high values show the destination: source
                // 200 over 100 with mask 128 gives 150.
                result |= static_cast<Cardinal>(sc + (Channel(pd[x], c) - sc) * Channel(pm[x], c) / 256) << (8 * c);
            }
            pd[x] = result;
        }
    }
}

// Channel 0 is blue and 3 is alpha. The plane may be larger than the 32-bit bitmap; its surplus
// bytes are not touched.
void CopyChannelPlane(TBitmap* bmp32, TBitmap* bmp8, int channel, bool toPlane)
{
    if (!Is32(bmp32) || !bmp8 || bmp8->PixelFormat() != pf8bit || channel < 0 || channel > 3 ||
        bmp8->Width() < bmp32->Width() || bmp8->Height() < bmp32->Height())
        return;
    for (int y = 0; y < bmp32->Height(); ++y) {
        auto* wide = static_cast<Byte*>(bmp32->ScanLine(y)) + channel;
        auto* plane = static_cast<Byte*>(bmp8->ScanLine(y));
        for (int x = 0; x < bmp32->Width(); ++x, wide += 4)
            toPlane ? plane[x] = *wide : *wide = plane[x];
    }
}

void DrawGlyphBitmap(TBitmap* glyph, TBitmap* dst, const TRect& rect, int frameCount, bool enabled,
                     TsDisabledGlyphKind disabledKind, int state, int blendPercent, int downOffset)
{
    if (!glyph || glyph->Empty() || !Is32(dst) || frameCount < 1)
        return;
    // The depth has to be read from the original, because the working copy is converted to 32 bits
    // below.
    const bool fourBit = glyph->PixelFormat() == pf4bit;
    // Conversion and greying work on this copy, so the caller's glyph keeps its format and
    // colours.
    TBitmap work;
    work.Assign(glyph);
    work.SetPixelFormat(pf32bit);
    // The pixel in the bottom row at the given column supplies the transparent colour.
    const auto bottomLeft = [&](int column) {
        return static_cast<const Cardinal*>(work.ScanLine(work.Height() - 1))[column];
    };
    const auto asColour = [](Cardinal pixel) { return static_cast<TColor>(SwapRedBlue(pixel) & 0x00FFFFFF); };
    const TRect whole{0, 0, work.Width(), work.Height()};
    if (frameCount == 1) {
        Cardinal key = bottomLeft(0);
        if (enabled) {
            if (state != 0 || blendPercent < 1)
                CopyOpaqueExceptKey(dst, &work, rect.Left, rect.Top, asColour(key));
            else
                BlendBitmapRect(dst, rect.Left, rect.Top, &work, whole, blendPercent / 100.0, KeyPixel);
            return;
        }
        if (disabledKind.Contains(dgGrayed)) {
            GrayBitmap(&work);
            // Greying has changed the transparent colour as well, so the key must be read again to
            // match.
            key = bottomLeft(0);
        }
        if (disabledKind.Contains(dgBlended))
            BlendBitmapRect(dst, rect.Left, rect.Top, &work, whole, 0.5, key);
        else
            CopyOpaqueExceptKey(dst, &work, rect.Left, rect.Top, asColour(key));
        return;
    }
    // Frames lie side by side with equal widths; leftover columns on the right are ignored.
    const int w = work.Width() / frameCount;
    int frame;
    if (!enabled || state == 0)
        frame = 0;
    else if (state == 1)
        frame = fourBit ? 0 : 1;
    else if (state == 2)
        frame = downOffset + 2 < frameCount ? downOffset + 2 : fourBit ? 0 : std::min(1, frameCount - 1);
    else if (state == 3)
        frame = frameCount >= 3 ? 3 : 0;
    else
        return;
    // The width is 0 when the glyph has fewer columns than frames.
    if (frame >= frameCount || w <= 0)
        return;
    // The edges are inclusive, as the copy routines below expect: with frames 16 wide, frame 1
    // spans columns 16 to 31.
    const TRect part{frame * w, 0, w * (frame + 1) - 1, work.Height() - 1};
    if (!enabled && state == 0 && blendPercent > 0)
        BlendBitmapRect(dst, rect.Left, rect.Top, &work, part, blendPercent / 100.0, KeyPixel);
    else
        CopyExceptColor(dst, &work, rect.Left, rect.Top, part, asColour(bottomLeft(enabled ? part.Left : 0)));
}

void PaintRoundShadow(TBitmap* bmp, const TRect& rect, int strength, TColor color, int depth, int radius)
{
    if (!Is32(bmp))
        return;
    const int w = rect.Width(), h = rect.Height();
    if (w <= 0 || h <= 0)
        return;
    // Half the size is the limit, so that the nested rectangles cannot turn inside out.
    depth = std::max(0, std::min({w / 2, h / 2, depth}));
    radius = std::max(0, std::min({w / 2, h / 2, radius}));
    TBitmap work, mask;
    work.SetPixelFormat(pf32bit);
    work.SetSize(w, h);
    mask.SetPixelFormat(pf32bit);
    mask.SetSize(w, h);
    // The area is copied out because MixBitmapWithColor needs a picture and a mask of equal size.
    work.Canvas()->CopyRect(TRect{0, 0, w, h}, bmp->Canvas(), rect);
    TCanvas* c = mask.Canvas();
    // Without a pen each shape is pure fill, so no outline mars the steps of the mask.
    c->Pen()->SetStyle(psClear);
    c->Brush()->SetStyle(bsSolid);
    const int base = std::clamp(strength, 0, 100) * 255 / 100;
    int level = 255;
    for (int t = 0; t <= depth; ++t) {
        // White at the rim keeps the picture, and darker levels inwards let more of the colour in.
        // With strength 50, base is 127, and depth 3 gives the levels 255, 223, 191 and 159.
        level = t == 0 ? 255 : base + Round((255.0 - base) / (depth + 1) * (depth - t + 1));
        // Equal channels make the mask weigh red, green and blue alike.
        c->Brush()->SetColor(static_cast<TColor>(level | level << 8 | level << 16));
        c->RoundRect(t, t, w - t, h - t, radius, radius);
    }
    c->Brush()->SetColor(static_cast<TColor>(level | level << 8 | level << 16));
    c->RoundRect(depth, depth, w - depth, h - depth, depth, depth);
    MixBitmapWithColor(&work, &mask, color);
    bmp->Canvas()->CopyRect(rect, work.Canvas(), TRect{0, 0, w, h});
    work.FreeContext();
    mask.FreeContext();
    bmp->FreeContext();
}

// Fills 201 weights, with offset i stored at i + 100, and then cuts the radius down to what
// matters, so that BlurLine has fewer products to add per byte.
void GaussianKernel(TsGlowKernel& kernel, double sigma)
{
    float* k = kernel.Weights;
    if (!(sigma > 0)) {
        // No spread: dividing by a sigma of 0 would fill the kernel with NaN.
        std::fill(k, k + 201, 0.0f);
        k[100] = 1;
        // The weights 0, 1, 0 leave a blurred line unchanged.
        kernel.Radius = 1;
        return;
    }
    double sum = 0;
    for (int i = -100; i <= 100; ++i) {
        k[i + 100] = static_cast<float>(std::exp(-(i / sigma) * (i / sigma) / 2));
        sum += k[i + 100];
    }
    // Dividing by the sum first makes the tail below a true fraction of the whole.
    for (int i = 0; i < 201; ++i)
        k[i] = static_cast<float>(k[i] / sum);
    int radius = 100;
    double tail = 0;
    // Pairs of outer weights are dropped until their total reaches 1/510, half a grey level out of
    // 255. For sigma 1 this ends at radius 2.
    while (tail < 1.0 / 510 && radius > 1) {
        tail += 2.0 * k[radius + 100];
        --radius;
    }
    // The dropped tail would darken the result, so the remaining weights are scaled to add up to 1
    // again.
    sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += k[i + 100];
    for (int i = -radius; i <= radius; ++i)
        k[i + 100] = static_cast<float>(k[i + 100] / sum);
    kernel.Radius = radius;
}

// The argument last is the index of the final byte, not the length, and the line is overwritten
// with the result.
void BlurLine(Byte* line, int last, const TsGlowKernel& kernel)
{
    if (last < 0)
        return;
    // Results go to a separate buffer, since later positions still read the unblurred neighbours.
    std::vector<Byte> out(static_cast<std::size_t>(last) + 1);
    for (int p = 0; p <= last; ++p) {
        // Positions beyond either end repeat the edge byte, so the line does not fade towards its
        // ends.
        double x = 0;
        for (int t = -kernel.Radius; t <= kernel.Radius; ++t)
            x += kernel.At(t) * line[std::clamp(p - t, 0, last)];
        // Weights in single precision sum to 1 only within rounding: a
        // constant line must stay constant.
        x += 1e-4;
        out[static_cast<std::size_t>(p)] = x < 0 ? 0 : x >= 255 ? 255 : static_cast<Byte>(x);
    }
    std::copy(out.begin(), out.end(), line);
}

// A two-dimensional Gaussian splits into a pass over the rows and one over the columns, which
// costs far less than a square kernel. The column pass has to work on the finished rows.
void BlurGlowMask(TBitmap* bmp, double sigma)
{
    if (!bmp || bmp->Empty() || bmp->PixelFormat() != pf8bit)
        return;
    TsGlowKernel kernel;
    GaussianKernel(kernel, sigma);
    const int w = bmp->Width(), h = bmp->Height();
    for (int y = 0; y < h; ++y)
        BlurLine(static_cast<Byte*>(bmp->ScanLine(y)), w - 1, kernel);
    const Rows rows(bmp);
    // BlurLine needs adjacent bytes, so each column is gathered here, blurred and written back.
    std::vector<Byte> column(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            column[static_cast<std::size_t>(y)] = rows.first[rows.stride * y + x];
        BlurLine(column.data(), h - 1, kernel);
        for (int y = 0; y < h; ++y)
            rows.first[rows.stride * y + x] = column[static_cast<std::size_t>(y)];
    }
}
