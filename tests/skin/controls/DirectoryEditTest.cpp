#include <gtest/gtest.h>

#include "classlib/core/Filer.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sTooledit.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

#include <shlobj.h>

namespace {

struct ChangeCounter {
    int count = 0;
    void Changed(TObject*) { ++count; }
};

// A shown form holding one directory edit.
class DirectoryEditTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 500, 200);
        edit = new TsDirectoryEdit(form);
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
        SetCurrentDir(savedDir);
        form->Free();
        FileTestFolder::TearDown();
    }

    // Presses the edit's button; from the chooser's message loop, act runs
    // with the chooser's window once it is up.
    void PressButton(std::function<void(HWND)> act)
    {
        driver::Until([&, act] {
            HWND dlg = driver::FindThreadWindow("#32770");
            if (!dlg)
                return false;
            chooserCaption = driver::WindowText(dlg);
            currentDirInDialog = GetCurrentDir();
            act(dlg);
            return true;
        });
        SendMessageA(edit->ButtonHandle(), BM_CLICK, 0, 0);
    }

    static void Cancel(HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }

    TForm* form = nullptr;
    TsDirectoryEdit* edit = nullptr;
    ChangeCounter changes;
    String savedDir;
    String chooserCaption;
    String currentDirInDialog;
};

TEST_F(DirectoryEditTest, WritingTheTextFiresOnChangeOncePerChange)
{
    edit->SetText("C:\\Данные");
    edit->SetText("C:\\Данные");
    EXPECT_EQ(changes.count, 1) << "the same text again is no change";
    EXPECT_EQ(edit->Text(), "C:\\Данные");
    EXPECT_EQ(driver::WindowText(edit->Handle()), "C:\\Данные");
    EXPECT_EQ(edit->MaxLength(), 255);
}

TEST_F(DirectoryEditTest, ButtonSitsInsideTheRightEdge)
{
    RECT client{}, button{};
    GetClientRect(edit->Handle(), &client);
    GetWindowRect(edit->ButtonHandle(), &button);
    MapWindowPoints(nullptr, edit->Handle(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.right, client.right);
    EXPECT_EQ(button.top, 0);
    EXPECT_EQ(button.bottom, client.bottom);
    EXPECT_GT(button.left, client.right / 2);
}

struct LayoutCase {
    TsCaptionLayout layout;
    int indent;
    // Expected label origin from the edit (10, 60, 300 x 21) and the
    // label's own size.
    std::function<TPoint(int w, int h)> expected;
};

TEST_F(DirectoryEditTest, BoundLabelIsPlacedByItsLayout)
{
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
    for (const LayoutCase& c : cases) {
        edit->BoundLabel()->SetLayout(c.layout);
        edit->BoundLabel()->SetIndent(c.indent);
        TPoint want = c.expected(label->Width(), label->Height());
        EXPECT_EQ(label->Left(), want.X) << "layout " << c.layout << " indent " << c.indent;
        EXPECT_EQ(label->Top(), want.Y) << "layout " << c.layout << " indent " << c.indent;
    }
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetIndent(0);
    edit->SetBounds(40, 120, 300, 21);
    EXPECT_EQ(label->Left(), 40) << "the label follows the edit";
    EXPECT_EQ(label->Top(), 120 - label->Height());
    edit->Hide();
    EXPECT_FALSE(label->Visible());
    edit->Show();
    EXPECT_TRUE(label->Visible());
    edit->BoundLabel()->SetActive(false);
    EXPECT_EQ(edit->BoundLabel()->Label(), nullptr);
}

TEST_F(DirectoryEditTest, FormTextBuildsTheEditWithItsLabel)
{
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
    auto* read = static_cast<TForm*>(ReadComponentText(AnsiToUtf8(text), new TForm(Application)));
    auto* dir = dynamic_cast<TsDirectoryEdit*>(read->FindComponent("Dir1"));
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(dir->NoChangeDir());
    EXPECT_EQ(dir->Root(), "rfMyComputer");
    ASSERT_NE(dir->BoundLabel()->Label(), nullptr);
    EXPECT_EQ(dir->BoundLabel()->Label()->Caption(), "Каталог");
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
        changes.count = 0;
        PressButton(&Cancel);
        EXPECT_EQ(chooserCaption, "Select directory");
        EXPECT_EQ(edit->Text(), text);
        EXPECT_EQ(changes.count, 0);
    }
}

