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
    void WndProc(TMessage& message) override;
    bool CanChange(TTreeNode* node) override;
    bool CanExpand(TTreeNode* node) override;
    void Delete(TTreeNode* node) override;
    bool Edit(TTreeNode* node, String& text) override;
    void DoContextPopup(TPoint pos, bool& handled) override;
    void GetImageIndex(TTreeNode* node) override;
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
    TTreeNode* changingNode_ = nullptr;
    TItemIdList pendingRefresh_ = nullptr; // parent to read again after a rename
    String savedDirectory_;
    TvxShowExtension showExt_ = seSystem;
    bool creatingRoot_ = false;
    bool autoContextMenus_ = true;
    bool updating_ = false;
    bool autoRefresh_ = false;
    bool useShellImages_ = true;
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
