/*
 * Builds a popup menu that stands in for a form's system menu and turns its clicks into
 * WM_SYSCOMMAND messages for the form's window. MakeSkinItems reads the texts and extra commands
 * from the window's menu handle and creates the items; RefreshItems then shows, hides and greys
 * the fixed ones by asking the Visible and Enabled queries. The constructor already builds once,
 * but without a window handle the menu stays empty and a null ItemClose makes the next
 * RefreshItems build again. MakeSkinSelectItems puts a skin list on top of a finished menu, so it
 * has to follow a build, which clears everything.
 */
#include "sSysMenu.h"

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/AbstractError.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "sSkinProvider.h"

namespace {

// A system-menu text: the caption before a tab and the shortcut text after
// it. False when the text cannot be read (or is empty).
bool ReadMenuText(HMENU menu, UINT id, UINT flags, String& caption, String& keys)
{
    char buffer[256] = {};
    // The limit of 255 includes the terminating zero, so at most 254 characters are read and a
    // longer text is cut.
    const int n = GetMenuStringA(menu, id, buffer, 255, flags);
    if (n <= 0)
        return false;
    const String text(buffer, static_cast<std::size_t>(n));
    // "Close\tAlt+F4" gives the caption "Close" and the keys "Alt+F4"; without a tab the whole
    // text is the caption and keys is empty.
    const std::size_t tab = text.find('\t');
    caption = tab == String::npos ? text : text.substr(0, tab);
    keys = tab == String::npos ? String() : text.substr(tab + 1);
    return true;
}

} // namespace

HMENU WindowSystemMenu(TCustomForm* form)
{
    if (!form || !form->HandleAllocated())
        return nullptr;
    const HWND wnd = form->Handle();
    // FALSE asks for the window's current menu. TRUE would reset it to the default one and lose
    // the commands the program added.
    HMENU menu = GetSystemMenu(wnd, FALSE);
    const LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    if (!menu && form->BorderIcons().Contains(biSystemMenu) && !(style & WS_SYSMENU)) {
        // A skinned frame has no system-menu style (the system would draw its
        // buttons); the window's menu is made with the style put back a moment.
        SetWindowLongPtrA(wnd, GWL_STYLE, style | WS_SYSMENU);
        menu = GetSystemMenu(wnd, FALSE);
        SetWindowLongPtrA(wnd, GWL_STYLE, style);
    }
    return menu;
}

namespace {

TMenuItem* NewItem(TComponent* owner, const String& caption, const String& name)
{
    auto* item = New<TMenuItem>(owner);
    item->SetCaption(caption);
    if (!name.empty())
        item->SetName(name);
    return item;
}

} // namespace

bool TsCustomSysMenu::VisibleClose() { throw EAbstractError(SAbstractError); }
bool TsCustomSysMenu::VisibleMax() { throw EAbstractError(SAbstractError); }
bool TsCustomSysMenu::VisibleMin() { throw EAbstractError(SAbstractError); }
bool TsCustomSysMenu::EnabledMax() { throw EAbstractError(SAbstractError); }
bool TsCustomSysMenu::EnabledMin() { throw EAbstractError(SAbstractError); }
bool TsCustomSysMenu::EnabledRestore() { throw EAbstractError(SAbstractError); }

// Copies the sub-items by recursion, so the depth of the source is kept. The values are taken
// once: a later change to the source reaches the menu only when the copy is made again.
TMenuItem* CopyMenuItem(TMenuItem* source)
{
    auto* item = New<TMenuItem>(nullptr);
    item->SetCaption(source->Caption());
    item->SetShortCut(source->ShortCut());
    item->SetChecked(source->Checked());
    item->SetEnabled(source->Enabled());
    item->OnClick = source->OnClick;
    item->SetHelpContext(source->HelpContext());
    item->SetImageIndex(source->ImageIndex());
    item->SetName(source->Name() + "Copy");
    for (int i = 0; i < source->Count(); ++i)
        item->Add(CopyMenuItem(source->Items(i)));
    return item;
}

TsSystemMenu::TsSystemMenu(TComponent* owner) : TsCustomSysMenu(owner)
{
    // An owner of another type leaves both pointers null; MakeSkinItems then finds no system menu
    // and the list stays empty.
    provider_ = dynamic_cast<TsSkinProvider*>(owner);
    form_ = provider_ ? provider_->Form() : nullptr;
    SetName("vxSysMenu" + std::to_string(GetTickCount()));
    MakeSkinItems();
}

