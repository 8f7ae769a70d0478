// Up-down controls and track bars painted from the skin.
#include "vxSpinWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sResample.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "vxPaintUtils.h"

#include <commctrl.h>

namespace {

// The arrows' glyphs come from the skin the spin is painted with: its own
// manager's, the default one only when it has none, so that a spin under a
// second manager does not mix two skins.
TsSkinManager* ManagerOf(TsCommonData* data)
{
    // A null skin link is allowed and leads to DefaultManager, which may be null too: a caller
    // must test the result or, like the track bar's part painters, run only after such a test.
    TsSkinManager* m = data ? data->GetSkinManager() : nullptr;
    return m ? m : DefaultManager;
}

using vxpaint::CursorInside;
using vxpaint::MaskFrame;

} // namespace

// --- Up-down controls -----------------------------------------------------------------

bool TvxSpinWnd::IsVertical() const { return (GetWindowLongA(Handle, GWL_STYLE) & UDS_HORZ) == 0; }

// Presses go to the control first and are then drawn at once, since RDW_UPDATENOW sends WM_PAINT
// before RedrawWindow returns. Without an active skin, messages go to the base handler untouched.
void TvxSpinWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !vxpaint::SkinActive(SkinData)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    constexpr unsigned redraw = RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME;
    switch (m.Msg) {
    case WM_PAINT:
        PaintSpin(m);
        m.Result = 0;
        return;
    // Swallowed, because WM_PAINT draws the whole control from the cache; passed on, the control's
    // own background or border could flash up before it.
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        m.Result = 0;
        return;
    case WM_LBUTTONDOWN:
        // Set before the message is passed on, so that a paint sent while the control handles the
        // press already shows the button down.
        ButtonDown = true;
        TvxMainWnd::HandleMessage(m);
        RedrawWindow(Handle, nullptr, nullptr, redraw);
        return;
    case WM_LBUTTONUP:
        ButtonDown = false;
        TvxMainWnd::HandleMessage(m);
        RedrawWindow(Handle, nullptr, nullptr, redraw);
        return;
    // The second press of a fast pair arrives as this message instead of WM_LBUTTONDOWN. The flag
    // is up just for the immediate redraw, which has finished when the next line clears it.
    case WM_LBUTTONDBLCLK:
        TvxMainWnd::HandleMessage(m);
        ButtonDown = true;
        RedrawWindow(Handle, nullptr, nullptr, redraw);
        ButtonDown = false;
        return;
    case WM_MOUSELEAVE:
        InvalidateRect(Handle, nullptr, false);
        break;
    case WM_MOUSEMOVE: {
        TvxMainWnd::HandleMessage(m);
        // Destroyed is tested again because the control's handling of the move has run in between.
        if (Destroyed || !DefaultManager || DefaultManager->ComponentState().Contains(csDesigning) ||
            !IsWindowEnabled(Handle))
            return;
        ReadChildWindowBounds(Handle, this);
        // A spin that is already hot is redrawn on each move, as the cursor may have gone from one
        // arrow to the other without leaving the window. Otherwise it is made the active control
        // first.
        if (CursorInside(BoundsRect)) {
            if (DefaultManager->HotWindow == Handle)
                RedrawWindow(Handle, nullptr, nullptr, redraw);
            else
                DefaultManager->SetActiveControl(Handle);
        } else if (DefaultManager->HotWindow == Handle) {
            // Done only while this window is the hot one, so that a move seen here does not clear
            // another control's hot state.
            DefaultManager->SetActiveControl(nullptr);
        }
        return;
    }
    default:
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_MOUSELEAVE)
            RedrawWindow(Handle, nullptr, nullptr, redraw);
        break;
    }
    TvxMainWnd::HandleMessage(m);
}

void TvxSpinWnd::ButtonRects(TRect& first, TRect& second) const
{
    // An odd size gives both buttons the middle line: with Height 21 the first covers rows 0 to 10
    // and the second rows 10 to 20. PrepareCache paints the second one later, so row 10 ends up
    // with its pixels. LeftOffset counts for the vertical form only.
    if (IsVertical()) {
        first = TRect(LeftOffset, 0, Width, (Height + 1) / 2);
        second = TRect(LeftOffset, Height / 2, Width, Height);
    } else {
        first = TRect(0, 0, (Width + 1) / 2, Height);
        second = TRect(Width / 2, 0, Width, Height);
    }
}

