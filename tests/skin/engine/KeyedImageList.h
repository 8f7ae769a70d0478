#pragma once
// A system image list of 16 x 16 masked images, each a square of its colour
// on the key colour (magenta), which the list leaves out.
#include <initializer_list>

#include "classlib/core/WinApi.h"

#include <commctrl.h>

inline constexpr COLORREF ImageListKey = RGB(255, 0, 255);

inline HIMAGELIST MakeKeyedImageList(std::initializer_list<COLORREF> colours, const RECT& square)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
    HDC screen = GetDC(nullptr);
    for (const COLORREF colour : colours) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, bmp);
        RECT all{0, 0, 16, 16};
        HBRUSH key = CreateSolidBrush(ImageListKey), fill = CreateSolidBrush(colour);
        FillRect(dc, &all, key);
        FillRect(dc, &square, fill);
        DeleteObject(key);
        DeleteObject(fill);
        SelectObject(dc, old);
        DeleteDC(dc);
        ImageList_AddMasked(list, bmp, ImageListKey);
        DeleteObject(bmp);
    }
    ReleaseDC(nullptr, screen);
    return list;
}
