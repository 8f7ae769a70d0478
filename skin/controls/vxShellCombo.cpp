#include "vxShellCombo.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "vxShellTree.h"

#include <commctrl.h>
#include <shlobj.h>

namespace {
// Updating set for the scope, cleared however it ends.
struct TUpdating {
    bool& flag;
    explicit TUpdating(bool& f) : flag(f) { flag = true; }
    ~TUpdating() { flag = false; }
};
} // namespace

TvxCustomShellComboBox::TvxCustomShellComboBox(TComponent* owner) : TsCustomComboBoxEx(owner)
{
    SetStyle(csExDropDownList);
}

TvxCustomShellComboBox::~TvxCustomShellComboBox()
{
    if (shellTreeView_)
        shellTreeView_->RemoveFreeNotification(this);
    DestroyHandle();
    ClearFolders();
    delete rootFolder_;
    rootFolder_ = nullptr;
    FreeItemIdList(chosen_);
}

void TvxCustomShellComboBox::Loaded()
{
    TsCustomComboBoxEx::Loaded();
    if (!updating_)
        CreateRoot();
}

void TvxCustomShellComboBox::SetShellTreeView(TvxCustomShellTreeView* value)
{
    if (shellTreeView_ == value)
        return;
    if (shellTreeView_)
        shellTreeView_->RemoveFreeNotification(this);
    shellTreeView_ = value;
    if (value)
        value->FreeNotification(this);
}

void TvxCustomShellComboBox::Notification(TComponent* component, TOperation operation)
{
    TsCustomComboBoxEx::Notification(component, operation);
    if (operation == opRemove && component == shellTreeView_)
        shellTreeView_ = nullptr;
}

void TvxCustomShellComboBox::SetRoot(const String& value)
{
    if (SameText(value, root_))
        return;
    oldRoot_ = root_;
    root_ = value;
    RootChanged();
}

void TvxCustomShellComboBox::SetObjectTypes(TvxShellObjectTypes value)
{
    objectTypes_ = value;
    RootChanged();
}

void TvxCustomShellComboBox::RootChanged()
{
    TUpdating guard(updating_);
    ClearFolders();
    CreateRoot();
    if (shellTreeView_)
        shellTreeView_->SetRoot(root_);
}

// A list the user gave stays; else the shell's images are the system's own
// list (not a copy of it).
void TvxCustomShellComboBox::SetUseShellImages(bool value)
{
    useShellImages_ = value;
    void* const system = ShellSmallImages();
    void* list = Images() && Images() != system ? Images() : value ? system : nullptr;
    SetImages(list);
    imageWidth_ = imageHeight_ = 16;
    if (list && value)
        ImageList_GetIconSize(static_cast<HIMAGELIST>(list), &imageWidth_, &imageHeight_);
}

TvxShellFolder* TvxCustomShellComboBox::Folders(int index) const
{
    if (ItemCount() == 0)
        return nullptr;
    index = std::min(index, ItemCount() - 1);
    return index < 0 ? nullptr : static_cast<TvxShellFolder*>(Item(index).Data);
}

TvxShellFolder* TvxCustomShellComboBox::SelectedFolder() const
{
    const int index = ItemIndex();
    return index >= 0 ? Folders(index) : nullptr;
}

int TvxCustomShellComboBox::IndexFromID(TItemIdList id) const
{
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (auto* f = static_cast<TvxShellFolder*>(Item(i).Data); f && SameItemIdList(f->AbsoluteID(), id))
            return i;
    return -1;
}

void TvxCustomShellComboBox::ClearFolders()
{
    std::vector<TvxShellFolder*> folders;
    for (int i = 0; i < ItemCount(); ++i)
        folders.push_back(static_cast<TvxShellFolder*>(Item(i).Data));
    ClearItems();
    for (TvxShellFolder* f : folders)
        delete f;
}

// The item takes the folder; the index it got.
// A name, an image handler or the insertion that raises frees the folder.
int TvxCustomShellComboBox::InsertFolder(int index, TvxShellFolder* folder)
{
    TScopeExit undoOnError([&] { delete folder; });
    TComboExItem item;
    item.Caption = folder->DisplayName(seSystem);
    item.ImageIndex = useShellImages_ ? folder->ImageIndex(false) : -1;
    item.Indent = folder->Level();
    item.Data = folder;
    // Every item is offered to the handler, the root and a shown path's
    // chain as well as the listed children, so that a handler's own images
    // are never mixed with the system's in one list.
    if (OnGetImageIndex && useShellImages_)
        OnGetImageIndex(this, index, item.ImageIndex);
    item.SelectedImageIndex = item.ImageIndex;
    InsertItem(index, item);
    undoOnError.Dismiss();
    return index;
}

void TvxCustomShellComboBox::CreateRoot()
{
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning))
        return;
    ClearFolders();
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    // The present root stays the combo's until the new one exists (the
    // maker frees it then).
    rootFolder_ = CreateRootFolder(rootFolder_, oldRoot_, root_);
    if (!rootFolder_)
        return;
    InsertFolder(0, new TvxShellFolder(nullptr, rootFolder_->ShellFolder(), rootFolder_->AbsoluteID()));
    InitItems();
    SetItemIndex(0);
    if (useShellImages_) {
        // The window takes its image list again for the new items.
        SetUseShellImages(false);
        SetUseShellImages(true);
    }
}

void TvxCustomShellComboBox::InitItems()
{
    AddItems(0, rootFolder_);
    if (root_ != "rfDesktop")
        return;
    LPITEMIDLIST drives = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)) || !drives)
        return;
    const int index = IndexFromID(drives);
    FreeItemIdList(drives);
    if (index >= 0)
        AddItems(index, Folders(index));
}

