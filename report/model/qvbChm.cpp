/*
 * Binds HTML Help at run time: the start routine loads the viewer library and looks up its entry
 * point, which stays null if either step fails.
 */
#include "report/model/qvbChm.h"

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

namespace {

using THtmlHelpA = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

HMODULE helpLibrary = nullptr;
THtmlHelpA htmlHelp = nullptr;

void InitializeChm()
{
    helpLibrary = LoadLibraryA("HHCtrl.OCX");
    if (helpLibrary)
        htmlHelp = reinterpret_cast<THtmlHelpA>(reinterpret_cast<void*>(GetProcAddress(helpLibrary, "HtmlHelpA")));
}

void FinalizeChm()
{
    // Cleared before the library is freed, so that a later request does nothing instead of jumping
    // into unloaded code.
    htmlHelp = nullptr;
    if (helpLibrary)
        FreeLibrary(helpLibrary);
    helpLibrary = nullptr;
}

const TUnitRegistration chmUnit("qvbChm", urReport + 1, &InitializeChm, &FinalizeChm);

} // namespace

bool HtmlHelpAvailable()
{
    return htmlHelp != nullptr;
}

void ShowHtmlHelp(void* window, const String& fileAndTopic)
{
    const UINT HH_DISPLAY_TOC = 1;
    if (htmlHelp)
        htmlHelp(static_cast<HWND>(window), fileAndTopic.c_str(), HH_DISPLAY_TOC, 0);
}
