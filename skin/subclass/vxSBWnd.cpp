// Scroll-bar controls painted from the skin.
#include "vxSBWnd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/ScrollBars.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "vxPaintUtils.h"

namespace {

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// The frame of a part's glyph mask. A mask cut from the skin's master
// bitmap draws its frame wherever it is. A mask with a bitmap of its own
// holds three states side by side over two layers: one frame is a third of
// its width by half its height, and it is drawn only where the part gives
// it room (room of 0: no glyph from such a mask on this part).
bool GlyphFrame(TsSkinManager* manager, Integer glyph, const TPoint& room, int& w, int& h)
{
    if (!vxpaint::MaskFrame(manager, glyph, w, h))
        return false;
    const TBitmap* own = manager->Masks[static_cast<std::size_t>(glyph)].Bmp;
    if (!own)
        return true;
    w = own->Width() / 3;
    h = own->Height() / 2;
    return w > 0 && h > 0 && w < room.X && h < room.Y;
}

} // namespace

void TvxSBWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    // The class-library control behind the window, when it is one.
    Control = dynamic_cast<TScrollBar*>(FindControl(Handle));
    ReadChildWindowBounds(Handle, this);
    ReadControlRange();
}

bool TvxSBWnd::IsVertical() const
{
    if (Control)
        return Control->Kind() == sbVertical;
    return (GetWindowLongA(Handle, GWL_STYLE) & SBS_VERT) != 0;
}

bool TvxSBWnd::Enabled() const { return Control ? Control->Enabled() : IsWindowEnabled(Handle) != 0; }

void TvxSBWnd::EndRepaint()
{
    if (Control) {
        Control->Repaint();
        return;
    }
    InvalidateRect(Handle, nullptr, FALSE);
    UpdateWindow(Handle);
}

void TvxSBWnd::MoveTo(int position)
{
    if (Control) {
        // The control tells its OnChange: what it scrolls follows the drag.
        Control->SetPosition(position);
        return;
    }
    SendMessageA(Handle, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
}

void TvxSBWnd::ReadControlRange()
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL | SIF_TRACKPOS;
    // Asked of the bar behind the wrapper, never of the wrapper itself.
    NativeInt lParam = reinterpret_cast<NativeInt>(&si);
    PassToPreviousProc(Handle, SBM_GETSCROLLINFO, 0, lParam);
    if (Control) {
        RangeMin = Control->Min();
        RangeMax = Control->Max();
        RangePage = Control->PageSize();
        RangePos = Control->Position();
    } else {
        RangeMin = si.nMin;
        RangeMax = si.nMax;
        RangePage = static_cast<int>(si.nPage);
        RangePos = si.nPos;
    }
    // The thumb is drawn where the bar tracks it: its position, or while the
    // bar's own loop drags it, the place under the mouse. A program moving
    // the position meanwhile does not pull the thumb from under the mouse.
    CurrentPos = si.nTrackPos;
    if (CurrentPos < RangeMin || CurrentPos > RangeMax)
        CurrentPos = RangePos;
}

int TvxSBWnd::Length() const { return IsVertical() ? Height : Width; }

int TvxSBWnd::ButtonLength() const { return GetSystemMetrics(IsVertical() ? SM_CYVSCROLL : SM_CXHSCROLL); }

int TvxSBWnd::TrackLength() const { return Length() - 2 * ButtonLength(); }

int TvxSBWnd::ThumbLength() const
{
    if (RangePage == 0)
        return 14;
    const int units = RangeMax + RangePage - std::max(RangePage - 1, 0) - RangeMin;
    if (units <= 0)
        return 14;
    return std::max(14, RoundHalfEven(static_cast<double>(TrackLength()) / units * RangePage));
}

int TvxSBWnd::ThumbCenter() const
{
    const int a = std::max(RangePage - 1, 0);
    const int steps = RangeMax - RangeMin - a;
    if (steps <= 0)
        return Length() / 2;
    const int bl = ButtonLength(), tl = ThumbLength();
    return bl + tl / 2 +
           RoundHalfEven(static_cast<double>(Length() - 2 * bl - tl) / steps * (CurrentPos - RangeMin));
}

