/*
 * Runs forms, message boxes, menus, timers and MDI children as real windows on the test's own
 * thread. A call that blocks, such as ShowModal or MessageDlg, is answered by an action handed to
 * driver::Until before the call; the action runs from a timer inside the blocked call's message
 * loop and is retried until it returns true. Event handlers write to logs and counters that the
 * test reads afterwards. Application and Screen are shared by the tests, so a test that changes a
 * title, a cursor or OnException puts it back before it ends.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/controls/OleForm.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "Driver.h"

namespace {

// A form that logs its creation and each close query, and lets the test choose the answer to the
// query through allowClose. Its button carries mrOk, so a click ends a modal run with that result.
class TTestForm : public TForm {
    XMLT_CLASS(TTestForm, TForm)
    explicit TTestForm(TComponent* owner) : TForm(owner)
    {
        Ok = new TButton(this);
        Ok->SetName("OkButton");
        Ok->SetParent(this);
        Ok->SetModalResult(mrOk);
        // Assigned in the constructor, the handler still receives the creation event: the tests
        // find "create" as the first log entry.
        OnCreate = TNotifyEvent(this, &TTestForm::FormCreate);
        OnCloseQuery = TCloseQueryEvent(this, &TTestForm::FormCloseQuery);
    }
    void FormCreate(TObject*) { log.push_back("create"); }
    void FormCloseQuery(TObject*, bool& canClose)
    {
        log.push_back("query");
        canClose = allowClose;
    }

    TButton* Ok;
    std::vector<String> log;
    bool allowClose = true;
};

TEST(FormsTest, ShowModalEndsWithTheButtonsModalResult)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    // The action has to be queued first, since ShowModal returns only when the form is closed. It
    // returns false until the form shows, which makes the driver try again.
    driver::Until([&] {
        if (!form->Showing())
            return false;
        EXPECT_TRUE(form->Modal());
        SendMessageA(form->Ok->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(form->log, (std::vector<String>{"create", "query"})) << "OnCreate ran once, before showing";
    form->Free();
}

TEST(FormsTest, CloseQueryCanRefuseToEndTheModalLoop)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    form->allowClose = false;
    // Lives outside the action because the action is run several times and must remember how far
    // it got.
    int step = 0;
    driver::Until([&] {
        if (!form->Showing())
            return false;
        if (step == 0) {
            // Posted, not sent: the close is handled by the modal loop after this callback has
            // returned false, and a later run of the action sees its outcome.
            PostMessageA(form->Handle(), WM_CLOSE, 0, 0); // refused: the form stays
            ++step;
            return false;
        }
        // Two entries, "create" and "query", mean the refused close has been dealt with; only then
        // can the form's state be judged and the second close be allowed.
        if (step == 1 && form->log.size() == 2) {
            EXPECT_TRUE(form->Showing());
            EXPECT_EQ(form->ModalResult(), mrNone);
            form->allowClose = true;
            form->Close();
            return true;
        }
        return false;
    });
    // Closing without a button gives mrCancel. The refused attempt left the result at mrNone,
    // which is why the loop went on.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(form->log, (std::vector<String>{"create", "query", "query"}));
    form->Free();
}

TEST(FormsTest, ShowModalOfAVisibleFormIsRefused)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    form->Free();
}

TEST(FormsTest, OnCloseDecidesWhatCloseDoes)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    // The event holds a pointer to this object, so changing closer.action between calls changes
    // what the next Close does without assigning the handler again.
    struct Closer {
        TCloseAction action;
        void Close(TObject*, TCloseAction& a) { a = action; }
    } closer{caNone};
    form->OnClose = TCloseEvent(&closer, &Closer::Close);
    form->Show();
    form->Close();
    EXPECT_TRUE(form->Showing()) << "caNone keeps the form";
    closer.action = caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());

    // The form cannot be asked whether it is gone once it is freed, so its OnDestroy counts into a
    // variable of the test.
    int destroyed = 0;
    struct Watch {
        int* n;
        void Destroyed(TObject*) { ++*n; }
    } watch{&destroyed};
    form->OnDestroy = TNotifyEvent(&watch, &Watch::Destroyed);
    closer.action = caFree;
    form->Show();
    form->Close();
    // Messages must be pumped here: the form is released from the message loop, not inside Close.
    EXPECT_TRUE(driver::PumpUntil([&] { return destroyed == 1; })) << "caFree releases the form after the message";
    // Only the pointer values are compared; the form is already destroyed and must not be used.
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_NE(Screen->Forms(i), form);
}

TEST(FormsTest, AlphaBlendMakesTheWindowSeeThrough)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    form->SetAlphaBlendValue(120);
    form->SetAlphaBlend(true); // before the window: given to it when made
    HWND wnd = form->Handle();
    const auto layered = [wnd] { return (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; };
    // Gives the window's alpha value, or -1 when no alpha is in force, so that a missing blend
    // cannot be mistaken for a value of 0.
    const auto alpha = [wnd] {
        BYTE a = 0;
        DWORD flags = 0;
        GetLayeredWindowAttributes(wnd, nullptr, &a, &flags);
        return flags & LWA_ALPHA ? static_cast<int>(a) : -1;
    };
    EXPECT_TRUE(layered());
    EXPECT_EQ(alpha(), 120);
    // With blending on, a new value reaches the existing window at once.
    form->SetAlphaBlendValue(200);
    EXPECT_EQ(alpha(), 200);
    form->SetAlphaBlend(false);
    EXPECT_FALSE(layered());
    form->SetAlphaBlendValue(90);
    EXPECT_FALSE(layered()) << "the value alone blends nothing";
    form->Free();
}

// Made stay-on-top while a window it owns lies above it (the system keeps
// an owned window above its owner), the form still goes among the topmost
// windows, and its window with it, right above it; back to normal it leaves
// them. Another window raised in the middle of the move (another program's,
// say) does not end up between the form and its window.
namespace {
// Raises its window once, right after the watched window has moved in the
// order of windows.
struct Intruder {
    // The hook procedure is a plain function that gets no pointer of its own, so what it needs is
    // kept in static members.
    static inline HWND wnd = nullptr;
    static inline HWND watched = nullptr;
    static inline HWND band = nullptr; // where to raise it, once
    // Called after a window procedure has handled a sent message. It acts when the watched window
    // reports a finished position change whose flags lack SWP_NOZORDER, that is, one that touched
    // the order of windows. While band is null it only passes the call on.
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp)
    {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
        if (code == HC_ACTION && band && m->hwnd == watched && m->message == WM_WINDOWPOSCHANGED &&
            !(reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_NOZORDER)) {
            const HWND to = band;
            // Cleared before the call below, which itself sends window messages through this hook;
            // the raise thus happens once. The test also reads the null as proof that it did
            // happen.
            band = nullptr;
            SetWindowPos(wnd, to, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return CallNextHookEx(nullptr, code, wp, lp);
    }
};
} // namespace

TEST(FormsTest, StayOnTopTakesTheWindowsTheFormOwnsAlong)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(120, 100, 300, 200);
    form->Show();
    const HWND wnd = form->Handle();
    // Makes a small visible popup that does not take the activation. With an owner it plays the
    // form's own window, without one a stranger's.
    const auto popup = [](HWND owner, int x) {
        return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP | WS_VISIBLE, x, 120, 60, 40,
                               owner, nullptr, GetModuleHandleA(nullptr), nullptr);
    };
    const HWND owned = popup(wnd, 140);
    Intruder::wnd = popup(nullptr, 600);
    ASSERT_NE(nullptr, owned);
    ASSERT_NE(nullptr, Intruder::wnd);
    Intruder::watched = wnd;
    // Limited to this thread, which owns all the windows involved, so the procedure needs no
    // separate module.
    const HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, &Intruder::Hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    const auto topmost = [](HWND w) { return (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    // Armed just before the style change, so that earlier moves of the form do not use up the
    // single raise.
    Intruder::band = HWND_TOPMOST;
    form->SetFormStyle(fsStayOnTop);
    EXPECT_EQ(nullptr, Intruder::band) << "the other window was raised during the move";
    EXPECT_TRUE(topmost(wnd));
    EXPECT_TRUE(topmost(owned));
    EXPECT_EQ(wnd, GetWindow(owned, GW_OWNER)) << "still the form's";
    // GW_HWNDPREV is the window directly above, so equality shows that the intruder did not get in
    // between, although it was raised among the topmost windows during the move.
    EXPECT_EQ(owned, GetWindow(wnd, GW_HWNDPREV)) << "right above the form";
    // The intruder is taken out of the topmost windows first; the second round then raises it to
    // the top of the normal ones while the form comes back down.
    SetWindowPos(Intruder::wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Intruder::band = HWND_TOP;
    form->SetFormStyle(fsNormal);
    EXPECT_EQ(nullptr, Intruder::band);
    EXPECT_FALSE(topmost(wnd));
    EXPECT_FALSE(topmost(owned));
    EXPECT_EQ(wnd, GetWindow(owned, GW_OWNER));
    EXPECT_EQ(owned, GetWindow(wnd, GW_HWNDPREV));
    // The hook goes before the windows, so that it sees nothing of their destruction.
    UnhookWindowsHookEx(hook);
    DestroyWindow(Intruder::wnd);
    DestroyWindow(owned);
    form->Free();
}

TEST(FormsTest, ClientSizeAndBorderStyleShapeTheWindow)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    // The client size is set before the window is made, so the frame of the final border style has
    // to be added around it when the handle is created.
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    HWND wnd = form->Handle();
    RECT r;
    GetClientRect(wnd, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
    // The dialog border with only biSystemMenu keeps the close menu but has neither a sizing frame
    // nor a maximize box.
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(GetWindow(wnd, GW_OWNER), Application->Handle()) << "forms are owned by the application window";
    form->Free();
}

// The border width is a band of the form's colour between its frame and
// its client, the client that much smaller on every side; the window keeps
// its size.
TEST(FormsTest, BorderWidthIsABandOfTheFormsColourAroundTheClient)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    form->SetBounds(60, 60, 300, 200);
    form->SetColor(clRed);
    form->Show();
    HWND wnd = form->Handle();
    RECT before{}, after{}, window{};
    GetClientRect(wnd, &before);
    GetWindowRect(wnd, &window);
    form->SetBorderWidth(6);
    GetClientRect(wnd, &after);
    // Six pixels on each side take twelve from the width and twelve from the height.
    EXPECT_EQ(before.right - 12, after.right);
    EXPECT_EQ(before.bottom - 12, after.bottom);
    RECT still{};
    GetWindowRect(wnd, &still);
    EXPECT_EQ(window.right - window.left, still.right - still.left);
    // The band lies outside the client area, so RDW_FRAME is needed to repaint it, and
    // RDW_UPDATENOW makes it happen before the pixels are read.
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Three pixels left of the client and above it, in window coordinates.
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    // The window DC counts from the window's corner, so the client's screen origin is turned into
    // an offset from it. With a band of 6, going 3 back from that offset lands in the middle of
    // the band; going 20 along the edge keeps clear of the corner.
    const int x = origin.x - window.left, y = origin.y - window.top;
    HDC dc = GetWindowDC(wnd);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, x - 3, y + 20)) << "left band";
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, x + 20, y - 3)) << "top band";
    ReleaseDC(wnd, dc);
    form->SetBorderWidth(0);
    GetClientRect(wnd, &after);
    EXPECT_EQ(before.right, after.right) << "the band gone, the client as before";
    form->Free();
}

TEST(FormsTest, ApplicationWindowCarriesTheTitle)
{
    HWND wnd = Application->Handle();
    EXPECT_EQ(driver::WindowClass(wnd), "TApplication");
    EXPECT_FALSE(IsWindowVisible(wnd));
    // The application object outlives this test, so its title is kept and restored.
    String saved = Application->Title();
    Application->SetTitle("Сверка");
    EXPECT_EQ(driver::WindowText(wnd), "Сверка");
    Application->SetTitle(saved);
}

TEST(FormsTest, HandleExceptionShowsTheMessage)
{
    String shown;
    driver::Until([&] {
        // The class name of the system's dialogs, message boxes among them.
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        shown = text;
        // Posted so that the box closes after this callback has returned to its message loop.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    try {
        throw EConvertError("Неверное число");
    } catch (...) {
        // Called inside the catch block because it is given no exception object; the one being
        // handled is the one it reports.
        Application->HandleException(nullptr);
    }
    // The box adds a full stop to the message. The OnException handler below gets the text exactly
    // as thrown.
    EXPECT_EQ(shown, "Неверное число.");

    struct Catcher {
        String message;
        void Handle(TObject*, const Exception& e) { message = e.Message; }
    } catcher;
    Application->OnException = TExceptionEvent(&catcher, &Catcher::Handle);
    try {
        throw EConvertError("в обработчик");
    } catch (...) {
        Application->HandleException(nullptr);
    }
    // The catcher is a local object, so the event must let go of it before the test ends.
    Application->OnException.Clear();
    EXPECT_EQ(catcher.message, "в обработчик");
}

TEST(FormsTest, ExceptionInAnEventHandlerReachesTheApplication)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    struct Thrower {
        void Click(TObject*) { throw EConvertError("из кнопки"); }
    } thrower;
    form->Ok->OnClick = TNotifyEvent(&thrower, &Thrower::Click);
    struct Catcher {
        String message;
        void Handle(TObject*, const Exception& e) { message = e.Message; }
    } catcher;
    Application->OnException = TExceptionEvent(&catcher, &Catcher::Handle);
    // The click is sent, so the handler throws inside this call. The exception stops at the
    // application's handler and does not come out of SendMessageA, and the result can be checked
    // right after.
    SendMessageA(form->Ok->Handle(), BM_CLICK, 0, 0);
    Application->OnException.Clear();
    EXPECT_EQ(catcher.message, "из кнопки");
    form->Free();
}

TEST(FormsTest, ScreenKeepsFormsCursorAndActiveForm)
{
    // Other forms may exist, so the counts are compared with this starting value and not with
    // fixed numbers.
    int before = Screen->FormCount();
    auto* form = TCustomForm::Create<TTestForm>(Application);
    EXPECT_EQ(Screen->FormCount(), before + 1);
    form->Show();
    EXPECT_TRUE(driver::PumpUntil([&] { return Screen->ActiveForm() == form; }));
    // The active form stands first in the screen's list.
    EXPECT_EQ(Screen->Forms(0), form);

    Screen->SetCursor(crHourGlass);
    // Loading a system cursor again gives the same shared handle, so the handles can be compared
    // directly.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    form->Free();
    EXPECT_EQ(Screen->FormCount(), before);
    EXPECT_NE(Screen->ActiveForm(), form);
}

TEST(FormsTest, MainMenuItemsAreClickedThroughWmCommand)
{
    auto* form = TCustomForm::Create<TTestForm>(Application);
    auto* menu = new TMainMenu(form);
    auto* file = new TMenuItem(form);
    file->SetCaption("&Файл");
    auto* open = new TMenuItem(form);
    open->SetCaption("&Открыть");
    menu->Items()->Add(file);
    file->Add(open);
    std::vector<String> clicked;
    struct Log {
        std::vector<String>* clicked;
        void Click(TObject* s) { clicked->push_back(static_cast<TMenuItem*>(s)->Caption()); }
    } log{&clicked};
    open->OnClick = TNotifyEvent(&log, &Log::Click);
    form->SetMenu(menu);
    HWND wnd = form->Handle();
    HMENU bar = GetMenu(wnd);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 1);

    // The command number ties the menu entry to its item: the form receives the number and the
    // item's OnClick runs.
    SendMessageA(wnd, WM_COMMAND, static_cast<WPARAM>(open->Command()), 0);
    EXPECT_EQ(clicked, (std::vector<String>{"&Открыть"}));

    open->SetEnabled(false); // the bar is rebuilt; a disabled item ignores the command
    SendMessageA(wnd, WM_COMMAND, static_cast<WPARAM>(open->Command()), 0);
    EXPECT_EQ(clicked.size(), 1u);
    // The menu is fetched anew because the bar was rebuilt, so the handle in bar may be stale. The
    // entry is looked up by command in the first submenu.
    EXPECT_EQ(GetMenuState(GetSubMenu(GetMenu(wnd), 0), static_cast<UINT>(open->Command()), MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    form->Free();
}

TEST(FormsTest, TimerFiresThroughItsUtilityWindow)
{
    TTimer timer(nullptr);
    int fired = 0;
    struct Counter {
        int* n;
        void Tick(TObject*) { ++*n; }
    } counter{&fired};
    timer.OnTimer = TNotifyEvent(&counter, &Counter::Tick);
    timer.SetInterval(10);
    // Waiting for a second tick shows that the timer repeats and does not fire just once.
    EXPECT_TRUE(driver::PumpUntil([&] { return fired >= 2; }));
    timer.SetEnabled(false);
    int now = fired;
    // Five intervals of 10 ms pass before messages are handled, so a timer still running would
    // have a tick ready and change the count.
    Sleep(50);
    Application->ProcessMessages();
    EXPECT_EQ(fired, now);
    EXPECT_NE(FindWindowA("TPUtilWindow", nullptr), nullptr) << "the timer lives in a utility window";
}

// One dialog to show and one button to press. The press field is the component name of the button,
// not its caption; caption is the title expected for the dialog type.
struct DialogCase {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* press;
    int expected;
    const char* caption;
};

class MessageDlgTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(MessageDlgTest, ButtonPressedGivesItsModalResult)
{
    const DialogCase& c = GetParam();
    // Filled by the action while the dialog is up and checked after MessageDlg has returned, when
    // its form can no longer be asked.
    String label, caption;
    driver::Until([&] {
        HWND wnd = driver::FindThreadWindow("TMessageForm");
        if (!wnd)
            return false;
        // Leads from the window handle back to the form object, whose label and buttons are then
        // found by component name.
        auto* form = dynamic_cast<TCustomForm*>(FindControl(wnd));
        caption = driver::WindowText(wnd);
        label = static_cast<TLabel*>(form->FindComponent("Message"))->Caption();
        auto* button = static_cast<TButton*>(form->FindComponent(c.press));
        SendMessageA(button->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    EXPECT_EQ(MessageDlg("Удалить запись?", c.type, c.buttons, 0), c.expected);
    EXPECT_EQ(label, "Удалить запись?");
    EXPECT_EQ(caption, c.caption);
}

// Between them the cases cover four dialog types, each with its own title, and five different
// buttons; the result follows from the button alone.
INSTANTIATE_TEST_SUITE_P(Buttons, MessageDlgTest,
                         ::testing::Values(DialogCase{mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, "No", mrNo, "Confirm"},
                                           DialogCase{mtConfirmation, mbYesNoCancel, "Yes", mrYes, "Confirm"},
                                           DialogCase{mtWarning, mbOKCancel, "Cancel", mrCancel, "Warning"},
                                           DialogCase{mtError, TMsgDlgButtons{mbOK}, "OK", mrOk, "Error"},
                                           DialogCase{mtInformation, mbAbortRetryIgnore, "Retry", mrRetry,
                                                      "Information"}));

TEST(MessageDlgKeysTest, EnterPressesTheDefaultAndEscTheCancelButton)
{
    for (auto [key, expected] : {std::pair{VK_RETURN, mrYes}, std::pair{VK_ESCAPE, mrCancel}}) {
        // The key is copied into the capture under its own name, because a structured binding
        // cannot be captured like an ordinary variable before C++20.
        driver::Until([&, key = key] {
            HWND wnd = driver::FindThreadWindow("TMessageForm");
            // The dialog may be visible before it has the focus, and a key needs a focused window
            // to go to, so both are awaited.
            if (!wnd || !GetFocus())
                return false;
            PostMessageA(GetFocus(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
            return true;
        });
        // With Yes, No and Cancel on offer, Enter gives mrYes and Esc gives mrCancel, not mrNo.
        EXPECT_EQ(MessageDlg("?", mtConfirmation, mbYesNoCancel, 0), expected);
    }
}

TEST(MessageDlgKeysTest, ShowMessageIsTitledByTheApplication)
{
    String caption;
    driver::Until([&] {
        HWND wnd = driver::FindThreadWindow("TMessageForm");
        if (!wnd)
            return false;
        caption = driver::WindowText(wnd);
        auto* form = dynamic_cast<TCustomForm*>(FindControl(wnd));
        SendMessageA(static_cast<TButton*>(form->FindComponent("OK"))->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    ShowMessage("Готово");
    EXPECT_EQ(caption, Application->Title());
}

TEST(FileDialogTest, SaveDialogReturnsTheNameTyped)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    String target = String(temp) + "g2_saved.txt";
    // Queued before Execute, which blocks until the dialog is answered.
    driver::ChooseFile(target);
    TSaveDialog dialog(nullptr);
    dialog.SetFilter("Текст (*.txt)|*.txt|Все файлы|*.*");
    dialog.SetDefaultExt("txt");
    ASSERT_TRUE(dialog.Execute());
    // Compared without regard to case, since Windows file names do not depend on it. The name
    // typed already ends in .txt, so the default extension adds nothing.
    EXPECT_EQ(AnsiUpperCase(dialog.FileName()), AnsiUpperCase(target));
    EXPECT_EQ(dialog.Files()->Count(), 1);
}

} // namespace

namespace {
// Kept outside the form because the destroy entry is read after the form is gone.
std::vector<String> formJournal;

// Records its creation and destruction in formJournal, and for the latter whether the window still
// existed.
class TJournalForm : public TForm {
    XMLT_CLASS(TJournalForm, TForm)
    explicit TJournalForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = TNotifyEvent(this, &TJournalForm::FormCreate);
        OnDestroy = TNotifyEvent(this, &TJournalForm::FormDestroy);
    }
    void FormCreate(TObject*) { formJournal.push_back("create " + ClassName()); }
    // The window still exists while OnDestroy runs.
    void FormDestroy(TObject*) { formJournal.push_back(String("destroy ") + (HandleAllocated() ? "with" : "without") + " window"); }
};
} // namespace

TEST(FormsTest, OnCreateAndOnDestroyRunOnEveryRoad)
{
    using Journal = std::vector<String>;
    const Journal created{"create TJournalForm"};
    const Journal destroyed{"destroy with window"};
    // Creates a form by the given road and checks that this alone logged one creation. It then
    // makes sure of the window, without which the destroy entry would read "without window", and
    // empties the journal, so that after the caller destroys the form only the destruction is in
    // it.
    auto made = [&](const char* road, const std::function<TCustomForm*()>& make) {
        formJournal.clear();
        TCustomForm* form = make();
        EXPECT_EQ(formJournal, created) << road;
        form->HandleNeeded();
        formJournal.clear();
        return form;
    };

    made("New", [] { return New<TJournalForm>(Application); })->Free();
    EXPECT_EQ(formJournal, destroyed) << "Free";

    // A plain component serves as owner. DestroyComponents destroys what it owns but leaves the
    // owner itself usable, so it takes the next form too and is then deleted with it.
    auto* owner = new TComponent(nullptr);
    made("class reference", [&] { return static_cast<TCustomForm*>(TJournalForm::StaticClass()->Create(owner)); });
    owner->DestroyComponents();
    EXPECT_EQ(formJournal, destroyed) << "owner's DestroyComponents";

    made("CreateComponent", [&] { return static_cast<TCustomForm*>(CreateComponent(TJournalForm::StaticClass(), owner)); });
    delete owner;
    EXPECT_EQ(formJournal, destroyed) << "owner destroyed";

    // Here the owner travels as a Variant holding the Application object, and the creation event
    // must still run once.
    made("argument list", [] {
        return static_cast<TCustomForm*>(TJournalForm::StaticClass()->CreateWith({Variant::FromObject(Application)}));
    })->Free();
    EXPECT_EQ(formJournal, destroyed) << "Free after an argument list";
}

namespace {
// A control that writes down the document-window notices it is told.
class TDocumentNoticeLog : public TWinControl {
public:
    explicit TDocumentNoticeLog(TComponent* owner) : TWinControl(owner) {}
    std::vector<int> notices;

protected:
    void WndProc(TMessage& message) override
    {
        // The notice carries the new state in WParam: 0 when the document window loses the
        // activation, 1 when it gets it back. The message then goes on to the base class as usual.
        if (message.Msg == CM_DOCWINDOWACTIVATE)
            notices.push_back(static_cast<int>(message.WParam));
        TWinControl::WndProc(message);
    }
};
} // namespace

// The control holding an MDI child's object active in place hears when the
// child loses the activation to another child and when it gets it back;
// a child without such a control tells nobody.
TEST(FormsMdi, ChildActivationReachesItsActiveOleControl)
{
    TForm* frame = TCustomForm::Create<TForm>(Application);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(50, 50, 600, 400);
    frame->Show();
    // Creates and shows an MDI child. Showing it also activates it, so each new child takes the
    // activation from the one before.
    auto child = [&] {
        TForm* form = TCustomForm::Create<TForm>(Application);
        form->SetFormStyle(fsMDIChild);
        form->Show();
        return form;
    };
    TForm* first = child();
    auto* holder = new TDocumentNoticeLog(first);
    holder->SetParent(first);
    // Sits on the same child but is never set as its active control, so an entry here would mean
    // that the notice goes to more than the one control.
    auto* bystander = new TDocumentNoticeLog(first);
    bystander->SetParent(first);
    SetActiveOleControl(first, holder);
    TForm* second = child();
    EXPECT_EQ(ActiveMDIChild(frame), second);
    // The single 0 comes from the second child taking over. The first child's own activation came
    // before the holder was set and left no entry.
    EXPECT_EQ(holder->notices, std::vector<int>{0});
    // The MDI client window, not the frame, is asked to switch; WParam names the child to
    // activate.
    SendMessageA(MDIClientHandle(frame), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->Handle()), 0);
    EXPECT_EQ(ActiveMDIChild(frame), first);
    EXPECT_EQ(holder->notices, (std::vector<int>{0, 1}));
    EXPECT_TRUE(bystander->notices.empty());
    SetActiveOleControl(first, nullptr);
    SendMessageA(MDIClientHandle(frame), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(second->Handle()), 0);
    // With the active control cleared, the first child loses the activation again but the holder
    // hears nothing, so its count stays at 2.
    EXPECT_EQ(holder->notices.size(), 2u);
    // The children go before the frame whose client window holds them.
    second->Free();
    first->Free();
    frame->Free();
}
