#include "sDialogPath.h"

#include "classlib/controls/ImgList.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/vxAlphaImageList.h"
#include "skin/forms/sSkinProvider.h"
#include "sBitBtn.h"
#include "sLabel.h"
#include "sScrollBox.h"
#include "sSpeedButton.h"
#include "sTooledit.h"
#include "vxShellTree.h"

#include <shlobj.h>
#include <shellapi.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>

TPathDialogForm* PathDialogForm = nullptr;

namespace {
// The system's large-icon list, asked for once (the system's own).
HIMAGELIST largeImages = nullptr;

// Image `index` of a system list as a 32-bit picture with straight alpha.
// Drawn once over black and once over white: what the backgrounds make
// differ is how much shows through, whether the list keeps alpha or masks.
void SystemPicture(HIMAGELIST list, int index, int size, TBitmap& out)
{
    TBitmap over[2];
    for (int i = 0; i < 2; ++i) {
        over[i].SetPixelFormat(pf32bit);
        over[i].SetSize(size, size);
        HDC dc = over[i].Canvas()->Handle();
        PatBlt(dc, 0, 0, size, size, i == 0 ? BLACKNESS : WHITENESS);
        ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
        GdiFlush();
    }
    out.SetPixelFormat(pf32bit);
    out.SetSize(size, size);
    for (int y = 0; y < size; ++y) {
        const auto* black = static_cast<const std::uint8_t*>(over[0].ScanLine(y));
        const auto* white = static_cast<const std::uint8_t*>(over[1].ScanLine(y));
        auto* px = static_cast<std::uint8_t*>(out.ScanLine(y));
        for (int x = 0; x < size * 4; x += 4) {
            const int alpha = 255 - std::clamp(white[x + 1] - black[x + 1], 0, 255);
            for (int c = 0; c < 3; ++c)
                px[x + c] = alpha ? static_cast<std::uint8_t>(std::min(255, black[x + c] * 255 / alpha)) : 0;
            px[x + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
}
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

// The tree's skinned scroll bars follow its window (unskinned it keeps the
// system's). Its wrapper slot holds a tree-view wrapper, a scroll wrapper
// with the tree's frame: the tree's own link routine relinks it.
void TPathDialogForm::RelinkTreeScrollBars()
{
    sShellTreeView1->LinkWrapper();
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
    if (ImageList1 && ImageList1->Count() == 0) {
        int w = 32, h = 32;
        if (largeImages)
            ImageList_GetIconSize(largeImages, &w, &h);
        ImageList1->SetWidth(w);
        ImageList1->SetHeight(h);
    }
    for (TvxRootFolder f : {rfDesktop, rfMyComputer, rfPersonal, rfNetwork})
        AddRootButton(f);
}

void TPathDialogForm::AddRootButton(TvxRootFolder folder)
{
    auto* button = new TsSpeedButton(sScrollBox1);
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
        // The class library's lists keep their own pictures: the one the
        // system's large list holds at that index is copied in.
        if (largeImages && ImageList1 && systemIndex >= 0) {
            TBitmap picture;
            SystemPicture(largeImages, systemIndex, ImageList1->Width(), picture);
            button->SetImages(ImageList1);
            button->SetImageIndex(ImageList1->Add(&picture));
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
