// The shell combo box over folders the test makes (Cyrillic names): the
// root and its children indented by level, the chain down to a deeper
// folder inserted and selected, and the user's choice of a folder in the
// dropped list or by keys, which folds the chain and keeps the chosen
// folder selected, unskinned and under the demo skin.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/vxShellCombo.h"
#include "skin/controls/vxShellTree.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/vxAlphaImageList.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"
#include "DemoSkinSession.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdint>

namespace {

struct Shown {
    String caption;
    int indent;
};

class ShellComboTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        for (const char* name : {"Архив", "Архив\\2023", "Архив\\2023\\Декабрь", "Итоги", "Отчёты", "Пачки", "Сверка"})
            ASSERT_TRUE(CreateDir(Path(name))) << name;
        WriteFile("файл.txt", "x");
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(60, 60, 400, 300);
        combo = New<TsShellComboBox>(form);
        combo->SetParent(form);
        combo->SetBounds(10, 10, 300, 24);
        form->Show();
        SetForegroundWindow(form->Handle());
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        form->Free();
        FileTestFolder::TearDown();
    }
    String Root() const { return ExcludeTrailingPathDelimiter(dir_); }
    std::vector<Shown> Items() const
    {
        std::vector<Shown> out;
        for (int i = 0; i < combo->ItemCount(); ++i)
            out.push_back({combo->Item(i).Caption, combo->Item(i).Indent});
        return out;
    }
    void ExpectItems(const std::vector<Shown>& expected, const char* when) const
    {
        const std::vector<Shown> got = Items();
        ASSERT_EQ(expected.size(), got.size()) << when;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(expected[i].caption, got[i].caption) << when << " item " << i;
            EXPECT_EQ(expected[i].indent, got[i].indent) << when << " item " << i;
        }
        ASSERT_EQ(static_cast<LRESULT>(expected.size()), SendMessageA(combo->Handle(), CB_GETCOUNT, 0, 0)) << when;
    }
    String SelectedPath() const
    {
        TvxShellFolder* f = combo->SelectedFolder();
        return f ? f->PathName() : String("(none)");
    }
    void ShowDeepChain()
    {
        TItemIdList id = ParsePathToItemIdList(Path("Архив\\2023\\Декабрь"));
        ASSERT_NE(nullptr, id);
        combo->ShowPath(id);
        FreeItemIdList(id);
    }
    // Drops the list and clicks the item at index as a user does.
    void ChooseInList(int index)
    {
        combo->SetFocus();
        combo->SetDroppedDown(true);
        Application->ProcessMessages();
        COMBOBOXINFO info{};
    info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(combo->ComboHandle(), &info));
        RECT item{};
        SendMessageA(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        const LPARAM at = MAKELPARAM(item.left + 30, (item.top + item.bottom) / 2);
        SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, at);
        SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(info.hwndList, WM_LBUTTONUP, 0, at);
        driver::PumpUntil([&] { return !combo->DroppedDown(); }, 2000);
        Application->ProcessMessages();
    }

    TForm* form = nullptr;
    TsShellComboBox* combo = nullptr;
};

const std::vector<Shown> kFirstLevel = {{"", 0}, {"Архив", 1}, {"Итоги", 1}, {"Отчёты", 1}, {"Пачки", 1}, {"Сверка", 1}};

std::vector<Shown> WithRoot(std::vector<Shown> items, const String& root)
{
    items[0].caption = root;
    return items;
}

} // namespace

