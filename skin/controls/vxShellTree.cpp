#include "vxShellTree.h"

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "vxShellCombo.h"
#include "vxShellList.h"

#include <shlobj.h>
#include <shellapi.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kRefreshParent = WM_USER + 2;

void OpenItem(void* window, const String& path, const String& directory, int show)
{
    const WideString p = StringToWide(path), d = StringToWide(directory);
    ShellExecuteW(static_cast<HWND>(window), nullptr, p.c_str(), nullptr, d.empty() ? nullptr : d.c_str(), show);
}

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

// Same bytes: the same item, as one shell hands out one list per item.
bool SameBytes(TItemIdList a, TItemIdList b)
{
    const unsigned sa = ItemIdListSize(a);
    return sa != 0 && sa == ItemIdListSize(b) && std::memcmp(a, b, sa) == 0;
}

bool LongDirectoryExists(const String& path)
{
    WideString w = StringToWide(path);
    if (w.size() > 2 && w[1] == L':')
        w = L"\\\\?\\" + w;
    const DWORD attr = GetFileAttributesW(w.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void (*ShellTreeOpenItem)(void* window, const String& path, const String& directory, int show) = &OpenItem;

TvxCustomShellTreeView::TvxCustomShellTreeView(TComponent* owner) : TsTreeView(owner)
{
    SetRightClickSelect(true);
    SetReadOnly(false);
}

TvxCustomShellTreeView::~TvxCustomShellTreeView()
{
    // The watcher goes first: it may be handing a change to this window.
    if (notifier_)
        notifier_->Free();
    notifier_ = nullptr;
    ClearItems();
    if (rootFolder_) {
        rootFolder_->Free();
        rootFolder_ = nullptr;
    }
    FreeItemIdList(pendingRefresh_);
}

void TvxCustomShellTreeView::Loaded()
{
    TsTreeView::Loaded();
    CreateRoot();
}

TvxShellFolder* TvxCustomShellTreeView::FolderOf(const TTreeNode* node)
{
    return node ? static_cast<TvxShellFolder*>(node->Data) : nullptr;
}

TvxShellFolder* TvxCustomShellTreeView::SelectedFolder() const
{
    return FolderOf(Selected());
}

String TvxCustomShellTreeView::Path() const
{
    TvxShellFolder* f = SelectedFolder();
    return f ? f->PathName() : String();
}

void TvxCustomShellTreeView::CreateWnd()
{
    TsTreeView::CreateWnd();
    ApplyImages();
    // The class library's tree keeps its nodes without a window: the nodes
    // (a path chosen before the window was made, say) come back with it
    // and are not read anew. A tree without nodes gets its root now.
    if (!GetFirstNode() && !creatingRoot_)
        CreateRoot();
}

void TvxCustomShellTreeView::DestroyWnd()
{
    // The nodes and their folders outlive the window (see CreateWnd).
    TsTreeView::DestroyWnd();
}

// A list of the user's own stays; the shell's small icons come and go with
// UseShellImages.
void TvxCustomShellTreeView::ApplyImages()
{
    void* shell = ShellSmallImages();
    if (useShellImages_ && !Images())
        SetImages(shell);
    else if (!useShellImages_ && shell && Images() == shell)
        SetImages(nullptr);
}

void TvxCustomShellTreeView::SetUseShellImages(bool value)
{
    useShellImages_ = value;
    ApplyImages();
}

void TvxCustomShellTreeView::SetRoot(const String& value)
{
    if (SameText(value, root_))
        return;
    oldRoot_ = root_;
    root_ = value;
    if (!updating_)
        RootChanged();
}

void TvxCustomShellTreeView::SetObjectTypes(TvxShellObjectTypes value)
{
    objectTypes_ = value;
    RootChanged();
}

void TvxCustomShellTreeView::RootChanged()
{
    if (updating_)
        return;
    updating_ = true;
    TScopeExit done([this] { updating_ = false; });
    CreateRoot();
    if (shellComboBox_)
        shellComboBox_->SetRoot(root_);
    if (shellListView_)
        shellListView_->SetRoot(root_);
}

void TvxCustomShellTreeView::SetShellComboBox(TvxCustomShellComboBox* value)
{
    if (value == shellComboBox_)
        return;
    if (shellComboBox_) {
        shellComboBox_->SetShellTreeView(nullptr);
        shellComboBox_->RemoveFreeNotification(this);
    }
    shellComboBox_ = value;
    if (value) {
        value->FreeNotification(this);
        value->SetRoot(root_);
        value->SetShellTreeView(this);
    }
}

void TvxCustomShellTreeView::SetShellListView(TvxCustomShellListView* value)
{
    if (value == shellListView_)
        return;
    if (shellListView_) {
        shellListView_->SetShellTreeView(nullptr);
        shellListView_->RemoveFreeNotification(this);
    }
    shellListView_ = value;
    if (value) {
        value->FreeNotification(this);
        value->SetRoot(root_);
        value->SetShellTreeView(this);
    }
}

void TvxCustomShellTreeView::Notification(TComponent* component, TOperation operation)
{
    TsTreeView::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == shellComboBox_)
        shellComboBox_ = nullptr;
    if (component == shellListView_)
        shellListView_ = nullptr;
}

TvxShellFolder* TvxCustomShellTreeView::Folders(int index) const
{
    const std::vector<TTreeNode*> nodes = AllNodes();
    return index >= 0 && index < static_cast<int>(nodes.size()) ? FolderOf(nodes[static_cast<std::size_t>(index)])
                                                                 : nullptr;
}

void TvxCustomShellTreeView::ReleaseRoot()
{
    if (rootFolder_) {
        rootFolder_->Free();
        rootFolder_ = nullptr;
    }
    ClearItems();
    if (useShellImages_ && ShellSmallImages())
        SetImages(nullptr);
}

void TvxCustomShellTreeView::ClearItems()
{
    BeginUpdate();
    SkinData()->BeginUpdate();
    const TScopeExit done([this] {
        SkinData()->EndUpdate(false);
        EndUpdate();
    });
    Clear();
}

void TvxCustomShellTreeView::CreateRoot()
{
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning))
        return;
    String error;
    try {
        rootFolder_ = CreateRootFolder(rootFolder_, oldRoot_, root_);
    } catch (const Exception& e) {
        error = e.Message;
    }
    if (rootFolder_) {
        creatingRoot_ = true;
        {
            TScopeExit cleanUp([&] { creatingRoot_ = false; });
            ClearItems();
            TTreeNode* node = AddChild(nullptr, String());
            auto* folder = new TvxShellFolder(nullptr, rootFolder_->ShellFolder(), rootFolder_->AbsoluteID());
            node->Data = folder;
            if (IsRootFolderName(root_)) {
                node->Text = ItemDisplayName(DesktopShellFolder()->ShellFolder(), folder->AbsoluteID(), SHGDN_NORMAL,
                                             showExt_);
            } else {
                String name = ExcludeTrailingPathDelimiter(root_);
                const std::size_t slash = name.find_last_of('\\');
                node->Text = slash == String::npos ? name : name.substr(slash + 1);
            }
            if (useShellImages_) {
                node->ImageIndex = GetShellImageIndex(folder->AbsoluteID(), false, false);
                node->SelectedIndex = GetShellImageIndex(folder->AbsoluteID(), false, true);
            }
            node->SetHasChildren(folder->SubFolders());
            node->Expand(false);
            SetSelected(node);
            // The watcher follows the new root: watching the old one
            // again would report changes of a folder no longer shown.
            if (notifier_)
                notifier_->SetRoot(folder->PathName());
        }
    }
    if (!error.empty())
        throw Exception(error);
}

