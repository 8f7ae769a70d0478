/*
 * Collects the GDI drawing helpers of the skin engine: frame fills and copies, bevels, dotted
 * frames, arrows, button layout, small check boxes and nine-part frame painting. The start
 * function resolves the layered-window entry points and measures the system check box; those
 * values stay in file-level variables that the small query functions read. Check boxes are painted
 * from a skin mask when the manager supplies one and by the system otherwise, and their size
 * functions make the same choice. The frame painter copies corners, sides and centre from a source
 * DC, while the key-colour collector turns transparent border pixels into rectangles for the
 * caller.
 */
#include "sDrawUtils.h"

#include <algorithm>

#include "classlib/controls/Controls.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sGraphUtils.h"
#include "sMaskData.h"
#include "sMaskPaint.h"
#include "sScanLines.h"
#include "sSkinManager.h"

namespace {

using TUpdateLayeredWindow = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
using TSetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

HMODULE user32 = nullptr;
// The entry points resolved at start-up (UpdateLayeredWindowProc and
// SetLayeredWindowAttributesProc): their presence tells whether layered
// windows can be used at all.
TUpdateLayeredWindow updateLayeredWindow = nullptr;
TSetLayeredWindowAttributes setLayeredWindowAttributes = nullptr;
// These sizes stand when the system's check-box bitmap cannot be loaded or measured.
int checkWidth = 13, checkHeight = 13;
bool layeredHidden = false;

void StartDrawUtils()
{
    // A second start without a stop in between skips the load, so the library reference is taken
    // once and released once.
    if (!updateLayeredWindow) {
        user32 = LoadLibraryA("user32.dll");
        if (user32) {
            updateLayeredWindow =
                reinterpret_cast<TUpdateLayeredWindow>(reinterpret_cast<void*>(GetProcAddress(user32, "UpdateLayeredWindow")));
            setLayeredWindowAttributes = reinterpret_cast<TSetLayeredWindowAttributes>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
        }
    }
    if (HBITMAP boxes = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32759))) {
        BITMAP info{};
        if (GetObjectA(boxes, sizeof info, &info)) {
            // The bitmap is a sheet of boxes, four across and three down, so one box is a quarter
            // of its width and a third of its height.
            checkWidth = info.bmWidth / 4;
            checkHeight = info.bmHeight / 3;
        }
        DeleteObject(boxes);
    }
}

void StopDrawUtils()
{
    // The pointers are cleared along with the library they point into, so LayeredWindowsAvailable
    // answers false after the stop.
    updateLayeredWindow = nullptr;
    setLayeredWindowAttributes = nullptr;
    if (user32)
        FreeLibrary(user32);
    user32 = nullptr;
}

const TUnitRegistration registration("sDrawUtils", urSkin, &StartDrawUtils, &StopDrawUtils);

// Keeps a DC's state and selects a brush for one fill; both undone on every path.
class SolidBrush {
public:
    // ColorToRGB resolves system colour constants first, because CreateSolidBrush needs a real RGB
    // value.
    SolidBrush(HDC dc, TColor color) : dc_(dc), saved_(SaveDC(dc)), brush_(CreateSolidBrush(ColorToRGB(color))) {}
    ~SolidBrush()
    {
        RestoreDC(dc_, saved_);
        DeleteObject(brush_);
    }
    void Fill(const TRect& r) const
    {
        const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
        // An empty or inverted rectangle paints nothing, so callers can pass computed strips
        // without checking them.
        if (r.Right > r.Left && r.Bottom > r.Top)
            FillRect(dc_, &rc, brush_);
    }

private:
    HDC dc_;
    int saved_;
    HBRUSH brush_;
};