void TvxSpinWnd::PaintSpin(TMessage& m)
{
    ReadChildWindowBounds(Handle, this);
    // Both states start at 0 and at most one is raised below: 1 when the cursor is over that
    // button, 2 when the mouse button is down as well.
    FirstButtonState = SecondButtonState = 0;
    POINT p{};
    GetCursorPos(&p);
    if (CursorInside(BoundsRect)) {
        const int pressed = 1 + (ButtonDown ? 1 : 0);
        // Measured from the far edge so that the middle line goes to the first button: with Height
        // 21 the limit is Bottom - 10, which leaves the upper 11 rows to the first, as many as
        // ButtonRects gives it.
        const bool first = IsVertical() ? p.y < BoundsRect.Bottom - Height / 2 : p.x < BoundsRect.Right - Width / 2;
        (first ? FirstButtonState : SecondButtonState) = pressed;
    }
    PAINTSTRUCT ps{};
    // Called even when painting is suspended: it validates the update region, and without that
    // Windows would go on sending WM_PAINT.
    BeginPaint(Handle, &ps);
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow) {
        // A device context passed in WParam belongs to the sender and is not released below. One
        // from GetDC covers the whole client area, not just the update region that BeginPaint
        // clips to.
        HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
        SkinData->BackgroundChanged = true;
        PrepareCache();
        HDC cache = SkinData->CacheBitmap->Canvas()->Handle();
        if (IsVertical())
            BitBlt(dc, LeftOffset, 0, Width - LeftOffset, Height, cache, LeftOffset, 0, SRCCOPY);
        else
            BitBlt(dc, 0, 0, Width, Height, cache, 0, 0, SRCCOPY);
        if (!m.WParam)
            ReleaseDC(Handle, dc);
    }
    EndPaint(Handle, &ps);
}

void TvxSpinWnd::PrepareCache()
{
    // A section the skin does not know has a negative index. "BUTTON" is then set on the link
    // itself, so it stays in force for later paints too.
    TsSkinManager* m = ManagerOf(SkinData);
    if (m && m->GetSkinIndex(SkinData->SkinSection()) < 0)
        SkinData->SetSkinSection("BUTTON");
    TRect rects[2];
    ButtonRects(rects[0], rects[1]);
    // Stays empty for a window without a parent; otherwise it describes what lies behind the
    // control, for the parts of the section that let it through.
    TsBackdrop backdrop = EmptyBackdrop;
    if (ParentHandle) {
        TsBackdropQuery query;
        QueryWindowBackdrop(query, ParentHandle, false);
        BackdropFromQuery(query, backdrop);
    }
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (cache->Width() != Width || cache->Height() != Height)
        cache->SetSize(Width, Height);
    const bool vertical = IsVertical();
    const TsWellKnownIndexes* k = m ? &m->WellKnownIndexes : nullptr;
    // Without a manager both indexes are -1, meaning no glyph, and the buttons are painted without
    // arrows.
    const int glyphs[2] = {k ? (vertical ? k->MskScrollBtnTopGlyphMask : k->MskScrollBtnLeftGlyphMask) : -1,
                           k ? (vertical ? k->MskScrollBtnBottomGlyphMask : k->MskScrollBtnRightGlyphMask) : -1};
    const int states[2] = {FirstButtonState, SecondButtonState};
    for (int i = 0; i < 2; ++i) {
        const TRect& r = rects[i];
        // A vertical control no wider than LeftOffset, or one of zero size, gives empty
        // rectangles, which are left out.
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        // The position passed is the button's place in the parent, not in the spin, so that the
        // backdrop lines up with the surroundings: a spin at X 100 with a button at Left 9 gives
        // 109.
        PaintControlSection(SkinData, backdrop, states[i], r, TPoint(PosInParent.X + r.Left, PosInParent.Y + r.Top),
                            cache, true);
        int gw = 0, gh = 0;
        // Comes after the section because the cache itself serves as backdrop: the arrow blends
        // with the button face just painted. It is centred, so a glyph 7 wide on a button 17 wide
        // starts 5 pixels in.
        if (MaskFrame(m, glyphs[i], gw, gh))
            DrawMaskGlyph(cache, TPoint(r.Left + (r.Width() - gw) / 2, r.Top + (r.Height() - gh) / 2), states[i],
                          MakeBackdrop(cache, 0, 0), m->Masks[glyphs[i]], 1);
    }
}

// --- Track bars -------------------------------------------------------------------------

bool TvxTrackWnd::IsVertical() const { return (GetWindowLongA(Handle, GWL_STYLE) & TBS_VERT) != 0; }

