#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "Driver.h"

namespace {

constexpr UINT kFailingMessage = WM_APP + 1;
constexpr UINT kPlainMessage = WM_APP + 2;

// Records what reaches the application's exception handler; can fail
// itself, as a careless handler might.
struct ExceptionLog {
    ExceptionLog() { Application->OnException = TExceptionEvent(this, &ExceptionLog::Handle); }
    ~ExceptionLog() { Application->OnException.Clear(); }
    void Handle(TObject*, const Exception& e)
    {
        messages.push_back(e.Message);
        if (handlerFails)
            throw EInvalidOperation("the handler failed as well");
    }
    std::vector<String> messages;
    bool handlerFails = false;
};

// A message handler that throws what it is given on kFailingMessage and
// answers 42 to kPlainMessage.
struct Thrower {
    std::function<void()> raise;
    TWndMethod next;
    void Handle(TMessage& message)
    {
        if (message.Msg == kFailingMessage)
            raise();
        if (message.Msg == kPlainMessage) {
            message.Result = 42;
            return;
        }
        if (next)
            next(message);
    }
};

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    const char* reported;
};

const ThrowCase kThrowCases[] = {
    {"library exception", [] { throw EConvertError("'x' is not a valid integer value"); },
     "'x' is not a valid integer value"},
    {"standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
    {"anything else", [] { throw 7; }, "Unknown exception"},
};

// Every way a window procedure of the library is entered from the system:
// a stub made from a method (utility windows, the application window) and a
// control's own window.
enum class Entry { ObjectInstance, ControlWindow };

class WindowProcedureExceptionTest : public ::testing::TestWithParam<Entry> {
protected:
    void SetUp() override
    {
        if (GetParam() == Entry::ObjectInstance) {
            wnd = AllocateHWnd(TWndMethod(&thrower, &Thrower::Handle));
        } else {
            form = TCustomForm::Create<TForm>(Application);
            thrower.next = form->WindowProc();
            form->SetWindowProc(TWndMethod(&thrower, &Thrower::Handle));
            wnd = form->Handle();
        }
    }
    void TearDown() override
    {
        if (form) {
            form->SetWindowProc(thrower.next);
            form->Free();
        } else {
            DeallocateHWnd(wnd);
        }
    }

    Thrower thrower;
    TForm* form = nullptr;
    HWND wnd = nullptr;
};

TEST_P(WindowProcedureExceptionTest, ReachesTheApplicationsHandlerAndTheWindowGoesOn)
{
    for (const ThrowCase& c : kThrowCases) {
        SCOPED_TRACE(c.name);
        ExceptionLog log;
        thrower.raise = c.raise;
        EXPECT_NO_THROW(SendMessageA(wnd, kFailingMessage, 0, 0));
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], c.reported);
        EXPECT_EQ(SendMessageA(wnd, kPlainMessage, 0, 0), 42) << "the window answers after the failure";
    }
}

TEST_P(WindowProcedureExceptionTest, AFailingHandlerStopsAtTheWindowProcedureToo)
{
    ExceptionLog log;
    log.handlerFails = true;
    thrower.raise = [] { throw EConvertError("first"); };
    EXPECT_NO_THROW(SendMessageA(wnd, kFailingMessage, 0, 0));
    EXPECT_EQ(log.messages, std::vector<String>{"first"});
    EXPECT_EQ(SendMessageA(wnd, kPlainMessage, 0, 0), 42);
}

INSTANTIATE_TEST_SUITE_P(Entries, WindowProcedureExceptionTest,
                         ::testing::Values(Entry::ObjectInstance, Entry::ControlWindow),
                         [](const auto& info) {
                             return String(info.param == Entry::ObjectInstance ? "ObjectInstance" : "ControlWindow");
                         });

