#pragma once
// The system's own dialogs opened modally by the tests, and a script of
// steps run inside their modal loop: a thread timer finds the dialog and
// runs the steps one after the other, each retried on later ticks until it
// reports done (so that real input sent by one step has reached the
// windows before the next looks). A watchdog closes whatever the thread
// shows when a script takes too long, so no test waits for a person.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "FormSkin.h"
#include <commdlg.h>
#include <shlobj.h>

namespace sysdlg {

enum Kind { Open, Save, Font, Colour, Print, Message, Folder };

inline const char* Name(Kind k)
{
    static const char* const names[] = {"file open", "file save", "font", "colour", "print", "message box",
                                        "folder browser"};
    return names[k];
}

// Opens the dialog modally over the owner; returns when it has closed.
inline void Show(Kind kind, HWND owner = nullptr, const char* title = "Каталог пачек")
{
    switch (kind) {
    case Open:
    case Save: {
        char file[MAX_PATH] = {};
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = title;
        ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
        if (kind == Open)
            GetOpenFileNameA(&ofn);
        else
            GetSaveFileNameA(&ofn);
        break;
    }
    case Font: {
        LOGFONTA font{};
        CHOOSEFONTA cf{};
        cf.lStructSize = sizeof cf;
        cf.hwndOwner = owner;
        cf.lpLogFont = &font;
        cf.Flags = CF_SCREENFONTS;
        ChooseFontA(&cf);
        break;
    }
    case Colour: {
        static COLORREF custom[16] = {};
        CHOOSECOLORA cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = owner;
        cc.lpCustColors = custom;
        ChooseColorA(&cc);
        break;
    }
    case Print: {
        PRINTDLGA pd{};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = owner;
        pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS;
        PrintDlgA(&pd);
        if (pd.hDevMode)
            GlobalFree(pd.hDevMode);
        if (pd.hDevNames)
            GlobalFree(pd.hDevNames);
        break;
    }
    case Message:
        MessageBoxA(owner, "Сверка завершена", title, MB_OKCANCEL);
        break;
    case Folder: {
        char path[MAX_PATH] = {};
        BROWSEINFOA bi{};
        bi.hwndOwner = owner;
        bi.pszDisplayName = path;
        bi.lpszTitle = title;
        LPITEMIDLIST list = SHBrowseForFolderA(&bi);
        if (list)
            CoTaskMemFree(list);
        break;
    }
    }
}

// The dialog the script works on, found among the thread's windows.
inline HWND FindDialog()
{
    struct Search {
        HWND found = nullptr;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            char name[64] = {};
            GetClassNameA(wnd, name, sizeof name);
            if (IsWindowVisible(wnd) && lstrcmpA(name, "#32770") == 0) {
                reinterpret_cast<Search*>(param)->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One step: done when it returns true, else tried again on a later tick.
using Step = std::function<bool(HWND dialog)>;

struct Script {
    std::vector<Step> steps;
    std::size_t next = 0;
    HWND dialog = nullptr;
    int settleTicks = 2; // ticks to let the dialog paint before the first step
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

inline Script*& CurrentScript()
{
    static Script* current = nullptr;
    return current;
}

inline void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    Script* s = CurrentScript();
    if (!s || s->next >= s->steps.size())
        return;
    if (std::chrono::steady_clock::now() > s->deadline) {
        s->timedOut = true;
        s->next = s->steps.size();
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND wnd, LPARAM) -> BOOL {
                if (IsWindowVisible(wnd))
                    PostMessageA(wnd, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
        return;
    }
    if (!s->dialog || !IsWindow(s->dialog)) {
        s->dialog = FindDialog();
        return;
    }
    if (s->settleTicks > 0) {
        --s->settleTicks;
        return;
    }
    // A step may open a modal loop of its own (a menu): the script is
    // taken off while it runs, so that ticks there leave it alone.
    Script* running = s;
    CurrentScript() = nullptr;
    const bool done = running->steps[running->next](running->dialog);
    CurrentScript() = running;
    if (done)
        ++running->next;
}

// Opens the dialog with open() and runs the steps inside its modal loop;
// the last step is expected to close it. False when the script did not
// run to its end in time.
inline bool RunScript(const std::function<void()>& open, std::vector<Step> steps, int seconds = 20)
{
    Script script;
    script.steps = std::move(steps);
    script.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    CurrentScript() = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &ScriptTick);
    open();
    KillTimer(nullptr, timer);
    CurrentScript() = nullptr;
    return !script.timedOut && script.next == script.steps.size();
}

// The system's mouse, in screen coordinates.
using ::MouseTo;

inline void MouseButton(DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}

inline void Key(WORD vk, bool up = false)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

inline void Press(WORD vk)
{
    Key(vk);
    Key(vk, true);
}

// A step that only waits until the condition holds.
inline Step Until(std::function<bool(HWND)> condition) { return condition; }
// A step that runs an action once.
inline Step Do(std::function<void(HWND)> action)
{
    return [action](HWND d) {
        action(d);
        return true;
    };
}

// The screen point at the middle of a rectangle in window coordinates.
inline POINT OnScreen(HWND wnd, int left, int top, int right, int bottom)
{
    RECT w{};
    GetWindowRect(wnd, &w);
    return POINT{w.left + (left + right) / 2, w.top + (top + bottom) / 2};
}

} // namespace sysdlg
