/*
 * Keeps a list of items in memory and mirrors it into a system ComboBoxEx32 window. An edit
 * changes the stored items first and then, through SendItem, the window if there is one; CreateWnd
 * hooks the inner combo box and replays the whole list with FillWindow. Before the window goes,
 * DestroyWnd saves the selection and unhooks, so a window made anew starts from the same state.
 * Notices from the window arrive as CN_COMMAND in WndProc and become events, except edit changes
 * that come while byCode_ is set.
 */
#include "ComboBoxEx.h"

#include <algorithm>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

#include <commctrl.h>

namespace {
// Must run before CreateSubClass looks the class up: until the common controls library has
// registered ComboBoxEx32, that lookup fails and throws.
void InitComboBoxExClass()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    done = true;
}

// Uses the A or W call that fits the window. With the other one the system may return a conversion
// handle instead of the address, and the comparison in UnhookCombo would fail.
WNDPROC CurrentProc(HWND wnd, bool unicode)
{
    return reinterpret_cast<WNDPROC>(unicode ? GetWindowLongPtrW(wnd, GWLP_WNDPROC)
                                             : GetWindowLongPtrA(wnd, GWLP_WNDPROC));
}

void SetProc(HWND wnd, bool unicode, WNDPROC proc)
{
    if (unicode)
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    else
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}
// Set for the scope: the window's own edit-change notices then come from
// code, not from the user.
struct TByCode {
    bool& flag;
    // The former value is put back rather than false, so a nested scope (SendItem inside
    // FillWindow) leaves the flag set until the outer one ends.
    bool old;
    explicit TByCode(bool& f) : flag(f), old(f) { flag = true; }
    ~TByCode() { flag = old; }
};
} // namespace

// The replaced procedure of the inner combo box. It outlives the control
// when someone else replaced the procedure after it (it cannot be taken out
// of the chain then): with no owner it only passes messages on.
struct TCustomComboBoxEx::InnerLink {
    HWND Wnd = nullptr;
    WNDPROC Previous = nullptr;
    bool Unicode = false;
    bool Gone = false; // the window was destroyed
    TCustomComboBoxEx* Owner = nullptr;
    // Callable address made for Handle by MakeObjectInstance; it has to exist as long as a window
    // procedure chain may still call it.
    void* Stub = nullptr;

    void Handle(TMessage& m)
    {
        if (Owner && !Gone)
            Owner->ComboWndProc(m);
        else
            Pass(m);
        // WM_NCDESTROY is the last message a window gets. After it UnhookCombo must leave Wnd
        // alone, since the handle value may come to name another window.
        if (m.Msg == WM_NCDESTROY)
            Gone = true;
    }
    void Pass(TMessage& m)
    {
        // Goes through CallWindowProc because Previous may be a conversion handle, which cannot be
        // called as a function.
        m.Result = Unicode ? CallWindowProcW(Previous, Wnd, m.Msg, m.WParam, m.LParam)
                           : CallWindowProcA(Previous, Wnd, m.Msg, m.WParam, m.LParam);
    }
};

TCustomComboBoxEx::TCustomComboBoxEx(TComponent* owner) : TWinControl(owner)
{
    // The set has no csClickEvents, so HandleMouse raises no Click when the button is released;
    // WndProc raises it on CBN_SELCHANGE instead.
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
    SetBounds(0, 0, 145, 22);
    SetTabStop(true);
}

TCustomComboBoxEx::~TCustomComboBoxEx()
{
    // Done here while the object is still of this class, so that its own DestroyWnd runs.
    // UnhookCombo then covers a window that went earlier without DestroyWnd, where DestroyHandle
    // returns at once and the link is still held.
    DestroyHandle();
    UnhookCombo();
}

void TCustomComboBoxEx::CheckIndex(int index) const
{
    // Valid indexes run from 0 to ItemCount() - 1, so an empty list refuses every index.
    if (index < 0 || index >= ItemCount())
        throw EListError(Format(SysConst::SListIndexError, index));
}

