/*
 * Keeps menus as trees of items and builds the system's menus from them when a handle is asked
 * for. Each TMenu has a hidden root item; a change in the tree climbs to the menu, which rebuilds
 * one popup in place or drops its handle so that the next Handle call builds it anew. Items carry
 * a command number, by which a chosen entry is found again and clicked, and their own address as
 * item data, by which measure and draw messages find them. A main menu can also show another's
 * items on its bar, and then changes of the guest are passed to its host.
 */
#include "Menus.h"

#include "classlib/controls/ActnList.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"

namespace {
// Command numbers of menu items; WM_COMMAND carries 16 bits of them.
int NextCommand()
{
    static int next = 0;
    // Runs from 1 to 0xBFFF and then starts again at 1: 0xBFFF % 0xBFFF is 0, plus 1. Zero is left
    // out because the popup's tracking returns it for "nothing chosen".
    next = next % 0xBFFF + 1;
    return next;
}

// The item's key letter: "&" marks the next character ("&&" is an "&"
// shown); 0 when there is none.
char KeyOf(const String& caption)
{
    // The bound leaves out a final "&", which has no character to mark. In "A&&B&C" the pair at 1
    // and 2 is passed over and the result is 'C'.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == '&') {
            if (caption[i + 1] != '&')
                return caption[i + 1];
            ++i;
        }
    return 0;
}

// Bar items are measured and drawn by DrawText with these flags, in the
// menu font: one line, the key letter underlined.
constexpr UINT kBarTextFlags = DT_SINGLELINE | DT_CENTER | DT_VCENTER;

// The font the system draws menus with, selected into a device context for
// the object's lifetime.
class TMenuFont {
public:
    explicit TMenuFont(HDC dc) : dc_(dc)
    {
        NONCLIENTMETRICSA metrics{};
        // The system reads the structure's size to know its layout, so it is set before the call.
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        font_ = CreateFontIndirectA(&metrics.lfMenuFont);
        old_ = SelectObject(dc_, font_);
    }
    ~TMenuFont()
    {
        // The old font goes back first: a font must not be deleted while it is selected. For the
        // same reason the object has to end before its device context is released.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    // A copy would select back and delete the same font a second time.
    TMenuFont(const TMenuFont&) = delete;
    TMenuFont& operator=(const TMenuFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

bool SameLetter(char a, char b)
{
    // Both letters are raised in one call by the system's rules, so letters of the ANSI code page
    // beyond A to Z match as well.
    char pair[2] = {a, b};
    CharUpperBuffA(pair, 2);
    return pair[0] == pair[1];
}

// Items alive now: the data of an owner-drawn system item is taken as an
// item only when it is one of these.
std::set<const TMenuItem*>& LiveItems()
{
    // Made on first use, so it exists for the first item even when that one is constructed with
    // the program's statics.
    static std::set<const TMenuItem*> items;
    return items;
}

TOwnerDrawState StateOf(UINT itemState)
{
    TOwnerDrawState state;
    const struct {
        UINT flag;
        TOwnerDrawStateItem item;
    } map[] = {{ODS_SELECTED, odSelected}, {ODS_GRAYED, odGrayed},     {ODS_DISABLED, odDisabled},
               {ODS_CHECKED, odChecked},   {ODS_FOCUS, odFocused},     {ODS_DEFAULT, odDefault},
               {ODS_HOTLIGHT, odHotLight}, {ODS_INACTIVE, odInactive}, {ODS_NOACCEL, odNoAccel},
               {ODS_NOFOCUSRECT, odNoFocusRect}};
    // The flags add up: ODS_SELECTED with ODS_CHECKED gives both odSelected and odChecked. Flags
    // outside the table are dropped.
    for (const auto& m : map)
        if (itemState & m.flag)
            state.Include(m.item);
    return state;
}

// A key's name in shortcut texts; empty for a key that has none.
String KeyName(Word key)
{
    // For letters and digits the virtual key code is the character's own ASCII code.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return String(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F24) {
        String name(1, 'F');
        // The function keys have consecutive codes: VK_F5 - VK_F1 + 1 is 5, hence "F5".
        name += std::to_string(key - VK_F1 + 1);
        return name;
    }
    switch (key) {
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    case VK_BACK: return "BkSp";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_TAB: return "Tab";
    default: return String();
    }
}
} // namespace

String ShortCutToText(TShortCut shortCut)
{
    // The low 13 bits are the key; the modifiers are tested apart from it.
    const String name = KeyName(shortCut & 0x1FFF);
    if (name.empty())
        return String();
    // The order is fixed as Shift, Ctrl, Alt, so 'S' with scCtrl and scShift reads "Shift+Ctrl+S".
    // TextToShortCut depends on this order.
    String prefix;
    if (shortCut & scShift)
        prefix += "Shift+";
    if (shortCut & scCtrl)
        prefix += "Ctrl+";
    if (shortCut & scAlt)
        prefix += "Alt+";
    return prefix + name;
}

TShortCut TextToShortCut(const String& text)
{
    for (TShortCut modifiers : {TShortCut(0), scShift, scCtrl, scAlt, TShortCut(scShift | scCtrl),
                                TShortCut(scShift | scAlt), TShortCut(scCtrl | scAlt), TShortCut(scShift | scCtrl | scAlt)})
        for (Word key = 1; key < 256; ++key) {
            // The text is not parsed: the name of each combination is made by ShortCutToText and
            // compared without regard to case, so the two functions agree. "ctrl+s" is found, but
            // "Ctrl+Shift+S" gives 0, as its modifiers stand in another order.
            const auto shortCut = static_cast<TShortCut>(modifiers | key);
            // Keys without a name have to be left out, or an empty text would match the first of
            // them instead of giving 0.
            if (!KeyName(key).empty() && SameText(ShortCutToText(shortCut), text))
                return shortCut;
        }
    return 0;
}

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NextCommand())
{
    // From here on FromItemData recognises the address; the destructor takes it out again.
    LiveItems().insert(this);
}

