// What a skinned form's provider does with the messages of its frame's
// life: sizing, snapping and the maximized size, activation, frame and
// client painting, hit testing, caption text and icon, printing and
// showing. The mouse, system commands and menus are sProviderCommands.cpp.
#include <algorithm>
#include <cstdlib>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtons.h"
#include "vxTitleBar.h"
#include "vxBorderForm.h"

namespace {

// Value moves onto edge when it lies closer than buffer (offset: from the
// value to the side of the window that snaps).
int SnapCoordinate(int value, int edge, int buffer, int offset)
{
    return std::abs(value + offset - edge) < buffer ? edge - offset : value;
}

} // namespace

void TsSkinProvider::OnGetBackdrop(TMessage& m)
{
    auto* query = reinterpret_cast<TsBackdropQuery*>(m.LParam);
    if (!query)
        return;
    query->X = query->Y = 0;
    if (!Skinned()) {
        query->Kind = 1;
        query->Color = static_cast<TColor>(ColorToRGB(form_->Color()));
        return;
    }
    if (skinData_->BackgroundChanged && (!skinData_->UpdatingNow || animating_) && skinData_->NeedsCachePaint())
        RenderFormFrame();
    if (form_->OnPaint) {
        query->Bmp = Cache();
        query->X = ClientOffsetX();
        query->Y = ClientOffsetY();
        query->Kind = 2;
        return;
    }
    TsSkinManager* mgr = Manager();
    int state = activeLook_ ? 1 : 0;
    if (mgr && mgr->IsValidSkinIndex(skinData_->SectionIndex))
        state = std::min(state, static_cast<int>(mgr->Sections[static_cast<std::size_t>(skinData_->SectionIndex)].States) - 1);
    else
        state = 0;
    skinData_->AnswerBackdropQuery(*query, std::max(0, state), form_->Handle());
    if (query->Kind == 2 && !query->Bmp) {
        RenderFormFrame();
        query->Bmp = Cache();
    }
    query->X += ClientOffsetX();
    query->Y += ClientOffsetY();
}

void TsSkinProvider::OnSize(TMessage& m)
{
    if (skinData_->UpdatingNow) {
        skinData_->BackgroundChanged = true;
        PassOn(m);
        return;
    }
    ReleaseGlows();
    menuLines_ = -1;
    PassOn(m);
    if (!FormAnimationRunning) {
        if (form_->Showing() && IsWindowVisible(form_->Handle())) {
            // The system's own WM_NCPAINT may have come before WM_SIZE and
            // rendered the frame at the new size: while the form is only
            // resized, a cache that fits it is not rendered a second time.
            const bool stateChanged = m.WParam != lastSizeType_;
            if (CacheSizeWrong() || m.WParam == SIZE_MAXIMIZED || (m.WParam == SIZE_RESTORED && stateChanged)) {
                RegionStale = true;
                skinData_->BackgroundChanged = true;
                // The system repaints the uncovered client; a background
                // whose gradient follows the width or height is painted anew
                // over the whole client.
                if (drawNonClientArea_)
                    PerformSelf(WM_NCPAINT, 1, 0);
                RECT now{};
                GetClientRect(form_->Handle(), &now);
                const bool widthChanged = now.right != prevClientRect_.Width();
                const bool heightChanged = now.bottom != prevClientRect_.Height();
                if (((skinData_->BackgroundKind & 1) && widthChanged) || ((skinData_->BackgroundKind & 2) && heightChanged))
                    InvalidateRect(form_->Handle(), nullptr, FALSE);
            }
        } else {
            skinData_->BackgroundChanged = true;
            RegionStale = true;
        }
    }
    RECT r{};
    GetClientRect(form_->Handle(), &r);
    prevClientRect_ = TRect{r.left, r.top, r.right, r.bottom};
    lastSizeType_ = m.WParam;
}

void TsSkinProvider::OnWindowPosChanging(TMessage& m)
{
    auto* pos = reinterpret_cast<WINDOWPOS*>(m.LParam);
    if (regionBusy_ || form_->ComponentState().Contains(csLoading) || !pos) {
        PassOn(m);
        return;
    }
    const HWND wnd = form_->Handle();
    if (!IsZoomed(wnd) && !(pos->flags & SWP_NOMOVE) && (pos->x || pos->y) && screenSnap_ && form_->Showing()) {
        const TRect area = SnapArea();
        RECT w{};
        GetWindowRect(wnd, &w);
        const int width = pos->flags & SWP_NOSIZE ? w.right - w.left : pos->cx;
        const int height = pos->flags & SWP_NOSIZE ? w.bottom - w.top : pos->cy;
        pos->x = SnapCoordinate(pos->x, area.Right, snapBuffer_, width);
        pos->y = SnapCoordinate(pos->y, area.Bottom, snapBuffer_, height);
        pos->x = SnapCoordinate(pos->x, area.Left, snapBuffer_, 0);
        pos->y = SnapCoordinate(pos->y, area.Top, snapBuffer_, 0);
    }
    PassOn(m);
}

