#pragma once
// An image list whose one picture holds three 16 x 16 frames in plain
// colours, so that a test sees which frame a control drew: red (normal),
// green (hot), blue (pressed).
#include <cstdint>
#include <memory>

#include "classlib/controls/ImgList.h"
#include "classlib/graphics/Bitmap.h"

inline std::unique_ptr<TImageList> FramesList(TComponent* owner)
{
    std::unique_ptr<TImageList> list(new TImageList(owner));
    list->SetWidth(48);
    list->SetHeight(16);
    TBitmap frames;
    frames.SetPixelFormat(pf32bit);
    frames.SetSize(48, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            static_cast<std::uint32_t*>(frames.ScanLine(y))[x] =
                x < 16 ? 0xFFFF0000 : x < 32 ? 0xFF00FF00 : 0xFF0000FF;
    list->Add(&frames);
    return list;
}
