/*
 * Drives a directory edit and the folder picker behind its button with real clicks and window
 * messages. The fixture shows a form with one edit, and PressButton plays the user: it queues a
 * step that runs inside the picker's message loop, and then clicks. Because the picker is gone
 * when that click returns, a test copies what it needs into its own variables while the picker is
 * open and checks it afterwards. The other tests set the edit, its bound label or its window
 * directly, and the last one checks a check box with no fixture.
 */
#include <gtest/gtest.h>

#include "classlib/core/Filer.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sDialogPath.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sSpeedButton.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/controls/sTooledit.h"
#include "skin/controls/vxShellTree.h"
#include "skin/subclass/vxSBUtils.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The event holds this object's address with the method, so the counter has to outlive the edit.
// As a fixture member it does: TearDown frees the form first.
struct ChangeCounter {
    int count = 0;
    void Changed(TObject*) { ++count; }
};

// A shown form holding one directory edit.
class DirectoryEditTest : public FileTestFolder {
protected:
    // The form owns the edit, so freeing the form is enough to free both. The current directory is
    // noted here, before a picker had a chance to move it.
    void SetUp() override
    {
        FileTestFolder::SetUp();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 500, 200);
        edit = New<TsDirectoryEdit>(form);
        edit->SetName("sDirectoryEdit1");
        edit->SetParent(form);
        edit->SetBounds(10, 60, 300, 21);
        edit->SetRoot("rfMyComputer");
        edit->OnChange = TNotifyEvent(&changes, &ChangeCounter::Changed);
        form->Show();
        savedDir = GetCurrentDir();
    }
    void TearDown() override
    {
        // A picker may have left the current directory inside the test folder, and Windows will
        // not remove a directory that is a process's current one. So it is put back before the
        // base class tears down.
        SetCurrentDir(savedDir);
        form->Free();
        FileTestFolder::TearDown();
    }

    // Presses the edit's button; from the picker's message loop, act runs
    // with the picker once it is shown, as often as it returns false.
    void PressButton(std::function<bool(TPathDialogForm*)> act)
    {
        // Cleared for each press, since a test may press several times and a new picker could get
        // the old one's address.
        pickerSeen = nullptr;
        // Queued before the click, because the click does not return while the picker is open. The
        // step must therefore close the picker in the end, usually by returning Press or Cancel.
        driver::Until([&, act] {
            TPathDialogForm* picker = PathDialogForm;
            // The global may be set before the picker's window exists or is visible, so both are
            // checked before the picker is touched.
            if (!picker || !picker->HandleAllocated() || !IsWindowVisible(picker->Handle()))
                return false;
            // The starting state is copied on the first call only, before act can move the
            // selection; later calls of a several-step act leave it alone.
            if (!pickerSeen) {
                pickerSeen = picker;
                chooserCaption = picker->Caption();
                currentDirInDialog = GetCurrentDir();
                pathAtStart = picker->sShellTreeView1->Path();
                rootText = picker->sShellTreeView1->GetFirstNode() ? picker->sShellTreeView1->GetFirstNode()->Text
                                                                   : String();
            }
            return act(picker);
        });
        // Returns after the picker has closed, so everything queued above has run by now.
        driver::Click(edit->Button());
        EXPECT_EQ(PathDialogForm, nullptr) << "the picker lives for one click";
    }

    static bool Press(TsBitBtn* button)
    {
        // The message is sent, not posted: the button's handler has finished when this returns.
        // The result is always true, so a step can end with "return Press(...)".
        SendMessageA(button->Handle(), BM_CLICK, 0, 0);
        return true;
    }
    // Has the signature PressButton wants, so it can be passed as a whole step by itself.
    static bool Cancel(TPathDialogForm* picker) { return Press(picker->sBitBtn2); }

    TForm* form = nullptr;
    TsDirectoryEdit* edit = nullptr;
    ChangeCounter changes;
    String savedDir;
    // This and the next three strings describe the picker as it opened and stay readable after it
    // has gone.
    String chooserCaption;
    String currentDirInDialog;
    String pathAtStart;
    String rootText;
    // Dangles once PressButton returns. It serves to tell the first call from later ones and must
    // not be followed afterwards.
    TPathDialogForm* pickerSeen = nullptr;
};

