/*
 * Tests of the main form, run against a real form with real windows, message boxes and files. The
 * fixture builds the form and points it at a settings file in the test folder. Most tests that
 * touch settings prepare that file first and then show the form, because activation is the moment
 * at which the stored paths reach the two directory edits. Closing the form, or the end-of-session
 * query, writes them back. The later tests leave the window hidden and call the form's folder
 * walk, mask matching and XML parse handlers directly, then look at the public state those leave
 * behind, such as RegNoms, Slots, TagDepth and UnreadPacks.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <vector>

#include "app/Unit1.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sTooledit.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

// The main form built from its form text, its settings file in a fresh folder.
class MainFormTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        // The base comes first because ini is a path inside the folder it prepares.
        FileTestFolder::SetUp();
        ini = Path("XMLTsavmiron.ini");
        form = TCustomForm::Create<TForm1>(Application);
        // This only names the file. Nothing is read from it yet, so a test can still write the
        // file, or name another one, before it calls Activate.
        form->SetSettingsFileName(StringToWide(ini));
    }
    void TearDown() override
    {
        // The form goes before its folder does. Close only hides the form and leaves the object
        // alive, so this call is also right after a test that closed it.
        form->Free();
        FileTestFolder::TearDown();
    }

    // Shows the form and pumps messages until it is active, by which time the stored paths are in
    // the edits. A failed wait returns from this helper only, not from the test that called it.
    void Activate()
    {
        form->Show();
        ASSERT_TRUE(driver::PumpUntil([&] { return form->Active(); })) << "the form never became active";
    }

    // Runs action, which is to raise the class library's message dialog;
    // returns the dialog's text after pressing its OK button.
    String MessageOf(const std::function<void()>& action)
    {
        String text;
        // The watcher is set up before action runs, because a modal dialog keeps action from
        // returning until someone presses its button. It answers false until the dialog's window
        // exists, so it is asked again, and true once it has pressed OK.
        driver::Until([&] {
            HWND wnd = driver::FindThreadWindow("TMessageForm");
            if (!wnd)
                return false;
            auto* dlg = dynamic_cast<TCustomForm*>(FindControl(wnd));
            // The text is taken before the click, since the click ends the dialog that owns the
            // label.
            text = static_cast<TLabel*>(dlg->FindComponent("Message"))->Caption();
            SendMessageA(static_cast<TButton*>(dlg->FindComponent("OK"))->Handle(), BM_CLICK, 0, 0);
            return true;
        });
        action();
        return text;
    }

    // SendMessage returns only after the button's click has been handled, so a test can check the
    // outcome of a stopped run on the next line.
    void ClickRun() { SendMessageA(form->Button2->Handle(), BM_CLICK, 0, 0); }

    // Opens the file afresh on each call, so the answer comes from the disk and not from the form.
    // The default differs from an empty string, which keeps a missing key apart from a key with an
    // empty value.
    String ReadSetting(const char* key) { return TIniFile(ini).ReadString(kSettingsSection, key, "<нет>"); }

    // Created with Application as its owner, but freed by TearDown after each test.
    TForm1* form = nullptr;
    String ini;
};

TEST_F(MainFormTest, FormTextGivesTheLayoutAndSettings)
{
    EXPECT_EQ(form->ClientWidth(), 709);
    EXPECT_EQ(form->ClientHeight(), 565);
    EXPECT_EQ(form->BorderStyle(), bsSingle);
    EXPECT_EQ(form->BorderIcons(), (TBorderIcons{biSystemMenu, biMinimize}));
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_EQ(form->Menu(), form->MainMenu1);
    // The caption is read through this pointer on the next line, so a missing label has to stop
    // the test here.
    ASSERT_NE(form->sDirectoryEdit2->BoundLabel()->Label(), nullptr);
    EXPECT_EQ(form->sDirectoryEdit2->BoundLabel()->Label()->Caption(),
              "Каталог с пачками за предшествующие отчётные периоды");
    EXPECT_EQ(form->sDirectoryEdit1->BoundLabel()->Label()->Caption(), "Проверяемый каталог");
    for (TsDirectoryEdit* edit : {form->sDirectoryEdit1, form->sDirectoryEdit2}) {
        EXPECT_EQ(edit->MaxLength(), 255);
        EXPECT_TRUE(edit->NoChangeDir());
        EXPECT_EQ(edit->Root(), "rfMyComputer");
        EXPECT_LT(edit->BoundLabel()->Label()->Top(), edit->Top()) << "label above the edit";
    }
    for (TsCheckBox* box : {form->sCheckBox1, form->sCheckBox2}) {
        EXPECT_EQ(box->Caption(), "с учётом подкаталогов");
        EXPECT_TRUE(box->Checked());
        // Left plus Width is the right edge of the edit, so both check boxes must start beyond it.
        EXPECT_GT(box->Left(), form->sDirectoryEdit1->Left() + form->sDirectoryEdit1->Width());
    }
    EXPECT_EQ(form->Button2->Caption(), "Сверить");
    EXPECT_TRUE(form->Button2->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_EQ(form->CheckBox1->Caption(), "выводить только переплаты");
    EXPECT_TRUE(form->CheckBox1->Checked());
    // The width equals the client width checked above. With AutoSize off, the label keeps it
    // whatever its caption is.
    EXPECT_EQ(form->Label2->Width(), 709);
    EXPECT_FALSE(form->Label2->AutoSize());
    EXPECT_TRUE(form->Memo1->ReadOnly());
    EXPECT_EQ(form->Memo1->Font()->Name(), "Courier");
    EXPECT_EQ(form->Memo1->ScrollBars(), ssVertical);
    const struct {
        TButton* button;
        const char* caption;
    } buttons[] = {{form->Button4, "Итоги"}, {form->Button1, "Сохранить"}, {form->Button3, "Открыть"}};
    // The three buttons that deal with a run's results start disabled and sit below the memo's
    // bottom edge.
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_FALSE(b.button->Enabled()) << b.caption;
        EXPECT_GT(b.button->Top(), form->Memo1->Top() + form->Memo1->Height());
    }
    EXPECT_LT(form->Button4->Left(), form->Button1->Left());
    EXPECT_EQ(form->ProgressBar1->Align(), alBottom);
    EXPECT_EQ(form->ProgressBar1->Step(), 1);
    // Top plus Height equals the client height of 565, so the bar ends exactly at the form's lower
    // edge.
    EXPECT_EQ(form->ProgressBar1->Top() + form->ProgressBar1->Height(), 565);
    EXPECT_EQ(form->N1->Caption(), "Инструкция");
    EXPECT_EQ(form->L1->Caption(), "Обратная связь");
    EXPECT_EQ(form->sSaveDialog1->FileName(), ".\\sverka.txt");
    EXPECT_EQ(form->sSaveDialog1->InitialDir(), ".");
    EXPECT_EQ(form->sSaveDialog1->Options(), (TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofEnableSizing}));
    ASSERT_NE(form->BadNums, nullptr) << "the lists are made with the form";
    EXPECT_TRUE(form->BadNums->Sorted());
    EXPECT_NE(form->GoodNums, nullptr);
    EXPECT_NE(form->OutLines, nullptr);
    EXPECT_NE(form->PersonLines, nullptr);
}

// The form owns its three reports; their value events are the form's own
// handlers, which answer "element" (in any case) with the current row's line.
TEST_F(MainFormTest, ReportsAreTheFormsOwnAndAskItForTheirLines)
{
    // A null rows means that the report has no data set at all, which the loop then checks by
    // count.
    struct ReportCase {
        TqvbReport* report;
        TqvbUserDataSet* rows;
        void (TForm1::*handler)(const String&, Variant&);
    };
    // The second report shares the first one's handler, while the third has its own.
    for (const ReportCase& c : {ReportCase{form->qvbReport1, form->qvbUserDataSet1, &TForm1::qvbReport1GetValue},
                                ReportCase{form->qvbReport2, nullptr, &TForm1::qvbReport1GetValue},
                                ReportCase{form->qvbReport3, form->qvbUserDataSet2, &TForm1::qvbReport3GetValue}}) {
        ASSERT_NE(c.report, nullptr);
        EXPECT_EQ(c.report->Owner(), form) << c.report->Name();
        // The events are equal only if both the object and the method agree, so a handler bound to
        // another form would fail here.
        EXPECT_TRUE(c.report->OnGetValue == TqvbGetValueEvent(form, c.handler)) << c.report->Name();
        if (c.rows)
            EXPECT_EQ(c.report->DataSets()->GetItem(0)->DataSet(), c.rows) << c.report->Name();
        else
            EXPECT_EQ(c.report->DataSets()->Count(), 0);
    }
    EXPECT_EQ(form->qvbUserDataSet2->UserName(), "itogi");

    form->OutLines->Add("Рег.№ 087-001-000001");
    form->OutLines->Add("  2010 г. 1 кв.     100,00 !ПЕРЕПЛАТА!");
    form->qvbUserDataSet1->SetRangeEnd(reCount);
    // The range gives the report one row per line. With the two lines added above, the rows are
    // numbered 0 and 1.
    form->qvbUserDataSet1->SetRangeEndCount(form->OutLines->Count());
    form->qvbReport1->EngineOptions()->NewSilentMode = simReThrow;
    ASSERT_TRUE(form->qvbReport1->GeneratePages(true)) << form->qvbReport1->ErrorList()->Text();
    auto* pages = static_cast<TqvbPreviewPages*>(form->qvbReport1->PreviewPages());
    // Both lines must fit on one page, since only page 0 is searched for texts below.
    ASSERT_EQ(pages->GetPageCount(), 1);
    std::vector<String> texts;
    for (TqvbComponent* c : pages->LoadPage(0)->GetAllObjects())
        if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c))
            texts.push_back(TrimRight(WideToString(m->GetText())));
    EXPECT_EQ(texts, (std::vector<String>{form->OutLines->Strings(0), form->OutLines->Strings(1)}));

    // Past the last line, and for other names, the handler leaves the value alone.
    form->qvbUserDataSet1->SetRecNo(1);
    Variant value;
    // The name is given in capitals to show that case does not matter. Row 1 is the second line,
    // as rows count from 0.
    form->qvbReport1GetValue("ELEMENT", value);
    EXPECT_EQ(value.AsString(), form->OutLines->Strings(1));
    struct Unanswered {
        const char* name;
        int row;
    };
    // The first case has a valid row but a name the handler does not know. The second has the
    // right name but row 2, one past the last of two lines.
    for (const Unanswered& c : {Unanswered{"line", 0}, Unanswered{"element", 2}}) {
        // A fresh value of 7 for each case shows whether the handler wrote to it. An empty one
        // could not tell "left alone" from "cleared".
        Variant untouched = Variant(7);
        form->qvbUserDataSet1->SetRecNo(c.row);
        form->qvbReport1GetValue(c.name, untouched);
        EXPECT_EQ(untouched.AsInteger(), 7) << c.name << " at row " << c.row;
    }
}

TEST_F(MainFormTest, FirstStartWithoutSettingsShowsTheDefaultAndEnablesTheRun)
{
    // No settings file exists here, so both keys are missing and both edits get the default text.
    // That text is not empty, which is enough to enable the run button and give it the focus.
    // Whether the folder exists is checked only when the run starts.
    Activate();
    EXPECT_EQ(form->sDirectoryEdit2->Text(), "выберите папку");
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "выберите папку");
    EXPECT_TRUE(form->Button2->Enabled());
    EXPECT_EQ(GetFocus(), form->Button2->Handle());
}

TEST_F(MainFormTest, EmptyFolderUnderCheckKeepsTheRunDisabledUntilAFolderIsTyped)
{
    // The key 20x is present with an empty value, which is not the same as a missing key: the edit
    // stays empty instead of showing the default text.
    WriteFile("XMLTsavmiron.ini", "[Pathes]\r\n2010_1=C:\\Архив\r\n20x=\r\n");
    Activate();
    EXPECT_EQ(form->sDirectoryEdit2->Text(), "C:\\Архив");
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "");
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_NE(GetFocus(), form->Button2->Handle());
    // The text is set through the window rather than through SetText, and the button must follow
    // the change without another activation.
    SendMessageA(form->sDirectoryEdit1->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\Пачки"));
    EXPECT_TRUE(form->Button2->Enabled());
}

TEST_F(MainFormTest, ReactivationPutsTheStoredPathsBack)
{
    WriteFile("XMLTsavmiron.ini", "[Pathes]\r\n2010_1=C:\\Архив\r\n20x=C:\\Пачки\r\n");
    Activate();
    form->sDirectoryEdit2->SetText("C:\\Другой");
    form->sDirectoryEdit1->SetText("C:\\Третий");
    // A message box takes the activation and gives it back.
    MessageOf([] { ShowMessage("Пауза"); });
    // The stored paths return with the activation, so the edits are compared only once the form is
    // active again. Texts that were set but never saved are lost at this point.
    ASSERT_TRUE(driver::PumpUntil([&] { return form->Active(); }));
    EXPECT_EQ(form->sDirectoryEdit2->Text(), "C:\\Архив");
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "C:\\Пачки");
}

TEST_F(MainFormTest, CloseWritesBothTextsEvenWhenTheyAreNoFolders)
{
    // The path has 303 characters, more than the edits' MaxLength of 255 and more than a narrow
    // path may hold. It must still reach the file uncut. The literal 'д' is a single char only
    // while this source is compiled in a single-byte Cyrillic code page.
    const String longPath = "C:\\" + StringOfChar('д', 300);
    Activate();
    form->sDirectoryEdit2->SetText(longPath);
    form->sDirectoryEdit1->SetText("Z:\\нет\\такой папки");
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(ReadSetting(kEarlierDirKey), longPath);
    EXPECT_EQ(ReadSetting(kCheckDirKey), "Z:\\нет\\такой папки");
    EXPECT_EQ(form->OutLines, nullptr) << "the lists are freed on close";
    EXPECT_EQ(form->BadNums, nullptr);
}

// Logging off ends the program without closing its window: the folders typed
// since the start are written all the same.
TEST_F(MainFormTest, EndOfSessionWritesTheTypedFolders)
{
    Activate();
    form->sDirectoryEdit2->SetText("C:\\Архив\\2010");
    form->sDirectoryEdit1->SetText("D:\\Пачки за квартал");
    // A nonzero answer agrees to the end of the session. The settings are read back straight after
    // it, so they must be written during this query and not wait for WM_ENDSESSION.
    EXPECT_NE(SendMessageA(form->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0)
        << "the program lets the session end";
    EXPECT_EQ(ReadSetting(kEarlierDirKey), "C:\\Архив\\2010");
    EXPECT_EQ(ReadSetting(kCheckDirKey), "D:\\Пачки за квартал");

    // Another program refused the end of the session: this one goes on, with its lists.
    SendMessageA(form->Handle(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    // WM_ENDSESSION with FALSE means the session continues. The lists that a normal close frees
    // must therefore still be there, and BadNums must still be sorted.
    EXPECT_NE(form->PersonLines, nullptr);
    EXPECT_NE(form->OutLines, nullptr);
    EXPECT_NE(form->GoodNums, nullptr);
    ASSERT_NE(form->BadNums, nullptr);
    EXPECT_TRUE(form->BadNums->Sorted());
}

TEST_F(MainFormTest, UnusableSettingsFileGivesDefaultsAndAClearMessageOnClose)
{
    // A folder where the settings file should be: it can be neither read nor written.
    ASSERT_TRUE(CreateDir(ini));
    Activate();
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "выберите папку");
    String shown;
    // This message comes in a system dialog of class #32770, not in the class library's
    // TMessageForm, so MessageOf would not find it.
    driver::Until([&] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        char text[1024] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        shown = text;
        // Posted rather than sent, so that the watcher returns before the box acts on the button.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    form->Close();
    EXPECT_EQ(shown, "Unable to write to " + ini + ".");
    // The failed write stops the close before the form is hidden and before its lists are freed,
    // so the program can go on working.
    EXPECT_TRUE(form->Visible()) << "the close does not happen";
    EXPECT_NE(form->OutLines, nullptr) << "the lists stay";
}

// The program's folder may be named outside the code page or lie past the
// narrow 260 characters: the settings beside it are read and written all
// the same, the file's text staying in the code page.
struct SettingsFolderCase {
    const char* name;
    std::vector<WideString> folders; // nested below the test folder
};

class SettingsFolderTest : public MainFormTest, public testing::WithParamInterface<SettingsFolderCase> {};

TEST_P(SettingsFolderTest, SettingsAreReadAndWrittenInTheProgramsFolder)
{
    // Holds the folders in the order they were made, outermost first, for the cleanup to walk
    // backwards.
    std::vector<WideString> made;
    WideString folder = L"\\\\?\\" + StringToWide(ExcludeTrailingPathDelimiter(Path("")));
    for (const WideString& f : GetParam().folders) {
        folder += L"\\" + f;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        made.push_back(folder);
    }
    // substr(4) cuts off the four characters of the prefix. The form gets the plain path and has
    // to cope with its length by itself.
    const WideString file = folder.substr(4) + L"\\XMLTsavmiron.ini";
    // The file is deleted first and the folders from the innermost outwards, because
    // RemoveDirectoryW takes only empty ones. It runs when the test body is left, also after a
    // failed assertion further down.
    TScopeExit removeAll([&] {
        DeleteFileW((L"\\\\?\\" + file).c_str());
        for (auto f = made.rbegin(); f != made.rend(); ++f)
            RemoveDirectoryW(f->c_str());
    });
    auto writeAll = [&](const String& text) {
        HANDLE h = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // The call below needs its :: to reach the system function, as the fixture has a WriteFile
        // member that hides it.
        DWORD written = 0;
        ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    };
    // Returns the bytes as they are on disk, cut to the count that was read. A file that cannot be
    // opened gives an empty string, so the comparison fails instead of the helper.
    auto readAll = [&] {
        String text(4096, '\0');
        HANDLE h = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        DWORD read = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
            CloseHandle(h);
        }
        text.resize(read);
        return text;
    };
    writeAll("[Pathes]\r\n2010_1=C:\\Архив\r\n20x=C:\\Пачки\r\n");
    // Replaces the name given in SetUp, and must come before Activate, which reads the file.
    form->SetSettingsFileName(file);
    Activate();
    EXPECT_EQ(form->sDirectoryEdit2->Text(), "C:\\Архив");
    EXPECT_EQ(form->sDirectoryEdit1->Text(), "C:\\Пачки");
    form->sDirectoryEdit2->SetText("C:\\Другой");
    form->sDirectoryEdit1->SetText("D:\\Пачки за квартал");
    form->Close();
    EXPECT_FALSE(form->Visible()) << "the close is not refused";
    // The whole file is compared byte for byte, so the section, the order of the keys and the line
    // ends must survive the rewrite as well as the values.
    EXPECT_EQ(readAll(), "[Pathes]\r\n2010_1=C:\\Другой\r\n20x=D:\\Пачки за квартал\r\n")
        << "the text stays in the code page";
}

// Three nested names of 100 characters pass 260 together, while each stays below the 255 that a
// single name may have. The case names become part of the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(Folders, SettingsFolderTest,
                         testing::Values(SettingsFolderCase{"OutsideTheCodePage", {L"Ωμέγα 日本"}},
                                         SettingsFolderCase{"PastTheNarrowLimit",
                                                            {WideString(100, L'п'), WideString(100, L'д'),
                                                             WideString(100, L'к')}}),
                         [](const testing::TestParamInfo<SettingsFolderCase>& info) { return info.param.name; });

// The values are functions because the test folder is not known when the cases are listed. They
// are plain function pointers, so the lambdas must not capture anything. They append names
// directly, relying on dir ending with a delimiter.
struct FolderCase {
    const char* name;
    // Settings file values from the test folder; a null earlier leaves its key out.
    String (*earlier)(const String& dir);
    String (*check)(const String& dir);
    String (*message)(const String& dir);
    bool focusOnCheckEdit;
};

// At namespace scope, so that the lambdas below can use it without a capture.
const String kLongPath = "C:\\" + StringOfChar('x', 300);

// One run per case, each its own test: a driven message box belongs to one test.
class FolderCheckTest : public MainFormTest, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderCheckTest, StopsTheRunWithItsMessage)
{
    const FolderCase& c = GetParam();
    ASSERT_TRUE(CreateDir(Path("earlier")));
    ASSERT_TRUE(CreateDir(Path("check")));
    ASSERT_TRUE(CreateDir(Path("check\\sub")));
    // This name has 18 characters, but the number starts at the 20th, so it yields none. The file
    // lies in a sub-folder, which the run visits because the check box is on by default. Together
    // with the .txt file it makes the check folder hold files but no packs.
    WriteFile("check\\sub\\KVT-700-Y-2010.xml", "too short to hold a number");
    WriteFile("check\\KVT-700-Y-2010-ORG-11111111111111.txt", "not a pack");
    String text = "[Pathes]\r\n";
    // A null function writes no key, so the form falls back to its default text, and the message
    // then names "выберите папку" as the folder. A function that returns an empty string writes an
    // empty key, and the message has two spaces where the name would be.
    if (c.earlier)
        text += "2010_1=" + c.earlier(dir_) + "\r\n";
    text += "20x=" + c.check(dir_) + "\r\n";
    WriteFile("XMLTsavmiron.ini", text);
    Activate();
    // A run that stops here leaves an earlier run's report to be saved and
    // shown; only its totals, whose table a run empties, are given up.
    for (TButton* button : {form->Button4, form->Button1, form->Button3})
        button->SetEnabled(true);
    // A full bar is what a finished run leaves. It must still be full afterwards, which shows that
    // the run stopped before it touched the bar.
    form->ProgressBar1->SetPosition(form->ProgressBar1->Max());
    EXPECT_EQ(MessageOf([&] { ClickRun(); }), c.message(dir_));
    EXPECT_FALSE(form->Button4->Enabled());
    EXPECT_TRUE(form->Button1->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    EXPECT_EQ(form->ProgressBar1->Position(), form->ProgressBar1->Max());
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(form->RegNoms.empty());
    // Only the cases with two equal folders ask for this. After the message the focus must be in
    // the edit of the folder under check.
    if (c.focusOnCheckEdit) {
        EXPECT_EQ(GetFocus(), form->sDirectoryEdit1->Handle());
    }
}

// The cases with a bad earlier folder all name a check folder that exists, so their message can
// come only from the earlier one. CheckMissing turns this round. The pairs that are the same point
// to an existing folder, so that the run gets as far as comparing them.
INSTANTIATE_TEST_SUITE_P(
    Steps, FolderCheckTest,
    testing::Values(
        FolderCase{"EarlierUnset", nullptr, [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Директория выберите папку не существует"); }, false},
        FolderCase{"EarlierEmpty", [](const String&) { return String(); },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Директория  не существует"); }, false},
        FolderCase{"EarlierTooLong", [](const String&) { return kLongPath; },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return "Директория " + kLongPath + " не существует"; }, false},
        FolderCase{"CheckMissing", [](const String& d) { return d + "earlier"; },
                   [](const String& d) { return d + "нет"; },
                   [](const String& d) { return "Директория " + d + "нет не существует"; }, false},
        FolderCase{"BothTheSame", [](const String& d) { return d + "check"; },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Каталоги для сверки не должны совпадать"); }, true},
        // One folder written two ways is still one folder.
        FolderCase{"SameWithTrailingDelimiter", [](const String& d) { return d + "check\\"; },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Каталоги для сверки не должны совпадать"); }, true},
        FolderCase{"SameInOtherCase", [](const String& d) { return d + "CHECK"; },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Каталоги для сверки не должны совпадать"); }, true},
        FolderCase{"NoPacks", [](const String& d) { return d + "earlier"; },
                   [](const String& d) { return d + "check"; },
                   [](const String&) { return String("Нет файлов для сверки"); }, false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return String(info.param.name); });

TEST_F(MainFormTest, RegistrationNumbersAreCollectedOnceDepthFirst)
{
    // root: 111 again and a name too short; a: 222; a\b: 111; h (hidden): 444.
    for (const char* dir : {"root", "root\\a", "root\\a\\b", "root\\h"})
        ASSERT_TRUE(CreateDir(Path(dir)));
    ASSERT_EQ(FileSetAttr(Path("root\\h"), faHidden | faDirectory), 0);
    // "KVT-700-Y-2010-ORG-" takes 19 characters, so the number is the 14 characters from the 20th
    // on, here 11111111111111.
    WriteFile("root\\KVT-700-Y-2010-ORG-11111111111111-DCK-1.xml", "");
    WriteFile("root\\KVT-700-Y-2010.xml", "");
    WriteFile("root\\other.xml", "");
    WriteFile("root\\a\\KVT-700-Y-2010-ORG-22222222222222-DCK-1.xml", "");
    WriteFile("root\\a\\b\\kvt-700-y-2011-org-11111111111111-dck-2.XML", "");
    WriteFile("root\\h\\KVT-700-Y-2010-ORG-44444444444444-DCK-1.xml", "");
    // Only 11 characters follow the 19th, so the field is shorter than 14 and is taken as it
    // stands, extension included: "5555555.xml".
    WriteFile("root\\KVT-700-Y-2012-ORG-5555555.xml", "");
    TStringList masks;
    masks.Add("KVT-700-Y-*.xml");

    // The walk reaches a\b first and takes 111, then a with 222, and root last. There 111 is
    // already known, so root adds only "5555555.xml".
    form->CollectRegNumbers(Path("root"), &masks, true);
    EXPECT_EQ(form->RegNoms, (TRegNoms{"11111111111111", "22222222222222", "5555555.xml"}))
        << "deepest folder first, each number once, hidden folders skipped";

    // Cleared so that the next result shows what that call found by itself.
    form->RegNoms.clear();
    form->CollectRegNumbers(Path("root"), &masks, false);
    EXPECT_EQ(form->RegNoms.size(), 2u) << "without sub-folders only the folder's own files";

    form->RegNoms.clear();
    masks.Clear();
    masks.Add("KVT-700-Y-2012-*.xml");
    masks.Add("KVT-700-Y-2010-*.xml");
    form->CollectRegNumbers(Path("root"), &masks, false);
    EXPECT_EQ(form->RegNoms, (TRegNoms{"5555555.xml", "11111111111111"})) << "masks in list order";
}

// A folder is listed once and the masks are matched by the program: each
// mask takes the names the system's own search takes for it, in its order.
TEST_F(MainFormTest, MasksTakeWhatTheSystemSearchTakes)
{
    ASSERT_TRUE(CreateDir(Path("m")));
    // The number field (20th character on) tells the files apart.
    const char* const names[] = {
        "KVT-700-Y-2010-ORG-11111111111111-DCK-1.xml", "kvt-700-y-2011-org-22222222222222-dck-2.XML",
        "KVT-700-Y-201-ORG-333333333333333-DCK-3.xml", "KVT-700-Y-20100-ORG-4444444444444-DCK-4.xml",
        "KVT-700-Y-2010-ORG-55555555555555.xml.bak",   "KVT-700-Y-2010-ORG-66666666666666-Ёж.xml",
        "KVT-700-Y-2010-ORG-77777777777777",
    };
    // A year of three or five digits moves the number by one place, yet the text from the 20th
    // character on still differs from file to file. RegNoms keeps each number once, so two files
    // with equal fields would look like a missed match.
    for (const char* name : names)
        WriteFile(String("m\\") + name, "");
    const char* const masks[] = {
        "KVT-700-Y-\?\?\?\?-ORG-*.xml", "kvt-700-y-2010-org-1111111111111?*.XML", "*.xml", "*-ёж.xml",
        "KVT-700-Y-\?\?\?\?-ORG-*",     "KVT-700-Y-*-DCK-?.xml",                  "*1*1*.x?l", "KVT*7",
    };
    for (const char* mask : masks) {
        TRegNoms bySystem;
        TSearchRec rec;
        // FindFirst and FindNext return 0 as long as there is a match. Copy counts from 1, so it
        // takes characters 20 to 33, the same field that the form collects.
        for (int r = FindFirst(Path("m\\") + mask, faAnyFile, rec); r == 0; r = FindNext(rec))
            bySystem.push_back(Copy(rec.Name, 20, 14));
        FindClose(rec);
        TStringList list;
        list.Add(mask);
        form->RegNoms.clear();
        form->CollectRegNumbers(Path("m"), &list, false);
        // Both lists are sorted, so this test compares which files a mask takes and not the order
        // in which they come.
        std::sort(bySystem.begin(), bySystem.end());
        std::sort(form->RegNoms.begin(), form->RegNoms.end());
        EXPECT_EQ(form->RegNoms, bySystem) << mask;
    }
}

// The stack of open element names holds 31; deeper elements are counted,
// their texts ignored, and the names below them come back when they end.
TEST_F(MainFormTest, TagStackStaysWithinItsPlaces)
{
    // Of the 40 starts, 31 are kept on the stack and 9 are only counted.
    for (int i = 0; i < 40; ++i)
        form->ZVXMLDocumentParseStartElement(form, i == 0 ? "ОтчетныйПериод" : "Квартал", nullptr);
    EXPECT_EQ(form->TagDepth, 31);
    form->ZVXMLDocumentParseText(form, "9");
    EXPECT_EQ(form->Slots[7], "") << "a text deeper than the stack has no known element";
    // The first 9 of these 39 ends belong to the elements that were only counted. The other 30
    // take the stack from 31 down to 1, which leaves "ОтчетныйПериод" open. Without that count the
    // stack would be empty too early, and the text "3" below would miss its slot.
    for (int i = 0; i < 39; ++i)
        form->ZVXMLDocumentParseEndElement(form, "Квартал");
    EXPECT_EQ(form->TagDepth, 1);
    form->ZVXMLDocumentParseStartElement(form, "Квартал", nullptr);
    form->ZVXMLDocumentParseText(form, "3");
    EXPECT_EQ(form->Slots[7], "3");
    // Two elements are open here, so three of the five ends have nothing to close and must not
    // take the depth below 0.
    for (int i = 0; i < 5; ++i)
        form->ZVXMLDocumentParseEndElement(form, "Квартал");
    EXPECT_EQ(form->TagDepth, 0) << "more ends than starts leave the stack empty";
}

// Texts land in the slot of their element, some only under their parent;
// the insurance number's 12th character becomes a blank.
TEST_F(MainFormTest, TextsLandInTheSlotOfTheirElement)
{
    // An empty parent means the element stands alone. A slot of -1 means that no slot may take the
    // text.
    struct Case {
        const char* parent;
        const char* element;
        const char* text;
        int slot;
        const char* stored;
    };
    // Parents must match as whole names, so "ОтчетныйПериодX" gives nothing, and neither does the
    // pair in reverse order. In "123-456-789-01" the 12th character is the second-last hyphen's
    // successor group mark before "01", and it turns into a blank. A number shorter than 12
    // characters gets a blank at its end, so "12345" becomes "12345 " and an empty text becomes a
    // single blank.
    const Case cases[] = {
        {"ФИО", "Фамилия", "Петров", 1, "Петров"},
        {"", "РегистрационныйНомер", "073-001-000001", 5, "073-001-000001"},
        {"ОтчетныйПериод", "Год", "2010", 8, "2010"},
        {"КорректируемыйОтчетныйПериод", "Год", "2009", 14, "2009"},
        {"СуммаВзносовНаНакопительную", "Уплачено", "1.50", 12, "1.50"},
        {"СуммаВзносовНаСтраховую", "Начислено", "7.00", 9, "7.00"},
        {"ОтчетныйПериодX", "Год", "2011", -1, ""},
        {"Год", "ОтчетныйПериод", "2012", -1, ""},
        {"ДругойНомер", "СтраховойНомер", "123-456-789-01", 0, "123-456-789 01"},
        {"", "СтраховойНомер", "123-456-789-0123", 0, "123-456-789 0123"},
        {"", "СтраховойНомер", "123-456-789-", 0, "123-456-789 "},
        {"", "СтраховойНомер", "12345", 0, "12345 "},
        {"", "СтраховойНомер", "", 0, " "},
    };
    for (const Case& c : cases) {
        // The slots keep their texts from one element to the next, so they are emptied here. The
        // loop below then compares all of them, which also catches a text that landed in a second
        // slot.
        for (String& slot : form->Slots)
            slot.clear();
        if (*c.parent)
            form->ZVXMLDocumentParseStartElement(form, c.parent, nullptr);
        form->ZVXMLDocumentParseStartElement(form, c.element, nullptr);
        form->ZVXMLDocumentParseText(form, c.text);
        for (int i = 0; i < static_cast<int>(std::size(form->Slots)); ++i)
            EXPECT_EQ(form->Slots[i], i == c.slot ? String(c.stored) : String())
                << c.parent << "/" << c.element << " slot " << i;
        form->ZVXMLDocumentParseEndElement(form, c.element);
        if (*c.parent)
            form->ZVXMLDocumentParseEndElement(form, c.parent);
        EXPECT_EQ(form->TagDepth, 0);
    }
}

// The label shows the path of the first pack; a pack that is no XML is
// skipped and listed with where its markup breaks.
TEST_F(MainFormTest, LabelShowsThePathOfTheFirstPack)
{
    // The attribute value has no quotes, which breaks the markup on the first line.
    WriteFile("KVT-700-Y-2010-ORG-none.xml", "<Пачка b=1/>");
    // The mask below ends in .xml* and so takes this name too. It must be dropped for its
    // extension, neither counted nor listed as unread.
    WriteFile("KVT-700-Y-2010-ORG-none.xmlx", "не пачка");
    TStringList masks;
    masks.Add("KVT-700-Y-*.xml*");
    form->ScanFolderForPacks(ExcludeTrailingPathDelimiter(Path("")), &masks, false);
    EXPECT_EQ(form->Label2->Caption(), Path("KVT-700-Y-2010-ORG-none.xml"));
    // The broken pack is counted even though it could not be read.
    EXPECT_EQ(form->FileCount, 1) << "only names ending in .XML are packs";
    ASSERT_EQ(form->UnreadPacks.size(), 1u);
    EXPECT_EQ(form->UnreadPacks[0].Path, Path("KVT-700-Y-2010-ORG-none.xml"));
    // rfind with position 0 can match only at the start, so this checks how the reason begins and
    // leaves the column open.
    EXPECT_EQ(form->UnreadPacks[0].Reason.rfind("ошибка в разметке XML (строка 1, столбец ", 0), 0u)
        << form->UnreadPacks[0].Reason;
    EXPECT_FALSE(form->UnreadPacks[0].Partly);
}

} // namespace
