// The dialog stage: dialog pages are shown before the report is built, a
// cancelled one stops the run, and a script may run the dialogs itself.
// The dialogs are driven from timers, as a user would answer them.
#include "../model/ProbeControl.h"
#include "EngineFixture.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbPreview.h"
#include "script/kz_iinterpreter.h"

namespace {

// The button, not its window: showing the form may make its windows anew.
TButton* buttonToPress = nullptr;
String seenCaption;
int dialogsSeen = 0;

// Presses the button once the dialog is up; a dialog that is never shown
// leaves the timer without work.
void CALLBACK PressButton(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!buttonToPress)
        return;
    HWND button = buttonToPress->Handle();
    HWND dialog = GetAncestor(button, GA_ROOT);
    if (!dialog || !IsWindowVisible(dialog))
        return;
    KillTimer(nullptr, id);
    char text[128] = {};
    GetWindowTextA(dialog, text, sizeof(text));
    seenCaption = text;
    ++dialogsSeen;
    PostMessageA(button, BM_CLICK, 0, 0);
}

// Presses the button on every tick while the dialog is up.
int presses = 0;
void CALLBACK KeepPressing(HWND, UINT, UINT_PTR, DWORD)
{
    HWND button = buttonToPress ? buttonToPress->Handle() : nullptr;
    HWND dialog = button ? GetAncestor(button, GA_ROOT) : nullptr;
    if (!dialog || !IsWindowVisible(dialog))
        return;
    ++presses;
    PostMessageA(button, BM_CLICK, 0, 0);
}

// Sends Esc to the focused button once the dialog is up.
void CALLBACK PressEscape(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND button = buttonToPress ? buttonToPress->Handle() : nullptr;
    HWND dialog = button ? GetAncestor(button, GA_ROOT) : nullptr;
    if (!dialog || !IsWindowVisible(dialog))
        return;
    KillTimer(nullptr, id);
    ++dialogsSeen;
    PostMessageA(button, WM_KEYDOWN, VK_ESCAPE, 0);
}

// Moves the mouse over the dialog's own surface, then presses the button.
void CALLBACK MoveThenPress(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND button = buttonToPress ? buttonToPress->Handle() : nullptr;
    HWND dialog = button ? GetAncestor(button, GA_ROOT) : nullptr;
    if (!dialog || !IsWindowVisible(dialog))
        return;
    KillTimer(nullptr, id);
    SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PostMessageA(button, BM_CLICK, 0, 0);
}

struct DialogStageTest : EngineFixture {
    TqvbDialogPage* dialog = nullptr;
    TqvbProbeControl* ok = nullptr;
    TqvbProbeControl* cancel = nullptr;

    void SetUp() override
    {
        SetRows(2, [](int i) { return std::map<String, Variant>{{"N", Variant(i + 1)}}; });
        auto* master = AddBand<TqvbMasterData>("MasterData1", 20, 20);
        master->SetDataSet(ds);
        AddMemo(master, "Memo1", L"[Rows.\"N\"]");
        dialog = new TqvbDialogPage(report);
        dialog->SetName("DialogPage1");
        dialog->SetBounds(200, 200, 300, 150);
        dialog->SetCaption("Параметры отчёта");
        dialog->BorderStyle = bsDialog;
        ok = AddButton("OkButton", mrOk, 20);
        cancel = AddButton("CancelButton", mrCancel, 120);
        report->ScriptText()->SetText("var Log: String;\r\n"
                                      "procedure Shown(Sender: TObject); begin Log := Log + 'D' end;\r\n"
                                      "procedure Stop(Sender: TObject); begin Log := Log + 'E' end;\r\n"
                                      "begin Log := '' end.");
        dialog->OnShow = "Shown";
        report->OnStopReport = "Stop";
        seenCaption.clear();
        dialogsSeen = 0;
    }

