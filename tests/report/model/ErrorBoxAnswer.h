#pragma once
// Answers the report library's error box from a timer while the box's modal
// loop runs, keeping the text it showed.
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

inline String& ErrorBoxText()
{
    static String text;
    return text;
}

// Reads the error box and presses its button.
inline void CALLBACK AnswerErrorBox(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = FindWindowA("#32770", "Ошибка");
    if (!box)
        return; // not up yet: the timer fires again
    KillTimer(nullptr, id);
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    ErrorBoxText() = text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// Runs show (which puts up the box) and returns the text the box showed;
// empty when no box came up.
template <class F>
String AnswerErrorBoxOf(F show)
{
    ErrorBoxText().clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &AnswerErrorBox);
    show();
    KillTimer(nullptr, timer);
    return ErrorBoxText();
}
