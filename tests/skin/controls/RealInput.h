#pragma once
// The system's mouse driven through SendInput, as a user's hand would: the
// messages come from the system's input queue, hover tracking and capture
// included. Positions are in screen coordinates.
#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "tests/classlib/controls/Driver.h"

class RealMouse {
public:
    RealMouse() = default;
    RealMouse(const RealMouse&) = delete;
    RealMouse& operator=(const RealMouse&) = delete;
    ~RealMouse()
    {
        if (pressed_)
            Release();
        MoveTo(TPoint{1270, 1010}); // out of every test's way
        Application->ProcessMessages();
    }

    void MoveTo(const TPoint& p)
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = MulDiv(p.X, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        in.mi.dy = MulDiv(p.Y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &in, sizeof in);
    }
    // Onto the middle of a control (a windowed one or one on its parent).
    void MoveOnto(TControl* control)
    {
        MoveTo(control->ClientToScreen(TPoint{control->Width() / 2, control->Height() / 2}));
    }
    void Press() { Button(MOUSEEVENTF_LEFTDOWN, true); }
    void Release() { Button(MOUSEEVENTF_LEFTUP, false); }

private:
    void Button(DWORD flag, bool down)
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flag;
        SendInput(1, &in, sizeof in);
        pressed_ = down;
    }
    bool pressed_ = false;
};