bool TvxCustomShellTreeView::CanExpand(TTreeNode* node)
{
    // A refusal by OnExpanding keeps the node closed, its button with it:
    // expanding it all the same would overrule the handler's answer.
    if (!TsTreeView::CanExpand(node))
        return false;
    TvxShellFolder* folder = FolderOf(node);
    if (!folder)
        return true;
    if (folder->IsFolder()) {
        if (node->HasChildren() && node->Count() == 0)
            PopulateNode(node);
    } else {
        // Opened as a user opens it: in sight, never hidden.
        const String path = folder->PathName();
        ShellTreeOpenItem(handle_, path, ExtractFilePath(path), SW_SHOWNORMAL);
    }
    node->SetHasChildren(node->Count() > 0);
    return true;
}

void TvxCustomShellTreeView::PopulateNode(TTreeNode* node)
{
    TvxShellFolder* folder = FolderOf(node);
    if (!folder || !folder->ShellFolder())
        return;
    TBusyCursor busy;
    BeginUpdate();
    // The children are listed and put in the shell's order first, then each
    // goes to the window once, with all it carries.
    std::vector<TvxShellFolder*> children;
    const int before = node->Count();
    try {
        IEnumIDList* list = nullptr;
        HWND owner = Application ? Application->Handle() : nullptr;
        if (folder->ShellFolder()->EnumObjects(owner, ObjectTypeFlags(objectTypes_), &list) == S_OK && list) {
            LPITEMIDLIST id = nullptr;
            ULONG fetched = 0;
            {
                TScopeExit undoOnError([&] {
                    FreeItemIdList(id);
                    list->Release();
                });
                while (list->Next(1, &id, &fetched) == S_OK && id) {
                    children.push_back(nullptr);
                    children.back() = new TvxShellFolder(folder, nullptr, id);
                    children.back()->BindOnDemand();
                    FreeItemIdList(id);
                    id = nullptr;
                }
                undoOnError.Dismiss();
            }
            list->Release();
            IShellFolder* shell = folder->ShellFolder();
            std::stable_sort(children.begin(), children.end(), [shell](TvxShellFolder* a, TvxShellFolder* b) {
                const HRESULT hr = shell->CompareIDs(0, a->RelativeID(), b->RelativeID());
                return static_cast<short>(HRESULT_CODE(hr)) < 0;
            });
            for (std::size_t i = 0; i < children.size(); ++i) {
                TvxShellFolder* child = children[i];
                children[i] = nullptr;
                InitNode(node, child);
            }
        }
    } catch (...) {
        // A folder that cannot be listed is left without children: nodes
        // this filling added before the error (a handler's raising for one
        // of them) go again.
        for (TvxShellFolder* child : children)
            if (child)
                child->Free();
        while (node->Count() > before)
            node->Item(node->Count() - 1)->Delete();
        EndUpdate();
        return;
    }
    EndUpdate();
}

