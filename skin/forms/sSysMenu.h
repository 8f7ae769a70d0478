#pragma once
// The skinned system menu of a form: an ordinary popup menu whose items
// mirror the window's own system menu (restore, move, size, minimize,
// maximize, close, and the items the program added), enabled and shown by
// the form's border style, border icons and window state. The provider
// opens it through the skinned menus; without skinned popups it opens the
// real system menu and enables its items by the same queries.
#include "classlib/controls/Menus.h"

class TsSkinProvider;
class TCustomForm;

XMLT_ENUM(TvxMenuItemPos, ipTop, ipBottom, ipBeforeClose)

// The common base of the form's and the dialog's system menu: six queries
// that each kind answers for its window.
class TsCustomSysMenu : public TPopupMenu {
    XMLT_CLASS(TsCustomSysMenu, TPopupMenu)
    explicit TsCustomSysMenu(TComponent* owner) : TPopupMenu(owner) {}

    // Not answered here: raise "Abstract Error".
    virtual bool VisibleClose();
    virtual bool VisibleMax();
    virtual bool VisibleMin();
    virtual bool EnabledMax();
    virtual bool EnabledMin();
    virtual bool EnabledRestore();
};

// The items of a program's popup menu added to the system menu as one
// sub-menu, at the top, at the bottom or before "Close".
class TvxSysSubMenu : public TPersistent {
    XMLT_CLASS(TvxSysSubMenu, TPersistent)
    TvxSysSubMenu() = default;

    String Caption;
    TvxMenuItemPos Position = ipBeforeClose;
    TPopupMenu* PopupMenu = nullptr; // not owned

    const String& GetCaption() const { return Caption; }
    void SetCaption(const String& value) { Caption = value; }
    TvxMenuItemPos GetPosition() const { return Position; }
    void SetPosition(TvxMenuItemPos value) { Position = value; }
    TPopupMenu* GetPopupMenu() const { return PopupMenu; }
    void SetPopupMenu(TPopupMenu* value) { PopupMenu = value; }

    XMLT_PUBLISHED;
};

class TsSystemMenu : public TsCustomSysMenu {
    XMLT_CLASS(TsSystemMenu, TsCustomSysMenu)
    // The owner is the provider.
    explicit TsSystemMenu(TComponent* owner);

    TsSkinProvider* Provider() const { return provider_; }
    TCustomForm* Form() const { return form_; }
    void SetForm(TCustomForm* form) { form_ = form; }
    int ExtraCount() const { return extraCount_; }
    TMenuItem* ItemRestore = nullptr;
    TMenuItem* ItemMove = nullptr;
    TMenuItem* ItemSize = nullptr;
    TMenuItem* ItemMinimize = nullptr;
    TMenuItem* ItemMaximize = nullptr;
    TMenuItem* ItemClose = nullptr;
    TMenuItem* SubMenuItem = nullptr;

    void MakeSkinItems();
    void RefreshItems(bool rebuild);
    // Inserts "Available skins" with one radio item per skin of the manager.
    void MakeSkinSelectItems();
    void SkinChanged() {}

    bool VisibleClose() override;
    bool VisibleMax() override;
    bool VisibleMin() override;
    bool EnabledMax() override;
    bool EnabledMin() override;
    bool EnabledRestore() override;
    bool VisibleRestore();
    bool EnabledMove();
    bool VisibleSize();
    bool EnabledSize();

    void SkinSelectClick(TObject* sender);

private:
    void AddSubMenu(TvxMenuItemPos position);
    bool SystemIcon() const;
    bool SingleOrSizeable() const;
    bool MdiChild() const;
    TMenuItem* AddFixed(const char* name, Cardinal command, const String& fallback, TNotifyEvent click);
    void ClickRestore(TObject*);
    void ClickMove(TObject*);
    void ClickSize(TObject*);
    void ClickMinimize(TObject*);
    void ClickMaximize(TObject*);
    void ClickClose(TObject*);
    void ClickExtra(TObject* sender);
    void Send(Cardinal command);

    TsSkinProvider* provider_ = nullptr;
    TCustomForm* form_ = nullptr;
    int extraCount_ = 0;
};

// The window's own system menu, made when the skinned frame's missing
// system-menu style kept the system from making it; nil without one.
HMENU WindowSystemMenu(TCustomForm* form);

// A copy of a program's item (caption, shortcut, check, enabled, click,
// help context, image) with copies of its sub-items, named "<name>Copy".
TMenuItem* CopyMenuItem(TMenuItem* item);
