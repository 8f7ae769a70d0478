#pragma once
// Menus: a tree of items; a main menu becomes a form's menu bar, a popup
// menu opens at a point. Every item has a command number that WM_COMMAND
// carries back to it.
#include <vector>

#include "classlib/core/Component.h"
#include "classlib/core/Sets.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "Controls.h"
#include "Messages.h"

class TBitmap;
class TCanvas;
class TCustomImageList;
class TMenu;

// What an owner-drawn item is asked to show (the system's ODS_ flags).
XMLT_ENUM(TOwnerDrawStateItem, odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight,
          odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit)
XMLT_SET(TOwnerDrawState, TOwnerDrawStateItem)
// An item that starts a new column of its popup (mbBarBreak with a line).
XMLT_ENUM(TMenuBreak, mbNone, mbBreak, mbBarBreak)

// A key with its shift keys: the virtual key in the low byte, scShift,
// scCtrl and scAlt above it.
using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
// "Ctrl+S", "Alt+F4", "Shift+Del"...; empty for 0.
String ShortCutToText(TShortCut shortCut);
// The reverse; 0 for a text that names no key.
TShortCut TextToShortCut(const String& text);

using TMenuMeasureItemEvent = TMethod<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;
using TAdvancedMenuDrawItemEvent = TMethod<void(TObject* sender, TCanvas* canvas, TRect rect, TOwnerDrawState state)>;
using TMenuDrawItemEvent = TMethod<void(TObject* sender, TCanvas* canvas, TRect rect, bool selected)>;

class TBasicAction;
class TBasicActionLink;

class TMenuItem : public TComponent {
    XMLT_CLASS(TMenuItem, TComponent)

    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const String& Caption() const { return caption_; }
    void SetCaption(const String& value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Default() const { return default_; }
    void SetDefault(bool value);
    int Command() const { return command_; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    TMenuBreak Break() const { return break_; }
    void SetBreak(TMenuBreak value);
    Integer ImageIndex() const { return imageIndex_; }
    void SetImageIndex(Integer value);
    Integer HelpContext() const { return helpContext_; }
    void SetHelpContext(Integer value) { helpContext_ = value; }
    // The item's group on a menu bar: a main menu merged into another
    // replaces the host's items of its groups and stands after the lower
    // ones (TMainMenu::Merge). Groups rise from left to right.
    Byte GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(Byte value);
    // Made on first use; empty until a picture is given.
    TBitmap* Bitmap();
    bool HasBitmap() const;
    void SetBitmap(TBitmap* value);
    // The item shows a picture: its menu's image at ImageIndex, else its
    // Bitmap. The menu draws it left of the caption.
    bool HasPicture() const;
    // The picture's size (0 x 0 without one).
    TPoint PictureSize() const;
    // Draws the picture centred in rect, grey when disabled.
    void DrawPicture(HDC dc, const TRect& rect, bool enabled) const;

    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    // The item of that command in this subtree (nil when none).
    TMenuItem* Find(int command);
    TMenu* GetParentMenu() const;
    // The system's popup of the sub-items while the menu is built (none for
    // an item without sub-items). A change of a sub-item fills it anew in
    // place, so that a popup may change while it opens (the window list of
    // an MDI form); only a change of the bar itself builds the menu anew.
    HMENU Handle() const { return handle_; }
    // The handles of this subtree are gone with their menu's.
    void ForgetHandles();

    virtual void Click();

    // The action the item shows (caption, checked and enabled state,
    // visibility, image) and runs when clicked; nil for none.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* value);
    // Asks the item's action to bring itself up to date (its OnUpdate), as
    // a menu does before it shows the item; false without an action or an
    // OnUpdate.
    bool InitiateAction();

    void SetParentComponent(TComponent* value) override;
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    // Written inside their parent item.
    void GetChildren(TGetChildProc proc, TComponent* root) override;

    TNotifyEvent OnClick;
    // Owner-drawn items (an owner-drawn menu's items, and a menu bar's) are
    // measured and drawn by these when set.
    TMenuMeasureItemEvent OnMeasureItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
    TMenuDrawItemEvent OnDrawItem;

    // The item a system menu's item data names, when it is a live item.
    static TMenuItem* FromItemData(NativeUInt data);
    // WM_MEASUREITEM and WM_DRAWITEM of an owner-drawn item: measured or
    // drawn by its events, else as the system draws a text item. False
    // when the message is not for a live item.
    static bool HandleOwnerDraw(TMessage& message);
    void MeasureItem(TCanvas* canvas, int& width, int& height);
    void AdvancedDrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state, bool topLevel);

    XMLT_PUBLISHED;

private:
    friend class TMenu;
    // The linked action changed, or was just linked (checkDefaults: only
    // what the item leaves at its default takes the action's value).
    void ActionChange(TObject* sender, bool checkDefaults);
    void ActionChanged(TObject* sender) { ActionChange(sender, false); }
    TBasicActionLink* actionLink_ = nullptr; // owned
    // What this item shows changed: the popup listing it is filled anew.
    void Changed();
    // Its sub-items changed: its own popup is filled anew.
    void ItemsChanged();
    bool RebuildInPlace();
    // A menu bar's items are drawn by the program (ownerDrawn): they are
    // measured and drawn with the same font and flags.
    void AppendTo(HMENU menu, bool ownerDrawn);

    String caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    int command_;
    TShortCut shortCut_ = 0;
    bool radioItem_ = false;
    TMenuBreak break_ = mbNone;
    Integer imageIndex_ = -1;
    Integer helpContext_ = 0;
    Byte groupIndex_ = 0;
    TBitmap* bitmap_ = nullptr; // owned
    TMenuItem* parent_ = nullptr;
    // The system draws the item's text and asks for the picture alone
    // (HBMMENU_CALLBACK): its measure and draw messages are for the picture.
    bool picturePainted_ = false;
    TMenu* menu_ = nullptr; // set on the root item only
    HMENU handle_ = nullptr; // the popup of the sub-items, owned by the menu's handle
    std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
    XMLT_CLASS(TMenu, TComponent)

    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    TMenuItem* Items() const { return items_; }
    // Written inside the menu: its top items.
    void GetChildren(TGetChildProc proc, TComponent* root) override;
    // The platform menu, built from the items on first use and again after
    // any change.
    HMENU Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Clicks the item of the command; false when no item has it.
    virtual bool DispatchCommand(int command);
    // Builds the platform menu anew (a menu bar's forms take the new one, and
    // the system measures its items again).
    void Rebuild() { MenuChanged(); }
    // Every item of the menu (a menu bar's sub-items too) drawn by its
    // events or by the menu instead of by the system.
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    // Reading order and alignment of the items: the owning control's
    // while ParentBiDiMode is on (the owner is usually the form).
    TBiDiMode BiDiMode() const;
    void SetBiDiMode(TBiDiMode value);
    bool ParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool value) { parentBiDiMode_ = value; }

