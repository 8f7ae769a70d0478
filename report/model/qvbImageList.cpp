#include "report/model/qvbImageList.h"

#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {
HIMAGELIST List(void* handle)
{
    return static_cast<HIMAGELIST>(handle);
}
} // namespace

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
    return ImageList_AddMasked(List(handle_), copy.Handle(), ColorToRGB(maskColor));
}

void TqvbImageList::Draw(TCanvas* canvas, int x, int y, int index)
{
    ImageList_Draw(List(handle_), index, canvas->Handle(), x, y, ILD_TRANSPARENT);
}