TEST_F(DirectoryEditTest, WritingTheTextFiresOnChangeOncePerChange)
{
    edit->SetText("C:\\Данные");
    edit->SetText("C:\\Данные");
    EXPECT_EQ(changes.count, 1) << "the same text again is no change";
    EXPECT_EQ(edit->Text(), "C:\\Данные");
    EXPECT_EQ(driver::WindowText(edit->Handle()), "C:\\Данные");
    // Nothing here sets the length, so 255 is the control's own default.
    EXPECT_EQ(edit->MaxLength(), 255);
}

TEST_F(DirectoryEditTest, ButtonSitsInsideTheRightEdgeWithTheFolderPicture)
{
    // The button is a child of the edit, so its position is in the edit's client coordinates and
    // can be compared with this rectangle directly.
    RECT client{};
    GetClientRect(edit->Handle(), &client);
    TControl* button = edit->Button();
    EXPECT_EQ(button->Parent(), edit);
    EXPECT_EQ(button->Left() + button->Width(), client.right);
    EXPECT_GT(button->Left(), client.right / 2);
    EXPECT_EQ(edit->DefaultGlyphIndex(), 1);
    // RDW_UPDATENOW makes the painting finish before the call returns, so the image index is read
    // after a full paint of edit and button.
    RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(edit->Button()->ImageIndex(), 1) << "the folder picture of the default glyphs";
}

// The expected place is a function of the label's size, because that size depends on the font and
// is known only at run time.
struct LayoutCase {
    TsCaptionLayout layout;
    int indent;
    // Expected label origin from the edit (10, 60, 300 x 21) and the
    // label's own size.
    std::function<TPoint(int w, int h)> expected;
};

TEST_F(DirectoryEditTest, BoundLabelIsPlacedByItsLayout)
{
    // For a label of 100 by 13, sclLeft with indent 2 gives x = 10 - 100 - 2 - 4 = -96 and y = 60
    // + 4 - 1 = 63. At the bottom, 82 is the edit's lower edge 81 plus the indent 1; at the right,
    // 310 is 10 + 300.
    const LayoutCase cases[] = {
        {sclTopLeft, 0, [](int, int h) { return TPoint{10, 60 - h}; }},
        {sclTopLeft, 3, [](int, int h) { return TPoint{10, 60 - h - 3}; }},
        {sclLeft, 2, [](int w, int h) { return TPoint{10 - w - 2 - 4, 60 + (21 - h) / 2 - 1}; }},
        {sclTopRight, 0, [](int w, int h) { return TPoint{310 - w, 60 - h}; }},
        {sclBottomCenter, 1, [](int w, int) { return TPoint{10 + (300 - w) / 2, 82}; }},
    };
    edit->BoundLabel()->SetCaption("Проверяемый каталог");
    edit->BoundLabel()->SetActive(true);
    TLabel* label = edit->BoundLabel()->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), form) << "the label lives beside the edit";
    EXPECT_EQ(label->Caption(), "Проверяемый каталог");
    EXPECT_EQ(label->Name(), "sDirectoryEdit1Label");
    // The same label object is moved from case to case, so each case also checks that nothing is
    // left over from the layout before it.
    for (const LayoutCase& c : cases) {
        edit->BoundLabel()->SetLayout(c.layout);
        edit->BoundLabel()->SetIndent(c.indent);
        TPoint want = c.expected(label->Width(), label->Height());
        EXPECT_EQ(label->Left(), want.X) << "layout " << c.layout << " indent " << c.indent;
        EXPECT_EQ(label->Top(), want.Y) << "layout " << c.layout << " indent " << c.indent;
    }
    // Back to the plainest layout, so that after the move the label's place is just the edit's
    // left and its top less the label's height.
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetIndent(0);
    edit->SetBounds(40, 120, 300, 21);
    EXPECT_EQ(label->Left(), 40) << "the label follows the edit";
    EXPECT_EQ(label->Top(), 120 - label->Height());
    edit->Hide();
    EXPECT_FALSE(label->Visible());
    edit->Show();
    EXPECT_TRUE(label->Visible());
    // Switching the label off takes it away from the edit; the local pointer must not be used
    // after this.
    edit->BoundLabel()->SetActive(false);
    EXPECT_EQ(edit->BoundLabel()->Label(), nullptr);
}