    XMLT_PUBLISHED;

protected:
    virtual HMENU CreateMenuHandle();
    virtual bool OwnerDrawsItems() const { return false; }
    virtual void MenuChanged();
    // The items the platform menu lists at its top, in order.
    virtual std::vector<TMenuItem*> TopItems() const;
    // The platform menu showing the items exists (a merged menu's is its
    // host's).
    virtual bool ItemsBuilt() const { return handle_ != nullptr; }
    void DestroyMenuHandle();
    void Notification(TComponent* component, TOperation operation) override;

    HMENU handle_ = nullptr;

private:
    friend class TMenuItem;
    TMenuItem* items_;
    bool ownerDraw_ = false;
    TCustomImageList* images_ = nullptr;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
};

class TMainMenu : public TMenu {
    XMLT_CLASS(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
    ~TMainMenu() override;

    // The bar's items are drawn by the menu itself: the form hands it
    // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR; true when it was one of
    // the bar's items (message.Result is then set).
    bool HandleBarMessage(TMessage& message);

    // Shows menu's items on this menu's bar by group (an MDI main form shows
    // its active child's menu so): each group of menu replaces this menu's
    // items of the same GroupIndex, and stands after the lower groups. One
    // menu is merged at a time; nil unmerges. A menu merged elsewhere moves.
    void Merge(TMainMenu* menu);
    // Takes menu's items off the bar again, when it is the one merged.
    void Unmerge(TMainMenu* menu);
    // The menu merged into this one, and the menu this one is merged into.
    TMainMenu* Merged() const { return merged_; }
    TMainMenu* MergedInto() const { return host_; }
    // The bar's items in the order the bar lists them (invisible ones
    // too): this menu's and the merged menu's, by group.
    std::vector<TMenuItem*> BarItems() const;
    bool DispatchCommand(int command) override;

protected:
    HMENU CreateMenuHandle() override;
    bool OwnerDrawsItems() const override { return true; }
    void MenuChanged() override;
    std::vector<TMenuItem*> TopItems() const override { return BarItems(); }
    bool ItemsBuilt() const override { return host_ ? host_->ItemsBuilt() : handle_ != nullptr; }

private:
    TMenuItem* BarItem(NativeUInt data) const;
    TMainMenu* merged_ = nullptr; // shown on this menu's bar
    TMainMenu* host_ = nullptr;   // the menu whose bar shows this one
};

class TPopupMenu : public TMenu {
    XMLT_CLASS(TPopupMenu, TMenu)
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // Opens at screen point (X, Y); the chosen item is clicked before this
    // returns.
    virtual void Popup(int x, int y);
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* value) { popupComponent_ = value; }

    TNotifyEvent OnPopup;
    // The window that owns the menu while it shows (it takes the
    // owner-draw messages); the menu's own hidden window unless another is
    // given, none before the first popup. A window given (a form showing
    // the menu from its frame) stays the foreground one while the menu is
    // open, so it keeps its active look; the chosen item is clicked all the
    // same. Nil gives the menu its own window back.
    HWND WindowHandle() const { return owner_ ? owner_ : window_; }
    void SetWindowHandle(HWND value) { owner_ = value; }

    XMLT_PUBLISHED;

private:
    void WndProc(TMessage& message);
    HWND window_ = nullptr;
    HWND owner_ = nullptr; // given by the program; not owned
    TComponent* popupComponent_ = nullptr;
};
