#include "vxShellList.h"

#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "vxShellNotify.h"
#include "vxShellTree.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>

namespace {

// The hourglass for the life of the object.
struct TBusyCursor {
    TCursor saved;
    TBusyCursor() : saved(Screen ? Screen->Cursor() : crDefault)
    {
        if (Screen)
            Screen->SetCursor(crHourGlass);
    }
    ~TBusyCursor()
    {
        if (Screen)
            Screen->SetCursor(saved);
    }
};

bool MatchesAnyMask(const String& name, const String& masks)
{
    std::size_t start = 0;
    while (start <= masks.size()) {
        std::size_t end = masks.find(';', start);
        if (end == String::npos)
            end = masks.size();
        const String word = Trim(masks.substr(start, end - start));
        if (!word.empty() && MatchesWildcard(name, word, '?', '*'))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

TvxCustomShellListView::TvxCustomShellListView(TComponent* owner) : TsCustomListView(owner)
{
    SetOwnerData(true);
    SetHideSelection(false);
    SHFILEINFOW info{};
    const auto large = SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX);
    const auto small = SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    SetLargeImages(reinterpret_cast<void*>(large));
    SetSmallImages(reinterpret_cast<void*>(small));
}

TvxCustomShellListView::~TvxCustomShellListView()
{
    // The watcher goes first: it may be handing a change to this window.
    if (notifier_)
        notifier_->Free();
    notifier_ = nullptr;
    if (shellTreeView_)
        shellTreeView_->RemoveFreeNotification(this);
    ClearFolders();
    if (rootFolder_)
        rootFolder_->Free();
    rootFolder_ = nullptr;
}

void TvxCustomShellListView::Loaded()
{
    TsCustomListView::Loaded();
    SetAutoRefresh(autoRefresh_);
    // A window made while the list was read showed nothing yet.
    if (HandleAllocated())
        RootChanged();
}

TvxShellFolder* TvxCustomShellListView::Folders(int index) const
{
    return index >= 0 && index < FolderCount() ? folders_[index] : nullptr;
}

TvxShellFolder* TvxCustomShellListView::SelectedFolder()
{
    return Folders(ItemIndex());
}

void TvxCustomShellListView::SetShellTreeView(TvxCustomShellTreeView* value)
{
    if (shellTreeView_)
        shellTreeView_->RemoveFreeNotification(this);
    shellTreeView_ = value;
    if (value)
        value->FreeNotification(this);
}

void TvxCustomShellListView::Notification(TComponent* component, TOperation operation)
{
    TsCustomListView::Notification(component, operation);
    if (operation == opRemove && component == shellTreeView_)
        shellTreeView_ = nullptr;
}

void TvxCustomShellListView::SetRoot(const String& value)
{
    if (SameText(value, root_))
        return;
    oldRoot_ = root_;
    root_ = value;
    rootFolder_ = CreateRootFolder(rootFolder_, oldRoot_, root_);
    rootNameChanged_ = true;
    if (root_ != oldRoot_)
        RootChanged();
}

void TvxCustomShellListView::SetObjectTypes(TvxShellObjectTypes value)
{
    objectTypes_ = value;
    RootChanged();
}

void TvxCustomShellListView::SetMask(const String& value)
{
    mask_ = value;
    RootChanged();
}

void TvxCustomShellListView::SetPathFromID(TItemIdList absolute)
{
    if (updating_ || (rootFolder_ && SameItemIdList(rootFolder_->AbsoluteID(), absolute)))
        return;
    ShowFolder(absolute);
}

void TvxCustomShellListView::ShowFolder(TItemIdList absolute)
{
    if (updating_ || (rootFolder_ && SameItemIdList(rootFolder_->AbsoluteID(), absolute)))
        return;
    TvxShellFolder* folder = CreateFolderFromItemIdList(absolute);
    if (rootFolder_)
        rootFolder_->Free();
    rootFolder_ = folder;
    rootNameChanged_ = false;
    RootChanged();
}

void TvxCustomShellListView::RootChanged()
{
    if (updating_ || ComponentState().Contains(csLoading) || !rootFolder_)
        return;
    updating_ = true;
    TScopeExit cleanUp([&] { updating_ = false; });
    const bool watching = autoRefresh_;
    if (watching)
        SetAutoRefresh(false);
    // The watcher is armed again on the folder now held, also when the
    // linked tree or the listing raise.
    TScopeExit rearm([&] {
        if (watching)
            SetAutoRefresh(true);
    });
    SyncLinked();
    Populate();
    if (ViewStyle() == vsReport)
        RebuildColumns();
}

void TvxCustomShellListView::SyncLinked()
{
    if (shellTreeView_) {
        if (rootNameChanged_)
            shellTreeView_->SetRoot(root_);
        else
            shellTreeView_->SetPathFromID(rootFolder_->AbsoluteID());
    }
    rootNameChanged_ = false;
}

void TvxCustomShellListView::ClearFolders()
{
    if (HandleAllocated() && !ComponentState().Contains(csDestroying))
        SetItemCount(0);
    for (TvxShellFolder* f : folders_)
        f->Free();
    folders_.clear();
}

// Only with a window: the list holds no items of its own, the window asks
// for each as it shows it, so a folder read before the window exists would
// be read again when it is made.
void TvxCustomShellListView::Populate()
{
    if (!HandleAllocated() || !rootFolder_)
        return;
    TBusyCursor busy;
    SkinData()->BeginUpdate();
    TScopeExit skinUpdate([this] { SkinData()->EndUpdate(false); });
    BeginUpdate();
    try {
        ClearFolders();
        // The enumerator and the folder in hand are let go whatever a
        // handler or the shell raises on the way.
        TComPtr<IEnumIDList> list;
        HWND owner = Application ? Application->Handle() : nullptr;
        IShellFolder* shell = rootFolder_->ShellFolder();
        if (shell && shell->EnumObjects(owner, ObjectTypeFlags(objectTypes_), list.Put()) == S_OK && list) {
            LPITEMIDLIST id = nullptr;
            ULONG fetched = 0;
            while (list->Next(1, &id, &fetched) == S_OK && id) {
                TScopeExit freeId([&id] { FreeItemIdList(id); });
                TComPtr<IShellFolder> bound(IsFolderItem(shell, id) ? BindShellFolder(shell, id, nullptr) : nullptr);
                TOwned<TvxShellFolder> f(new TvxShellFolder(rootFolder_, bound.Get(), id));
                bool canAdd = f->IsFolder() || Trim(mask_).empty() || MatchesAnyMask(f->DisplayName(seShow), mask_);
                if (OnAddFolder)
                    OnAddFolder(this, f.get(), canAdd);
                if (canAdd) {
                    folders_.push_back(f.get());
                    f.release();
                }
            }
        }
        if (sorted_) {
            // Folders first, then the shell's own order.
            std::vector<std::pair<bool, TvxShellFolder*>> keyed;
            for (TvxShellFolder* f : folders_)
                keyed.emplace_back(f->IsFolder(), f);
            std::stable_sort(keyed.begin(), keyed.end(), [shell](const auto& a, const auto& b) {
                if (a.first != b.first)
                    return a.first;
                return static_cast<short>(
                           HRESULT_CODE(shell->CompareIDs(0, a.second->RelativeID(), b.second->RelativeID()))) < 0;
            });
            for (std::size_t i = 0; i < keyed.size(); ++i)
                folders_[i] = keyed[i].second;
        }
        SetItemCount(FolderCount());
    } catch (...) {
        // A folder that cannot be listed leaves the list empty.
        ClearFolders();
    }
    EndUpdate();
}

void TvxCustomShellListView::RebuildColumns()
{
    if (!rootFolder_ || !rootFolder_->ShellFolder() || !HandleAllocated())
        return;
    BeginUpdate();
    TScopeExit end([this] {
        EndUpdate();
        if (SkinData()->IsSkinned())
            RefreshScrollInfo();
    });
    ClearColumns();
    // The shell may ask the view's window while it gives the details.
    rootFolder_->SetViewHandle(handle_);
    int charWidth = 8;
    {
        HDC dc = GetDC(handle_);
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        SIZE ext{};
        GetTextExtentPoint32A(dc, "X", 1, &ext);
        SelectObject(dc, old);
        ReleaseDC(handle_, dc);
        if (ext.cx > 0)
            charWidth = ext.cx;
    }
    // Adds the column d describes; false when its heading is there already.
    auto addColumn = [&](const SHELLDETAILS& d) {
        SHELLDETAILS copy = d;
        const String heading = StrRetText(nullptr, &copy.str);
        if (heading.empty())
            return true;
        for (int i = 0; i < ColumnCount(); ++i)
            if (SameText(Column(i).Caption, heading))
                return false;
        const TAlignment a = d.fmt == LVCFMT_RIGHT ? taRightJustify : d.fmt == LVCFMT_CENTER ? taCenter
                                                                                              : taLeftJustify;
        AddColumn(heading, d.cxChar * charWidth, a);
        return true;
    };
    if (IShellFolder2* folder2 = rootFolder_->ShellFolder2()) {
        bool sawDefault = false;
        for (UINT column = 0;; ++column) {
            SHELLDETAILS d{};
            if (FAILED(folder2->GetDetailsOf(nullptr, column, &d)))
                break;
            SHCOLSTATEF state = 0;
            folder2->GetDefaultColumnState(column, &state);
            if (state & SHCOLSTATE_ONBYDEFAULT)
                sawDefault = true;
            else if (sawDefault)
                break;
            addColumn(d);
        }
    } else if (IShellDetails* details = rootFolder_->ShellDetails()) {
        for (UINT column = 0;; ++column) {
            SHELLDETAILS d{};
            if (FAILED(details->GetDetailsOf(nullptr, column, &d)) || !addColumn(d))
                break;
        }
    }
    if (ColumnCount() == 0) {
        if (rootFolder_->Properties() & (1u << 4)) {
            AddColumn("Name", 25 * charWidth);
            AddColumn("Size", 10 * charWidth, taRightJustify);
            AddColumn("Type", 10 * charWidth);
            AddColumn("Modified", 14 * charWidth);
        } else {
            AddColumn("Name", 25 * charWidth);
        }
    }
}

void TvxCustomShellListView::FetchItem(TListItem* item)
{
    TvxShellFolder* f = Folders(item->Index);
    if (!f)
        return;
    item->Caption = f->DisplayName(showExt_);
    item->ImageIndex = f->ImageIndex(ViewStyle() == vsIcon);
    item->Data = f;
    if (ViewStyle() == vsReport) {
        LoadColumnDetails(f, rootFolder_, Handle(), ColumnCount());
        for (int c = 1; c < ColumnCount(); ++c)
            item->SubItems.push_back(f->Details(c));
    }
}

int TvxCustomShellListView::FindItem(const String& text, int start, bool wrap)
{
    const int count = FolderCount();
    if (count == 0)
        return -1;
    const String wanted = AnsiUpperCase(text);
    // A search that starts past the last item (type-ahead from the last
    // one) goes on at the first when it may wrap.
    int i = std::max(start, 0);
    if (i >= count) {
        if (!wrap)
            return -1;
        i = 0;
    }
    for (int steps = 0; steps < count; ++steps) {
        if (AnsiUpperCase(folders_[i]->DisplayName(showExt_)).compare(0, wanted.size(), wanted) == 0)
            return i;
        if (++i >= count) {
            if (!wrap)
                return -1;
            i = 0;
        }
    }
    return -1;
}

// The item that was selected is looked for by its id among the items read
// again, so that a change above it (an item added or removed) keeps it
// selected rather than the item now at its old place. An item that is gone
// leaves the selection at the same place, or on the last item.
void TvxCustomShellListView::Refresh()
{
    if (!rootFolder_)
        return;
    const int index = ItemIndex();
    TItemIdList selected = index >= 0 && Folders(index) ? CloneItemIdList(Folders(index)->RelativeID()) : nullptr;
    SetItemIndex(-1);
    TItemIdList copy = CloneItemIdList(rootFolder_->AbsoluteID());
    rootFolder_->Free();
    rootFolder_ = nullptr;
    {
        TScopeExit undoOnError([&] {
            FreeItemIdList(copy);
            FreeItemIdList(selected);
        });
        ShowFolder(copy);
        undoOnError.Dismiss();
    }
    FreeItemIdList(copy);
    int found = -1;
    if (selected && rootFolder_ && rootFolder_->ShellFolder())
        for (int i = 0; i < FolderCount() && found < 0; ++i)
            if (HRESULT_CODE(rootFolder_->ShellFolder()->CompareIDs(0, selected, folders_[i]->RelativeID())) == 0)
                found = i;
    FreeItemIdList(selected);
    if (found < 0 && index >= 0 && FolderCount() > 0)
        found = std::min(index, FolderCount() - 1);
    if (found >= 0)
        SetItemIndex(found);
}

void TvxCustomShellListView::Back()
{
    if (!rootFolder_ || CountItemIds(rootFolder_->AbsoluteID()) == 0)
        return;
    TItemIdList parent = CloneItemIdList(rootFolder_->AbsoluteID());
    RemoveLastItemId(parent);
    {
        TScopeExit cleanUp([&] { FreeItemIdList(parent); });
        ShowFolder(parent);
    }
}

void TvxCustomShellListView::EditSelected()
{
    if (HandleAllocated() && ItemIndex() >= 0)
        SendMessageA(handle_, LVM_EDITLABELA, ItemIndex(), 0);
}

// The notifier has no owner, so that it is never streamed with the list,
// and its change only posts a refresh: the worker waits in its hand-over
// until the handler returns, and a refresh made there would list the folder
// while the worker holds the change it is reporting.
void TvxCustomShellListView::SetAutoRefresh(bool value)
{
    autoRefresh_ = value;
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) || !rootFolder_)
        return;
    if (notifier_)
        notifier_->Free();
    notifier_ = nullptr;
    if (!value)
        return;
    notifier_ = new TvxShellChangeNotifier(nullptr);
    notifier_->SetWatchSubTree(false);
    notifier_->SetRoot(rootFolder_->PathName());
    notifier_->SetOnChange(TThreadMethod(this, &TvxCustomShellListView::RefreshEvent));
}