TEST_F(DirectoryEditTest, FormTextBuildsTheEditWithItsLabel)
{
    // Active stands before Caption and Layout here, while the layout test sets the caption first:
    // the label has to come out right in either order.
    const String text = "object Form2: TForm\n"
                        "  object Dir1: TsDirectoryEdit\n"
                        "    Left = 8\n"
                        "    Top = 40\n"
                        "    Width = 200\n"
                        "    Height = 21\n"
                        "    MaxLength = 255\n"
                        "    BoundLabel.Active = True\n"
                        "    BoundLabel.Caption = 'Каталог'\n"
                        "    BoundLabel.Layout = sclTopLeft\n"
                        "    Root = 'rfMyComputer'\n"
                        "    NoChangeDir = True\n"
                        "  end\n"
                        "  object Box1: TsCheckBox\n"
                        "    Caption = 'с учётом подкаталогов'\n"
                        "    Checked = True\n"
                        "    State = cbChecked\n"
                        "  end\n"
                        "  object Save1: TsSaveDialog\n"
                        "    FileName = '.\\sverka.txt'\n"
                        "  end\n"
                        "end\n";
    // The dialog's unit has nothing else this program calls: name its class
    // so that the linker keeps the unit and its start-up registration.
    ASSERT_NE(TsSaveDialog::StaticClass(), nullptr);
    // The reader is given UTF-8, yet the captions below are compared with unconverted literals, so
    // reading must turn the text back. The form passed in is the one filled, and it is freed at
    // the end of the test.
    auto* read = static_cast<TForm*>(ReadComponentText(AnsiToUtf8(text), new TForm(Application)));
    auto* dir = dynamic_cast<TsDirectoryEdit*>(read->FindComponent("Dir1"));
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(dir->NoChangeDir());
    EXPECT_EQ(dir->Root(), "rfMyComputer");
    ASSERT_NE(dir->BoundLabel()->Label(), nullptr);
    EXPECT_EQ(dir->BoundLabel()->Label()->Caption(), "Каталог");
    // 40 is the Top from the text; the label sits directly above it with no indent.
    EXPECT_EQ(dir->BoundLabel()->Label()->Top(), 40 - dir->BoundLabel()->Label()->Height());
    auto* box = dynamic_cast<TsCheckBox*>(read->FindComponent("Box1"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Checked());
    auto* save = dynamic_cast<TsSaveDialog*>(read->FindComponent("Save1"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->FileName(), ".\\sverka.txt");
    read->Free();
}

TEST_F(DirectoryEditTest, CancelledChooserLeavesTheText)
{
    // A text naming no folder is dropped as the start folder but kept as text.
    for (const String& text : {String(), Path("нет такой"), ExcludeTrailingPathDelimiter(dir_)}) {
        edit->SetText(text);
        // Setting the text may itself have counted as a change, so counting starts after it.
        changes.count = 0;
        PressButton(&Cancel);
        EXPECT_EQ(chooserCaption, "Select directory");
        // Only the third text names a folder. For the empty and the missing one the tree stays at
        // My Computer, which has no directory path, and that is how the root is recognised.
        if (DirectoryExists(text))
            EXPECT_TRUE(AnsiSameText(pathAtStart, text)) << "opened at " << pathAtStart;
        else
            EXPECT_FALSE(DirectoryExists(pathAtStart)) << "opened at the root, not at " << pathAtStart;
        EXPECT_EQ(edit->Text(), text);
        EXPECT_EQ(changes.count, 0);
    }
}

TEST_F(DirectoryEditTest, PickerOpensAtTheEditsFolderAndOkPutsTheChoiceInTheEdit)
{
    const String target = Path("Пачки");
    ASSERT_TRUE(CreateDir(target));
    ASSERT_TRUE(CreateDir(Path("Пачки\\2024")));
    // dir_ ends in a backslash, and the tree's paths are compared without one.
    edit->SetText(ExcludeTrailingPathDelimiter(dir_));
    changes.count = 0;
    bool okEnabled = false;
    PressButton([&](TPathDialogForm* picker) {
        // The user opens the start folder and picks a folder in it.
        TTreeNode* start = picker->sShellTreeView1->Selected();
        start->Expand(false);
        for (int i = 0; i < start->Count(); ++i)
            if (start->Item(i)->Text == "Пачки")
                picker->sShellTreeView1->SetSelected(start->Item(i));
        // Read before OK is pressed, since the button goes with the picker.
        okEnabled = picker->sBitBtn1->Enabled();
        return Press(picker->sBitBtn1);
    });
    EXPECT_EQ(chooserCaption, "Select directory");
    EXPECT_TRUE(AnsiSameText(pathAtStart, ExcludeTrailingPathDelimiter(dir_))) << "opened at " << pathAtStart;
    EXPECT_TRUE(okEnabled);
    EXPECT_TRUE(AnsiSameText(edit->Text(), target)) << edit->Text();
    EXPECT_EQ(changes.count, 1) << "the application hears of the change";
    EXPECT_EQ(edit->InitialDir(), edit->Text()) << "a confirmed folder becomes the next start";
}

TEST_F(DirectoryEditTest, OkAndCreateFollowWhetherTheSelectionIsADirectory)
{
    edit->SetText(ExcludeTrailingPathDelimiter(dir_));
    struct Seen {
        String text;
        bool ok, create;
    };
    // Filled inside the step and checked outside it: a fatal gtest assertion returns void, so it
    // cannot stand in a lambda that returns bool.
    std::vector<Seen> seen;
    PressButton([&](TPathDialogForm* picker) {
        TsShellTreeView* tree = picker->sShellTreeView1;
        // The root (My Computer), the drive C:, the start folder.
        TTreeNode* root = tree->GetFirstNode();
        TTreeNode* drive = nullptr;
        for (int i = 0; i < root->Count(); ++i)
            if (TvxCustomShellTreeView::FolderOf(root->Item(i))->PathName() == "C:\\")
                drive = root->Item(i);
        // Even without a C: drive the picker has to be closed. The list then stays empty and the
        // size check below fails the test.
        if (!drive)
            return Cancel(picker);
        // The three nodes are collected before the loop's first pass, so Selected() still means
        // the start folder although the loop then moves the selection.
        for (TTreeNode* node : {root, drive, tree->Selected()}) {
            tree->SetSelected(node);
            seen.push_back({node->Text, picker->sBitBtn1->Enabled(), picker->sBitBtn3->Enabled()});
        }
        return Cancel(picker);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].ok) << seen[0].text << " is no directory";
    EXPECT_FALSE(seen[0].create);
    EXPECT_EQ(rootText, seen[0].text) << "My Computer is the single top node";
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].ok) << seen[i].text << " " << i;
        EXPECT_TRUE(seen[i].create) << seen[i].text << " " << i;
    }
}

