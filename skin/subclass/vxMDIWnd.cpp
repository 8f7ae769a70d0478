#include "vxMDIWnd.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"

namespace {

constexpr int kEdge = 2; // the client edge's width

bool HasClientEdge(HWND wnd) { return (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0; }

void FillWith(HDC dc, const RECT& r, TColor color)
{
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

} // namespace

TvxMDIWnd::~TvxMDIWnd() { Host = nullptr; }

TRect TvxMDIWnd::ClientBounds() const
{
    RECT r{};
    GetWindowRect(Handle, &r);
    return TRect{0, 0, r.right - r.left, r.bottom - r.top};
}

TRect TvxMDIWnd::ClientRectInCache() const
{
    if (!Host)
        return ClientBounds();
    TRect r = Host->MDIClientRectInCache();
    if (Host->MDIHasBorderWindow()) {
        const TPoint origin = Host->MDIFrameCacheOrigin();
        r.Left += origin.X;
        r.Right += origin.X;
        r.Top += origin.Y;
        r.Bottom += origin.Y;
    }
    return r;
}

// Skinned while the form's provider is, through the client's own link: the
// scroll bars this wrapper inherits act only while that link is skinned
// (CanAct), and a client painted from the skin around the system's bars
// would show two looks at once. A skin without the link's section leaves
// the client wholly standard.
bool TvxMDIWnd::Skinned() const { return Host && Host->MDISkinned() && CanAct(); }

void TvxMDIWnd::PaintArea(HDC dc, bool printing)
{
    if (!Host || Host->MDIAnimating())
        return;
    RECT client{};
    GetClientRect(Handle, &client);
    if (!Host->MDIUsesCache()) {
        FillWith(dc, client, Host->MDIClientColor());
        return;
    }
    TBitmap* cache = Host->MDIFrameCache();
    if (!cache)
        return; // the provider renders it with its next frame
    TRect r = ClientRectInCache();
    if (!printing && HasClientEdge(Handle)) {
        r.Left += kEdge;
        r.Top += kEdge;
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
}

void TvxMDIWnd::PaintFrame(HDC dc)
{
    if (!Host || !HasClientEdge(Handle))
        return;
    const TRect b = ClientBounds();
    const RECT strips[4] = {{0, 0, b.Right, kEdge},
                            {0, b.Bottom - kEdge, b.Right, b.Bottom},
                            {0, kEdge, kEdge, b.Bottom - kEdge},
                            {b.Right - kEdge, kEdge, b.Right, b.Bottom - kEdge}};
    // A client painted from the cache has nothing to show without one (the
    // provider renders it with its next frame); a client filled with its
    // colour needs none, so its border is filled whether the provider has
    // made a cache bitmap or not.
    const bool fromCache = Host->MDIUsesCache();
    TBitmap* cache = fromCache ? Host->MDIFrameCache() : nullptr;
    if (fromCache && !cache)
        return;
    const TRect at = ClientRectInCache();
    for (const RECT& s : strips) {
        if (cache)
            BitBlt(dc, s.left, s.top, s.right - s.left, s.bottom - s.top, cache->Canvas()->Handle(), at.Left + s.left,
                   at.Top + s.top, SRCCOPY);
        else
            FillWith(dc, s, Host->MDIClientColor());
    }
}

void TvxMDIWnd::Tail(TMessage& m)
{
    TvxBaseWnd::HandleMessage(m);
    if (Destroyed)
        return;
    if (m.Msg == 0x3F || m.Msg == WM_PARENTNOTIFY) {
        // Children came, went or moved: the client's bars follow its styles.
        const LONG_PTR style = GetWindowLongPtrA(Handle, GWL_STYLE);
        if (VertBar)
            VertBar->Visible = (style & WS_VSCROLL) != 0;
        if (HorzBar)
            HorzBar->Visible = (style & WS_HSCROLL) != 0;
        RefreshScrollInfo(true);
        // A child made by its own CreateWindowEx (WS_EX_MDICHILD) is
        // announced here, not by WM_MDICREATE: it is offered for skinning
        // the same way.
        if (m.Msg == WM_PARENTNOTIFY && LOWORD(m.WParam) == WM_CREATE && Host && m.LParam)
            Host->MDIChildCreated(reinterpret_cast<HWND>(m.LParam));
    } else if (m.Msg == WM_MDIREFRESHMENU && Host) {
        Host->MDIRedrawFrame();
    }
}

void TvxMDIWnd::HandleMessage(TMessage& m)
{
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case 5:
            // The client's own link has no provider host: the notice goes
            // to the form whose client it is.
            if (TControl* form = ProviderForm())
                SendSkinCommandTo(form, 5, 0);
            else if (HWND form = GetParent(Handle))
                SendMessageA(form, SkinCommandMessage, SkinCommandWParam(5), 0);
            return;
        case SKC_SCROLLSTEP: {
            // The client scrolls itself by thumb messages.
            const int code = LOWORD(m.LParam);
            if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
                m.Result = 1;
            return;
        }
        case SKC_SCROLLED:
            RefreshScrollInfo(true);
            return;
        default:
            Tail(m);
            return;
        }
    }
    if (!Skinned()) {
        Tail(m);
        return;
    }
    switch (m.Msg) {
    case WM_PAINT:
        if (FormAnimationRunning)
            return;
        Tail(m);
        return;
    case WM_ERASEBKGND:
        if (!m.WParam) {
            Tail(m);
            return;
        }
        if (FormAnimationRunning)
            return;
        if (!Host->MDIChildMaximized()) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            const int saved = SaveDC(dc);
            PaintArea(dc, false);
            RestoreDC(dc, saved);
        }
        m.Result = 1;
        return;
    case WM_WINDOWPOSCHANGING:
        Host->MDIBackgroundChanged();
        Tail(m);
        return;
    case WM_WINDOWPOSCHANGED:
        if (HWND form = GetParent(Handle))
            RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        Tail(m);
        return;
    case WM_STYLECHANGED:
        PassOn(m);
        return;
    case WM_NCPAINT:
        if (!Host->MDIChildMaximized() && !FormAnimationRunning) {
            if (HDC dc = GetWindowDC(Handle)) {
                PaintFrame(dc);
                ReleaseDC(Handle, dc);
            }
            PaintBars(Handle, 0, 0, -1, nullptr);
        }
        m.Result = 1;
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        switch (LOWORD(m.WParam)) {
        case SB_THUMBTRACK:
            return; // the client moves once, when the thumb is let go
        case SB_THUMBPOSITION: {
            // The children move by the thumb's way, one pixel per position
            // (the client's unit: the system sizes an MDI client's scroll
            // range in pixels, so eight pixels a unit would throw the
            // children eight times as far as the thumb went), and the bar
            // keeps the new position, so that the next scroll starts from
            // where this one ended: its last position is the last track
            // position (ScrollLastTrackPos). The skinned bar passes the
            // whole position in LParam.
            const int bar = m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT;
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_ALL;
            GetScrollInfo(Handle, bar, &si);
            const int pos = m.LParam ? static_cast<int>(m.LParam) : HIWORD(m.WParam);
            const int target = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - static_cast<int>(si.nPage) + 1));
            const int delta = target - si.nPos;
            if (delta) {
                ScrollWindowEx(Handle, bar == SB_HORZ ? -delta : 0, bar == SB_VERT ? -delta : 0, nullptr, nullptr,
                               nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
                si.fMask = SIF_POS;
                si.nPos = target;
                SetScrollInfo(Handle, bar, &si, TRUE);
            }
            RefreshScrollInfo(true);
            return;
        }
        default:
            Tail(m);
            return;
        }
    case WM_MDICREATE:
        PassOn(m);
        if (m.Result)
            Host->MDIChildCreated(reinterpret_cast<HWND>(m.Result));
        return;
    case WM_MDITILE:
    case WM_MDICASCADE: {
        PassOn(m);
        Host->MDIFrameChanged(false);
        // The active child takes no system buttons of its own in the frame.
        if (HWND active = reinterpret_cast<HWND>(SendMessageA(Handle, WM_MDIGETACTIVE, 0, 0))) {
            const LONG_PTR style = GetWindowLongPtrA(active, GWL_STYLE);
            if (style & WS_SYSMENU)
                SetWindowLongPtrA(active, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
        }
        Host->MDIRefreshFrame();
        InvalidateRect(Handle, nullptr, TRUE);
        RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        Host->MDIRefreshSystemMenu();
        return;
    }
    case WM_MDISETMENU:
        PassOn(m);
        Host->MDIFrameChanged(true);
        return;
    case WM_PRINT:
        if (!m.WParam) {
            Tail(m);
            return;
        }
        m.Result = 0;
        // With an extended-border window the form's picture is taken whole
        // from its frame cache; a maximized child covers the client.
        if (!Host->MDIHasBorderWindow() && !Host->MDIChildMaximized()) {
            HDC dc = reinterpret_cast<HDC>(m.WParam);
            const int saved = SaveDC(dc);
            PaintArea(dc, true);
            PaintBars(Handle, 0, 0, -1, dc);
            RestoreDC(dc, saved);
        }
        return;
    default:
        Tail(m);
        return;
    }
}
