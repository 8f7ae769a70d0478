#include "Menus.h"

#include <algorithm>

#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "Forms.h"

namespace {
// Command numbers of menu items; WM_COMMAND carries 16 bits of them.
int NextCommand()
{
    static int next = 0;
    next = next % 0xBFFF + 1;
    return next;
}
} // namespace

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NextCommand())
{
}

TMenuItem::~TMenuItem()
{
    Clear();
    if (parent_)
        parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[index];
}

void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (item->parent_)
        throw EInvalidOperation("Menu inserted twice");
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        throw EInvalidOperation("Sub-menu is not in menu");
    items_.erase(it);
    item->parent_ = nullptr;
    Changed();
}

void TMenuItem::Clear()
{
    while (!items_.empty())
        delete items_.back(); // its destructor takes it out of the list
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(int command)
{
    if (command_ == command && parent_)
        return this;
    for (TMenuItem* item : items_)
        if (TMenuItem* found = item->Find(command))
            return found;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* item = this;
    while (item->parent_)
        item = item->parent_;
    return item->menu_;
}

void TMenuItem::SetCaption(const String& value)
{
    if (caption_ == value)
        return;
    caption_ = value;
    Changed();
}

void TMenuItem::SetChecked(bool value)
{
    if (checked_ == value)
        return;
    checked_ = value;
    Changed();
}

void TMenuItem::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    Changed();
}

void TMenuItem::SetVisible(bool value)
{
    if (visible_ == value)
        return;
    visible_ = value;
    Changed();
}

void TMenuItem::SetDefault(bool value)
{
    if (default_ == value)
        return;
    default_ = value;
    Changed();
}

void TMenuItem::Changed()
{
    if (TMenu* menu = GetParentMenu())
        menu->MenuChanged();
}

void TMenuItem::Click()
{
    if (enabled_ && OnClick)
        OnClick(this);
}

void TMenuItem::SetParentComponent(TComponent* value)
{
    if (parent_)
        parent_->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(value))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(value))
        item->Add(this);
}

TComponent* TMenuItem::GetParentComponent() const
{
    if (parent_ && parent_->menu_)
        return parent_->menu_;
    return parent_;
}

void TMenuItem::AppendTo(HMENU menu)
{
    if (!visible_)
        return;
    if (caption_ == "-") {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        return;
    }
    UINT flags = MF_STRING | (enabled_ ? MF_ENABLED : MF_GRAYED) | (checked_ ? MF_CHECKED : MF_UNCHECKED);
    if (items_.empty()) {
        AppendMenuA(menu, flags, static_cast<UINT_PTR>(command_), caption_.c_str());
    } else {
        HMENU sub = CreatePopupMenu();
        for (TMenuItem* item : items_)
            item->AppendTo(sub);
        AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption_.c_str());
    }
    if (default_)
        SetMenuDefaultItem(menu, static_cast<UINT>(command_), FALSE);
}

// -------------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr))
{
    items_->menu_ = this;
}

TMenu::~TMenu()
{
    items_->menu_ = nullptr;
    delete items_;
    DestroyMenuHandle();
}

HMENU TMenu::Handle()
{
    if (!handle_) {
        handle_ = CreateMenuHandle();
        for (TMenuItem* item : items_->items_)
            item->AppendTo(handle_);
    }
    return handle_;
}

HMENU TMenu::CreateMenuHandle()
{
    return CreatePopupMenu();
}

void TMenu::DestroyMenuHandle()
{
    if (handle_)
        DestroyMenu(handle_);
    handle_ = nullptr;
}

void TMenu::MenuChanged()
{
    DestroyMenuHandle();
}

bool TMenu::DispatchCommand(int command)
{
    TMenuItem* item = items_->Find(command);
    if (!item)
        return false;
    item->Click();
    return true;
}

HMENU TMainMenu::CreateMenuHandle()
{
    return CreateMenu();
}

void TMainMenu::MenuChanged()
{
    // The old bar stays on its forms until they take the new one.
    HMENU old = Handle();
    if (Screen) {
        handle_ = nullptr;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Menu() == this)
                Screen->Forms(i)->MenuChanged();
        if (old && old != handle_)
            DestroyMenu(old);
    } else
        DestroyMenuHandle();
}

// --------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner)
{
}

TPopupMenu::~TPopupMenu()
{
    DeallocateHWnd(window_);
}

void TPopupMenu::WndProc(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == 0) {
        try {
            DispatchCommand(LOWORD(message.WParam));
        } catch (...) {
            if (Application)
                Application->HandleException(this);
        }
        return;
    }
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
}

void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup)
        OnPopup(this);
    if (!window_)
        window_ = AllocateHWnd(TWndMethod(this, &TPopupMenu::WndProc));
    // The popup's owner must be the foreground window for the menu to close
    // when the user clicks elsewhere.
    SetForegroundWindow(window_);
    TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
    PostMessageA(window_, WM_NULL, 0, 0);
    // The chosen command was posted: handle it before returning.
    MSG msg;
    while (PeekMessageA(&msg, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        DispatchMessageA(&msg);
}

// ---------------------------------------------------------------- published

void TMenuItem::Publish(TPublisher& p)
{
    p.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    p.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
    p.Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
    p.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
    p.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
    p.Property("OnClick", &TMenuItem::OnClick);
}

void TPopupMenu::Publish(TPublisher& p)
{
    p.Property("OnPopup", &TPopupMenu::OnPopup);
}

void TMenuItem::GetChildren(TGetChildProc proc, TComponent* root)
{
    for (TMenuItem* item : items_)
        if (item->Owner() == root)
            proc(item);
}

void TMenu::GetChildren(TGetChildProc proc, TComponent* root)
{
    items_->GetChildren(proc, root);
}