// The result points into the manager's own Masks, so the caller must not free it or keep it past a
// change of skin. Null means there is no usable mask, and callers then fall back to the system's
// look.
const TsMaskData* GlobalMask(TsSkinManager* manager, Integer index)
{
    return manager && manager->Active() && manager->IsValidImgIndex(index) ? &manager->Masks[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

} // namespace

// HideLayeredWindows(true) makes this answer false even though the entry point was found; passing
// false brings the real answer back.
bool LayeredWindowsAvailable() { return updateLayeredWindow != nullptr && !layeredHidden; }
void HideLayeredWindows(bool hidden) { layeredHidden = hidden; }
int SystemCheckWidth() { return checkWidth; }
int SystemCheckHeight() { return checkHeight; }

void FillSolidRect(HDC dc, const TRect& r, TColor color) { SolidBrush(dc, color).Fill(r); }

// The four strips meet without overlapping: the top takes the full width, the left runs from below
// it to the bottom edge, the bottom starts after the left, and the right fills what remains
// between top and bottom.
void FillFrameRect(HDC dc, const TRect& r, int left, int top, int right, int bottom, TColor color)
{
    const SolidBrush brush(dc, color);
    brush.Fill(TRect{r.Left, r.Top, r.Right, r.Top + top});
    brush.Fill(TRect{r.Left, r.Top + top, r.Left + left, r.Bottom});
    brush.Fill(TRect{r.Left + left, r.Bottom - bottom, r.Right, r.Bottom});
    brush.Fill(TRect{r.Right - right, r.Top + top, r.Right, r.Bottom - bottom});
}

void CopyFrameStrips(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int bw)
{
    // The strip width is held to the rectangle's smaller side, so no strip reaches outside it; a
    // zero or negative width copies nothing.
    const int b = std::max(0, std::min({bw, width, height}));
    if (b == 0)
        return;
    // The side strips cover only the rows between top and bottom. With height 10 and b 4 that is 2
    // rows; with height 5 the top and bottom already overlap and mid is 0.
    const int mid = std::max(0, height - 2 * b);
    BitBlt(dst, x, y, width, b, src, sx, sy, SRCCOPY);                                     // top
    BitBlt(dst, x, y + height - b, width, b, src, sx, sy + height - b, SRCCOPY);           // bottom
    BitBlt(dst, x, y + b, b, mid, src, sx, sy + b, SRCCOPY);                               // left
    BitBlt(dst, x + width - b, y + b, b, mid, src, sx + width - b, sy + b, SRCCOPY);       // right
}

// Cuts visible non-windowed children out of the DC's clip region, with dx and dy as the control's
// origin in that DC. The clipping stays in force afterwards, so a caller that goes on using the DC
// must save and restore it. The bool argument has no effect.
void ExcludeGraphicChildren(HDC dc, TWinControl* control, bool, int dx, int dy)
{
    if (!control)
        return;
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        if (dynamic_cast<TWinControl*>(child) || !child->Visible())
            continue;
        ExcludeClipRect(dc, dx + child->Left(), dy + child->Top(), dx + child->Left() + child->Width(),
                        dy + child->Top() + child->Height());
    }
}