TMenuItem::~TMenuItem()
{
    // Taken out before anything else, so a draw message that arrives during the teardown no longer
    // finds the item.
    LiveItems().erase(this);
    // The sub-items go while this item is still whole, because their destructors call its Remove.
    Clear();
    if (parent_)
        parent_->Remove(this);
    delete bitmap_;
    delete actionLink_;
}

void TMenuItem::SetShortCut(TShortCut value)
{
    // An equal value ends here, as in the setters like it, because Changed rebuilds a system menu.
    if (shortCut_ == value)
        return;
    shortCut_ = value;
    Changed();
}

void TMenuItem::SetRadioItem(bool value)
{
    if (radioItem_ == value)
        return;
    radioItem_ = value;
    Changed();
}

void TMenuItem::SetBreak(TMenuBreak value)
{
    if (break_ == value)
        return;
    break_ = value;
    Changed();
}

void TMenuItem::SetGroupIndex(Byte value)
{
    if (groupIndex_ == value)
        return;
    groupIndex_ = value;
    // A merged bar orders its items by group anew.
    if (TMenu* menu = GetParentMenu())
        menu->MenuChanged();
}

void TMenuItem::SetImageIndex(Integer value)
{
    if (imageIndex_ == value)
        return;
    imageIndex_ = value;
    Changed();
}

TBitmap* TMenuItem::Bitmap()
{
    // Made on first request and owned by the item. Asking for it does not give the item a picture,
    // since HasBitmap also wants it not empty.
    if (!bitmap_)
        bitmap_ = new TBitmap;
    return bitmap_;
}

bool TMenuItem::HasBitmap() const { return bitmap_ && !bitmap_->Empty(); }

namespace {
TCustomImageList* ImagesOf(const TMenuItem* item)
{
    const TMenu* menu = item->GetParentMenu();
    TCustomImageList* images = menu ? menu->Images() : nullptr;
    // An index outside the list counts as no image, so the callers fall back to the item's own
    // bitmap.
    return images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count() ? images : nullptr;
}
} // namespace

bool TMenuItem::HasPicture() const { return ImagesOf(this) || HasBitmap(); }

TPoint TMenuItem::PictureSize() const
{
    if (TCustomImageList* images = ImagesOf(this))
        return TPoint{images->Width(), images->Height()};
    if (HasBitmap())
        return TPoint{bitmap_->Width(), bitmap_->Height()};
    return TPoint{0, 0};
}

void TMenuItem::DrawPicture(HDC dc, const TRect& rect, bool enabled) const
{
    const TPoint size = PictureSize();
    // Centred in the rectangle: a picture 16 wide in 20 gets 2 on the left.
    const int x = rect.Left + (rect.Right - rect.Left - size.X) / 2;
    const int y = rect.Top + (rect.Bottom - rect.Top - size.Y) / 2;
    if (TCustomImageList* images = ImagesOf(this)) {
        images->Draw(dc, x, y, imageIndex_, enabled);
    } else if (HasBitmap()) {
        // A plain bitmap: its bottom-left pixel's colour is see-through.
        if (enabled)
            TransparentBlt(dc, x, y, size.X, size.Y, bitmap_->Canvas()->Handle(), 0, 0, size.X, size.Y,
                           static_cast<UINT>(ColorToRGB(bitmap_->Canvas()->Pixels(0, size.Y - 1))));
        else
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap_->Handle()), 0, x, y, size.X, size.Y,
                       DST_BITMAP | DSS_DISABLED);
    }
}

void TMenuItem::SetBitmap(TBitmap* value)
{
    // The item keeps its own bitmap object and does not store the caller's pointer. There is no
    // test for an equal value, so each call rebuilds the menu.
    Bitmap()->Assign(value);
    Changed();
}

