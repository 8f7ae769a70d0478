#pragma once
// Pictures of what a window paints, taken through PrintWindow into a 32-bit
// DIB (never from the screen), and written as PNG for a reader to look at.
#include <cstdint>
#include <vector>

#include "classlib/core/WinApi.h"

struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first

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

// fromWindowDC: what the window shows now, read from its window DC, rather
// than what it paints for PrintWindow.
inline WindowPicture TakePicture(HWND wnd, bool fromWindowDC = false)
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
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    if (fromWindowDC) {
        HDC source = GetWindowDC(wnd);
        BitBlt(dc, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
        ReleaseDC(wnd, source);
    } else {
        PrintWindow(wnd, dc, 0);
    }
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(p, p + static_cast<std::size_t>(picture.width) * picture.height);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return picture;
}
