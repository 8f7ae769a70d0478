#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

namespace {

// A message box that no test drives would wait for a person and stop the
// whole run. A watcher thread presses away any message box (the system's,
// or the class library's message form) that stays open longer than a test
// ever needs to read it, and fails the test that showed it.
constexpr DWORD kMessageBoxLimitMs = 20000;
DWORD testThread = 0;

std::string ClassOf(HWND wnd)
{
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    return name;
}

bool IsMessageBox(HWND wnd)
{
    const std::string name = ClassOf(wnd);
    // The system's message box keeps its text in the static 0xFFFF.
    return name == "TMessageForm" || (name == "#32770" && GetDlgItem(wnd, 0xFFFF) != nullptr);
}

// Presses the box's first button (a message box without a cancel button
// ignores WM_CLOSE); the class library's form closes on WM_CLOSE.
void PressAway(HWND box)
{
    if (ClassOf(box) == "TMessageForm") {
        PostMessageA(box, WM_CLOSE, 0, 0);
        return;
    }
    HWND button = FindWindowExA(box, nullptr, "Button", nullptr);
    if (button)
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    else
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
}

DWORD WINAPI WatchMessageBoxes(void*)
{
    std::map<HWND, DWORD> firstSeen;
    for (;;) {
        Sleep(500);
        std::map<HWND, DWORD> now;
        EnumThreadWindows(
            testThread,
            [](HWND wnd, LPARAM param) -> BOOL {
                if (IsWindowVisible(wnd) && IsMessageBox(wnd))
                    (*reinterpret_cast<std::map<HWND, DWORD>*>(param))[wnd] = 0;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&now));
        const DWORD tick = GetTickCount();
        for (auto& [wnd, since] : now) {
            const auto old = firstSeen.find(wnd);
            since = old == firstSeen.end() ? tick : old->second;
            if (tick - since < kMessageBoxLimitMs)
                continue;
            char text[512] = {};
            if (!GetDlgItemTextA(wnd, 0xFFFF, text, sizeof text))
                GetWindowTextA(wnd, text, sizeof text);
            ADD_FAILURE() << "A message box waited for a person and was pressed away: " << text;
            PressAway(wnd);
            since = tick; // pressed again only after another wait
        }
        firstSeen.swap(now);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    InitializeUnits();
    testThread = GetCurrentThreadId();
    if (HANDLE watcher = CreateThread(nullptr, 0, &WatchMessageBoxes, nullptr, 0, nullptr))
        CloseHandle(watcher); // ends with the process
    int result = RUN_ALL_TESTS();
    FinalizeUnits();
    // A filter that matches nothing would otherwise pass without checking
    // anything (a second-locale run whose suites were renamed, say).
    if (result == 0 && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test was run: the filter matches no test of this program.\n");
        result = 1;
    }
    return result;
}