TRect TvxSBWnd::LowArrowRect() const
{
    if (IsVertical())
        return TRect(0, 0, Width, std::min(GetSystemMetrics(SM_CYVSCROLL), Height / 2));
    return TRect(0, 0, std::min(GetSystemMetrics(SM_CXHSCROLL), Width / 2), Height);
}

TRect TvxSBWnd::HighArrowRect() const
{
    if (IsVertical())
        return TRect(0, std::max(Height - GetSystemMetrics(SM_CYVSCROLL), Height / 2), Width, Height);
    return TRect(std::max(Width - GetSystemMetrics(SM_CXHSCROLL), Width / 2), 0, Width, Height);
}

TRect TvxSBWnd::LowTrackRect() const
{
    const int c = ThumbCenter();
    return IsVertical() ? TRect(0, 0, Width, c) : TRect(0, 0, c, Height);
}

TRect TvxSBWnd::HighTrackRect() const
{
    const int c = ThumbCenter();
    return IsVertical() ? TRect(0, c, Width, Height) : TRect(c, 0, Width, Height);
}

TRect TvxSBWnd::ThumbRect() const
{
    const int tl = ThumbLength();
    const bool vertical = IsVertical();
    int start;
    if (RangeMax == RangeMin)
        start = vertical ? LowArrowRect().Bottom : LowArrowRect().Right;
    // At the last position the thumb lies against the far arrow, for both
    // kinds: the last position is the maximum less the page's other steps
    // (one page before the end, as the bar itself counts).
    else if (RangeMax - std::max(RangePage - 1, 0) == CurrentPos)
        start = (vertical ? HighArrowRect().Top : HighArrowRect().Left) - tl;
    else
        start = RoundHalfEven(ThumbCenter() - tl / 2.0);
    return vertical ? TRect(0, start, Width, start + tl) : TRect(start, 0, start + tl, Height);
}

int TvxSBWnd::PositionFromPoint(const TPoint& p) const
{
    const int bl = ButtonLength(), tl = ThumbLength();
    const int free = Length() - 2 * bl - tl;
    if (!Enabled() || free <= 0)
        return 0;
    const int steps = RangeMax - RangeMin - std::max(RangePage - 1, 0);
    const int coordinate = IsVertical() ? p.Y : p.X;
    // A position, not a distance from the start: a range that does not
    // start at 0 gives the same positions as the bar shows.
    return RangeMin + RoundHalfEven((coordinate - bl - tl / 2.0) * steps / free);
}

int& TvxSBWnd::PartState(int part)
{
    switch (part) {
    case 0: return LowArrowState;
    case 1: return HighArrowState;
    case 2: return LowTrackState;
    case 3: return HighTrackState;
    default: return ThumbPartState;
    }
}

void TvxSBWnd::SetPartState(int part, int state)
{
    if (PartState(part) == state)
        return;
    PartState(part) = state;
    if (state != 1 && state != 2)
        return;
    for (int other = 0; other < 5; ++other)
        if (other != part)
            PartState(other) = other == 2 || other == 3 ? 1 : 0;
}

void TvxSBWnd::MouseDown(int x, int y)
{
    if (!Enabled())
        return;
    ReadChildWindowBounds(Handle, this);
    MouseOffset = 0;
    if (Inside(LowArrowRect(), x, y)) {
        if (LowArrowState != 2) {
            ScrollCode = SB_LINEUP;
            SetPartState(0, 2);
        }
    } else if (Inside(HighArrowRect(), x, y)) {
        if (HighArrowState != 2) {
            SetPartState(1, 2);
            ScrollCode = SB_LINEDOWN;
        }
    } else if (Inside(ThumbRect(), x, y)) {
        ScrollCode = SB_THUMBTRACK;
        if (ThumbPartState != 2) {
            MouseOffset = PositionFromPoint(TPoint(x, y)) - RangePos;
            SetPartState(4, 2);
        }
    } else if (Inside(LowTrackRect(), x, y)) {
        ScrollCode = SB_PAGEUP;
        if (LowTrackState != 2) {
            SetPartState(2, 2);
            HighTrackState = SkinData->IsHot() ? 1 : 0;
        }
    } else {
        ScrollCode = SB_PAGEDOWN;
        if (HighTrackState != 2) {
            LowTrackState = SkinData->IsHot() ? 1 : 0;
            SetPartState(3, 2);
        }
    }
    EndRepaint();
}

