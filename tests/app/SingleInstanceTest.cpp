/*
 * Starts the built program as real processes and judges it from outside, by window classes, window
 * states, exit codes and the settings file it leaves. A fixture copies the executable and a
 * settings file into the test folder and waits for the first copy's form; each test then starts
 * the same file again and checks that this second process ends while the first one comes forward.
 * Since the processes run on their own time, states are polled with a limit rather than read once.
 * The mutex test needs none of this and is built even without XMLT_PROGRAM.
 */
#include <gtest/gtest.h>

#include "app/SingleInstance.h"
#include "app/Unit1.h"
#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

TEST(SingleInstanceTest, OnlyTheFirstHolderOfTheMutexIsFirst)
{
    // The process id keeps test programs running at the same time from meeting on one mutex name.
    const String name = "{xmlt-test-" + std::to_string(GetCurrentProcessId()) + "}";
    EXPECT_TRUE(IsFirstInstance(name));
    EXPECT_FALSE(IsFirstInstance(name));
    EXPECT_FALSE(IsFirstInstance(name)) << "the first holder keeps it";
}

#ifdef XMLT_PROGRAM

// The built program as a Windows path.
String ProgramPath()
{
    // Wine maps drive Z: to the Unix root by default, so /build/a.exe becomes Z:\build\a.exe.
    String path = "Z:" + String(XMLT_PROGRAM);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Owns the two handles CreateProcess fills in. Start it once per object: a second Start would
// overwrite handles still open, and a copy of the object would close them twice.
struct TProcess {
    PROCESS_INFORMATION info{};
    bool Start(const String& exe, const String& dir)
    {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        // Quoted so that a path with blanks stays one argument; a named String because
        // CreateProcessA takes a writable buffer.
        String cmd = "\"" + exe + "\"";
        return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                              &info) != 0;
    }
    bool WaitEnd(DWORD ms) { return WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0; }
    // Gives STILL_ACTIVE while the process runs, so the code means something only after WaitEnd
    // has returned true.
    DWORD ExitCode()
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    // A failed ASSERT leaves the test early with the program still running; ending it here keeps
    // its form from stopping the next test in StartFirstCopy. Without a successful Start the
    // handle is null and nothing is done.
    ~TProcess()
    {
        if (info.hProcess) {
            if (!WaitEnd(0))
                TerminateProcess(info.hProcess, 1);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

// Visible top-level windows of that class, of any process (pid 0) or one.
std::vector<HWND> WindowsOf(const char* className, DWORD pid = 0)
{
    struct Search {
        const char* name;
        DWORD pid;
        std::vector<HWND> found;
    } search{className, pid, {}};
    // The callback captures nothing, as the API wants a plain function pointer; the search travels
    // through LPARAM and may live on the stack because EnumWindows returns only when it is done.
    EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char name[256] = {};
            GetClassNameA(wnd, name, sizeof(name));
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            // A minimized window still counts as visible here.
            if (IsWindowVisible(wnd) && String(name) == s->name && (!s->pid || owner == s->pid))
                s->found.push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls every 50 ms and counts only the sleeps, not the time done() takes. With ms = 100 it checks
// at 0, 50, 100 and 150, then gives up; a condition already met returns without sleeping.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done(); waited += 50) {
        if (waited > ms)
            return false;
        Sleep(50);
    }
    return true;
}

class ProgramTest : public FileTestFolder {
protected:
    // Starts the program copied into the test folder with that settings
    // file; the main form's window, or nullptr when it did not come.
    HWND StartFirstCopy(TProcess& first, const String& settings)
    {
        exe = Path("XMLTsavmiron.exe");
        if (!CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << ProgramPath();
            return nullptr;
        }
        WriteFile("XMLTsavmiron.ini", settings);
        // No pid is given, so a visible form of any process stops the test before it starts a copy
        // of its own.
        if (!WindowsOf("TForm1").empty()) {
            ADD_FAILURE() << "another copy of the program is running";
            return nullptr;
        }
        if (!first.Start(exe, ExcludeTrailingPathDelimiter(dir_)))
            return nullptr;
        HWND main = nullptr;
        // The result can be ignored: on a timeout main is still nullptr, which the callers assert
        // on.
        WaitFor(
            [&] {
                auto found = WindowsOf("TForm1", first.info.dwProcessId);
                main = found.empty() ? nullptr : found.front();
                return main != nullptr;
            },
            30000);
        return main;
    }

    // Set by StartFirstCopy, which must therefore run before a test starts its second copy from
    // it.
    String exe;
};

TEST_F(ProgramTest, SecondStartRestoresTheFirstCopyAndEndsSilently)
{
    TProcess first;
    HWND main = StartFirstCopy(first, "[Pathes]\r\n2010_1=C:\\Архив\r\n");
    ASSERT_NE(main, nullptr) << "the first copy's window did not appear";
    ShowWindow(main, SW_MINIMIZE);
    // The minimized state has to be seen first, or the later check for a restored window could
    // pass with nothing restored.
    ASSERT_TRUE(WaitFor([&] { return IsIconic(main) != FALSE; }, 5000));

    TProcess second;
    ASSERT_TRUE(second.Start(exe, ExcludeTrailingPathDelimiter(dir_)));
    ASSERT_TRUE(second.WaitEnd(20000)) << "the second copy did not end by itself";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(main); }, 10000)) << "the first copy was not restored";
    // Only the two copies' own windows count: other test programs may have
    // dialogs open on the same desktop at the same time.
    auto windowsOfCopies = [&](const char* cls) {
        return WindowsOf(cls, first.info.dwProcessId).size() + WindowsOf(cls, second.info.dwProcessId).size();
    };
    EXPECT_EQ(windowsOfCopies("TForm1"), 1u) << "the second copy showed no form";
    EXPECT_EQ(windowsOfCopies("TMessageForm"), 0u);
    EXPECT_EQ(windowsOfCopies("#32770"), 0u) << "no message box either";
    // The application window is the program's taskbar button: shown, of no size.
    auto appWindows = WindowsOf("TApplication", first.info.dwProcessId);
    ASSERT_EQ(appWindows.size(), 1u);
    RECT appRect{};
    GetWindowRect(appWindows.front(), &appRect);
    EXPECT_TRUE(IsRectEmpty(&appRect));
    // An owned window gets no taskbar button of its own by default, which leaves the application
    // window's as the only one.
    EXPECT_EQ(GetWindow(main, GW_OWNER), appWindows.front());
    EXPECT_EQ(WindowsOf("TApplication", second.info.dwProcessId).size(), 0u);

    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.WaitEnd(20000)) << "the first copy did not close";
    EXPECT_EQ(first.ExitCode(), 0u);
    // Read only after the process has ended, since the settings are written on close. The first
    // key must keep the folder given at the start; the second was not in the file.
    TIniFile ini(Path("XMLTsavmiron.ini"));
    EXPECT_EQ(ini.ReadString(kSettingsSection, kEarlierDirKey, ""), "C:\\Архив");
    EXPECT_EQ(ini.ReadString(kSettingsSection, kCheckDirKey, ""), "выберите папку")
        << "the default shown is written back on close";
}

