#pragma once
// The shell list view: the items of one shell folder as an owner-data list
// (the window asks for each item it shows), filtered by object types and by
// ";"-separated wildcard masks, folders first, with the shell's columns in
// report view, navigation by double-click and keys, in-place renaming, the
// shell's context menu and, with AutoRefresh, a folder watcher that reloads
// the list when the folder changes. It paints as a skinned list view but
// leaves its items to the window's own drawing.
#include <vector>

#include "sListView.h"
#include "vxShellCtrls.h"

class TvxShellChangeNotifier;
class TvxCustomShellTreeView;

using TvxListAddFolderEvent = TMethod<void(TObject* Sender, TvxShellFolder* AFolder, bool& CanAdd)>;

class TvxCustomShellListView : public TsCustomListView, public IShellVerbHandler {
    XMLT_CLASS(TvxCustomShellListView, TsCustomListView)

    explicit TvxCustomShellListView(TComponent* owner);
    ~TvxCustomShellListView() override;
    void Loaded() override;

    // A root-folder name ("rfDesktop"...) or a folder path.
    const String& Root() const { return root_; }
    void SetRoot(const String& value);
    TvxShellFolder* RootFolder() const { return rootFolder_; }
    TvxShellObjectTypes ObjectTypes() const { return objectTypes_; }
    void SetObjectTypes(TvxShellObjectTypes value);
    // ";"-separated wildcard masks of the non-folder items shown; empty shows all.
    const String& Mask() const { return mask_; }
    void SetMask(const String& value);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value) { sorted_ = value; }
    bool AutoNavigate() const { return autoNavigate_; }
    void SetAutoNavigate(bool value) { autoNavigate_ = value; }
    bool AutoContextMenus() const { return autoContextMenus_; }
    void SetAutoContextMenus(bool value) { autoContextMenus_ = value; }
    bool AutoRefresh() const { return autoRefresh_; }
    void SetAutoRefresh(bool value);
    TvxShowExtension ShowExt() const { return showExt_; }
    void SetShowExt(TvxShowExtension value) { showExt_ = value; }
    TvxShellChangeNotifier* Notifier() const { return notifier_; }
    TvxCustomShellTreeView* ShellTreeView() const { return shellTreeView_; }
    void SetShellTreeView(TvxCustomShellTreeView* value);

    int FolderCount() const { return static_cast<int>(folders_.size()); }
    TvxShellFolder* Folders(int index) const;
    TvxShellFolder* SelectedFolder();

    // Shows the folder of an absolute item id list.
    void SetPathFromID(TItemIdList absolute);
    void ShowFolder(TItemIdList absolute);
    // Reads the folder again; the item that was selected stays selected.
    void Refresh();
    // Shows the parent folder.
    void Back();
    void EditSelected();
    virtual void Populate();

    void BeforeVerb(const String& verb, bool& handled) override;
    void AfterVerb(const String& verb, bool succeeded) override;
    void HookCustomDraw(bool) override {}

    TvxListAddFolderEvent OnAddFolder;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void FetchItem(TListItem* item) override;
    int FindItem(const String& text, int start, bool wrap) override;
    void DblClick() override;
    void KeyDown(Word& key, TShiftState shift) override;
    bool Edit(TListItem* item, String& text) override;
    void DoContextPopup(TPoint pos, bool& handled) override;
    void RootChanged();
    void SyncLinked();
    void RebuildColumns();
    void ClearFolders();
    void EnterOrRun(TvxShellFolder* folder, bool viaShellExecute);

private:
    void RefreshEvent();

    String root_ = "rfDesktop";
    String oldRoot_;
    TvxShellFolder* rootFolder_ = nullptr;
    std::vector<TvxShellFolder*> folders_;
    TvxShellChangeNotifier* notifier_ = nullptr;
    TvxCustomShellTreeView* shellTreeView_ = nullptr;
    TvxShellObjectTypes objectTypes_{otFolders, otNonFolders};
    String mask_;
    String savedDirectory_;
    TvxShowExtension showExt_ = seSystem;
    bool autoContextMenus_ = true;
    bool autoRefresh_ = false;
    bool autoNavigate_ = true;
    bool sorted_ = true;
    bool updating_ = false;
    bool rootNameChanged_ = false;
};

class TsShellListView : public TvxCustomShellListView {
    XMLT_CLASS(TsShellListView, TvxCustomShellListView)
    explicit TsShellListView(TComponent* owner) : TvxCustomShellListView(owner) {}

    XMLT_PUBLISHED;
};

// The message the list posts itself when its watcher saw a change.
inline constexpr unsigned WM_SHELLLISTREFRESH = 0x0402;
