#pragma once
// Pixels of 32-bit test bitmaps as BGRA values (0xAARRGGBB read as a number).
#include "classlib/graphics/Bitmap.h"

inline Cardinal PixelAt(TBitmap& bmp, int x, int y) { return static_cast<const Cardinal*>(bmp.ScanLine(y))[x]; }
inline void SetPixelAt(TBitmap& bmp, int x, int y, Cardinal value) { static_cast<Cardinal*>(bmp.ScanLine(y))[x] = value; }
inline void FillBitmap(TBitmap& bmp, Cardinal value)
{
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            SetPixelAt(bmp, x, y, value);
}
