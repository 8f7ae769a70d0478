// What a skinned form's provider does with the messages of its frame's
// life: sizing, snapping and the maximized size, activation, frame and
// client painting, hit testing, caption text and icon, printing and
// showing. The mouse, system commands and menus are sProviderCommands.cpp.
#include <algorithm>
#include <cstdlib>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/controls/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sMDIForm.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtons.h"
#include "vxTitleBar.h"
#include "vxBorderForm.h"
#include "vxDials.h"
#include "classlib/controls/MDIForms.h"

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
    // A child that wants its backdrop drawn gives its place in the client
    // (as it does to any other parent): it is kept, or every child would
    // get the client's top-left corner. An answer in a bitmap is for the
    // client's origin, and the child adds its place itself.
    const bool drawn = query->DrawRequested;
    if (!drawn)
        query->X = query->Y = 0;
    if (!Skinned()) {
        query->Kind = 1;
        query->Color = static_cast<TColor>(ColorToRGB(form_->Color()));
        return;
    }
    // Held for its show fade, the form still answers from a current frame:
    // its controls are printed into the fade's pictures meanwhile.
    if (skinData_->BackgroundChanged && (!skinData_->UpdatingNow || ShowAnimRunning()) && skinData_->NeedsCachePaint())
        RenderFormFrame();
    // The cache holds the whole window: a drawn answer is copied from its
    // client part.
    if (drawn) {
        query->X += ClientOffsetX();
        query->Y += ClientOffsetY();
    }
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
    // A drawn answer leaves no bitmap: the frame is not rendered again for it.
    if (query->Kind == 2 && !query->Bmp && !drawn) {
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
    InvalidateCornerSquares();
    ReleaseGlows();
    menuLines_ = -1;
    EndBlendMove();
    // (The controls are not held while this passes on: the class library
    // lays them out at WM_WINDOWPOSCHANGED, before this message comes.)
    PassOn(m);
    if (!FormAnimationRunning) {
        const HWND wnd = form_->Handle();
        if (form_->Showing() && IsWindowVisible(wnd)) {
            // The system's own WM_NCPAINT may have come before WM_SIZE and
            // rendered the frame at the new size: while the form is only
            // resized, a cache that fits it is not rendered a second time.
            // A new window state is rendered anew all the same.
            const bool stateChanged = m.WParam != lastSizeType_;
            // A form made on a composited desktop keeps its frame while
            // minimized: the taskbar's pictures are made from it.
            const bool keepIconic = compositionAtCreate_ && IsIconic(wnd);
            const bool fits = !CacheSizeWrong() && !((m.WParam == SIZE_MAXIMIZED || m.WParam == SIZE_RESTORED) && stateChanged);
            if (fits || keepIconic)
                AfterSizeWithFittingCache(m.WParam);
            else
                AfterSizeWithNewFrame();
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

void TsSkinProvider::AfterSizeWithFittingCache(NativeUInt sizeType)
{
    // The MDI client took the new size: the main form's frame around it is
    // painted (the frame itself is the one rendered).
    if (form_->FormStyle() == fsMDIForm && skinData_->NeedsCachePaint())
        PerformSelf(WM_NCPAINT, 1, 0);
    // Another child maximized in this one's place: the main form's menu
    // line shows this child's buttons now.
    if (form_->FormStyle() == fsMDIChild && sizeType == SIZE_MAXIMIZED && MDISkinProvider && MDISkinProvider != this) {
        MDISkinProvider->skinData_->BackgroundChanged = true;
        MDISkinProvider->MenuLineStale = true;
        MDISkinProvider->InvalidateFrame();
    }
}

void TsSkinProvider::AfterSizeWithNewFrame()
{
    const HWND wnd = form_->Handle();
    RegionStale = true;
    skinData_->BackgroundChanged = true;
    const int width = ClientRectWidth(wnd), height = ClientRectHeight(wnd);
    if (drawNonClientArea_) {
        // The border window follows the resize in this paint: it keeps its
        // place in the z-order meanwhile (bit 0x1).
        if (borderForm_ && !scrollWrapper_ && resizeMode_ == rmStandard)
            stateBits_ |= 0x1;
        PerformSelf(WM_NCPAINT, 1, 0);
        stateBits_ &= ~0x1u;
        if (skinData_->UpdatingNow)
            return;
    }
    // A background whose gradient follows the width or height is painted
    // anew over the whole client.
    const bool follows = ((skinData_->BackgroundKind & 1) && width != prevClientRect_.Width()) ||
                         ((skinData_->BackgroundKind & 2) && height != prevClientRect_.Height());
    if (follows) {
        TMessage refresh{SkinCommandMessage, SkinCommandWParam(SKC_REFRESHCHILDREN, 1), 0, 0};
        BroadcastToControls(form_, refresh);
    }
    if (!drawNonClientArea_) {
        // The system frames the form; a client painted from the cache
        // shows the cache rendered for the new size when it is painted
        // next. (Grown, the system asks for the uncovered part itself.)
        RECT w{};
        GetWindowRect(wnd, &w);
        TBitmap* cache = Cache();
        const bool smaller = cache && (w.right - w.left < cache->Width() || w.bottom - w.top < cache->Height());
        if (skinData_->NeedsCachePaint() && (smaller || follows))
            InvalidateRect(wnd, nullptr, FALSE);
        return;
    }
    // The client shows the cache rendered for the new size: the whole of
    // it, what the system kept from the old size too.
    if (!borderForm_ || scrollWrapper_) {
        RedrawWindow(wnd, nullptr, nullptr, RDW_NOFRAME | RDW_UPDATENOW | RDW_NOERASE | RDW_INVALIDATE);
    } else {
        // The border window frames the new size: the form is painted, the
        // border window kept right behind it with the client's new hole.
        RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
        if (borderForm_ && borderForm_->Handle()) {
            SetWindowPos(borderForm_->Handle(), wnd, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                             SWP_NOSENDCHANGING);
            HRGN region = borderForm_->BuildWindowRegion();
            if (!SetWindowRgn(borderForm_->Handle(), region, TRUE) && region)
                DeleteObject(region);
        } else if (borderForm_) {
            ApplyFormRegion(false);
        }
    }
    // The child controls take their backgrounds from the new frame.
    RefreshChildControls(form_);
}

// The size grip and the skin's right-corner images lie at the client's
// bottom-right corner: the system keeps what lay at the old corner when the
// client grows, and at the new one when it shrinks.
void TsSkinProvider::InvalidateCornerSquares()
{
    TsSkinManager* mgr = Manager();
    if (!mgr || !form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    RECT now{};
    GetClientRect(wnd, &now);
    const TRect& was = prevClientRect_;
    const bool grew = now.right > was.Width() || now.bottom > was.Height();
    const bool shrank = now.right < was.Width() || now.bottom < was.Height();
    const bool plain = !skinData_->NeedsCachePaint();
    // The grip lies a pixel inside the corner (GripPosition): one more.
    auto square = [&](const TsMaskData& mask, int right, int bottom) {
        const RECT r{right - MaskFrameWidth(mask) - 1, bottom - MaskStateHeight(mask) - 1, right, bottom};
        InvalidateRect(wnd, &r, plain);
    };
    if (GripVisible() && mgr->IsValidImgIndex(mgr->WellKnownIndexes.MskGlobalInfoGripImage)) {
        const TsMaskData& grip = mgr->Masks[static_cast<std::size_t>(mgr->WellKnownIndexes.MskGlobalInfoGripImage)];
        // Also over a textured background: the frame may have been rendered
        // for the new size before this message, so nothing else repaints
        // the whole client.
        if (grew && !was.IsEmpty())
            square(grip, was.Right, was.Bottom);
        if (shrank)
            square(grip, now.right, now.bottom);
    }
    if (shrank || was.IsEmpty())
        InvalidateRightCornerImages(wnd, mgr, skinData_->SectionIndex, was.Right, was.Bottom, plain);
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
        // With a border window the frame seen is its wider border and
        // taller title, as far out as the shadow's offset reaches.
        int side = 0, top = 0;
        if (borderForm_) {
            TsSkinManager* mgr = Manager();
            const int a = mgr && mgr->SkinData ? mgr->SkinData->AlignOffset : 0;
            side = ExBorderWidthDelta() + a;
            top = ExTitleHeightDelta() + a;
        }
        pos->x = SnapCoordinate(pos->x, area.Right, snapBuffer_, width + side);
        pos->y = SnapCoordinate(pos->y, area.Bottom, snapBuffer_, height + side);
        pos->x = SnapCoordinate(pos->x, area.Left, snapBuffer_, -side);
        pos->y = SnapCoordinate(pos->y, area.Top, snapBuffer_, -top);
    }
    // A form its border window stretched across its snap area (an edge's
    // double click) is moved: a vertical stretch gives back its former
    // height, and the form counts as stretched no longer.
    if (!IsZoomed(wnd) && !(pos->flags & SWP_NOMOVE) && (pos->x || pos->y) && (stateBits_ & 0x6000)) {
        if ((stateBits_ & 0x2000) && restoreBounds_.Bottom > 0) {
            if (pos->flags & SWP_NOSIZE) {
                RECT w{};
                GetWindowRect(wnd, &w);
                pos->cx = w.right - w.left;
                pos->flags &= ~static_cast<UINT>(SWP_NOSIZE);
            }
            pos->cy = restoreBounds_.Bottom;
        }
        stateBits_ &= ~0x6000u;
        m.Result = 0;
        return;
    }
    // A window hidden by the system's call rather than by the form's
    // Visible (which fades it itself) fades too: its picture is taken while
    // it still shows. A form being closed is pictured here as well, as it
    // hides (the picture, with an extended border's frame and shadow, goes
    // on the animation's own cover): nothing is taken at WM_CLOSE, which a
    // handler of the form may still refuse.
    if ((pos->flags & SWP_HIDEWINDOW) && drawNonClientArea_ && !noAnim_ && !AnimationRunning() && Cache() &&
        !(stateBits_ & 0x200) && form_->FormStyle() != fsMDIChild && !FormDestroying() && HideAnimationWanted()) {
        // Bit 0x200 keeps the frame from being rendered while the picture
        // is taken; held no longer, since no prepared picture waits for a
        // later hide or restore.
        stateBits_ |= 0x200;
        AnimateFormHide(Manager()->AnimEffects()->FormHide()->Time(), Manager()->AnimEffects()->FormHide()->Mode());
        stateBits_ &= ~0x200u;
    }
    // A form shrinking as it shows needs no border-window region made ahead
    // for its new size: the border window cuts the form's client from its
    // present size at every repaint.
    PassOn(m);
}

void TsSkinProvider::OnWindowPosChanged(TMessage& m)
{
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
    TsSkinManager* mgr = Manager();
    if (!pos || !mgr || !LayeredWindowsAvailable() || !drawNonClientArea_) {
        PassOn(m);
        return;
    }
    // Maximized or back: the border window's title may change height.
    const bool tall = tallTitle_;
    if (UpdateTallTitle() != tall)
        skinData_->BackgroundChanged = true;
    const UINT flags = pos->flags;
    const HWND wnd = form_->Handle();
    TAliveMark alive(aliveMark_);
    // The program minimizing hides its main form under the minimize
    // animation's picture: that picture is the form's look until it ends.
    // The minimize is over for the manager with this hide: a later hide of
    // the form (after the program restored it itself) is an ordinary one.
    if ((flags & SWP_HIDEWINDOW) && !noAnim_ && Cache() && !IsIconic(wnd) && mgr->LastSysCommand == 2 &&
        Application && Application->MainForm() == form_ && mgr->AnimEffects()->Minimizing()->Active()) {
        mgr->LastSysCommand = 0;
        PassOn(m);
        if (!alive.Gone())
            AnimBusy = false;
        return;
    }
    PassOn(m);
    // Fading in, or dragged as one picture, the border window is moved by
    // the animation.
    if (alive.Gone() || ShowAnimRunning() || !borderForm_ || (stateBits_ & 0x80))
        return;
    // Hidden or minimized: the border window lets its window go.
    if (!IsWindowVisible(wnd) || IsIconic(wnd)) {
        RepaintBorderWindow();
        return;
    }
    // A move without redraw is followed by the caller's own paint; a new
    // frame is painted, border window too, by the WM_NCPAINT it brings.
    if (flags & (SWP_NOREDRAW | SWP_FRAMECHANGED))
        return;
    // Neither moved nor sized: the border window keeps its picture and
    // only goes back right behind the form (or above all, where the
    // composited main form is the active window).
    const UINT still = SWP_NOSIZE | SWP_NOMOVE;
    if ((flags & still) == still && borderForm_->Handle()) {
        const bool aboveAll = DesktopCompositionOn() && Application && Application->MainForm() == form_ &&
                              GetActiveWindow() == wnd;
        SetWindowPos(borderForm_->Handle(), aboveAll ? HWND_TOPMOST : wnd, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
        return;
    }
    RepaintBorderWindow();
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
        // The border window's taller maximized title lies above the form:
        // the form starts that much lower.
        int b = 0;
        if (borderForm_ && (GetWindowLongPtrA(form_->Handle(), GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
            UpdateTallTitle();
            b = ExtraTitleHeight();
        }
        // Relative to the monitor, as the system reads it.
        info->ptMaxPosition.x = area.Left - monitor.rcMonitor.left - a;
        info->ptMaxPosition.y = area.Top - monitor.rcMonitor.top + b - a;
        info->ptMaxSize.x = area.Width() + 2 * a;
        info->ptMaxSize.y = area.Height() + 2 * a - b;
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
    // The caption buttons are laid out from what the system menu offers.
    if (!systemMenu_)
        InitSkinning();
    const HWND wnd = form_->Handle();
    stateBits_ |= 0x8000;
    bool active = m.WParam != 0;
    // An MDI main form showing a maximized child's buttons looks active
    // while that child is.
    if (!active && form_->FormStyle() == fsMDIForm && MDIButtonsVisible())
        if (TCustomForm* child = ActiveMDIChild(form_))
            active = child->Active();
    // While blending on a move the frame keeps its look.
    if (active != activeLook_ && !(stateBits_ & 0x80)) {
        activeLook_ = active;
        menuLines_ = -1;
        // Rendered anew also when the form's section and border look the
        // same in both states (a one-state section, a single-state border
        // mask: IsSingleStateMask): the title, its buttons and the caption's
        // colours still change with activation.
        skinData_->BackgroundChanged = true;
    }
    // A form coming back maximized with its owner stays held until it is
    // active (with a border window, which shows its frame meanwhile, it is
    // not held); any other activation ends a hold on painting.
    if (m.WParam || pendingShow_ != 3) {
        if (pendingShow_ == 3)
            skinData_->SetUpdating(!borderForm_);
        else
            skinData_->SetUpdating(false);
    } else {
        pendingShow_ = 0;
    }
    // lParam -1: the system changes the activation state without painting.
    m.LParam = -1;
    const bool showing = form_->Showing() && IsWindowVisible(wnd);
    const bool composed = DesktopCompositionOn();
    const bool initPending = hookCreated_;
    bool redrawOff = false;
    if (showing) {
        if (composed) {
            // The system draws its caption where the form has no border
            // window: not on the screen. With one, the border window shows
            // the frame rendered for the new state at once.
            if (!borderForm_) {
                DefWindowProcA(wnd, WM_SETREDRAW, FALSE, 0);
                redrawOff = true;
            } else if (borderForm_->Handle() && Cache() && HasMenuBar()) {
                HRGN region = borderForm_->BuildWindowRegion();
                if (!SetWindowRgn(borderForm_->Handle(), region, TRUE) && region)
                    DeleteObject(region);
                borderForm_->ShowImage(form_->AlphaBlend() ? form_->AlphaBlendValue() : 255);
                SetWindowPos(borderForm_->Handle(), wnd, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
            }
        } else if (animating_ || initPending) {
            // Frozen for a skin change, or not skinned yet (a form the hook
            // found is set up by the frame paint that follows): nothing of
            // the system's shows.
            DefWindowProcA(wnd, WM_SETREDRAW, FALSE, 0);
            redrawOff = true;
        } else {
            // A stale outline would let the system's caption show beside
            // the border window until the frame paint that follows.
            if (borderForm_ && RegionStale)
                ApplyFormRegion(false);
            // The system may still draw its own caption meanwhile: the
            // cover keeps the skinned title on the screen.
            if ((!borderForm_ || HasMenuBar()) && !form_->OnPaint)
                ShowCaptionCover();
        }
    }
    TAliveMark alive(aliveMark_);
    PassOn(m);
    m.Result = TRUE;
    if (alive.Gone())
        return;
    if (redrawOff) {
        DefWindowProcA(wnd, WM_SETREDRAW, TRUE, 0);
        if (composed)
            RedrawWindow(wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
    } else {
        HideCaptionCover();
    }
    // The client and its controls were painted unskinned so far: they take
    // the skin's background from the setup that follows.
    if (showing && !composed && initPending)
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // A new MDI child shown for the first time: the main form's menu line
    // may take its buttons or its window-list entry.
    if (form_->FormStyle() == fsMDIChild && !mdiChildShownOnce_ && showing) {
        mdiChildShownOnce_ = true;
        if (MDISkinProvider && MDISkinProvider != this && MDISkinProvider->mdiForm_) {
            MDISkinProvider->menuLines_ = -1;
            MDISkinProvider->MenuLineStale = true;
            MDISkinProvider->skinData_->BackgroundChanged = true;
            MDISkinProvider->mdiForm_->RefreshFrame();
            const HWND main = MDISkinProvider->form_->Handle();
            SendMessageA(main, WM_NCPAINT, 1, 0);
            if (HWND client = MDIClientHandle(MDISkinProvider->form_))
                SendMessageA(client, WM_NCPAINT, 1, 0);
            if (alive.Gone())
                return;
        }
    }
    // The mark says "inside the activation": it does not outlive the
    // message, also for a form still being made (the border window would
    // keep the menu bar out of its hole).
    stateBits_ &= ~0x8000u;
    // A form still being made has no frame to paint yet.
    if (form_->ControlState().Contains(csCreating))
        return;
    if (!form_->ComponentState().Contains(csLoading) && IsWindowVisible(wnd) && !animating_)
        PerformSelf(WM_NCPAINT, 1, 0);
    // Menus set up late (a menu given after the form showed) and controls
    // put on the form since skinning started are taken in now.
    InitMenus();
    if (skinInitialized_ && Skinned() && !adapter_)
        AdaptChildControls();
}

void TsSkinProvider::OnNcPaint(TMessage& m)
{
    // The caption buttons are laid out from what the system menu offers.
    if (!systemMenu_ && drawNonClientArea_)
        InitSkinning();
    // Held, or the hide picture being taken: nothing is painted. (A main
    // menu always has its handle here: the class library makes it with the
    // form's window.)
    if (drawNonClientArea_ && ((skinData_->PaintState & (psInUpdate | psMenuPending)) || (stateBits_ & 0x200))) {
        m.Result = 0;
        return;
    }
    // A form inside a control waits while that control is rebuilt.
    if (form_->Parent() && skinData_->PaintSuspended()) {
        m.Result = 0;
        return;
    }
    // An MDI child under a form animation is left to the system: the
    // animation's picture covers it.
    if (!drawNonClientArea_ || (FormAnimationRunning && form_->FormStyle() == fsMDIChild)) {
        PassOn(m);
        return;
    }
    if (IsIconic(form_->Handle()))
        skinData_->BackgroundChanged = true;
    if (animating_ || !form_->Showing() || form_->ComponentState().Contains(csLoading) || FormDestroying() ||
        !systemMenu_) {
        m.Result = 0;
        return;
    }
    if (skinInitialized_ && Skinned() && !adapter_)
        AdaptChildControls();
    if (!Cache())
        UpdateExtBorders();
    PaintFrameNow();
    // The shadow window shows the frame too: its picture is made anew
    // only when the frame was rendered anew.
    if (borderForm_)
        borderForm_->RepaintBorderWindow(false, 255);
    m.Result = 0;
}

void TsSkinProvider::OnEraseBkgnd(TMessage& m)
{
    // A child made while another was maximized has come: the main form's
    // frame may be painted again, the child's buttons are the ones it shows.
    if (ChildCreatingMaximized) {
        ChildCreatingMaximized = false;
        if (form_->FormStyle() == fsMDIChild)
            ActiveMDIChildProvider = this;
    }
    if (!drawClientArea_ || !form_->Showing()) {
        PassOn(m);
        return;
    }
    m.Result = 1;
    if ((skinData_->PaintState & (psInUpdate | psMenuPending)) || skinData_->UpdatingNow)
        return;
    const HDC dc = reinterpret_cast<HDC>(m.WParam);
    // A child control asking for what lies behind it (the DC given twice),
    // or the form pictured as it is: the client as the cache holds it,
    // the asking control's own place included.
    if (form_->ControlState().Contains(csPaintCopy) || (dc && static_cast<NativeInt>(m.WParam) == m.LParam)) {
        if (dc)
            CopyClientFromCache(dc);
        return;
    }
    const bool mdiMain = form_->FormStyle() == fsMDIForm;
    if (skinData_->NeedsCachePaint() || (mdiMain && MDIForm() && MDIForm()->MDIChildMaximized())) {
        // An MDI child's cache keeps its whole frame, also wholly inside the
        // main form's client: cut to its title, the client paint that
        // follows at once would render all of it again (and reset the
        // region) for every erase.
        // Inside our own WM_PAINT the paint that follows covers the client.
        if (!paintingClient_)
            EraseClientNow(dc);
        return;
    }
    // A plain colour (inside our own WM_PAINT the paint that follows covers
    // the client): a cache that is ready gives it around the controls, which
    // paint their own places; the controls take their background anew.
    if (dc && !paintingClient_ && !animating_ && !BehindMaximizedChild()) {
        RECT client{};
        GetClientRect(form_->Handle(), &client);
        const TRect all{0, 0, client.right, client.bottom};
        if (Cache() && !skinData_->BackgroundChanged && !CacheSizeWrong() && !mdiMain) {
            const TPoint o = ClientOffset();
            CopyCacheExcludingControls(form_, skinData_, TRect{o.X, o.Y, o.X + all.Right, o.Y + all.Bottom}, 0, 0, false,
                                       dc, all);
            PaintPlainGrip(dc, all);
        } else {
            PaintClientBackground(dc);
        }
    }
    RefreshChildControls(form_);
}

void TsSkinProvider::CopyClientFromCache(HDC dc)
{
    if (skinData_->BackgroundChanged && skinData_->NeedsCachePaint())
        RenderFormFrame();
    RECT client{};
    GetClientRect(form_->Handle(), &client);
    if (skinData_->NeedsCachePaint()) {
        if (TBitmap* cache = Cache(); cache && !skinData_->BackgroundChanged)
            BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), ClientOffsetX(), ClientOffsetY(),
                   SRCCOPY);
        return;
    }
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(ClientColor())));
    FillRect(dc, &client, brush);
    DeleteObject(brush);
}

void TsSkinProvider::EraseClientNow(HDC dc)
{
    const HWND wnd = form_->Handle();
    HDC own = nullptr;
    // Composited, a DC that reaches nothing of the window (or another than
    // the one printed to) is not where the client shows.
    if (DesktopCompositionOn()) {
        RECT box{};
        // While the form is pictured (WM_PRINT) its print DC is the one.
        const HDC printing = skinData_->PrintTarget;
        if (!dc || GetClipBox(dc, &box) == NULLREGION || (printing && dc != printing))
            dc = own = GetDC(wnd);
    }
    if (dc && !animating_ && !FormDestroying() && !BehindMaximizedChild())
        PaintClientBackground(dc);
    if (own)
        ReleaseDC(wnd, own);
}

void TsSkinProvider::OnPaint(TMessage& m)
{
    const HWND wnd = form_->Handle();
    TAliveMark alive(aliveMark_);
    if (!drawClientArea_) {
        PassOn(m);
    } else if (form_->ControlState().Contains(csPaintCopy)) {
        // The picture of the form is taken from its cache (WM_ERASEBKGND).
        m.Result = 0;
    } else {
        // A border window that went away meanwhile (or was never made)
        // comes back with the form's paint.
        if (borderForm_ && !ShowAnimRunning() && (!borderForm_->Handle() || !IsWindowVisible(borderForm_->Handle())))
            borderForm_->RepaintBorderWindow(false, 255);
        // A plain form's own OnPaint draws over the colour the system
        // erases with; a cache-painted form's is drawn on its cache.
        if (form_->Showing() && (skinData_->NeedsCachePaint() || !form_->OnPaint)) {
            PaintClientNow(m);
            ChildCreatingMaximized = false;
            m.Result = 0;
        } else {
            PassOn(m);
        }
    }
    // The system's own frame with a skinned menu bar: the bar is painted
    // with the client.
    if (!alive.Gone() && !drawNonClientArea_ && form_->Menu() && IsWindow(wnd))
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

void TsSkinProvider::PaintClientNow(TMessage& m)
{
    const HWND wnd = form_->Handle();
    const HDC given = reinterpret_cast<HDC>(m.WParam);
    PAINTSTRUCT ps{};
    // A form animation shows its own picture of the form meanwhile.
    if (animating_ || FormDestroying() || (FormAnimationRunning && !given)) {
        if (!given) {
            BeginPaint(wnd, &ps);
            EndPaint(wnd, &ps);
        }
        return;
    }
    HDC dc = given;
    if (!given) {
        // A new plain colour covers the whole client.
        if (skinData_->BackgroundChanged && !skinData_->NeedsCachePaint())
            InvalidateRect(wnd, nullptr, TRUE);
        paintingClient_ = true;
        dc = BeginPaint(wnd, &ps);
        paintingClient_ = false;
    }
    // A form inside a control waits while that control is rebuilt.
    if (form_->Parent())
        skinData_->SetUpdating(skinData_->PaintSuspended());
    // The graphic children come with a client from the cache, else here.
    if (dc && !BehindMaximizedChild() && !PaintClientBackground(dc))
        PaintGraphicChildren(dc, form_, TPoint{0, 0}, true);
    if (!given)
        EndPaint(wnd, &ps);
}

void TsSkinProvider::OnNcHitTest(TMessage& m)
{
    // A form without a caption is left to the system unless it shows the
    // size grip: the system calls the grip's corner client, and the grip
    // must size the form with or without a caption.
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
            p.X + shadow.Left >= grip.X && p.Y + shadow.Top >= grip.Y) {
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
    ReleaseGlows();
    if (form_->FormStyle() == fsMDIChild && IsZoomed(form_->Handle()) && MDISkinProvider &&
        MDISkinProvider != this) {
        // The system writes a maximized child's text into the main form's
        // title and redraws its caption: the main form's cover holds the
        // skinned title meanwhile, and its frame takes the new text.
        TsSkinProvider* main = MDISkinProvider;
        main->skinData_->BackgroundChanged = true;
        main->ShowCaptionCover();
        TAliveMark alive(main->aliveMark_);
        PassOn(m);
        if (!alive.Gone())
            main->HideCaptionCover();
        return;
    }
    if (DesktopCompositionOn()) {
        // The composited caption of a form with a border window lies under
        // that window: only a form without one is kept from drawing it.
        if (borderForm_)
            PassOn(m);
        else
            PassWithoutDrawing(m);
    } else {
        // The system draws its own caption while the text changes: the cover
        // keeps the skinned title on the screen meanwhile.
        skinData_->BackgroundChanged = true;
        TAliveMark alive(aliveMark_);
        ShowCaptionCover();
        PassOn(m);
        if (alive.Gone())
            return;
        HideCaptionCover();
    }
    skinData_->BackgroundChanged = true;
    PerformSelf(WM_NCPAINT, 1, 0);
}

void TsSkinProvider::OnSetIcon(TMessage& m)
{
    // An icon taken away, or a form not on the screen or animated: the
    // system's own handling is all there is to it.
    if (ComponentState().Contains(csLoading) || m.LParam == 0 || FormAnimationRunning || !form_->Showing() ||
        !drawNonClientArea_) {
        PassOn(m);
        return;
    }
    TAliveMark alive(aliveMark_);
    ReleaseGlows();
    // Without composition the system would draw its caption with the icon.
    if (DesktopCompositionOn())
        PassOn(m);
    else
        PassWithoutDrawing(m);
    if (!alive.Gone())
        RedrawProviderFrame();
}

namespace {

// The caption cover's window procedure: the cover keeps what it painted,
// nothing erases it first.
struct TCaptionCoverProc {
    TWndMethod saved;
    void WndProc(TMessage& m)
    {
        if (m.Msg == WM_ERASEBKGND) {
            m.Result = 1;
            return;
        }
        saved(m);
    }
};
TCaptionCoverProc CaptionCoverProc;

} // namespace

void TsSkinProvider::ShowCaptionCover()
{
    const HWND wnd = form_->HandleAllocated() ? form_->Handle() : nullptr;
    if (!wnd || !drawNonClientArea_ || (animTimer_ && animShowing_) || redrawLock_ > 0 ||
        (borderForm_ && !HasMenuBar()) || (stateBits_ & 0x80) || !Cache())
        return;
    if (form_->FormStyle() == fsMDIChild && MDISkinProvider && MDISkinProvider->redrawLock_ > 0)
        return;
    if (!captionCover_) {
        captionCover_ = TCustomForm::Create<TForm>(Application);
        captionCover_->SetTag(-98);
        captionCover_->SetBorderStyle(bsNone);
        captionCover_->OnPaint = TNotifyEvent(this, &TsSkinProvider::PaintCaptionCover);
        CaptionCoverProc.saved = captionCover_->WindowProc();
        captionCover_->SetWindowProc(TWndMethod(&CaptionCoverProc, &TCaptionCoverProc::WndProc));
    }
    const HWND cover = captionCover_->Handle();
    ShowWindow(cover, SW_HIDE);
    RECT w{};
    GetWindowRect(wnd, &w);
    // Over the title as it stands now (an MDI child's lies in its main
    // form's client, at the child's place on the screen).
    coverRect_ = TRect{w.left, w.top, w.right, w.top + NonClientTop()};
    if (borderForm_) {
        // The menu line of the form's own window (the client offset is in
        // frame-cache coordinates).
        const int f = FrameWidth(), lines = MenuHeight() * std::max(1, MenuLineCount());
        const int clientTop = w.top + ClientOffsetY() - FrameCacheOrigin().Y;
        coverRect_ = TRect{w.left + f, clientTop - lines - 1, w.right - f, clientTop};
    }
    SetWindowLongPtrA(cover, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(wnd));
    const HWND after = (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_TOP;
    SetWindowPos(cover, after, coverRect_.Left, coverRect_.Top, coverRect_.Width(), coverRect_.Height(),
                 SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    InvalidateRect(cover, nullptr, FALSE);
    UpdateWindow(cover);
}

void TsSkinProvider::PaintCaptionCover(TObject* sender)
{
    auto* cover = dynamic_cast<TForm*>(sender);
    TBitmap* cache = Cache();
    if (!cover || !cache || !form_->HandleAllocated())
        return;
    // The cache holds the window as it was painted last (past the extended
    // border's extra width and title): the cover shows the part of it that
    // it lies over.
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    const TRect shadow = GetProviderShadowMargins();
    const TPoint origin = FrameCacheOrigin();
    BitBlt(cover->Canvas()->Handle(), 0, 0, coverRect_.Width(), coverRect_.Height(), cache->Canvas()->Handle(),
           coverRect_.Left - w.left + shadow.Left + origin.X, coverRect_.Top - w.top + shadow.Top + origin.Y, SRCCOPY);
}

void TsSkinProvider::HideCaptionCover()
{
    if (!captionCover_)
        return;
    captionCover_->SetWindowProc(CaptionCoverProc.saved);
    FreeAndNil(captionCover_);
}

void TsSkinProvider::OnPrint(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    // Not ready to be pictured: read, or its window still being made.
    if (!dc || ComponentState().Contains(csLoading) || form_->ComponentState().Contains(csLoading) ||
        form_->ControlState().Contains(csCreating) || FormDestroying()) {
        PassOn(m);
        return;
    }
    SetDwmTransitions(form_->Handle(), true);
    if (BehindMaximizedChild()) {
        m.Result = 0;
        return;
    }
    // A picture asked for before the menu line was laid out shows it.
    if (!menusReady_)
        menusReady_ = RefreshMenuBar();
    // Pictured: a hold on painting is over.
    skinData_->PrintTarget = dc;
    skinData_->SetUpdating(false);
    if (drawNonClientArea_ && (m.LParam & PRF_NONCLIENT))
        CopyFrameToDC(dc);
    if (m.LParam & (PRF_CLIENT | PRF_ERASEBKGND)) {
        const int saved = SaveDC(dc);
        // The picture is the window's: client offsets without the extended
        // border's extra width and title.
        const TPoint origin = FrameCacheOrigin();
        const int cx = (m.LParam & PRF_NONCLIENT) ? ClientOffsetX() - origin.X : 0,
                  cy = (m.LParam & PRF_NONCLIENT) ? ClientOffsetY() - origin.Y : 0;
        SetViewportOrgEx(dc, cx, cy, nullptr);
        RECT client{};
        GetClientRect(form_->Handle(), &client);
        IntersectClipRect(dc, 0, 0, client.right, client.bottom);
        // The graphic children come with a client from the cache, else
        // here; an MDI main form's client window lies over them.
        if (!PaintClientBackground(dc) && form_->FormStyle() != fsMDIForm)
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
        // The MDI client (the form's ClientHandle) prints its children, at
        // its place (with PRF_CHILDREN it was printed as a child above).
        if (const HWND client = form_->FormStyle() == fsMDIForm ? MDIClientHandle(form_) : nullptr;
            client && IsWindowVisible(client) && !(m.LParam & PRF_CHILDREN)) {
            RECT r{};
            GetWindowRect(client, &r);
            MapWindowPoints(nullptr, form_->Handle(), reinterpret_cast<POINT*>(&r), 2);
            const int s2 = SaveDC(dc);
            SetViewportOrgEx(dc, cx + r.left, cy + r.top, nullptr);
            SendMessageA(client, WM_PRINT, reinterpret_cast<WPARAM>(dc), m.LParam | PRF_NONCLIENT | PRF_CHILDREN);
            RestoreDC(dc, s2);
        }
        RestoreDC(dc, saved);
    }
    skinData_->PrintTarget = nullptr;
    // What the form draws itself comes over its background, as on screen.
    if (form_->OnPaint && (m.LParam & PRF_CLIENT)) {
        const int saved = SaveDC(dc);
        if (m.LParam & PRF_NONCLIENT)
            SetViewportOrgEx(dc, ClientOffsetX() - FrameCacheOrigin().X, ClientOffsetY() - FrameCacheOrigin().Y, nullptr);
        TCanvas* canvas = form_->Canvas();
        const HDC own = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
        canvas->SetHandle(dc);
        canvas->Lock();
        TScopeExit reset([&] {
            canvas->Unlock();
            canvas->SetHandle(own);
            RestoreDC(dc, saved);
        });
        form_->OnPaint(form_);
    }
    m.Result = 0;
}

void TsSkinProvider::OnShowWindow(TMessage& m)
{
    const HWND wnd = form_->Handle();
    if (form_->FormStyle() != fsMDIChild) {
        if (m.WParam) {
            // Shown again: a border window held while the form hid (or
            // minimized) may be painted once more.
            if (borderForm_)
                borderForm_->Updating = false;
            stateBits_ &= 0x400 | 0x1000000; // the restore animation and our own fade keep their marks
            if (DesktopCompositionOn() && !FormAnimationRunning && !(GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED))
                RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
        }
        // Hidden with its owner: how it showed is kept for its coming back.
        if (m.LParam == SW_PARENTCLOSING && pendingShow_ != 0)
            pendingShow_ = IsIconic(wnd) ? 2 : IsZoomed(wnd) ? 3 : 1;
        // The main form's minimize animation shows it again itself.
        if (m.LParam == SW_PARENTOPENING && Application && form_ == Application->MainForm())
            if (TsSkinManager* mgr = Manager(); mgr && mgr->AnimEffects()->Minimizing()->Active()) {
                PassOn(m);
                return;
            }
    }
    TAliveMark alive(aliveMark_);
    PassOn(m);
    if (alive.Gone() || !m.WParam)
        return;
    skinData_->BackgroundChanged = true;
    RegionStale = true;
    UpdateScrollWrapper();
    if (form_->FormStyle() == fsMDIChild && IsZoomed(wnd) && MDISkinProvider && MDISkinProvider != this)
        MDISkinProvider->InvalidateFrame();
    // Children the main form made before it was skinned get providers now.
    if (form_->FormStyle() == fsMDIForm)
        for (int i = 0; i < MDIChildCount(form_); ++i)
            if (TCustomForm* child = MDIChildren(form_, i); child->HandleAllocated() &&
                SendMessageA(child->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0) != 1)
                ProvideSkinForWindow(child->Handle(), nullptr);
    if (form_->Parent() && form_->FormStyle() != fsMDIChild) {
        skinData_->PaintState = static_cast<Word>(skinData_->PaintState & ~psPlain);
        skinData_->BackgroundChanged = true;
    }
}

void TsSkinProvider::OnStyleChanged(TMessage& m)
{
    TAliveMark alive(aliveMark_);
    PassOn(m);
    if (alive.Gone())
        return;
    skinData_->BackgroundChanged = true;
    RegionStale = true;
    // The close button follows the system icon: the skinned menu is made
    // anew when its close item says otherwise.
    if (systemMenu_ && systemMenu_->ItemClose &&
        form_->BorderIcons().Contains(biSystemMenu) != systemMenu_->ItemClose->Visible()) {
        systemMenu_->RefreshItems(true);
        RedrawProviderFrame();
        return;
    }
    if (static_cast<int>(m.WParam) != GWL_EXSTYLE || (stateBits_ & (0x80 | 0x100 | 0x400)))
        return;
    const auto* change = reinterpret_cast<const STYLESTRUCT*>(m.LParam);
    if (change && ((change->styleOld ^ change->styleNew) & WS_EX_LAYERED) && borderForm_)
        borderForm_->RepaintBorderWindow(true, 255);
}

bool TsSkinProvider::BehindMaximizedChild() const
{
    if (form_->FormStyle() != fsMDIChild || !form_->HandleAllocated())
        return false;
    const HWND client = GetParent(form_->Handle());
    BOOL maximized = FALSE;
    const HWND active =
        client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)))
               : nullptr;
    return active && active != form_->Handle() && maximized;
}

bool TsSkinProvider::BlendMoveWanted() const
{
    TsSkinManager* m = Manager();
    if (!m || form_->FormStyle() == fsMDIChild || IsIconic(form_->Handle()))
        return false;
    const TvxBlendOnMoving* blend = m->AnimEffects()->BlendOnMoving();
    BOOL fullDrag = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &fullDrag, 0);
    if (!blend->Active() || !fullDrag)
        return false;
    // Without desktop composition the border window and the form's own
    // window cannot move in step: the whole form moves as one picture on
    // the border window, blended or not.
    if (borderForm_ && !IsZoomed(form_->Handle()) && !DesktopCompositionOn())
        return true;
    return allowBlendOnMoving_ && blend->BlendValue() != 255;
}