const TComboExItem& TCustomComboBoxEx::Item(int index) const
{
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

void TCustomComboBoxEx::SendItem(int index, bool insert)
{
    // Without a window nothing is lost: FillWindow sends the whole list when one is made.
    if (!HandleAllocated())
        return;
    TByCode byCode(byCode_);
    const TComboExItem& item = items_[static_cast<std::size_t>(index)];
    COMBOBOXEXITEMA ci{};
    // The window takes just the fields named in the mask. Data is not among them and stays in
    // items_ alone.
    ci.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_OVERLAY | CBEIF_INDENT;
    ci.iItem = index;
    ci.pszText = const_cast<char*>(item.Caption.c_str());
    ci.iImage = item.ImageIndex;
    // The window shows the image for a selected item that has none of its own.
    ci.iSelectedImage = item.SelectedImageIndex >= 0 ? item.SelectedImageIndex : item.ImageIndex;
    ci.iOverlay = item.OverlayImageIndex;
    ci.iIndent = item.Indent;
    SendMessageA(handle_, insert ? CBEM_INSERTITEMA : CBEM_SETITEMA, 0, reinterpret_cast<LPARAM>(&ci));
}

void TCustomComboBoxEx::SetItem(int index, const TComboExItem& item)
{
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = item;
    SendItem(index, false);
}

int TCustomComboBoxEx::AddItem(const TComboExItem& item)
{
    InsertItem(ItemCount(), item);
    return ItemCount() - 1;
}

void TCustomComboBoxEx::InsertItem(int index, const TComboExItem& item)
{
    // Not CheckIndex, because an index equal to ItemCount() is allowed here and appends.
    if (index < 0 || index > ItemCount())
        throw EListError(Format(SysConst::SListIndexError, index));
    items_.insert(items_.begin() + index, item);
    // Without a window the saved selection has to follow its item: with item 2 selected, an
    // insertion at 1 makes it 3. A window keeps count of this itself.
    if (!HandleAllocated() && itemIndex_ >= index)
        ++itemIndex_;
    SendItem(index, true);
}

void TCustomComboBoxEx::DeleteItem(int index)
{
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    TByCode byCode(byCode_);
    // The window adjusts its own selection. Without one, removing the selected item selects none,
    // and removing an earlier one moves the index down: selection 3 becomes 2 when item 1 goes.
    if (HandleAllocated())
        SendMessageA(handle_, CBEM_DELETEITEM, static_cast<WPARAM>(index), 0);
    else if (itemIndex_ == index)
        itemIndex_ = -1;
    else if (itemIndex_ > index)
        --itemIndex_;
}

void TCustomComboBoxEx::ClearItems()
{
    items_.clear();
    itemIndex_ = -1;
    TByCode byCode(byCode_);
    if (HandleAllocated())
        SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
}

void TCustomComboBoxEx::BeginUpdate()
{
    // Only the step from 0 to 1 turns redrawing off. If the window is made while an update runs,
    // CreateWnd turns it off there.
    if (updateCount_++ == 0 && HandleAllocated())
        SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
}

void TCustomComboBoxEx::EndUpdate()
{
    // The order of the tests matters: a call without a BeginUpdate stops at zero and leaves the
    // count alone, a count of 2 drops to 1 and returns, and a count of 1 drops to 0 and goes on to
    // redraw.
    if (updateCount_ == 0 || --updateCount_ > 0 || !HandleAllocated())
        return;
    SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
    // What changed while redrawing was off was not marked for painting, so the whole window with
    // its children is.
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME);
}

int TCustomComboBoxEx::ItemIndex() const
{
    if (!HandleAllocated())
        return itemIndex_;
    return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
}

