/*
 * Exercises the shell tree control against real folders on disk and checks both the nodes it holds
 * and what its window answers to tree-view messages. A fixture builds a small folder tree and a
 * shown form before each test. The tests then change the root, the path, the object types or the
 * disk itself, and read the result back through the nodes. Node pointers are fetched again after
 * steps that refill the tree, and messages are pumped where a result may arrive later. Helpers at
 * the top make and remove very long paths and read node texts from the tree or from its window.
 */
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/vxShellCombo.h"
#include "skin/controls/vxShellList.h"
#include "skin/controls/vxShellTree.h"
#include "skin/engine/sStyleSimply.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"
#include "ControlPictures.h"

#include <commctrl.h>
#include <shlobj.h>

namespace {

// Makes a folder by its wide name, so that paths beyond 260 characters work.
bool MakeFolder(const String& path)
{
    WideString w = StringToWide(path);
    if (w.size() >= MAX_PATH - 12)
        w = L"\\\\?\\" + w;
    return CreateDirectoryW(w.c_str(), nullptr) != FALSE;
}

// The counterpart of MakeFolder, with the same length rule. RemoveDirectoryW takes only an empty
// folder, so nested ones must be removed deepest first.
bool RemoveFolder(const String& path)
{
    WideString w = StringToWide(path);
    if (w.size() >= MAX_PATH - 12)
        w = L"\\\\?\\" + w;
    return RemoveDirectoryW(w.c_str()) != FALSE;
}

// Lists the direct children in the tree's order. A node that has not been filled yet gives an
// empty list, even when its folder has sub-folders.
std::vector<String> ChildTexts(TTreeNode* node)
{
    std::vector<String> out;
    for (int i = 0; i < node->Count(); ++i)
        out.push_back(node->Item(i)->Text);
    return out;
}

// The text a node shows in the window.
String WindowItemText(TTreeView* tree, TTreeNode* node)
{
    // The item asked for is the window's caret item, not one derived from the node. The two match
    // only for the selected node, hence the check that follows.
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!node->Selected())
        return "(not selected)";
    // The zeroed buffer makes a request that fails read as an empty text. Texts longer than 259
    // characters come back cut.
    char text[MAX_PATH] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = MAX_PATH;
    SendMessageA(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return text;
}

// A shown form with a shell tree rooted at the test's folder, which holds
// folders with Cyrillic names, a hidden one and a file.
class ShellTreeTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        // Parents stand before their children in the list, so each folder has its parent by the
        // time it is made.
        for (const char* name : {"Пачки", "Архив", "Пачки\\2024", "Пачки\\2024\\Январь", "скрытая"})
            ASSERT_TRUE(CreateDir(Path(name))) << name;
        SetFileAttributesA(Path("скрытая").c_str(), FILE_ATTRIBUTE_HIDDEN);
        WriteFile("файл.txt", "x");
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(50, 50, 400, 400);
        tree = New<TsShellTreeView>(form);
        tree->SetParent(form);
        tree->SetBounds(8, 8, 300, 300);
        form->Show();
    }
    void TearDown() override
    {
        // The form goes before the base class's teardown, so that no window is still showing the
        // test's folder by then.
        form->Free();
        FileTestFolder::TearDown();
    }
    // The test folder without its closing backslash: the form in which the tree reports paths, and
    // the one ExtractFileName needs, since it gives an empty name for a path that ends in a
    // backslash.
    String Root() const { return ExcludeTrailingPathDelimiter(dir_); }

    TForm* form = nullptr;
    // Made with the form as its owner, so TearDown frees the form alone.
    TsShellTreeView* tree = nullptr;
};

