// PNG pictures drawn with their alpha (and a reflection), and icons made
// of pictures, read back with the system's icon calls.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/vxPNG.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// Opaque red as a pixel, with alpha in the top byte.
constexpr Cardinal kRed = 0xFFFF0000;

std::unique_ptr<TBitmap> RedCanvas(int w, int h)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, kRed);
    return b;
}

// A picture of w x h in one colour and alpha, read from PNG bytes.
std::unique_ptr<TPNGGraphic> Picture(int w, int h, Cardinal pixel)
{
    // The picture is encoded as PNG and loaded again, so the tests draw what the reader makes of a
    // file, its alpha included.
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, pixel);
    TMemoryStream stream;
    const String bytes = PngBytes(*b);
    stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // Writing leaves the stream at its end; without going back the reader would find no data.
    stream.SetPosition(0);
    std::unique_ptr<TPNGGraphic> png(new TPNGGraphic);
    png->LoadFromStream(&stream);
    return png;
}

// Channels count from the low byte: 0 is blue, 1 green and 2 red.
int Channel(Cardinal v, int c) { return (v >> (8 * c)) & 0xFF; }

// The icon's mask bit at (x, y): true where the icon is transparent.
bool MaskBit(HICON icon, int x, int y)
{
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete, even though
    // only the mask is read here.
    GetIconInfo(icon, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmMask);
    const bool set = GetPixel(dc, x, y) != 0;
    // The mask is taken out of the DC first, because a bitmap cannot be deleted while it is
    // selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    return set;
}

} // namespace

TEST(PngDraw, AlphaBlendsOverTheCanvas)
{
    auto png = Picture(8, 8, 0x800000FF); // blue at half coverage
    ASSERT_EQ(pf32bit, png->PixelFormat());
    auto canvas = RedCanvas(20, 20);
    // The picture covers rows 2 to 9, so row 10 is the first one below it and (1, 1) lies just
    // outside its corner.
    canvas->Canvas()->Draw(2, 2, png.get());
    const Cardinal p = PixelAt(*canvas, 5, 5);
    EXPECT_NEAR(0x80, Channel(p, 0), 2) << "blue half way";
    EXPECT_NEAR(0x80, Channel(p, 2), 2) << "red half way";
    // Setting the top byte on the value read leaves the alpha out of the comparison; only the
    // colour counts.
    EXPECT_EQ(kRed, PixelAt(*canvas, 5, 10) | 0xFF000000) << "nothing below without a reflection";
    EXPECT_EQ(kRed, PixelAt(*canvas, 1, 1) | 0xFF000000);
}

TEST(PngDraw, ReflectionOnlyAtTheOwnSize)
{
    auto png = Picture(8, 8, 0xFF0000FF);
    png->Reflected = true;
    auto canvas = RedCanvas(20, 20);
    // The picture ends at row 9, and half its height is 4 rows, so a reflection may reach row 13
    // but not row 14.
    canvas->Canvas()->Draw(2, 2, png.get());
    EXPECT_NE(kRed, PixelAt(*canvas, 5, 11) | 0xFF000000) << "rows below the picture show its reflection";
    EXPECT_EQ(kRed, PixelAt(*canvas, 5, 14) | 0xFF000000) << "no further than half its height";
    auto scaled = RedCanvas(40, 40);
    // The target is twice the picture's size and ends at row 17, so row 19 would show a reflection
    // if one were drawn.
    scaled->Canvas()->StretchDraw(TRect{2, 2, 18, 18}, png.get());
    EXPECT_NEAR(0xFF, Channel(PixelAt(*scaled, 10, 10), 0), 1) << "scaled with its alpha (weights out of 256)";
    EXPECT_NEAR(0, Channel(PixelAt(*scaled, 10, 10), 2), 1);
    EXPECT_EQ(kRed, PixelAt(*scaled, 10, 19) | 0xFF000000) << "never a reflection when scaled";
}

TEST(PngDraw, PicturesWithoutAlphaDrawAsBitmaps)
{
    std::unique_ptr<TBitmap> plain(new TBitmap);
    plain->SetPixelFormat(pf24bit);
    plain->SetSize(4, 4);
    TPNGGraphic png;
    // The assigned bitmap has 24 bits and so no alpha to blend with. The green is painted on
    // afterwards through the picture's own canvas.
    png.Assign(plain.get());
    png.Canvas()->Brush()->SetColor(0x00FF00);
    png.Canvas()->FillRect(TRect{0, 0, 4, 4});
    auto canvas = RedCanvas(10, 10);
    canvas->Canvas()->Draw(1, 1, &png);
    EXPECT_EQ(0x00FF00u, PixelAt(*canvas, 2, 2) & 0xFFFFFF);
}

TEST(PngDraw, IconsFromPictures)
{
    // A 24-bit picture with magenta corners: transparent exactly there.
    std::unique_ptr<TBitmap> b(CreateBitmap32(16, 16));
    FillBitmap(*b, 0xFF3366CC);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{0, 15}, std::pair{15, 15}})
        SetPixelAt(*b, x, y, 0xFFFF00FF);
    // The corners are set while the pixels still have 32 bits. The conversion then drops the
    // alpha, leaving the colour alone to mark what is transparent.
    b->SetPixelFormat(pf24bit);
    const HICON icon = PngToIcon(b.get());
    ASSERT_NE(nullptr, icon);
    // Two of the corners must be transparent, while their neighbour at (1, 0) and the middle must
    // not.
    EXPECT_TRUE(MaskBit(icon, 0, 0));
    EXPECT_TRUE(MaskBit(icon, 15, 15));
    EXPECT_FALSE(MaskBit(icon, 1, 0));
    EXPECT_FALSE(MaskBit(icon, 8, 8));
    ICONINFO info{};
    // fIcon tells an icon from a cursor. The two bitmaps are again copies to delete, apart from
    // the icon itself.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(icon);

    // From a bitmap: every pixel equal to the top-left one.
    std::unique_ptr<TBitmap> g(CreateBitmap32(8, 8));
    FillBitmap(*g, 0xFF00FF00);
    // This is the only pixel that differs from the top-left one, so it alone should stay visible.
    SetPixelAt(*g, 4, 4, 0xFF000080);
    const HICON fromBitmap = CreateIconFromBitmap(g.get());
    ASSERT_NE(nullptr, fromBitmap);
    EXPECT_TRUE(MaskBit(fromBitmap, 7, 7));
    EXPECT_FALSE(MaskBit(fromBitmap, 4, 4));
    DestroyIcon(fromBitmap);
}

TEST(PngDraw, WhitePixelsWithoutCoverage)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(3, 1));
    SetPixelAt(*b, 0, 0, 0x00FFFFFF);
    SetPixelAt(*b, 1, 0, 0xFFFFFFFF);
    SetPixelAt(*b, 2, 0, 0x01FFFFFF);
    // Only white with an alpha of exactly 0 is cleared to 0; an alpha of 1 is already enough to
    // keep the pixel.
    ClearWhitePixels(b.get());
    EXPECT_EQ(0u, PixelAt(*b, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(*b, 1, 0)) << "opaque white stays";
    EXPECT_EQ(0x01FFFFFFu, PixelAt(*b, 2, 0));
}
