#pragma once
// Skinned texts: measured, shortened with "...", drawn in a section's
// colours with up to four contour copies, a disabled look mixed from the
// font and section colours, and a glow blurred around the text into a
// control's 32-bit cache bitmap.
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TCanvas;
class TsCommonData;
class TsSkinManager;
struct TsGenState;

void DrawStringOnDC(HDC dc, const String& text, TRect& rect, Cardinal format);
int TextWidthOn(TCanvas* canvas, const String& text);
// TextHeightOn and TextSizeForFont are for the library's users (a control
// that measures in a canvas or a font it holds); the skinned controls and
// wrappers measure through their own canvases.
int TextHeightOn(TCanvas* canvas, const String& text);
void TextSizeOn(TCanvas* canvas, const String& text, TSize& size);
void TextRectOn(TCanvas* canvas, const TRect& rect, int x, int y, const String& text);
void TextSizeOnDC(HDC dc, const String& text, TSize& size);
// (0, 0) when the measuring fails.
void TextSizeForFont(HFONT font, const String& text, TSize& size);
// The text, or as much of it as fits with "..." after it; empty when not
// even one character fits (or width <= 0).
void CutTextToWidth(TCanvas* canvas, const String& text, int width, String& result);

void WriteSectionText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                      Integer sectionIndex, int state, TsSkinManager* manager);
// The same for a wide text (a system dialog's title in any script).
void WriteSectionText(TCanvas* canvas, const WideString& text, bool enabled, TRect& rect, Cardinal format,
                      Integer sectionIndex, int state, TsSkinManager* manager);
// The text in a state's colours, its contour copies first, in the font the
// DC holds (a caption drawn in the system's caption font).
void DrawTextWithContours(HDC dc, const String& text, const TRect& rect, Cardinal format, const TsGenState& look);
void DrawSectionText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                     Integer sectionIndex, int state, TsSkinManager* manager);
void WriteControlText(TCanvas* canvas, const String& text, bool enabled, TRect& rect, Cardinal format,
                      TsCommonData* data, bool hot);
// Blends a glow of size and colour (red low) around the text into the
// 32-bit bitmap. The 8-bit mask is kept in mask and reused while its size
// fits; the caller frees it. Shift flags: 1 left, 2 up, 4 right, 8 down.
void PaintTextGlow(TBitmap* bmp, const String& text, const TRect& rect, Cardinal format, int shiftFlags,
                   int glowSize, TColor glowColour, TBitmap*& mask);
void PaintTextGlow(TBitmap* bmp, const WideString& text, const TRect& rect, Cardinal format, int shiftFlags,
                   int glowSize, TColor glowColour, TBitmap*& mask);