// A form of the test shown as the program's main form.
class MainFormWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousMain = Application->MainForm();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(50, 50, 300, 200);
        Application->SetMainForm(form);
        form->Show();
        app = Application->Handle();
    }
    void TearDown() override
    {
        Application->Restore();
        form->Free();
        Application->SetMainForm(previousMain);
    }

    TCustomForm* previousMain = nullptr;
    TForm* form = nullptr;
    HWND app = nullptr;
};

TEST_F(MainFormWindowTest, TheApplicationWindowCarriesTheTaskbarButton)
{
    // A taskbar button and an Alt-Tab entry belong to a visible, unowned
    // window that is no tool window; the forms are owned by it.
    EXPECT_TRUE(IsWindowVisible(app));
    EXPECT_EQ(GetWindow(app, GW_OWNER), nullptr);
    EXPECT_FALSE(GetWindowLongPtrA(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongPtrA(app, GWL_STYLE) & WS_MINIMIZEBOX);
    EXPECT_EQ(driver::WindowText(app), Application->Title());
    RECT r{};
    GetWindowRect(app, &r);
    EXPECT_TRUE(IsRectEmpty(&r)) << "nothing of the application window itself is seen";
    EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), app);

    form->Hide();
    EXPECT_FALSE(IsWindowVisible(app)) << "no form shown, no taskbar button";
    form->Show();
    EXPECT_TRUE(IsWindowVisible(app));
}

TEST_F(MainFormWindowTest, MinimisingTheMainFormMinimisesTheProgram)
{
    SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(app));
    EXPECT_FALSE(IsIconic(form->Handle())) << "the form itself never becomes a caption bar";
    EXPECT_FALSE(IsWindowVisible(form->Handle()));

    SendMessageA(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(app));
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

// Brought forward while a modal dialog is open (by its taskbar button or a
// second start), the program shows the dialog, not the disabled main form.
TEST_F(MainFormWindowTest, BringingTheProgramForwardActivatesTheOpenDialog)
{
    HWND dialog = nullptr, activeAfter = nullptr, popup = nullptr;
    int step = 0;
    driver::Until([&] {
        if (step == 0) {
            dialog = driver::FindThreadWindow("TMessageForm");
            if (!dialog || GetActiveWindow() != dialog)
                return false;
            // Another window takes the activation, then the application
            // window gets it, as the taskbar or a second start gives it.
            SetActiveWindow(app);
            step = 1;
            return false;
        }
        if (GetActiveWindow() == app)
            return false; // the application passes it on from its queue
        activeAfter = GetActiveWindow();
        popup = Application->ActivePopup();
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        return true;
    });
    MessageDlg("Каталоги для сверки не должны совпадать", mtInformation, TMsgDlgButtons{mbOK}, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(activeAfter, dialog);
    EXPECT_EQ(popup, dialog);
}

struct EndSessionCase {
    bool allowClose;
    LRESULT answer;
};

class EndSessionTest : public ::testing::TestWithParam<EndSessionCase> {};

// Logging off asks every top-level window; a form answers with its close
// query, so that the main form can save its state or refuse.
TEST_P(EndSessionTest, TheQueryRunsTheFormsCloseQuery)
{
    struct Query {
        bool allow = true;
        int calls = 0;
        void Handle(TObject*, bool& canClose)
        {
            ++calls;
            canClose = allow;
        }
    } query;
    query.allow = GetParam().allowClose;
    auto* form = TCustomForm::Create<TForm>(Application);
    form->OnCloseQuery = TCloseQueryEvent(&query, &Query::Handle);
    EXPECT_EQ(SendMessageA(form->Handle(), WM_QUERYENDSESSION, 0, 0), GetParam().answer);
    EXPECT_EQ(query.calls, 1);
    form->Free();
}

INSTANTIATE_TEST_SUITE_P(Answers, EndSessionTest,
                         ::testing::Values(EndSessionCase{true, TRUE}, EndSessionCase{false, FALSE}),
                         [](const auto& info) { return String(info.param.allowClose ? "Allowed" : "Refused"); });

} // namespace
