/*
 * Copies the clipped rectangle's pixels row by row on construction and compares them in the same
 * order on destruction, so the bitmap must outlive the guard.
 */
#include "sOpaqueDrawn.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"

TOpaqueWhereDrawn::TOpaqueWhereDrawn(TBitmap* bmp, const TRect& r) : bmp_(bmp)
{
    r_ = TRect{std::max(0, r.Left), std::max(0, r.Top), std::min(bmp->Width(), r.Right),
               std::min(bmp->Height(), r.Bottom)};
    // GDI batches its calls; pending drawing must land before the pixels are read directly.
    GdiFlush();
    for (int y = r_.Top; y < r_.Bottom; ++y) {
        const auto* row = static_cast<const Cardinal*>(bmp_->ScanLine(y));
        if (r_.Right > r_.Left)
            saved_.insert(saved_.end(), row + r_.Left, row + r_.Right);
    }
}

TOpaqueWhereDrawn::~TOpaqueWhereDrawn()
{
    GdiFlush();
    std::size_t i = 0;
    for (int y = r_.Top; y < r_.Bottom && r_.Right > r_.Left; ++y) {
        // Only colour is compared: saved 0x80FF0000 found as 0x00FF0000 is restored, but found as
        // 0x000000FF it becomes 0xFF0000FF.
        auto* row = static_cast<Cardinal*>(bmp_->ScanLine(y));
        for (int x = r_.Left; x < r_.Right; ++x, ++i)
            row[x] = (row[x] & 0xFFFFFF) == (saved_[i] & 0xFFFFFF) ? saved_[i] : (row[x] | 0xFF000000);
    }
}
