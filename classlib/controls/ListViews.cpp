/*
 * Keeps a list's columns, items, settings and selection in memory and mirrors them into a system
 * list view while a window exists. A setter typically stores its value and then, given a window,
 * sends it on. CreateWnd replays the stored state into a new window, and DestroyWnd saves the
 * selection before the old one goes. Items are inserted without text, so the window asks for it
 * and WndProc answers from Item: a stored item or, in an owner-data list, one scratch record
 * refilled by FetchItem. WndProc also turns the window's other notifications into events and
 * virtual calls.
 */
#include "ListViews.h"

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"

#include <commctrl.h>

#include <cstring>

namespace {
// Registers the system's list view window class, which must happen before a window of that class
// can be created; the static flag makes later calls return at once.
void InitListViewClass()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    done = true;
}

// Indexed by TViewStyle, so the order must follow that enum: vsReport is 3 and picks LVS_REPORT.
const int viewBits[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
int ColumnFormat(TAlignment a)
{
    return a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT;
}
} // namespace

// Asks the window for the rectangle; without a window, with a negative Index or when the message
// fails, the result is all zeros.
TRect TListItem::DisplayRect(int part) const
{
    RECT r{};
    if (Owner && Owner->HandleAllocated() && Index >= 0) {
        // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
        // rectangle, so 2 here asks for the label. On failure the part code would still be there,
        // hence the reset.
        r.left = part;
        if (!SendMessageA(Owner->Handle(), LVM_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&r)))
            r = RECT{};
    }
    return Rect(r.left, r.top, r.right, r.bottom);
}

bool TListItem::Selected() const
{
    // The check on Index matters because an item outside any list has Index -1, which would
    // otherwise equal the -1 that ItemIndex gives for no selection.
    return Owner && Owner->ItemIndex() == Index && Index >= 0;
}

TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner), canvas_(new TCanvas)
{
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    // Item resets the scratch record on every fetch and has to set Owner again there.
    scratch_.Owner = this;
}

TCustomListView::~TCustomListView()
{
    delete canvas_;
}

// The styles a new window starts with. LVS_SHAREIMAGELISTS keeps the window from destroying the
// image lists, which this class does not own, and LVS_SINGLESEL is what lets a single ItemIndex
// describe the whole selection.
unsigned TCustomListView::StyleBits() const
{
    unsigned s = viewBits[viewStyle_] | LVS_SHAREIMAGELISTS | LVS_SINGLESEL;
    if (ownerData_)
        s |= LVS_OWNERDATA;
    if (!hideSelection_)
        s |= LVS_SHOWSELALWAYS;
    // Several flags are stored in the opposite sense to the system's style, so a false value is
    // the one that adds a bit.
    if (!readOnly_)
        s |= LVS_EDITLABELS;
    if (!columnClick_)
        s |= LVS_NOSORTHEADER;
    return s;
}

unsigned TCustomListView::ExStyleBits() const
{
    return (rowSelect_ ? LVS_EX_FULLROWSELECT : 0) | (gridLines_ ? LVS_EX_GRIDLINES : 0) |
           (checkboxes_ ? LVS_EX_CHECKBOXES : 0) | (fullDrag_ ? LVS_EX_HEADERDRAGDROP : 0);
}

void TCustomListView::CreateParams(TCreateParams& params)
{
    InitListViewClass();
    TWinControl::CreateParams(params);
    CreateSubClass(params, WC_LISTVIEWA);
    params.Style |= StyleBits();
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

// The first parameter is a mask of the four extended styles managed here: those missing from
// ExStyleBits are switched off, while extended styles outside the mask keep their state.
void TCustomListView::ApplyExStyle()
{
    if (handle_)
        SendMessageA(handle_, LVM_SETEXTENDEDLISTVIEWSTYLE,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP,
                     ExStyleBits());
}

// Rebuilds the window's content from the stored state. The order counts: the extended styles come
// first so that check boxes exist before items get their check state, columns come before items,
// and the selection comes last because its item must already be there.
void TCustomListView::CreateWnd()
{
    TWinControl::CreateWnd();
    ApplyExStyle();
    if (smallImages_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages_));
    if (largeImages_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(largeImages_));
    if (stateImages_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(stateImages_));
    // The system's own colours stay untouched until the control's differ.
    if (Color() != clWindow)
        ApplyColors();
    if (Font()->Color() != clWindowText)
        SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
    for (int i = 0; i < ColumnCount(); ++i)
        InsertColumnWindow(i);
    // An owner-data window is told only how many items there are; inserting them one by one is for
    // stored items.
    if (ownerData_)
        SendMessageA(handle_, LVM_SETITEMCOUNT, count_, 0);
    else
        for (int i = 0; i < ItemCount(); ++i)
            InsertItemWindow(i);
    if (itemIndex_ >= 0)
        SetItemIndex(itemIndex_);
}

