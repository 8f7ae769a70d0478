#pragma once
// The shell combo box: the root folder, its children and the chain of
// folders down to the current one as an indented drop-down list of the
// skinned extended combo box. Each item owns the TvxShellFolder in its
// Data. A linked shell tree follows the chosen folder.
#include "sComboBoxes.h"
#include "vxShellCtrls.h"

class TvxCustomShellTreeView;

using TvxGetImageIndexEvent = TMethod<void(TObject* Sender, int Index, int& ImageIndex)>;

// The message the combo posts itself to select the chosen folder again once
// the platform has finished with the selection it reported. It lies in the
// application's private range: the numbers above WM_USER are the extended
// combo box's own messages (WM_USER + 3 is CBEM_GETIMAGELIST).
inline constexpr unsigned WM_SHELLCOMBOSELECT = 0x8000 + 0x52; // WM_APP + 0x52

class TvxCustomShellComboBox : public TsCustomComboBoxEx {
    XMLT_CLASS(TvxCustomShellComboBox, TsCustomComboBoxEx)

    explicit TvxCustomShellComboBox(TComponent* owner);
    ~TvxCustomShellComboBox() override;
    void Loaded() override;

    // A root-folder name ("rfDesktop", "rfMyComputer"...) or a folder path.
    const String& Root() const { return root_; }
    void SetRoot(const String& value);
    TvxShellFolder* RootFolder() const { return rootFolder_; }
    TvxShellObjectTypes ObjectTypes() const { return objectTypes_; }
    virtual void SetObjectTypes(TvxShellObjectTypes value);
    bool UseShellImages() const { return useShellImages_; }
    void SetUseShellImages(bool value);
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    TvxCustomShellTreeView* ShellTreeView() const { return shellTreeView_; }
    void SetShellTreeView(TvxCustomShellTreeView* value);

    // The folder of the item at index; the last item's beyond the end.
    TvxShellFolder* Folders(int index) const;
    TvxShellFolder* SelectedFolder() const;
    // The last item whose folder is the one of id, -1 for none.
    int IndexFromID(TItemIdList id) const;
    // Shows the chain down to the folder of an absolute list and selects it.
    void SetPathFromID(TItemIdList absolute);
    void ShowPath(TItemIdList absolute);

    TvxGetImageIndexEvent OnGetImageIndex;

protected:
    // No DestroyWnd clears the items: they and their folders live in the
    // class library's list, which hands them to a window made again.
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Change() override;
    void Click() override;
    virtual void InitItems();
    void RootChanged();
    void CreateRoot();
    void AddItems(int index, TvxShellFolder* parent);
    void ClearFolders();

private:
    int InsertFolder(int index, TvxShellFolder* folder);
    // Loading is the component's own state: a combo made by code is never
    // loading, where a flag set at construction would stay until Loaded.
    bool Busy() const { return updating_ || ComponentState().Contains(csLoading); }

    String root_ = "rfDesktop";
    String oldRoot_;
    TvxShellFolder* rootFolder_ = nullptr;
    TvxShellObjectTypes objectTypes_{otFolders};
    TvxCustomShellTreeView* shellTreeView_ = nullptr;
    TItemIdList chosen_ = nullptr; // the folder to select again, while a selection is posted
    int imageWidth_ = 16;
    int imageHeight_ = 16;
    bool useShellImages_ = true;
    bool updating_ = false;
};

class TsShellComboBox : public TvxCustomShellComboBox {
    XMLT_CLASS(TsShellComboBox, TvxCustomShellComboBox)
    explicit TsShellComboBox(TComponent* owner) : TvxCustomShellComboBox(owner) {}

    XMLT_PUBLISHED;
};
