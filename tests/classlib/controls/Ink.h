#pragma once
// Where painting into a bitmap left ink: anything but the background colour.
#include <algorithm>
#include <functional>

#include "classlib/core/WinApi.h"

struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1, Pixels = 0;
    bool operator==(const TInk&) const = default;
};

// Hands paint a memory device context with a bitmap of width x height,
// then finds the ink on the colour paint answers as the background.
inline TInk PaintedInk(int width, int height, const std::function<COLORREF(HDC dc)>& paint)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF background = paint(dc);
    TInk ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetPixel(dc, x, y) != background) {
                ink.Left = std::min(ink.Left, x);
                ink.Top = std::min(ink.Top, y);
                ink.Right = std::max(ink.Right, x);
                ink.Bottom = std::max(ink.Bottom, y);
                ++ink.Pixels;
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}
