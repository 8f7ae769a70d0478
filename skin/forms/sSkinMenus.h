#pragma once
// Skinned menus. A skin manager owns one TsSkinableMenus (made on first
// use, freed with the manager): it never creates windows, it turns menus
// owner-drawn and plugs its handlers into each item's OnMeasureItem and
// OnAdvancedDrawItem, so that the system's owner-draw messages end in its
// painters. Two families of items exist:
//   - the top-level items of a form's main menu, drawn into the menu line
//     the skin provider renders (and into the real bar while it is open);
//   - every other item (sub-items, popup menus, the skinned system menu),
//     drawn in the system's popup windows ("#32768"), whose skinned border
//     is built once per popup as an image of the whole window, cached by
//     the popup's first item, copied strip by strip beside the items and
//     used to cut the popup window's region.
// Item naming rules: "-" is a separator, "-Word-" a caption item, a leading
// character 8 right-aligns, a tab carries a right-aligned second text, a
// carriage return may wrap; a popup whose first item is "SkinSelectItem"
// never shows the extra line.
#include <vector>

#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Component.h"
#include "classlib/graphics/Colors.h"
#include "skin/engine/sMenuSupport.h"

class TBitmap;
class TFont;
class TsSkinManager;
class TsSkinProvider;

XMLT_ENUM(TsMenuItemType, smCaption, smDivider, smNormal, smTopLine)

using TsMenuManagerDrawItemEvent =
    TMethod<void(TMenuItem* item, TCanvas* canvas, TRect rect, TOwnerDrawState state, TsMenuItemType itemType)>;
// The manager's events, under the names the skinner used before they moved
// to the manager.
using TsGetMenuExtraLineData = TvxGetExtraLineData;
using TsGetPopupItemData = TvxGetPopupItemData;

// One cached popup: its border image is the size of the popup window.
struct TvxPopupInfo {
    TMenuItem* FirstItem = nullptr; // the first item of the popup's parent
    TBitmap* Bmp = nullptr;         // owned by the cache
    HWND Wnd = nullptr;             // the popup window when known at build time
    bool LineVisible = false;
};

class TsSkinableMenus : public TComponent {
    XMLT_CLASS(TsSkinableMenus, TComponent)

    explicit TsSkinableMenus(TComponent* owner);
    ~TsSkinableMenus() override;
    // The manager's menu skinner (its SkinableMenus), made (owned by the
    // manager) on first use: the manager lives in a library below this one.
    static TsSkinableMenus* Of(TsSkinManager* manager);
    TsSkinManager* Manager() const { return manager_; }

