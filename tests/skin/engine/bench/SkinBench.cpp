// Prints megapixels per second of the skin library's resampling and blends
// on 4000 x 3000 32-bit bitmaps, beside GDI's StretchBlt (HALFTONE) and
// AlphaBlend on the same bitmaps. Output megapixels are counted.
#include <cstdio>
#include <functional>
#include <memory>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sResample.h"
#include "BestTime.h"

namespace {

// 12 megapixels, or 48 million bytes per bitmap at four bytes a pixel.
constexpr int W = 4000, H = 3000;
// The position in this list is the filter number passed to StretchFiltered, so the order must
// follow the library's numbering.
const char* const kFilters[ResampleFilterCount] = {"box", "triangle", "Hermite", "bell", "B-spline", "sine", "Mitchell"};

void Print(const char* what, double megapixels, double seconds)
{
    std::printf("%-34s %9.1f MP/s  (%.3f s)\n", what, megapixels / seconds, seconds);
}

// Alpha and colour change from pixel to pixel, so the blends cannot work on one flat value.
// Different seeds give two different images of the same size.
std::unique_ptr<TBitmap> Pattern(int w, int h, int seed)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Cardinal*>(b->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = Cardinal((x * 7 + y * 3 + seed) & 0xFF) << 24 | Cardinal(x * seed) << 16 | Cardinal(y) << 8 |
                     Cardinal(x ^ y);
    }
    return b;
}

} // namespace

int main()
{
    InitializeUnits();
    auto src = Pattern(W, H, 1);
    auto other = Pattern(W, H, 5);
    std::printf("Source %d x %d, 32 bits\n", W, H);
    // Half is 2000 x 1500, or 3 megapixels of output; double is 8000 x 6000, or 48 megapixels. The
    // source stays the same, so the rates are comparable only per output pixel.
    for (const auto& [label, w, h] : {std::tuple{"half", W / 2, H / 2}, std::tuple{"double", W * 2, H * 2}}) {
        const double mp = double(w) * h / 1e6;
        std::unique_ptr<TBitmap> dst(CreateBitmap32(w, h));
        char text[80];
        StretchFiltered(src.get(), dst.get(), w, h, 0); // the first touch of the pages is not counted
        for (int f = 0; f < ResampleFilterCount; ++f) {
            std::snprintf(text, sizeof text, "StretchFiltered %s, %s", label, kFilters[f]);
            Print(text, mp, Seconds([&] { StretchFiltered(src.get(), dst.get(), w, h, f); }));
        }
        // The device contexts are taken after the filter runs, which work on the bitmaps directly,
        // and are given back at the end of each turn.
        const HDC from = src->Canvas()->Handle(), to = dst->Canvas()->Handle();
        SetStretchBltMode(to, HALFTONE);
        // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the brush
        // may be misaligned.
        SetBrushOrgEx(to, 0, 0, nullptr);
        std::snprintf(text, sizeof text, "GDI StretchBlt HALFTONE %s", label);
        Print(text, mp, Seconds([&] { StretchBlt(to, 0, 0, w, h, from, 0, 0, W, H, SRCCOPY); }));
        SetStretchBltMode(to, COLORONCOLOR);
        std::snprintf(text, sizeof text, "GDI StretchBlt COLORONCOLOR %s", label);
        Print(text, mp, Seconds([&] { StretchBlt(to, 0, 0, w, h, from, 0, 0, W, H, SRCCOPY); }));
        dst->FreeContext();
        src->FreeContext();
    }
    const double mp = double(W) * H / 1e6;
    // Used as both target and source rectangle, so the whole bitmap is blended without any shift.
    const TRect all{0, 0, W, H};
    Print("BlendEqualBitmaps (weight 128)", mp, Seconds([&] { BlendEqualBitmaps(other.get(), src.get(), 128); }));
    Print("BlendByAlpha (per-pixel alpha)", mp,
          Seconds([&] { BlendByAlpha(all, all, other.get(), src.get(), EmptyBackdrop, false); }));
    const HDC from = src->Canvas()->Handle(), to = other->Canvas()->Handle();
    // With a format of 0 the pixels' own alpha is ignored and 128 of 255 applies to all of them,
    // the counterpart of the weight 128 above.
    BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, 0};
    Print("GDI AlphaBlend (constant 128)", mp,
          Seconds([&] { AlphaBlend(to, 0, 0, W, H, from, 0, 0, W, H, constant); }));
    // The reverse of the previous case: the constant is full and each pixel's alpha decides.
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    Print("GDI AlphaBlend (per-pixel alpha)", mp,
          Seconds([&] { AlphaBlend(to, 0, 0, W, H, from, 0, 0, W, H, perPixel); }));
    FinalizeUnits();
    return 0;
}