TMenuItem* TMenuItem::FromItemData(NativeUInt data)
{
    // The address is only looked up, not followed, so data of a foreign menu or a deleted item
    // gives null.
    auto* item = reinterpret_cast<TMenuItem*>(data);
    return data && LiveItems().count(item) ? item : nullptr;
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height)
{
    // The handler replaces the measuring below; it gets width and height as they came in and may
    // change them.
    if (OnMeasureItem) {
        OnMeasureItem(this, canvas, width, height);
        return;
    }
    // As the system measures a text item: the caption and the shortcut
    // beside it, with room for the check mark.
    HDC dc = canvas->Handle();
    TMenuFont font(dc);
    String text = caption_;
    if (shortCut_) {
        // Appended in two steps: the operator+ temporary trips a false
        // string-size warning in this compiler.
        text += '\t';
        text += ShortCutToText(shortCut_);
    }
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    // A separator takes half the height of a menu row and asks for no width, leaving that to the
    // other items.
    if (caption_ == "-") {
        width = 0;
        height = GetSystemMetrics(SM_CYMENU) / 2;
        return;
    }
    const TPoint picture = PictureSize();
    // With a text of 60, a check mark of 15 and a picture 16 wide this is 60 + 16 + 8 = 84.
    width = r.right + std::max<int>(GetSystemMetrics(SM_CXMENUCHECK), picture.X) + 8;
    height = std::max<int>({r.bottom, GetSystemMetrics(SM_CYMENU), picture.Y + 2});
}

