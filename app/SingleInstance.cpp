#include "SingleInstance.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"

bool IsFirstInstance(const String& mutexName)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex)
            CloseHandle(mutex);
        return false;
    }
    // Left open on purpose: the system releases it when the process ends.
    return true;
}

void ActivateRunningCopy(const String& title)
{
    HWND wnd = FindWindowA("TApplication", title.c_str());
    if (!wnd)
        return;
    SetForegroundWindow(wnd);
    ShowWindow(wnd, SW_SHOWNORMAL);
}

namespace {

// Posted to the application window to restore the main form once the show
// that a later copy asked for has finished.
const UINT kRestoreMainForm = WM_APP + 0x5E8;
WNDPROC previousProc = nullptr;

// The later copy shows the application window (restoring a minimised
// program) and brings it to the foreground; the application object then
// passes the activation on to the window the user last worked in: the main
// form or a dialog open over it. Shown while no form was visible, the
// application window restores the main form first.
LRESULT CALLBACK HandOverProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        if (msg == WM_SHOWWINDOW && wParam)
            PostMessageA(wnd, kRestoreMainForm, 0, 0);
        if (msg == kRestoreMainForm) {
            TCustomForm* form = Application->MainForm();
            if (form && form->HandleAllocated() && (IsIconic(form->Handle()) || !IsWindowVisible(form->Handle())))
                ShowWindow(form->Handle(), SW_RESTORE);
            Application->UpdateVisible();
            Application->BringToFront();
            return 0;
        }
        return CallWindowProcA(previousProc, wnd, msg, wParam, lParam);
    } catch (...) {
        // A window procedure: no error may leave it; it is reported.
        ApplicationHandleException(nullptr);
        return 0;
    }
}

} // namespace

void AcceptHandOver()
{
    if (previousProc)
        return;
    HWND app = Application->Handle();
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(app, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HandOverProc)));
}

void EndHandOver()
{
    if (!previousProc || !Application)
        return;
    SetWindowLongPtrA(Application->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    previousProc = nullptr;
}
