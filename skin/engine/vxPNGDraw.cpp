// Drawing of PNG pictures with their alpha, and icons made of pictures.
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "sAlphaGraph.h"
#include "sConst.h"
#include "sGraphUtils.h"
#include "sScanLines.h"
#include "sUtils.h"
#include "vxPNG.h"

// Composes off screen: the canvas area is copied into a work bitmap, the picture is blended onto
// it, and the result is copied back in one blit. The canvas must therefore already show the
// background when this is called.
void TPNGGraphic::Draw(TCanvas* canvas, const TRect& rect)
{
    if (PixelFormat() != pf32bit) {
        TBitmap::Draw(canvas, rect);
        return;
    }
    const int w = RectWidth(rect), h = RectHeight(rect);
    // Mirrored or zero-sized rectangles draw nothing in the 32-bit case.
    if (w <= 0 || h <= 0 || Empty())
        return;
    const bool ownSize = w == Width() && h == Height();
    const bool reflect = Reflected && ownSize;
    // The reflection adds half the height, rounded down: a picture 25 rows high gets a work bitmap
    // of 37. Those extra rows lie below rect, so drawing reaches past its bottom edge.
    std::unique_ptr<TBitmap> work(CreateBitmap32(w, reflect ? h + h / 2 : h));
    HDC dc = canvas->Handle();
    // The final blit overwrites the whole area, so pixels the picture leaves transparent must
    // already hold the canvas content.
    BitBlt(work->Canvas()->Handle(), 0, 0, work->Width(), work->Height(), dc, rect.Left, rect.Top, SRCCOPY);
    if (ownSize) {
        CopyAlphaBitmap(TRect{0, 0, w, h}, TRect{0, 0, w, h}, work.get(), this, EmptyBackdrop, false, clNone, 0, reflect);
    } else {
        // Colour and alpha are scaled apart, each the same way.
        std::unique_ptr<TBitmap> colour(new TBitmap);
        colour->SetPixelFormat(pf24bit);
        colour->SetSize(w, h);
        // COLORONCOLOR drops or repeats pixels without averaging. Both stretches use the same mode
        // and sizes, so each alpha value stays with the colour it belongs to.
        SetStretchBltMode(colour->Canvas()->Handle(), COLORONCOLOR);
        StretchBlt(colour->Canvas()->Handle(), 0, 0, w, h, Canvas()->Handle(), 0, 0, Width(), Height(), SRCCOPY);
        // Whatever the conversion puts in the fourth byte does not matter, as the merge below
        // replaces it.
        colour->SetPixelFormat(pf32bit);
        // The alpha plane as a grey picture, stretched the same way.
        std::unique_ptr<TBitmap> plane(new TBitmap);
        plane->SetPixelFormat(pf8bit);
        plane->SetSize(Width(), Height());
        CopyChannelPlane(this, plane.get(), 3, true);
        std::unique_ptr<TBitmap> grey(new TBitmap);
        grey->SetPixelFormat(pf24bit);
        grey->SetSize(Width(), Height());
        // Equal blue, green and red bytes make each alpha value a plain colour that StretchBlt can
        // carry without going through a palette.
        for (int y = 0; y < Height(); ++y) {
            const auto* a = static_cast<const Byte*>(plane->ScanLine(y));
            auto* g = static_cast<Byte*>(grey->ScanLine(y));
            for (int x = 0; x < Width(); ++x)
                g[3 * x] = g[3 * x + 1] = g[3 * x + 2] = a[x];
        }
        std::unique_ptr<TBitmap> scaled(new TBitmap);
        scaled->SetPixelFormat(pf24bit);
        scaled->SetSize(w, h);
        SetStretchBltMode(scaled->Canvas()->Handle(), COLORONCOLOR);
        StretchBlt(scaled->Canvas()->Handle(), 0, 0, w, h, grey->Canvas()->Handle(), 0, 0, Width(), Height(), SRCCOPY);
        // The alpha bytes of the scaled plane are its blue bytes (a grey picture).
        const TScanLines s(scaled.get()), c(colour.get());
        for (int y = 0; y < h; ++y) {
            const Byte* grey = s.Row(y);
            Cardinal* p = c[y];
            // A colour of 0x00336699 with a scaled alpha of 0x80 gives 0x80336699.
            for (int x = 0; x < w; ++x)
                p[x] = (p[x] & 0x00FFFFFF) | static_cast<Cardinal>(grey[3 * x]) << 24;
        }
        CopyAlphaBitmap(TRect{0, 0, w, h}, TRect{0, 0, w, h}, work.get(), colour.get(), EmptyBackdrop, false, clNone, 0,
                        false);
    }
    BitBlt(dc, rect.Left, rect.Top, work->Width(), work->Height(), work->Canvas()->Handle(), 0, 0, SRCCOPY);
}

