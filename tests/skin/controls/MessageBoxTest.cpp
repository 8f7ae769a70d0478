// The skin library's message box (each dialog type and button set, answered
// by the test through the real system box) and its save dialog (the system's
// file dialog driven by the test).
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sDialogs.h"
#include "skin/engine/sUtils.h"
#include "skin/subclass/vxSBUtils.h"
#include "tests/skin/controls/DemoSkinSession.h"
#include "tests/classlib/controls/Driver.h"

namespace {

// The system box's icon control; hidden or empty when the box has no icon.
constexpr int MessageBoxIconId = 0x440;

// Filled by the polling step while the box is still open, because its window and the two position
// globals can't be read that way once the call returns. x and y start at -2, which differs from
// the -1 the globals hold outside a call, so a box that was never seen can't pass for one with no
// position.
struct SeenBox {
    String caption;
    String text;
    std::vector<int> buttons;
    bool icon = false;
    int x = -2, y = -2;
    bool ownerDisabled = false;
};

// Reads the box the moment it shows, then presses `answer`.
void AnswerBox(SeenBox& seen, int answer, HWND watched = nullptr)
{
    // Only registers the step and returns, so it has to come before the call that opens the box:
    // that call blocks until the box is answered. False means poll again, true means finished.
    // `seen` is held by reference and must outlive the box.
    driver::Until([&seen, answer, watched] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        seen.caption = driver::WindowText(box);
        char text[512] = {};
        // 0xFFFF is the id the system box gives its message text. The buffer cuts a text longer
        // than 511 bytes.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        seen.text = text;
        // The order of this list, not the order on screen, decides the order in `buttons`. That is
        // why a Yes, No, Cancel box is expected as {IDCANCEL, IDYES, IDNO}.
        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDHELP})
            if (HWND b = GetDlgItem(box, id); b && IsWindowVisible(b))
                seen.buttons.push_back(id);
        HWND icon = GetDlgItem(box, MessageBoxIconId);
        seen.icon = icon && IsWindowVisible(icon) && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
        // Read here because both globals are back at -1 after the call.
        seen.x = MessageBoxX;
        seen.y = MessageBoxY;
        seen.ownerDisabled = watched && !IsWindowEnabled(watched);
        // Posted, not sent, so that the step returns to the message loop before the box handles
        // its answer and closes.
        PostMessageA(box, WM_COMMAND, answer, 0);
        return true;
    });
}

// What the Help button and F1 send the box (Wine's button sends nothing yet).
void PressHelp(HWND box)
{
    // HELPINFO_WINDOW says that hItemHandle is a window. The message is sent, so the help handler
    // has finished by the time this returns, and the box can be answered on the next poll.
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = box;
    SendMessageA(box, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Presses Help once the box is up, then answers it.
void PressHelpThen(int answer)
{
    // The count is shared on the heap because the step runs after this function has returned. The
    // first poll that finds the box takes 0, presses Help and asks to be polled again; the next
    // one takes 1 and answers. It is raised before Help is pressed, so a poll running inside the
    // handler would not press Help twice.
    auto step = std::make_shared<int>(0);
    driver::Until([step, answer] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        if ((*step)++ == 0) {
            PressHelp(box);
            return false;
        }
        PostMessageA(box, WM_COMMAND, answer, 0);
        return true;
    });
}

} // namespace