// A child window of parent with that text, at any depth.
HWND FindChildByText(HWND parent, const String& text)
{
    struct Search {
        String text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char buffer[256] = {};
            // For a control of another process this reads the caption Windows keeps, without
            // sending it a message. Text is cut at 255 bytes, so a longer one is never matched.
            GetWindowTextA(wnd, buffer, sizeof(buffer));
            if (s->text == buffer) {
                s->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The user switched to another program while a message of the first copy
// was open; a second start brings that message forward, not the main form
// it disables.
TEST_F(ProgramTest, SecondStartWhileADialogIsOpenBringsTheDialogForward)
{
    const String folder = ExcludeTrailingPathDelimiter(dir_);
    TProcess first;
    HWND main = StartFirstCopy(first, "[Pathes]\r\n2010_1=" + folder + "\r\n20x=" + folder + "\r\n");
    ASSERT_NE(main, nullptr) << "the first copy's window did not appear";
    HWND run = nullptr;
    // The form can be visible before its button is ready, so the button is looked up again at each
    // poll.
    ASSERT_TRUE(WaitFor([&] { return (run = FindChildByText(main, "Сверить")) && IsWindowEnabled(run); }, 10000));
    // Posted, not sent: a sent click would not return until the message it opens is closed.
    PostMessageA(run, BM_CLICK, 0, 0); // the same folder twice: a message says so
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto found = WindowsOf("TMessageForm", first.info.dwProcessId);
            dialog = found.empty() ? nullptr : found.front();
            return dialog != nullptr;
        },
        10000));
    ASSERT_FALSE(IsWindowEnabled(main));

    // Takes the foreground from the dialog, so that finding the dialog in front later proves the
    // second start brought it there.
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }, 5000));

    TProcess second;
    ASSERT_TRUE(second.Start(exe, folder));
    ASSERT_TRUE(second.WaitEnd(20000)) << "the second copy did not end by itself";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }, 10000))
        << "the foreground window is " << (GetForegroundWindow() == main ? "the disabled main form" : "another");
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowEnabled(main));
    DestroyWindow(other);

    PostMessageA(dialog, WM_CLOSE, 0, 0);
    // The main form stays disabled until the dialog has gone, so its own close waits for that.
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(main) != FALSE; }, 10000));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(first.WaitEnd(20000)) << "the first copy did not close";
}

#endif

} // namespace