void TvxCustomShellTreeView::InitNode(TTreeNode* parent, TvxShellFolder* folder)
{
    String text;
    bool hasChildren = false;
    bool shared = false;
    {
        // A folder that fails or is refused goes; an added one belongs to its node.
        TScopeExit freeUnlessAdded([&] { folder->Free(); });
        text = folder->DisplayName(showExt_);
        hasChildren = folder->SubFolders();
        shared = (folder->Properties() & (1u << 3)) != 0;
        if (objectTypes_.Contains(otNonFolders) && folder->ShellFolder())
            hasChildren = HasEnumerableItems(folder->ShellFolder(), ObjectTypeFlags(objectTypes_));
        bool canAdd = true;
        if (OnAddFolder)
            OnAddFolder(this, folder, canAdd);
        if (!canAdd)
            return;
        freeUnlessAdded.Dismiss();
    }
    AddChild(parent, text, [&](TTreeNode& node) {
        node.Data = folder;
        // The system's icons are dear to look up (each asks the file
        // system): the window asks for them when it first shows the node.
        node.ImageIndex = node.SelectedIndex = -1;
        if (shared)
            node.OverlayIndex = 0;
        node.SetHasChildren(hasChildren);
    });
}

void TvxCustomShellTreeView::GetSelectedIndex(TTreeNode* node)
{
    if (Images())
        TsTreeView::GetSelectedIndex(node);
}

void TvxCustomShellTreeView::GetImageIndex(TTreeNode* node)
{
    // The user's events only where there are pictures to choose from.
    if (Images())
        TsTreeView::GetImageIndex(node);
    TvxShellFolder* folder = FolderOf(node);
    if (!useShellImages_ || !folder || node->ImageIndex != -1)
        return;
    // Every plain file-system folder wears the same pictures: the shell is
    // asked for the first one only.
    const bool plain = IsPlainFileSystemFolder(folder->ParentShellFolder(), folder->RelativeID());
    if (plain && plainFolderImages_[0] != -1) {
        node->ImageIndex = plainFolderImages_[0];
        node->SelectedIndex = plainFolderImages_[1];
        return;
    }
    node->ImageIndex = GetShellImageIndex(folder->AbsoluteID(), false, false);
    node->SelectedIndex = GetShellImageIndex(folder->AbsoluteID(), false, true);
    if (node->SelectedIndex == 0)
        node->SelectedIndex = node->ImageIndex;
    if (plain) {
        plainFolderImages_[0] = node->ImageIndex;
        plainFolderImages_[1] = node->SelectedIndex;
    }
}

void TvxCustomShellTreeView::Delete(TTreeNode* node)
{
    if (TvxShellFolder* folder = FolderOf(node)) {
        folder->Free();
        node->Data = nullptr;
    }
    if (node == changingNode_)
        changingNode_ = nullptr;
    TsTreeView::Delete(node);
}

