#pragma once
// What the wrapper tests share: the demo skin in a default manager, a
// window with the system's scroll bars that records the scroll messages it
// gets, the system's mouse input, and pictures of what a window shows.
#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"

// The demo skin, loaded, active and the default manager while it lives.
struct DemoManager {
    String folder = MakeTempFolder("xmlt-wrapper");
    std::unique_ptr<TsSkinManager> manager{new TsSkinManager(nullptr)};
    DemoManager()
    {
        MakeFolderSkin(folder + "\\demo", DemoSkin());
        LoadSkinInto(*manager, folder + "\\demo");
        manager->SkinData->IsActive = true;
        DefaultManager = manager.get();
    }
    ~DemoManager()
    {
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
};

// A top-level window with both system scroll bars; it keeps every
// WM_HSCROLL and WM_VSCROLL (code and position) and, when asked to, says
// that it scrolls itself.
struct ScrollTarget {
    struct Entry {
        UINT msg;
        int code;
        int pos;
        ULONGLONG ms; // when it came
    };
    HWND wnd = nullptr;
    std::vector<Entry> entries;
    bool recording = false;
    bool scrollsItself = false;

    ScrollTarget(int x, int y, int w, int h)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltScrollTarget";
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "XmltScrollTarget", "Полосы", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, x, y, w,
                              h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(wnd, SW_SHOW);
        SetForegroundWindow(wnd);
        UpdateWindow(wnd);
    }
    ~ScrollTarget() { DestroyWindow(wnd); }
    void Record(bool on) { recording = on; entries.clear(); }
    int Count(UINT msg, int code) const
    {
        int n = 0;
        for (const Entry& e : entries)
            n += e.msg == msg && e.code == code;
        return n;
    }
    std::vector<int> Positions(UINT msg, int code) const
    {
        std::vector<int> out;
        for (const Entry& e : entries)
            if (e.msg == msg && e.code == code)
                out.push_back(e.pos);
        return out;
    }
    // Milliseconds between the first and the second of these messages.
    long long Gap(UINT msg, int code) const
    {
        std::vector<ULONGLONG> at;
        for (const Entry& e : entries)
            if (e.msg == msg && e.code == code)
                at.push_back(e.ms);
        return at.size() < 2 ? -1 : static_cast<long long>(at[1] - at[0]);
    }
    int LastPos(UINT msg, int code) const
    {
        const std::vector<int> p = Positions(msg, code);
        return p.empty() ? -1 : p.back();
    }

    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<ScrollTarget*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (self && msg == SkinCommandMessage && SkinSubCommand(w) == SKC_SCROLLSTEP)
            return self->scrollsItself ? 1 : 0;
        if (self && (msg == WM_VSCROLL || msg == WM_HSCROLL)) {
            if (self->recording)
                self->entries.push_back(
                    {msg, LOWORD(w), self->scrollsItself ? static_cast<int>(l) : HIWORD(w), GetTickCount64()});
            return 0;
        }
        return DefWindowProcA(wnd, msg, w, l);
    }
};

// The system's mouse, in screen coordinates.
struct MouseInput {
    static void Send(DWORD flags, const TPoint& p = TPoint())
    {
        INPUT in{};
        in.type = INPUT_MOUSE;
        if (flags & MOUSEEVENTF_MOVE) {
            in.mi.dx = MulDiv(p.X, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
            in.mi.dy = MulDiv(p.Y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
            flags |= MOUSEEVENTF_ABSOLUTE;
        }
        in.mi.dwFlags = flags;
        SendInput(1, &in, sizeof in);
    }
    void MoveTo(const TPoint& p) { Send(MOUSEEVENTF_MOVE, p); }
    void Press() { Send(MOUSEEVENTF_LEFTDOWN); pressed = true; }
    void Release() { Send(MOUSEEVENTF_LEFTUP); pressed = false; }
    ~MouseInput()
    {
        if (pressed)
            Release();
    }
    bool pressed = false;
};

// What the window shows, frame included, read from its window DC.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
    bool operator==(const WindowPicture& o) const
    {
        if (width != o.width || height != o.height)
            return false;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if ((pixels[i] & 0xFFFFFF) != (o.pixels[i] & 0xFFFFFF))
                return false;
        return true;
    }
};

inline WindowPicture FramePicture(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    WindowPicture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC source = GetWindowDC(wnd);
    HDC dc = CreateCompatibleDC(source);
    HBITMAP bmp = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(p, p + static_cast<std::size_t>(picture.width) * picture.height);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(wnd, source);
    return picture;
}
