#pragma once
// The shell folder tree: the shell namespace below a root (a special folder
// or a path) as a tree of folders. Each node owns a TvxShellFolder in its
// Data. Nodes are filled when first expanded, in the shell's own order,
// renamed in place through the shell, refreshed on request or, with
// AutoRefresh, when the selected folder changes on disk, and offer the
// shell's context menu.
#include "sTreeView.h"
#include "vxShellCtrls.h"
#include "vxShellNotify.h"

using TvxAddFolderEvent = TMethod<void(TObject* Sender, TvxShellFolder* AFolder, bool& CanAdd)>;

class TvxCustomShellComboBox;
class TvxCustomShellListView;

// The message the tree posts itself after a folder change.
inline constexpr unsigned WM_SHELLTREEREFRESH = 0x0401;

class TvxCustomShellTreeView : public TsTreeView, public IShellVerbHandler {
    XMLT_CLASS(TvxCustomShellTreeView, TsTreeView)

    explicit TvxCustomShellTreeView(TComponent* owner);
    ~TvxCustomShellTreeView() override;
    void Loaded() override;

    // A root-folder name ("rfDesktop", "rfMyComputer"...) or a folder path.
    const String& Root() const { return root_; }
    void SetRoot(const String& value);
    TvxShellObjectTypes ObjectTypes() const { return objectTypes_; }
    virtual void SetObjectTypes(TvxShellObjectTypes value);
    bool UseShellImages() const { return useShellImages_; }
    void SetUseShellImages(bool value);
    bool AutoRefresh() const { return autoRefresh_; }
    void SetAutoRefresh(bool value);
    bool AutoContextMenus() const { return autoContextMenus_; }
    void SetAutoContextMenus(bool value) { autoContextMenus_ = value; }
    TvxShowExtension ShowExt() const { return showExt_; }
    void SetShowExt(TvxShowExtension value) { showExt_ = value; }
    TvxShellFolder* RootFolder() const { return rootFolder_; }
    TvxShellChangeNotifier* Notifier() const { return notifier_; }
    // The folder of the node with that index among all nodes (parents
    // before children); nil outside them.
    TvxShellFolder* Folders(int index) const;
    // Lets the root folder and every node go; the shell's image list too.
    virtual void ReleaseRoot();
    // The tree, the combo box and the list view linked to it follow one
    // another: the tree's root is theirs, its selection their folder.
    TvxCustomShellComboBox* ShellComboBox() const { return shellComboBox_; }
    void SetShellComboBox(TvxCustomShellComboBox* value);
    TvxCustomShellListView* ShellListView() const { return shellListView_; }
    void SetShellListView(TvxCustomShellListView* value);
    // The tree drives, or is driven by, its linked controls.
    bool Updating() const { return updating_; }

    // The selected folder's path name; empty without a selection.
    String Path() const;
    // Opens the tree down to the folder and selects it; text the shell
    // cannot parse raises "Error Setting Path".
    void SetPath(const String& value);
    void SetPathFromID(TItemIdList id);
    TvxShellFolder* SelectedFolder() const;
    static TvxShellFolder* FolderOf(const TTreeNode* node);
    // Reads the selected node's children again.
    void Refresh();
    void RefreshNode(TTreeNode* node);
    TTreeNode* NodeFromID(TItemIdList id, TTreeNode* startNode) const;
    // The handler given to the watcher: asks for a refresh from the messages.
    void RefreshEvent();

    void BeforeVerb(const String& verb, bool& handled) override;
    void AfterVerb(const String& verb, bool succeeded) override;

    TvxAddFolderEvent OnAddFolder;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;
    bool CanChange(TTreeNode* node) override;
    bool CanExpand(TTreeNode* node) override;
    void Delete(TTreeNode* node) override;
    bool Edit(TTreeNode* node, String& text) override;
    void DoContextPopup(TPoint pos, bool& handled) override;
    void GetImageIndex(TTreeNode* node) override;
    void GetSelectedIndex(TTreeNode* node) override;
    void RootChanged();
    void CreateRoot();
    void ClearItems();
    void PopulateNode(TTreeNode* node);
    // Adds the node of folder (which it then owns) under parent, unless
    // OnAddFolder refuses it (folder is then freed).
    void InitNode(TTreeNode* parent, TvxShellFolder* folder);
    void ApplyImages();

private:
    String root_ = "rfDesktop";
    String oldRoot_;
    TvxShellFolder* rootFolder_ = nullptr;
    TvxShellObjectTypes objectTypes_{otFolders};
    TvxShellChangeNotifier* notifier_ = nullptr;
    TvxCustomShellComboBox* shellComboBox_ = nullptr;
    TvxCustomShellListView* shellListView_ = nullptr;
    TTreeNode* changingNode_ = nullptr;
    TItemIdList pendingRefresh_ = nullptr; // parent to read again after a rename
    String savedDirectory_;
    TvxShowExtension showExt_ = seSystem;
    bool creatingRoot_ = false;
    bool autoContextMenus_ = true;
    bool updating_ = false;
    bool autoRefresh_ = false;
    bool useShellImages_ = true;
    // The tree itself hands the window its image list.
    bool imageListGuard_ = false;
    int plainFolderImages_[2] = {-1, -1}; // closed, open
};

class TsShellTreeView : public TvxCustomShellTreeView {
    XMLT_CLASS(TsShellTreeView, TvxCustomShellTreeView)

    explicit TsShellTreeView(TComponent* owner) : TvxCustomShellTreeView(owner) {}

    XMLT_PUBLISHED;
};

// Opens a non-folder item of the tree: a seam tests replace to see what
// would run, and how (the show command).
extern void (*ShellTreeOpenItem)(void* window, const String& path, const String& directory, int show);
