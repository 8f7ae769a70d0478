#include "sVclUtils.h"

#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "sMessages.h"

bool FormAnimationRunning = false;

NativeInt SendSkinCommand(HWND wnd, Word subCommand, NativeInt lParam)
{
    return SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(subCommand), lParam);
}

NativeInt SendSkinCommandTo(TControl* control, Word subCommand, NativeInt lParam)
{
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        if (win->ComponentState().Contains(csDestroying) || !win->HandleAllocated())
            return 0;
        return SendSkinCommand(win->Handle(), subCommand, lParam);
    }
    return control->Perform(SkinCommandMessage, SkinCommandWParam(subCommand), lParam);
}

bool SkinCommandSaysYes(HWND wnd, Word subCommand) { return SendSkinCommand(wnd, subCommand, 0) == 1; }

Cardinal GetControlBackColor(TControl* control)
{
    if (!control)
        return 0xFF00FF;
    if (SendSkinCommandTo(control, SKC_ISHANDLED, 0) == 1)
        return ColorToRGB(static_cast<TColor>(
            control->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETBGCOLOR), 0xFF00FF)));
    return ColorToRGB(control->Color());
}

Cardinal GetWindowBackColor(HWND wnd)
{
    if (!wnd)
        return 0xFF00FF;
    return ColorToRGB(static_cast<TColor>(SendSkinCommand(wnd, SKC_GETBGCOLOR, 0xFF00FF)));
}

HWND FindTopParentWindow(HWND wnd)
{
    for (HWND parent = wnd ? GetParent(wnd) : nullptr; parent; parent = GetParent(wnd))
        wnd = parent;
    return wnd;
}

String ReadWindowClassName(HWND wnd)
{
    char name[129] = {};
    const int length = GetClassNameA(wnd, name, sizeof name);
    return String(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}