void TCustomListView::DestroyWnd()
{
    // Read while the window still exists, because ItemIndex asks the window as long as there is
    // one; CreateWnd restores the selection from this field.
    itemIndex_ = ItemIndex();
    TWinControl::DestroyWnd();
}

void TCustomListView::InsertColumnWindow(int index)
{
    if (!handle_)
        return;
    const TListColumn& c = columns_[index];
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(c.Caption.c_str());
    col.cx = c.Width;
    col.fmt = ColumnFormat(c.Alignment);
    SendMessageA(handle_, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
}

// Needed after a change made through Column, which hands out a reference and tells the window
// nothing. With a window, an index out of range throws from at().
void TCustomListView::UpdateColumn(int index)
{
    if (!handle_)
        return;
    const TListColumn& c = columns_.at(index);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(c.Caption.c_str());
    col.cx = c.Width;
    col.fmt = ColumnFormat(c.Alignment);
    SendMessageA(handle_, LVM_SETCOLUMNA, index, reinterpret_cast<LPARAM>(&col));
}

void TCustomListView::AddColumn(const String& caption, int width, TAlignment alignment)
{
    columns_.push_back(TListColumn{caption, width, alignment});
    InsertColumnWindow(ColumnCount() - 1);
}

void TCustomListView::ClearColumns()
{
    // Deletes column 0 until the message fails, since the remaining columns move down after each
    // deletion.
    if (handle_)
        while (SendMessageA(handle_, LVM_DELETECOLUMN, 0, 0)) {
        }
    columns_.clear();
}

// Texts and images are asked for when the window shows an item.
void TCustomListView::InsertItemWindow(int index)
{
    if (!handle_)
        return;
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = index;
    it.pszText = LPSTR_TEXTCALLBACKA;
    it.iImage = I_IMAGECALLBACK;
    it.lParam = index;
    SendMessageA(handle_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    // The check mark is a state image: 1 is unchecked and 2 is checked, so index 2 becomes 0x2000
    // in the state bits. LVN_ITEMCHANGED reads the same bits back into Checked.
    if (items_[index]->Checked) {
        LVITEMA state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessageA(handle_, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
    }
}

// The list owns the item. The returned pointer survives later additions, since the vector holds
// unique_ptrs and only those move when it grows, but it dies with ClearItems.
TListItem* TCustomListView::AddItem(const String& caption)
{
    auto item = std::make_unique<TListItem>();
    item->Caption = caption;
    item->Owner = this;
    item->Index = ItemCount();
    items_.push_back(std::move(item));
    InsertItemWindow(items_.back()->Index);
    return items_.back().get();
}

void TCustomListView::ClearItems()
{
    if (handle_)
        SendMessageA(handle_, LVM_DELETEALLITEMS, 0, 0);
    items_.clear();
    itemIndex_ = -1;
    if (ownerData_)
        SetItemCount(0);
}

int TCustomListView::ItemCount() const
{
    return ownerData_ ? count_ : static_cast<int>(items_.size());
}

// Returns null for an index out of range. In an owner-data list each call refills the same record,
// so a pointer from an earlier call then shows the newer item; copy what must outlast the next
// call.
TListItem* TCustomListView::Item(int index)
{
    if (index < 0 || index >= ItemCount())
        return nullptr;
    if (!ownerData_)
        return items_[index].get();
    // Starting from a fresh record keeps a caption, sub-items or image of the previously fetched
    // item from showing up in one whose handler leaves them unset.
    scratch_ = TListItem{};
    scratch_.Owner = this;
    scratch_.Index = index;
    FetchItem(&scratch_);
    return &scratch_;
}

void TCustomListView::FetchItem(TListItem* item)
{
    if (OnData)
        OnData(this, item);
}

int TCustomListView::FindItem(const String&, int, bool)
{
    return -1;
}

void TCustomListView::SetOwnerData(bool value)
{
    if (value == ownerData_)
        return;
    // Must run before the flag changes, so that the items or the count of the old mode are
    // cleared. The window is then recreated because LVS_OWNERDATA can only be chosen when a list
    // view is created.
    ClearItems();
    ownerData_ = value;
    RecreateWnd();
}

// The count is stored even without a window, and CreateWnd sends it later.
void TCustomListView::SetItemCount(int value)
{
    count_ = value;
    if (handle_ && ownerData_)
        SendMessageA(handle_, LVM_SETITEMCOUNT, value, 0);
}

// Calls nest: only the first one stops redrawing and only the matching last EndUpdate resumes it,
// so each call needs its own EndUpdate.
void TCustomListView::BeginUpdate()
{
    if (updateCount_++ == 0 && handle_)
        SendMessageA(handle_, WM_SETREDRAW, FALSE, 0);
}

void TCustomListView::EndUpdate()
{
    if (--updateCount_ == 0 && handle_) {
        SendMessageA(handle_, WM_SETREDRAW, TRUE, 0);
        // Nothing was painted while redrawing was off, so the whole window is marked for painting.
        InvalidateRect(handle_, nullptr, TRUE);
    }
}

// With a window, the window's own answer counts, since the user may have moved the selection after
// itemIndex_ was stored. The search starts before the first item and gives -1 when none is
// selected.
int TCustomListView::ItemIndex() const
{
    if (!handle_)
        return itemIndex_;
    return static_cast<int>(SendMessageA(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TCustomListView::SetItemIndex(int value)
{
    itemIndex_ = value;
    if (!handle_)
        return;
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = 0;
    // Item -1 addresses all items, so this clears the old selection and focus before the new item
    // gets them; a negative value stops after this step and leaves nothing selected.
    SendMessageA(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
    if (value < 0)
        return;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(handle_, LVM_SETITEMSTATE, value, reinterpret_cast<LPARAM>(&it));
    SendMessageA(handle_, LVM_ENSUREVISIBLE, value, FALSE);
}

// Replaces only the view bits of the live window's style, so the window need not be recreated.
void TCustomListView::SetViewStyle(TViewStyle value)
{
    viewStyle_ = value;
    if (handle_)
        SetWindowLongPtrA(handle_, GWL_STYLE,
                          (GetWindowLongPtrA(handle_, GWL_STYLE) & ~LVS_TYPEMASK) | viewBits[value]);
}

void TCustomListView::SetRowSelect(bool value)
{
    rowSelect_ = value;
    ApplyExStyle();
}

void TCustomListView::SetFullDrag(bool value)
{
    fullDrag_ = value;
    ApplyExStyle();
}

void TCustomListView::SetGridLines(bool value)
{
    gridLines_ = value;
    ApplyExStyle();
}

void TCustomListView::SetCheckboxes(bool value)
{
    checkboxes_ = value;
    ApplyExStyle();
}

void TCustomListView::SetHideSelection(bool value)
{
    hideSelection_ = value;
    if (handle_)
        SetWindowLongPtrA(handle_, GWL_STYLE,
                          (GetWindowLongPtrA(handle_, GWL_STYLE) & ~LVS_SHOWSELALWAYS) |
                              (value ? 0 : LVS_SHOWSELALWAYS));
}

// The handle is kept as well as sent, so that CreateWnd can give it to a later window; the list
// itself stays the caller's to destroy. The large and state images work alike.
void TCustomListView::SetSmallImages(void* value)
{
    smallImages_ = value;
    if (handle_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(value));
}

void TCustomListView::SetLargeImages(void* value)
{
    largeImages_ = value;
    if (handle_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(value));
}

void TCustomListView::SetStateImages(void* value)
{
    stateImages_ = value;
    if (handle_)
        SendMessageA(handle_, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(value));
}

void TCustomListView::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// OnEdited gets the text by reference and may change it, and Caption then takes the changed text.
// An owner-data list stores nothing here, so its handler has to keep the text itself.
bool TCustomListView::Edit(TListItem* item, String& text)
{
    if (OnEdited)
        OnEdited(this, item, text);
    if (!ownerData_ && item)
        item->Caption = text;
    return true;
}

void TCustomListView::DoContextPopup(TPoint, bool&) {}

// The custom-draw notifications become the events: the list-level event
// for the whole list, the item event for each item (sub-items follow the
// item in report view), all with the canvas over the window's DC.
void TCustomListView::CustomDraw(TMessage& message)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(message.LParam);
    message.Result = CDRF_DODEFAULT;
    const DWORD stage = cd->nmcd.dwDrawStage;
    // Strips the item and sub-item bits so that all three levels share one mapping:
    // CDDS_ITEMPOSTPAINT becomes CDDS_POSTPAINT and so cdPostPaint.
    auto stageOf = [](DWORD s) {
        const DWORD base = s & ~(CDDS_ITEM | CDDS_SUBITEM);
        return base == CDDS_POSTPAINT ? cdPostPaint : base == CDDS_PREERASE ? cdPreErase
                                                  : base == CDDS_POSTERASE ? cdPostErase : cdPrePaint;
    };
    const TCustomDrawState state = CustomDrawStateOf(cd->nmcd.uItemState);
    // Font and brush are set anew for each notification, so what a handler changed for one item
    // does not carry over to the next.
    canvas_->SetHandle(cd->nmcd.hdc);
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    bool defaultDraw = true;
    if (!(stage & CDDS_ITEM)) {
        if (OnAdvancedCustomDraw) {
            const TRect r(cd->nmcd.rc.left, cd->nmcd.rc.top, cd->nmcd.rc.right, cd->nmcd.rc.bottom);
            OnAdvancedCustomDraw(this, r, stageOf(stage), defaultDraw);
        }
        // The window sends item notifications only when asked here, and sub-item ones only when
        // the item stage asks in turn. The sub-item events therefore have to be counted here too.
        if (stage == CDDS_PREPAINT && (OnAdvancedCustomDrawItem || OnAdvancedCustomDrawSubItem || OnCustomDrawSubItem))
            message.Result = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        // Comes after the request above and overrides it: a handler that draws the whole list
        // itself gets no item notifications.
        if (!defaultDraw)
            message.Result = CDRF_SKIPDEFAULT;
    } else if (!(stage & CDDS_SUBITEM)) {
        TListItem* item = Item(static_cast<int>(cd->nmcd.dwItemSpec));
        if (item && OnAdvancedCustomDrawItem)
            OnAdvancedCustomDrawItem(this, item, state, stageOf(stage), defaultDraw);
        if (!defaultDraw)
            message.Result = CDRF_SKIPDEFAULT;
        else if (OnAdvancedCustomDrawSubItem || OnCustomDrawSubItem)
            message.Result = CDRF_NOTIFYSUBITEMDRAW;
    } else {
        TListItem* item = Item(static_cast<int>(cd->nmcd.dwItemSpec));
        // Sub-item 0 is the item's own column, which is left to the item event.
        if (item && cd->iSubItem > 0) {
            if (OnAdvancedCustomDrawSubItem)
                OnAdvancedCustomDrawSubItem(this, item, cd->iSubItem, state, stageOf(stage), defaultDraw);
            // The simpler event runs second, and only if the advanced one still wants the default
            // drawing.
            if (defaultDraw && OnCustomDrawSubItem)
                OnCustomDrawSubItem(this, item, cd->iSubItem, state, defaultDraw);
        }
        if (!defaultDraw)
            message.Result = CDRF_SKIPDEFAULT;
    }
    // The DC belongs to the window and is valid only during this notification, so the canvas must
    // let go of it.
    canvas_->SetHandle(nullptr);
}

void TCustomListView::ApplyColors()
{
    if (!handle_)
        return;
    // The background behind the texts is a separate setting; without the second message they would
    // stand on boxes of the old colour.
    SendMessageA(handle_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageA(handle_, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
}

// Handles colour and font changes and the notifications that come back to the control as
// CN_NOTIFY. A case that returns has set its own result; codes not handled here go on to
// TWinControl.
void TCustomListView::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CM_COLORCHANGED:
        TWinControl::WndProc(message);
        ApplyColors();
        Invalidate();
        return;
    case CM_FONTCHANGED:
        TWinControl::WndProc(message);
        if (handle_)
            SendMessageA(handle_, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
        return;
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(message.LParam);
        switch (hdr->code) {
        case NM_CUSTOMDRAW:
            CustomDraw(message);
            return;
        case LVN_GETDISPINFOA: {
            auto* di = reinterpret_cast<NMLVDISPINFOA*>(message.LParam);
            TListItem* item = Item(di->item.iItem);
            if (item) {
                if (di->item.mask & LVIF_TEXT) {
                    // Column 0 shows the caption and column n shows SubItems[n - 1], so column 2
                    // reads SubItems[1]; a column beyond the item's sub-items shows empty text.
                    const String& text = di->item.iSubItem == 0 ? item->Caption
                                         : di->item.iSubItem - 1 < static_cast<int>(item->SubItems.size())
                                             ? item->SubItems[di->item.iSubItem - 1]
                                             : String();
                    if (di->item.cchTextMax > 0) {
                        // The buffer size includes the terminating zero: with room for 260
                        // characters, at most 259 are copied and longer text is cut.
                        const std::size_t n = std::min<std::size_t>(text.size(), di->item.cchTextMax - 1);
                        std::memcpy(di->item.pszText, text.data(), n);
                        di->item.pszText[n] = 0;
                    }
                }
                if (di->item.mask & LVIF_IMAGE)
                    di->item.iImage = di->item.iSubItem == 0 ? item->ImageIndex : -1;
            }
            message.Result = 0;
            return;
        }
        case LVN_ODFINDITEMA: {
            auto* fi = reinterpret_cast<NMLVFINDITEMA*>(message.LParam);
            // Stands for no match, and remains the answer to searches that are not by text.
            message.Result = -1;
            if ((fi->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->lvfi.psz)
                message.Result = FindItem(fi->lvfi.psz, fi->iStart, (fi->lvfi.flags & LVFI_WRAP) != 0);
            return;
        }
        case LVN_ITEMCHANGED: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(message.LParam);
            // Only stored items keep a check state. The state image index sits from bit 12 up, so
            // 0x2000 gives 2, which is checked.
            if (!ownerData_ && nm->iItem >= 0 && nm->iItem < ItemCount() && (nm->uChanged & LVIF_STATE))
                items_[nm->iItem]->Checked = ((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
            // Fires only when the selected bit differs between the old and new state, not for
            // focus or check changes. Moving the selection can fire it twice, for the item left
            // and for the item entered.
            if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) && OnChange)
                OnChange(this);
            message.Result = 0;
            return;
        }
        case LVN_BEGINLABELEDITA:
            // A nonzero result refuses the edit. The flag is read at this moment, so making the
            // list read-only takes effect on a live window.
            message.Result = readOnly_ ? 1 : 0;
            return;
        case LVN_ENDLABELEDITA: {
            auto* di = reinterpret_cast<NMLVDISPINFOA*>(message.LParam);
            message.Result = 0;
            // A null text means the edit was cancelled; then Edit is not called and the result
            // stays 0.
            if (di->item.pszText) {
                String text = di->item.pszText;
                message.Result = Edit(Item(di->item.iItem), text) ? 1 : 0;
            }
            return;
        }
        case NM_DBLCLK:
            DblClick();
            message.Result = 0;
            return;
        case NM_RCLICK: {
            DWORD pos = GetMessagePos();
            // The position is in screen coordinates, which are negative on a monitor left of or
            // above the primary one. The casts keep the sign: 0xFFF6 becomes -10 and not 65526.
            POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            ::ScreenToClient(handle_, &pt);
            bool handled = false;
            DoContextPopup(Point(pt.x, pt.y), handled);
            message.Result = handled ? 1 : 0;
            return;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    TWinControl::WndProc(message);
}

void TCustomListView::Publish(TPublisher& p)
{
    using T = TCustomListView;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    // The defaults here repeat the initial values of the fields in the class, so the two have to
    // change together.
    p.Property("ViewStyle", &T::ViewStyle, &T::SetViewStyle).Default(vsIcon);
    p.Property("RowSelect", &T::RowSelect, &T::SetRowSelect).Default(false);
    p.Property("GridLines", &T::GridLines, &T::SetGridLines).Default(false);
    p.Property("FullDrag", &T::FullDrag, &T::SetFullDrag).Default(false);
    p.Property("Checkboxes", &T::Checkboxes, &T::SetCheckboxes).Default(false);
    p.Property("HideSelection", &T::HideSelection, &T::SetHideSelection).Default(true);
    p.Property("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    p.Property("OnChange", &T::OnChange);
    p.Property("OnData", &T::OnData);
    p.Property("OnEdited", &T::OnEdited);
}

void TListView::Publish(TPublisher&) {}

namespace {
void InitializeListViews()
{
    RegisterClasses({TListView::StaticClass()});
}
const TUnitRegistration registration("ListViews", urGraphics + 10, &InitializeListViews, nullptr);
} // namespace
