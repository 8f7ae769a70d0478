// Popup-menu windows under the skin.
#include "vxMnuWnd.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"

// Lets a popup-menu window paint itself from the skin. WrapPopupMenu makes a wrapper and adds it
// to the shared PopupMenuWrappers list, and from then on HandleMessage decides what the window
// does. Until MenuHooks reports measured items, painting stays with the scroll wrapper; after
// that, showing, erasing and frame painting follow one another, and the frame paint sets the final
// opacity. A closing popup marks its wrapper Destroyed but leaves it in the list. Once no live
// wrapper remains, a timer frees them together.
TvxMenuHooks MenuHooks;
std::vector<TvxMnuWnd*> PopupMenuWrappers;

namespace {

// Set while the layered style changes: that change can send position messages back into the same
// handler, which then returns early.
bool PopupLayeringGuard = false;
// Id of the pending clean-up timer, 0 when none runs.
UINT_PTR freeTimer = 0;

bool AnyLivePopupWrapper()
{
    for (TvxMnuWnd* w : PopupMenuWrappers)
        if (w && !w->Destroyed)
            return true;
    return false;
}

void CancelFreeTimer()
{
    // A timer without a window is known by the id SetTimer returned, so that id has to be kept
    // until here.
    if (freeTimer)
        KillTimer(nullptr, freeTimer);
    freeTimer = 0;
}

// The last popup closed: its wrappers go once the window's messages are
// over, never inside a handler of one of them.
void CALLBACK FreeClosedPopups(HWND, UINT, UINT_PTR, DWORD)
{
    // SetTimer repeats until killed, so the timer is stopped first. If a new popup was wrapped
    // meanwhile, nothing is freed, and the closing of that popup schedules the clean-up again.
    CancelFreeTimer();
    if (!AnyLivePopupWrapper())
        FreePopupMenuWrappers();
}

void ScheduleFreeClosedPopups()
{
    // A second request while one is pending changes nothing; a new timer would overwrite the id of
    // the first.
    if (!freeTimer)
        freeTimer = SetTimer(nullptr, 0, 0, &FreeClosedPopups);
}

void SetLayered(HWND wnd, bool on)
{
    const LONG ex = GetWindowLongA(wnd, GWL_EXSTYLE);
    const LONG wanted = on ? (ex | WS_EX_LAYERED) : (ex & ~WS_EX_LAYERED);
    if (wanted != ex)
        SetWindowLongA(wnd, GWL_EXSTYLE, wanted);
}

} // namespace

void FreePopupMenuWrappers()
{
    CancelFreeTimer();
    // The list is emptied before the first Free, so code that runs during the freeing finds no
    // half-freed wrappers in it.
    std::vector<TvxMnuWnd*> gone;
    gone.swap(PopupMenuWrappers);
    for (TvxMnuWnd* w : gone)
        if (w)
            w->Free();
}

TvxMnuWnd* WrapPopupMenu(HWND popup, TsSkinManager* manager)
{
    if (!AnyLivePopupWrapper())
        FreePopupMenuWrappers(); // what a closed cascade left
    auto* w = New<TvxMnuWnd>(popup, nullptr, manager, "MAINMENU", true);
    PopupMenuWrappers.push_back(w);
    return w;
}

void TvxMnuWnd::PrepareCache()
{
    if (!WrapperCacheStale(this))
        return;
    TBitmap* cache = SkinData->CacheBitmap;
    // The cache covers the whole window, frame included. Without a backdrop bitmap, the section is
    // placed by the popup's offset from ParentRect.
    PaintControlSection(SkinData, EmptyBackdrop, 0, TRect(0, 0, Width, Height),
                        TPoint(BoundsRect.Left - ParentRect.Left, BoundsRect.Top - ParentRect.Top), cache, true);
    RestoreWrapperCorners(SkinData, 0, this);
    SkinData->BackgroundChanged = false;
}