void TMenuItem::AdvancedDrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state, bool topLevel)
{
    // The advanced handler draws the item alone: neither the drawing below nor OnDrawItem follows.
    if (OnAdvancedDrawItem) {
        OnAdvancedDrawItem(this, canvas, rect, state);
        return;
    }
    HDC dc = canvas->Handle();
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    if (caption_ == "-") {
        FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
        // A band of two pixels about the middle: a row from 10 to 20 gets its line at 14 to 16.
        RECT line{r.left, (r.top + r.bottom) / 2 - 1, r.right, (r.top + r.bottom) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    } else {
        const bool selected = state.Contains(odSelected);
        const bool grayed = state.Contains(odGrayed) || state.Contains(odDisabled);
        FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        TMenuFont font(dc);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        // The system reports when key letters are not to be underlined; DT_HIDEPREFIX still leaves
        // out the "&" itself.
        const UINT hide = state.Contains(odNoAccel) ? DT_HIDEPREFIX : 0;
        if (topLevel) {
            DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, kBarTextFlags | hide);
        } else {
            RECT t = r;
            // The same column as in MeasureItem, so the text starts where the measured width
            // allowed for it.
            const int column = std::max<int>(GetSystemMetrics(SM_CXMENUCHECK), PictureSize().X);
            t.left += column + 4;
            t.right -= 6;
            // A picture takes the column of the check mark, so a checked item that has one shows
            // no mark.
            if (HasPicture())
                DrawPicture(dc, TRect{r.left + 1, r.top, r.left + 1 + column, r.bottom}, !grayed);
            else if (state.Contains(odChecked))
                DrawTextA(dc, radioItem_ ? "\x95" : "v", 1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &t, DT_SINGLELINE | DT_VCENTER | hide);
            if (shortCut_) {
                const String keys = ShortCutToText(shortCut_);
                // The shortcut shares the caption's rectangle but is set to its right edge, which
                // lines up the shortcuts of a popup.
                DrawTextA(dc, keys.c_str(), static_cast<int>(keys.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
            }
        }
    }
    // Called after the standard drawing, so a handler paints over a finished item.
    if (OnDrawItem)
        OnDrawItem(this, canvas, rect, state.Contains(odSelected));
}

bool TMenuItem::HandleOwnerDraw(TMessage& message)
{
    if (message.Msg == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
        // Lists and buttons send the same message, so the control type is tested before the data
        // is looked up.
        TMenuItem* item = measure && measure->CtlType == ODT_MENU ? FromItemData(measure->itemData) : nullptr;
        if (!item)
            return false;
        // For these items the system draws the text and asks for the picture alone, so the answer
        // is the picture's size and not the item's.
        if (item->picturePainted_) {
            const TPoint size = item->PictureSize();
            measure->itemWidth = static_cast<UINT>(size.X);
            measure->itemHeight = static_cast<UINT>(size.Y);
            message.Result = TRUE;
            return true;
        }
        HDC dc = GetDC(nullptr);
        TCanvas canvas;
        canvas.SetHandle(dc);
        int width = static_cast<int>(measure->itemWidth), height = static_cast<int>(measure->itemHeight);
        item->MeasureItem(&canvas, width, height);
        // The device context is only lent to the canvas and is taken back before it is released.
        canvas.SetHandle(nullptr);
        ReleaseDC(nullptr, dc);
        // A handler may leave a negative size, which would turn into a huge unsigned one.
        measure->itemWidth = static_cast<UINT>(std::max(0, width));
        measure->itemHeight = static_cast<UINT>(std::max(0, height));
        message.Result = TRUE;
        return true;
    }
    if (message.Msg == WM_DRAWITEM) {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
        TMenuItem* item = draw && draw->CtlType == ODT_MENU ? FromItemData(draw->itemData) : nullptr;
        if (!item)
            return false;
        if (item->picturePainted_) {
            item->DrawPicture(draw->hDC,
                              TRect{draw->rcItem.left, draw->rcItem.top, draw->rcItem.right, draw->rcItem.bottom},
                              (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) == 0);
            message.Result = TRUE;
            return true;
        }
        TCanvas canvas;
        canvas.SetHandle(draw->hDC);
        // Whatever a handler selects or sets in the system's device context is undone by RestoreDC
        // below.
        const int saved = SaveDC(draw->hDC);
        item->AdvancedDrawItem(&canvas, TRect{draw->rcItem.left, draw->rcItem.top, draw->rcItem.right, draw->rcItem.bottom},
                               StateOf(draw->itemState), false);
        RestoreDC(draw->hDC, saved);
        canvas.SetHandle(nullptr);
        message.Result = TRUE;
        return true;
    }
    return false;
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
    // An item stands in one list at a time. Both checks come before the first change, so a throw
    // leaves the tree as it was.
    if (item->parent_)
        throw EInvalidOperation("Menu inserted twice");
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // The first sub-item turns a command into a popup: the list it is in changes.
    if (items_.size() == 1)
        Changed();
    else
        ItemsChanged();
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        throw EInvalidOperation("Sub-menu is not in menu");
    // The item is detached but not deleted; it belongs to the caller afterwards. Its handles are
    // forgotten because its popup goes with the rebuilt menu.
    items_.erase(it);
    item->parent_ = nullptr;
    item->ForgetHandles();
    // With its last sub-item gone this item is a plain command again, which changes the entry in
    // its parent's list and not just its own popup.
    if (items_.empty())
        Changed();
    else
        ItemsChanged();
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
    // The hidden root has a command number too but no parent, so it is not taken for a match. The
    // search goes depth first.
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
    // Only a menu's root has menu_ set, so an item outside any menu gives null. An item of a
    // merged menu gives its own menu, not the host.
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
    // The item's entry is in its parent's popup, so that one is rebuilt if possible; otherwise the
    // menu decides what to do.
    if (parent_ && parent_->RebuildInPlace())
        return;
    if (TMenu* menu = GetParentMenu())
        menu->MenuChanged();
}

void TMenuItem::ItemsChanged()
{
    // Here the entries below this item changed, so its own popup is the one to rebuild.
    if (RebuildInPlace())
        return;
    if (TMenu* menu = GetParentMenu())
        menu->MenuChanged();
}

bool TMenuItem::RebuildInPlace()
{
    // The root's list is the menu's own handle (the bar or the popup menu):
    // it is built anew as a whole.
    TMenu* menu = GetParentMenu();
    // Refused for a root, for a popup not built yet, and for an item without sub-items, which
    // needs a command entry in place of a popup. The callers then go to MenuChanged.
    if (!parent_ || !handle_ || items_.empty() || !menu || !menu->ItemsBuilt())
        return false;
    // Deleting the entries destroys the popups of the sub-items too.
    for (TMenuItem* item : items_)
        item->ForgetHandles();
    // Position 0 is deleted until nothing is left, as the entries behind move up. The popup itself
    // keeps its handle, so the entry that opens it stays valid.
    while (GetMenuItemCount(handle_) > 0)
        DeleteMenu(handle_, 0, MF_BYPOSITION);
    for (TMenuItem* item : items_)
        item->AppendTo(handle_, menu->OwnerDraw());
    return true;
}

void TMenuItem::ForgetHandles()
{
    // Only clears the stored values; the popups themselves are destroyed with the system menu that
    // lists them.
    handle_ = nullptr;
    for (TMenuItem* item : items_)
        item->ForgetHandles();
}

void TMenuItem::Click()
{
    // Tested here as well, since a command can be dispatched without the system's menu having
    // refused it. A handler in OnClick comes before the action.
    if (!enabled_)
        return;
    if (OnClick)
        OnClick(this);
    else if (actionLink_)
        actionLink_->Execute();
}

TBasicAction* TMenuItem::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* value)
{
    if (!value) {
        // The caption, state and image taken from the action stay on the item.
        delete actionLink_;
        actionLink_ = nullptr;
        return;
    }
    // One link is made per item and then kept for other actions; through its OnChange later
    // changes of the action reach the item.
    if (!actionLink_) {
        actionLink_ = new TBasicActionLink(this);
        actionLink_->OnChange = TNotifyEvent(this, &TMenuItem::ActionChanged);
    }
    actionLink_->SetAction(value);
    // While the item is loading, only values still at their defaults are taken from the action.
    ActionChange(value, ComponentState().Contains(csLoading));
}

bool TMenuItem::InitiateAction() { return actionLink_ && actionLink_->Update(); }

void TMenuItem::ActionChange(TObject* sender, bool checkDefaults)
{
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (!action)
        return;
    // Each property follows the action unless checkDefaults is set and the item has a value of its
    // own. An item loaded with Enabled false then stays disabled under an enabled action, and a
    // caption "Open" stays "Open".
    if (!checkDefaults || caption_.empty())
        SetCaption(action->Caption());
    if (!checkDefaults || !checked_)
        SetChecked(action->Checked());
    if (!checkDefaults || enabled_)
        SetEnabled(action->Enabled());
    if (!checkDefaults || visible_)
        SetVisible(action->Visible());
    if (!checkDefaults || imageIndex_ < 0)
        SetImageIndex(action->ImageIndex());
}

void TMenuItem::SetParentComponent(TComponent* value)
{
    // Taken out first, because Insert refuses an item that has a parent. A value that is neither a
    // menu nor an item leaves it without one.
    if (parent_)
        parent_->Remove(this);
    if (auto* menu = dynamic_cast<TMenu*>(value))
        menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(value))
        item->Add(this);
}

