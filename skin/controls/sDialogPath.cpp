#include "sDialogPath.h"

#include "classlib/controls/ImgList.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/controls/Messages.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/vxAlphaImageList.h"
#include "skin/forms/sSkinProvider.h"
#include "skin/subclass/vxSBUtils.h"
#include "sBitBtn.h"
#include "sLabel.h"
#include "sScrollBox.h"
#include "sSpeedButton.h"
#include "sTooledit.h"
#include "vxShellTree.h"

#include <shlobj.h>
#include <shellapi.h>
#include <commctrl.h>

TPathDialogForm* PathDialogForm = nullptr;

namespace {
// The system's large-icon list, asked for once (the system's own).
HIMAGELIST largeImages = nullptr;

} // namespace

void TPathDialogForm::LoadTexts()
{
    SetCaption(TextSelectDirectory);
    sLabel1->SetCaption(TextRootLabel);
    sBitBtn1->SetCaption(TextOk);
    sBitBtn2->SetCaption(TextCancel);
    sBitBtn3->SetCaption(TextCreate);
}

void TPathDialogForm::InitControls()
{
    DisableAlign();
    sShellTreeView1->SetAnchors(sShellTreeView1->Anchors() + TAnchors{akRight, akBottom});
    sScrollBox1->SetAnchors(sScrollBox1->Anchors() + TAnchors{akBottom});
    sBitBtn1->SetAnchors(TAnchors{akRight, akBottom});
    sBitBtn2->SetAnchors(TAnchors{akRight, akBottom});
    sBitBtn3->SetAnchors(TAnchors{akLeft, akBottom});
    RelinkTreeScrollBars();
    EnableAlign();
}

// The tree's skinned scroll bars follow its window. Its wrapper slot holds
// a tree-view wrapper, a scroll wrapper with the tree's frame: the tree's
// own link routine relinks it. Unskinned, the tree's bars become the
// platform's flat ones, as the scroll link gives every other control.
void TPathDialogForm::RelinkTreeScrollBars()
{
    sShellTreeView1->LinkWrapper();
    FlatTreeScrollBars();
}

// Only a window takes flat bars: the picker is set up before it is shown,
// when the tree has none yet, so showing calls this again.
void TPathDialogForm::FlatTreeScrollBars()
{
    if (!sShellTreeView1->SkinData()->IsSkinned(false) && sShellTreeView1->HandleAllocated() && InitializeFlatSBProc)
        InitializeFlatSBProc(sShellTreeView1->Handle());
}

void TPathDialogForm::WndProc(TMessage& message)
{
    if (message.Msg == CM_VISIBLECHANGED && Visible()) {
        // The windows are made here, before the form shows them.
        HandleNeeded();
        FlatTreeScrollBars();
    }
    TForm::WndProc(message);
}

void TPathDialogForm::sShellTreeView1Change(TObject*, TTreeNode*)
{
    const bool exists = DirectoryExists(sShellTreeView1->Path());
    sBitBtn1->SetEnabled(exists);
    sBitBtn3->SetEnabled(exists);
}

void TPathDialogForm::sBitBtn1Click(TObject*)
{
    if (sShellTreeView1->IsEditing()) {
        SetModalResult(mrNone);
        if (TTreeNode* node = sShellTreeView1->Selected())
            node->EndEdit(false);
        sShellTreeView1->SetFocus();
    } else {
        SetModalResult(mrOk);
    }
}

void TPathDialogForm::sBitBtn2Click(TObject*)
{
    SetModalResult(sShellTreeView1->IsEditing() ? mrNone : mrCancel);
}

String TPathDialogForm::NewFolderName() const
{
    TvxShellFolder* selected = sShellTreeView1->SelectedFolder();
    String base;
    NormalizeDirectory(selected ? selected->PathName() : String(), base);
    for (int n = 1; n < 2147483647; ++n) {
        const String name = base + "New folder" + IntToStr(n);
        if (!DirectoryExists(name))
            return name;
    }
    return String();
}