TEST_F(DirectoryEditTest, FolderChosenWithOkBecomesTheText)
{
    const String target = Path("Пачки");
    ASSERT_TRUE(CreateDir(target));
    edit->SetText(ExcludeTrailingPathDelimiter(dir_));
    changes.count = 0;
    // The chooser selects its start folder once it is initialised, which a
    // loaded machine may deliver after the first tick: confirm only when the
    // tree shows the folder chosen here. Under load the chooser may also have
    // listed the start folder's children in a way a selection by path does not
    // find: the child is then picked in the tree itself, as a user would.
    const WideString wide = StringToWide(target);
    const WideString targetName = StringToWide(ExtractFileName(target));
    const WideString startName = StringToWide(ExtractFileName(ExcludeTrailingPathDelimiter(dir_)));
    auto itemText = [](HWND tree, HTREEITEM handle) {
        wchar_t name[MAX_PATH] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = handle;
        item.pszText = name;
        item.cchTextMax = MAX_PATH;
        if (!handle || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            return WideString();
        return WideString(name);
    };
    driver::Until([&] {
        HWND dlg = driver::FindThreadWindow("#32770");
        if (!dlg)
            return false;
        HWND tree = FindWindowExA(dlg, nullptr, "SysTreeView32", nullptr);
        if (tree) {
            auto caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            const WideString shown = itemText(tree, caret);
            if (shown == targetName) {
                PostMessageA(dlg, WM_COMMAND, IDOK, 0);
                return true;
            }
            if (shown == startName) {
                SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(caret));
                for (auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                           reinterpret_cast<LPARAM>(caret)));
                     child; child = reinterpret_cast<HTREEITEM>(
                                SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child))))
                    if (itemText(tree, child) == targetName) {
                        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
                        return false; // confirmed on the next tick, once the caret shows it
                    }
            }
        }
        SendMessageW(dlg, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
        return false;
    });
    SendMessageA(edit->ButtonHandle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(AnsiSameText(edit->Text(), target)) << edit->Text();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(edit->InitialDir(), edit->Text()) << "a confirmed folder becomes the next start";
}

TEST_F(DirectoryEditTest, BeforeDialogCanStopTheClick)
{
    struct Veto {
        void Before(TObject*, String&, bool& action) { action = false; }
    } veto;
    edit->OnBeforeDialog = TExecOpenDialogEvent(&veto, &Veto::Before);
    edit->SetText("abc");
    SendMessageA(edit->ButtonHandle(), BM_CLICK, 0, 0);
    EXPECT_EQ(driver::FindThreadWindow("#32770"), nullptr);
    EXPECT_EQ(edit->Text(), "abc");
}

TEST_F(DirectoryEditTest, NoChangeDirDecidesWhetherTheCurrentDirectoryFollows)
{
    const String start = ExcludeTrailingPathDelimiter(dir_);
    for (bool noChange : {true, false}) {
        SetCurrentDir(savedDir);
        edit->SetNoChangeDir(noChange);
        edit->SetText(start);
        PressButton(&Cancel);
        const String expected = noChange ? savedDir : start;
        EXPECT_TRUE(AnsiSameText(ExcludeTrailingPathDelimiter(currentDirInDialog),
                                 ExcludeTrailingPathDelimiter(expected)))
            << "NoChangeDir " << noChange << ": " << currentDirInDialog;
        EXPECT_TRUE(AnsiSameText(ExcludeTrailingPathDelimiter(GetCurrentDir()), ExcludeTrailingPathDelimiter(expected)))
            << "NoChangeDir " << noChange << " after the chooser: " << GetCurrentDir();
    }
}

TEST(CheckBoxTest, ReadOnlyKeepsTheStateAgainstClicks)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* box = new TsCheckBox(form);
    box->SetParent(form);
    form->Show();
    for (bool readOnly : {false, true}) {
        box->SetReadOnly(readOnly);
        box->SetChecked(true);
        SendMessageA(box->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(box->Checked(), readOnly) << "read-only " << readOnly;
    }
    box->SetChecked(false);
    EXPECT_FALSE(box->Checked()) << "code still sets the state";
    form->Free();
}

} // namespace