void TsSkinProvider::OnGetMinMaxInfo(TMessage& m)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
    if (info && drawNonClientArea_ && form_->BorderStyle() != bsNone && form_->FormStyle() != fsMDIChild &&
        !form_->Parent()) {
        const TRect area = SnapArea();
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(form_->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
        const int a = FrameWidth();
        // Relative to the monitor, as the system reads it.
        info->ptMaxPosition.x = area.Left - monitor.rcMonitor.left - a;
        info->ptMaxPosition.y = area.Top - monitor.rcMonitor.top - a;
        info->ptMaxSize.x = area.Width() + 2 * a;
        info->ptMaxSize.y = area.Height() + 2 * a;
        m.Result = 0;
    }
    PassOn(m);
}

void TsSkinProvider::PassWithoutDrawing(TMessage& m)
{
    // The system would paint its own caption for these; its drawing is kept
    // off the screen while the message passes, then the skinned frame is
    // painted.
    const HWND wnd = form_->Handle();
    const bool visible = IsWindowVisible(wnd);
    if (visible)
        DefWindowProcA(wnd, WM_SETREDRAW, FALSE, 0);
    PassOn(m);
    if (visible && IsWindow(wnd))
        DefWindowProcA(wnd, WM_SETREDRAW, TRUE, 0);
}

void TsSkinProvider::OnNcActivate(TMessage& m)
{
    if (FormDestroying() || !drawNonClientArea_ || !form_->HandleAllocated()) {
        PassOn(m);
        return;
    }
    stateBits_ |= 0x8000;
    const bool active = m.WParam != 0;
    if (active != activeLook_) {
        activeLook_ = active;
        skinData_->BackgroundChanged = true;
    }
    // lParam -1: the system changes the activation state without painting.
    m.LParam = -1;
    PassOn(m);
    m.Result = TRUE;
    stateBits_ &= ~0x8000u;
    if (!form_->ComponentState().Contains(csLoading) && IsWindowVisible(form_->Handle()) && !animating_)
        PerformSelf(WM_NCPAINT, 1, 0);
}

void TsSkinProvider::OnNcPaint(TMessage& m)
{
    if (!drawNonClientArea_) {
        PassOn(m);
        return;
    }
    if ((skinData_->PaintState & (psInUpdate | psMenuPending)) || (stateBits_ & 0x200)) {
        m.Result = 0;
        return;
    }
    if (IsIconic(form_->Handle()))
        skinData_->BackgroundChanged = true;
    if (!animating_ && form_->Showing() && !form_->ComponentState().Contains(csLoading) && !FormDestroying()) {
        PaintFrameNow();
        // The shadow window shows the frame too.
        if (borderForm_)
            borderForm_->RepaintBorderWindow(true, 255);
    }
    m.Result = 0;
}

void TsSkinProvider::OnEraseBkgnd(TMessage& m)
{
    if (!drawClientArea_ || !form_->Showing()) {
        PassOn(m);
        return;
    }
    // Inside our own WM_PAINT the paint that follows covers the client.
    if (!skinData_->UpdatingNow && m.WParam && !animating_ && !paintingClient_)
        PaintClientBackground(reinterpret_cast<HDC>(m.WParam));
    m.Result = 1;
}

void TsSkinProvider::OnPaint(TMessage& m)
{
    if (!drawClientArea_ || form_->ControlState().Contains(csPaintCopy) || form_->OnPaint || m.WParam) {
        PassOn(m);
        return;
    }
    const HWND wnd = form_->Handle();
    PAINTSTRUCT ps{};
    paintingClient_ = true;
    HDC dc = BeginPaint(wnd, &ps);
    paintingClient_ = false;
    if (dc && !animating_) {
        PaintClientBackground(dc);
        PaintGraphicChildren(dc, form_, TPoint{0, 0}, true);
    }
    EndPaint(wnd, &ps);
    m.Result = 0;
}

