/*
 * Measures the hint at the screen origin, moves it to the mouse and back into the area, then shows
 * it topmost without taking the focus.
 */
#include "sHints.h"

#include "classlib/controls/Forms.h"
#include "classlib/controls/HintWindow.h"
#include "classlib/core/WinApi.h"

THintWindow* ShowSkinHint(const String& hint, TComponent* owner, const TRect& area)
{
    auto* window = New<THintWindow>(owner);
    window->SetColor(clInfoBk);
    TRect r = window->CalcHintRect(800, hint);
    POINT cursor{};
    GetCursorPos(&cursor);
    r = TRect{r.Left + cursor.x + 8, r.Top + cursor.y + 16, r.Right + cursor.x + 8, r.Bottom + cursor.y + 16};
    // The width is kept: with an area ending at 1920, a hint from 1850 to 1950 moves to 1820 to
    // 1920.
    if (r.Right > area.Right)
        r = TRect{r.Left - (r.Right - area.Right), r.Top, area.Right, r.Bottom};
    if (r.Bottom > area.Bottom)
        r = TRect{r.Left, r.Top - (r.Bottom - area.Bottom), r.Right, area.Bottom};
    window->SetText(hint);
    r.Bottom += 4;
    if (Application)
        window->SetParentWindow(Application->Handle());
    window->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    const HWND wnd = window->Handle();
    SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    // Both flags stay FALSE if their query fails, so the hint then appears without the fade.
    BOOL animation = FALSE, fade = FALSE;
    SystemParametersInfoA(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
    SystemParametersInfoA(SPI_GETTOOLTIPFADE, 0, &fade, 0);
    if (hint.size() < 100 && animation && fade)
        AnimateWindow(wnd, 200, AW_BLEND);
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    window->Invalidate();
    return window;
}