TEST(MessageBox, EachTypeAndButtonSet)
{
    // `press` is both the button the step presses and the result the call must return. The last
    // two rows show the fallback: an empty set, or one with only mbYesToAll and mbAll, still gives
    // a box with a single OK.
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption; // given; empty for the type's own
        const char* shownCaption;
        bool icon;
        std::vector<int> shownButtons;
        int press;
    } cases[] = {
        {mtError, TMsgDlgButtons{mbOK}, "", "Error", true, {IDOK}, IDOK},
        {mtWarning, TMsgDlgButtons{mbOK, mbCancel}, "", "Warning", true, {IDOK, IDCANCEL}, IDCANCEL},
        {mtInformation, TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, "", "Information", true,
         {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
        {mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, "", "Confirm", true, {IDCANCEL, IDYES, IDNO},
         IDNO},
        {mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, "Сверка", "Сверка", true, {IDYES, IDNO}, IDYES},
        {mtWarning, TMsgDlgButtons{mbRetry, mbCancel}, "", "Warning", true, {IDCANCEL, IDRETRY}, IDRETRY},
        {mtCustom, TMsgDlgButtons{}, "", "", false, {IDOK}, IDOK},
        {mtCustom, TMsgDlgButtons{mbYesToAll, mbAll}, "", "", false, {IDOK}, IDOK},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        AnswerBox(seen, c.press);
        // A row with a caption goes through the longer call, with -1, -1 for no position of its
        // own; the other rows use the short call, which takes the caption from the type. Both
        // entry points are covered this way.
        const int result = c.caption[0] ? ShowMessageBoxEx(c.caption, "Текст сообщения", c.type, c.buttons, 0, -1, -1)
                                        : ShowMessageBox("Текст сообщения", c.type, c.buttons, 0);
        SCOPED_TRACE(c.shownCaption);
        EXPECT_EQ(c.press, result);
        EXPECT_EQ(c.shownCaption, seen.caption);
        EXPECT_EQ("Текст сообщения", seen.text);
        EXPECT_EQ(c.shownButtons, seen.buttons);
        EXPECT_EQ(c.icon, seen.icon);
    }
}

// The skin engine's errors (a skin that does not load, a folder that cannot
// be made) come in this library's box: its error caption and icon, OK only.
TEST(MessageBox, TheEnginesErrorsUseThisBox)
{
    SeenBox seen;
    AnswerBox(seen, IDOK);
    ShowErrorMessage("Скин не загружен");
    EXPECT_EQ("Error", seen.caption);
    EXPECT_EQ("Скин не загружен", seen.text);
    // Comparing the whole list also fails on an extra button, not just on a missing OK.
    EXPECT_EQ(std::vector<int>{IDOK}, seen.buttons);
    EXPECT_TRUE(seen.icon);
}

TEST(MessageBox, StyleBitsByTheTable)
{
    // No box opens here; the style word is checked directly. Help is a bit added to the button
    // set. mbIgnore alone brings the whole Abort, Retry, Ignore set, mbNoToAll alone falls back to
    // OK, and mtCustom adds no icon bit.
    EXPECT_EQ(unsigned(MB_ICONERROR | MB_OK), MessageBoxStyle(mtError, TMsgDlgButtons{mbOK}));
    EXPECT_EQ(unsigned(MB_ICONQUESTION | MB_YESNOCANCEL), MessageBoxStyle(mtConfirmation, mbYesNoCancel));
    EXPECT_EQ(unsigned(MB_ICONINFORMATION | MB_OKCANCEL | MB_HELP),
              MessageBoxStyle(mtInformation, TMsgDlgButtons{mbOK, mbCancel, mbHelp}));
    EXPECT_EQ(unsigned(MB_ABORTRETRYIGNORE), MessageBoxStyle(mtCustom, TMsgDlgButtons{mbIgnore}));
    EXPECT_EQ(unsigned(MB_ICONWARNING | MB_OK), MessageBoxStyle(mtWarning, TMsgDlgButtons{mbNoToAll}));
}

TEST(MessageBox, PositionHoldsOnlyDuringTheCallAndOtherWindowsAreDisabled)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(50, 50, 200, 100);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    form->Show();
    edit->SetFocus();
    SetActiveWindow(form->Handle());
    // Activation may need messages to be handled first. The form has to be active before the box
    // opens, or the later check that it is active again would prove nothing.
    ASSERT_TRUE(driver::PumpUntil([&] { return GetActiveWindow() == form->Handle(); }));

    SeenBox seen;
    AnswerBox(seen, IDOK, form->Handle());
    EXPECT_EQ(IDOK, ShowMessageBoxEx("", "Где", mtInformation, TMsgDlgButtons{mbOK}, 0, 120, 130));
    // 120 and 130 were read while the box was up; after the call both globals must be -1 again, or
    // the next box would inherit this position.
    EXPECT_EQ(120, seen.x);
    EXPECT_EQ(130, seen.y);
    EXPECT_TRUE(seen.ownerDisabled) << "the application's other windows wait for the box";
    EXPECT_EQ(-1, MessageBoxX);
    EXPECT_EQ(-1, MessageBoxY);
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    EXPECT_EQ(form->Handle(), GetActiveWindow()) << "the window active before gets the focus back";
    EXPECT_EQ(0, Application->ModalLevel());
    delete form;
}