void TvxCustomShellListView::RefreshEvent()
{
    if (HandleAllocated())
        PostMessageA(handle_, WM_SHELLLISTREFRESH, 0, 0);
}

void TvxCustomShellListView::CreateWnd()
{
    TsCustomListView::CreateWnd();
    // A window made again keeps the folder the user went to rather than
    // going back to Root.
    if (!rootFolder_)
        rootFolder_ = CreateRootFolder(rootFolder_, oldRoot_, root_);
    RootChanged();
}

void TvxCustomShellListView::DestroyWnd()
{
    ClearFolders();
    TsCustomListView::DestroyWnd();
}

void TvxCustomShellListView::EnterOrRun(TvxShellFolder* folder, bool viaShellExecute)
{
    if (folder->IsFolder()) {
        TItemIdList id = CloneItemIdList(folder->AbsoluteID());
        {
            TScopeExit cleanUp([&] { FreeItemIdList(id); });
            ShowFolder(id);
        }
    } else if (viaShellExecute) {
        const String path = folder->PathName();
        ShellTreeOpenItem(handle_, path, ExtractFilePath(path), SW_SHOW);
    } else {
        folder->ExecuteDefault();
    }
}

void TvxCustomShellListView::DblClick()
{
    if (autoNavigate_)
        if (TvxShellFolder* f = SelectedFolder())
            EnterOrRun(f, true);
    TsCustomListView::DblClick();
}