// Draws width nested one-pixel rings and hands back what is left: r comes back shrunk by width on
// each side and width comes back as 0. For example, r 0,0,10,10 with width 2 returns as 2,2,8,8.
void DrawBevelFrame(HDC dc, TRect& r, TColor color1, TColor color2, int& width)
{
    HPEN pen1 = CreatePen(PS_SOLID, 1, ColorToRGB(color1));
    HPEN pen2 = CreatePen(PS_SOLID, 1, static_cast<COLORREF>(color2));
    HGDIOBJ oldPen = SelectObject(dc, pen1);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    // Right and bottom are exclusive in a TRect, while the lines are drawn on the coordinates
    // given, so both move in by one pixel here and are moved back after the loop.
    r.Bottom -= 1;
    r.Right -= 1;
    while (width > 0) {
        --width;
        const POINT first[3] = {{r.Left, r.Bottom}, {r.Left, r.Top}, {r.Right, r.Top}};
        SelectObject(dc, pen1);
        Polyline(dc, first, 3);
        // Polyline leaves out its last point, so this line runs on to Left - 1 to paint the
        // bottom-left corner. It also starts on the top-right corner, which the first line left
        // out.
        const POINT second[3] = {{r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left - 1, r.Bottom}};
        SelectObject(dc, pen2);
        Polyline(dc, second, 3);
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    r.Bottom += 1;
    r.Right += 1;
    // A pen must not be selected in a DC when it is deleted, so the old objects go back in first.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen1);
    DeleteObject(pen2);
}

// Dots repeat every three pixels: one in colorB, then one left as it was, then one in colorA. With
// Left 10, colorB lands on 10, 13 and 16, colorA on 12 and 15, while 11 and 14 keep the
// background.
void DrawDottedFrame(TCanvas* canvas, const TRect& rect, TColor colorA, TColor colorB)
{
    HDC dc = canvas->Handle();
    const COLORREF a = ColorToRGB(colorA), b = ColorToRGB(colorB);
    const int w = rect.Width(), k = rect.Height() / 3;
    const TRect r{rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1};
    for (int i = 0; i <= w / 3; ++i) {
        const int x = r.Left + 3 * i;
        SetPixel(dc, x, r.Top, b);
        SetPixel(dc, x, r.Bottom, b);
        SetPixel(dc, x - 1, r.Top, a);
        SetPixel(dc, x - 1, r.Bottom, a);
    }
    for (int j = 0; j <= k; ++j) {
        const int y = r.Top + 3 * j;
        SetPixel(dc, r.Left, y, b);
        SetPixel(dc, r.Right, y, b);
        SetPixel(dc, r.Left, y - 1, a);
        SetPixel(dc, r.Right, y - 1, a);
    }
}

// Places a glyph of size g and a text of size t in client. Layout 0 puts the glyph left of the
// text, 1 right, 2 above and anything else below. Alignment 0 packs the pair to the left, 1 to the
// right and other values centre it, but only for layouts 0 and 1. Positions are worked out from a
// zero origin and moved by client's corner at the end.
void CalcButtonLayout(const TRect& client, const TPoint& g, const TPoint& t, int layout, int alignment, int margin,
                      int spacing, TPoint& glyphPos, TRect& textBounds, Cardinal textFlags)
{
    const int w = client.Width(), h = client.Height();
    // Flag value 2 mirrors the side-by-side layouts, swapping 0 and 1; the stacked ones are
    // untouched.
    if ((textFlags & 2) && layout < 2)
        layout = 1 - layout;
    textBounds = TRect{0, 0, t.X, t.Y};
    int tx = 0, ty = 0;
    // The axis across the layout direction is settled here by centring; the switch below sets the
    // other one.
    if (layout >= 2) {
        glyphPos.X = (w - g.X + 1) / 2;
        tx = (w + 1 - t.X) / 2;
    } else {
        glyphPos.Y = (h - g.Y + 1) / 2;
        ty = (h + 1 - t.Y) / 2;
    }
    // With only a text or only a glyph there is nothing to separate. This also replaces a negative
    // spacing, so the automatic spacing below applies only when both are present.
    if (t.X == 0 || g.X == 0)
        spacing = 0;
    // From here the sizes along the layout direction stand for both cases, width for side by side
    // and height for stacked.
    const bool across = layout < 2;
    const int client1 = across ? w : h, glyph1 = across ? g.X : g.Y, text1 = across ? t.X : t.Y;
    if (margin == -1) {
        if (spacing < 0) {
            // Margin -1 with negative spacing shares the free room equally among the two ends and
            // the gap. A client of 100 with a glyph of 16 and a text of 54 leaves 30, so margin
            // and spacing are both 10.
            spacing = (client1 - (glyph1 + text1)) / 3;
            margin = spacing;
        } else {
            // With alignment 2 the margin is half the free room, rounded up: client 100, glyph 16,
            // text 40 and spacing 4 give 41 / 2 = 20. Other alignments get a fixed 2.
            margin = alignment == 2 ? (client1 - (glyph1 + text1 + spacing) + 1) / 2 : 2;
        }
    } else if (spacing < 0) {
        const int total = across ? w - margin - g.X : h - margin - g.Y;
        // With a fixed margin and negative spacing, the text is centred in the room left after the
        // glyph.
        spacing = (total - text1) / 2;
    }
    switch (layout) {
    case 0:
        if (alignment == 0) {
            glyphPos.X = margin;
            tx = margin + g.X + spacing;
            // A long text is cut to the room after the glyph. With a client from 0 to 100, margin
            // 2, glyph 16 and spacing 4, the text starts at 22 and a width of 90 becomes 76.
            textBounds.Right = std::min(t.X, client.Right - margin - tx);
        } else if (alignment == 1) {
            tx = w - margin - t.X;
            glyphPos.X = tx - spacing - g.X;
        } else {
            // The glyph never starts before the margin, even when the pair is wider than the
            // client.
            glyphPos.X = std::max((w - t.X - spacing - g.X) / 2, margin);
            tx = spacing + glyphPos.X + g.X;
        }
        break;
    case 1:
        if (alignment == 0) {
            glyphPos.X = margin + t.X + spacing;
            tx = margin;
        } else if (alignment == 1) {
            glyphPos.X = w - margin - g.X;
            tx = glyphPos.X - spacing - t.X;
        } else {
            tx = (w - t.X - spacing - g.X) / 2;
            glyphPos.X = spacing + tx + t.X;
        }
        break;
    case 2:
        glyphPos.Y = (h - g.Y - spacing - t.Y) / 2;
        ty = glyphPos.Y + g.Y + spacing;
        break;
    default:
        // Mirrors the layout above, measured from the bottom. With height 60, glyph 16, spacing 4
        // and text 20, the glyph starts at 34 and the text at 10.
        glyphPos.Y = h - (h - g.Y - spacing - t.Y) / 2 - g.Y;
        ty = glyphPos.Y - spacing - t.Y;
        break;
    }
    glyphPos.X += client.Left;
    glyphPos.Y += client.Top;
    textBounds = TRect{textBounds.Left + tx + client.Left, textBounds.Top + ty + client.Top,
                       textBounds.Right + tx + client.Left, textBounds.Bottom + ty + client.Top};
}

// Kind 4 fills a triangle pointing right and kind 8 one pointing down; other kinds draw nothing.
void DrawSmallArrow(TCanvas* canvas, TColor color, const TRect& r, int kind)
{
    HDC dc = canvas->Handle();
    const COLORREF c = ColorToRGB(color);
    const int w = r.Width(), h = r.Height();
    if (kind == 4) {
        const int x0 = r.Left + (w - 3) / 2, y0 = r.Top + (h - 6) / 2;
        // Each column loses a pixel at both ends, so the four columns are 7, 5, 3 and 1 pixels
        // high.
        for (int i = 0; i <= 3; ++i)
            for (int y = y0 + i; y <= y0 + 6 - i; ++y)
                SetPixel(dc, x0 + i, y, c);
    } else if (kind == 8) {
        const int x0 = r.Left + (w - 6) / 2 - 1, y0 = r.Top + (h - 3) / 2 - 1;
        // The four rows are 8, 6, 4 and 2 pixels wide.
        for (int j = 0; j <= 3; ++j)
            for (int x = x0 + j; x <= x0 + 7 - j; ++x)
                SetPixel(dc, x, y0 + j, c);
    }
}

// Measured on the checked mask whatever the state to be painted, so the box keeps one size when
// its state changes. SmallCheckBoxHeight uses the same mask and the same system fallback.
int SmallCheckBoxWidth(TsSkinManager* manager)
{
    const TsMaskData* mask = manager ? GlobalMask(manager, manager->WellKnownIndexes.MskGlobalInfoSmallChecked) : nullptr;
    return mask ? MaskFrameWidth(*mask) + 2 : checkWidth;
}

int SmallCheckBoxHeight(TsSkinManager* manager)
{
    const TsMaskData* mask = manager ? GlobalMask(manager, manager->WellKnownIndexes.MskGlobalInfoSmallChecked) : nullptr;
    return mask ? MaskStateHeight(*mask) : checkHeight;
}

void PaintSmallCheckBox(const TRect& r, int state, bool enabled, TBitmap* bmp, const TsBackdrop& backdrop,
                        TsSkinManager* manager)
{
    if (!bmp)
        return;
    const TsMaskData* mask = nullptr;
    if (manager) {
        const TsWellKnownIndexes& k = manager->WellKnownIndexes;
        const Integer index = state == 0 ? k.MskGlobalInfoSmallUnchecked
                              : state == 1 ? k.MskGlobalInfoSmallChecked
                              : state == 2 ? k.MskGlobalInfoSmallGrayed
                                           : -1;
        // A state outside 0 to 2 asks for index -1. Whenever no mask comes back, the system's box
        // below is drawn instead.
        mask = GlobalMask(manager, index);
    }
    const int w = SmallCheckBoxWidth(manager), h = SmallCheckBoxHeight(manager);
    if (mask) {
        DrawMaskGlyph(bmp, TPoint{r.Left + (r.Width() - w) / 2, (r.Height() - h) / 2}, 0, backdrop, *mask,
                      enabled ? 1 : 2);
        return;
    }
    HDC dc = bmp->Canvas()->Handle();
    // The background goes in before the box. Without a ready backdrop bitmap, the backdrop's fill
    // colour is used.
    if (backdrop.Ready && backdrop.Bmp)
        BitBlt(dc, 0, 0, w + 2, r.Height(), backdrop.Bmp->Canvas()->Handle(), backdrop.X + r.Left + 1,
               backdrop.Y + r.Top + 1, SRCCOPY);
    else
        FillSolidRect(dc, TRect{0, 0, w + 2, r.Height()}, backdrop.FillColor);
    const int bx = (r.Width() - w) / 2, by = (r.Height() - h) / 2;
    RECT box{bx, by, bx + w, by + h};
    UINT flags = DFCS_BUTTONCHECK;
    if (state == 1)
        flags |= DFCS_CHECKED;
    else if (state == 2)
        flags |= DFCS_CHECKED | DFCS_BUTTON3STATE;
    if (!enabled)
        flags |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, flags);
}