void TvxSBWnd::MouseUp(int x, int y)
{
    if (!Enabled())
        return;
    ReadChildWindowBounds(Handle, this);
    const TRect thumb = ThumbRect();
    if (Inside(thumb, x, y) || ThumbPartState == 2) {
        ScrollCode = SB_THUMBPOSITION;
        LowTrackState = SkinData->IsHot() ? 1 : 0;
        HighTrackState = LowTrackState;
        if (ThumbPartState == 2)
            ThumbPartState = Inside(thumb, x, y) ? 1 : 0;
    } else if (LowArrowState == 2 && Inside(LowArrowRect(), x, y)) {
        LowArrowState = 1;
    } else if (HighArrowState == 2 && Inside(HighArrowRect(), x, y)) {
        HighArrowState = 1;
    } else {
        // An arrow released away from itself is no longer pressed either:
        // left at 2 it would stay drawn down until the next press.
        LowArrowState = HighArrowState = 0;
        if (LowTrackState == 2 || HighTrackState == 2)
            LowTrackState = HighTrackState = SkinData->IsHot() ? 1 : 0;
    }
    ReadControlRange();
    EndRepaint();
    ScrollCode = SB_ENDSCROLL;
    ReadControlRange();
}

void TvxSBWnd::HoverTest(TMessage& m)
{
    if (!Enabled())
        return;
    ReadChildWindowBounds(Handle, this);
    POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
    ScreenToClient(Handle, &p);
    if (Inside(ThumbRect(), p.x, p.y) || ThumbPartState == 2) {
        if (ThumbPartState == 2) {
            const int position = PositionFromPoint(TPoint(p.x, p.y)) - MouseOffset;
            if (position != RangePos)
                MoveTo(position);
        } else {
            SetPartState(4, 1);
        }
    } else if (Inside(LowArrowRect(), p.x, p.y)) {
        if (LowArrowState != 2)
            SetPartState(0, 1);
    } else if (Inside(HighArrowRect(), p.x, p.y)) {
        if (HighArrowState != 2)
            SetPartState(1, 1);
    } else {
        ThumbPartState = LowArrowState = HighArrowState = 0;
    }
    EndRepaint();
}

void TvxSBWnd::MouseEntered()
{
    LowTrackState = HighTrackState = 1;
    EndRepaint();
}

void TvxSBWnd::MouseLeft()
{
    LowArrowState = HighArrowState = 0;
    if (ThumbPartState != 2)
        ThumbPartState = LowTrackState = HighTrackState = 0;
    EndRepaint();
}

TRect TvxSBWnd::PaintedArrowRect(bool high) const
{
    TRect r = high ? HighArrowRect() : LowArrowRect();
    TsSkinManager* manager = SkinData ? SkinData->GetSkinManager() : nullptr;
    if (!manager)
        return r;
    const bool vertical = IsVertical();
    const char* name = vertical ? (high ? "SCROLLBTNBOTTOM" : "SCROLLBTNTOP") : (high ? "SCROLLBTNRIGHT" : "SCROLLBTNLEFT");
    const Integer section = manager->GetSkinIndex(name);
    if (!manager->IsValidSkinIndex(section) || !manager->Sections[static_cast<std::size_t>(section)].ReservedBoolean)
        return r;
    const Integer mask = manager->GetMaskIndex(section, name, "BORDERSMASK");
    if (!manager->IsValidImgIndex(mask))
        return r;
    // The skin's arrow image is as long as its own frame, grown with the
    // system's arrow size beyond the 17 pixels it was drawn for.
    const TsMaskData& m = manager->Masks[static_cast<std::size_t>(mask)];
    const int length = (vertical ? MaskStateHeight(m) : MaskFrameWidth(m)) +
                       GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL) - 17;
    if (vertical) {
        if (high)
            r.Top = Height - length;
        else
            r.Bottom = length;
    } else if (high) {
        r.Left = Width - length;
    } else {
        r.Right = length;
    }
    return r;
}

void TvxSBWnd::RedrawTo(int target, bool on)
{
    // Each message moves LockCount by one towards the target, and it never
    // goes below zero: the loop ends whatever was sent before. A message
    // that no longer reaches this wrapper (the window was destroyed or
    // subclassed away meanwhile) moves nothing and ends the loop.
    while ((on ? LockCount > target : LockCount < target) && IsWindow(Handle)) {
        const int before = LockCount;
        SendMessageA(Handle, WM_SETREDRAW, on ? TRUE : FALSE, 0);
        if (LockCount == before)
            break;
    }
}

void TvxSBWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !vxpaint::SkinActive(SkinData)) {
        if (!Destroyed && m.Msg == WM_SETREDRAW)
            LockCount = m.WParam ? std::max(0, LockCount - 1) : LockCount + 1;
        TvxMainWnd::HandleMessage(m);
        return;
    }
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (m.Msg == SkinCommandMessage) {
        const bool own = manager && m.LParam == reinterpret_cast<NativeInt>(manager);
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
        case SKC_REMOVESKIN:
            if (own) {
                CommonSkinWndProc(m, SkinData);
                return;
            }
            break;
        case SKC_REFRESH:
            if (own) {
                CommonSkinWndProc(m, SkinData);
                SkinData->BackgroundChanged = true;
                return;
            }
            break;
        case SKC_PARENTUPDATED:
            SkinData->SetUpdating(false);
            EndRepaint();
            return;
        case SKC_ISHANDLED:
            m.Result = 1;
            return;
        case SKC_REPAINT:
            EndRepaint();
            break;
        case SKC_GETAPPLICATION:
            m.Result = reinterpret_cast<NativeInt>(Application);
            return;
        default:
            break;
        }
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_SETREDRAW:
        LockCount = m.WParam ? std::max(0, LockCount - 1) : LockCount + 1;
        PassOn(m);
        return;
    case WM_PAINT:
        PaintScrollBar(m);
        return;
    case WM_NCPAINT:
        return;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
        MouseDown(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
        // The control's own press handling (it tracks the mouse until the
        // button is up) paints nothing of its own meanwhile.
        const int locked = LockCount;
        RedrawTo(0, true);
        SendMessageA(Handle, WM_SETREDRAW, FALSE, 0);
        TvxMainWnd::HandleMessage(m);
        if (Destroyed)
            return;
        SendMessageA(Handle, WM_SETREDRAW, TRUE, 0);
        // Back to the redraw balance found before the click, not to none:
        // a caller that had turned redrawing off keeps it off.
        RedrawTo(locked, false);
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(Handle, &p);
        MouseUp(p.x, p.y);
        return;
    }
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        MouseUp(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
        break;
    case WM_CAPTURECHANGED: {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(Handle, &p);
        MouseUp(p.x, p.y);
        break;
    }
    case WM_NCHITTEST:
        HoverTest(m);
        break;
    case WM_MOUSEMOVE:
        // The system's scroll bar hears no mouse entering of the class
        // library: the first move is its entering, a leave notice its
        // leaving.
        TvxMainWnd::HandleMessage(m);
        if (LowTrackState == 0 && HighTrackState == 0) {
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, Handle, 0};
            TrackMouseEvent(&tme);
            MouseEntered();
        }
        return;
    // Both are passed on after MouseLeft: the system's bar ends its own
    // tracking, and the class library's control hears the leave (its
    // OnMouseLeave), which a user of the control expects skinned or not.
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        MouseLeft();
        break;
    case CM_MOUSEENTER:
        MouseEntered();
        return;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK: {
        // The second click of a double click presses as the first did.
        SendMessageA(Handle, WM_SETREDRAW, FALSE, 0);
        TvxMainWnd::HandleMessage(m);
        if (Destroyed)
            return;
        SendMessageA(Handle, WM_SETREDRAW, TRUE, 0);
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(Handle, &p);
        MouseDown(p.x, p.y);
        MouseUp(p.x, p.y);
        return;
    }
    case WM_ENABLE:
        TvxMainWnd::HandleMessage(m);
        EndRepaint();
        return;
    case CM_ENABLEDCHANGED:
        TvxMainWnd::HandleMessage(m);
        SkinData->Invalidate(false);
        return;
    case CM_CHANGED: {
        // The control's position moved: one repaint, the redraw balance
        // left as found.
        const int locked = LockCount;
        SendMessageA(Handle, WM_SETREDRAW, FALSE, 0);
        TvxMainWnd::HandleMessage(m);
        if (Destroyed)
            return;
        RedrawTo(0, true);
        ReadControlRange();
        InvalidateRect(Handle, nullptr, TRUE);
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        RedrawTo(locked, false);
        return;
    }
    case WM_PRINT:
        if (DefaultManager && DefaultManager->Active()) {
            SendMessageA(Handle, WM_PAINT, m.WParam, m.LParam);
            if (Control)
                Control->Perform(WM_NCPAINT, m.WParam, m.LParam);
            else
                SendMessageA(Handle, WM_NCPAINT, m.WParam, m.LParam);
            return;
        }
        break;
    case SBM_SETSCROLLINFO: {
        // The control takes the values; the wrapper repaints once with
        // redraw on and leaves the redraw balance as it found it.
        const int locked = LockCount;
        SendMessageA(Handle, WM_SETREDRAW, FALSE, 0);
        TvxMainWnd::HandleMessage(m);
        if (Destroyed)
            return;
        RedrawTo(0, true);
        ControlFollowsBar();
        ReadChildWindowBounds(Handle, this);
        ReadControlRange();
        InvalidateRect(Handle, nullptr, TRUE);
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        RedrawTo(locked, false);
        return;
    }
    case SBM_SETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        TvxMainWnd::HandleMessage(m);
        ReadControlRange();
        EndRepaint();
        return;
    default:
        break;
    }
    PassOnThroughCommon(m);
}