TTreeNode* TvxCustomShellTreeView::NodeFromID(TItemIdList id, TTreeNode* startNode) const
{
    if (!startNode || !id)
        return nullptr;
    const int level = startNode->Level();
    for (TTreeNode* n = startNode; n && (n == startNode || n->Level() > level); n = n->GetNext())
        if (TvxShellFolder* f = FolderOf(n))
            if (SameBytes(id, f->AbsoluteID()) || SameItemIdList(id, f->AbsoluteID()))
                return n;
    return nullptr;
}

namespace {
// The node for id among start and start's children: where the next prefix of
// a path lies. Same bytes first (one list per item from one shell), then the
// shell's own comparison.
TTreeNode* StepFromID(TItemIdList id, TTreeNode* start)
{
    auto folderOf = &TvxCustomShellTreeView::FolderOf;
    if (TvxShellFolder* f = folderOf(start); f && SameBytes(id, f->AbsoluteID()))
        return start;
    for (int i = 0; i < start->Count(); ++i)
        if (TvxShellFolder* f = folderOf(start->Item(i)); f && SameBytes(id, f->AbsoluteID()))
            return start->Item(i);
    if (TvxShellFolder* f = folderOf(start); f && SameItemIdList(id, f->AbsoluteID()))
        return start;
    for (int i = 0; i < start->Count(); ++i)
        if (TvxShellFolder* f = folderOf(start->Item(i)); f && SameItemIdList(id, f->AbsoluteID()))
            return start->Item(i);
    return nullptr;
}
} // namespace

void TvxCustomShellTreeView::SetPathFromID(TItemIdList id)
{
    if (updating_ || ComponentState().Contains(csLoading) || !GetFirstNode())
        return;
    if (TvxShellFolder* selected = SelectedFolder(); selected && SameItemIdList(selected->AbsoluteID(), id))
        return;
    updating_ = true;
    BeginUpdate();
    SkinData()->BeginUpdate();
    std::vector<TItemIdList> prefixes = ItemIdListPrefixes(id);
    {
        TScopeExit cleanUp([&] {
            FreeItemIdListList(prefixes);
            SkinData()->EndUpdate(false);
            EndUpdate();
            updating_ = false;
        });
        TTreeNode* n = GetFirstNode();
        for (TItemIdList prefix : prefixes)
            if (TTreeNode* found = StepFromID(prefix, n)) {
                found->Expand(false);
                n = found;
            }
        TTreeNode* target = StepFromID(id, n);
        SetSelected(target);
        if (target) {
            target->MakeVisible();
            // The linked controls show the folder found.
            if (TvxShellFolder* found = FolderOf(target)) {
                if (shellListView_)
                    shellListView_->SetPathFromID(found->AbsoluteID());
                if (shellComboBox_)
                    shellComboBox_->SetPathFromID(found->AbsoluteID());
            }
        }
    }
}

void TvxCustomShellTreeView::SetPath(const String& value)
{
    // A folder that exists beyond the shell's reach (a path too long for
    // it) opens the tree as deep as the shell goes.
    TItemIdList id = ParsePathToItemIdList(value);
    if (!id && LongDirectoryExists(value))
        id = ParsePathToItemIdList(value, true);
    if (!id)
        throw Exception("Error Setting Path");
    {
        TScopeExit cleanUp([&] { FreeItemIdList(id); });
        if (!updating_)
            SetPathFromID(id);
    }
}

void TvxCustomShellTreeView::Refresh()
{
    if (TTreeNode* node = Selected())
        RefreshNode(node);
}