    TqvbProbeControl* AddButton(const char* name, TModalResult result, Extended left)
    {
        auto* b = new TqvbProbeControl(dialog);
        b->SetName(name);
        b->SetBounds(left, 80, 80, 25);
        b->Button()->SetModalResult(result);
        return b;
    }

    // Prepares the report while a timer presses the button given.
    bool PrepareAnswering(TqvbProbeControl* button)
    {
        buttonToPress = button->Button();
        UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressButton);
        bool ok = Prepare();
        KillTimer(nullptr, timer);
        return ok;
    }

    String Log()
    {
        TkzCustomVariable* v = report->Script()->FindLocal("Log");
        return v ? v->GetValue().AsString() : String();
    }
};

} // namespace

TEST_F(DialogStageTest, TheDialogIsShownBeforeTheRunAndOkGoesOn)
{
    ASSERT_TRUE(PrepareAnswering(ok)) << report->ErrorList()->Text();
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(seenCaption, "Параметры отчёта");
    EXPECT_EQ(Log(), "DE") << "the page's OnShow ran, then the run ended";
    EXPECT_EQ(PageTexts(0), (std::vector<String>{"1", "2"}));
    EXPECT_EQ(dialog->GetModalResult(), mrOk);
}

// The mouse over a dialog page empties the hint an open preview shows.
TEST_F(DialogStageTest, MouseOverTheDialogClearsThePreviewHint)
{
    report->PreviewOptions()->Modal = false;
    report->PreviewOptions()->Maximized = false;
    report->ShowPreparedPages();
    auto* preview = dynamic_cast<TqvbPreviewForm*>(report->PreviewForm());
    ASSERT_NE(preview, nullptr);
    struct Closer {
        TqvbPreviewForm* form;
        ~Closer() { form->Free(); }
    } closer{preview};
    preview->SetStatusText("Лист 1", true);
    ASSERT_EQ(preview->StatusBar->PanelText(2), "Лист 1");
    buttonToPress = ok->Button();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &MoveThenPress);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    KillTimer(nullptr, timer);
    EXPECT_EQ(preview->StatusBar->PanelText(2), "");
}

TEST_F(DialogStageTest, CancelStopsTheRunAfterOnStopReport)
{
    EXPECT_FALSE(PrepareAnswering(cancel));
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(Log(), "DE");
    EXPECT_EQ(Pages()->GetPageCount(), 0);
}

namespace {
// Answers the dialog pages in place of the user, without showing them.
class TDialogAnswer : public TObject {
public:
    TModalResult answer = mrOk;
    std::vector<String> pages;
    void Answer(TqvbDialogPage* page)
    {
        pages.push_back(page->Name());
        page->SetModalResult(answer);
    }
};
} // namespace

// A dialog handler given to the engine takes the place of the dialogs:
// nothing is shown, and its answer goes on or stops the run.
TEST_F(DialogStageTest, TheEnginesDialogHandlerAnswersInsteadOfTheDialog)
{
    for (TModalResult answer : {mrOk, mrCancel}) {
        TDialogAnswer handler;
        handler.answer = answer;
        auto* engine = static_cast<TqvbEngine*>(report->Engine());
        engine->DialogHandler = TMethod<void(TqvbDialogPage*)>(&handler, &TDialogAnswer::Answer);
        TScopeExit unhook([&] { engine->DialogHandler = {}; });
        EXPECT_EQ(Prepare(), answer == mrOk) << answer;
        EXPECT_EQ(handler.pages, std::vector<String>{"DialogPage1"}) << answer;
        EXPECT_EQ(Log(), "E") << "the page was never shown; answer " << answer;
        EXPECT_EQ(Pages()->GetPageCount(), answer == mrOk ? 1 : 0) << answer;
    }
}