void TvxMnuWnd::HandleMessage(TMessage& m)
{
    if (Destroyed || !SkinData) {
        TvxScrollWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY: {
        // With no saved procedure of either kind there is nothing to unlink, and the base class
        // handles the message.
        if (!SavedWndProc && !SavedWindowProc) {
            TvxScrollWnd::HandleMessage(m);
            return;
        }
        // The window handles its destruction first, while the wrapper is still linked to it.
        PassOn(m);
        TvxMainWnd* self = this;
        UnlinkMainWnd(Handle, false, false, self);
        Destroyed = true;
        RegionSet = false;
        if (MenuHooks.ClearPopupInfoCache)
            MenuHooks.ClearPopupInfoCache();
        bool live = false;
        // Popups of the cascade that are still open repaint at once, frame included.
        for (TvxMnuWnd* w : PopupMenuWrappers)
            if (w && !w->Destroyed) {
                live = true;
                RedrawWindow(w->Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
            }
        if (!live)
            ScheduleFreeClosedPopups();
        if (MenuHooks.ResetItemsMeasured)
            MenuHooks.ResetItemsMeasured();
        return;
    }
    case WM_TIMER:
        PassOn(m);
        return;
    default:
        break;
    }
    // Skin commands end here and do not reach the base class, known or not.
    if (m.Msg == SkinCommandMessage) {
        switch (SkinSubCommand(m.WParam)) {
        case SKC_ISHANDLED:
            m.Result = 1;
            break;
        case SKC_SETUPDATING:
            m.Result = RegionSet ? 1 : 0;
            break;
        // RegionSet is set only for a visible window, is reported by SKC_SETUPDATING and is
        // cleared by the next erase.
        case SKC_MENUBORDER:
            if (IsWindowVisible(Handle))
                RegionSet = true;
            break;
        case SKC_GETAPPLICATION:
            m.Result = reinterpret_cast<NativeInt>(Application);
            break;
        default:
            break;
        }
        return;
    }
    if (!MenuHooks.ItemsMeasured || !MenuHooks.ItemsMeasured()) {
        TvxScrollWnd::HandleMessage(m);
        return;
    }
    switch (m.Msg) {
    case WM_ERASEBKGND: {
        PrepareCache();
        TBitmap* cache = SkinData->CacheBitmap;
        HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : GetDC(Handle);
        // The client begins inside the three-pixel frame, so client pixel 0, 0 shows cache pixel
        // 3, 3.
        BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 3, 3, SRCCOPY);
        if (!m.WParam)
            ReleaseDC(Handle, dc);
        RegionSet = false;
        m.Result = 1; // erased: the system must not erase it again
        return;
    }
    case WM_WINDOWPOSCHANGING: {
        TvxScrollWnd::HandleMessage(m);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        if (PopupLayeringGuard || !pos || (pos->flags & SWP_NOREDRAW))
            return;
        // Only the change from hidden to shown counts. The layered style must be on before the
        // attributes are set, as they fail on a window without it.
        if ((pos->flags & SWP_SHOWWINDOW) && !IsWindowVisible(Handle)) {
            PopupLayeringGuard = true;
            SetLayered(Handle, true);
            SetLayeredWindowAttributes(Handle, 0, 0, LWA_ALPHA);
            PopupLayeringGuard = false;
        }
        return;
    }
    case WM_NCPAINT:
        if (IsNTPlatform) {
            ReadChildWindowBounds(Handle, this);
            TsSkinManager* manager = SkinData->GetSkinManager();
            TBitmap* border = MenuHooks.PopupBorderImage ? MenuHooks.PopupBorderImage(manager, Handle) : nullptr;
            TBitmap* source = border;
            // The skinned menus build the image at the popup window's whole
            // size, frame included; one of another size was made for the
            // popup's items before they changed.
            if (!border || border->Width() != Width || border->Height() != Height) {
                PrepareCache();
                source = SkinData->CacheBitmap;
            }
            HDC dc = GetWindowDC(Handle);
            CopyFrameStrips(dc, 0, 0, source->Width(), source->Height(), source->Canvas()->Handle(), 0, 0, 3);
            ReleaseDC(Handle, dc);
            // Only before the first frame paint has finished: the inside is erased and painted
            // now, while the window is still transparent.
            if (MenuHooks.DesktopCompositionOn && MenuHooks.DesktopCompositionOn() && !Shown)
                RedrawWindow(Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            // At 255 the layered style is dropped. Lower values keep it: 200 is used as it is, and
            // -5 becomes 0.
            const int alpha = MenuHooks.MenuAlphaBlend ? MenuHooks.MenuAlphaBlend(manager) : 255;
            if (alpha >= 255) {
                SetLayered(Handle, false);
            } else {
                SetLayered(Handle, true);
                SetLayeredWindowAttributes(Handle, 0, static_cast<BYTE>(alpha < 0 ? 0 : alpha), LWA_ALPHA);
            }
        } else {
            TvxScrollWnd::HandleMessage(m);
        }
        Shown = true;
        return;
    default:
        TvxScrollWnd::HandleMessage(m);
        return;
    }
}

namespace {

const TUnitRegistration registration("vxMnuWnd", urSkin, nullptr, &FreePopupMenuWrappers, {"vxSBUtils"});

} // namespace