// The special-folder buttons: flat speed buttons, one per folder in a fixed
// order, each with the shell's name under the folder's own picture; one
// click roots the tree there.
TEST_F(DirectoryEditTest, RootButtonsReRootTheTreeAtTheirFolders)
{
    // Set before the click, as the picker is made anew for each one.
    edit->SetShowRootBtns(true);
    struct Seen {
        String caption;
        int tag;
        bool flat, glyphTop, picture;
    };
    std::vector<Seen> seen;
    String rootAfterClick, topAfterClick;
    PressButton([&](TPathDialogForm* picker) {
        TsScrollBox* box = picker->sScrollBox1;
        std::vector<TsSpeedButton*> buttons;
        for (int i = 0; i < box->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TsSpeedButton*>(box->Controls(i)))
                buttons.push_back(b);
        // The order of child controls need not be their order on screen, so they are sorted from
        // top to bottom before being compared with the fixed order.
        std::sort(buttons.begin(), buttons.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
        for (TsSpeedButton* b : buttons) {
            // The picture is the system's large list's own, read through the
            // picker's list that shares that list.
            TBitmap picture;
            // A picture counts as drawn if the list yields a bitmap at least 32 wide with one
            // pixel that is not fully transparent. The loop stops at the first row holding such a
            // pixel; if row 31 of 32 is empty too, 32 < 32 makes the result false.
            bool drawn = b->Images() && b->Images()->GetBitmap(b->ImageIndex(), &picture) && picture.Width() >= 32;
            for (int y = 0; drawn && y < picture.Height(); ++y) {
                const auto* row = static_cast<const std::uint32_t*>(picture.ScanLine(y));
                if (std::any_of(row, row + picture.Width(), [](std::uint32_t p) { return (p >> 24) != 0; }))
                    break;
                drawn = y + 1 < picture.Height();
            }
            if (b->Images()) {
                SHFILEINFOW info{};
                // With this flag and no small-icon flag the shell returns the handle of its large
                // image list. The path only serves to ask for it, and the index in info is not
                // used.
                EXPECT_EQ(b->Images()->Handle(), reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(
                                                     L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX)));
                EXPECT_TRUE(b->Images()->ShareImages()) << "the system's list, never destroyed by the picker";
            }
            seen.push_back({b->Caption(), static_cast<int>(b->Tag()), b->Flat(), b->Layout() == blGlyphTop, drawn});
        }
        // The click needs a first button. If there are too few, the step still cancels the picker
        // and the count check below reports it.
        if (buttons.size() > 1) {
            driver::Click(buttons[0]);
            rootAfterClick = picker->sShellTreeView1->Root();
            topAfterClick = picker->sShellTreeView1->GetFirstNode()->Text;
        }
        return Cancel(picker);
    });
    const TvxRootFolder order[] = {rfDesktop, rfMyComputer, rfPersonal, rfNetwork};
    // Fatal, because the loop and the last check index into the list.
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        LPITEMIDLIST id = nullptr;
        // The shell allocates this id list and the caller frees it, which happens after the name
        // has been read.
        ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, RootFolderCsidl(order[i]), &id)));
        // The expected caption is asked of the shell, since these names change with the language
        // of Windows.
        EXPECT_EQ(seen[i].caption, ItemDisplayName(DesktopShellFolder()->ShellFolder(), id, 0, seHide)) << i;
        FreeItemIdList(id);
        EXPECT_EQ(seen[i].tag, static_cast<int>(order[i])) << i;
        EXPECT_TRUE(seen[i].flat) << i;
        EXPECT_TRUE(seen[i].glyphTop) << i;
        EXPECT_TRUE(seen[i].picture) << seen[i].caption;
    }
    EXPECT_TRUE(SameText(rootAfterClick, "rfDesktop")) << rootAfterClick;
    EXPECT_EQ(topAfterClick, seen[0].caption) << "the desktop is the single top node";
}

