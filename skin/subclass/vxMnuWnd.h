#pragma once
// Popup-menu windows (class "#32768") under the skin: their three-pixel
// frame from the border image the skinned menus made for the popup (or
// from the wrapper's own section), shown fully transparent until that
// frame is on screen, then at the menus' opacity.
#include <vector>

#include "vxScrollWnd.h"

class TBitmap;

// What the skinned menus and form skinning lend the popup wrappers once
// they are linked. Without them no popup item counts as measured (the
// wrapper then behaves as a plain scroll wrapper), there is no border
// image, the opacity is full and desktop composition is off.
struct TvxMenuHooks {
    // A skinned popup item has been measured since the last popup closed.
    bool (*ItemsMeasured)() = nullptr;
    void (*ResetItemsMeasured)() = nullptr;
    // Empties the popups' border images.
    void (*ClearPopupInfoCache)() = nullptr;
    // The border image made for this popup window, none when not built.
    TBitmap* (*PopupBorderImage)(TsSkinManager* manager, HWND popup) = nullptr;
    // The menus' opacity, 0 to 255.
    int (*MenuAlphaBlend)(TsSkinManager* manager) = nullptr;
    bool (*DesktopCompositionOn)() = nullptr;
};
extern TvxMenuHooks MenuHooks;

class TvxMnuWnd : public TvxScrollWnd {
    XMLT_CLASS(TvxMnuWnd, TvxScrollWnd)
    using TvxScrollWnd::TvxScrollWnd;

    void HandleMessage(TMessage& message) override;
    bool SwitchesThemeOff() const override { return false; }
    // Rebuilds the section cache when the background changed.
    virtual void PrepareCache();

    bool Shown = false;
    bool RegionSet = false;
};

// Every popup wrapper; they stay (let go of their closed windows) until the
// last popup of a cascade closes, and are freed just after its messages.
extern std::vector<TvxMnuWnd*> PopupMenuWrappers;
// Wraps a popup-menu window and keeps the wrapper in PopupMenuWrappers.
TvxMnuWnd* WrapPopupMenu(HWND popup, TsSkinManager* manager);
// Frees every popup wrapper (the window-creation hook's clean-up).
void FreePopupMenuWrappers();