int TvxTrackWnd::TickSide() const
{
    // TBS_BOTH is tested first and so wins if TBS_TOP is set as well. TBS_LEFT has the same value
    // as TBS_TOP, which makes the one test serve both orientations.
    const LONG style = GetWindowLongA(Handle, GWL_STYLE);
    return (style & TBS_BOTH) ? 2 : (style & TBS_TOP) ? 1 : 0;
}

bool TvxTrackWnd::HasTicks() const { return (GetWindowLongA(Handle, GWL_STYLE) & TBS_NOTICKS) == 0; }

// The control's count includes the marks at both ends; TickPositions relies on this when it
// divides by one less than the count.
int TvxTrackWnd::TickCount() const { return static_cast<int>(SendMessageA(Handle, TBM_GETNUMTICS, 0, 0)); }

TRect TvxTrackWnd::ChannelRect() const
{
    RECT r{0, 0, 1, 1};
    SendMessageA(Handle, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&r));
    // The control reports the channel of a vertical bar as if the bar were horizontal, so the axes
    // are swapped: left 10, top 8, right 90, bottom 12 becomes left 8, top 10, right 12, bottom
    // 90. ThumbRect needs no swap, since that message answers in real client coordinates.
    if (IsVertical())
        return TRect(r.top, r.left, r.bottom, r.right);
    return TRect(r.left, r.top, r.right, r.bottom);
}

