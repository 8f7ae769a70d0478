#pragma once
// Menus: a tree of items; a main menu becomes a form's menu bar, a popup
// menu opens at a point. Every item has a command number that WM_COMMAND
// carries back to it.
#include <vector>

#include "classlib/core/Component.h"
#include "Messages.h"

class TMenu;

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

    virtual void Click();

    void SetParentComponent(TComponent* value) override;
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    // Written inside their parent item.
    void GetChildren(TGetChildProc proc, TComponent* root) override;

    TNotifyEvent OnClick;

    XMLT_PUBLISHED;

private:
    friend class TMenu;
    void Changed();
    // A menu bar's items are drawn by the program (ownerDrawn): they are
    // measured and drawn with the same font and flags.
    void AppendTo(HMENU menu, bool ownerDrawn);

    String caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    int command_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; // set on the root item only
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
    bool DispatchCommand(int command);

protected:
    virtual HMENU CreateMenuHandle();
    virtual bool OwnerDrawsItems() const { return false; }
    virtual void MenuChanged();
    void DestroyMenuHandle();

    HMENU handle_ = nullptr;

private:
    friend class TMenuItem;
    TMenuItem* items_;
};

class TMainMenu : public TMenu {
    XMLT_CLASS(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}

    // The bar's items are drawn by the menu itself: the form hands it
    // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR; true when it was one of
    // the bar's items (message.Result is then set).
    bool HandleBarMessage(TMessage& message);

protected:
    HMENU CreateMenuHandle() override;
    bool OwnerDrawsItems() const override { return true; }
    void MenuChanged() override;

private:
    TMenuItem* BarItem(NativeUInt data) const;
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

    XMLT_PUBLISHED;

private:
    void WndProc(TMessage& message);
    HWND window_ = nullptr;
    TComponent* popupComponent_ = nullptr;
};