TEST_F(ShellComboTest, ARootFolderListsItsChildrenAndAChainDownToADeeperFolder)
{
    combo->SetRoot(dir_);
    const String rootName = ExtractFileName(Root());
    ExpectItems(WithRoot(kFirstLevel, rootName), "the root and its folders, no file");
    EXPECT_EQ(0, combo->ItemIndex());
    EXPECT_TRUE(AnsiSameText(Root(), SelectedPath())) << SelectedPath();

    ShowDeepChain();
    ExpectItems({{rootName, 0}, {"Архив", 1}, {"2023", 2}, {"Декабрь", 3}, {"Итоги", 1}, {"Отчёты", 1}, {"Пачки", 1},
                 {"Сверка", 1}},
                "the chain inserted after its first folder");
    EXPECT_EQ(3, combo->ItemIndex());
    EXPECT_TRUE(AnsiSameText(Path("Архив\\2023\\Декабрь"), SelectedPath())) << SelectedPath();
    TItemIdList id = ParsePathToItemIdList(Path("Итоги"));
    EXPECT_EQ(4, combo->IndexFromID(id));
    FreeItemIdList(id);
    EXPECT_EQ(combo->Folders(7), combo->Folders(100)) << "beyond the end: the last item's folder";

    // The images are the system's small icons, through the shared list
    // that adopted the system's list without taking it over.
    EXPECT_EQ(ShellSmallImages(), combo->Images());
    EXPECT_GE(combo->Item(1).ImageIndex, 0);
    TsAlphaImageList* shared = ShellImageList();
    ASSERT_NE(shared, nullptr);
    SHFILEINFOW info{};
    const auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    EXPECT_EQ(shared->Handle(), system);
    EXPECT_TRUE(shared->ShareImages());
    EXPECT_EQ(shared->Count(), ImageList_GetImageCount(system));
    EXPECT_EQ(shared->Width(), 16);
    TBitmap icon;
    ASSERT_TRUE(shared->GetBitmap(combo->Item(1).ImageIndex, &icon));
    int seen = 0;
    for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x)
            seen += (static_cast<const std::uint32_t*>(icon.ScanLine(y))[x] >> 24) != 0;
    EXPECT_GT(seen, 0) << "the folder's icon is read from the system's list";
}

TEST_F(ShellComboTest, ChoosingAFolderBelowTheChainSelectsThatFolder)
{
    combo->SetRoot(dir_);
    const String rootName = ExtractFileName(Root());
    struct Case {
        const char* name;
        int indexWithChain; // where the user finds it
        int indexAfter;     // where it is once the chain has folded
    } cases[] = {{"Отчёты", 5, 3}, {"Сверка", 7, 5}, {"Итоги", 4, 2}};
    for (const Case& c : cases) {
        ShowDeepChain();
        ASSERT_EQ(c.name, combo->Item(c.indexWithChain).Caption);
        ChooseInList(c.indexWithChain);
        EXPECT_TRUE(AnsiSameText(Path(c.name), SelectedPath())) << "chose " << c.name << ", got " << SelectedPath();
        EXPECT_EQ(c.indexAfter, combo->ItemIndex()) << c.name;
        ExpectItems(WithRoot(kFirstLevel, rootName), c.name);
    }

    // The system's list may report the choice while the button is still
    // down, before it closes (the test sends that report as the list does);
    // the list then follows the mouse, which stays on the same row.
    ShowDeepChain();
    combo->SetFocus();
    combo->SetDroppedDown(true);
    Application->ProcessMessages();
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo->ComboHandle(), &info));
    RECT row{};
    SendMessageA(info.hwndList, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&row));
    const LPARAM at = MAKELPARAM(row.left + 30, (row.top + row.bottom) / 2);
    SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, at);
    SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ASSERT_EQ(5, SendMessageA(info.hwndList, LB_GETCURSEL, 0, 0)) << "the pressed row is selected";
    SendMessageA(combo->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->ComboHandle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->ComboHandle()));
    // The hand moves a pixel on the pressed row before it lets go.
    const LPARAM moved = MAKELPARAM(row.left + 31, (row.top + row.bottom) / 2);
    SendMessageA(info.hwndList, WM_MOUSEMOVE, MK_LBUTTON, moved);
    SendMessageA(info.hwndList, WM_LBUTTONUP, 0, moved);
    driver::PumpUntil([&] { return !combo->DroppedDown(); }, 2000);
    Application->ProcessMessages();
    EXPECT_TRUE(AnsiSameText(Path("Отчёты"), SelectedPath())) << "pressed and released on Отчёты, got " << SelectedPath();
    EXPECT_EQ(3, combo->ItemIndex());

    // By keys: from the chain's last folder one down.
    ShowDeepChain();
    combo->SetFocus();
    SendMessageA(combo->ComboHandle(), WM_KEYDOWN, VK_DOWN, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(AnsiSameText(Path("Итоги"), SelectedPath())) << SelectedPath();
    EXPECT_EQ(2, combo->ItemIndex());
}

