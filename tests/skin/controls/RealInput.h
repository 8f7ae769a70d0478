#pragma once
// The system's mouse and keyboard driven through SendInput, as a user's hand
// would: the messages come from the system's input queue, hover tracking,
// capture and the keyboard's state included. Positions are in screen
// coordinates.
#include <initializer_list>
#include <iterator>
#include <vector>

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

// Keys pressed and let go as a user's fingers do; the keys go to the window
// with the focus of the foreground window.
class RealKeyboard {
public:
    RealKeyboard() = default;
    RealKeyboard(const RealKeyboard&) = delete;
    RealKeyboard& operator=(const RealKeyboard&) = delete;
    ~RealKeyboard()
    {
        // Nothing stays held for the next test.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            Key(*it, false);
        Application->ProcessMessages();
    }

    void Down(WORD key)
    {
        Key(key, true);
        held_.push_back(key);
    }
    void Up(WORD key)
    {
        Key(key, false);
        for (auto it = held_.begin(); it != held_.end(); ++it)
            if (*it == key) {
                held_.erase(it);
                break;
            }
    }
    // A key pressed and let go while the modifiers are held (VK_MENU for
    // Alt, VK_SHIFT, VK_CONTROL).
    void Tap(WORD key, std::initializer_list<WORD> modifiers = {})
    {
        for (WORD m : modifiers)
            Down(m);
        Down(key);
        Up(key);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            Up(*it);
    }

private:
    static void Key(WORD key, bool down)
    {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &in, sizeof in);
    }
    std::vector<WORD> held_;
};