void TPathDialogForm::sBitBtn3Click(TObject*)
{
    const String name = NewFolderName();
    CreateDir(name);
    if (!DirectoryExists(name)) {
        ShowErrorMessage("Directory " + name + " can`t be created!");
        return;
    }
    TTreeNode* selected = sShellTreeView1->Selected();
    if (selected)
        sShellTreeView1->RefreshNode(selected);
    RelinkTreeScrollBars();
    selected = sShellTreeView1->Selected();
    if (!selected)
        return;
    if (!selected->Expanded())
        selected->Expand(false);
    for (int i = 0; i < selected->Count(); ++i) {
        TTreeNode* child = selected->Item(i);
        TvxShellFolder* folder = TvxCustomShellTreeView::FolderOf(child);
        if (folder && folder->PathName() == name) {
            sShellTreeView1->SetSelected(child);
            sShellTreeView1->SetFocus();
            child->Expand(false);
            child->EditText();
            sShellTreeView1->SetPath(name);
            break;
        }
    }
}

void TPathDialogForm::GenerateButtons()
{
    sScrollBox1->SetColor(clAppWorkSpace);
    if (!largeImages) {
        SHFILEINFOW info{};
        largeImages = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX));
    }
    if (largeImages && ImageList1 && !(ImageList1->HandleAllocated() && ImageList1->Handle() == largeImages)) {
        // The list the form made for itself is nobody else's: it goes, and
        // the system's, taken in its place, is shared so it outlives us.
        ImageList1->SetShareImages(false);
        ImageList1->SetHandle(largeImages);
        ImageList1->SetShareImages(true);
    }
    for (TvxRootFolder f : {rfDesktop, rfMyComputer, rfPersonal, rfNetwork})
        AddRootButton(f);
}

void TPathDialogForm::AddRootButton(TvxRootFolder folder)
{
    auto* button = New<TsSpeedButton>(sScrollBox1);
    button->SetHeight(70);
    button->SetLayout(blGlyphTop);
    button->SetFlat(true);
    button->SkinData()->SetSkinSection("TOOLBUTTON");
    LPITEMIDLIST id = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, RootFolderCsidl(folder), &id)) && id) {
        TvxShellFolder* desktop = DesktopShellFolder();
        button->SetCaption(ItemDisplayName(desktop ? desktop->ShellFolder() : nullptr, id, SHGDN_NORMAL, seHide));
        TvxShellFolder* temp = CreateFolderFromItemIdList(id);
        const int systemIndex = GetShellImageIndex(temp->AbsoluteID(), false, false);
        temp->Free();
        FreeItemIdList(id);
        // System image indexes are the same in the small and the large list.
        if (ImageList1) {
            button->SetImages(ImageList1);
            button->SetImageIndex(systemIndex);
        }
    }
    button->SetTag(static_cast<int>(folder));
    button->SetAlign(alTop);
    button->OnClick = TNotifyEvent(this, &TPathDialogForm::RootButtonClick);
    button->SetParent(sScrollBox1);
}

void TPathDialogForm::RootButtonClick(TObject* Sender)
{
    const auto* button = dynamic_cast<TControl*>(Sender);
    if (!button)
        return;
    sShellTreeView1->SetRoot(GetEnumName(GetTypeInfo(static_cast<const TvxRootFolder*>(nullptr)),
                                         static_cast<int>(button->Tag())));
}

void TPathDialogForm::Publish(TPublisher& p)
{
    using F = TPathDialogForm;
    // Its form resource centres it before any text of the user's is read:
    // another place is the value written.
    p.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poScreenCenter);
    p.Field("sShellTreeView1", &F::sShellTreeView1);
    p.Field("sBitBtn1", &F::sBitBtn1);
    p.Field("sBitBtn2", &F::sBitBtn2);
    p.Field("sSkinProvider1", &F::sSkinProvider1);
    p.Field("sBitBtn3", &F::sBitBtn3);
    p.Field("sScrollBox1", &F::sScrollBox1);
    p.Field("sLabel1", &F::sLabel1);
    p.Field("ImageList1", &F::ImageList1);
    p.Method("sShellTreeView1Change", &F::sShellTreeView1Change);
    p.Method("sBitBtn3Click", &F::sBitBtn3Click);
    p.Method("sBitBtn2Click", &F::sBitBtn2Click);
    p.Method("sBitBtn1Click", &F::sBitBtn1Click);
}

namespace {
void InitializeDialogPath()
{
    // Named here so that the linker keeps every class the form text names.
    RegisterClasses({TPathDialogForm::StaticClass(), TsLabel::StaticClass(), TsBitBtn::StaticClass(),
                     TsScrollBox::StaticClass(), TsShellTreeView::StaticClass(), TsSpeedButton::StaticClass(),
                     TsSkinProvider::StaticClass()});
}
const TUnitRegistration registration("sDialogPath", urSkin, &InitializeDialogPath, nullptr);
} // namespace