void TsSkinProvider::OnNcHitTest(TMessage& m)
{
    if ((CaptionHeight() == 0 && !GripVisible()) || !drawNonClientArea_) {
        PassOn(m);
        return;
    }
    const int x = static_cast<short>(LOWORD(m.LParam)), y = static_cast<short>(HIWORD(m.LParam));
    const int hit = HitTest(x, y);
    // An MDI child's own buttons stay ours: the system would draw its own.
    if (form_->FormStyle() == fsMDIChild && (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE))
        SetCaptionStyle(true);
    if (hit == HTCLIENT && lastHitOnButton_) {
        // A disabled program button: the system would call it caption and
        // drag the form.
        m.Result = HTCLIENT;
        return;
    }
    switch (hit) {
    case HTNOWHERE: case HTCLIENT: case HTCAPTION: case HTMENU:
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOM: case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: {
        // The size grip lies in the client area, where the system would
        // answer client.
        TsSkinManager* mgr = Manager();
        const TRect shadow = GetProviderShadowMargins();
        const TPoint p = ScreenToFrame(x, y);
        const TPoint grip = GripPosition();
        if (GripVisible() && mgr && mgr->IsValidImgIndex(mgr->WellKnownIndexes.MskGlobalInfoGripImage) &&
            p.X + shadow.Left + ExBorderWidthDelta() >= grip.X && p.Y + shadow.Top + ExTitleHeightDelta() >= grip.Y) {
            m.Result = HTBOTTOMRIGHT;
            return;
        }
        PassOn(m);
        break;
    }
    default:
        m.Result = hit;
        break;
    }
}

void TsSkinProvider::OnSetText(TMessage& m)
{
    if (!form_->HandleAllocated() || !IsWindowVisible(form_->Handle()) || !drawNonClientArea_ ||
        form_->ControlState().Contains(csCreating)) {
        PassOn(m);
        return;
    }
    PassWithoutDrawing(m);
    skinData_->BackgroundChanged = true;
    PerformSelf(WM_NCPAINT, 1, 0);
}

void TsSkinProvider::OnPrint(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (!dc || form_->ComponentState().Contains(csLoading) || FormDestroying()) {
        PassOn(m);
        return;
    }
    skinData_->PrintTarget = dc;
    if (drawNonClientArea_ && (m.LParam & PRF_NONCLIENT))
        CopyFrameToDC(dc);
    if (m.LParam & (PRF_CLIENT | PRF_ERASEBKGND)) {
        const int saved = SaveDC(dc);
        const int cx = (m.LParam & PRF_NONCLIENT) ? ClientOffsetX() : 0, cy = (m.LParam & PRF_NONCLIENT) ? ClientOffsetY() : 0;
        SetViewportOrgEx(dc, cx, cy, nullptr);
        RECT client{};
        GetClientRect(form_->Handle(), &client);
        IntersectClipRect(dc, 0, 0, client.right, client.bottom);
        PaintClientBackground(dc);
        PaintGraphicChildren(dc, form_, TPoint{0, 0}, true);
        if (m.LParam & PRF_CHILDREN) {
            // Child windows paint themselves at their places.
            for (HWND child = GetWindow(form_->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                if (!IsWindowVisible(child))
                    continue;
                RECT r{};
                GetWindowRect(child, &r);
                MapWindowPoints(nullptr, form_->Handle(), reinterpret_cast<POINT*>(&r), 2);
                const int s2 = SaveDC(dc);
                SetViewportOrgEx(dc, cx + r.left, cy + r.top, nullptr);
                SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), m.LParam | PRF_NONCLIENT);
                RestoreDC(dc, s2);
            }
        }
        RestoreDC(dc, saved);
    }
    skinData_->PrintTarget = nullptr;
    m.Result = 0;
}

void TsSkinProvider::OnShowWindow(TMessage& m)
{
    if (m.WParam)
        stateBits_ &= 0x400 | 0x1000000; // the restore animation and our own fade keep their marks
    PassOn(m);
    if (m.WParam) {
        skinData_->BackgroundChanged = true;
        RegionStale = true;
        UpdateScrollWrapper();
    }
}

bool TsSkinProvider::BlendMoveWanted() const
{
    TsSkinManager* m = Manager();
    if (!m || !allowBlendOnMoving_ || form_->FormStyle() == fsMDIChild || IsIconic(form_->Handle()))
        return false;
    const TvxBlendOnMoving* blend = m->AnimEffects()->BlendOnMoving();
    BOOL fullDrag = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &fullDrag, 0);
    return blend->Active() && blend->BlendValue() != 255 && fullDrag;
}