namespace {

// An icon of a colour bitmap and a 1-bit mask; both stay the caller's.
HICON MakeIcon(TBitmap* colour, HBITMAP mask)
{
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour->Handle();
    info.hbmMask = mask;
    // The system copies both bitmaps into the icon, so callers may free theirs afterwards.
    return CreateIconIndirect(&info);
}

// A 1-bit mask of w x h, set where transparent(x, y).
template <class Transparent>
HBITMAP MonoMask(int w, int h, Transparent transparent)
{
    // CreateBitmap expects rows padded to 16 bits: a width of 16 takes 2 bytes, a width of 17
    // takes 4.
    const int stride = ((w + 15) / 16) * 2;
    std::vector<Byte> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of the row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (transparent(x, y))
                bits[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<Byte>(0x80 >> (x % 8));
    // The bits are copied, so the vector may go; the caller must delete the returned bitmap.
    return CreateBitmap(w, h, 1, 1, bits.data());
}

} // namespace

HICON PngToIcon(TBitmap* picture)
{
    if (!picture || picture->Empty())
        return nullptr;
    // This changes the caller's picture, which stays 32-bit. A picture that already is 32-bit
    // keeps its own alpha and gets no magenta test.
    if (picture->PixelFormat() != pf32bit) {
        picture->SetPixelFormat(pf32bit);
        const TScanLines rows(picture);
        for (int y = 0; y < picture->Height(); ++y)
            for (int x = 0; x < picture->Width(); ++x) {
                Cardinal& p = rows[y][x];
                p = (p & 0x00FFFFFF) | ((p & 0x00FFFFFF) == KeyPixel ? 0 : 0xFF000000);
            }
    }
    const int w = picture->Width(), h = picture->Height();
    std::unique_ptr<TBitmap> colour(CreateBitmap32(w, h));
    const TScanLines s(picture), c(colour.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c[y][x] = s[y][x];
    // Only an alpha of exactly 0 sets the mask; a pixel with alpha 1 still counts as part of the
    // image.
    HBITMAP mask = MonoMask(w, h, [&](int x, int y) { return (s[y][x] >> 24) == 0; });
    const HICON icon = MakeIcon(colour.get(), mask);
    DeleteObject(mask);
    return icon;
}

HICON CreateIconFromBitmap(TBitmap* bmp)
{
    if (!bmp || bmp->Empty())
        return nullptr;
    // The caller's bitmap is converted in place and stays 32-bit.
    bmp->SetPixelFormat(pf32bit);
    const Cardinal key = GetPixel32(bmp, 0, 0);
    const TScanLines rows(bmp);
    // All four bytes are compared, so a pixel with the key's colour but another alpha stays
    // visible.
    HBITMAP mask = MonoMask(bmp->Width(), bmp->Height(), [&](int x, int y) { return rows[y][x] == key; });
    const HICON icon = MakeIcon(bmp, mask);
    DeleteObject(mask);
    return icon;
}

// Works in place and leaves bitmaps of other formats alone. Opaque white, 0xFFFFFFFF, is kept
// because the comparison includes the alpha byte.
void ClearWhitePixels(TBitmap* bmp)
{
    if (!bmp || bmp->Empty() || bmp->PixelFormat() != pf32bit)
        return;
    const TScanLines rows(bmp);
    for (int y = 0; y < bmp->Height(); ++y)
        for (int x = 0; x < bmp->Width(); ++x)
            if (rows[y][x] == 0x00FFFFFF)
                rows[y][x] = 0;
}
