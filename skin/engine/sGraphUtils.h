#pragma once
// Colour arithmetic and pixel operations on 32-bit bitmaps (blue, green,
// red, alpha bytes; straight alpha). Integer blends use a weight w out of
// 256: B + (A - B) * w / 256 as ((A - B) * w + B * 256) >> 8. The key pixel
// is 0x00FF00FF unless an operation names another. Operations never raise:
// rectangles are limited to the bitmaps, and bitmaps of other formats or of
// mismatched sizes are left alone.
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"

class TBitmap;

inline constexpr Cardinal KeyPixel = 0x00FF00FF;

// A 32-bit DIB of that size; the caller owns it.
TBitmap* CreateBitmap32(int width, int height);
TBitmap* CreateBitmapLike(TBitmap* bmp);

// A colour value (red low) in pixel order (blue low) and back; the top byte stays.
inline constexpr Cardinal SwapRedBlue(Cardinal c)
{
    return (c & 0xFF00FF00) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

// A colour as the pixel routines take it: a system colour (clBtnFace,
// clWindow...) becomes the RGB value the system gives it; every other value
// (RGB, the key colour 0xFF00FF, clNone, and -1 for "no colour") stays.
// Colours that reach pixels go through here once: a system colour's top
// byte would otherwise be read as a channel and paint nearly black.
inline TColor PlainColour(TColor c) { return c < 0 && c != -1 ? static_cast<TColor>(ColorToRGB(c)) : c; }
// The colour in pixel order with a top byte of 0.
inline Cardinal ColourPixel(TColor c) { return SwapRedBlue(static_cast<Cardinal>(PlainColour(c))) & 0x00FFFFFF; }

// Per channel round(a k + b (1 - k)); a's top byte is kept. System colours
// are mixed as their RGB values.
TColor MixColors(TColor a, TColor b, double k);
// Per channel (127 a + 129 b) >> 8; top byte 0.
TColor MixColorsRaw(TColor a, TColor b);
inline TColor MixColorsEven(TColor a, TColor b) { return MixColorsRaw(a, b); }
// Hue shifted by degrees; value in pixel order.
Cardinal ShiftHueRaw(int degrees, Cardinal value);
TColor ShiftColorHue(int degrees, TColor color);
// Each channel moved away from (amount > 0) or towards the mean.
Cardinal ChangeSaturationRaw(int amount, Cardinal value);
TColor ChangeColorSaturation(TColor color, int amount);

void GrayBitmap(TBitmap* bmp);
void GrayBitmapExceptKey(TBitmap* bmp, Cardinal key);
void ShiftBitmapHue(TBitmap* bmp, int degrees);
void ChangeBitmapSaturation(TBitmap* bmp, int amount);
void FadeBitmapToColor(TBitmap* bmp, TColor color, double k);
void MixBitmapWithColor(TBitmap* bmp, TBitmap* weights, TColor color);
void BlendEqualBitmaps(TBitmap* dst, TBitmap* src, Byte weight);
void BlendBitmapsInto(TBitmap* out, TBitmap* a, TBitmap* b, TBitmap* weights, Byte weight);

// Weight for the destination over the source in the source rectangle (right
// and bottom edges excluded) placed at dstPoint; alpha untouched.
void BlendBitmapPart(TBitmap* dst, TBitmap* src, Byte weight, const TRect& srcRect, const TPoint& dstPoint);
// Source pixels other than key: channel := round(s (1 - k) + d k).
void BlendBitmapRect(TBitmap* dst, int x, int y, TBitmap* src, const TRect& srcRect, double k, Cardinal key);
// Per-pixel alpha blend of the source over the destination; over a ready
// backdrop key pixels show the backdrop (useBackdrop) or are skipped.
void BlendByAlpha(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src, const TsBackdrop& backdrop,
                  bool useBackdrop);
// No tint: tint = clNone. blendPercent: how much is see-through.
void CopyAlphaBitmap(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src,
                     const TsBackdrop& backdrop, bool useBackdrop, TColor tint, int blendPercent, bool reflection);
// Source pixels other than the key colour (a colour value) copied opaque.
void CopyOpaqueExceptKey(TBitmap* dst, TBitmap* src, int x, int y, TColor key);
void CopyBitmapExceptKey(TBitmap* dst, TBitmap* src, int x, int y, const TRect& srcRect, Cardinal key,
                         const TsBackdrop& backdrop, bool useBackdrop);
void CopyExceptColor(TBitmap* dst, TBitmap* src, int x, int y, const TRect& srcRect, TColor color);
// The source holds its picture in the rows of srcRect and per-channel
// weights (the share of what is already in the destination) half the mask
// entry's height further down.
void BlendMaskedBitmap(const TRect& dstRect, const TRect& srcRect, TBitmap* dst, TBitmap* src,
                       const TsBackdrop& backdrop, bool useBackdrop, const TRect& maskRect);
// One byte channel (0 blue .. 3 alpha) of every pixel into the 8-bit bitmap
// (toPlane) or back.
void CopyChannelPlane(TBitmap* bmp32, TBitmap* bmp8, int channel, bool toPlane);

// How a disabled button's glyph looks: blended into the face, grey, or both.
XMLT_ENUM(TsDisabledGlyphKindItem, dgBlended, dgGrayed)
XMLT_SET(TsDisabledGlyphKind, TsDisabledGlyphKindItem)
// A button glyph of frameCount frames side by side, drawn at rect's corner
// for the button state (0 normal, 1 disabled, 2 down, 3 exclusive).
void DrawGlyphBitmap(TBitmap* glyph, TBitmap* dst, const TRect& rect, int frameCount, bool enabled,
                     TsDisabledGlyphKind disabledKind, int state, int blendPercent, int downOffset);
// Normalised Gaussian weights for offsets -100..100, cut where the tails
// left out weigh 1/510 or more; Radius is the offset still used (1..99).
struct TsGlowKernel {
    float Weights[201] = {};
    int Radius = 1;
    float At(int offset) const { return Weights[offset + 100]; }
};
// A sigma of 0 or less gives the kernel that changes nothing.
void GaussianKernel(TsGlowKernel& kernel, double sigma);
// Blurs bytes line[0..last] in place; the end bytes repeat past the ends.
void BlurLine(Byte* line, int last, const TsGlowKernel& kernel);
// Blurs every row, then every column, of an 8-bit bitmap; other formats are
// left alone.
void BlurGlowMask(TBitmap* bmp, double sigma);

// A rounded shadow of colour, strength 0..100, depth and corner radius,
// mixed into rect of the bitmap.
void PaintRoundShadow(TBitmap* bmp, const TRect& rect, int strength, TColor color, int depth, int radius);