TEST_F(DialogStageTest, PagesWithoutControlsOrHiddenAreSkipped)
{
    struct Case {
        bool visible;
        bool withControls;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        dialog->SetVisible(c.visible);
        if (!c.withControls) {
            ok->Free();
            cancel->Free();
        }
        // A dialog shown by mistake would be cancelled by the timer.
        buttonToPress = c.withControls ? cancel->Button() : nullptr;
        UINT_PTR timer = buttonToPress ? SetTimer(nullptr, 0, 50, &PressButton) : 0;
        EXPECT_TRUE(Prepare()) << report->ErrorList()->Text();
        if (timer)
            KillTimer(nullptr, timer);
        EXPECT_EQ(dialogsSeen, 0);
    }
}

TEST_F(DialogStageTest, AScriptRunningTheDialogsAnswersForThem)
{
    report->OnRunDialogs = "RunDialogs";
    report->OnStopReport = "";
    dialog->OnShow = "";
    for (const char* answer : {"True", "False"}) {
        report->ScriptText()->SetText(String("procedure RunDialogs(var Go: Boolean); begin Go := ") + answer +
                                      " end;\r\nbegin end.");
        // A dialog page shown by mistake would be cancelled by the timer.
        buttonToPress = cancel->Button();
        UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressButton);
        bool built = Prepare();
        KillTimer(nullptr, timer);
        EXPECT_EQ(built, String(answer) == "True") << answer;
        EXPECT_EQ(Pages()->GetPageCount(), built ? 1 : 0) << answer;
        EXPECT_EQ(dialogsSeen, 0) << "the script stands in for the pages";
    }
}

TEST_F(DialogStageTest, ThePagesCloseQueryMayKeepTheDialogOpen)
{
    report->ScriptText()->SetText("var Tries: Integer;\r\n"
                                  "procedure MayClose(Sender: TObject; var CanClose: Boolean);\r\n"
                                  "begin Tries := Tries + 1; CanClose := Tries >= 2 end;\r\n"
                                  "begin Tries := 0 end.");
    dialog->OnShow = "";
    report->OnStopReport = "";
    dialog->OnCloseQuery = "MayClose";
    buttonToPress = ok->Button();
    presses = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &KeepPressing);
    bool built = Prepare();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(built) << report->ErrorList()->Text();
    EXPECT_EQ(presses, 2) << "the first OK was refused by the script";
    EXPECT_EQ(report->Script()->FindLocal("Tries")->GetValue().AsInt64(), 2);
}

TEST_F(DialogStageTest, KeysReachThePageScriptWhichMayAnswerTheDialog)
{
    report->ScriptText()->SetText("var Seen: Integer;\r\n"
                                  "procedure KeyDown(Sender: TObject; var Key: Integer; Shift: Integer);\r\n"
                                  "begin\r\n"
                                  "  Seen := Key;\r\n"
                                  "  if Key = 27 then DialogPage1.ModalResult := 2\r\n"
                                  "end;\r\n"
                                  "begin Seen := 0 end.");
    dialog->OnShow = "";
    report->OnStopReport = "";
    dialog->OnKeyDown = "KeyDown";
    buttonToPress = ok->Button();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressEscape);
    bool built = Prepare();
    KillTimer(nullptr, timer);
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_FALSE(built) << "the script cancelled the dialog";
    EXPECT_EQ(report->Script()->FindLocal("Seen")->GetValue().AsInt64(), VK_ESCAPE);
}

// A run the dialog cancelled closes the open preview; one that ran keeps it.
TEST_F(DialogStageTest, ACancelledDialogClosesTheOpenPreview)
{
    for (bool cancelled : {false, true}) {
        report->PreviewOptions()->Modal = false;
        report->PreviewOptions()->Maximized = false;
        report->ShowPreparedPages();
        TqvbCustomPreviewForm* preview = report->PreviewForm();
        ASSERT_NE(preview, nullptr);
        HWND window = preview->Handle();
        ASSERT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(PrepareAnswering(cancelled ? cancel : ok), !cancelled);
        Application->ProcessMessages();
        EXPECT_EQ(IsWindow(window) && IsWindowVisible(window), !cancelled) << "cancelled " << cancelled;
        if (!cancelled)
            preview->Close();
        Application->ProcessMessages();
    }
}
