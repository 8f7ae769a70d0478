// Group-box, panel, transparent-container and size-grip wrappers.
#include "vxPanelWnd.h"

#include <algorithm>
#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "vxWrapperPaint.h"

namespace {

// Paints group boxes, panels, transparent containers and size grips with the skin. HandleMessage
// of each wrapper picks out the messages it paints on and leaves the others to TvxMainWnd. Group
// boxes and panels render background, frame and caption into SkinData->CacheBitmap in
// PrepareCache, then copy it to the screen around their child windows or controls.
// BackgroundChanged links the two steps: handlers set it when the look goes stale, and a finished
// PrepareCache clears it. Window bounds must be read before rendering, because sizes and offsets
// come from them. The size grip uses a temporary bitmap instead.
DWORD ExStyleOf(HWND wnd) { return static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE)); }

// Negative sizes count as 0, and a bitmap that already fits is kept, so repeated paints do not
// allocate it again.
void SizeCache(TBitmap* cache, int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (cache->Width() != width || cache->Height() != height)
        cache->SetSize(width, height);
}

// The style is changed in a local set and then handed back through SetControlStyle. A null control
// is ignored.
void TakeOutOpaque(TControl* control)
{
    if (!control)
        return;
    TControlStyle style = control->ControlStyle();
    style.Exclude(csOpaque);
    control->SetControlStyle(style);
}

// A child made or destroyed: the base handler, and a new child is skinned
// along with the rest of the form. False for other notices.
bool ParentNotify(TvxMainWnd* w, TMessage& m)
{
    // The low word of WParam names the event; others, such as mouse clicks in a child, go back to
    // the caller.
    const Word event = LOWORD(m.WParam);
    if (event != WM_CREATE && event != WM_DESTROY)
        return false;
    // The qualified name calls the base handler directly. A virtual call would enter the wrapper's
    // own HandleMessage and come back here without end.
    w->TvxMainWnd::HandleMessage(m);
    if (event == WM_CREATE && w->OwnerControl())
        NotifyParentFormOfChange(w->OwnerControl());
    return true;
}

} // namespace

// --- Group boxes ----------------------------------------------------------------------

void TvxGroupBoxWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    // A section given beforehand is kept; GROUPBOX is just the default.
    if (section_.empty())
        SkinData->SetSkinSection("GROUPBOX");
}