TEST_F(DirectoryEditTest, DroppedFilesGiveTheirFolders)
{
    WriteFile("a.xml", "1");
    ASSERT_TRUE(CreateDir(Path("Папка")));
    // A drop handle as the shell makes it: DROPFILES then wide names.
    auto drop = [](const std::vector<String>& names) {
        // Each name ends with a null and one more null ends the list. Names of 3 and 4 letters
        // take 4 + 5 + 1 = 10 wide characters, 20 bytes after the header.
        WideString list;
        for (const String& n : names)
            list += StringToWide(n) + L'\0';
        list += L'\0';
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
        auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
        // The offset from the start of the block to the names, which are copied right behind the
        // header.
        df->pFiles = sizeof(DROPFILES);
        df->fWide = TRUE;
        std::memcpy(df + 1, list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(mem);
        // The block is not freed here: by the shell's convention the window that receives the drop
        // releases it with DragFinish.
        return reinterpret_cast<WPARAM>(mem);
    };
    struct Counter {
        int n = 0;
        void Dropped(TObject*) { ++n; }
    } dropped;
    edit->OnDropFiles = TNotifyEvent(&dropped, &Counter::Dropped);
    edit->SetAcceptFiles(true);
    EXPECT_TRUE(GetWindowLongPtrA(edit->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    // Without MultipleDirs the folders are not joined: three names leave one folder in the text.
    SendMessageA(edit->Handle(), WM_DROPFILES, drop({Path("a.xml"), Path("Папка"), Path("a.xml")}), 0);
    EXPECT_EQ(edit->Text(), dir_) << "one file: its folder with the backslash";
    SendMessageA(edit->Handle(), WM_DROPFILES, drop({Path("Папка")}), 0);
    EXPECT_EQ(edit->Text(), Path("Папка")) << "a folder: itself";
    edit->SetMultipleDirs(true);
    // With MultipleDirs the new folders are added behind the text already there, and a folder that
    // is already listed is added again.
    SendMessageA(edit->Handle(), WM_DROPFILES, drop({Path("a.xml"), Path("Папка")}), 0);
    EXPECT_EQ(edit->Text(), Path("Папка") + ";" + dir_ + ";" + Path("Папка"));
    // The event comes once per drop, not once per name: three messages carried six names.
    EXPECT_EQ(dropped.n, 3);
    edit->SetAcceptFiles(false);
    EXPECT_FALSE(GetWindowLongPtrA(edit->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(DirectoryEditTest, BeforeDialogCanStopTheClick)
{
    // The handler gets the flag by reference, and clearing it keeps the picker from being opened.
    struct Veto {
        void Before(TObject*, String&, bool& action) { action = false; }
    } veto;
    edit->OnBeforeDialog = TExecOpenDialogEvent(&veto, &Veto::Before);
    edit->SetText("abc");
    // Clicked directly, not through PressButton, whose queued step waits for a picker that must
    // not appear here.
    driver::Click(edit->Button());
    EXPECT_EQ(PathDialogForm, nullptr);
    EXPECT_EQ(edit->Text(), "abc");
}

// The platform's flat-bar routine, recording the windows it is given.
std::vector<HWND> flatBarWindows;
// The hook is a plain function pointer and cannot carry state, so the windows are noted in a
// variable at namespace scope. The result 1 reports success, as the platform's routine does.
int __stdcall RecordFlatBars(HWND wnd)
{
    flatBarWindows.push_back(wnd);
    return 1;
}

// Without a skin the picker's tree has the platform's flat scroll bars from
// the moment it is shown, though its window is made only then.
TEST_F(DirectoryEditTest, ThePickersUnskinnedTreeGetsFlatScrollBarsWhenShown)
{
    const TFlatSBProc platform = InitializeFlatSBProc;
    // Restores the routine on every way out, including the early return of a failed ASSERT;
    // otherwise later tests would go on recording.
    TScopeExit restore([platform] { InitializeFlatSBProc = platform; });
    InitializeFlatSBProc = &RecordFlatBars;
    // The list outlives a single test, so it starts empty here.
    flatBarWindows.clear();
    HWND tree = nullptr;
    std::vector<HWND> seenOnShow;
    PressButton([&](TPathDialogForm* picker) {
        // The step runs only once the picker is visible. The list is copied before Cancel, so it
        // holds just the windows given flat bars up to this moment.
        tree = picker->sShellTreeView1->Handle();
        seenOnShow = flatBarWindows;
        return Cancel(picker);
    });
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(std::find(seenOnShow.begin(), seenOnShow.end(), tree), seenOnShow.end())
        << "the shown picker's tree was given flat bars";
}

TEST_F(DirectoryEditTest, NoChangeDirDecidesWhetherTheCurrentDirectoryFollows)
{
    const String start = ExcludeTrailingPathDelimiter(dir_);
    for (bool noChange : {true, false}) {
        // Each round starts from the same directory, so the second does not depend on what the
        // first left behind.
        SetCurrentDir(savedDir);
        edit->SetNoChangeDir(noChange);
        edit->SetText(start);
        PressButton(&Cancel);
        const String expected = noChange ? savedDir : start;
        // Trailing backslashes are stripped on both sides, so only the directories themselves are
        // compared.
        EXPECT_TRUE(AnsiSameText(ExcludeTrailingPathDelimiter(currentDirInDialog),
                                 ExcludeTrailingPathDelimiter(expected)))
            << "NoChangeDir " << noChange << ": " << currentDirInDialog;
        // The directory is not put back when the picker closes: with NoChangeDir off it stays at
        // the start folder even after Cancel.
        EXPECT_TRUE(AnsiSameText(ExcludeTrailingPathDelimiter(GetCurrentDir()), ExcludeTrailingPathDelimiter(expected)))
            << "NoChangeDir " << noChange << " after the chooser: " << GetCurrentDir();
    }
}

TEST_F(DirectoryEditTest, AFolderCreatedAndNamedInThePickerExistsOnDisk)
{
    // With the names ending in 1 and 2 taken, the picker has to go on to "New folder3".
    ASSERT_TRUE(CreateDir(Path("New folder1")));
    ASSERT_TRUE(CreateDir(Path("New folder2")));
    edit->SetText(ExcludeTrailingPathDelimiter(dir_));
    changes.count = 0;
    int step = 0;
    bool editingAfterCreate = false, stayedOpen = false;
    String createdPath;
    PressButton([&](TPathDialogForm* picker) {
        TsShellTreeView* tree = picker->sShellTreeView1;
        // One stage per call: returning false keeps the picker open and lets its message loop run
        // before the next stage.
        switch (step++) {
        case 0:
            Press(picker->sBitBtn3);
            editingAfterCreate = tree->IsEditing();
            // Taken before the label is committed, so it is the path under the suggested name.
            createdPath = tree->Path();
            // The tree view hands out its label editor only while a label is being edited; writing
            // to that window stands for typing the name.
            if (HWND label = reinterpret_cast<HWND>(SendMessageA(tree->Handle(), TVM_GETEDITCONTROL, 0, 0)))
                SetWindowTextA(label, "Отчёты 2024");
            return false;
        case 1:
            // The first OK only commits the label. It is reached as a dialog
            // key reaches the default button, with the label still open:
            // BM_CLICK would move the focus to the button first, and the
            // label, losing it, commits itself as under a mouse click.
            picker->sBitBtn1->Click();
            stayedOpen = picker->ModalResult() == mrNone && !tree->IsEditing();
            return false;
        default:
            // With the label already committed, this second OK closes the picker and passes the
            // path on.
            return Press(picker->sBitBtn1);
        }
    });
    EXPECT_TRUE(editingAfterCreate) << "the new folder's label opens for its name";
    EXPECT_TRUE(AnsiSameText(createdPath, Path("New folder3"))) << createdPath;
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(DirectoryExists(Path("Отчёты 2024")));
    EXPECT_FALSE(DirectoryExists(Path("New folder3")));
    EXPECT_TRUE(AnsiSameText(edit->Text(), Path("Отчёты 2024"))) << edit->Text();
    // Creating and renaming happen inside the picker; the edit changes once, when it takes over
    // the result.
    EXPECT_EQ(changes.count, 1);
}

TEST(CheckBoxTest, ReadOnlyKeepsTheStateAgainstClicks)
{
    // There is no fixture here, so the form is made and freed by the test itself.
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* box = new TsCheckBox(form);
    box->SetParent(form);
    form->Show();
    for (bool readOnly : {false, true}) {
        box->SetReadOnly(readOnly);
        box->SetChecked(true);
        SendMessageA(box->Handle(), BM_CLICK, 0, 0);
        // The click would turn true into false. A writable box ends up unchecked and a read-only
        // one stays checked, so the expected state equals the readOnly flag.
        EXPECT_EQ(box->Checked(), readOnly) << "read-only " << readOnly;
    }
    // The box is still read-only from the last round, so this shows that the lock holds against
    // clicks but not against code.
    box->SetChecked(false);
    EXPECT_FALSE(box->Checked()) << "code still sets the state";
    form->Free();
}

} // namespace