void TvxCustomShellTreeView::RefreshNode(TTreeNode* node)
{
    TvxShellFolder* folder = FolderOf(node);
    if (!folder || !folder->ShellFolder())
        return;
    TItemIdList topId = nullptr, selectedId = nullptr;
    if (TvxShellFolder* top = FolderOf(TopItem()))
        topId = CloneItemIdList(top->AbsoluteID());
    if (TvxShellFolder* sel = SelectedFolder())
        selectedId = CloneItemIdList(sel->AbsoluteID());
    TBusyCursor busy;
    BeginUpdate();
    SkinData()->BeginUpdate();
    {
        TScopeExit cleanUp([&] {
            SkinData()->EndUpdate(false);
            EndUpdate();
            FreeItemIdList(topId);
            FreeItemIdList(selectedId);
        });
        // Asked before the copy goes in: it then stands first among the roots.
        const bool top = node == GetFirstNode();
        TTreeNode* fresh = Insert(node, String());
        TvxShellFolder* parentFolder = FolderOf(node->Parent());
        auto* copy = new TvxShellFolder(parentFolder, folder->ShellFolder(), folder->RelativeID());
        fresh->Data = copy;
        PopulateNode(fresh);
        fresh->ImageIndex = GetShellImageIndex(copy->AbsoluteID(), false, false);
        fresh->SelectedIndex = GetShellImageIndex(copy->AbsoluteID(), false, true);
        // The top node keeps the text CreateRoot gave it ("C:" for a drive,
        // the folder's name for a path), which its display name is not; a
        // node filled with children shows its button whatever the folder
        // says of its subfolders.
        fresh->Text = top ? node->Text : copy->DisplayName(showExt_);
        fresh->SetHasChildren(copy->SubFolders() || fresh->Count() > 0);
        // The open branches stay open.
        const int level = node->Level();
        for (TTreeNode* n = node; n && (n == node || n->Level() > level); n = n->GetNext())
            if (n->Expanded())
                if (TvxShellFolder* f = FolderOf(n))
                    if (TTreeNode* twin = NodeFromID(f->AbsoluteID(), fresh))
                        twin->Expand(false);
        node->Delete();
        if (selectedId)
            SetSelected(NodeFromID(selectedId, GetFirstNode()));
        if (topId)
            if (TTreeNode* top = NodeFromID(topId, GetFirstNode()))
                SetTopItem(top);
    }
}

bool TvxCustomShellTreeView::CanChange(TTreeNode* node)
{
    if (!TsTreeView::CanChange(node))
        return false;
    if (updating_ || !node)
        return true;
    TvxShellFolder* f = FolderOf(node);
    if (f && !f->IsFolder() && f->Parent())
        f = f->Parent();
    const bool refreshing = autoRefresh_;
    if (f && (shellComboBox_ || shellListView_)) {
        // The linked controls follow, with the watcher off meanwhile.
        autoRefresh_ = false;
        updating_ = true;
        TScopeExit done([&] {
            updating_ = false;
            autoRefresh_ = refreshing;
        });
        if (shellComboBox_)
            shellComboBox_->SetPathFromID(f->AbsoluteID());
        if (shellListView_)
            shellListView_->SetPathFromID(f->AbsoluteID());
    }
    if (!refreshing)
        return true;
    // The watcher follows the selection: it watches the folder chosen.
    changingNode_ = node;
    TScopeExit forget([this] { changingNode_ = nullptr; });
    if (!notifier_)
        SetAutoRefresh(true);
    else if (f)
        notifier_->SetRoot(f->PathName());
    return true;
}

bool TvxCustomShellTreeView::Edit(TTreeNode* node, String& text)
{
    // The node takes the name only once the shell has taken it.
    if (OnEdited)
        OnEdited(this, node, text);
    TvxShellFolder* folder = FolderOf(node);
    if (!folder || !folder->Rename(StringToWide(text)))
        return false;
    node->Text = text;
    // The parent is read again once the edit is over: the window still
    // holds the item being edited now.
    if (TvxShellFolder* parent = FolderOf(node->Parent()); parent && handle_) {
        FreeItemIdList(pendingRefresh_);
        pendingRefresh_ = CloneItemIdList(parent->AbsoluteID());
        PostMessageA(handle_, kRefreshParent, 0, 0);
    }
    return true;
}

void TvxCustomShellTreeView::SetAutoRefresh(bool value)
{
    autoRefresh_ = value;
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning))
        return;
    if (notifier_)
        notifier_->Free();
    notifier_ = nullptr;
    if (!value)
        return;
    TvxShellFolder* watched = changingNode_ ? FolderOf(changingNode_) : rootFolder_;
    // Made without an owner, so a form never streams it: the tree frees it.
    notifier_ = new TvxShellChangeNotifier(nullptr);
    notifier_->SetWatchSubTree(false);
    if (!watched)
        return;
    notifier_->SetRoot(watched->PathName());
    notifier_->SetOnChange(TThreadMethod(this, &TvxCustomShellTreeView::RefreshEvent));
}

void TvxCustomShellTreeView::RefreshEvent()
{
    if (handle_)
        PostMessageA(handle_, WM_SHELLTREEREFRESH, 0, 0);
}

void TvxCustomShellTreeView::BeforeVerb(const String& verb, bool& handled)
{
    if (SameText(verb, "rename")) {
        if (TTreeNode* node = Selected()) {
            node->EditText();
            handled = true;
        }
    } else if (SameText(verb, "open")) {
        savedDirectory_ = GetCurrentDir();
        const String path = Path();
        const std::size_t slash = path.find_last_of('\\');
        if (slash != String::npos)
            SetCurrentDir(path.substr(0, slash));
    }
}