TEST_F(ShellTreeTest, RootAtAPathShowsItsFoldersInTheShellsOrder)
{
    tree->SetRoot(dir_);
    TTreeNode* top = tree->GetFirstNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree->Count(), 1) << "one top node";
    EXPECT_EQ(top->Text, ExtractFileName(Root()));
    EXPECT_TRUE(top->Expanded());
    EXPECT_TRUE(top->Selected());
    EXPECT_TRUE(AnsiSameText(tree->Path(), Root())) << tree->Path();
    // Folders only, hidden ones left out, files never.
    EXPECT_EQ(ChildTexts(top), (std::vector<String>{"Архив", "Пачки"}));
    // The first node is asked for again after every change of the types, because a refill need not
    // keep the node that top points to.
    tree->SetObjectTypes(TvxShellObjectTypes{otFolders, otHidden});
    EXPECT_EQ(ChildTexts(tree->GetFirstNode()), (std::vector<String>{"Архив", "Пачки", "скрытая"}));
    tree->SetObjectTypes(TvxShellObjectTypes{otFolders, otNonFolders});
    EXPECT_EQ(ChildTexts(tree->GetFirstNode()), (std::vector<String>{"Архив", "Пачки", "файл.txt"}));
    // A folder with sub-folders shows its button before it is filled.
    tree->SetObjectTypes(TvxShellObjectTypes{otFolders});
    // Item 1 is Пачки, which sorts after Архив. It has a button but no child nodes yet, so
    // HasChildren and Count disagree on purpose until it is expanded.
    TTreeNode* packs = tree->GetFirstNode()->Item(1);
    EXPECT_TRUE(packs->HasChildren());
    EXPECT_EQ(packs->Count(), 0) << "filled when first expanded";
    TTreeNode* empty = tree->GetFirstNode()->Item(0);
    empty->Expand(false);
    EXPECT_FALSE(empty->HasChildren()) << "Архив is empty: its button goes once it is opened";
}

TEST_F(ShellTreeTest, PathOpensEveryLevelAndSelectsTheFolder)
{
    tree->SetRoot(dir_);
    const String deep = Path("Пачки\\2024\\Январь");
    tree->SetPath(deep);
    EXPECT_TRUE(AnsiSameText(tree->Path(), deep)) << tree->Path();
    TTreeNode* sel = tree->Selected();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->Text, "Январь");
    // Levels count from the top node at 0: Пачки is 1, 2024 is 2 and Январь is 3.
    EXPECT_EQ(sel->Level(), 3);
    EXPECT_TRUE(sel->Parent()->Expanded());
    EXPECT_TRUE(sel->Parent()->Parent()->Expanded());
    EXPECT_EQ(WindowItemText(tree, sel), "Январь") << "the window shows the selection";
    // A path with a trailing backslash or relative parts names the same folder.
    tree->SetPath(Path("Пачки\\2024\\..\\2024\\"));
    EXPECT_TRUE(AnsiSameText(tree->Path(), Path("Пачки\\2024"))) << tree->Path();
    // A path that leads nowhere raises instead of stopping quietly at the nearest folder that
    // exists.
    EXPECT_THROW(tree->SetPath(Path("нет такой\\папки")), Exception);
}

TEST_F(ShellTreeTest, RootAtASpecialFolderShowsTheShellsName)
{
    tree->SetRoot("rfMyComputer");
    TTreeNode* top = tree->GetFirstNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree->Count(), 1);
    EXPECT_FALSE(top->Text.empty());
    // The shell's parsing name for a virtual folder starts with ::{ and a class identifier.
    // Finding it here would mean that the node took the parsing name for its display name.
    EXPECT_NE(top->Text.substr(0, 3), "::{") << "a virtual folder shows its plain name";
    EXPECT_TRUE(top->Expanded());
    EXPECT_GT(top->Count(), 0) << "the drives";
    EXPECT_FALSE(DirectoryExists(tree->Path())) << "My Computer is no directory";
    // Down to a folder through the drive.
    tree->SetPath(Path("Пачки"));
    EXPECT_TRUE(AnsiSameText(tree->Path(), Path("Пачки"))) << tree->Path();
}

