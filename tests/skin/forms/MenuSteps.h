#pragma once
// Menus are modal: a test's steps run one per timer tick inside the menu's
// loop, each given the visible popup window ("#32768", none when no popup
// shows); the menu is ended after the last step.
#include <functional>
#include <vector>

#include "classlib/core/WinApi.h"
#include "FormSkin.h"

namespace menusteps {
inline std::vector<std::function<void(HWND)>> steps;
inline std::size_t next = 0;

inline BOOL CALLBACK FindPopup(HWND wnd, LPARAM found)
{
    char name[16] = {};
    GetClassNameA(wnd, name, sizeof name);
    if (String(name) == "#32768" && IsWindowVisible(wnd)) {
        *reinterpret_cast<HWND*>(found) = wnd;
        return FALSE;
    }
    return TRUE;
}

inline void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
} // namespace menusteps

inline HWND VisiblePopup()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &menusteps::FindPopup, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline void CALLBACK menusteps::Tick(HWND, UINT, UINT_PTR id, DWORD)
{
    if (next >= steps.size()) {
        KillTimer(nullptr, id);
        EndMenu(); // never left open
        return;
    }
    steps[next++](VisiblePopup());
}

// Runs open() (which shows a menu modally) with the steps run inside it.
inline void WithMenuOpen(const std::function<void()>& open, std::vector<std::function<void(HWND)>> steps)
{
    menusteps::steps = std::move(steps);
    menusteps::next = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 120, &menusteps::Tick);
    open();
    KillTimer(nullptr, timer);
    PumpFor(30);
}
