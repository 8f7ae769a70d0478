#pragma once
// Pictures of what a window paints, taken through PrintWindow (or from its
// window DC) into a 32-bit DIB, and written as PNG for a reader to look at.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "classlib/controls/Messages.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsTypes.h"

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

// The first column, from the left and before end, where two pictures of one
// size differ (where a text drawn on one begins); -1 for none.
inline int FirstDifferingColumn(const WindowPicture& a, const WindowPicture& b, int end)
{
    for (int x = 0; x < end && x < a.width; ++x)
        for (int y = 0; y < a.height; ++y)
            if (a.At(x, y) != b.At(x, y))
                return x;
    return -1;
}

// What draw paints into a 32-bit top-down DIB of w by h, as a picture.
template <class Draw>
WindowPicture DrawnPicture(int w, int h, Draw&& draw)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    draw(dc);
    GdiFlush();
    WindowPicture picture;
    picture.width = w;
    picture.height = h;
    const auto* p = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(p, p + static_cast<std::size_t>(w) * h);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return picture;
}

// PrintWindow's picture, or with fromScreen what the window DC shows.
inline WindowPicture CapturePicture(HWND wnd, bool fromScreen)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return DrawnPicture(r.right - r.left, r.bottom - r.top, [&](HDC dc) {
        if (fromScreen) {
            HDC windowDC = GetWindowDC(wnd);
            BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, windowDC, 0, 0, SRCCOPY);
            ReleaseDC(wnd, windowDC);
        } else {
            PrintWindow(wnd, dc, 0);
        }
    });
}

// fromWindowDC: what the window shows now, read from its window DC, rather
// than what it paints for PrintWindow.
inline WindowPicture TakePicture(HWND wnd, bool fromWindowDC = false) { return CapturePicture(wnd, fromWindowDC); }

// What a DC shows in the rectangle (x, y, w, h): for graphic controls on
// their parent's window, and windows read with their frame.
inline WindowPicture PictureFromDC(HDC dc, int x, int y, int w, int h)
{
    WindowPicture picture;
    picture.width = w;
    picture.height = h;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const COLORREF c = GetPixel(dc, x + col, y + row);
            picture.pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    return picture;
}

// What an owner-drawn button draws for the owner-draw notice with the item
// state given (ODS_ flags), into a 32-bit bitmap of its size.
template <class Control>
WindowPicture OwnerDrawPicture(Control* control, UINT itemState)
{
    const int w = control->Width(), h = control->Height();
    return DrawnPicture(w, h, [&](HDC dc) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.hwndItem = control->Handle();
        di.hDC = dc;
        di.rcItem = {0, 0, w, h};
        di.itemState = itemState;
        control->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    });
}

// Where a text lies in r: the box of the pixels that differ from the colour
// most of r holds (its plain ground); empty when r is all ground.
inline TRect InkBox(const WindowPicture& p, const TRect& r)
{
    std::map<std::uint32_t, int> counts;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            ++counts[p.At(x, y)];
    std::uint32_t ground = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            ground = colour;
        }
    TRect box{r.Right, r.Bottom, r.Left, r.Top};
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (p.At(x, y) != ground) {
                box.Left = std::min<int>(box.Left, x);
                box.Top = std::min<int>(box.Top, y);
                box.Right = std::max<int>(box.Right, x + 1);
                box.Bottom = std::max<int>(box.Bottom, y + 1);
            }
    return box.Right > box.Left ? box : TRect{};
}

// How many pixels of r hold exactly the colour (0x00RRGGBB).
inline int PixelsOf(const WindowPicture& p, const TRect& r, std::uint32_t colour)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            n += p.At(x, y) == colour;
    return n;
}

// A COLORREF (0x00BBGGRR) as the pictures hold colours.
inline std::uint32_t PictureColour(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Marks the top-left pixel of the window's frame, asks the window to paint
// its frame and tells whether the mark is still there.
inline bool FrameMarkKeptByNcPaint(HWND wnd)
{
    const COLORREF mark = RGB(0x12, 0x34, 0x56);
    HDC dc = GetWindowDC(wnd);
    const RECT corner{0, 0, 2, 2};
    HBRUSH brush = CreateSolidBrush(mark);
    FillRect(dc, &corner, brush);
    DeleteObject(brush);
    SendMessageA(wnd, WM_NCPAINT, 1, 0);
    const bool kept = GetPixel(dc, 0, 0) == mark;
    ReleaseDC(wnd, dc);
    return kept;
}