TEST_F(ShellTreeTest, UnusableRootFallsBackWithAMessage)
{
    tree->SetRoot(dir_);
    String shown;
    // Set up before SetRoot because the message box holds that call until it is answered. The
    // closure gives false while no dialog is there yet, then reads the message and presses OK.
    driver::Until([&] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        shown = driver::WindowText(GetDlgItem(box, 0xFFFF));
        // Posted rather than sent, so that the closure returns before the box begins to close.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    tree->SetRoot(Path("нет такой"));
    EXPECT_NE(shown.find("Error Setting Path : "), String::npos) << shown;
    EXPECT_NE(shown.find("нет такой"), String::npos) << shown;
    // After the message the tree is back at the root it had before, and its top node is there
    // again.
    EXPECT_TRUE(AnsiSameText(IncludeTrailingPathDelimiter(tree->Root()), dir_)) << tree->Root();
    ASSERT_NE(tree->GetFirstNode(), nullptr);
    EXPECT_EQ(tree->GetFirstNode()->Text, ExtractFileName(Root()));
}

TEST_F(ShellTreeTest, AVanishedFolderLeavesTheTreeWorking)
{
    tree->SetRoot(dir_);
    tree->SetPath(Path("Пачки\\2024"));
    // The inner folder goes first, as a folder that still holds another cannot be removed.
    ASSERT_TRUE(RemoveDir(Path("Пачки\\2024\\Январь")));
    ASSERT_TRUE(RemoveDir(Path("Пачки\\2024")));
    // Shown but gone: its path still reads, and a refresh drops it.
    EXPECT_TRUE(AnsiSameText(tree->Path(), Path("Пачки\\2024")));
    TTreeNode* packs = tree->Selected()->Parent();
    tree->RefreshNode(packs);
    // Looked up from the top again instead of through packs, which the refresh may have replaced.
    TTreeNode* fresh = tree->GetFirstNode()->Item(1);
    EXPECT_EQ(fresh->Text, "Пачки");
    EXPECT_EQ(fresh->Count(), 0);
    EXPECT_FALSE(DirectoryExists(tree->Path())) << tree->Path();
}

TEST_F(ShellTreeTest, RefreshingTheTopNodeKeepsItsText)
{
    const String drive = ExtractFileDrive(dir_);
    const struct {
        String root, text;
    } cases[] = {{drive + "\\", drive}, {dir_, ExtractFileName(Root())}};
    for (const auto& c : cases) {
        tree->SetRoot(c.root);
        ASSERT_NE(tree->GetFirstNode(), nullptr) << c.root;
        ASSERT_EQ(tree->GetFirstNode()->Text, c.text) << c.root;
        tree->RefreshNode(tree->GetFirstNode());
        // A refresh of the top node must rebuild it in place; a second top node beside it would
        // make the count 2.
        EXPECT_EQ(tree->Count(), 1) << c.root;
        EXPECT_EQ(tree->GetFirstNode()->Text, c.text) << "refreshed, " << c.root << " keeps the text it was rooted with";
        EXPECT_TRUE(tree->GetFirstNode()->Expanded()) << c.root;
    }
}

TEST_F(ShellTreeTest, PathsBeyond260CharactersAreShownAndSelected)
{
    String path = Root();
    std::vector<String> made;
    // Each step adds 40 characters, a backslash and a name of 39, so no single name comes near the
    // file system's own limit; it is the whole path that grows too long.
    while (path.size() < 300) {
        path += "\\Очень длинное имя каталога для проверки";
        ASSERT_TRUE(MakeFolder(path)) << path.size();
        made.push_back(path);
    }
    tree->SetRoot(dir_);
    // The system's shell reaches as deep as it can: the tree opens down to
    // the deepest folder it reaches on the way, without an error.
    tree->SetPath(path);
    const String shown = tree->Path();
    // Whatever depth was reached, the path shown must be a leading part of the one asked for. If
    // it were longer, substr would give back the whole of path and the comparison would fail.
    EXPECT_EQ(shown, path.substr(0, shown.size())) << shown;
    EXPECT_GE(tree->Selected()->Level(), 1);
    EXPECT_GE(shown.size(), 200u) << shown;
    EXPECT_TRUE(DirectoryExists(shown));
    // Depth the shell cannot reach is tolerated, but a folder that does not exist is not, even
    // below that depth.
    EXPECT_THROW(tree->SetPath(path + "\\нет такой"), Exception) << "a missing folder is still an error";
    // The list runs from the shallowest folder to the deepest, so it is walked backwards: each
    // folder is empty when its turn comes.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveFolder(*it);
}

TEST_F(ShellTreeTest, RenamingALabelRenamesTheFolderOnDisk)
{
    tree->SetRoot(dir_);
    tree->SetPath(Path("Архив"));
    TTreeNode* node = tree->Selected();
    // A tree view's label editing needs the focus on the control.
    tree->SetFocus();
    node->EditText();
    ASSERT_TRUE(tree->IsEditing());
    // The edit control exists only while a label is being edited, so it is fetched after EditText.
    // Text put into it stands in for typing.
    HWND edit = reinterpret_cast<HWND>(SendMessageA(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
    SetWindowTextA(edit, "Архив старый");
    // False means that the edit is accepted, not cancelled, and this is what starts the rename on
    // disk.
    node->EndEdit(false);
    EXPECT_TRUE(DirectoryExists(Path("Архив старый")));
    EXPECT_FALSE(DirectoryExists(Path("Архив")));
    // The node may be updated by messages that come after the rename, so the new text is waited
    // for. The result is not tested here: if the wait runs out, the path check below fails and
    // shows the path.
    driver::PumpUntil([&] { return tree->Selected() && tree->Selected()->Text == "Архив старый"; });
    EXPECT_TRUE(AnsiSameText(tree->Path(), Path("Архив старый"))) << tree->Path();
}

// The shell refuses a name another folder holds: the error is the
// application's to show, and the node keeps its old name, in the window and
// in its own text.
TEST_F(ShellTreeTest, ARefusedRenameKeepsTheOldName)
{
    tree->SetRoot(dir_);
    tree->SetPath(Path("Архив"));
    TTreeNode* node = tree->Selected();
    tree->SetFocus();
    // Started before the edit, so that the error raised while the edit ends is recorded.
    driver::ExceptionJournal journal;
    node->EditText();
    ASSERT_TRUE(tree->IsEditing());
    HWND edit = reinterpret_cast<HWND>(SendMessageA(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
    SetWindowTextA(edit, "Пачки");
    node->EndEdit(false);
    Application->ProcessMessages();
    // (The system may ask again as its editor goes: the same answer.)
    ASSERT_FALSE(journal.messages.empty());
    // The number of messages is left open, but each one must name the refused text.
    for (const String& message : journal.messages)
        EXPECT_EQ("Rename to Пачки failed", message);
    EXPECT_TRUE(DirectoryExists(Path("Архив")));
    EXPECT_EQ("Архив", node->Text);
    // Reading the window's text works here because the refused rename leaves the node selected.
    EXPECT_EQ("Архив", WindowItemText(tree, node));
}

// While a skin change is animated over the window, the tree leaves its
// frame alone; otherwise the frame is painted as usual.
TEST_F(ShellTreeTest, ItsFrameWaitsForASkinChangeAnimation)
{
    // A sunken frame round the tree.
    SetWindowLongPtrA(tree->Handle(), GWL_EXSTYLE, GetWindowLongPtrA(tree->Handle(), GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // A changed window style does not alter the frame by itself; SWP_FRAMECHANGED makes the window
    // work out its non-client area again. The other flags leave size, place, order and activation
    // as they were.
    SetWindowPos(tree->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Application->ProcessMessages();
    // Turns the global animation flag on or off for a single frame paint and reports whether a
    // mark on the frame survived it. The flag ends up false, so the next call and later tests
    // start without an animation.
    auto markKept = [&](bool animating) {
        SkinChangeAnimating = animating;
        const bool kept = FrameMarkKeptByNcPaint(tree->Handle());
        SkinChangeAnimating = false;
        return kept;
    };
    EXPECT_TRUE(markKept(true)) << "left alone";
    EXPECT_FALSE(markKept(false)) << "painted";
}

TEST_F(ShellTreeTest, DeleteVerbRemovesAFolderNodeOnlyWhenTheFolderIsGone)
{
    tree->SetRoot(dir_);
    tree->SetPath(Path("Архив"));
    // The folder stays (a refused confirmation): the node stays.
    tree->AfterVerb("delete", true);
    // Both calls of AfterVerb pass the same arguments. What decides the node's fate is whether the
    // folder is still on disk, not the success reported for the verb.
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Selected()->Text, "Архив");
    // The folder is gone: so is the node, and its folder object with it.
    ASSERT_TRUE(RemoveDir(Path("Архив")));
    tree->AfterVerb("delete", true);
    EXPECT_EQ(ChildTexts(tree->GetFirstNode()), (std::vector<String>{"Пачки"}));
}

TEST_F(ShellTreeTest, ExpandingAFileOpensItInSight)
{
    struct Opened {
        String path;
        int show = -1;
    };
    // Static, because the replacement opener captures nothing and so could not reach an ordinary
    // local. It is reset on the next line since its value outlives a run of the test.
    static Opened opened;
    opened = {};
    auto saved = ShellTreeOpenItem;
    ShellTreeOpenItem = [](void*, const String& path, const String&, int show) {
        opened.path = path;
        opened.show = show;
    };
    tree->SetObjectTypes(TvxShellObjectTypes{otFolders, otNonFolders});
    tree->SetRoot(dir_);
    // Folders come before files, so the file follows Архив and Пачки as item 2.
    TTreeNode* file = tree->GetFirstNode()->Item(2);
    ASSERT_EQ(file->Text, "файл.txt");
    // A file has no children and so nothing to expand; the flag is forced on to make Expand reach
    // the file. The last check sees that it is taken off again.
    file->SetHasChildren(true);
    file->Expand(false);
    ShellTreeOpenItem = saved;
    EXPECT_TRUE(AnsiSameText(opened.path, Path("файл.txt"))) << opened.path;
    // An opener that was not called would leave show at -1 and pass this line, but the empty path
    // would already have failed the check above.
    EXPECT_NE(opened.show, SW_HIDE) << "never run out of sight";
    EXPECT_FALSE(file->HasChildren());
}

} // namespace

namespace {
// Takes every folder but the one it raises for.
struct RaisingAddFolder {
    // The display name to raise for, compared exactly.
    String refuse;
    int added = 0;
    void Handle(TObject*, TvxShellFolder* folder, bool&)
    {
        // Raises before the count goes up, so added holds just the folders let through.
        if (folder->DisplayName(seHide) == refuse)
            throw Exception("отказ");
        ++added;
    }
};
} // namespace

// A filling that fails part way leaves the node as a folder that could not
// be listed: without children, none of those added before the failure.
TEST_F(ShellTreeTest, AFillingThatFailsPartWayLeavesNoChildren)
{
    // Joins the fixture's 2024, so that the filling has one folder to accept before the one that
    // raises.
    ASSERT_TRUE(CreateDir(Path("Пачки\\2025")));
    tree->SetRoot(dir_);
    TTreeNode* packs = tree->GetFirstNode()->Item(1);
    ASSERT_EQ(packs->Text, "Пачки");
    RaisingAddFolder handler{"2025"};
    // Set after SetRoot on purpose: had it been there earlier, Архив and Пачки would have been
    // counted too and added would end at 3 instead of 1.
    tree->OnAddFolder = TvxAddFolderEvent(&handler, &RaisingAddFolder::Handle);
    // The handler's exception does not come out of Expand, or the test would end here. 2024 is
    // accepted, 2025 raises, and the node is left with no children at all, not with the one
    // already accepted.
    packs->Expand(false);
    EXPECT_EQ(1, handler.added) << "2024 came first";
    EXPECT_EQ(0, packs->Count());
    EXPECT_FALSE(packs->HasChildren());
    // The handler is a local of this test, while the tree lives on until TearDown, so the event
    // must be let go before the handler is gone.
    tree->OnAddFolder.Clear();
}

TEST_F(ShellTreeTest, NodePicturesAreTheShellsOwn)
{
    // Beside plain folders: ones the shell may give pictures of their own
    // (a read-only one holding desktop.ini, a system one).
    ASSERT_TRUE(CreateDir(Path("Значок")));
    WriteFile("Значок\\desktop.ini", "[.ShellClassInfo]\r\nIconFile=C:\\windows\\system32\\shell32.dll\r\nIconIndex=3\r\n");
    SetFileAttributesA(Path("Значок").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateDir(Path("Системная")));
    SetFileAttributesA(Path("Системная").c_str(), FILE_ATTRIBUTE_SYSTEM);
    tree->SetObjectTypes(TvxShellObjectTypes{otFolders, otHidden});
    tree->SetRoot(dir_);
    TTreeNode* top = tree->GetFirstNode();
    ASSERT_EQ(ChildTexts(top), (std::vector<String>{"Архив", "Значок", "Пачки", "Системная", "скрытая"}));
    // In the order of the node list checked above, as the loop pairs them by index. Being hidden
    // leaves a folder plain; the read-only and system attributes do not.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {{"Архив", true}, {"Значок", false}, {"Пачки", true}, {"Системная", false}, {"скрытая", true}};
    for (int i = 0; i < top->Count(); ++i) {
        TTreeNode* node = top->Item(i);
        TvxShellFolder* folder = TvxCustomShellTreeView::FolderOf(node);
        EXPECT_EQ(IsPlainFileSystemFolder(folder->ParentShellFolder(), folder->RelativeID()), cases[i].plain)
            << "case " << i;
        // The window asks for the pictures of what it shows.
        TVITEMA it{};
        it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        // Goes from the window's root item to its first child and then i steps along the siblings,
        // so that the item matches top->Item(i). For i = 2 it passes Архив and Значок and stops at
        // Пачки.
        it.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_CHILD,
                                                            SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_ROOT, 0)));
        for (int k = 0; k < i; ++k)
            it.hItem = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it.hItem)));
        ASSERT_TRUE(SendMessageA(tree->Handle(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)));
        const int closed = GetShellImageIndex(folder->AbsoluteID(), false, false);
        const int open = GetShellImageIndex(folder->AbsoluteID(), false, true);
        EXPECT_EQ(it.iImage, closed) << "case " << i;
        // An open index of 0 counts as no open picture, and the closed one is then expected for
        // the selected state as well.
        EXPECT_EQ(it.iSelectedImage, open ? open : closed) << "case " << i;
    }
    // A virtual item is no plain folder.
    tree->SetRoot("rfMyComputer");
    TvxShellFolder* computer = tree->RootFolder();
    EXPECT_FALSE(IsPlainFileSystemFolder(computer->ParentShellFolder(), computer->RelativeID()));
    // Windows refuses to remove a read-only folder, so the attributes are put back before the test
    // folder is cleaned up.
    SetFileAttributesA(Path("Значок").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(Path("Системная").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The tree drives a linked combo box and list view: they take its root,
// show the folder it selects, and the links go when they go.
TEST_F(ShellTreeTest, LinkedComboAndListFollowTheTreesRootAndSelection)
{
    tree->SetRoot(Root());
    auto* combo = New<TsShellComboBox>(form);
    combo->SetParent(form);
    combo->SetBounds(8, 312, 300, 24);
    auto* list = New<TsShellListView>(form);
    list->SetParent(form);
    list->SetBounds(8, 340, 300, 50);
    // The links are set on the tree's side alone; the combo box and the list get their back links
    // and the root from that.
    tree->SetShellComboBox(combo);
    tree->SetShellListView(list);
    Application->ProcessMessages();
    EXPECT_EQ(tree, combo->ShellTreeView()) << "a back link";
    EXPECT_EQ(tree, list->ShellTreeView());
    // Both sides are compared without a closing backslash, so it does not matter in which form a
    // control keeps its root.
    EXPECT_EQ(Root(), ExcludeTrailingPathDelimiter(combo->Root())) << "the tree's root";
    EXPECT_EQ(Root(), ExcludeTrailingPathDelimiter(list->Root()));
    tree->SetPath(Path("Пачки\\2024"));
    Application->ProcessMessages();
    ASSERT_NE(nullptr, list->RootFolder());
    EXPECT_EQ(Path("Пачки\\2024"), list->RootFolder()->PathName()) << "the list shows the folder selected";
    ASSERT_NE(nullptr, combo->SelectedFolder());
    EXPECT_EQ(Path("Пачки\\2024"), combo->SelectedFolder()->PathName());
    // No messages are run before the next checks: the linked controls must have the new root by
    // the time SetRoot returns.
    tree->SetRoot(Path("Пачки"));
    EXPECT_EQ(Path("Пачки"), ExcludeTrailingPathDelimiter(combo->Root())) << "a new root reaches them";
    EXPECT_EQ(Path("Пачки"), ExcludeTrailingPathDelimiter(list->Root()));
    // Freed ahead of the form that owns it, to see that the tree drops its pointer. The list below
    // shows the other way out, where the link is cut while the control lives on.
    combo->Free();
    EXPECT_EQ(nullptr, tree->ShellComboBox()) << "a freed control leaves no link";
    tree->SetShellListView(nullptr);
    EXPECT_EQ(nullptr, list->ShellTreeView()) << "the back link goes with the link";
}

TEST_F(ShellTreeTest, FoldersByIndexAndTheRootLetGo)
{
    tree->SetRoot(Root());
    const std::vector<TTreeNode*> nodes = tree->AllNodes();
    // The top node, Архив and Пачки make three. Folders takes the same index as AllNodes, and an
    // index just past the end or below zero gives null rather than an error.
    ASSERT_GE(nodes.size(), 3u);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(TvxCustomShellTreeView::FolderOf(nodes[i]), tree->Folders(static_cast<int>(i)));
    EXPECT_EQ(nullptr, tree->Folders(static_cast<int>(nodes.size())));
    EXPECT_EQ(nullptr, tree->Folders(-1));
    tree->ReleaseRoot();
    EXPECT_EQ(nullptr, tree->RootFolder());
    EXPECT_EQ(nullptr, tree->GetFirstNode());
    EXPECT_EQ(nullptr, tree->Images()) << "the shell's pictures go too";
}

// Whoever hands the window an image list gets the tree's own back.
TEST_F(ShellTreeTest, AnImageListHandedFromOutsideIsTheTreesOwn)
{
    tree->SetRoot(Root());
    const LRESULT own = SendMessageA(tree->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0);
    ASSERT_NE(0, own);
    HIMAGELIST stranger = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    // Sent straight to the window, going round SetImages, as outside code would do it.
    SendMessageA(tree->Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(stranger));
    EXPECT_EQ(own, SendMessageA(tree->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    // The tree has not taken the list over, so the test still has to destroy it.
    ImageList_Destroy(stranger);
}

// The shell's small icons come and go with UseShellImages; a list of the
// user's own stays either way.
TEST_F(ShellTreeTest, UseShellImagesLeavesTheUsersOwnListAlone)
{
    tree->SetRoot(Root());
    void* shell = tree->Images();
    ASSERT_NE(nullptr, shell);
    tree->SetUseShellImages(false);
    EXPECT_EQ(nullptr, tree->Images());
    HIMAGELIST own = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    tree->SetImages(own);
    tree->SetUseShellImages(true);
    EXPECT_EQ(own, tree->Images());
    tree->SetUseShellImages(false);
    EXPECT_EQ(own, tree->Images());
    // The window is asked as well as the property, since the two could differ.
    EXPECT_EQ(reinterpret_cast<LRESULT>(own), SendMessageA(tree->Handle(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    // With the user's list taken away, turning shell images on brings back the same handle as at
    // the start. It also means the tree has let go of the test's list before it is destroyed.
    tree->SetImages(nullptr);
    tree->SetUseShellImages(true);
    EXPECT_EQ(shell, tree->Images());
    ImageList_Destroy(own);
}