// Paints a frame from the sr area of s into r of d. bd gives the border widths that split the
// source into nine parts, and lm limits how much of each border is painted. Mode 0 tiles and 1
// stretches, for sides and centre separately; other modes leave that part unpainted.
void PaintFrameParts(HDC d, HDC s, const TRect& r, const TRect& sr, const TRect& bd, const TRect& lm, int sideMode,
                     int centreMode, bool fillCentre)
{
    // This mode drops surplus pixels when shrinking and does not blend, so stretching brings in no
    // colours that the source lacks.
    SetStretchBltMode(d, COLORONCOLOR);
    // The painted thickness of each side: the border width, or the limit when that is smaller.
    const int l = std::min(bd.Left, lm.Left), t = std::min(bd.Top, lm.Top), rr = std::min(bd.Right, lm.Right),
              b = std::min(bd.Bottom, lm.Bottom);
    const int cw = std::max(0, sr.Width() - bd.Right - bd.Left), ch = std::max(0, sr.Height() - bd.Bottom - bd.Top);
    // A block w x h at (x, y) from the same place relative to sr.
    auto block = [&](int x, int y, int w, int h, int sx, int sy) {
        if (w > 0 && h > 0)
            BitBlt(d, x, y, w, h, s, sx, sy, SRCCOPY);
    };
    // Each corner is painted as an L of two blocks, so its inner part stays untouched when the
    // limits are below the border widths. With borders of 8 and limits of 3, this corner gets an 8
    // x 3 strip and a 3 x 5 strip below it, leaving 5 x 5 as it was.
    block(r.Left, r.Top, bd.Left, t, sr.Left, sr.Top);
    if (t < bd.Top)
        block(r.Left, r.Top + t, l, bd.Top - t, sr.Left, sr.Top + t);
    block(r.Left, r.Bottom - b, bd.Left, b, sr.Left, sr.Bottom - b);
    if (b < bd.Bottom)
        block(r.Left, r.Bottom - bd.Bottom, l, bd.Bottom - b, sr.Left, sr.Bottom - bd.Bottom);
    block(r.Right - bd.Right, r.Top, bd.Right, t, sr.Right - bd.Right, sr.Top);
    if (t < bd.Top)
        block(r.Right - rr, r.Top + t, rr, bd.Top - t, sr.Right - rr, sr.Top + t);
    block(r.Right - bd.Right, r.Bottom - b, bd.Right, b, sr.Right - bd.Right, sr.Bottom - b);
    if (b < bd.Bottom)
        block(r.Right - rr, r.Bottom - bd.Bottom, rr, bd.Bottom - b, sr.Right - rr, sr.Bottom - bd.Bottom);

    // A side strip: tiled along its length (the last piece cut) or stretched.
    auto side = [&](bool vertical, int x, int y, int across, int length, int sx, int sy, int piece) {
        // Besides skipping empty strips, this keeps piece above zero, without which the tiling
        // loop would never advance.
        if (across <= 0 || length <= 0 || piece <= 0)
            return;
        if (sideMode == 1) {
            vertical ? StretchBlt(d, x, y, across, length, s, sx, sy, across, piece, SRCCOPY)
                     : StretchBlt(d, x, y, length, across, s, sx, sy, piece, across, SRCCOPY);
        } else if (sideMode == 0) {
            // A length of 25 with a piece of 10 is painted as 10, 10 and 5.
            for (int at = 0; at < length; at += piece) {
                const int n = std::min(piece, length - at);
                vertical ? BitBlt(d, x, y + at, across, n, s, sx, sy, SRCCOPY) : BitBlt(d, x + at, y, n, across, s, sx, sy, SRCCOPY);
            }
        }
    };
    // Both turn negative when r is smaller than its two borders together; the sides and the centre
    // are then skipped.
    const int sideHeight = r.Height() - bd.Top - bd.Bottom, sideWidth = r.Width() - bd.Left - bd.Right;
    if (ch > 0) {
        side(true, r.Left, r.Top + bd.Top, l, sideHeight, sr.Left, sr.Top + bd.Top, ch);
        side(true, r.Right - rr, r.Top + bd.Top, rr, sideHeight, sr.Right - rr, sr.Top + bd.Top, ch);
    }
    if (cw > 0) {
        side(false, r.Left + bd.Left, r.Top, t, sideWidth, sr.Left + bd.Left, sr.Top, cw);
        side(false, r.Left + bd.Left, r.Bottom - b, b, sideWidth, sr.Left + bd.Left, sr.Bottom - b, cw);
    }
    // The centre begins at the full border widths, not at the limits, so any band between a
    // limited side and the centre keeps what the target already had.
    if (!fillCentre || sideWidth <= 0 || sideHeight <= 0)
        return;
    if (centreMode == 1) {
        StretchBlt(d, r.Left + bd.Left, r.Top + bd.Top, sideWidth, sideHeight, s, sr.Left + bd.Left, sr.Top + bd.Top, cw,
                   ch, SRCCOPY);
    } else if (centreMode == 0 && cw > 0 && ch > 0) {
        for (int y = 0; y < sideHeight; y += ch)
            for (int x = 0; x < sideWidth; x += cw)
                BitBlt(d, r.Left + bd.Left + x, r.Top + bd.Top + y, std::min(cw, sideWidth - x), std::min(ch, sideHeight - y),
                       s, sr.Left + bd.Left, sr.Top + bd.Top, SRCCOPY);
    }
}

