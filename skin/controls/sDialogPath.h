#pragma once
// The folder picker the directory edit's button opens: a shell folder tree
// with OK, Cancel and Create buttons, an optional column of buttons for
// special folders, and in-place naming of a newly made folder. Its controls
// come from the form text linked as resource "TPATHDIALOGFORM". Without a
// skin it is an ordinary sizeable dialog whose controls keep their anchors.
#include "classlib/controls/Forms.h"
#include "vxShellCtrls.h"

class TsLabel;
class TsBitBtn;
class TsScrollBox;
class TsShellTreeView;
class TTreeNode;
class TsAlphaImageList;
class TsSkinProvider;

class TPathDialogForm : public TForm {
    XMLT_CLASS(TPathDialogForm, TForm)

    explicit TPathDialogForm(TComponent* owner) : TForm(owner) {}

    TsShellTreeView* sShellTreeView1 = nullptr;
    TsBitBtn* sBitBtn1 = nullptr; // OK
    TsBitBtn* sBitBtn2 = nullptr; // Cancel
    // Skins the dialog's frame (section "DIALOG", a size grip) while a skin
    // manager is active; idle without one.
    TsSkinProvider* sSkinProvider1 = nullptr;
    TsBitBtn* sBitBtn3 = nullptr; // Create
    TsScrollBox* sScrollBox1 = nullptr;
    TsLabel* sLabel1 = nullptr;
    // The pictures of the special-folder buttons, in the system's large size.
    TsAlphaImageList* ImageList1 = nullptr;

    void sShellTreeView1Change(TObject* Sender, TTreeNode* Node);
    void sBitBtn3Click(TObject* Sender);
    void sBitBtn2Click(TObject* Sender);
    void sBitBtn1Click(TObject* Sender);

    // Captions from the skin library's texts.
    void LoadTexts();
    // The special-folder buttons in the scroll box.
    void GenerateButtons();
    // One flat speed button with the folder's name under its picture.
    void AddRootButton(TvxRootFolder folder);
    void RootButtonClick(TObject* Sender);
    // Anchors that let the dialog be sized.
    void InitControls();
    void RelinkTreeScrollBars();
    // Unskinned, the tree's scroll bars become the platform's flat ones once
    // its window exists.
    void FlatTreeScrollBars();
    // "New folder1", "New folder2"... the first free under the selected
    // folder; empty when none is.
    String NewFolderName() const;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
};

// The picker while the directory edit shows it, else nil.
extern TPathDialogForm* PathDialogForm;