TRect TvxTrackWnd::ThumbRect() const
{
    RECT r{0, 0, 1, 1};
    SendMessageA(Handle, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

void TvxTrackWnd::HandleMessage(TMessage& m)
{
    if (!Destroyed && vxpaint::SkinActive(SkinData)) {
        switch (m.Msg) {
        case WM_PAINT:
            PaintTrackBar(m);
            return;
        case WM_ERASEBKGND:
        case WM_NCPAINT:
            return;
        // Any left press in the window sets it, on the channel as well as on the thumb. The
        // message still goes to the control, which does the dragging; no redraw is asked for here.
        case WM_LBUTTONDOWN:
            ThumbPressed = true;
            break;
        case WM_LBUTTONUP:
            ThumbPressed = false;
            break;
        default:
            break;
        }
    }
    TvxMainWnd::HandleMessage(m);
}

void TvxTrackWnd::PaintTrackBar(TMessage& m)
{
    ReadChildWindowBounds(Handle, this);
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    // Declared before the release guard below, so it runs last: the device context is released
    // first, then the paint ends, on every way out.
    const TScopeExit endPaint([&] { EndPaint(Handle, &ps); });
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow) {
        // The check-mask lookup of the painters reads it.
        LastWindowStyle = static_cast<std::uint32_t>(GetWindowLongPtrA(Handle, GWL_STYLE));
        ReadChildWindowBounds(Handle, this);
        // A hidden window is painted only into a device context the sender supplies.
        if (IsWindowVisible(Handle) || m.WParam) {
            HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
            const TScopeExit release([&] {
                if (!m.WParam)
                    ReleaseDC(Handle, dc);
            });
            PrepareCache();
            BitBlt(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
    }
}

void TvxTrackWnd::PrepareCache()
{
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    if (cache->Width() != Width || cache->Height() != Height)
        cache->SetSize(Width, Height);
    PaintTrack();
}

// Builds the picture back to front in the cache: background, channel with ticks, thumb, and last
// the fading of a disabled bar, which has to cover all the parts.
void TvxTrackWnd::PaintTrack()
{
    TsBackdrop backdrop;
    GetWindowParentBackdrop(Handle, backdrop);
    TBitmap* cache = SkinData->CacheBitmap;
    PaintControlSection(SkinData, backdrop, ThumbPressed ? 1 : 0, TRect(0, 0, Width, Height), PosInParent, cache,
                        true);
    TsSkinManager* m = ManagerOf(SkinData);
    TrackSectionIndex = m ? m->GetSkinIndex("TRACKBAR") : -1;
    // Leaves just the background when the skin has no such section. The part painters use the
    // manager without testing it and depend on this return, as a null manager also gives -1.
    if (TrackSectionIndex < 0)
        return;
    PaintChannel();
    PaintThumb();
    if (!IsWindowEnabled(Handle))
        vxpaint::BlendTowardsBackdrop(cache, backdrop, PosInParent, Width, Height);
}

void TvxTrackWnd::PaintChannel()
{
    TsSkinManager* m = ManagerOf(SkinData);
    TRect c = ChannelRect();
    const int mask = m->GetMaskIndex(TrackSectionIndex, "TRACKBAR", "SLIDERCHANNEL");
    int w = 0, h = 0;
    // Only the thickness is taken from the mask; the length stays the control's. For a horizontal
    // channel from 20 to 30 and a mask 4 high, Top becomes 23 and Bottom 26. Without a mask no
    // channel is drawn, but the ticks still are.
    if (MaskFrame(m, mask, w, h)) {
        TBitmap* cache = SkinData->CacheBitmap;
        if (IsVertical()) {
            c.Left += (c.Width() - w + 1) / 2;
            c.Right = c.Left + w - 1;
        } else {
            c.Top += (c.Height() - h + 1) / 2;
            c.Bottom = c.Top + h - 1;
        }
        PaintMaskRect(cache, c, false, m, true, SkinData->IsHot() ? 1 : 0, m->Masks[mask], MakeBackdrop(cache, 0, 0));
    }
    if (IsVertical())
        PaintTicksVert();
    else
        PaintTicksHorz();
}

void TvxTrackWnd::TickPositions(std::vector<TPoint>& points)
{
    points.clear();
    const int n = TickCount();
    if (n <= 0)
        return;
    const TRect c = ChannelRect(), t = ThumbRect();
    const bool vertical = IsVertical();
    // The thumb's centre travels the channel's length less one thumb. With a channel from 10 to
    // 110, a thumb 10 wide and 11 ticks, the span is 90 and the step 9, so the marks stand at 15,
    // 24 and so on up to 105, where the centre stops.
    const int span = vertical ? c.Height() - t.Height() : c.Width() - t.Width();
    // One tick has no distance to the next: it stands at the start.
    TickStep = n > 1 ? static_cast<double>(span) / (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        const int at = static_cast<int>(std::nearbyint(i * TickStep + (vertical ? c.Top + t.Height() / 2
                                                                                : c.Left + t.Width() / 2)));
        // The coordinate across the channel is left at 0; the tick painters put in their own.
        points.push_back(vertical ? TPoint(0, at) : TPoint(at, 0));
    }
}

void TvxTrackWnd::PaintTicksHorz()
{
    if (!HasTicks())
        return;
    const TRect c = ChannelRect(), t = ThumbRect();
    // Half of what the thumb has over the channel, plus 2, so that the marks clear the thumb. A
    // thumb 21 high on a channel 4 high gives 10: the lower marks start 10 below the channel, the
    // upper ones 14 above it, as they are TickLength long.
    const int g = (t.Height() - c.Height()) / 2 + 2;
    std::vector<TPoint> points;
    TickPositions(points);
    const int side = TickSide();
    for (const TPoint& p : points) {
        if (side == 1 || side == 2)
            PaintTick(TPoint(p.X, c.Top - g - TickLength), true);
        if (side == 0 || side == 2)
            PaintTick(TPoint(p.X, c.Bottom + g), true);
    }
}

void TvxTrackWnd::PaintTicksVert()
{
    if (!HasTicks())
        return;
    const TRect c = ChannelRect(), t = ThumbRect();
    // The horizontal rule with the axes swapped: the thumb's width counts here, and side 1 means
    // the left.
    const int g = (t.Width() - c.Width()) / 2 + 2;
    std::vector<TPoint> points;
    TickPositions(points);
    const int side = TickSide();
    for (const TPoint& p : points) {
        if (side == 1 || side == 2)
            PaintTick(TPoint(c.Left - g - TickLength, p.Y), false);
        if (side == 0 || side == 2)
            PaintTick(TPoint(c.Right + g, p.Y), false);
    }
}

void TvxTrackWnd::PaintTick(const TPoint& point, bool horizontal)
{
    TsSkinManager* m = ManagerOf(SkinData);
    TBitmap* cache = SkinData->CacheBitmap;
    const int mask = m->GetMaskIndex(TrackSectionIndex, "TRACKBAR", horizontal ? "TICKHORZ" : "TICKVERT");
    int w = 0, h = 0;
    // Without a tick mask a bevel two pixels thick and TickLength long takes its place.
    if (!MaskFrame(m, mask, w, h)) {
        TRect r = horizontal ? TRect(point.X, point.Y, point.X + 2, point.Y + TickLength)
                             : TRect(point.X, point.Y, point.X + TickLength, point.Y + 2);
        int width = 1;
        DrawBevelFrame(cache->Canvas()->Handle(), r, clBtnShadow, clWhite, width);
        return;
    }
    // The frame is set before the point along the channel, not centred on it: with a frame 3 wide
    // and X 50 it covers columns 47 to 49.
    const TPoint p = horizontal ? TPoint(point.X - w, point.Y) : TPoint(point.X, point.Y - h);
    DrawMaskGlyph(cache, p, ThumbPressed ? 1 : 0, MakeBackdrop(cache, 0, 0), m->Masks[mask], 1);
}

void TvxTrackWnd::PaintThumb()
{
    TsSkinManager* m = ManagerOf(SkinData);
    const TRect t = ThumbRect();
    int mask = -1;
    if (IsVertical())
        mask = m->GetMaskIndex(TrackSectionIndex, "TRACKBAR", "SLIDERVMASK");
    // A vertical bar tries its own mask first and shares "SLIDERMASK" when the skin has none; a
    // horizontal bar gets here with -1 and goes straight to the shared one.
    if (!m->IsValidImgIndex(mask))
        mask = m->GetMaskIndex(TrackSectionIndex, "TRACKBAR", "SLIDERMASK");
    int w = 0, h = 0;
    if (!MaskFrame(m, mask, w, h) || t.Width() <= 0 || t.Height() <= 0)
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    const bool vertical = IsVertical();
    const int cross = vertical ? t.Width() : t.Height();
    // The resampler needs two pixels a side: a thumb or a mask frame of one
    // pixel is drawn as it is.
    const bool tiny = std::min({t.Width(), t.Height(), w, h}) < 2;
    // A thumb measuring 23 across is not resampled for its size, even if the mask differs;
    // mirroring can still send it through the work bitmap.
    const bool resample = !tiny && cross != 23 && (t.Width() != w || t.Height() != h);
    const bool mirror = !tiny && TickSide() == 1;
    std::unique_ptr<TBitmap> work;
    TBitmap* target = cache;
    TRect area = t;
    // The mask is drawn at its own size on a copy of the background, and the result is scaled
    // back. For a thumb of 30 by 15 and a mask of 20 by 10, the area shrinks to 20 by 10, takes
    // the mask and grows to 30 by 15 again.
    if (resample || mirror) {
        std::unique_ptr<TBitmap> piece(CreateBitmap32(t.Width(), t.Height()));
        BitBlt(piece->Canvas()->Handle(), 0, 0, t.Width(), t.Height(), cache->Canvas()->Handle(), t.Left, t.Top,
               SRCCOPY);
        work.reset(CreateBitmap32(w, h));
        StretchFiltered(piece.get(), work.get(), w, h, 6);
        if (mirror)
            MirrorBitmap(work.get(), vertical);
        target = work.get();
        area = TRect(0, 0, w, h);
    }
    DrawMaskGlyph(target, TPoint(area.Left + (area.Width() - w) / 2, area.Top + (area.Height() - h) / 2),
                  ThumbPressed ? 1 : 0, MakeBackdrop(target, 0, 0), m->Masks[mask], 1);
    if (work) {
        // The second mirroring turns the background the right way round again; only the mask,
        // drawn between the two, ends up reversed.
        if (mirror)
            MirrorBitmap(work.get(), vertical);
        std::unique_ptr<TBitmap> back(CreateBitmap32(t.Width(), t.Height()));
        StretchFiltered(work.get(), back.get(), t.Width(), t.Height(), 6);
        BitBlt(cache->Canvas()->Handle(), t.Left, t.Top, t.Width(), t.Height(), back->Canvas()->Handle(), 0, 0,
               SRCCOPY);
    }
}

void MirrorBitmap(TBitmap* bmp, bool leftRight)
{
    // Rows are handled as arrays of 32-bit pixels, so the bitmap must have that format; with a
    // smaller one the loops would run past the end of a row.
    const int w = bmp->Width(), h = bmp->Height();
    if (leftRight) {
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<Cardinal*>(bmp->ScanLine(y));
            std::reverse(row, row + w);
        }
        return;
    }
    // Stops at half the height, or the rows would be swapped back. With 5 rows, 0 and 4 and then 1
    // and 3 change places, and row 2 stays.
    for (int y = 0; y < h / 2; ++y) {
        auto* a = static_cast<Cardinal*>(bmp->ScanLine(y));
        auto* b = static_cast<Cardinal*>(bmp->ScanLine(h - 1 - y));
        std::swap_ranges(a, a + w, b);
    }
}
