#pragma once
// Drives modal windows from the test's own thread: a thread timer whose
// callback runs inside whatever message loop is active (a modal form's, a
// message box's, a common dialog's). Until(action) retries action every few
// milliseconds until it reports success, and gives up after a few seconds
// by closing every window of the thread so that no test waits for a person.
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/controls/Forms.h"

namespace driver {

// A wait belongs to the test that started it: the test's end cancels it, so
// that no wait runs on into the next test, and a wait still unmet then fails
// the test that left it.
struct Pending {
    std::function<bool()> action;
    std::chrono::steady_clock::time_point deadline;
    String test;
    bool watchdog = false;
};

inline std::map<UINT_PTR, Pending>& Timers()
{
    static std::map<UINT_PTR, Pending> timers;
    return timers;
}

// Deadlines hold on a machine at several times its cores' load: a wait
// that is met returns at once, so only a failing test pays for them.
constexpr auto kWaitLimit = std::chrono::seconds(60);
constexpr UINT kWatchdogMs = 120000;

inline BOOL CALLBACK CloseThreadWindow(HWND wnd, LPARAM)
{
    if (IsWindowVisible(wnd))
        PostMessageA(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// A visible top-level window of the thread that is disabled: some modal
// window is still up over it.
inline bool ModalStillUp()
{
    bool found = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            if (IsWindowVisible(wnd) && !IsWindowEnabled(wnd)) {
                *reinterpret_cast<bool*>(param) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Closes the thread's windows and handles messages until they are gone, so
// that none is left for the next test.
inline void CloseThreadWindows()
{
    EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
        bool any = false;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND wnd, LPARAM param) -> BOOL {
                if (IsWindowVisible(wnd))
                    *reinterpret_cast<bool*>(param) = true;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&any));
        if (!any)
            return;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

inline String CurrentTest()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? String(info->test_suite_name()) + "." + info->name() : String();
}

// Ends the waits of a test with the test.
class WaitListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { CancelWaits(); }

    static void CancelWaits()
    {
        auto timers = std::move(Timers());
        Timers().clear();
        bool unmet = false;
        for (auto& [id, pending] : timers) {
            KillTimer(nullptr, id);
            if (pending.watchdog)
                continue;
            ADD_FAILURE() << pending.test << ": a wait for a window was still unmet when the test ended";
            unmet = true;
        }
        if (unmet)
            CloseThreadWindows();
    }
};

// The listener is added with the first wait of a test program.
inline void ListenForTestEnds()
{
    static bool added = false;
    if (added)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new WaitListener);
    added = true;
}

inline void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto it = Timers().find(id);
    if (it == Timers().end())
        return;
    KillTimer(nullptr, id); // re-armed below when the action must be retried
    Pending pending = std::move(it->second);
    Timers().erase(it);
    // A timer callback runs inside the system's message loop: nothing may
    // leave it, so an error of the action fails the test here.
    bool done = false, raised = false;
    try {
        done = pending.action();
    } catch (const Exception& e) {
        ADD_FAILURE() << pending.test << ": the driving action raised " << e.Message.c_str();
        raised = true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << pending.test << ": the driving action raised " << e.what();
        raised = true;
    } catch (...) {
        ADD_FAILURE() << pending.test << ": the driving action raised an unknown error";
        raised = true;
    }
    if (raised)
        EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
    if (done || raised)
        return;
    if (std::chrono::steady_clock::now() > pending.deadline) {
        ADD_FAILURE() << pending.test << ": the window the test waited for did not come";
        EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
        return;
    }
    UINT_PTR next = SetTimer(nullptr, 0, 20, &OnTimer);
    Timers()[next] = std::move(pending);
}

// Runs action from the message loop until it returns true. Should the
// modal window it drives still be up long after (a press that did not
// take), the same test's windows are closed so that the run goes on.
inline void Until(std::function<bool()> action)
{
    ListenForTestEnds();
    const String test = CurrentTest();
    UINT_PTR id = SetTimer(nullptr, 0, 20, &OnTimer);
    Timers()[id] = Pending{std::move(action), std::chrono::steady_clock::now() + kWaitLimit, test};
    UINT_PTR watchdog = SetTimer(nullptr, 0, kWatchdogMs, &OnTimer);
    // Fails only while some modal window still holds the thread's windows
    // disabled: a long test whose driven window closed long ago goes on.
    Timers()[watchdog] = Pending{[test] {
                                     if (!ModalStillUp())
                                         return true;
                                     ADD_FAILURE() << test << ": the driven window did not close";
                                     EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
                                     return true;
                                 },
                                 std::chrono::steady_clock::now(), test, true};
}

// Handles messages until done() or the time is up; false on time-out. The
// default limit holds on a busy machine; a met condition returns at once.
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Application->ProcessMessages();
        Sleep(5);
    }
    return true;
}

// A left click at the middle of a control, sent to the window it sits in
// (its own, or its parent's for a control without a window) as the mouse
// would send it.
inline void Click(TControl* control)
{
    auto* win = dynamic_cast<TWinControl*>(control);
    TWinControl* host = win ? win : control->Parent();
    const int x = (win ? 0 : control->Left()) + control->Width() / 2;
    const int y = (win ? 0 : control->Top()) + control->Height() / 2;
    SendMessageA(host->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(host->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

inline String WindowClass(HWND wnd)
{
    char name[256] = {};
    GetClassNameA(wnd, name, sizeof(name));
    return name;
}

inline String WindowText(HWND wnd)
{
    char text[1024] = {};
    GetWindowTextA(wnd, text, sizeof(text));
    return text;
}

// A visible top-level window of the thread with that class.
inline HWND FindThreadWindow(const char* className)
{
    struct Search {
        const char* name;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (IsWindowVisible(wnd) && WindowClass(wnd) == s->name) {
                s->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers the next file dialog of the thread with the name, then OK.
inline void ChooseFile(const String& name)
{
    Until([name] {
        HWND dlg = FindThreadWindow("#32770");
        if (!dlg)
            return false;
        // The file name box: a combo box (its edit takes the text) or an edit.
        HWND box = GetDlgItem(dlg, 0x47C);
        if (!box)
            box = GetDlgItem(dlg, 0x480);
        if (!box)
            return false;
        SetWindowTextA(box, name.c_str());
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        return true;
    });
}

// Collects the messages of exceptions handed to the application while it
// lives.
struct ExceptionJournal {
    std::vector<String> messages;
    ExceptionJournal() { Application->OnException = TExceptionEvent(this, &ExceptionJournal::Handle); }
    ~ExceptionJournal() { Application->OnException = TExceptionEvent(); }
    void Handle(TObject*, const Exception& e) { messages.push_back(e.Message); }
};

} // namespace driver
