#pragma once
// A top-level window holding the system's own controls (buttons, statics,
// group boxes) for the wrapper tests. It keeps the notifications its
// children send (BN_CLICKED and the like), and pictures of a child are read
// back from its window DC or through PrintWindow.
#include <vector>

#include "SubclassFixtures.h"

struct StdControlHost {
    struct Notice {
        HWND from;
        WORD code;
    };
    HWND wnd = nullptr;
    std::vector<Notice> notices;

    StdControlHost(int x = 60, int y = 60, int w = 420, int h = 320)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltStdControlHost";
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "XmltStdControlHost", "Кнопки", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetForegroundWindow(wnd);
        UpdateWindow(wnd);
    }
    ~StdControlHost() { DestroyWindow(wnd); }

    HWND Add(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, DWORD exStyle = 0)
    {
        static int id = 100;
        HWND child = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, wnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), GetModuleHandleA(nullptr),
                                     nullptr);
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
        return child;
    }
    int Count(HWND from, WORD code) const
    {
        int n = 0;
        for (const Notice& e : notices)
            n += e.from == from && e.code == code;
        return n;
    }

    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<StdControlHost*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (self && msg == WM_COMMAND && l)
            self->notices.push_back({reinterpret_cast<HWND>(l), HIWORD(w)});
        return DefWindowProcA(wnd, msg, w, l);
    }
};

// Everything waiting is painted now.
inline void PaintNow(HWND wnd)
{
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// What the window shows on the screen, after it painted what was waiting.
inline WindowPicture ScreenPicture(HWND wnd)
{
    PaintNow(wnd);
    return TakePicture(wnd, true);
}

inline int DifferingPixels(const WindowPicture& a, const WindowPicture& b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}
