#pragma once
// Small drawing routines of the skin painters and window wrappers: solid
// fills and frame strips on device contexts, bevel and dotted frames, the
// layout of a button's glyph and caption, a tiny arrow, small check boxes
// with their system fall-back, the nine-part frame of form borders and the
// key-colour runs of a border mask for window regions. The unit finds the
// system's layered-window calls and measures its check box at start-up.
#include <vector>

#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"
#include "sMaskData.h"

class TBitmap;
class TCanvas;
class TWinControl;
class TsSkinManager;

using TAOR = std::vector<TRect>;

// Whether the system has layered windows (UpdateLayeredWindow was found).
bool LayeredWindowsAvailable();
// For tests: pretend the system has no layered windows (true) or use them.
void HideLayeredWindows(bool hidden);
// Width and height of the system's check box, measured at start-up.
int SystemCheckWidth();
int SystemCheckHeight();

void FillSolidRect(HDC dc, const TRect& r, TColor color);
void FillFrameRect(HDC dc, const TRect& r, int left, int top, int right, int bottom, TColor color);
void CopyFrameStrips(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int borderWidth);
void ExcludeGraphicChildren(HDC dc, TWinControl* control, bool, int dx, int dy);
// r shrinks by the incoming width on every side; width returns 0.
void DrawBevelFrame(HDC dc, TRect& r, TColor color1, TColor color2, int& width);
void DrawDottedFrame(TCanvas* canvas, const TRect& r, TColor colorA, TColor colorB);
// Layouts: 0 glyph left, 1 right, 2 above, 3 below; alignments 0 left,
// 1 right, 2 centre; margin and spacing -1 spread the free space.
void CalcButtonLayout(const TRect& client, const TPoint& glyphSize, const TPoint& textSize, int layout, int alignment,
                      int margin, int spacing, TPoint& glyphPos, TRect& textBounds, Cardinal textFlags);
// Kind 4 points right, 8 down.
void DrawSmallArrow(TCanvas* canvas, TColor color, const TRect& r, int kind);
int SmallCheckBoxWidth(TsSkinManager* manager);
int SmallCheckBoxHeight(TsSkinManager* manager);
// State 0 unchecked, 1 checked, 2 grayed.
void PaintSmallCheckBox(const TRect& r, int state, bool enabled, TBitmap* bmp, const TsBackdrop& backdrop,
                        TsSkinManager* manager);
// Border widths, limits and the like are rectangles of left, top, right
// and bottom values. Side and centre modes: 0 tile, 1 stretch.
void PaintFrameParts(HDC dst, HDC src, const TRect& r, const TRect& sr, const TRect& borders, const TRect& limits,
                     int sideMode, int centreMode, bool fillCentre);
void CollectKeyColorRuns(TAOR& rects, int targetWidth, const TsMaskData& mask, int yOffset, bool bottom);