TComponent* TMenuItem::GetParentComponent() const
{
    // The hidden root is not shown to the outside: a top-level item names the menu itself, which
    // SetParentComponent accepts in turn.
    if (parent_ && parent_->menu_)
        return parent_->menu_;
    return parent_;
}

void TMenuItem::AppendTo(HMENU menu, bool ownerDrawn)
{
    // A hidden item gets no entry, so positions in the system's menu can differ from indexes in
    // items_.
    if (!visible_)
        return;
    if (caption_ == "-" && !ownerDrawn) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        return;
    }
    UINT flags = (ownerDrawn ? MF_OWNERDRAW : MF_STRING) | (enabled_ ? MF_ENABLED : MF_GRAYED) |
                 (checked_ ? MF_CHECKED : MF_UNCHECKED) |
                 (break_ == mbBreak ? MF_MENUBREAK : break_ == mbBarBreak ? MF_MENUBARBREAK : 0);
    TMenu* owner = GetParentMenu();
    // Sub-items follow the setting of the item's own menu, while the entry itself follows the
    // caller's, which differs for an item on a host's bar.
    const bool subOwnerDrawn = owner && owner->OwnerDraw();
    // A text item shows its shortcut after a tab, as the system aligns it.
    const String text = shortCut_ ? caption_ + "\t" + ShortCutToText(shortCut_) : caption_;
    if (caption_ == "-")
        flags |= MF_DISABLED; // a drawn separator is never chosen
    // An owner-drawn item carries the item itself as its data.
    const char* content = ownerDrawn ? reinterpret_cast<const char*>(this) : text.c_str();
    if (items_.empty()) {
        handle_ = nullptr;
        AppendMenuA(menu, flags, static_cast<UINT_PTR>(command_), content);
    } else {
        // Appending the finished popup hands it over to the menu, which destroys it along with
        // itself.
        HMENU sub = CreatePopupMenu();
        handle_ = sub;
        for (TMenuItem* item : items_)
            item->AppendTo(sub, subOwnerDrawn);
        AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), content);
    }
    // A text item with a picture: the system keeps drawing the text and
    // asks the menu's window for the picture.
    picturePainted_ = !ownerDrawn && HasPicture();
    // The entry was just appended, so it is addressed by position as the last one; a popup has no
    // command number to find it by. The item data lets HandleOwnerDraw find the item when the
    // system asks for the picture.
    if (picturePainted_) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_BITMAP | MIIM_DATA;
        info.hbmpItem = HBMMENU_CALLBACK;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(this);
        SetMenuItemInfoA(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), TRUE, &info);
    }
    if (default_)
        SetMenuDefaultItem(menu, static_cast<UINT>(command_), FALSE);
}

// -------------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr))
{
    // Marks the root as this menu's, which is where GetParentMenu ends its climb.
    items_->menu_ = this;
}

TMenu::~TMenu()
{
    // Cut off first: the items report their removal while they are deleted, and must not reach
    // MenuChanged of a menu that is going away.
    items_->menu_ = nullptr;
    delete items_;
    DestroyMenuHandle();
}

HMENU TMenu::Handle()
{
    // A null handle means not built, or dropped after a change; the tree is turned into a system
    // menu at this point.
    if (!handle_) {
        handle_ = CreateMenuHandle();
        // A merged menu's items keep their own menu's owner-draw setting
        // for their sub-items; on the bar they are drawn as the bar's.
        for (TMenuItem* item : TopItems())
            item->AppendTo(handle_, OwnerDrawsItems() || ownerDraw_);
    }
    return handle_;
}

void TMenu::SetOwnerDraw(bool value)
{
    if (ownerDraw_ == value)
        return;
    ownerDraw_ = value;
    MenuChanged();
}