// True implies that form_ is not null, which is why the queries that test this first use form_
// without a check of their own.
bool TsSystemMenu::SystemIcon() const { return form_ && form_->BorderIcons().Contains(biSystemMenu); }

bool TsSystemMenu::MdiChild() const { return form_ && form_->FormStyle() == fsMDIChild; }

bool TsSystemMenu::SingleOrSizeable() const
{
    return form_ && (form_->BorderStyle() == bsSingle || form_->BorderStyle() == bsSizeable);
}

// SendMessage returns after the window has handled the command, so code after this call, such as
// RefreshItems in ClickRestore, reads the new window state.
void TsSystemMenu::Send(Cardinal command)
{
    if (form_ && form_->HandleAllocated())
        SendMessageA(form_->Handle(), WM_SYSCOMMAND, command, 0);
}

void TsSystemMenu::ClickRestore(TObject*)
{
    Send(SC_RESTORE);
    RefreshItems(false);
}
void TsSystemMenu::ClickMove(TObject*) { Send(SC_MOVE); }
void TsSystemMenu::ClickSize(TObject*) { Send(SC_SIZE); }
void TsSystemMenu::ClickMinimize(TObject*)
{
    if (provider_)
        provider_->SetNoAnimation(true);
    Send(SC_MINIMIZE);
    if (provider_) {
        provider_->SetNoAnimation(false);
        // The menu is asked from the provider after the command has run, so whichever menu it
        // holds by then is refreshed, or none.
        if (TsSystemMenu* menu = provider_->SystemMenu())
            menu->RefreshItems(false);
    }
}
void TsSystemMenu::ClickMaximize(TObject*)
{
    Send(SC_MAXIMIZE);
    RefreshItems(false);
}
void TsSystemMenu::ClickClose(TObject*) { Send(SC_CLOSE); }

// The Tag carries the command identifier that MakeSkinItems read from the system menu.
void TsSystemMenu::ClickExtra(TObject* sender)
{
    // The program's own commands arrive as the system delivers them: posted.
    if (auto* item = dynamic_cast<TMenuItem*>(sender); item && form_ && form_->HandleAllocated())
        PostMessageA(form_->Handle(), WM_SYSCOMMAND, static_cast<WPARAM>(item->Tag()), 0);
}

// The item is added even when the system menu lacks the command; the fallback then supplies the
// caption, and RefreshItems decides later whether the item shows.
TMenuItem* TsSystemMenu::AddFixed(const char* name, Cardinal command, const String& fallback, TNotifyEvent click)
{
    HMENU system = WindowSystemMenu(form_);
    String caption, keys;
    if (!ReadMenuText(system, command, MF_BYCOMMAND, caption, keys))
        caption = fallback;
    TMenuItem* item = NewItem(this, caption, name);
    item->OnClick = click;
    item->SetTag(static_cast<NativeInt>(command));
    // Of the fixed items, Close alone takes over its shortcut; for the others the text after the
    // tab is dropped.
    if (command == SC_CLOSE && !keys.empty())
        item->SetShortCut(TextToShortCut(keys));
    Items()->Add(item);
    return item;
}