void TvxGroupBoxWnd::RestoreOwnLook()
{
    if (!Handle || !IsWindowVisible(Handle))
        return;
    // The system's group box leaves its inside to the parent, which paints
    // it again where the skin was.
    if (HWND parent = GetParent(Handle)) {
        RECT r{};
        GetWindowRect(Handle, &r);
        // RedrawWindow takes client coordinates of the parent, while GetWindowRect gives screen
        // coordinates.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    // Comes after the parent's immediate repaint, so that the box's own frame and caption land on
    // the fresh background.
    RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// Measures the caption on the cache's canvas, so the cache bitmap must exist. A text 50 wide and
// 13 high gives left 6, right 6 + 50 + 8 = 64 and bottom 13 + 2 = 15. With right-to-left reading
// in a box 200 wide, left is 200 - 50 - 14 = 136 and right 194, which leaves the same margin of 6
// on the other side.
TRect TvxGroupBoxWnd::CaptionRect()
{
    TCanvas* canvas = SkinData->CacheBitmap->Canvas();
    if (TControl* owner = OwnerControl())
        canvas->Font()->Assign(owner->Font());
    else
        AssignNonClientFont(canvas, 5);
    int w = 0, h = 0;
    // An empty caption measures 0 by 0, and the band is then max(4, 0) + 2 = 6 high.
    if (!WindowText.empty()) {
        RECT r{0, 0, 0, 0};
        DrawTextA(canvas->Handle(), WindowText.c_str(), static_cast<int>(WindowText.size()), &r, DT_CALCRECT | DT_CENTER);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    TRect cr;
    cr.Left = (ExStyleOf(Handle) & WS_EX_RTLREADING) ? Width - w - 14 : 6;
    cr.Top = 0;
    cr.Bottom = std::max(4, h) + 2;
    cr.Right = cr.Left + w + 8;
    // A caption too long for the box is cut just inside its right edge.
    if (cr.Right > Width)
        cr.Right = Width - 1;
    return cr;
}

// Renders the box in layers: the parent's background along the top, the section's frame below it,
// the caption last. CaptionRect sets where each begins, so the cache is sized and the caption
// measured before anything is drawn.
void TvxGroupBoxWnd::PrepareCache()
{
    SkinData->PrepareCache();
    TBitmap* cache = SkinData->CacheBitmap;
    SizeCache(cache, Width, Height);
    const TRect cr = CaptionRect();
    TsBackdropQuery query;
    QueryWindowBackdrop(query, ParentHandle, false);
    // The box's place in the parent's client area, needed to take the matching piece of the
    // parent's picture.
    POINT o{BoundsRect.Left, BoundsRect.Top};
    const bool converted = ScreenToClient(ParentHandle, &o) != 0;
    // Kind 2 takes pixels from the parent's bitmap. Without the bitmap or a position nothing can
    // be copied, and BackgroundChanged stays set so that a later paint tries again.
    if (query.Kind == 2 && (!converted || !query.Bmp))
        return;
    if (query.Kind == 2)
        BitBlt(cache->Canvas()->Handle(), 0, 0, Width, cr.Height(), query.Bmp->Canvas()->Handle(), o.x + query.X,
               o.y + query.Y, SRCCOPY);
    else
        FillSolidRect(cache->Canvas()->Handle(), TRect(0, 0, Width, cr.Bottom), query.Color);
    TsBackdrop backdrop;
    BackdropFromQuery(query, backdrop);
    // The frame starts at half the caption's height, so its top line runs through the middle of
    // the text: a band 15 high puts it at y = 7. The offset into the parent moves down by the same
    // half, which keeps a see-through section in line with the background.
    const int half = cr.Height() / 2;
    PaintControlSection(SkinData, backdrop, 0, TRect(0, half, Width, Height), TPoint{o.x, o.y + half}, cache, true);
    if (!WindowText.empty())
        DrawCaption(cr);
    SkinData->BackgroundChanged = false;
}

// First covers the caption's rectangle with the parent's background, which wipes out the frame
// line behind the text, then writes the text without a background of its own.
void TvxGroupBoxWnd::DrawCaption(const TRect& cr)
{
    TBitmap* cache = SkinData->CacheBitmap;
    TsBackdropQuery query;
    QueryWindowBackdrop(query, ParentHandle, false);
    if (query.Kind == 2 && query.Bmp)
        BitBlt(cache->Canvas()->Handle(), cr.Left, cr.Top, cr.Width(), cr.Height(), query.Bmp->Canvas()->Handle(),
               PosInParent.X + cr.Left + query.X, PosInParent.Y + cr.Top + query.Y, SRCCOPY);
    else
        FillSolidRect(cache->Canvas()->Handle(), cr, query.Color);
    cache->Canvas()->Brush()->SetStyle(bsClear);
    Cardinal flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (ExStyleOf(Handle) & WS_EX_RTLREADING)
        flags |= DT_RTLREADING;
    TRect r = cr;
    WriteControlText(cache->Canvas(), WindowText, true, r, flags, SkinData, false);
}

// Serves WM_PAINT, WM_NCPAINT and WM_PRINT alike. BeginPaint and EndPaint run even while painting
// is suspended, so the window is validated and the system does not keep sending WM_PAINT.
void TvxGroupBoxWnd::PaintGroupBox(TMessage& m)
{
    ReadChildWindowBounds(Handle, this);
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    // UpdatingNow takes over the suspended state here, and the tests below depend on it.
    SkinData->SetUpdating(SkinData->PaintSuspended());
    if (!SkinData->UpdatingNow) {
        // WParam counts as a DC only when LParam is 1, the mark the WM_PRINT case sets before it
        // calls here.
        TWrapperDC dc(Handle, m.WParam && m.LParam == 1 ? m.WParam : 0, true);
        PrepareCache();
        if (InDialog) {
            // Only the frame and the caption band: the inside is the dialog's.
            TsSkinManager* mgr = DefaultManager;
            const Integer mask = SkinData->BorderMaskIndex;
            const bool valid = mgr && mgr->IsValidImgIndex(mask);
            const int left = valid ? mgr->MaskWidthLeft(mask) : 0, right = valid ? mgr->MaskWidthRight(mask) : 0,
                      bottom = valid ? mgr->MaskWidthBottom(mask) : 0;
            // With borders of 2, a caption band of 15 and a box of 200 by 100, the area from 2, 15
            // to 198, 98 is left alone. Without a valid border mask the widths are 0 and just the
            // caption band is painted.
            ExcludeClipRect(dc.Handle(), left, CaptionRect().Height(), Width - right, Height - bottom);
        }
        CopyCacheExcludingWindows(Handle, SkinData, TRect(0, 0, Width, Height), 0, 0, false, dc.Handle(),
                                  TRect(0, 0, Width, Height));
        // Graphic controls have no window and get no paint message, so the box draws them into its
        // own DC.
        if (auto* owner = dynamic_cast<TWinControl*>(OwnerControl()))
            PaintGraphicChildren(dc.Handle(), owner, TPoint{0, 0}, false);
    }
    // Child windows were left out of the copy and are refreshed separately, but not when the box
    // itself skipped painting.
    if (!SkinData->UpdatingNow)
        RefreshChildWindows(Handle);
    EndPaint(Handle, &ps);
}

void TvxGroupBoxWnd::HandleMessage(TMessage& m)
{
    if (!WrapperPaints(this)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_REMOVESKIN:
            // The control no longer covers its whole area once the skin is gone; the base class
            // then does the rest of the removal.
            TakeOutOpaque(OwnerControl());
            break;
        case SKC_GETCAPTIONHEIGHT:
            // CaptionRect needs the current width and a cache canvas to measure on, so both are
            // made ready before it is asked.
            ReadChildWindowBounds(Handle, this);
            SkinData->PrepareCache();
            m.Result = CaptionRect().Height();
            return;
        default:
            break;
        }
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The control takes the focus change first; then the cache is stale and the box is redrawn
        // with its frame.
        PassOnQuietly(this, m);
        SkinData->BackgroundChanged = true;
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        return;
    case WM_SETTEXT:
        // The text is passed on before the redraw, so that the new caption is the one measured and
        // drawn.
        PassOnQuietly(this, m);
        SkinData->BackgroundChanged = true;
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        return;
    case WM_PAINT:
        if (InDialog) {
            // The system's box draws its own frame and caption (on the
            // static colour) when it paints: the skinned frame and caption
            // band go over them again, the inside stays the dialog's.
            TvxMainWnd::HandleMessage(m);
            // A zeroed message carries no DC and no print mark, so PaintGroupBox paints into the
            // window itself.
            TMessage frame{};
            frame.Msg = WM_NCPAINT;
            PaintGroupBox(frame);
            return;
        }
        PaintGroupBox(m);
        m.Result = 0;
        return;
    case WM_ERASEBKGND:
        if (InDialog)
            break;
        // The background is drawn here only when LParam repeats the DC from WParam. Any other
        // erase is just answered as done, because WM_PAINT covers the box.
        if (m.WParam == static_cast<NativeUInt>(m.LParam)) {
            if (SkinData->BackgroundChanged) {
                ReadChildWindowBounds(Handle, this);
                PrepareCache();
            }
            // Asked again because PrepareCache can return without finishing; a cache that is still
            // stale is not shown.
            if (!SkinData->BackgroundChanged) {
                auto dc = reinterpret_cast<HDC>(m.WParam);
                // A section that needs no cache painting is filled with the window's background
                // colour instead.
                if (SkinData->NeedsCachePaint())
                    BitBlt(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
                else
                    FillSolidRect(dc, TRect(0, 0, Width, Height), static_cast<TColor>(GetWindowBackColor(Handle)));
            }
        }
        m.Result = 1;
        return;
    case WM_NCPAINT:
        if (!InDialog)
            break;
        {
            TMessage paint{};
            paint.Msg = WM_NCPAINT;
            PaintGroupBox(paint);
        }
        m.Result = 1;
        return;
    case WM_PARENTNOTIFY:
        if (ParentNotify(this, m))
            return;
        break;
    case WM_PRINT:
        // The mark in LParam makes PaintGroupBox draw into the caller's DC, and it replaces the
        // print flags that came with the message.
        SkinData->BackgroundChanged = true;
        m.LParam = 1;
        PaintGroupBox(m);
        return;
    default:
        break;
    }
    TvxMainWnd::HandleMessage(m);
}

// --- Panels ---------------------------------------------------------------------------

String PanelSectionOf(TControl* control)
{
    auto* panel = dynamic_cast<TCustomPanel*>(control);
    if (!panel)
        return "CHECKBOX";
    // The bevels choose the section. Opposite outer and inner bevels give GROUPBOX; otherwise a
    // lowered outer bevel gives PANEL_LOW and a raised one PANEL. Without an outer bevel the
    // border decides: a single border gives PANEL_LOW, none gives CHECKBOX.
    switch (panel->BevelOuter()) {
    case bvLowered:
        return panel->BevelInner() == bvRaised ? "GROUPBOX" : "PANEL_LOW";
    case bvRaised:
        return panel->BevelInner() == bvLowered ? "GROUPBOX" : "PANEL";
    default:
        return panel->BorderStyle() == TBorderStyle::bsSingle ? "PANEL_LOW" : "CHECKBOX";
    }
}

void TvxPanelWnd::AfterConstruction()
{
    TvxMainWnd::AfterConstruction();
    TControl* owner = OwnerControl();
    if (!owner)
        return;
    PanelControl = owner;
    if (section_.empty()) {
        // The updating state is held on while the section is set and then put back to what it was,
        // so a caller's own update stays in force.
        const bool updating = SkinData->UpdatingNow;
        SkinData->SetUpdating(true);
        SkinData->SetSkinSection(PanelSectionOf(owner));
        SkinData->SetUpdating(updating);
    }
}

void TvxPanelWnd::HandleMessage(TMessage& m)
{
    TControl* owner = OwnerControl();
    // Only a control that can hold others is treated as a panel; the rest keep the base behaviour.
    if (Destroyed || !owner || !owner->ControlStyle().Contains(csAcceptsControls)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(owner);
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_APPLYSKIN:
        case SKC_REFRESH:
            // The panel takes the new skin before its children do, since they may show its
            // background.
            TvxMainWnd::HandleMessage(m);
            BroadcastSkinCommand(owner, Handle, m);
            return;
        case SKC_REMOVESKIN:
            // The section is dropped before the base handler runs, so the panel already counts as
            // having none during the removal.
            SkinData->SectionIndex = -1;
            TakeOutOpaque(owner);
            TvxMainWnd::HandleMessage(m);
            // The panel paints itself again.
            if (IsWindowVisible(Handle))
                RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            return;
        case SKC_ISHANDLED:
            m.Result = 1;
            return;
        // Ends here without rendering: the cache is rebuilt in PaintPanel, not on this command.
        case SKC_REBUILDBG:
            return;
        case SKC_GETAPPLICATION:
            m.Result = reinterpret_cast<NativeInt>(Application);
            return;
        default:
            TvxMainWnd::HandleMessage(m);
            return;
        }
    }
    if (SkinData->IsSkinned(false)) {
        switch (m.Msg) {
        case WM_SETTEXT:
            if (!IsWindowVisible(Handle))
                break;
            PassOnQuietly(this, m);
            SkinData->BackgroundChanged = true;
            // Sent rather than posted, so the new caption is on screen before the call returns.
            SendMessageA(Handle, WM_PAINT, 0, 0);
            return;
        case WM_PAINT: {
            // Invalidating with erase makes BeginPaint send WM_ERASEBKGND, and that case does the
            // painting. The empty pair then leaves the window validated.
            InvalidateRect(Handle, nullptr, TRUE);
            PAINTSTRUCT ps{};
            BeginPaint(Handle, &ps);
            EndPaint(Handle, &ps);
            return;
        }
        case WM_ERASEBKGND: {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            PaintPanel(dc);
            m.Result = 1;
            return;
        }
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED: {
            TsSkinManager* mgr = SkinData->GetSkinManager();
            // A see-through section shows what lies behind the panel, so a move or resize makes
            // its cache stale. An opaque one keeps it.
            if (mgr->Sections[static_cast<std::size_t>(SkinData->SectionIndex)].Transparency != 0)
                SkinData->BackgroundChanged = true;
            break;
        }
        case WM_NCPAINT:
            PaintBorder(nullptr);
            m.Result = 0;
            return;
        // Answered here, so the change of focus and accelerator cues does not reach the control.
        case WM_UPDATEUISTATE:
            m.Result = 1;
            return;
        case WM_PARENTNOTIFY:
            if (ParentNotify(this, m))
                return;
            break;
        case WM_PRINT: {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            SkinData->BackgroundChanged = true;
            // The client part lies inside the border in the printed picture.
            const int state = SaveDC(dc);
            RECT wr{}, cr{};
            GetWindowRect(Handle, &wr);
            GetClientRect(Handle, &cr);
            // Half the difference between window and client width: 104 and 100 give a border of 2.
            const int b = ((wr.right - wr.left) - cr.right) / 2;
            // PaintPanel draws from client point 0, 0, so the origin moves inside the border. It
            // is restored before PaintBorder, which starts at the window's corner.
            OffsetViewportOrgEx(dc, b, b, nullptr);
            PaintPanel(dc);
            RestoreDC(dc, state);
            PaintBorder(dc);
            return;
        }
        case CM_TEXTCHANGED:
            SkinData->BackgroundChanged = true;
            break;
        case CM_SHOWINGCHANGED:
            // Children may have missed skin commands while the panel was hidden, so they get the
            // skin first and the refresh after it.
            if (owner->Visible() && win) {
                NotifyParentFormOfChange(owner);
                TsSkinManager* mgr = SkinData->GetSkinManager();
                TMessage apply{SkinCommandMessage, SkinCommandWParam(SKC_APPLYSKIN), reinterpret_cast<NativeInt>(mgr), 0};
                BroadcastSkinCommand(owner, Handle, apply);
                TMessage refresh{SkinCommandMessage, SkinCommandWParam(SKC_REFRESH), reinterpret_cast<NativeInt>(mgr), 0};
                BroadcastSkinCommand(owner, Handle, refresh);
            }
            break;
        default:
            break;
        }
    }
    // Both are copied because the base handler may change the message or end the window; nothing
    // is read from the wrapper afterwards.
    const Cardinal msg = m.Msg;
    const HWND wnd = Handle;
    TvxMainWnd::HandleMessage(m);
    if (msg == WM_WINDOWPOSCHANGING && IsWindow(wnd))
        SendMessageA(wnd, WM_NCPAINT, 0, 0);
}

void TvxPanelWnd::PaintPanel(HDC& dcRef)
{
    auto* owner = dynamic_cast<TWinControl*>(OwnerControl());
    // Nothing is painted while the control is being destroyed, its parent is still being created
    // or painting is suspended.
    if (!owner || owner->ComponentState().Contains(csDestroying) ||
        (owner->Parent() && owner->Parent()->ControlState().Contains(csCreating)) || SkinData->PaintSuspended())
        return;
    ReadChildWindowBounds(Handle, this);
    // A null DC means the panel fetches one itself, and then it also has to release it.
    const bool own = dcRef == nullptr;
    HDC dc = own ? GetWindowDC(owner->Handle()) : dcRef;
    const int saved = SaveDC(dc);
    if (SkinData->RepaintIfMoved()) {
        // When a paint depends on position, a clip box smaller than the panel marks it partly
        // visible: 200 by 40 for a panel of 200 by 100. That forces the cache to be rendered again
        // even if BackgroundChanged is clear.
        RECT clip{};
        GetClipBox(dc, &clip);
        SkinData->PartlyVisible = clip.right - clip.left != owner->Width() || clip.bottom - clip.top != owner->Height();
    } else {
        SkinData->PartlyVisible = false;
    }
    const bool rebuild = SkinData->PartlyVisible || SkinData->BackgroundChanged;
    if (rebuild)
        PrepareCache();
    RECT client{};
    GetClientRect(Handle, &client);
    const int b = (BoundsRect.Width() - client.right) / 2;
    const int w = owner->Width() - 2 * b, h = owner->Height() - 2 * b;
    // The cache holds the panel with its border, so the copy starts at b, b there and goes to 0, 0
    // of the client.
    CopyCacheExcludingControls(owner, SkinData, TRect(b, b, b + w, b + h), 0, 0, true, dc, TRect(0, 0, w, h));
    PaintGraphicChildren(dc, owner, TPoint{0, 0}, rebuild && SkinData->RepaintIfMoved());
    RefreshChildControls(owner);
    RestoreDC(dc, saved);
    if (own)
        ReleaseDC(owner->Handle(), dc);
}

// Renders the whole panel, border included, with its caption. PaintPanel later takes the inside
// from this picture and PaintBorder the edge strips.
void TvxPanelWnd::PrepareCache()
{
    TControl* owner = OwnerControl();
    SkinData->PrepareCache();
    TsBackdrop backdrop;
    SkinData->GetParentBackdrop(backdrop);
    TBitmap* cache = SkinData->CacheBitmap;
    PaintControlSection(SkinData, backdrop, 0, TRect(0, 0, owner->Width(), owner->Height()),
                        TPoint{owner->Left(), owner->Top()}, cache, true);
    RECT client{};
    GetClientRect(Handle, &client);
    TRect r(client.left, client.top, client.right, client.bottom);
    // The client rectangle lies inside the border in the cache.
    const int b = (owner->Width() - client.right) / 2;
    r.Left += b;
    r.Right += b;
    r.Top += b;
    r.Bottom += b;
    if (auto* panel = dynamic_cast<TCustomPanel*>(owner)) {
        // The caption stays clear of the panel's own border and bevels: a border width of 1 and a
        // bevel width of 2 with both bevels set give 1 + 2 + 2 = 5 on each side.
        int inset = panel->BorderWidth();
        if (panel->BevelInner() != bvNone)
            inset += panel->BevelWidth();
        if (panel->BevelOuter() != bvNone)
            inset += panel->BevelWidth();
        r.Left += inset;
        r.Top += inset;
        r.Right -= inset;
        r.Bottom -= inset;
    }
    DrawCaption(r, cache->Canvas());
    SkinData->BackgroundChanged = false;
}

void TvxPanelWnd::DrawCaption(const TRect& rect, TCanvas* canvas)
{
    TControl* owner = OwnerControl();
    if (owner)
        canvas->Font()->Assign(owner->Font());
    canvas->Brush()->SetStyle(bsClear);
    const int h = canvas->TextHeight("W");
    TRect r = rect;
    r.Top = (rect.Top + rect.Bottom - h) / 2;
    r.Bottom = r.Top + h;
    auto* panel = dynamic_cast<TCustomPanel*>(owner);
    // A panel brings its own alignment; other controls get a centred caption.
    const Cardinal flags =
        panel ? TextAlignFlags(panel, panel->Alignment()) | DT_VCENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER;
    WriteControlText(canvas, WindowText, owner ? owner->Enabled() : true, r, flags, SkinData, false);
}

void TvxPanelWnd::PaintBorder(HDC given)
{
    RECT wr{}, cr{};
    GetWindowRect(Handle, &wr);
    GetClientRect(Handle, &cr);
    // The bounds are read afresh, since a frame paint can arrive before PaintPanel has seen a new
    // size.
    BoundsRect = TRect(wr.left, wr.top, wr.right, wr.bottom);
    Width = wr.right - wr.left;
    Height = wr.bottom - wr.top;
    SendSkinCommand(Handle, SKC_REBUILDBG, 0);
    const int b = (Width - cr.right) / 2;
    // Without a border, or before a cache exists, there is nothing to copy.
    if (b <= 0 || !SkinData->CacheBitmap)
        return;
    HDC dc = given ? given : GetWindowDC(Handle);
    // Copies just the four strips of width b, so the client area and the children in it stay
    // untouched. A DC given by the caller is not released here.
    CopyFrameStrips(dc, 0, 0, Width, Height, SkinData->CacheBitmap->Canvas()->Handle(), 0, 0, b);
    if (!given)
        ReleaseDC(Handle, dc);
}

// --- Transparent containers -----------------------------------------------------------

void TvxTransPanelWnd::HandleMessage(TMessage& m)
{
    if (WrapperPaints(this)) {
        if (m.Msg == WM_ERASEBKGND) {
            PaintWindow(m);
            m.Result = 1;
            return;
        }
        // Answered without painting: the erase copies the full window rectangle's size from the
        // cache.
        if (m.Msg == WM_NCPAINT) {
            m.Result = 0;
            return;
        }
    }
    TvxMainWnd::HandleMessage(m);
}

void TvxTransPanelWnd::PaintWindow(TMessage& m)
{
    RECT wr{};
    GetWindowRect(Handle, &wr);
    BoundsRect = TRect(wr.left, wr.top, wr.right, wr.bottom);
    Width = wr.right - wr.left;
    Height = wr.bottom - wr.top;
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    {
        // The inner block makes the wrapper's DC go before EndPaint is called.
        TWrapperDC dc(Handle, m.WParam, true);
        // What shows through may have changed since the last erase, so the cache is marked stale
        // each time and the rebuild is sent, not posted, to finish before the copy.
        SkinData->BackgroundChanged = true;
        SendMessageA(Handle, SkinCommandMessage, SkinCommandWParam(SKC_REBUILDBG), 0);
        CopyCacheExcludingWindows(Handle, SkinData, TRect(0, 0, Width, Height), 0, 0, false, dc.Handle(),
                                  TRect(0, 0, Width, Height));
    }
    EndPaint(Handle, &ps);
}

// --- Size grips -----------------------------------------------------------------------

void TvxSizerWnd::HandleMessage(TMessage& m)
{
    if (!WrapperPaints(this)) {
        TvxMainWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_PAINT:
        PaintGrip();
        return;
    // Dropped to avoid flicker: PaintGrip puts background and grip on screen in one copy.
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        return;
    default:
        break;
    }
    // Kept in locals so that the hit test below does not depend on the message or the wrapper
    // after the base call.
    const Cardinal msg = m.Msg;
    const HWND wnd = Handle;
    TvxMainWnd::HandleMessage(m);
    if (msg == WM_NCHITTEST) {
        if (IsWindowEnabled(wnd) && DefaultManager)
            DefaultManager->SetActiveControl(nullptr);
        // Replaces the base answer: the whole grip acts as the bottom right sizing corner, even
        // when it is disabled.
        m.Result = HTBOTTOMRIGHT;
    }
}

void TvxSizerWnd::PaintGrip()
{
    ReadChildWindowBounds(Handle, this);
    PAINTSTRUCT ps{};
    BeginPaint(Handle, &ps);
    // Unlike the DC from BeginPaint, this one is not clipped to the update region, so the grip is
    // painted whole.
    HDC dc = GetDC(Handle);
    // Also when a painter raises: the window is validated, the DC given back.
    const TScopeExit release([&] {
        ReleaseDC(Handle, dc);
        EndPaint(Handle, &ps);
    });
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(std::max(0, Width), std::max(0, Height)));
    TsSkinManager* mgr = SkinData->GetSkinManager();
    const Integer grip = mgr ? mgr->WellKnownIndexes.MskGlobalInfoGripImage : -1;
    // Without a valid grip image the window is validated and nothing is drawn.
    if (mgr && mgr->IsValidImgIndex(grip)) {
        TsBackdropQuery query;
        query.ClipRect = TRect(0, 0, Width, Height);
        // The grip's place in the parent tells the parent which part of its background to draw
        // into the bitmap. SendMessage returns after the parent has answered, so the local query
        // outlives its use.
        query.X = PosInParent.X;
        query.Y = PosInParent.Y;
        query.DrawRequested = true;
        query.DC = bmp->Canvas()->Handle();
        SendMessageA(ParentHandle, SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
        const TsMaskData& mask = mgr->Masks[static_cast<std::size_t>(grip)];
        // The grip sits in the bottom right corner: a frame 12 wide in a window 17 wide starts at
        // x = 5. A frame larger than the window starts at 0.
        const TPoint p{std::max(0, Width - MaskFrameWidth(mask)), std::max(0, Height - MaskStateHeight(mask))};
        // The bitmap is its own backdrop, so the grip blends with the parent's background already
        // drawn in it.
        DrawMaskGlyph(bmp.get(), p, 0, MakeBackdrop(bmp.get(), 0, 0), mask, 1);
        BitBlt(dc, 0, 0, Width, Height, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
}