void TCustomComboBoxEx::SetItemIndex(int value)
{
    if (value < 0 || value >= ItemCount())
        value = -1;
    itemIndex_ = value;
    TByCode byCode(byCode_);
    // CB_SETCURSEL raises no CBN_SELCHANGE, so neither Change nor Click runs for a selection made
    // here.
    if (HandleAllocated())
        SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void TCustomComboBoxEx::SetStyle(TComboBoxExStyle value)
{
    if (style_ == value)
        return;
    style_ = value;
    // The style is read in CreateParams, so a new one needs a new window; DestroyWnd and
    // FillWindow carry the items and the selection over.
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomComboBoxEx::SetImages(void* value)
{
    images_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(value));
        Invalidate();
    }
}

bool TCustomComboBoxEx::DroppedDown() const
{
    return HandleAllocated() && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBoxEx::SetDroppedDown(bool value)
{
    // Handle() makes the window if there is none, whereas DroppedDown just answers false then.
    SendMessageA(Handle(), CB_SHOWDROPDOWN, value ? TRUE : FALSE, 0);
}

void TCustomComboBoxEx::SetDropDownCount(int value)
{
    // Read only by CreateParams, so a new count shows when the window is next made.
    dropDownCount_ = std::max(value, 1);
}

HWND TCustomComboBoxEx::EditHandle() const
{
    if (!HandleAllocated())
        return nullptr;
    return reinterpret_cast<HWND>(SendMessageA(handle_, CBEM_GETEDITCONTROL, 0, 0));
}

int TCustomComboBoxEx::GetItemHeight()
{
    return static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
}

// The text has three sources: without a window, the selected item's caption or else the stored
// text; with an edit line, what stands in it, which need not match an item; in the list style,
// which has no edit line, the selected item's caption.
String TCustomComboBoxEx::GetText() const
{
    if (!HandleAllocated())
        return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)].Caption : TWinControl::GetText();
    if (HWND edit = EditHandle()) {
        const int length = GetWindowTextLengthA(edit);
        // One byte more than the text for the null that GetWindowTextA writes; the resize then
        // cuts to the count copied. "abc" takes a buffer of 4 and comes back with length 3.
        String text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
        text.resize(static_cast<std::size_t>(std::max(GetWindowTextA(edit, text.data(), length + 1), 0)));
        return text;
    }
    const int index = ItemIndex();
    return index >= 0 && index < ItemCount() ? items_[static_cast<std::size_t>(index)].Caption : String();
}

void TCustomComboBoxEx::CreateParams(TCreateParams& params)
{
    InitComboBoxExClass();
    TWinControl::CreateParams(params);
    CreateSubClass(params, WC_COMBOBOXEXA);
    params.Style |= WS_VSCROLL;
    switch (style_) {
    case csExSimple: params.Style |= CBS_SIMPLE; break;
    case csExDropDownList: params.Style |= CBS_DROPDOWNLIST; break;
    default: params.Style |= CBS_DROPDOWN; break;
    }
    // As with the plain combo box the window is made as high as the open
    // list; the control keeps the height of its edit line.
    if (style_ != csExSimple)
        params.Height += params.Height * dropDownCount_;
}