void TvxCustomShellListView::KeyDown(Word& key, TShiftState shift)
{
    if (autoNavigate_) {
        if (key == VK_BACK && !SendMessageA(handle_, LVM_GETEDITCONTROL, 0, 0)) {
            Back();
        } else if (key == VK_RETURN) {
            if (TvxShellFolder* f = SelectedFolder()) {
                if (shift.Contains(ssAlt)) {
                    InvokeFolderVerb(f, "properties");
                    key = 0;
                } else {
                    EnterOrRun(f, false);
                }
            }
        } else if (key == VK_F5) {
            Refresh();
        }
    }
    TsCustomListView::KeyDown(key, shift);
}

bool TvxCustomShellListView::Edit(TListItem* item, String& text)
{
    if (!item || !Folders(item->Index) || text.empty())
        return false;
    Folders(item->Index)->Rename(StringToWide(text));
    SendMessageA(handle_, LVM_REDRAWITEMS, item->Index, item->Index);
    return true;
}

void TvxCustomShellListView::DoContextPopup(TPoint pos, bool& handled)
{
    if (autoContextMenus_ && SelectedFolder()) {
        ShowShellContextMenu(this, SelectedFolder(), pos.X, pos.Y);
        handled = true;
        return;
    }
    TsCustomListView::DoContextPopup(pos, handled);
}