void TMenu::SetImages(TCustomImageList* value)
{
    if (images_ == value)
        return;
    // The old list is told to stop notifying and the new one to start, so that Notification can
    // clear the pointer when the list is removed.
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = value;
    if (images_)
        images_->FreeNotification(this);
    MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

std::vector<TMenuItem*> TMenu::TopItems() const { return items_->items_; }

HMENU TMenu::CreateMenuHandle()
{
    return CreatePopupMenu();
}

void TMenu::DestroyMenuHandle()
{
    // Destroying a system menu destroys the popups below it too, which is why the items forget
    // theirs afterwards.
    if (handle_)
        DestroyMenu(handle_);
    handle_ = nullptr;
    items_->ForgetHandles();
}

void TMenu::MenuChanged()
{
    // Dropping the handle is enough for a menu that is fetched through Handle each time it is
    // shown; TMainMenu overrides this because forms hold its bar.
    DestroyMenuHandle();
}

bool TMenu::DispatchCommand(int command)
{
    TMenuItem* item = items_->Find(command);
    if (!item)
        return false;
    // Reports the command as handled even when the item is disabled and Click does nothing.
    item->Click();
    return true;
}

HMENU TMainMenu::CreateMenuHandle()
{
    return CreateMenu();
}

TMainMenu::~TMainMenu()
{
    // The host takes this menu's items off its bar while they still exist.
    if (host_)
        host_->Unmerge(this);
    // Unmerge is not used for the guest, as it would go through MenuChanged and build the bar of a
    // menu that is being destroyed.
    if (merged_) {
        // Its items' popups go with this menu's bar.
        merged_->host_ = nullptr;
        merged_->Items()->ForgetHandles();
        merged_ = nullptr;
    }
}

void TMainMenu::Merge(TMainMenu* menu)
{
    if (!menu) {
        Unmerge(merged_);
        return;
    }
    // A menu cannot be merged into itself or into its own guest: two menus hosting each other
    // would pass MenuChanged back and forth without end.
    if (menu == merged_ || menu == this || menu == host_)
        return;
    // A guest has one host at a time, so the earlier host gives it up and rebuilds its bar.
    if (menu->host_)
        menu->host_->Unmerge(menu);
    // The former guest is only let go; the MenuChanged at the end rebuilds the bar once for both
    // changes.
    if (merged_) {
        merged_->host_ = nullptr;
        merged_->Items()->ForgetHandles();
    }
    // A bar of its own would hold the popups the host's bar takes now.
    menu->DestroyMenuHandle();
    merged_ = menu;
    menu->host_ = this;
    MenuChanged();
}

void TMainMenu::Unmerge(TMainMenu* menu)
{
    if (!menu || menu != merged_)
        return;
    // Both links are cut before MenuChanged, so the new bar is built from this menu's own items.
    merged_ = nullptr;
    menu->host_ = nullptr;
    // Its popups are destroyed with the bar that listed them.
    menu->Items()->ForgetHandles();
    MenuChanged();
}

std::vector<TMenuItem*> TMainMenu::BarItems() const
{
    std::vector<TMenuItem*> own;
    for (int i = 0; i < Items()->Count(); ++i)
        own.push_back(Items()->Items(i));
    if (!merged_)
        return own;
    // Both lists are expected in ascending order of group. With own groups 0, 1, 5 and guest
    // groups 1, 2 the bar is own 0, guest 1, guest 2, own 5: the guest's group 1 takes the place
    // of the own one.
    const TMenuItem* guest = merged_->Items();
    std::vector<TMenuItem*> bar;
    std::size_t i = 0;
    int j = 0;
    // Groups are taken lowest first. A group the merged menu has replaces
    // this menu's items up to that group; a lower one of this menu's stays
    // in front of it.
    while (i < own.size() || j < guest->Count()) {
        // Equal groups go to the guest, which is what makes it replace. Once the own items are
        // used up, the guest's remaining ones follow.
        if (j < guest->Count() && (i == own.size() || guest->Items(j)->GroupIndex() <= own[i]->GroupIndex())) {
            const Byte group = guest->Items(j)->GroupIndex();
            while (j < guest->Count() && guest->Items(j)->GroupIndex() <= group)
                bar.push_back(guest->Items(j++));
            while (i < own.size() && own[i]->GroupIndex() <= group)
                ++i;
        } else {
            const Byte group = own[i]->GroupIndex();
            while (i < own.size() && own[i]->GroupIndex() <= group)
                bar.push_back(own[i++]);
        }
    }
    return bar;
}

bool TMainMenu::DispatchCommand(int command)
{
    // The own tree is searched first and then the guest's, so an item chosen from either part of
    // the bar is clicked.
    return TMenu::DispatchCommand(command) || (merged_ && merged_->DispatchCommand(command));
}

TMenuItem* TMainMenu::BarItem(NativeUInt data) const
{
    // Compared by address with the items now on the bar; the data is not followed, so foreign data
    // gives null.
    for (TMenuItem* item : BarItems())
        if (reinterpret_cast<NativeUInt>(item) == data)
            return item;
    return nullptr;
}

bool TMainMenu::HandleBarMessage(TMessage& message)
{
    switch (message.Msg) {
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam);
        // An owner-drawn item inside a popup is not on the bar and goes to the general handler
        // instead.
        TMenuItem* item = measure->CtlType == ODT_MENU ? BarItem(measure->itemData) : nullptr;
        if (!item)
            return TMenuItem::HandleOwnerDraw(message);
        if (item->OnMeasureItem) {
            HDC screen = GetDC(nullptr);
            TCanvas canvas;
            canvas.SetHandle(screen);
            int width = 0, height = 0;
            item->OnMeasureItem(item, &canvas, width, height);
            canvas.SetHandle(nullptr);
            ReleaseDC(nullptr, screen);
            measure->itemWidth = static_cast<UINT>(std::max(0, width));
            measure->itemHeight = static_cast<UINT>(std::max(0, height));
            message.Result = TRUE;
            return true;
        }
        HDC dc = GetDC(nullptr);
        RECT r{0, 0, 0, 0};
        {
            // The block ends the font's selection before the device context is released.
            TMenuFont font(dc);
            const String& caption = item->Caption();
            DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r, kBarTextFlags | DT_CALCRECT);
        }
        ReleaseDC(nullptr, dc);
        // The system adds the item's margins to the text's width: the text
        // drawn centred has room on both sides for glyphs that reach a
        // little beyond their measured advance.
        measure->itemWidth = static_cast<UINT>(r.right);
        measure->itemHeight = static_cast<UINT>(r.bottom);
        message.Result = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
        TMenuItem* item = draw->CtlType == ODT_MENU ? BarItem(draw->itemData) : nullptr;
        if (!item)
            return TMenuItem::HandleOwnerDraw(message);
        if (item->OnAdvancedDrawItem) {
            TCanvas canvas;
            canvas.SetHandle(draw->hDC);
            item->OnAdvancedDrawItem(item, &canvas,
                                     TRect{draw->rcItem.left, draw->rcItem.top, draw->rcItem.right, draw->rcItem.bottom},
                                     StateOf(draw->itemState));
            canvas.SetHandle(nullptr);
            message.Result = TRUE;
            return true;
        }
        HDC dc = draw->hDC;
        RECT r = draw->rcItem;
        // Stays FALSE if the system cannot answer, and the bar is then drawn raised.
        BOOL flat = FALSE;
        SystemParametersInfoA(SPI_GETFLATMENU, 0, &flat, 0);
        const bool grayed = (draw->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
        const bool selected = (draw->itemState & ODS_SELECTED) != 0;
        const bool hot = (draw->itemState & ODS_HOTLIGHT) != 0;
        // As the system draws a bar's text items: a flat bar marks the
        // chosen item with the highlight, a raised one with a sunken edge.
        COLORREF text = GetSysColor(grayed ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        if (flat && (selected || hot)) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_MENUHILIGHT));
            FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            // A disabled item keeps its grey text on the highlight too.
            if (!grayed)
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else {
            FillRect(dc, &r, GetSysColorBrush(flat ? COLOR_MENUBAR : COLOR_MENU));
            if (selected)
                DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
            else if (hot)
                DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        }
        TMenuFont font(dc);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        // On a raised bar the chosen item looks pressed, so its text moves one pixel right and
        // down.
        if (selected && !flat)
            OffsetRect(&r, 1, 1);
        const String& caption = item->Caption();
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                  kBarTextFlags | ((draw->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0));
        message.Result = TRUE;
        return true;
    }
    case WM_MENUCHAR: {
        // Only keys typed on this bar are answered; those typed in an open popup are left to the
        // system.
        if (reinterpret_cast<HMENU>(message.LParam) != handle_ || (HIWORD(message.WParam) & MF_POPUP))
            return false;
        // The item whose key was typed, by its place on the bar (where the
        // system may have put a maximized MDI child's icon first).
        const char key = static_cast<char>(LOWORD(message.WParam));
        // The system's entries are walked, not BarItems, because hidden items have no entry and
        // the answer must be a system position. Entries whose data is no bar item are passed over.
        for (int place = 0, n = GetMenuItemCount(handle_); place < n; ++place) {
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            if (!GetMenuItemInfoA(handle_, static_cast<UINT>(place), TRUE, &info))
                continue;
            const TMenuItem* item = BarItem(info.dwItemData);
            const char itemKey = item ? KeyOf(item->Caption()) : 0;
            if (itemKey && SameLetter(itemKey, key)) {
                // The low word is the position and the high word tells the system to choose it.
                // With the same key on two items the first one wins.
                message.Result = MAKELRESULT(place, MNC_EXECUTE);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

void TMainMenu::MenuChanged()
{
    if (host_) {
        // Shown on its host's bar only.
        DestroyMenuHandle();
        host_->MenuChanged();
        return;
    }
    // The old bar stays on its forms until they take the new one.
    HMENU old = Handle();
    if (Screen) {
        // The handle is set aside, not destroyed, so that the next Handle call builds a new bar
        // while the old one still hangs on the forms.
        handle_ = nullptr;
        Items()->ForgetHandles();
        if (merged_)
            merged_->Items()->ForgetHandles();
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Menu() == this)
                Screen->Forms(i)->MenuChanged();
        // Destroyed only after the forms were told, and not when it is still the current handle.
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
    if (message.Msg == WM_MEASUREITEM || message.Msg == WM_DRAWITEM) {
        try {
            if (TMenuItem::HandleOwnerDraw(message))
                return;
        } catch (...) {
            // A window procedure: no error may leave it; it is reported.
            if (Application)
                Application->HandleException(this);
            message.Result = TRUE;
            return;
        }
    }
    // A high word of zero marks a command from a menu; the low word is the number given by
    // NextCommand.
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == 0) {
        try {
            DispatchCommand(LOWORD(message.WParam));
        } catch (...) {
            // A window procedure: no error may leave it; it is reported.
            if (Application)
                Application->HandleException(this);
        }
        return;
    }
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
}

void TPopupMenu::Popup(int x, int y)
{
    // Called before Handle, so items the handler adds, hides or renames are in the menu that
    // appears.
    if (OnPopup)
        OnPopup(this);
    // If the given window has been destroyed meanwhile, the menu's own hidden window is used.
    if (owner_ && IsWindow(owner_)) {
        // The given window owns the menu; the command comes back from the
        // tracking, as that window's own commands are not the menu's.
        if (GetForegroundWindow() != GetAncestor(owner_, GA_ROOT))
            SetForegroundWindow(owner_);
        // Returns when the menu closes: the number of the chosen item, or 0 for none. Measure and
        // draw messages go to owner_ in this case, not to WndProc.
        const int command = static_cast<int>(TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                                            x, y, 0, owner_, nullptr));
        // The usual companion of TrackPopupMenu: an empty message that gets the owner's queue
        // moving after the menu has closed.
        PostMessageA(owner_, WM_NULL, 0, 0);
        if (command != 0)
            DispatchCommand(command);
        return;
    }
    // Made at the first use and kept for later calls; the destructor gives it back.
    if (!window_)
        window_ = AllocateHWnd(TWndMethod(this, &TPopupMenu::WndProc));
    // The popup's owner must be the foreground window for the menu to close
    // when the user clicks elsewhere.
    SetForegroundWindow(window_);
    TrackPopupMenu(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, window_, nullptr);
    PostMessageA(window_, WM_NULL, 0, 0);
    // The chosen command was posted: handle it before returning.
    MSG msg;
    // Takes only commands of this window and leaves other messages queued. Dispatching leads
    // through WndProc to DispatchCommand, so the item's handler has run when Popup returns.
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
    p.Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(TShortCut(0));
    p.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
    p.Property("Break", &TMenuItem::Break, &TMenuItem::SetBreak).Default(mbNone);
    // -1 stands for no image, in line with the tests for a negative index in ImagesOf and
    // ActionChange.
    p.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(Integer(-1));
    p.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
    // Behind the properties an action can supply: read in this order, the item's own values are in
    // place when ActionChange looks for defaults.
    p.Property("Action", &TMenuItem::Action, &TMenuItem::SetAction);
    p.Property("OnClick", &TMenuItem::OnClick);
    p.Property("OnMeasureItem", &TMenuItem::OnMeasureItem);
    p.Property("OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem);
    p.Property("OnDrawItem", &TMenuItem::OnDrawItem);
}

TBiDiMode TMenu::BiDiMode() const
{
    // The owner's direction is used only if the owner is a control; under any other owner the
    // menu's own value applies.
    if (parentBiDiMode_)
        if (auto* owner = dynamic_cast<const TControl*>(Owner()))
            return owner->BiDiMode();
    return biDiMode_;
}

void TMenu::SetBiDiMode(TBiDiMode value)
{
    biDiMode_ = value;
    // A direction set explicitly ends the following of the owner, or the new value would have no
    // effect.
    parentBiDiMode_ = false;
}

void TMenu::Publish(TPublisher& p)
{
    p.Property("BiDiMode", &TMenu::BiDiMode, &TMenu::SetBiDiMode).Default(bdLeftToRight);
    p.Property("Images", &TMenu::Images, &TMenu::SetImages);
    p.Property("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(false);
    p.Property("ParentBiDiMode", &TMenu::ParentBiDiMode, &TMenu::SetParentBiDiMode).Default(true);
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
    // The root's sub-items are given as the menu's own children, matching what GetParentComponent
    // reports for them.
    items_->GetChildren(proc, root);
}
