#pragma once
// Painting that keeps per-pixel alpha (the bitmaps of layered windows) and
// the small 32-bit pixel routines the whole skin engine uses. Pixels are
// stored blue, green, red, alpha (the dword 0xAARRGGBB); colours passed in
// are colour values (red low) and are swapped into pixel order where
// written. Every routine clips its rectangle to the bitmap (right and bottom
// exclusive) and leaves bitmaps that are not 32-bit alone.
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"
#include "sMaskData.h"

class TBitmap;
class TsSkinManager;

Cardinal GetPixel32(TBitmap* bmp, int x, int y);
void SetPixel32(TBitmap* bmp, int x, int y, Cardinal value);
void FillRect32(TBitmap* bmp, const TRect& r, TColor color, Byte alpha);
// Four strips at alpha 255: top, left, bottom, right, of those widths.
void FillFrame32(TBitmap* bmp, const TRect& r, int left, TColor color, int bottom, int right, int top);
// With exceptKey only pixels other than 0x00FF00FF get the alpha.
void SetRectAlpha(TBitmap* bmp, const TRect& r, Byte alpha, bool exceptKey);
// Each channel := round(channel p/100 + colour channel (1 - p/100)); alpha kept.
// Right and bottom exclusive like every rectangle here: its callers pass the
// area they paint (width and height past the left and top), and an inclusive
// edge would mix a column and a row of the neighbouring area.
void MixRectWithColor(TBitmap* bmp, const TRect& r, int percent, TColor color);
// Each channel := round(channel - p (channel - colour channel)/100); alpha := alpha.
void BlendRectWithColor(TBitmap* bmp, const TRect& r, TColor color, Byte alpha, int percent);
// 0x00FFFFFF becomes 0; other pixels get channel := channel * alpha >> 8.
void PremultiplyRect(TBitmap* bmp, const TRect& r);
void PremultiplyBitmap(TBitmap* bmp);
inline constexpr Cardinal ReverseBytes(Cardinal v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
// For the library's users filling a row of pixels; the engine's own
// painters fill through FillRect32.
void FillDwords(Cardinal* p, int count, Cardinal value);

// A section state (background and border mask) painted into r of bmp with
// its alpha kept; r must lie inside bmp. Without a manager the default one.
void PaintSectionAlpha(Integer sectionIndex, bool flag, int state, TsSkinManager* manager, TBitmap* bmp,
                       const TPoint& offset, const TRect& r);
// colour 0xFF00FF: the section's own.
void PaintSectionBackgroundAlpha(Integer sectionIndex, int state, const TRect& r, TColor color, int, int,
                                 TsSkinManager* manager, TBitmap* bmp, const TPoint& offset);
void PaintMaskRectAlpha(TBitmap* bmp, const TRect& r, bool flag, TsSkinManager* manager, int state,
                        TsMaskData& mask, const TsBackdrop& backdrop);
// Text with opaque alpha, in the state's font colour, with its contours.
void WriteAlphaText(TBitmap* bmp, const String& text, bool contours, int, TsSkinManager* manager, bool hot,
                    Integer sectionIndex, Cardinal format, const TRect& r);
// The same in a font and plain colour of the caller's instead of the
// canvas's: the skinned form's caption texts, whose fonts are made apart
// from the frame cache's canvas.
void WriteAlphaText(TBitmap* bmp, HFONT font, TColor plainColour, const String& text, bool contours,
                    TsSkinManager* manager, bool hot, Integer sectionIndex, Cardinal format, const TRect& r);
// One piece of a mask with a mask layer maskOffset rows below the image row,
// over bmp keeping alpha.
void BlendMaskLayerAlpha(const TRect& dstRect, const TRect& srcRect, TBitmap* bmp, int maskOffset,
                         const TsBackdrop& backdrop, TBitmap* src);
void StretchWithMaskAlpha(int dstX, int dstY, int dstW, bool isCentre, int maskOffset, TBitmap* src, TBitmap* dst,
                          int srcH, int srcW, int srcY, int srcX, int dstH);