void TvxCustomShellListView::BeforeVerb(const String& verb, bool& handled)
{
    if (SameText(verb, "rename")) {
        EditSelected();
        handled = true;
    } else if (SameText(verb, "open")) {
        savedDirectory_ = GetCurrentDir();
        if (TvxShellFolder* f = SelectedFolder()) {
            const String dir = ExtractFilePath(f->PathName());
            if (!dir.empty())
                SetCurrentDir(dir);
        }
    }
}

void TvxCustomShellListView::AfterVerb(const String& verb, bool succeeded)
{
    if (!succeeded)
        return;
    if (SameText(verb, "delete") || SameText(verb, "paste"))
        Refresh();
    else if (SameText(verb, "open"))
        SetCurrentDir(savedDirectory_);
}

void TvxCustomShellListView::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_INITMENUPOPUP:
    case WM_DRAWITEM:
    case WM_MENUCHAR:
    case WM_MEASUREITEM:
        // The shell's own menu items measure and draw themselves; the list
        // hears the message after (the class library's menus know their
        // items and leave the shell's alone).
        if (HandleContextMenuMessage(message.Msg, message.WParam, message.LParam))
            message.Result = 0;
        if (message.Msg == WM_DRAWITEM && updating_)
            return;
        break;
    case WM_STYLECHANGED: {
        // A list switched to report view takes the folder's columns now; its
        // items ask for their details as they are shown. Other style bits
        // changing keep the columns as the user sized them.
        TsCustomListView::WndProc(message);
        const auto* change = reinterpret_cast<const STYLESTRUCT*>(message.LParam);
        if (message.WParam == static_cast<WPARAM>(GWL_STYLE) && change &&
            ((change->styleOld ^ change->styleNew) & LVS_TYPEMASK) != 0 && ViewStyle() == vsReport &&
            !ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) {
            RebuildColumns();
            InvalidateRect(handle_, nullptr, TRUE);
        }
        return;
    }
    case WM_SHELLLISTREFRESH:
        try {
            Refresh();
        } catch (...) {
            // A folder gone between the change and the refresh.
            if (Application)
                Application->HandleException(this);
        }
        return;
    default:
        break;
    }
    TsCustomListView::WndProc(message);
}

void TsShellListView::Publish(TPublisher& p)
{
    using T = TsShellListView;
    p.Property("Root", &T::Root, &T::SetRoot);
    p.Property("Mask", &T::Mask, &T::SetMask);
    p.Property("ObjectTypes", &T::ObjectTypes, &T::SetObjectTypes);
    p.Property("Sorted", &T::Sorted, &T::SetSorted).Default(true);
    p.Property("AutoNavigate", &T::AutoNavigate, &T::SetAutoNavigate).Default(true);
    p.Property("AutoContextMenus", &T::AutoContextMenus, &T::SetAutoContextMenus).Default(true);
    p.Property("AutoRefresh", &T::AutoRefresh, &T::SetAutoRefresh).Default(false);
    p.Property("ShowExt", &T::ShowExt, &T::SetShowExt).Default(seSystem);
    // It starts showing its selection without the focus too: hiding it is
    // the value written.
    p.Property("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection).Default(false);
    p.Property("OnAddFolder", &T::OnAddFolder);
}

namespace {
void InitializeShellList()
{
    RegisterClasses({TsShellListView::StaticClass()});
}
const TUnitRegistration registration("vxShellList", urSkin, &InitializeShellList, nullptr, {"vxShellCtrls"});
} // namespace