// Appends one-pixel-high rectangles for the key-coloured runs in the left and right borders of the
// mask's top or bottom rows. Existing entries in rects are kept. Columns are relative to a target
// starting at 0, and rows start at yOffset.
void CollectKeyColorRuns(TAOR& rects, int targetWidth, const TsMaskData& mask, int yOffset, bool bottom)
{
    TBitmap* src = mask.Manager ? MaskSource(mask) : nullptr;
    // Pixels are compared as 32-bit values, so other formats are turned away, and a positive
    // ImageCount is needed for the division below.
    if (!src || src->PixelFormat() != pf32bit || mask.ImageCount <= 0)
        return;
    const int n = bottom ? mask.WB : mask.WT;
    // For the bottom, this is the first of the last WB rows of the first state.
    const int top = mask.R.Top + (bottom ? MaskStateHeight(mask) - mask.WB : 0);
    if (top < 0 || top + n > src->Height())
        return;
    const int frameWidth = mask.R.Width() / mask.ImageCount;
    const TScanLines rows(src);
    // Runs of key pixels in columns [from, from + count) of source row y,
    // target columns shifted by shift.
    auto runs = [&](int y, int from, int count, int shift, int row) {
        int start = -1;
        // Goes one column past the end, where key is false without reading a pixel, so a run that
        // touches the last column is still closed. With from 0, count 4 and key pixels at 2 and 3,
        // the run closes at x = 4 and spans 2 to 4, right edge exclusive.
        for (int x = from; x <= from + count; ++x) {
            const bool key = x < from + count && x >= 0 && x < src->Width() && rows[y][x] == KeyPixel;
            if (key && start < 0)
                start = x;
            if (!key && start >= 0) {
                rects.push_back(TRect{start + shift, yOffset + row, x + shift, yOffset + row + 1});
                start = -1;
            }
        }
    };
    const int frameStart = mask.R.Left;
    for (int row = 0; row < n; ++row) {
        const int y = top + row;
        runs(y, mask.R.Left, mask.WL, -mask.R.Left, row);
        // The shift lines up the frame's right edge with the target's. A frame 20 wide at column
        // 40 and a target of 100 give a shift of 40, so with WR 5 the source columns 55 to 59 land
        // on 95 to 99.
        runs(y, frameStart + frameWidth - mask.WR, mask.WR, targetWidth - frameWidth - frameStart, row);
    }
}
