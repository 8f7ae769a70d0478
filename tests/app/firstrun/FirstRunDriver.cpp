// Drives the running program from outside, as a user would, with window
// messages only: chooses the two folders (one with its "..." button and the
// folder chooser, one typed into its field), presses
// "Сверить", waits for "Сверка завершена", confirms it and closes the
// program. Started by first-run.sh beside a program that tools/run.sh
// started; answers 0 when the run ended as it should.
//
// usage: FirstRunDriver.exe EARLIER-FOLDER CHECK-FOLDER
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "classlib/core/WinApi.h"

namespace {

using Text = std::string;

Text WindowText(HWND wnd)
{
    char text[1024] = {};
    // Sent across processes, WM_GETTEXT is carried over by the system.
    SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return text;
}

Text ClassOf(HWND wnd)
{
    char name[256] = {};
    GetClassNameA(wnd, name, sizeof(name));
    return name;
}

DWORD ProcessOf(HWND wnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    return pid;
}

std::vector<HWND> TopWindows()
{
    std::vector<HWND> all;
    EnumWindows(
        [](HWND wnd, LPARAM list) {
            if (IsWindowVisible(wnd))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> all;
    EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// Asks until found answers true or the seconds have passed.
bool WaitFor(int seconds, const std::function<bool()>& found)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (!found()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(100);
    }
    return true;
}

// The log is read on Linux: written in UTF-8.
void Say(const Text& what)
{
    const int wide = MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, what.data(), static_cast<int>(what.size()), w.data(), wide);
    const int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    Text utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), size, nullptr, nullptr);
    std::printf("FirstRunDriver: %s\n", utf8.c_str());
    std::fflush(stdout);
}

bool Failed(const Text& what)
{
    Say(what);
    return false;
}

int Fail(const Text& what)
{
    Say(what);
    return 1;
}

// A window the program shows besides its main window (its application
// window is visible too, but of no size).
HWND OtherWindow(DWORD pid, HWND main)
{
    for (HWND wnd : TopWindows()) {
        RECT r{};
        GetWindowRect(wnd, &r);
        if (wnd != main && ProcessOf(wnd) == pid && r.right - r.left > 8 && r.bottom - r.top > 8)
            return wnd;
    }
    return nullptr;
}

bool SameFolder(Text a, Text b)
{
    for (Text* s : {&a, &b}) {
        while (!s->empty() && s->back() == '\\')
            s->pop_back();
        CharUpperBuffA(s->data(), static_cast<DWORD>(s->size()));
    }
    return a == b;
}

// Types the folder into the edit, then opens the folder picker with the
// edit's button, which opens its tree at that folder, and presses its OK.
// Should the field show another folder afterwards, the user tries again.
bool ChooseFolder(DWORD pid, HWND main, HWND edit, const Text& folder)
{
    // The button is drawn inside the field's right edge: clicked there.
    RECT client{};
    GetClientRect(edit, &client);
    if (client.right < 20)
        return Failed("the folder field has no room for its button");
    const LPARAM button = MAKELPARAM(client.right - 8, client.bottom / 2);
    Text shown;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, button);
        PostMessageA(edit, WM_LBUTTONUP, 0, button);
        HWND chooser = nullptr;
        if (!WaitFor(30, [&] {
                chooser = OtherWindow(pid, main);
                return chooser && ClassOf(chooser) == "TPathDialogForm" && IsWindowVisible(chooser);
            }))
            return Failed("the folder picker did not open");
        Sleep(static_cast<DWORD>(500 * attempt));
        HWND ok = nullptr;
        for (HWND child : Children(chooser))
            if (ClassOf(child) == "TsBitBtn" && WindowText(child) == "OK")
                ok = child;
        if (!ok)
            return Failed("the folder picker has no OK button");
        Say("the picker \"" + WindowText(chooser) + "\" opened; pressing OK");
        PostMessageA(ok, BM_CLICK, 0, 0);
        if (!WaitFor(30, [&] { return !IsWindow(chooser) || !IsWindowVisible(chooser); }))
            return Failed("the folder chooser did not close");
        WaitFor(5, [&] { return SameFolder(shown = WindowText(edit), folder); });
        if (SameFolder(shown, folder)) {
            Say("folder chosen: " + shown);
            return true;
        }
        Say("the chooser answered \"" + shown + "\"; again");
    }
    return Failed("the folder field shows \"" + shown + "\" instead of \"" + folder + "\"");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: FirstRunDriver.exe EARLIER-FOLDER CHECK-FOLDER");
    const Text earlier = argv[1], check = argv[2];

    HWND main = nullptr;
    if (!WaitFor(300, [&] {
            for (HWND wnd : TopWindows())
                if (WindowText(wnd).rfind("XMLTsavmiron - ", 0) == 0)
                    main = wnd;
            return main != nullptr;
        }))
        return Fail("the main window did not appear");
    const DWORD pid = ProcessOf(main);
    Say("main window: " + WindowText(main));
    // The first activation fills the folder fields from the settings file.
    Sleep(2000);

    // The folder fields from top to bottom: earlier packs, then the folder
    // under check.
    std::vector<HWND> edits;
    for (HWND wnd : Children(main))
        if (ClassOf(wnd) == "TsDirectoryEdit")
            edits.push_back(wnd);
    if (edits.size() != 2)
        return Fail("expected two folder fields, found " + std::to_string(edits.size()));
    std::sort(edits.begin(), edits.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top < rb.top;
    });
    // Every activation of the main window puts the stored folders back into
    // both fields, a folder confirmed in the chooser excepted: the first
    // folder is chosen there, the second typed into its field.
    if (!ChooseFolder(pid, main, edits[0], earlier))
        return 1;
    SendMessageA(edits[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(check.c_str()));
    if (!SameFolder(WindowText(edits[0]), earlier) || !SameFolder(WindowText(edits[1]), check))
        return Fail("the folder fields show \"" + WindowText(edits[0]) + "\" and \"" + WindowText(edits[1]) + "\"");
    Say("folder typed: " + WindowText(edits[1]));

    HWND start = nullptr;
    for (HWND wnd : Children(main))
        if (WindowText(wnd) == "Сверить")
            start = wnd;
    if (!start)
        return Fail("no \"Сверить\" button");
    Say("pressing \"Сверить\"");
    PostMessageA(start, BM_CLICK, 0, 0);

    // The run ends with a message box; any other window it shows is an error.
    HWND box = nullptr;
    Text said;
    if (!WaitFor(300, [&] {
            box = OtherWindow(pid, main);
            if (!box)
                return false;
            said = WindowText(GetDlgItem(box, 0xFFFF));
            return true;
        }))
        return Fail("the run showed nothing within five minutes");
    Say("the program says: [" + WindowText(box) + "] " + said + " (" + ClassOf(box) + ")");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    if (ClassOf(box) != "#32770" || said != "Сверка завершена") {
        PostMessageA(main, WM_CLOSE, 0, 0);
        return Fail("the run did not end with \"Сверка завершена\"");
    }

    WaitFor(30, [&] { return !IsWindow(box) || !IsWindowVisible(box); });
    PostMessageA(main, WM_CLOSE, 0, 0);
    if (!WaitFor(60, [&] { return !IsWindow(main); }))
        return Fail("the program did not close");
    Say("the run ended with \"Сверка завершена\" and the program closed");
    return 0;
}
