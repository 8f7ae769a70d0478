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
    const String name = "{xmlt-test-" + std::to_string(GetCurrentProcessId()) + "}";
    EXPECT_TRUE(IsFirstInstance(name));
    EXPECT_FALSE(IsFirstInstance(name));
    EXPECT_FALSE(IsFirstInstance(name)) << "the first holder keeps it";
}

#ifdef XMLT_PROGRAM

// The built program as a Windows path.
String ProgramPath()
{
    String path = "Z:" + String(XMLT_PROGRAM);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct TProcess {
    PROCESS_INFORMATION info{};
    bool Start(const String& exe, const String& dir)
    {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        String cmd = "\"" + exe + "\"";
        return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                              &info) != 0;
    }
    bool WaitEnd(DWORD ms) { return WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode()
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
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
    EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char name[256] = {};
            GetClassNameA(wnd, name, sizeof(name));
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            if (IsWindowVisible(wnd) && String(name) == s->name && (!s->pid || owner == s->pid))
                s->found.push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; !done(); waited += 50) {
        if (waited > ms)
            return false;
        Sleep(50);
    }
    return true;
}

class ProgramTest : public FileTestFolder {};

TEST_F(ProgramTest, SecondStartRestoresTheFirstCopyAndEndsSilently)
{
    const String exe = Path("XMLTsavmiron.exe");
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE)) << ProgramPath();
    WriteFile("XMLTsavmiron.ini", "[Pathes]\r\n2010_1=C:\\Архив\r\n");
    ASSERT_TRUE(WindowsOf("TForm1").empty()) << "another copy of the program is running";

    TProcess first;
    ASSERT_TRUE(first.Start(exe, ExcludeTrailingPathDelimiter(dir_)));
    HWND main = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto found = WindowsOf("TForm1", first.info.dwProcessId);
            main = found.empty() ? nullptr : found.front();
            return main != nullptr;
        },
        30000))
        << "the first copy's window did not appear";
    ShowWindow(main, SW_MINIMIZE);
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
    EXPECT_EQ(GetWindow(main, GW_OWNER), appWindows.front());
    EXPECT_EQ(WindowsOf("TApplication", second.info.dwProcessId).size(), 0u);

    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.WaitEnd(20000)) << "the first copy did not close";
    EXPECT_EQ(first.ExitCode(), 0u);
    TIniFile ini(Path("XMLTsavmiron.ini"));
    EXPECT_EQ(ini.ReadString(kSettingsSection, kEarlierDirKey, ""), "C:\\Архив");
    EXPECT_EQ(ini.ReadString(kSettingsSection, kCheckDirKey, ""), "выберите папку")
        << "the default shown is written back on close";
}

#endif

} // namespace