void TCustomComboBoxEx::FillWindow()
{
    TByCode byCode(byCode_);
    SendMessageA(handle_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
    for (int i = 0; i < ItemCount(); ++i)
        SendItem(i, true);
    // Selected last, because the item has to be in the window before it can be chosen.
    if (itemIndex_ >= 0)
        SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TCustomComboBoxEx::CreateWnd()
{
    TWinControl::CreateWnd();
    // The inner combo box exists only once the window is made. Hooked before the filling, it lets
    // ComboWndProc see those messages too.
    HookCombo();
    FillWindow();
    if (updateCount_ > 0)
        SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
}

void TCustomComboBoxEx::DestroyWnd()
{
    // Asked while the window can still answer; FillWindow selects this index again in the next
    // window.
    itemIndex_ = ItemIndex();
    UnhookCombo();
    TWinControl::DestroyWnd();
}

void TCustomComboBoxEx::HookCombo()
{
    UnhookCombo();
    comboHandle_ = reinterpret_cast<HWND>(SendMessageA(handle_, CBEM_GETCOMBOCONTROL, 0, 0));
    if (!comboHandle_)
        return;
    auto* link = new InnerLink;
    link->Wnd = comboHandle_;
    link->Unicode = IsWindowUnicode(comboHandle_) != 0;
    link->Owner = this;
    // Stored before SetProc puts the stub in place, since from then on Handle may need it to pass
    // a message on.
    link->Previous = CurrentProc(comboHandle_, link->Unicode);
    link->Stub = MakeObjectInstance(TWndMethod(link, &InnerLink::Handle));
    SetProc(comboHandle_, link->Unicode, reinterpret_cast<WNDPROC>(link->Stub));
    inner_ = link;
}

// The previous procedure goes back only while ours is the current one;
// otherwise the link stays in the chain without an owner.
void TCustomComboBoxEx::UnhookCombo()
{
    // Detached from the control first, so that the rest works on the local link and CallComboProc
    // no longer reaches it.
    InnerLink* link = inner_;
    inner_ = nullptr;
    comboHandle_ = nullptr;
    if (!link)
        return;
    const bool alive = !link->Gone && IsWindow(link->Wnd);
    if (alive && CurrentProc(link->Wnd, link->Unicode) != reinterpret_cast<WNDPROC>(link->Stub)) {
        link->Owner = nullptr;
        return;
    }
    if (alive)
        SetProc(link->Wnd, link->Unicode, link->Previous);
    // The stub may go only now, when the window is gone or has its former procedure back.
    FreeObjectInstance(link->Stub);
    delete link;
}

void TCustomComboBoxEx::CallComboProc(TMessage& message)
{
    if (inner_)
        inner_->Pass(message);
}

void TCustomComboBoxEx::ComboWndProc(TMessage& message)
{
    CallComboProc(message);
}

void TCustomComboBoxEx::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBoxEx::WndProc(TMessage& message)
{
    // CN_COMMAND is the WM_COMMAND the window sent to its parent, turned back here by
    // ReflectNotification. The notice code is in the high word of WParam.
    if (message.Msg != CN_COMMAND) {
        TWinControl::WndProc(message);
        return;
    }
    switch (HIWORD(message.WParam)) {
    case CBN_SELCHANGE:
        Change();
        Click();
        break;
    case CBN_EDITCHANGE:
        // csCreating covers the time CreateWindowEx runs, and byCode_ the changes this class makes
        // later; what remains is the user's typing.
        if (!byCode_ && !ControlState().Contains(csCreating))
            Change();
        break;
    case CBN_DROPDOWN:
        if (OnDropDown)
            OnDropDown(this);
        break;
    case CBN_CLOSEUP:
        if (OnCloseUp)
            OnCloseUp(this);
        break;
    default:
        break;
    }
}

// Shows nothing of its own: a descendant decides by calling PublishCommon, as TComboBoxEx does.
void TCustomComboBoxEx::Publish(TPublisher&) {}

void TCustomComboBoxEx::PublishCommon(TPublisher& p)
{
    using T = TCustomComboBoxEx;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    // The defaults here repeat the initial values of the fields and have to change together with
    // them.
    p.Property("Style", &T::Style, &T::SetStyle).Default(csExDropDown);
    p.Property("DropDownCount", &T::DropDownCount, &T::SetDropDownCount).Default(8);
    p.Property("ItemIndex", &T::ItemIndex, &T::SetItemIndex).Default(-1);
    p.Property("OnChange", &T::OnChange);
    p.Property("OnDropDown", &T::OnDropDown);
    p.Property("OnCloseUp", &T::OnCloseUp);
}

void TComboBoxEx::Publish(TPublisher& p) { PublishCommon(p); }

namespace {
void InitializeComboBoxEx()
{
    RegisterClasses({TComboBoxEx::StaticClass()});
}
const TUnitRegistration registration("ComboBoxEx", urGraphics + 10, &InitializeComboBoxEx, nullptr);
} // namespace
