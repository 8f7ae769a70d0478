#pragma once
// The system's mouse for the skin tests, in screen coordinates: moves,
// presses and the wheel go through SendInput, so they reach whatever window
// lies under the cursor as a user's would.
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsTypes.h"

struct MouseInput {
    static void Send(DWORD flags, const TPoint& p = TPoint(), int data = 0)
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        if (flags & MOUSEEVENTF_MOVE) {
            in.mi.dx = MulDiv(p.X, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = MulDiv(p.Y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
            flags |= MOUSEEVENTF_ABSOLUTE;
        }
        in.mi.dwFlags = flags;
        in.mi.mouseData = static_cast<DWORD>(data);
        SendInput(1, &in, sizeof in);
    }
    void MoveTo(const TPoint& p) { Send(MOUSEEVENTF_MOVE, p); }
    void Press() { Send(MOUSEEVENTF_LEFTDOWN); pressed = true; }
    void Release() { Send(MOUSEEVENTF_LEFTUP); pressed = false; }
    void PressRight() { Send(MOUSEEVENTF_RIGHTDOWN); rightPressed = true; }
    void ReleaseRight() { Send(MOUSEEVENTF_RIGHTUP); rightPressed = false; }
    // Notches towards the user are negative.
    void Wheel(int notches) { Send(MOUSEEVENTF_WHEEL, TPoint(), notches * WHEEL_DELTA); }
    ~MouseInput()
    {
        if (pressed)
            Release();
        if (rightPressed)
            ReleaseRight();
    }
    bool pressed = false;
    bool rightPressed = false;
};