    // --- Published properties ---
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value) { alignment_ = value; }
    Integer BevelWidth() const { return bevelWidth_; } // stored only
    void SetBevelWidth(Integer value) { bevelWidth_ = value; }
    Integer BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(Integer value) { borderWidth_ = value; }
    TFont* CaptionFont() const { return captionFont_; }
    void SetCaptionFont(TFont* value);
    // Recomputed from the skin when below 0 (set so at every skin change);
    // the property's read accessor (GetSkinBorderWidth).
    Integer SkinBorderWidth() const;
    void SetSkinBorderWidth(Integer value) { skinBorderWidth_ = value; }
    Integer Margin() const { return margin_; }
    void SetMargin(Integer value) { margin_ = value; }
    Integer Spacing() const { return spacing_; }
    void SetSpacing(Integer value) { spacing_ = value; }
    // The manager's MenuSupport; a skinner without a manager keeps one of
    // its own with the defaults.
    TvxMenuSupport* MenuSupport() const;
    TsMenuManagerDrawItemEvent OnDrawItem;

    // --- Attaching ---
    bool Active() const { return active_; }
    void SyncActive();
    void SetActive(bool value);
    void HookAllMenus(bool activate);
    void InitMainMenu(TMainMenu* menu, bool activate);
    void AttachMenu(TPopupMenu* menu, bool activate);
    void AttachItems(TMenuItem* item, bool activate);
    void AttachItem(TMenuItem* item, bool activate);
    static bool IsTopMainItem(const TMenuItem* item);
    static bool IsCaptionItem(const TMenuItem* item);

    // --- Main-menu items ---
    void MeasureMainMenuItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    virtual void DrawMainMenuItem(TObject* sender, TCanvas* canvas, TRect rect, TOwnerDrawState state);

    // --- Popup items and borders ---
    void MeasurePopupItem(TObject* sender, TCanvas* canvas, int& width, int& height);
    virtual void DrawPopupItem(TObject* sender, TCanvas* canvas, TRect rect, TOwnerDrawState state);
    // The record of the item's popup (built when missing and width is not
    // 0), or without an item the record of the window; false when none.
    bool FindPopupInfo(TMenuItem* item, int width, TvxPopupInfo& info, HWND wnd, int height);
    void BuildPopupBorder(TMenuItem* firstItem, int width, int height, HWND wnd);
    void DrawPopupWindowBorder(HWND wnd, TBitmap* image);
    Integer ExtraLineWidth(const TvxPopupInfo& info) const;
    int ItemHeight(TCanvas* canvas, TMenuItem* item);
    int PopupHeight(TCanvas* canvas, TMenuItem* item);
    int PopupWidth(TCanvas* canvas, TMenuItem* item);
    const std::vector<TRect>& OutlineRects() const { return outlineRects_; }

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool ExtraLineQuery(TMenuItem* firstItem);
    void PrepareFont(TCanvas* canvas, TMenuItem* item, bool bold);
    void DrawDivider(TCanvas* canvas, const TRect& r, const TvxPopupInfo& info, TMenuItem* item);
    void DrawCaptionItem(TCanvas* canvas, const TRect& r, const TvxPopupInfo& info, TMenuItem* item);
    void DrawSysMenuGlyph(TBitmap* bmp, TMenuItem* item, const TRect& r, bool hot, int& glyphWidth, bool rtl);

    TsSkinManager* manager_ = nullptr;
    bool active_ = false;
    TAlignment alignment_ = taLeftJustify;
    Integer bevelWidth_ = 0;
    Integer borderWidth_ = 3;
    // Where the popup's client area (its items' coordinates) starts in the
    // window, and so in the border image: the system's frame, or none
    // where the system draws its frame inside the client area.
    TPoint clientOffset_{3, 3};
    TFont* captionFont_; // owned
    mutable Integer skinBorderWidth_ = -1; // a cache the reader fills
    Integer margin_ = 2;
    Integer spacing_ = 8;
    mutable TvxMenuSupport* ownMenuSupport_ = nullptr; // owned; made only without a manager
    std::vector<TRect> outlineRects_;
    bool borderDrawing_ = false;
};

// The skinned speed button whose drop-down menu is opening: it sets itself
// here (and, with the application's hints switched off for the press,
// HintsHiddenForMenu and the ShowHint to give back) before the menu pops
// up; the first popup item drawn gives the hints back, tells the button
// with the skin sub-command below, and clears it.
extern TControl* MenuSpeedButton;
extern bool HintsHiddenForMenu;
extern bool SavedShowHint;
inline constexpr Word kSpeedButtonMenuShown = 0x2A3;

// Set by measuring a popup item; the popup-menu wrapper reads and clears it,
// the skin provider clears it on WM_INITMENUPOPUP.
extern bool MenuItemsMeasured;
// The provider of the application's MDI main form; none without one.
extern TsSkinProvider* MDISkinProvider;
// The cached popup images (read by tests and the popup-menu wrapper).
const std::vector<TvxPopupInfo>& PopupInfoCache();
// Frees every cached border image: when a popup window goes, and when a
// skin is applied to or removed from a form.
void ClearPopupInfoCache();
// The glyph width of an item: its Bitmap's, else (unless bitmapOnly) its
// menu's images', else 16.
TPoint GetItemGlyphSize(TMenuItem* item, bool bitmapOnly);
bool IsBeyondFirstColumn(const TMenuItem* item);
bool IsFirstVisibleItem(const TMenuItem* item);
bool IsLastVisibleItem(const TMenuItem* item);
// The manager's menu skinner when one exists already (no creation).
TsSkinableMenus* ExistingSkinableMenus(TsSkinManager* manager);