TEST_F(ShellComboTest, UnderTheDemoSkinChoosingWorksAlike)
{
    DemoSkinSession skin("xmlt-shellcombo");
    skin.Apply(nullptr, true);
    combo->SetRoot(dir_);
    ASSERT_TRUE(combo->SkinData()->IsSkinned(true));
    ShowDeepChain();
    ChooseInList(6);
    EXPECT_TRUE(AnsiSameText(Path("Пачки"), SelectedPath())) << SelectedPath();
    EXPECT_NE(nullptr, combo->ListWrapper()) << "the dropped list was wrapped";
    skin.Manager()->DeactivateSkin();
}

TEST_F(ShellComboTest, ALinkedTreeFollowsTheChoiceAndGivesItsRoot)
{
    auto* tree = New<TsShellTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(10, 40, 300, 200);
    tree->SetRoot(dir_);
    combo->SetRoot(dir_);
    combo->SetShellTreeView(tree);
    combo->SetFocus();
    SendMessageA(combo->ComboHandle(), WM_KEYDOWN, VK_DOWN, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(AnsiSameText(Path("Архив"), SelectedPath())) << SelectedPath();
    EXPECT_TRUE(AnsiSameText(Path("Архив"), tree->Path())) << tree->Path();

    combo->SetRoot(Path("Архив"));
    EXPECT_TRUE(AnsiSameText(Path("Архив"), ExcludeTrailingPathDelimiter(tree->Root()))) << "the tree takes the combo's root: " << tree->Root();
    tree->Free();
    EXPECT_EQ(nullptr, combo->ShellTreeView()) << "the link goes with the tree";
}

TEST_F(ShellComboTest, TheDesktopRootListsTheDrivesAfterMyComputer)
{
    LPITEMIDLIST drives = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    combo->SetRoot(dir_);
    combo->SetRoot("rfDesktop");
    const int computer = combo->IndexFromID(drives);
    FreeItemIdList(drives);
    ASSERT_GT(computer, 0) << "My Computer is one of the desktop's items";
    EXPECT_EQ(0, combo->Item(0).Indent);
    EXPECT_EQ(1, combo->Item(computer).Indent);
    ASSERT_LT(computer + 1, combo->ItemCount());
    EXPECT_EQ(2, combo->Item(computer + 1).Indent) << "the first drive, under My Computer";
    TItemIdList c = ParsePathToItemIdList("C:\\");
    ASSERT_NE(nullptr, c);
    const int drive = combo->IndexFromID(c);
    FreeItemIdList(c);
    EXPECT_GT(drive, computer);
    EXPECT_EQ(2, combo->Item(drive).Indent);
}

// A root change that fails because neither the new root nor the old one
// can be reached keeps the combo's present root folder.
TEST_F(ShellComboTest, ARootThatCannotBeReachedKeepsThePresentRootFolder)
{
    ASSERT_TRUE(CreateDir(Path("Временный")));
    combo->SetRoot(Path("Временный"));
    TvxShellFolder* before = combo->RootFolder();
    ASSERT_NE(nullptr, before);
    ASSERT_TRUE(RemoveDir(Path("Временный")));
    try {
        combo->SetRoot(Path("Нет такого"));
        ADD_FAILURE() << "the change cannot succeed";
    } catch (const Exception& e) {
        EXPECT_NE(String::npos, e.Message.find("Error Setting Path : ")) << e.Message;
    }
    EXPECT_EQ(before, combo->RootFolder()) << "the root folder is kept, not lost";
    EXPECT_TRUE(IsLiveObject(before));
}

namespace {
// Raises when asked for the image of the item at raiseAt.
struct RaisingImageHandler {
    int raiseAt = -1;
    void Handle(TObject*, int index, int&)
    {
        if (index == raiseAt)
            throw Exception("отказ");
    }
};
} // namespace

// An image handler that raises while a folder's item is being made leaves
// no folder behind: going to a root whose child the handler refuses and
// back frees as many objects as going there and back without a refusal.
TEST_F(ShellComboTest, AnImageHandlerRaisingLeavesNoFolderBehind)
{
    ASSERT_TRUE(CreateDir(Path("Один")));
    ASSERT_TRUE(CreateDir(Path("Один\\Вложенный")));
    combo->SetRoot(Root());
    RaisingImageHandler handler;
    combo->OnGetImageIndex = TvxGetImageIndexEvent(&handler, &RaisingImageHandler::Handle);
    auto thereAndBack = [&](int raiseAt) {
        handler.raiseAt = raiseAt;
        const UInt64 before = DestroyedObjectCount();
        bool raised = false;
        try {
            combo->SetRoot(Path("Один"));
        } catch (const Exception& e) {
            raised = e.Message == "отказ";
        }
        EXPECT_EQ(raiseAt >= 0, raised) << raiseAt;
        handler.raiseAt = -1;
        combo->SetRoot(Root());
        return DestroyedObjectCount() - before;
    };
    const UInt64 plain = thereAndBack(-1);
    EXPECT_EQ(plain, thereAndBack(1)) << "the refused child's folder is freed";
    EXPECT_EQ(Root(), SelectedPath());
    combo->OnGetImageIndex.Clear();
}

// A list of images the user gave stays the combo's whether the shell's
// images are asked for or not, also after a new root; without one the
// shell's own list comes and goes with UseShellImages.
TEST_F(ShellComboTest, AnImageListOfTheUsersOwnStaysWhateverUseShellImagesSays)
{
    HIMAGELIST own = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    ASSERT_NE(nullptr, own);
    combo->SetRoot(Root());
    const void* system = combo->Images();
    ASSERT_NE(nullptr, system) << "the shell's images by default";
    combo->SetUseShellImages(false);
    EXPECT_EQ(nullptr, combo->Images());
    combo->SetImages(own);
    for (const bool shellImages : {true, false, true}) {
        combo->SetUseShellImages(shellImages);
        combo->SetRoot(shellImages ? Path("Архив") : Root());
        EXPECT_EQ(static_cast<void*>(own), combo->Images()) << shellImages;
    }
    combo->SetImages(nullptr);
    combo->SetUseShellImages(true);
    EXPECT_EQ(system, combo->Images());
    ImageList_Destroy(own);
}

TEST_F(ShellComboTest, TheExtendedComboBoxsOwnQuestionsAreAnsweredByIt)
{
    combo->SetRoot(dir_);
    ShowDeepChain();
    const int chained = combo->ItemCount();
    // A choice by keys waits to be taken up while the platform finishes with it.
    combo->SetFocus();
    SendMessageA(combo->ComboHandle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(reinterpret_cast<LRESULT>(combo->Images()), SendMessageA(combo->Handle(), CBEM_GETIMAGELIST, 0, 0))
        << "the box names its image list";
    EXPECT_EQ(chained, combo->ItemCount()) << "asking for the image list takes up no choice";
    Application->ProcessMessages();
    EXPECT_EQ(static_cast<int>(kFirstLevel.size()), combo->ItemCount()) << "the posted choice folds the chain";
    EXPECT_TRUE(AnsiSameText(Path("Итоги"), SelectedPath())) << SelectedPath();
}
