#include "sDialogPath.h"

#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sUtils.h"
#include "sBitBtn.h"
#include "sLabel.h"
#include "sScrollBox.h"
#include "sTooledit.h"
#include "vxShellTree.h"

#include <shlobj.h>
#include <shellapi.h>

TPathDialogForm* PathDialogForm = nullptr;

namespace {
// The system's large-icon list, asked for once (the system's own).
HIMAGELIST largeImages = nullptr;
constexpr int kMinWidth = 275, kMinHeight = 250;
} // namespace

void TPathDialogForm::LoadTexts()
{
    SetCaption(TextSelectDirectory);
    sLabel1->SetCaption(SkinLibraryText(-1));
    sBitBtn1->SetCaption(TextOk);
    sBitBtn2->SetCaption(TextCancel);
    sBitBtn3->SetCaption(TextCreate);
}

void TPathDialogForm::InitControls()
{
    sShellTreeView1->SetAnchors(sShellTreeView1->Anchors() + TAnchors{akRight, akBottom});
    sScrollBox1->SetAnchors(sScrollBox1->Anchors() + TAnchors{akBottom});
    sBitBtn1->SetAnchors(TAnchors{akRight, akBottom});
    sBitBtn2->SetAnchors(TAnchors{akRight, akBottom});
    sBitBtn3->SetAnchors(TAnchors{akLeft, akBottom});
    // The tree's skinned scroll bars are linked here once the window
    // wrappers exist; unskinned it keeps the system's.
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
    for (TvxRootFolder f : {rfDesktop, rfMyComputer, rfPersonal, rfNetwork})
        AddRootButton(f);
}

void TPathDialogForm::AddRootButton(TvxRootFolder folder)
{
    // A bit button with its glyph above the caption stands in for the
    // library's flat speed button.
    auto* button = new TsBitBtn(sScrollBox1);
    button->SetHeight(70);
    button->SetLayout(2);
    button->SkinData();
    LPITEMIDLIST id = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, RootFolderCsidl(folder), &id)) && id) {
        TvxShellFolder* desktop = DesktopShellFolder();
        button->SetCaption(ItemDisplayName(desktop ? desktop->ShellFolder() : nullptr, id, SHGDN_NORMAL, seHide));
        TvxShellFolder* temp = CreateFolderFromItemIdList(id);
        button->SetImageIndex(GetShellImageIndex(temp->AbsoluteID(), false, false));
        temp->Free();
        FreeItemIdList(id);
    }
    button->SetImages(largeImages);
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

void TPathDialogForm::WndProc(TMessage& message)
{
    if (message.Msg == WM_GETMINMAXINFO) {
        TForm::WndProc(message);
        auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, kMinWidth);
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, kMinHeight);
        return;
    }
    TForm::WndProc(message);
}

void TPathDialogForm::Publish(TPublisher& p)
{
    using F = TPathDialogForm;
    p.Field("sShellTreeView1", &F::sShellTreeView1);
    p.Field("sBitBtn1", &F::sBitBtn1);
    p.Field("sBitBtn2", &F::sBitBtn2);
    p.Field("sBitBtn3", &F::sBitBtn3);
    p.Field("sScrollBox1", &F::sScrollBox1);
    p.Field("sLabel1", &F::sLabel1);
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
                     TsScrollBox::StaticClass(), TsShellTreeView::StaticClass()});
}
const TUnitRegistration registration("sDialogPath", urSkin, &InitializeDialogPath, nullptr);
} // namespace
