#pragma once
// Scan lines of a device-independent bitmap walked by pointer stride: the
// distance from row 0 to row 1, negative for bottom-up bitmaps.
#include <cstddef>

#include "classlib/graphics/Bitmap.h"

struct TScanLines {
    Byte* first = nullptr;
    std::ptrdiff_t stride = 0;

    TScanLines(Byte* rows, std::ptrdiff_t rowStride) : first(rows), stride(rowStride) {}
    explicit TScanLines(TBitmap* bmp)
        : first(static_cast<Byte*>(bmp->ScanLine(0))),
          stride(bmp->Height() > 1 ? static_cast<Byte*>(bmp->ScanLine(1)) - first : 0)
    {
    }
    Byte* Row(int y) const { return first + stride * y; }
    Cardinal* operator[](int y) const { return reinterpret_cast<Cardinal*>(Row(y)); }
};
