// What a skinned form's provider does with the mouse on its frame (caption
// buttons pressed and released, the caption dragged, double-clicked and
// right-clicked), with system commands, the system menu, menus and menu
// loops, MDI children and their window list, the outline drag of
// ResizeMode rmBorder and the mouse wheel over a skinned scroll box.
#include <algorithm>
#include <functional>
#include <memory>

#include "classlib/controls/MDIForms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sFormTimers.h"
#include "sMDIForm.h"
#include "sSkinMenus.h"
#include "sSkinProvider.h"
#include "sSysMenu.h"
#include "sTitleButtons.h"
#include "vxBorderForm.h"
#include "vxTitleBar.h"

TsSkinProvider* ActiveMDIChildProvider = nullptr;
bool ChildCreatingMaximized = false;
TForm* MDIIconsForm = nullptr;
TsScrollBoxHooks ScrollBoxHooks;
void (*SuspendControlFades)() = nullptr;

namespace {

constexpr UINT kScMoveByCaption = SC_MOVE + 2;
constexpr NativeInt kWindowListTag = 0x200;

// The outline drag of ResizeMode rmBorder: one at a time for the whole
// program (the mouse is captured while it runs).
struct TOutlineDrag {
    TsSkinProvider* provider = nullptr;
    bool dragging = false;
    bool moving = false;
    bool firstMovePending = false;
    int kind = 0; // the border hit code grabbed; 0 moves the bottom and right edges
    HWND desktop = nullptr;
    HDC dc = nullptr;
    int savedState = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    TPoint last;
    int minWidth = 0, minHeight = 0;
};
TOutlineDrag outline;

bool wheelForwarding = false;

bool IsBorderCode(int hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

bool FullWindowDragging()
{
    BOOL full = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    return full != FALSE;
}

TPoint PointOf(NativeInt lParam) { return TPoint{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// Runs a command with the system's own window animation off (it would
// play beside the skin's). The setting is the whole system's: it is put
// back however the command ends.
template <class F>
void WithoutSystemAnimation(F&& run)
{
    const bool animation = GetMinimizeAnimation();
    SetMinimizeAnimation(false);
    TScopeExit restore([animation]() noexcept { SetMinimizeAnimation(animation); });
    run();
}

// The MDI main form an MDI child lives in.
TCustomForm* MDIMainFormOf(TCustomForm* child)
{
    if (!child->HandleAllocated())
        return nullptr;
    HWND client = GetParent(child->Handle());
    return client ? dynamic_cast<TCustomForm*>(FindControl(GetParent(client))) : nullptr;
}

bool MenuItemsVisible(TMenu* menu)
{
    for (int i = 0; menu && i < menu->Items()->Count(); ++i)
        if (menu->Items()->Items(i)->Visible())
            return true;
    return false;
}

// The item is on the menu's bar: its own, or one of the menu merged into it.
bool ItemOfMenu(const TMenuItem* item, const TMenu* menu)
{
    if (!item || !menu)
        return false;
    TMenu* own = item->GetParentMenu();
    auto* main = dynamic_cast<TMainMenu*>(own);
    return own == menu || (main && main->MergedInto() == menu);
}

} // namespace

// ---- The system menu ------------------------------------------------------------

void TsSkinProvider::EnableSysMenuItem(Cardinal command, bool enabled, HMENU menu)
{
    EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

void TsSkinProvider::PopupSystemMenu(int x, int y)
{
    TsSkinManager* m = Manager();
    if (!systemMenu_)
        InitSkinning();
    if (!systemMenu_)
        return;
    const HWND wnd = form_->Handle();
    if (m && m->SkinnedPopups()) {
        // Rebuilt each time the window's own menu has items of the program's
        // (they may have changed) or the skins list is wanted.
        systemMenu_->RefreshItems(systemMenu_->ExtraCount() > 0 || makeSkinMenu_);
        if (makeSkinMenu_)
            systemMenu_->MakeSkinSelectItems();
        TsSkinableMenus::Of(m)->AttachMenu(systemMenu_, true);
        // The form owns its menu while it is open: it stays the active
        // window with its active frame and hears the menu loop.
        // A command chosen may free the form, and the menu with it.
        TsSystemMenu* menu = systemMenu_;
        TAliveMark alive(aliveMark_);
        menu->SetWindowHandle(wnd);
        TScopeExit ownerBack([menu, &alive] {
            if (!alive.Gone())
                menu->SetWindowHandle(nullptr);
        });
        menu->Popup(x, y);
        return;
    }
    HMENU menu = WindowSystemMenu(form_);
    if (!menu)
        return;
    // The system updates these only for the menus it shows itself. While
    // they change the window counts as hidden, so that the system does not
    // paint its own caption over the skinned one.
    const bool iconic = IsIconic(wnd);
    const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    if (style & WS_VISIBLE)
        SetWindowLongPtrA(wnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    TsSystemMenu* q = systemMenu_;
    EnableSysMenuItem(SC_RESTORE, q->VisibleRestore() && q->EnabledRestore(), menu);
    EnableSysMenuItem(SC_MOVE, q->EnabledMove() && !iconic, menu);
    EnableSysMenuItem(SC_SIZE, q->VisibleSize() && q->EnabledSize() && form_->WindowState() == wsNormal, menu);
    EnableSysMenuItem(SC_MINIMIZE, q->VisibleMin() && q->EnabledMin(), menu);
    EnableSysMenuItem(SC_MAXIMIZE, q->VisibleMax() && q->EnabledMax(), menu);
    EnableSysMenuItem(SC_CLOSE, q->VisibleClose(), menu);
    if (style & WS_VISIBLE)
        SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | WS_VISIBLE);
    const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, wnd, nullptr);
    if (command)
        PostMessageA(wnd, WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
}

TPoint TsSkinProvider::SystemMenuPoint(bool extended, bool fromKeyboard) const
{
    // Below the caption icon; an MDI child's at its own top-left corner.
    // An icon lies low on the screen: an MDI child's menu, and the one
    // Alt+Space opens, rise 16 pixels above it.
    const TPoint origin = WindowOrigin();
    const bool mdiChild = form_->FormStyle() == fsMDIChild;
    const int lift = IsIconic(form_->Handle()) && (mdiChild || fromKeyboard) ? 16 : 0;
    if (mdiChild)
        return TPoint{origin.X, origin.Y + (extended ? CaptionHeight() : SysCaptionHeight()) + 4 - lift};
    return TPoint{origin.X + FrameWidth(),
                  origin.Y + BorderThickness() + titleIconRect_.Height() + OwnFrameWidth() - lift};
}

// ---- The mouse on the frame ------------------------------------------------------

bool TsSkinProvider::IsButtonHit(int hit) const
{
    return hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTHELP || (hit >= 101 && hit <= 103) ||
           UserButtonByHit(hit) != nullptr || ItemByHit(hit) != nullptr;
}

void TsSkinProvider::CancelItemPress()
{
    if (TvxTitleBarItem* item = ItemByHit(trackedHit_))
        item->CancelPress();
}

void TsSkinProvider::HandleNCMouseMove(TMessage& m)
{
    const TPoint p = PointOf(m.LParam);
    const int hit = HitTest(p.X, p.Y);
    if (IsButtonHit(hit)) {
        SetHotButton(hit, true);
        // The leave of the non-client area ends the hot look.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE | TME_NONCLIENT;
        track.hwndTrack = form_->Handle();
        TrackMouseEvent(&track);
        m.Result = 0;
        return;
    }
    SetHotButton(0, true);
    PassOn(m);
}

void TsSkinProvider::OnNcMouseMove(TMessage& m)
{
    if (!form_->Enabled()) {
        m.Result = 0;
        return;
    }
    if (TsSkinManager* mgr = Manager())
        mgr->SetActiveControl(form_->Handle());
    HandleNCMouseMove(m);
}

int TsSkinProvider::MessageHit(const TMessage& m)
{
    int hit = static_cast<int>(static_cast<NativeInt>(m.WParam));
    // The border window hands its clicks on with -1: it knows the place.
    if (hit == -1 && borderForm_) {
        const TPoint p = PointOf(m.LParam);
        hit = borderForm_->HitTest(p.X, p.Y);
    }
    return hit;
}

// What lies under a screen point of the frame. With a border window the
// caption and its buttons are on it, and only it can tell them.
int TsSkinProvider::FrameHit(int screenX, int screenY)
{
    return borderForm_ ? borderForm_->HitTest(screenX, screenY) : HitTest(screenX, screenY);
}

void TsSkinProvider::OnNcLButtonDown(TMessage& m)
{
    if (!drawNonClientArea_) {
        if (m.WParam == HTSYSMENU) {
            SetHotButton(0, true);
            ButtonPressed = false;
            const TPoint at = SystemMenuPoint(true, false);
            PopupSystemMenu(at.X, at.Y);
            m.Result = 0;
            return;
        }
        PassOn(m);
        return;
    }
    if (borderForm_ && m.WParam == HTOBJECT) {
        PassOn(m);
        return;
    }
    const int hit = MessageHit(m);
    const HWND wnd = form_->Handle();
    const TPoint point = PointOf(m.LParam);
    TsSkinManager* mgr = Manager();
    if (hit == HTSYSMENU) {
        m.Result = 0;
        TAliveMark alive(aliveMark_);
        PassOn(m);
        if (alive.Gone() || m.Result != 0)
            return;
        SetHotButton(0, true);
        ButtonPressed = false;
        if (mgr && !mgr->SkinnedPopups()) {
            // A double click may follow: it closes the form instead.
            WaitWithMessages(200);
            if (alive.Gone() || skinData_->UpdatingNow)
                return;
        }
        if (form_->FormStyle() != fsMDIChild || MDISkinProvider) {
            const TPoint at = SystemMenuPoint(false, false);
            PopupSystemMenu(at.X, at.Y);
        }
        return;
    }
    if (hit == HTMENU) {
        PassOn(m);
        return;
    }
    if (IsButtonHit(hit)) {
        m.Result = 0;
        if ((hit == 103 || hit == 102) && ActiveMDIChildProvider) {
            TsSystemMenu* childMenu = ActiveMDIChildProvider->SystemMenu();
            if (childMenu && !(hit == 103 ? childMenu->EnabledMin() : childMenu->EnabledRestore()))
                return;
        }
        SetPressedButton(hit);
        // The press ends where the mouse is let go, also outside the form.
        if (trackedHit_ == hit)
            SetCapture(wnd);
        const TPoint origin = WindowOrigin();
        // A tab is selected by the press itself (it keeps no press).
        if (TvxTitleBarItem* item = ItemByHit(hit)) {
            item->MouseDown(mbLeft, TShiftState(), point.X - origin.X - item->ItemRect.Left,
                            point.Y - origin.Y - item->ItemRect.Top);
            // A tab was selected and a drop-down menu has run its own loop:
            // no press is left to end with the button's release.
            if (!item->MouseIsDown() && IsWindow(wnd)) {
                if (GetCapture() == wnd)
                    ReleaseCapture();
                ButtonPressed = false;
                item->SetLook(0);
                SetHotButton(0, true);
            }
        } else if (TsTitleButton* user = UserButtonByHit(hit); user && trackedHit_ == hit) {
            const TRect& r = user->BtnData().Rect;
            user->MouseDown(mbLeft, TShiftState(), point.X - origin.X - r.Left, point.Y - origin.Y - r.Top);
        }
        return;
    }
    if (IsIconic(wnd)) {
        // The icon is dragged.
        form_->Perform(WM_SYSCOMMAND, kScMoveByCaption, m.LParam);
        m.Result = 0;
        return;
    }
    SetHotButton(0, true);
    if (IsZoomed(wnd)) {
        // A maximized form is not dragged by its title.
        const TPoint p = ScreenToFrame(point.X, point.Y);
        if (p.Y < OwnFrameWidth() + CaptionHeight()) {
            if (!form_->Active() && form_->Enabled())
                SetFocus(wnd);
            m.Result = 0;
            return;
        }
    }
    if (FullWindowDragging()) {
        // Every place but the menu line starts the outline drag: the sides
        // size, the rest (caption, a border that does not size) moves. A
        // scroll bar keeps its press (its wrapper takes it before us).
        if (resizeMode_ == rmBorder && form_->Enabled() && hit != HTMENU && hit != HTHSCROLL && hit != HTVSCROLL) {
            // The system activates the form; its move or size command is ours.
            m.WParam = HTCAPTION;
            TAliveMark alive(aliveMark_);
            PassOn(m);
            if (alive.Gone())
                return;
            const bool moving = !IsBorderCode(hit);
            SendMessageA(wnd, WM_SYSCOMMAND, moving ? SC_MOVE : SC_SIZE, 0);
            outline.kind = hit;
            BeginOutlineDrag(point.X, point.Y);
            m.Result = 0;
            return;
        }
        if (hit == HTCAPTION && form_->FormStyle() != fsMDIChild && BlendMoveWanted()) {
            // A translucent drag: the system's move loop runs inside.
            if (!activeLook_) {
                activeLook_ = true;
                skinData_->BackgroundChanged = true;
            }
            SetFocus(wnd);
            BeginBlendMove();
            m.Result = 0;
            return;
        }
    }
    PassOn(m);
}

void TsSkinProvider::OnNcLButtonDblClk(TMessage& m)
{
    const HWND wnd = form_->Handle();
    if (outline.dragging && outline.provider == this) {
        const TPoint p = PointOf(m.LParam);
        EndOutlineDrag(p.X, p.Y);
    }
    const int hit = MessageHit(m);
    TsSkinManager* mgr = Manager();
    if (hit == HTCAPTION) {
        const bool iconic = IsIconic(wnd);
        const bool systemMenu = form_->BorderIcons().Contains(biSystemMenu) && systemMenu_;
        if ((systemMenu && (systemMenu_->EnabledMax() || systemMenu_->EnabledRestore())) || (!HasBorder() && iconic)) {
            SendMessageA(wnd, WM_SYSCOMMAND, IsZoomed(wnd) || iconic ? SC_RESTORE : SC_MAXIMIZE, 0);
            if (IsWindow(wnd) && systemMenu_)
                systemMenu_->RefreshItems(false);
        } else if (iconic) {
            SendMessageA(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            if (IsWindow(wnd) && systemMenu_)
                systemMenu_->RefreshItems(false);
        }
        m.Result = 0;
        return;
    }
    if (hit == HTSYSMENU) {
        if (mgr && !mgr->SkinnedPopups())
            skinData_->SetUpdating(true);
        m.Result = 0;
        form_->Close(); // last: closing may free the form and this provider
        return;
    }
    if (ItemByHit(hit)) {
        // The second press of a double click on a title-bar item is a
        // press like the first: its release clicks the item again.
        TMessage press = m;
        press.Msg = WM_NCLBUTTONDOWN;
        press.WParam = static_cast<WPARAM>(hit);
        SetHotButton(hit, true);
        OnNcLButtonDown(press);
        m.Result = 0;
        return;
    }
    PassOn(m);
}

void TsSkinProvider::OnMouseMove(TMessage& m)
{
    if (ButtonPressed && GetCapture() == form_->Handle() && !outline.dragging) {
        // While a caption button is held, it looks pressed only under the mouse.
        POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
        ClientToScreen(form_->Handle(), &p);
        if (TvxTitleBarItem* item = ItemByHit(trackedHit_)) {
            const int look = FrameHit(p.x, p.y) == trackedHit_ ? 2 : 0;
            if (item->Look() != look) {
                item->SetLook(look);
                RepaintButton(trackedHit_);
            }
        } else if (TvxFrameButton* b = ButtonByHit(trackedHit_)) {
            const int state = FrameHit(p.x, p.y) == trackedHit_ ? 2 : 0;
            if (b->State != state) {
                b->State = state;
                RepaintButton(trackedHit_);
            }
        }
        m.Result = 0;
        return;
    }
    TAliveMark alive(aliveMark_);
    PassOn(m);
    if (alive.Gone())
        return;
    TsSkinManager* mgr = Manager();
    if (mgr && mgr == DefaultManager && !mgr->ComponentState().Contains(csDesigning))
        mgr->SetActiveControl(nullptr);
    if (resizeMode_ == rmBorder && form_->Enabled() && outline.dragging && outline.provider == this) {
        POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
        ClientToScreen(form_->Handle(), &p);
        FollowOutlineDrag(p.x, p.y);
    }
}

void TsSkinProvider::OnMouseLeave(TMessage& m)
{
    PassOn(m);
    // A press keeps its button until the mouse is let go (it is captured).
    if (ButtonPressed)
        return;
    // The form's own window is left for its border window's title: the
    // button made hot there stays so (the border window hears its own leave).
    if (borderForm_ && borderForm_->Handle()) {
        POINT c{};
        if (GetCursorPos(&c) && WindowFromPoint(c) == borderForm_->Handle())
            return;
    }
    SetHotButton(-1, true);
}

void TsSkinProvider::OnNcRButtonDown(TMessage& m)
{
    const int hit = MessageHit(m);
    if (hit == HTCAPTION || hit == HTSYSMENU) {
        m.Result = 0; // the release opens the menu
        return;
    }
    PassOn(m);
}

void TsSkinProvider::OnNcRButtonUp(TMessage& m)
{
    if (!HasBorder()) {
        PassOn(m);
        return;
    }
    // With a border window its own hit test, whatever WParam says: it hands
    // its clicks on with their hit code rather than -1, and the form's own
    // hit test does not know the extended title.
    const TPoint p = PointOf(m.LParam);
    const int hit = FrameHit(p.X, p.Y);
    m.Result = 0;
    if (hit == HTCAPTION || hit == HTSYSMENU) {
        SetHotButton(0, true);
        ButtonPressed = false;
        PopupSystemMenu(p.X, p.Y);
    }
}

void TsSkinProvider::OnContextMenu(TMessage& m)
{
    TsSkinManager* mgr = Manager();
    if (TPopupMenu* popup = form_->PopupMenu(); popup && mgr && TsSkinableMenus::Of(mgr))
        TsSkinableMenus::Of(mgr)->AttachMenu(popup, mgr->SkinnedPopups());
    PassOn(m);
}

void TsSkinProvider::OnButtonUp(TMessage& m)
{
    const HWND wnd = form_->Handle();
    if (!drawNonClientArea_ || !form_->Enabled()) {
        PassOn(m);
        return;
    }
    // The point on the screen; a released press was captured, so its
    // release comes as a client message wherever the mouse is.
    TPoint p = PointOf(m.LParam);
    if (m.Msg == WM_LBUTTONUP) {
        POINT q{p.X, p.Y};
        ClientToScreen(wnd, &q);
        p = TPoint{q.x, q.y};
    }
    int code = 0;
    if (m.Msg == WM_NCLBUTTONUP)
        code = MessageHit(m);
    else if (ButtonPressed)
        code = FrameHit(p.X, p.Y);
    const bool pressed = ButtonPressed;
    if (pressed) {
        // The capture goes with the press (its loss would cancel the press).
        ButtonPressed = false;
        if (GetCapture() == wnd)
            ReleaseCapture();
        ButtonPressed = true;
        // Let go elsewhere than on the pressed button: the press ends unused.
        if (code != trackedHit_) {
            ButtonPressed = false;
            CancelItemPress();
            SetHotButton(0, true);
            if (m.Msg == WM_NCLBUTTONUP)
                PassOn(m);
            else
                m.Result = 0;
            return;
        }
    }
    TAliveMark alive(aliveMark_);
    const bool mdiChild = form_->FormStyle() == fsMDIChild;
    switch (code) {
    case HTMINBUTTON:
        if (!pressed) {
            SetHotButton(0, true);
            PassOn(m);
            return;
        }
        ButtonPressed = false;
        SetHotButton(0, true);
        if (Application && Application->MainForm() == form_) {
            noAnim_ = true;
            SendMessageA(wnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            if (!alive.Gone())
                noAnim_ = false;
        } else {
            SendMessageA(wnd, WM_SYSCOMMAND, IsIconic(wnd) ? SC_RESTORE : SC_MINIMIZE, 0);
        }
        if (!alive.Gone()) {
            skinData_->BackgroundChanged = true;
            RegionStale = true;
        }
        break;
    case HTMAXBUTTON:
        if (!pressed) {
            SetHotButton(0, true);
            PassOn(m);
            return;
        }
        ButtonPressed = false;
        if (EnabledMax() || (IsZoomed(wnd) && EnabledRestore())) {
            SetHotButton(0, true);
            if (mdiChild)
                ActiveMDIChildProvider = nullptr;
            SendMessageA(wnd, WM_SYSCOMMAND, IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
            if (!alive.Gone() && systemMenu_)
                systemMenu_->RefreshItems(false);
        }
        break;
    case HTCLOSE:
        if (!pressed)
            break;
        ButtonPressed = false;
        ButtonClose.State = 0;
        SendMessageA(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (!alive.Gone() && !FormDestroying()) {
            StopButtonAnims();
            if (form_->Visible()) {
                skinData_->BackgroundChanged = true;
                SetHotButton(0, true);
            }
        }
        break;
    case HTHELP:
        if (!pressed) {
            SetHotButton(0, true);
            break;
        }
        ButtonPressed = false;
        SendMessageA(wnd, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
        if (alive.Gone())
            break;
        SetHotButton(0, true);
        if (systemMenu_)
            systemMenu_->RefreshItems(false);
        PerformSelf(WM_NCPAINT, 1, 0);
        break;
    case 101:
    case 102:
    case 103: {
        ButtonPressed = false;
        TCustomForm* child = ActiveMDIChild(form_);
        if (!pressed || !child || !child->HandleAllocated()) {
            SetHotButton(0, code == 103);
            break;
        }
        // The main form's frame holds still while the child minimizes; the
        // hold is counted, so it is let go here whatever the child did.
        TsSkinProvider* held = code == 103 ? MDISkinProvider : nullptr;
        if (held)
            held->skinData_->BeginUpdate();
        SendMessageA(child->Handle(), WM_SYSCOMMAND, code == 101 ? SC_CLOSE : code == 102 ? SC_RESTORE : SC_MINIMIZE, 0);
        if (held && MDISkinProvider == held) {
            held->skinData_->EndUpdate(false);
            // A frame paint asked for meanwhile was left out.
            if (held->form_->HandleAllocated())
                RedrawWindow(held->form_->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        if (!alive.Gone())
            SetHotButton(0, code == 103);
        break;
    }
    default:
        if (UserButtonByHit(code) || ItemByHit(code)) {
            ButtonPressed = false;
            if (TvxTitleBarItem* item = ItemByHit(code)) {
                if (pressed) {
                    item->SetLook(1);
                    RepaintButton(code);
                }
                SetHotButton(code, false);
            } else {
                SetHotButton(0, true);
            }
            // Last: the click may free the form and this provider.
            if (pressed)
                ExecuteButton(code, p.X, p.Y);
            m.Result = 0;
            return;
        }
        if (IsIconic(wnd)) {
            if (MDISkinProvider) {
                POINT c{};
                GetCursorPos(&c);
                PopupSystemMenu(c.x, c.y);
                m.Result = 0;
            } else {
                PassOn(m);
            }
            return;
        }
        if (resizeMode_ == rmBorder) {
            if (!IsZoomed(wnd) && outline.dragging && outline.provider == this) {
                EndOutlineDrag(p.X, p.Y);
                m.Result = 0;
            } else {
                PassOn(m);
            }
            return;
        }
        PassOn(m);
        if (!alive.Gone())
            ButtonPressed = false;
        return;
    }
    m.Result = 0;
}

void TsSkinProvider::ExecuteButton(int hit, int x, int y)
{
    const TPoint origin = WindowOrigin();
    if (TsTitleButton* user = UserButtonByHit(hit)) {
        const TRect& r = user->BtnData().Rect;
        user->MouseUp(mbLeft, TShiftState(), x - origin.X - r.Left, y - origin.Y - r.Top);
        return;
    }
    if (TvxTitleBarItem* item = ItemByHit(hit))
        item->MouseUp(mbLeft, TShiftState(), x - origin.X - item->ItemRect.Left, y - origin.Y - item->ItemRect.Top);
}

// ---- System commands -------------------------------------------------------------

void TsSkinProvider::ResetCaptionButtons()
{
    for (TvxFrameButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        b->State = 0;
    trackedHit_ = 0;
    ButtonPressed = false;
    ReleaseGlows();
    StopButtonAnims();
    skinData_->BackgroundChanged = true;
    RegionStale = true;
}

void TsSkinProvider::OnSysCommand(TMessage& m)
{
    const UINT command = static_cast<UINT>(m.WParam & 0xFFF0);
    const HWND wnd = form_->Handle();
    TsSkinManager* mgr = Manager();
    const bool minimizing = mgr && mgr->AnimEffects()->Minimizing()->Active();
    const bool mdiChild = form_->FormStyle() == fsMDIChild;
    const bool mainForm = Application && Application->MainForm() == form_;
    TAliveMark alive(aliveMark_);
    if (command == SC_MAXIMIZE || command == SC_RESTORE || command == SC_MINIMIZE)
        ResetCaptionButtons();
    if (!mdiChild) {
        if ((m.WParam & 0xFFFF) == kScMoveByCaption && IsWindowVisible(wnd))
            UpdateWindow(wnd);
        // A form placed inside another control minimizes within its parent:
        // it has no taskbar button for the picture to fly to, and a child
        // window cannot be layered for the fade.
        if (command == SC_MINIMIZE && !mainForm && minimizing && !form_->Parent()) {
            WithoutSystemAnimation([&] {
                BeginMinimizeAnim();
                PassOn(m);
            });
            AfterMinimize(alive);
            return;
        }
        if (command == SC_MAXIMIZE && !form_->Parent()) {
            if (auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_); timer && timer->Minimized()) {
                WithoutSystemAnimation([&] {
                    BeginRestoreAnim();
                    PassOn(m);
                });
                return;
            }
        }
        // (No restore waits on a hide picture: the picture is taken as the
        // form hides and goes with its fade, bit 0x200 lasting only that
        // long.)
        if (command == SC_RESTORE) {
            if (IsIconic(wnd) && mainForm && !form_->Parent()) {
                if (windowAnimTimer_ && windowAnimTimer_->Enabled() && Application->Handle()) {
                    m.Result = SendMessageA(Application->Handle(), WM_SYSCOMMAND, m.WParam, m.LParam);
                    return;
                }
                if (!borderForm_ && DesktopCompositionOn()) {
                    PassOn(m);
                    if (alive.Gone())
                        return;
                    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
                    InvalidateRect(wnd, nullptr, TRUE);
                    return;
                }
            } else if (IsIconic(wnd) && !mainForm && minimizing) {
                // Only with the skin's animation: without it nothing would
                // play at all, and the border window and region are made
                // again below as after any restore.
                WithoutSystemAnimation([&] {
                    BeginRestoreAnim();
                    PassOn(m);
                });
                return;
            } else if (!IsIconic(wnd) && ((borderForm_ && !borderForm_->Handle()) || (!borderForm_ && ExtBordersAllowed()))) {
                UpdateExtBorders(true);
                ApplyFormRegion(false);
            }
        }
    }
    // The outline drag of rmBorder: the command only prepares it; the mouse
    // moves the outline and its release places the form.
    if (resizeMode_ == rmBorder && form_->Enabled() && !outline.dragging && FullWindowDragging() &&
        (command == SC_MOVE || command == SC_SIZE)) {
        SetCapture(wnd);
        outline.provider = this;
        outline.moving = command == SC_MOVE;
        outline.firstMovePending = true;
        if (!outline.moving)
            outline.kind = 0;
        m.Result = 0;
        return;
    }
    if (mdiChild) {
        OnMDIChildCommand(m, command);
        return;
    }
    if (form_->FormStyle() == fsMDIForm) {
        PassOn(m);
        if (alive.Gone())
            return;
        if ((command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) && MDISkinProvider) {
            MDISkinProvider->skinData_->BackgroundChanged = true;
            MDISkinProvider->menuLines_ = -1;
            SendMessageA(MDISkinProvider->form_->Handle(), WM_NCPAINT, 1, 0);
            if (command == SC_MAXIMIZE && MDISkinProvider->borderForm_)
                MDISkinProvider->borderForm_->RepaintBorderWindow(true, 255);
        }
        if (command == SC_MINIMIZE)
            AfterMinimize(alive);
        return;
    }
    if (command == SC_KEYMENU && m.LParam == ' ') {
        if (form_->BorderIcons().Contains(biSystemMenu) && HasBorder()) {
            // Alt+Space: the window menu, which the system no longer shows
            // itself for a frame without its system-menu style.
            const TPoint at = SystemMenuPoint(false, true);
            PopupSystemMenu(at.X, at.Y);
            m.Result = 0;
            return;
        }
    }
    if (command == SC_RESTORE)
        DropExtBorders();
    PassOn(m);
    if (alive.Gone())
        return;
    if ((command == SC_MAXIMIZE || command == SC_RESTORE) && VisibleMax()) {
        trackedHit_ = HTMAXBUTTON;
        SetHotButton(0, true);
    }
    if (command == SC_RESTORE) {
        skinData_->BackgroundChanged = true;
        RegionStale = true;
        if (HasBorder()) {
            if (ExtBordersAllowed() && drawNonClientArea_ && !form_->Parent()) {
                UpdateExtBorders(true);
                if (borderForm_)
                    borderForm_->RepaintBorderWindow(true, 255);
            }
            RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
        } else {
            SetWindowRgn(wnd, nullptr, TRUE);
        }
    }
    if (command == SC_MINIMIZE)
        AfterMinimize(alive);
}

void TsSkinProvider::AfterMinimize(const TAliveMark& alive)
{
    if (alive.Gone())
        return;
    TsSkinManager* mgr = Manager();
    if (mgr && mgr->AnimEffects()->Minimizing()->Active())
        AnimBusy = false;
    // A border window left beside a form minimized without the animation.
    if (borderForm_ && borderForm_->Handle() && !(stateBits_ & 0x100)) {
        borderForm_->Updating = true;
        borderForm_->FreeLayeredWindow();
        borderForm_->Updating = false;
    }
}

void TsSkinProvider::OnMDIChildCommand(TMessage& m, UINT command)
{
    const HWND wnd = form_->Handle();
    TAliveMark alive(aliveMark_);
    bool p = IsZoomed(wnd) && command != SC_MAXIMIZE;
    if (command == SC_RESTORE && IsIconic(wnd))
        p = true;
    TsSkinProvider* main = MDISkinProvider;
    const bool mdiSupport = main && main->mdiForm_;
    // The main form's frame shows the maximized child's buttons: it holds
    // still while the child changes.
    const bool held = p && main;
    if (held)
        main->skinData_->BeginUpdate();
    auto release = [&] {
        if (held && MDISkinProvider == main)
            main->skinData_->EndUpdate(false);
    };
    switch (command) {
    case SC_MINIMIZE:
        PassOn(m);
        if (alive.Gone())
            break;
        if (p)
            RefreshMDIMainFrame(true);
        if (systemMenu_)
            systemMenu_->RefreshItems(true);
        skinData_->BackgroundChanged = true;
        RefreshMDIMainFrame(true);
        break;
    case SC_MAXIMIZE: {
        ActiveMDIChildProvider = this;
        // Maximized while counting as hidden, so that the system paints none
        // of its own caption.
        const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
        SetWindowLongPtrA(wnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
        PassOn(m);
        if (alive.Gone())
            break;
        SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | (style & WS_VISIBLE));
        RedrawWindow(wnd, nullptr, nullptr, RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_INVALIDATE);
        if (mdiSupport)
            RefreshMDIMainFrame(true);
        if (systemMenu_)
            systemMenu_->RefreshItems(true);
        break;
    }
    case SC_CLOSE:
        if (!main) {
            // The child's own close must still run.
            PassOn(m);
            break;
        }
        if (mdiSupport && p)
            RefreshMDIMainFrame(true);
        main->inMenuLoop_ = true; // no region changes while the child goes
        PassOn(m);
        if (MDISkinProvider == main)
            main->inMenuLoop_ = false;
        if (alive.Gone())
            break;
        if (!FormDestroying())
            SetHotButton(0, false);
        if (mdiSupport && p)
            RefreshMDIMainFrame(true);
        break;
    case SC_KEYMENU:
        m.Result = 0; // the MDI main form serves the keyboard menu
        break;
    case SC_RESTORE: {
        if (ChildCreatingMaximized) {
            m.Result = 0;
            break;
        }
        PassOn(m);
        if (alive.Gone())
            break;
        skinData_->BackgroundChanged = true;
        if (drawNonClientArea_)
            SetCaptionStyle(true);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        if (TCustomForm* mainForm = MDIMainFormOf(form_)) {
            for (int i = 0; i < MDIChildCount(mainForm); ++i) {
                TCustomForm* other = MDIChildren(mainForm, i);
                if (other != form_ && other->HandleAllocated() && IsZoomed(other->Handle())) {
                    other->SetWindowState(wsNormal);
                    RedrawWindow(other->Handle(), nullptr, nullptr,
                                 RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME | RDW_INVALIDATE);
                }
            }
        }
        if (p)
            RefreshMDIMainFrame(true);
        if (systemMenu_)
            systemMenu_->RefreshItems(true);
        break;
    }
    default:
        PassOn(m);
        break;
    }
    release();
}

// ---- MDI ----------------------------------------------------------------------------

bool TsSkinProvider::MDIButtonsVisible() const
{
    if (!ActiveMDIChildProvider || form_->FormStyle() != fsMDIForm || !HasMenuBar())
        return false;
    TCustomForm* child = ActiveMDIChild(form_);
    return child && child->HandleAllocated() && IsZoomed(child->Handle()) &&
           child->BorderIcons().Contains(biSystemMenu);
}

void TsSkinProvider::AfterMDIChildDestroyed()
{
    TsSkinProvider* main = MDISkinProvider;
    if (form_->FormStyle() != fsMDIChild || !main || main == this || !main->mdiForm_ || main->FormDestroying() ||
        main->ComponentState().Contains(csDestroying) || !main->Skinned() || !main->form_->HandleAllocated())
        return;
    main->InvalidateFrame();
    if (HWND client = MDIClientHandle(main->form_); client && !SendMessageA(client, WM_MDIGETACTIVE, 0, 0))
        RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

void TsSkinProvider::RefreshMDIMainFrame(bool repaintBorderWindow)
{
    TsSkinProvider* main = MDISkinProvider;
    if (!main || !main->form_->HandleAllocated() || main->FormDestroying())
        return;
    const HWND wnd = main->form_->Handle();
    if (!main->drawNonClientArea_) {
        RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
        return;
    }
    main->skinData_->BeginUpdate();
    if (main->mdiForm_)
        main->mdiForm_->RefreshFrame();
    main->skinData_->BackgroundChanged = true;
    main->ReleaseGlows();
    main->MenuLineStale = true;
    main->menuLines_ = -1;
    main->skinData_->EndUpdate(false);
    if (HWND client = MDIClientHandle(main->form_))
        RedrawWindow(client, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME |
                         (repaintBorderWindow ? RDW_UPDATENOW : 0));
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    if (repaintBorderWindow && main->borderForm_)
        main->borderForm_->RepaintBorderWindow(true, 255);
}

void TsSkinProvider::OnMDIActivate(TMessage& m)
{
    TAliveMark alive(aliveMark_);
    PassOn(m);
    if (alive.Gone() || form_->FormStyle() != fsMDIChild)
        return;
    TsSkinProvider* main = MDISkinProvider;
    if (main && !main->FormDestroying() && !main->ComponentState().Contains(csDestroying)) {
        if (form_->HandleAllocated() && IsZoomed(form_->Handle())) {
            SendMessageA(main->form_->Handle(), WM_NCPAINT, 1, 0);
            RefreshMDIMainFrame(true);
        } else {
            menusReady_ = false;
            main->MenuLineStale = true;
            main->skinData_->BackgroundChanged = true;
            main->menuLines_ = -1;
            SendMessageA(main->form_->Handle(), WM_NCPAINT, 1, 0);
        }
    }
    ActiveMDIChildProvider = this;
}

// ---- Menus ----------------------------------------------------------------------------

void TsSkinProvider::SetupFormMenus(bool skinned)
{
    TsSkinManager* m = Manager();
    TsSkinableMenus* menus = m ? TsSkinableMenus::Of(m) : nullptr;
    if (ComponentState().Contains(csDesigning) || !menus || m != DefaultManager)
        return;
    const bool popups = skinned && m->SkinnedPopups();
    std::function<void(TComponent*)> walk = [&](TComponent* owner) {
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            TComponent* c = owner->Components(i);
            if (auto* main = dynamic_cast<TMainMenu*>(c)) {
                menus->InitMainMenu(main, skinned && drawNonClientArea_);
                for (int k = 0; k < main->Items()->Count(); ++k)
                    menus->AttachItems(main->Items()->Items(k), popups);
            } else if (auto* popup = dynamic_cast<TPopupMenu*>(c)) {
                menus->AttachMenu(popup, popups);
            } else if (auto* item = dynamic_cast<TMenuItem*>(c)) {
                if (dynamic_cast<TMainMenu*>(item->GetParentMenu()))
                    menus->AttachItems(item, popups);
                else
                    menus->AttachItem(item, popups);
            } else if (dynamic_cast<TCustomFrame*>(c)) {
                walk(c);
            }
        }
    };
    walk(form_);
}

void TsSkinProvider::InitMenus()
{
    if (menusReady_)
        return;
    TsSkinManager* m = Manager();
    TsSkinableMenus* menus = m ? TsSkinableMenus::Of(m) : nullptr;
    if (auto* main = form_->Menu(); main && menus)
        menus->InitMainMenu(main, drawNonClientArea_);
    menusReady_ = RefreshMenuBar();
}

bool TsSkinProvider::RefreshMenuBar()
{
    static bool refreshing = false;
    TMainMenu* main = form_->Menu();
    if (refreshing || !main || main->Items()->Count() == 0)
        return false;
    refreshing = true;
    // A new bar: the system measures the items again (the skin's sizes).
    // The class library's menus have no bidirectional modes of their own.
    main->Rebuild();
    refreshing = false;
    return true;
}

bool TsSkinProvider::MenuHasVisibleItems() const
{
    // The class library's main menus have no AutoMerge: only an MDI main
    // form shows another form's menu, its active child's merged by group.
    if (form_->BorderStyle() == bsDialog || form_->FormStyle() == fsMDIChild)
        return false;
    if (MenuItemsVisible(form_->Menu()))
        return true;
    if (form_->FormStyle() == fsMDIForm)
        if (TCustomForm* child = ActiveMDIChild(form_))
            return MenuItemsVisible(child->Menu());
    return false;
}

void TsSkinProvider::DrawMenuItemNow(TMenuItem* item, const TRect& rect, TOwnerDrawState state)
{
    TBitmap* cache = Cache();
    if (!cache || !MenuHasVisibleItems() || !ItemOfMenu(item, form_->Menu()) || !item->OnAdvancedDrawItem)
        return;
    item->OnAdvancedDrawItem(item, cache->Canvas(), rect, state);
    if (HDC dc = GetWindowDC(form_->Handle())) {
        const TRect shadow = GetProviderShadowMargins();
        const int dx = shadow.Left + ExBorderWidthDelta(), dy = shadow.Top + ExTitleHeightDelta();
        BitBlt(dc, rect.Left - dx, rect.Top - dy, rect.Width(), rect.Height(), cache->Canvas()->Handle(), rect.Left,
               rect.Top, SRCCOPY);
        ReleaseDC(form_->Handle(), dc);
    }
}

void TsSkinProvider::NoteMenuLineItem(TMenuItem* item, const TRect& rect, bool hot)
{
    if (hot) {
        hotMenuItem_ = item;
        hotMenuItemRect_ = rect;
    } else if (hotMenuItem_ == item) {
        hotMenuItem_ = nullptr;
    }
}

// The system draws a menu-line item hot as the mouse comes over it and
// normal as it leaves along the bar; a move onto a caption button is ours
// and never reaches the system, so the item is drawn back here.
void TsSkinProvider::CoolMenuLineItem()
{
    if (!hotMenuItem_ || !form_->HandleAllocated())
        return;
    RECT w{};
    POINT c{};
    GetWindowRect(form_->Handle(), &w);
    GetCursorPos(&c);
    const TRect& r = hotMenuItemRect_;
    const int x = c.x - w.left, y = c.y - w.top;
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
        return; // still under the mouse: the system's own
    const TMenuItem* hot = hotMenuItem_;
    hotMenuItem_ = nullptr;
    TMainMenu* main = form_->Menu();
    if (!main)
        return;
    for (TMenuItem* item : main->BarItems())
        if (item == hot) {
            const TPoint o = FrameCacheOrigin();
            TOwnerDrawState state;
            state.Include(odNoAccel);
            state.Include(odReserved1); // into the frame cache, then onto the window
            DrawMenuItemNow(item, TRect{r.Left + o.X, r.Top + o.Y, r.Right + o.X, r.Bottom + o.Y}, state);
            return;
        }
}

void TsSkinProvider::OnInitMenuPopup(TMessage& m)
{
    TsSkinManager* mgr = Manager();
    if (mgr && mgr->SkinnedPopups()) {
        BuildWindowMenu(m);
        return;
    }
    // The form's own popups are set up here (their OnPopup, the window
    // list of an unskinned MDI form): passed on.
    MenuItemsMeasured = false;
    PassOn(m);
}

void TsSkinProvider::BuildWindowMenu(TMessage& m)
{
    HMENU popup = reinterpret_cast<HMENU>(m.WParam);
    if (HIWORD(m.LParam)) {
        // A system menu shown by the system (a maximized MDI child's): the
        // child cannot be sized.
        EnableSysMenuItem(SC_SIZE, false, popup);
    } else {
        MenuItemsMeasured = false;
    }
    TMenuItem* windowMenu = form_->WindowMenu();
    RemoveWindowListItems();
    // Any popup but the window menu is passed on, also on an MDI main form
    // with children: the class library runs the form's own popups' OnPopup
    // there.
    if (form_->FormStyle() != fsMDIForm || MDIChildCount(form_) == 0 || !windowMenu || !windowMenu->Handle() ||
        popup != windowMenu->Handle()) {
        PassOn(m);
        return;
    }
    // The window menu's own items show their actions' current state.
    for (int i = 0; i < windowMenu->Count(); ++i)
        windowMenu->Items(i)->InitiateAction();
    // The system's own list (text items, its separator) gives way to ours.
    for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
        if (!GetMenuItemInfoA(popup, static_cast<UINT>(i), TRUE, &info))
            continue;
        const bool text = !(info.fType & (MFT_OWNERDRAW | MFT_SEPARATOR)) && info.cch > 0;
        const bool bareSeparator = (info.fType & MFT_SEPARATOR) && info.dwItemData == 0;
        if (text || bareSeparator)
            DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
    }
    TsSkinableMenus* menus = Manager() ? TsSkinableMenus::Of(Manager()) : nullptr;
    auto add = [&](TMenuItem* item) {
        windowMenu->Add(item);
        if (menus)
            menus->AttachItem(item, true);
    };
    if (windowMenu->Count() == 0 || windowMenu->Items(windowMenu->Count() - 1)->Caption() != "-") {
        auto* line = New<TMenuItem>(this);
        line->SetCaption("-");
        line->SetTag(kWindowListTag);
        add(line);
    }
    TCustomForm* active = ActiveMDIChild(form_);
    for (int i = 0; i < MDIChildCount(form_); ++i) {
        TCustomForm* child = MDIChildren(form_, i);
        if (!child->Visible())
            continue;
        auto* item = New<TMenuItem>(this);
        item->SetCaption(child->Caption());
        item->SetTag(i + kWindowListTag);
        item->SetChecked(child == active);
        item->OnClick = TNotifyEvent(this, &TsSkinProvider::WindowMenuItemClick);
        add(item);
    }
    m.Result = 0;
}

void TsSkinProvider::RemoveWindowListItems()
{
    TMenuItem* windowMenu = form_->WindowMenu();
    if (!windowMenu)
        return;
    for (int i = windowMenu->Count() - 1; i >= 0; --i) {
        TMenuItem* item = windowMenu->Items(i);
        if (item->Tag() & kWindowListTag)
            item->Free(); // takes itself out of the menu
    }
}

void TsSkinProvider::WindowMenuItemClick(TObject* sender)
{
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item)
        return;
    const int index = static_cast<int>(item->Tag() & ~kWindowListTag);
    if (index < MDIChildCount(form_))
        if (TCustomForm* child = MDIChildren(form_, index); child->HandleAllocated())
            SendMessageA(MDIClientHandle(form_), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->Handle()), 0);
}

void TsSkinProvider::OnEnterMenuLoop(TMessage& m)
{
    if (form_->FormStyle() == fsMDIForm && !inMenuLoop_) {
        TCustomForm* child = ActiveMDIChild(form_);
        if (child && child->HandleAllocated() && IsZoomed(child->Handle())) {
            inMenuLoop_ = true;
            ShowMDIIcons();
        }
    }
    PassOn(m);
}

void TsSkinProvider::OnExitMenuLoop(TMessage& m)
{
    inMenuLoop_ = false;
    FreeAndNil(MDIIconsForm);
    PassOn(m);
}

void TsSkinProvider::ShowMDIIcons()
{
    // The system draws its own MDI buttons into the bar while the menu loop
    // runs: a small window of ours covers them with the skinned ones.
    if (!MDIIconsForm) {
        MDIIconsForm = TCustomForm::Create<TForm>(Application);
        MDIIconsForm->SetName("vxMDIIcons");
        MDIIconsForm->SetTag(-98);
        MDIIconsForm->SetBorderStyle(bsNone);
        MDIIconsForm->OnPaint = TNotifyEvent(this, &TsSkinProvider::PaintMDIIcons);
    }
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    const int f = FrameWidth(), h = GetSystemMetrics(SM_CYMENU) + 3;
    const HWND icons = MDIIconsForm->Handle();
    SetWindowLongPtrA(icons, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(form_->Handle()));
    SetWindowPos(icons, HWND_TOP, w.right - f - 60, w.top + f + SysCaptionHeight(), 60, h,
                 SWP_NOACTIVATE | SWP_NOREDRAW | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    InvalidateRect(icons, nullptr, FALSE);
}

void TsSkinProvider::PaintMDIIcons(TObject* sender)
{
    auto* target = dynamic_cast<TForm*>(sender);
    TBitmap* cache = Cache();
    if (!cache || !target)
        return;
    // The part of the frame the window lies over (ShowMDIIcons), in the
    // cache: measured as that window was placed, from the system's frame
    // and caption, so the two always meet whatever the skin's title.
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    const TRect shadow = GetProviderShadowMargins();
    const int x = (w.right - w.left) - FrameWidth() - 60 + shadow.Left + ExBorderWidthDelta();
    const int y = FrameWidth() + SysCaptionHeight() + shadow.Top + ExTitleHeightDelta();
    BitBlt(target->Canvas()->Handle(), 0, 0, 60, GetSystemMetrics(SM_CYMENU) + 3, cache->Canvas()->Handle(), x, y,
           SRCCOPY);
}

// ---- The outline drag of rmBorder -------------------------------------------------

void TsSkinProvider::BeginOutlineDrag(int x, int y)
{
    outline.provider = this;
    outline.dragging = true;
    outline.desktop = GetDesktopWindow();
    outline.dc = GetDCEx(outline.desktop, nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    outline.savedState = SaveDC(outline.dc);
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    if (form_->FormStyle() == fsMDIChild) {
        // Relative to the MDI client, as the child's position is.
        POINT origin{w.left, w.top};
        ScreenToClient(GetParent(form_->Handle()), &origin);
        OffsetRect(&w, origin.x - w.left, origin.y - w.top);
    }
    outline.left = w.left;
    outline.top = w.top;
    SetROP2(outline.dc, R2_NOT);
    // Both drags measure the mouse from the press: the grabbed edge stays
    // under the mouse from its first move on.
    outline.last = TPoint{x, y};
    if (outline.moving) {
        DrawDragOutline(outline.left, outline.top);
    } else {
        outline.minHeight = form_->Constraints()->MinHeight();
        outline.minWidth = form_->Constraints()->MinWidth();
        outline.bottom = w.bottom;
        outline.right = w.right;
        DrawDragOutline(outline.left, outline.top);
    }
}

void TsSkinProvider::DrawDragOutline(int x, int y)
{
    if (!outline.dc)
        return;
    int dx = 0, dy = 0;
    if (form_->FormStyle() == fsMDIChild && !MDISkinProvider) {
        // An unskinned main form: the MDI client's own origin on the screen.
        POINT origin{0, 0};
        ClientToScreen(GetParent(form_->Handle()), &origin);
        dx = origin.x;
        dy = origin.y;
    } else if (form_->FormStyle() == fsMDIChild) {
        // Into the MDI main form's client area, where the child lives.
        TsSkinProvider* main = MDISkinProvider;
        RECT mw{};
        GetWindowRect(main->form_->Handle(), &mw);
        // The main form's band around its client lies before the MDI client.
        const int band = main->form_->BorderWidth();
        dx = mw.left + main->FrameWidth() + band + 1;
        dy = mw.top + 2 * main->OwnFrameWidth() + main->CaptionHeight() +
             (main->MenuHasVisibleItems() ? main->MenuLineCount() * main->MenuHeight() : 0) + band - 2;
    }
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    TRect r = outline.moving ? TRect{x, y, x + (w.right - w.left), y + (w.bottom - w.top)}
                             : TRect{outline.left, outline.top, outline.right, outline.bottom};
    r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    const POINT points[5] = {{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1},
                             {r.Left, r.Top}};
    Polyline(outline.dc, points, 5);
    outlineShown_ = r;
}

void TsSkinProvider::FollowOutlineDrag(int x, int y)
{
    if (outline.moving) {
        outline.firstMovePending = false;
        DrawDragOutline(outline.left, outline.top); // inverted twice: gone
        outline.left += x - outline.last.X;
        outline.top += y - outline.last.Y;
        outline.last = TPoint{x, y};
        DrawDragOutline(outline.left, outline.top);
        return;
    }
    outline.firstMovePending = false;
    DrawDragOutline(outline.left, outline.top);
    RECT w{};
    GetWindowRect(form_->Handle(), &w);
    if (form_->FormStyle() == fsMDIChild) {
        POINT origin{w.left, w.top};
        ScreenToClient(GetParent(form_->Handle()), &origin);
        OffsetRect(&w, origin.x - w.left, origin.y - w.top);
    }
    const int dx = x - outline.last.X, dy = y - outline.last.Y;
    const int kind = outline.kind;
    const bool left = kind == HTLEFT || kind == HTTOPLEFT || kind == HTBOTTOMLEFT;
    const bool top = kind == HTTOP || kind == HTTOPLEFT || kind == HTTOPRIGHT;
    const bool right = kind == HTRIGHT || kind == HTTOPRIGHT || kind == HTBOTTOMRIGHT || kind == 0;
    const bool bottom = kind == HTBOTTOM || kind == HTBOTTOMLEFT || kind == HTBOTTOMRIGHT || kind == 0;
    // The grabbed edges follow the mouse; none comes closer to the opposite
    // one than the form's smallest size.
    if (left)
        outline.left = std::min<int>(w.left + dx, outline.right - outline.minWidth);
    if (right)
        outline.right = std::max<int>(w.right + dx, outline.left + outline.minWidth);
    if (top)
        outline.top = std::min<int>(w.top + dy, outline.bottom - outline.minHeight);
    if (bottom)
        outline.bottom = std::max<int>(w.bottom + dy, outline.top + outline.minHeight);
    DrawDragOutline(outline.left, outline.top);
}

void TsSkinProvider::EndOutlineDrag(int x, int y)
{
    (void)x;
    (void)y;
    if (GetCapture() == form_->Handle())
        ReleaseCapture();
    if (!outline.dragging || outline.provider != this)
        return;
    outline.dragging = false;
    DrawDragOutline(outline.left, outline.top); // the last outline goes
    RestoreDC(outline.dc, outline.savedState);
    ReleaseDC(outline.desktop, outline.dc);
    outline.dc = nullptr;
    outlineShown_ = TRect{};
    const HWND wnd = form_->Handle();
    RECT w{};
    GetWindowRect(wnd, &w);
    if (outline.moving) {
        MoveWindow(wnd, outline.left, outline.top, w.right - w.left, w.bottom - w.top, TRUE);
    } else if (!outline.firstMovePending) {
        MoveWindow(wnd, outline.left, outline.top, outline.right - outline.left, outline.bottom - outline.top, TRUE);
    }
    outline.firstMovePending = false;
    outline.provider = nullptr;
}

bool TsSkinProvider::OutlineDragging() const { return outline.dragging && outline.provider == this; }

// ---- The mouse wheel --------------------------------------------------------------

TWinControl* TsSkinProvider::FindScrollBoxAt(TWinControl* control, const TPoint& screenPoint)
{
    if (!ScrollBoxHooks.IsScrollBox)
        return nullptr;
    // Down through the windowed children under the point; a point over a
    // control without a window of its own, or over nothing, ends it.
    TWinControl* at = control;
    while (at && at->HandleAllocated()) {
        POINT p{screenPoint.X, screenPoint.Y};
        ScreenToClient(at->Handle(), &p);
        HWND child = ChildWindowFromPointEx(at->Handle(), p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == at->Handle())
            return nullptr;
        at = dynamic_cast<TWinControl*>(FindControl(child));
        if (at && ScrollBoxHooks.IsScrollBox(at))
            return at;
    }
    return nullptr;
}

void TsSkinProvider::ForwardWheelToScrollBox(TMessage& m)
{
    if (wheelForwarding || m.Result != 0 || !ScrollBoxHooks.Wheel)
        return;
    wheelForwarding = true;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (TWinControl* box = FindScrollBoxAt(form_, TPoint{cursor.x, cursor.y}))
        m.Result = ScrollBoxHooks.Wheel(box, static_cast<Word>(LOWORD(m.WParam)),
                                        static_cast<short>(HIWORD(m.WParam)), TPoint{cursor.x, cursor.y})
                       ? 1
                       : 0;
    wheelForwarding = false;
}