void TvxCustomShellTreeView::AfterVerb(const String& verb, bool succeeded)
{
    TTreeNode* node = Selected();
    if (!succeeded || !node)
        return;
    if (SameText(verb, "delete")) {
        // Gone only when nothing of that name is left: a folder counts too,
        // so one the user kept (a refused confirmation) keeps its node.
        const String path = Path();
        if (!FileExists(path) && !DirectoryExists(path))
            node->Delete();
    } else if (SameText(verb, "paste")) {
        RefreshNode(node);
    } else if (SameText(verb, "open")) {
        SetCurrentDir(savedDirectory_);
    }
}

// The class library's popup menu has no AutoPopup: any menu the tree has
// pops up by itself and keeps the shell's away.
void TvxCustomShellTreeView::DoContextPopup(TPoint pos, bool& handled)
{
    if (!autoContextMenus_ || PopupMenu()) {
        TsTreeView::DoContextPopup(pos, handled);
        return;
    }
    ShowShellContextMenu(this, SelectedFolder(), pos.X, pos.Y);
    handled = true;
}

void TvxCustomShellTreeView::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_MEASUREITEM:
    case WM_INITMENUPOPUP:
    case WM_MENUCHAR:
        // The shell's own menu items measure and fill themselves.
        if (HandleContextMenuMessage(message.Msg, message.WParam, message.LParam))
            message.Result = 0;
        return;
    case WM_SHELLTREEREFRESH:
        Refresh();
        return;
    case TVM_SETIMAGELIST:
        // Whoever hands the window a list gets the tree's own: its Images,
        // else the shell's small icons while it shows them, else none.
        if (imageListGuard_)
            break;
        {
            imageListGuard_ = true;
            TScopeExit done([this] { imageListGuard_ = false; });
            void* list = Images() ? Images() : useShellImages_ ? ShellSmallImages() : nullptr;
            message.Result = SendMessageA(handle_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
        }
        return;
    case WM_NCPAINT:
        // Nothing while a skin-change animation covers the window.
        if (SkinChangeAnimating)
            return;
        break;
    case kRefreshParent: {
        // Only the tree that asked has a pending refresh: a message that
        // outlived its window (whose handle a new one got) finds none.
        TItemIdList id = pendingRefresh_;
        pendingRefresh_ = nullptr;
        if (id)
            if (TTreeNode* parent = NodeFromID(id, GetFirstNode()))
                RefreshNode(parent);
        FreeItemIdList(id);
        return;
    }
    default:
        break;
    }
    TsTreeView::WndProc(message);
}

void TsShellTreeView::Publish(TPublisher& p)
{
    using T = TsShellTreeView;
    p.Property("ObjectTypes", &T::ObjectTypes, &T::SetObjectTypes);
    p.Property("Root", &T::Root, &T::SetRoot);
    p.Property("UseShellImages", &T::UseShellImages, &T::SetUseShellImages).Default(true);
    p.Property("AutoRefresh", &T::AutoRefresh, &T::SetAutoRefresh).Default(false);
    p.Property("AutoContextMenus", &T::AutoContextMenus, &T::SetAutoContextMenus).Default(true);
    p.Property("ShowExt", &T::ShowExt, &T::SetShowExt).Default(seSystem);
    p.Property("OnAddFolder", &T::OnAddFolder);
    p.Property("ShellComboBox", &T::ShellComboBox, &T::SetShellComboBox);
    p.Property("ShellListView", &T::ShellListView, &T::SetShellListView);
    // BorderStyle, Ctl3D, ParentCtl3D, ShowButtons and ShowLines are not
    // published: the class library's tree has no border or 3-D settings and
    // always shows its buttons and lines. Images and StateImages are the
    // system's list handles here, not components, and do not stream.
    // Republished with the shell tree's own starting values as defaults
    // (its labels can be edited), so the other value is the one written.
    p.Property("RightClickSelect", &T::RightClickSelect, &T::SetRightClickSelect).Default(true);
    p.Property("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly).Default(false);
}

namespace {
void InitializeShellTree()
{
    RegisterClasses({TsShellTreeView::StaticClass()});
}
const TUnitRegistration registration("vxShellTree", urSkin, &InitializeShellTree, nullptr, {"vxShellCtrls"});
} // namespace