void TvxCustomShellComboBox::AddItems(int index, TvxShellFolder* parent)
{
    IShellFolder* shell = parent ? parent->ShellFolder() : nullptr;
    if (!shell)
        return;
    IEnumIDList* list = nullptr;
    const HRESULT hr = shell->EnumObjects(nullptr, ObjectTypeFlags(objectTypes_), &list);
    if (FAILED(hr))
        throw EOleError(Format("OLE error %.8X", static_cast<unsigned>(hr)));
    if (!list)
        return; // S_FALSE: nothing to list
    std::vector<TItemIdList> ids;
    TScopeExit release([&] {
        list->Release();
        for (TItemIdList id : ids)
            FreeItemIdList(id);
    });
    LPITEMIDLIST id = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &id, &fetched) == S_OK && id) {
        ids.push_back(id);
        id = nullptr;
    }
    std::stable_sort(ids.begin(), ids.end(), [shell](TItemIdList a, TItemIdList b) {
        return static_cast<short>(HRESULT_CODE(shell->CompareIDs(0, a, b))) < 0;
    });
    for (std::size_t k = 0; k < ids.size(); ++k) {
        IShellFolder* bound = BindShellFolder(shell, ids[k], nullptr);
        auto* child = new TvxShellFolder(parent, bound, ids[k]);
        if (bound)
            bound->Release();
        InsertFolder(index + static_cast<int>(k) + 1, child);
    }
}

void TvxCustomShellComboBox::ShowPath(TItemIdList absolute)
{
    CreateRoot();
    BeginUpdate();
    TScopeExit end([this] { EndUpdate(); });
    std::vector<TItemIdList> prefixes = ItemIdListPrefixes(absolute);
    TScopeExit freePrefixes([&] { FreeItemIdListList(prefixes); });
    int found = -1, current = -1;
    for (int i = static_cast<int>(prefixes.size()) - 1; i >= 0 && current < 0; --i) {
        current = IndexFromID(prefixes[static_cast<std::size_t>(i)]);
        found = i;
    }
    if (current < 0)
        return;
    auto insertChild = [this, &current](TItemIdList full) {
        TvxShellFolder* parent = Folders(current);
        IShellFolder* shell = parent->ShellFolder();
        TItemIdList last = LastItemIdOf(full);
        IShellFolder* bound = BindShellFolder(shell, last, nullptr);
        auto* child = new TvxShellFolder(parent, bound, last);
        if (bound)
            bound->Release();
        current = InsertFolder(current + 1, child);
    };
    for (std::size_t i = static_cast<std::size_t>(found) + 1; i < prefixes.size(); ++i)
        insertChild(prefixes[i]);
    int index = IndexFromID(absolute);
    if (index < 0) {
        insertChild(absolute);
        index = current;
    }
    SetItemIndex(index);
}

void TvxCustomShellComboBox::SetPathFromID(TItemIdList absolute)
{
    if (Busy())
        return;
    if (TvxShellFolder* f = SelectedFolder(); f && SameItemIdList(f->AbsoluteID(), absolute))
        return;
    {
        TUpdating guard(updating_);
        ShowPath(absolute);
    }
    if (OnChange)
        OnChange(this);
}

void TvxCustomShellComboBox::Change()
{
    TsCustomComboBoxEx::Change();
    TvxShellFolder* f = SelectedFolder();
    if (!f || Busy() || DroppedDown() || !shellTreeView_)
        return;
    TUpdating guard(updating_);
    shellTreeView_->SetPathFromID(f->AbsoluteID());
}

// The chain is folded only once the platform has finished with the choice
// it reported: folded inside the report, the items move under an open list
// that still follows the mouse, and the row the user lets go on then holds
// a neighbour. The chosen folder is kept by its id, not by its row.
void TvxCustomShellComboBox::Click()
{
    if (TvxShellFolder* f = SelectedFolder(); f && !updating_ && HandleAllocated()) {
        FreeItemIdList(chosen_);
        chosen_ = CloneItemIdList(f->AbsoluteID());
        PostMessageA(Handle(), WM_SHELLCOMBOSELECT, 0, 0);
    }
    TsCustomComboBoxEx::Click();
}

void TvxCustomShellComboBox::WndProc(TMessage& message)
{
    if (message.Msg != WM_SHELLCOMBOSELECT) {
        TsCustomComboBoxEx::WndProc(message);
        return;
    }
    TItemIdList chosen = chosen_;
    chosen_ = nullptr;
    if (!chosen)
        return; // an older post: its choice was taken with a later one
    TScopeExit free([chosen] { FreeItemIdList(chosen); });
    TUpdating guard(updating_);
    ShowPath(chosen);
}

void TvxCustomShellComboBox::CreateWnd()
{
    TsCustomComboBoxEx::CreateWnd();
    SetUseShellImages(useShellImages_);
    if (ItemCount() == 0 && !Busy())
        CreateRoot();
}

void TsShellComboBox::Publish(TPublisher& p)
{
    using T = TsShellComboBox;
    p.Property("Root", &T::Root, &T::SetRoot);
    p.Property("UseShellImages", &T::UseShellImages, &T::SetUseShellImages).Default(true);
    p.Property("OnChange", &T::OnChange);
    p.Property("OnGetImageIndex", &T::OnGetImageIndex);
}

namespace {
void InitializeShellCombo()
{
    RegisterClasses({TsShellComboBox::StaticClass()});
}
const TUnitRegistration registration("vxShellCombo", urSkin, &InitializeShellCombo, nullptr);
} // namespace
