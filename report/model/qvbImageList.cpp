/*
 * Keeps pictures of one size in a Win32 image list and draws them by index, leaving masked pixels
 * untouched. The list lives from constructor to destructor, and the methods between work through
 * its one handle. CopyTo gets the pictures out by drawing them and hands each on as a 32-bit
 * bitmap.
 */
#include "report/model/qvbImageList.h"

#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/controls/ImgList.h"
#include <cstdint>

namespace {
HIMAGELIST List(void* handle)
{
    return static_cast<HIMAGELIST>(handle);
}
} // namespace

// The list starts with no pictures and makes room for 16 more whenever it has to grow.
TqvbImageList::TqvbImageList(int width, int height)
    : width_(width), height_(height), handle_(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 16))
{
}

TqvbImageList::~TqvbImageList()
{
    ImageList_Destroy(List(handle_));
}

int TqvbImageList::Count() const
{
    return ImageList_GetImageCount(List(handle_));
}

void TqvbImageList::Clear()
{
    ImageList_RemoveAll(List(handle_));
}

int TqvbImageList::AddMasked(TBitmap* bitmap, TColor maskColor)
{
    // ImageList_AddMasked blacks out the mask colour in the bitmap it is
    // given: hand it a copy.
    TBitmap copy;
    copy.Assign(bitmap);
    // ColorToRGB turns a system colour constant into the plain RGB value the call compares pixels
    // with; the answer is -1 on failure.
    return ImageList_AddMasked(List(handle_), copy.Handle(), ColorToRGB(maskColor));
}

void TqvbImageList::Draw(TCanvas* canvas, int x, int y, int index)
{
    ImageList_Draw(List(handle_), index, canvas->Handle(), x, y, ILD_TRANSPARENT);
}

void TqvbImageList::CopyTo(TCustomImageList* target) const
{
    target->Clear();
    target->SetWidth(width_);
    target->SetHeight(height_);
    // Each picture drawn over black and over white: a pixel that comes out
    // the same on both is the picture's, one that differs is masked.
    TBitmap onBlack(width_, height_), onWhite(width_, height_), out(width_, height_);
    // 32 bits make each pixel one uint32_t, as the row casts below need.
    for (TBitmap* b : {&onBlack, &onWhite, &out})
        b->SetPixelFormat(pf32bit);
    for (int i = 0; i < Count(); ++i) {
        const RECT all{0, 0, width_, height_};
        FillRect(onBlack.Canvas()->Handle(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(onWhite.Canvas()->Handle(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ImageList_Draw(List(handle_), i, onBlack.Canvas()->Handle(), 0, 0, ILD_TRANSPARENT);
        ImageList_Draw(List(handle_), i, onWhite.Canvas()->Handle(), 0, 0, ILD_TRANSPARENT);
        // GDI may batch drawing calls, so they must be finished before the pixels are read from
        // memory.
        GdiFlush();
        for (int y = 0; y < height_; ++y) {
            auto* black = static_cast<const std::uint32_t*>(onBlack.ScanLine(y));
            auto* white = static_cast<const std::uint32_t*>(onWhite.ScanLine(y));
            auto* row = static_cast<std::uint32_t*>(out.ScanLine(y));
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t b = black[x] & 0xFFFFFF, w = white[x] & 0xFFFFFF;
                // Red gives 0xFF0000 on both and becomes 0xFFFF0000; a masked pixel gives 0x000000
                // and 0xFFFFFF and becomes 0. Opaque black stays distinct as 0xFF000000.
                row[x] = b == w ? (b | 0xFF000000u) : 0;
            }
        }
        target->Add(&out);
    }
}