void TsSystemMenu::MakeSkinItems()
{
    Items()->Clear();
    // The old items have just left the menu, so the pointers must not outlive them. If the return
    // below is taken they stay null, which RefreshItems relies on.
    ItemRestore = ItemMove = ItemSize = ItemMinimize = ItemMaximize = ItemClose = SubMenuItem = nullptr;
    extraCount_ = 0;
    HMENU system = WindowSystemMenu(form_);
    if (!system)
        return;
    AddSubMenu(ipTop);
    ItemRestore = AddFixed("vxIR", SC_RESTORE, TextRestore, TNotifyEvent(this, &TsSystemMenu::ClickRestore));
    ItemMove = AddFixed("vxIM", SC_MOVE, TextMove, TNotifyEvent(this, &TsSystemMenu::ClickMove));
    ItemSize = AddFixed("vxIS", SC_SIZE, TextSize, TNotifyEvent(this, &TsSystemMenu::ClickSize));
    ItemMinimize = AddFixed("vxIN", SC_MINIMIZE, TextMinimize, TNotifyEvent(this, &TsSystemMenu::ClickMinimize));
    ItemMaximize = AddFixed("vxIX", SC_MAXIMIZE, TextMaximize, TNotifyEvent(this, &TsSystemMenu::ClickMaximize));
    Items()->Add(NewItem(this, "-", String()));
    // GetMenuItemCount gives -1 on failure, and the loop then does not run.
    for (int i = 0, n = GetMenuItemCount(system); i < n; ++i) {
        const UINT id = GetMenuItemID(system, i);
        // Skips the system's own commands, for example SC_SIZE (0xF000) and SC_CLOSE (0xF060),
        // since the fixed ones are added by AddFixed. A program command such as 0x0010 passes.
        if (id >= 0xF000 && id <= 0xF1FF)
            continue;
        String caption, keys;
        if (!ReadMenuText(system, static_cast<UINT>(i), MF_BYPOSITION, caption, keys))
            continue; // separators and items without text
        TMenuItem* item = NewItem(this, caption, String());
        item->SetTag(static_cast<NativeInt>(id));
        if (!keys.empty())
            item->SetShortCut(TextToShortCut(keys));
        item->OnClick = TNotifyEvent(this, &TsSystemMenu::ClickExtra);
        Items()->Add(item);
        ++extraCount_;
    }
    // Without extra items the divider added before the loop already separates the fixed group from
    // what follows, and a second one would stand right beside it.
    if (extraCount_ > 0)
        Items()->Add(NewItem(this, "-", String()));
    AddSubMenu(ipBeforeClose);
    ItemClose = AddFixed("vxIC", SC_CLOSE, TextClose, TNotifyEvent(this, &TsSystemMenu::ClickClose));
    AddSubMenu(ipBottom);
}

// MakeSkinItems calls this at three places, and the position test lets at most one of them add the
// sub-menu. A missing popup menu or an empty caption means no sub-menu.
void TsSystemMenu::AddSubMenu(TvxMenuItemPos position)
{
    TvxSysSubMenu* sub = provider_ ? provider_->SysSubMenu() : nullptr;
    if (!sub || sub->Position != position || sub->Caption.empty() || !sub->PopupMenu)
        return;
    // At the bottom the divider goes above the sub-menu, in the other two places below it, so it
    // always lies between the sub-menu and the remaining items.
    if (position == ipBottom)
        Items()->Add(NewItem(this, "-", "vx_BtmDiv"));
    SubMenuItem = NewItem(this, sub->Caption, "vx_SubMenu");
    Items()->Add(SubMenuItem);
    TMenuItem* source = sub->PopupMenu->Items();
    for (int i = 0; i < source->Count(); ++i)
        SubMenuItem->Add(CopyMenuItem(source->Items(i)));
    // The copied items keep their image indexes, which count in the source menu's image list, so
    // this menu has to use the same list.
    SetImages(sub->PopupMenu->Images());
    if (position != ipBottom)
        Items()->Add(NewItem(this, "-", "vx_TopDiv"));
}

// Passing true rebuilds the list and so picks up changed texts, extra commands and sub-menu items;
// false only updates the fixed items. Extra items and the sub-menu keep the state they were
// created with.
void TsSystemMenu::RefreshItems(bool rebuild)
{
    if (rebuild || !ItemClose)
        MakeSkinItems();
    auto set = [](TMenuItem* item, bool visible, bool enabled) {
        // A rebuild without a system menu leaves the item pointers null.
        if (!item)
            return;
        item->SetVisible(visible);
        item->SetEnabled(enabled);
    };
    set(ItemRestore, VisibleRestore(), EnabledRestore());
    set(ItemMove, true, EnabledMove());
    set(ItemSize, VisibleSize(), EnabledSize());
    set(ItemMinimize, VisibleMin(), EnabledMin());
    set(ItemMaximize, VisibleMax(), EnabledMax());
    set(ItemClose, VisibleClose(), true);
}