void TvxSBWnd::ControlFollowsBar()
{
    if (!Control || Destroyed)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    NativeInt lParam = reinterpret_cast<NativeInt>(&si);
    PassToPreviousProc(Handle, SBM_GETSCROLLINFO, 0, lParam);
    // The bar keeps its range sound (a maximum below the minimum gives
    // 0 .. 0); the control takes it as it stands.
    const int max = std::max(si.nMin, si.nMax);
    if (si.nMin != Control->Min() || max != Control->Max())
        Control->SetParams(si.nPos, si.nMin, max);
    if (static_cast<int>(si.nPage) != Control->PageSize())
        Control->SetPageSize(static_cast<int>(si.nPage));
    if (si.nPos != Control->Position())
        Control->SetPosition(si.nPos);
}

void TvxSBWnd::PaintScrollBar(TMessage& m)
{
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : ps.hdc;
    const int saved = SaveDC(dc);
    // A painter that throws leaves neither the DC's state nor the paint open.
    TScopeExit done([&] {
        RestoreDC(dc, saved);
        EndPaint(Handle, &ps);
    });
    ReadChildWindowBounds(Handle, this);
    ReadControlRange();
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (Control && !ControlReadyForPaint(Control))
        return;
    if (Width > 0 && Height > 0 && manager && !SkinData->PaintSuspended()) {
        SkinData->PrepareCache();
        TBitmap* cache = SkinData->CacheBitmap;
        if (cache->Width() != Width || cache->Height() != Height)
            cache->SetSize(Width, Height);
        const bool enabled = Enabled();
        std::unique_ptr<TBitmap> own(enabled ? nullptr : CreateBitmapLike(cache));
        TBitmap* p = enabled ? cache : own.get();
        if (!PaintParts(cache, p, manager))
            return;
        BitBlt(dc, 0, 0, Width, Height, p->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
}

bool TvxSBWnd::PaintParts(TBitmap* cache, TBitmap* p, TsSkinManager* manager)
{
    const bool enabled = Enabled(), vertical = IsVertical();
    TsBackdrop backdrop = EmptyBackdrop;
    if (ParentHandle) {
        TsBackdropQuery query;
        QueryWindowBackdrop(query, ParentHandle, false);
        BackdropFromQuery(query, backdrop);
    }
    // Each part with its section's border mask and its PATTERN and
    // HOTPATTERN textures.
    auto section = [&](const char* name, int state, const TRect& r, TBitmap* into, const TsBackdrop& behind,
                       const TPoint& origin) {
        const Integer index = manager->GetSkinIndex(name);
        if (r.Width() > 0 && r.Height() > 0 && manager->IsValidSkinIndex(index))
            PaintSectionOverBackdrop(index, manager->GetMaskIndex(index, name, "BORDERSMASK"),
                                     manager->GetTextureIndex(index, name, "PATTERN"),
                                     manager->GetTextureIndex(index, name, "HOTPATTERN"), name, behind, false, state,
                                     r, origin, into, manager);
        return index;
    };
    const int hot = SkinData->IsHot() ? 1 : 0;
    const TRect low = LowTrackRect(), high = HighTrackRect();
    // A skin without the track's section has no scroll bar of its own:
    // nothing of the bar is painted.
    if (!manager->IsValidSkinIndex(
            section(vertical ? "SCROLLBAR1V" : "SCROLLBAR1H", (LowTrackState ? LowTrackState : hot) * enabled, low,
                    cache, backdrop, TPoint(PosInParent.X + low.Left, PosInParent.Y + low.Top))))
        return false;
    section(vertical ? "SCROLLBAR2V" : "SCROLLBAR2H", (HighTrackState ? HighTrackState : hot) * enabled, high, cache,
            backdrop, TPoint(PosInParent.X + high.Left, PosInParent.Y + high.Top));
    if (p != cache)
        BitBlt(p->Canvas()->Handle(), 0, 0, Width, Height, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    const struct {
        const char* name;
        TRect r;
        int state;
        bool high;
    } arrows[] = {{vertical ? "SCROLLBTNTOP" : "SCROLLBTNLEFT", PaintedArrowRect(false), LowArrowState, false},
                  {vertical ? "SCROLLBTNBOTTOM" : "SCROLLBTNRIGHT", PaintedArrowRect(true), HighArrowState, true}};
    const TRect lowArrow = PaintedArrowRect(false);
    for (const auto& a : arrows) {
        PartBackdrop = MakeBackdrop(p, 0, 0);
        const Integer index = section(a.name, a.state, a.r, p, PartBackdrop, TPoint(a.r.Left, a.r.Top));
        PartBackdrop = MakeBackdrop(cache, 0, 0);
        const Integer glyph = manager->GetMaskIndex(index, a.name, "GLYPHMASK");
        int w = 0, h = 0;
        // The right arrow takes a glyph of its own bitmap narrower than the
        // left arrow; the other arrows none.
        const TPoint room = a.high && !vertical ? TPoint(lowArrow.Width(), a.r.Height() + 1) : TPoint(0, 0);
        if (!GlyphFrame(manager, glyph, room, w, h))
            continue;
        DrawMaskGlyph(p, TPoint(a.r.Left + (a.r.Width() - w) / 2, a.r.Top + (a.r.Height() - h) / 2), a.state,
                      PartBackdrop, manager->Masks[static_cast<std::size_t>(glyph)], 1);
    }
    const TRect t = ThumbRect();
    if (enabled && Length() - 2 * ButtonLength() >= ThumbLength() && t.Width() > 0 && t.Height() > 0) {
        std::unique_ptr<TBitmap> thumb(CreateBitmap32(t.Width(), t.Height()));
        BitBlt(thumb->Canvas()->Handle(), 0, 0, t.Width(), t.Height(), cache->Canvas()->Handle(), t.Left, t.Top,
               SRCCOPY);
        const char* name = vertical ? "SCROLLSLIDERV" : "SCROLLSLIDERH";
        const Integer index = section(name, ThumbPartState, TRect(0, 0, t.Width(), t.Height()), thumb.get(),
                                      MakeBackdrop(cache, 0, 0), TPoint(t.Left, t.Top));
        BitBlt(p->Canvas()->Handle(), t.Left, t.Top, t.Width(), t.Height(), thumb->Canvas()->Handle(), 0, 0,
               SRCCOPY);
        const Integer glyph = manager->GetMaskIndex(index, name, "GLYPHMASK");
        int w = 0, h = 0;
        if (GlyphFrame(manager, glyph, TPoint(t.Width(), t.Height()), w, h)) {
            const int shift = ThumbPartState == 2 ? 1 : 0;
            DrawMaskGlyph(p, TPoint(t.Left + (t.Width() - w) / 2 + shift, t.Top + (t.Height() - h) / 2 + shift),
                          ThumbPartState, MakeBackdrop(p, 0, 0), manager->Masks[static_cast<std::size_t>(glyph)], 1);
        }
    }
    if (!enabled) {
        // A system bar without a control of ours takes its parent window's
        // control, if that is one.
        TWinControl* parent = Control ? Control->Parent() : FindControl(ParentHandle);
        ApplyDisabledLook(p, TsDisabledKind{dkBlended}, parent, PosInParent, backdrop);
    }
    return true;
}