namespace {
struct HelpJournal {
    std::vector<NativeInt> topics;
    bool Help(Word command, NativeInt data, bool& callHelp)
    {
        // The topic must arrive as a context number in `data`. Returning true with callHelp
        // cleared reports the request as handled here, so only the journal records it.
        EXPECT_EQ(HELP_CONTEXT, command);
        callHelp = false;
        topics.push_back(data);
        return true;
    }
};
} // namespace

// Skinned, the box still appears where it is asked to.
TEST(MessageBox, ASkinnedBoxAppearsWhereAsked)
{
    DemoSkinSession session("msgpos");
    session.Apply();
    RECT where{};
    bool skinned = false;
    // AnswerBox acts as soon as the window exists; this step also waits until it is visible, since
    // it measures the real window rectangle and not the requested position.
    driver::Until([&] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box || !IsWindowVisible(box))
            return false;
        GetWindowRect(box, &where);
        // Without this an unskinned box at the right place would pass too.
        skinned = GetWrapper(box) != nullptr;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    EXPECT_EQ(IDOK, ShowMessageBoxEx("", "Где", mtInformation, TMsgDlgButtons{mbOK}, 0, 120, 130));
    EXPECT_TRUE(skinned);
    EXPECT_EQ(120, where.left);
    EXPECT_EQ(130, where.top);
}

TEST(MessageBox, HelpButtonOpensTheTopic)
{
    HelpJournal journal;
    Application->OnHelp = THelpEvent(&journal, &HelpJournal::Help);
    // Help is pressed in both rounds, yet only 4711 may reach the journal.
    for (NativeInt topic : {NativeInt(4711), NativeInt(0)}) {
        PressHelpThen(IDOK);
        EXPECT_EQ(IDOK, ShowMessageBox("С помощью", mtInformation, TMsgDlgButtons{mbOK, mbCancel, mbHelp}, topic));
    }
    // The handler points at a local object, so it is taken off before that object goes out of
    // scope.
    Application->OnHelp = THelpEvent();
    EXPECT_EQ(std::vector<NativeInt>{4711}, journal.topics) << "no help for topic 0";
}

TEST(MessageBox, HelpHandlerThatThrowsDoesNotLeaveTheBox)
{
    struct Thrower {
        bool Help(Word, NativeInt, bool&) { throw Exception("справка недоступна"); }
    } thrower;
    driver::ExceptionJournal journal;
    Application->OnHelp = THelpEvent(&thrower, &Thrower::Help);
    PressHelpThen(IDCANCEL);
    // The topic is 7 because topic 0 would never reach the handler. Getting IDCANCEL back shows
    // that the exception did not unwind through the box: it stayed open for the second poll to
    // answer.
    EXPECT_EQ(IDCANCEL, ShowMessageBox("Сбой", mtError, TMsgDlgButtons{mbOK, mbCancel, mbHelp}, 7));
    Application->OnHelp = THelpEvent();
    EXPECT_EQ(std::vector<String>{"справка недоступна"}, journal.messages) << "handed to the application's handler";
}

TEST(SaveDialog, ReturnsTheFileNameThroughTheSystemDialog)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const String target = String(temp) + "skin_saved.txt";
    // Set up before Execute, which blocks until the system dialog closes.
    driver::ChooseFile(target);
    TsSaveDialog dialog(nullptr);
    // Differs from the target, so a dialog that merely kept its starting name would fail the last
    // check.
    dialog.SetFileName(".\\sverka.txt");
    dialog.SetInitialDir(".");
    dialog.SetOptions(TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofEnableSizing});
    ASSERT_TRUE(dialog.Execute());
    // Windows file names ignore case, so the dialog may return the path in another case.
    EXPECT_EQ(AnsiUpperCase(target), AnsiUpperCase(dialog.FileName()));
}