bool TsSystemMenu::VisibleClose()
{
    if (!SystemIcon() || !form_->HandleAllocated())
        return false;
    HMENU system = WindowSystemMenu(form_);
    // GetMenuState returns -1 when the command is not in the menu, so a program that deletes
    // SC_CLOSE from its system menu hides Close here too.
    return system && GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

bool TsSystemMenu::VisibleMax()
{
    if (!SystemIcon())
        return false;
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    // A minimized window or an MDI child shows the item even without biMaximize; EnabledMax then
    // greys it instead.
    return iconic || MdiChild() || (SingleOrSizeable() && form_->BorderIcons().Contains(biMaximize));
}

bool TsSystemMenu::VisibleMin()
{
    if (!SystemIcon())
        return false;
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    return iconic || MdiChild() || (SingleOrSizeable() && form_->BorderIcons().Contains(biMinimize));
}

bool TsSystemMenu::EnabledMax()
{
    return form_ && form_->BorderIcons().Contains(biMaximize) && (MdiChild() || SingleOrSizeable());
}

bool TsSystemMenu::EnabledMin()
{
    if (!form_ || !form_->BorderIcons().Contains(biMinimize))
        return false;
    const bool iconic = form_->HandleAllocated() && IsIconic(form_->Handle());
    // A minimized form cannot be minimized again, except that the main form keeps the command
    // enabled.
    return !iconic || (Application && Application->MainForm() == form_);
}

bool TsSystemMenu::EnabledRestore()
{
    if (!form_)
        return false;
    const TWindowState state = form_->WindowState();
    // A minimized form can be restored whatever its icons. A maximized one needs biMaximize as
    // well, and a normal one gives false.
    return state == wsMinimized || (form_->BorderIcons().Contains(biMaximize) && state != wsNormal);
}

bool TsSystemMenu::VisibleRestore() { return SystemIcon() && (MdiChild() || SingleOrSizeable()); }

bool TsSystemMenu::EnabledMove() { return form_ && form_->WindowState() != wsMaximized; }

bool TsSystemMenu::VisibleSize()
{
    if (!form_)
        return false;
    const TFormBorderStyle b = form_->BorderStyle();
    // An MDI child passes whatever its border. A bsSingle form passes here too, but EnabledSize
    // greys the item.
    return MdiChild() || (b != bsNone && b != bsDialog && b != bsToolWindow);
}

bool TsSystemMenu::EnabledSize()
{
    return form_ && form_->BorderStyle() != bsSingle && !(form_->HandleAllocated() && IsIconic(form_->Handle()));
}

// Call it once after each build: the list goes in at positions 0 and 1, above the existing items,
// and nothing here removes an earlier one.
void TsSystemMenu::MakeSkinSelectItems()
{
    TsSkinManager* manager = provider_ ? provider_->ProviderManager() : nullptr;
    if (!manager)
        return;
    std::unique_ptr<TStringList> names(new TStringList);
    manager->GetSkinNames(names.get(), 2);
    if (names->Count() == 0)
        return;
    TMenuItem* head = NewItem(this, TextAvailableSkins, "SkinSelectItem");
    Items()->Insert(0, head);
    Items()->Insert(1, NewItem(this, "-", String()));
    for (int i = 0; i < names->Count(); ++i) {
        TMenuItem* item = NewItem(this, names->Strings(i), "SkinSelectItem" + std::to_string(i));
        item->SetRadioItem(true);
        item->SetChecked(names->Strings(i) == manager->SkinName());
        // Starts a new column after 20 names: with 45 skins the breaks fall at 20 and 40, giving
        // columns of 20, 20 and 5.
        if (i > 0 && i % 20 == 0)
            item->SetBreak(mbBreak);
        item->OnClick = TNotifyEvent(this, &TsSystemMenu::SkinSelectClick);
        head->Add(item);
    }
}

void TsSystemMenu::SkinSelectClick(TObject* sender)
{
    TsSkinManager* manager = provider_ ? provider_->ProviderManager() : nullptr;
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!manager || !item)
        return;
    String name;
    // The skin's name is recovered from the caption, so accelerator marks have to go before it is
    // compared or passed on.
    RemoveChar(item->Caption(), '&', name);
    // Text behind the internal marker is cut while the marker stays: found at 5 with a length of
    // 11, it leaves the first 16 characters.
    if (const std::size_t at = name.find(TextInternal); at != String::npos)
        name = name.substr(0, at + TextInternal.size());
    manager->SetSkinName(name);
}

void TvxSysSubMenu::Publish(TPublisher& p)
{
    p.Property("Caption", &TvxSysSubMenu::GetCaption, &TvxSysSubMenu::SetCaption);
    // The declared default equals the field's initial value in the class, so the two must change
    // together.
    p.Property("Position", &TvxSysSubMenu::GetPosition, &TvxSysSubMenu::SetPosition).Default(ipBeforeClose);
    p.Property("PopupMenu", &TvxSysSubMenu::GetPopupMenu, &TvxSysSubMenu::SetPopupMenu);
}
