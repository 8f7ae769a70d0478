// Colour arithmetic, pixel operations and resampling on 32- and 24-bit
// bitmaps; expected pixels are worked out here from the inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "classlib/core/WinApi.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sResample.h"
#include "skin/engine/sUtils.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

using Bmp = std::unique_ptr<TBitmap>;

// The value is a whole pixel, alpha in the top byte and blue in the lowest, as Px packs it. The
// caller owns the bitmap.
Bmp Filled(int w, int h, Cardinal value)
{
    Bmp b(CreateBitmap32(w, h));
    FillBitmap(*b, value);
    return b;
}

// A 32-bit bitmap whose rows are stored top-down, as some DIB sections are.
Bmp TopDown(int w, int h)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height is how a DIB header asks for rows stored from the top; a positive one
    // stores the bottom row first.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    Bmp b(new TBitmap);
    b->SetHandle(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    return b;
}

// Packs a pixel as 0xAARRGGBB. Colour arguments in these tests run the other way, with red lowest:
// 0x0000FF is red as a colour but blue as a pixel.
Cardinal Px(int a, int r, int g, int b) { return Cardinal(a) << 24 | Cardinal(r) << 16 | Cardinal(g) << 8 | Cardinal(b); }

} // namespace

TEST(SkinColours, MixingHueAndSaturation)
{
    // Half of 255 is 127.5, which rounds up to 0x80 in both channels.
    EXPECT_EQ(0x800080, MixColors(0x0000FF, 0xFF0000, 0.5));
    // The raw mix depends on the order of its arguments: white then black gives 0x7E, black then
    // white 0x80.
    EXPECT_EQ(0x7E7E7E, MixColorsRaw(0xFFFFFF, 0x000000));
    EXPECT_EQ(0x808080, MixColorsRaw(0x000000, 0xFFFFFF));
    // The factor is the share of the first colour: 0.4 of 0 and 0.6 of 255 make 153, or 0x99.
    EXPECT_EQ(0x999999, MixColors(0x000000, 0xFFFFFF, 0.4));

    // The raw form works on pixels, with red high: a third of a turn forwards takes red to green,
    // and backwards to blue.
    EXPECT_EQ(0x0000FF00u, ShiftHueRaw(120, 0x00FF0000));
    EXPECT_EQ(0x000000FFu, ShiftHueRaw(-120, 0x00FF0000));
    EXPECT_EQ(0x12808080u, ShiftHueRaw(77, 0x12808080)) << "grey stays, top byte kept";
    EXPECT_EQ(0x00FF00, ShiftColorHue(120, 0x0000FF)) << "colour values carry red low";
    EXPECT_EQ(0x123456, ShiftColorHue(0, 0x123456));

    // (R 200, G 100, B 0), mean 100: (300 -> 255, 100, 0).
    EXPECT_EQ(Px(0, 255, 100, 0), ChangeSaturationRaw(100, Px(0, 200, 100, 0)));
    // The distance from the mean of 100 is halved: 200 becomes 150 and 0 becomes 50, while 100
    // stays. At +100 above the distance doubles, and the results are cut to 0..255.
    EXPECT_EQ(Px(0, 150, 100, 50), ChangeSaturationRaw(-50, Px(0, 200, 100, 0)));
    EXPECT_EQ(0x00C864u, ChangeSaturationRaw(0, 0x00C864));
}

TEST(SkinPixelOps, WholeBitmaps)
{
    auto b = Filled(3, 2, Px(9, 10, 11, 12));
    // The mean (0 + 0 + 2) / 3 is cut to 0, not rounded to 1.
    SetPixelAt(*b, 1, 0, Px(0, 0, 0, 2));
    SetPixelAt(*b, 2, 0, KeyPixel);
    GrayBitmapExceptKey(b.get(), KeyPixel);
    EXPECT_EQ(Px(9, 11, 11, 11), PixelAt(*b, 0, 0));
    EXPECT_EQ(Px(0, 0, 0, 0), PixelAt(*b, 1, 0));
    EXPECT_EQ(KeyPixel, PixelAt(*b, 2, 0));
    // This variant knows no key, so the key pixel is turned grey like its neighbours.
    GrayBitmap(b.get());
    EXPECT_EQ(Px(0, 170, 170, 170), PixelAt(*b, 2, 0)) << "(255 + 0 + 255) div 3";

    auto f = Filled(2, 1, Px(7, 200, 100, 0));
    SetPixelAt(*f, 1, 0, KeyPixel);
    // The factor is the share of the picture that remains. Blue goes from 0 to 0.25 * (0 - 255) +
    // 255 = 191.25, hence 191; red 200 falls to 50. The alpha and the key pixel are left as they
    // were.
    FadeBitmapToColor(f.get(), 0xFF0000 /* blue */, 0.25);
    EXPECT_EQ(Px(7, 50, 25, 191), PixelAt(*f, 0, 0)) << "round(0.25 (c - k) + k)";
    EXPECT_EQ(KeyPixel, PixelAt(*f, 1, 0));

    auto hue = Filled(2, 1, Px(5, 255, 0, 0));
    SetPixelAt(*hue, 1, 0, Px(5, 40, 40, 40));
    ShiftBitmapHue(hue.get(), 120);
    EXPECT_EQ(Px(5, 0, 255, 0), PixelAt(*hue, 0, 0));
    EXPECT_EQ(Px(5, 40, 40, 40), PixelAt(*hue, 1, 0));
    // A null bitmap must be accepted; the check is that the call returns.
    ShiftBitmapHue(nullptr, 10);

    auto dst = Filled(2, 2, Px(1, 200, 200, 200));
    auto src = Filled(2, 2, Px(2, 0, 100, 255));
    // By channel: 200 * 64 / 256 = 50 for red, 100 + 100 * 64 / 256 = 125 for green, and 255 - 55
    // * 64 / 256 = 241.25, cut to 241, for blue. The destination keeps its own alpha of 1.
    BlendEqualBitmaps(dst.get(), src.get(), 64);
    // 64/256 of the destination over the source.
    EXPECT_EQ(Px(1, 50, 125, 241), PixelAt(*dst, 1, 1));
    auto other = Filled(3, 2, 0);
    // A weight of 0 would replace the destination by the source entirely, so unchanged pixels
    // prove that nothing was blended.
    BlendEqualBitmaps(dst.get(), other.get(), 0);
    EXPECT_EQ(Px(1, 50, 125, 241), PixelAt(*dst, 0, 0)) << "different sizes: nothing";

    // The weight picture holds a separate weight for each channel: 0 for red, 128 for green and
    // 255 for blue.
    auto weights = Filled(2, 2, Px(0, 0, 128, 255));
    auto mixed = Filled(2, 2, Px(3, 100, 100, 100));
    // Red is 200 + (100 - 200) * 0 = 200, green 100 * 128 / 256 = 50, and blue 100 * 255 / 256 =
    // 99.6, cut to 99.
    MixBitmapWithColor(mixed.get(), weights.get(), 0x0000C8 /* red 200 */);
    EXPECT_EQ(Px(3, 200, 50, 99), PixelAt(*mixed, 0, 0)) << "colour + (c - colour) * m / 256";
}

TEST(SkinPixelOps, RectangleBlendsAreClipped)
{
    auto src = Filled(4, 4, Px(0, 0, 0, 0));
    auto dst = Filled(4, 4, Px(9, 255, 255, 255));
    // Placed at (-2, 3), the 4 x 4 source covers x -2..1 and y 3..6, so only two pixels of the
    // last row fall inside. With weight 0 they become the source colour, but the alpha of 9 stays.
    BlendBitmapPart(dst.get(), src.get(), 0, TRect{0, 0, 4, 4}, TPoint{-2, 3});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x < 2 && y == 3 ? Px(9, 0, 0, 0) : Px(9, 255, 255, 255), PixelAt(*dst, x, y)) << x << "," << y;
    // The weight counts in 256ths, so even 255 does not keep the destination whole: 255 * 255 /
    // 256 is cut to 254.
    BlendBitmapPart(dst.get(), src.get(), 255, TRect{0, 0, 4, 4}, TPoint{0, 0});
    EXPECT_EQ(Px(9, 254, 254, 254), PixelAt(*dst, 3, 0)) << "255/256 of the destination stays";
    // A target wholly outside the bitmap must simply return without writing.
    BlendBitmapPart(dst.get(), src.get(), 0, TRect{0, 0, 4, 4}, TPoint{100, 100});

    auto keyed = Filled(3, 1, Px(0, 100, 100, 100));
    SetPixelAt(*keyed, 1, 0, KeyPixel);
    auto target = Filled(3, 1, Px(0, 200, 0, 50));
    // Here the factor is a fraction and again the destination's share. Red is 75 + 50 = 125, and
    // blue 75 + 12.5 = 87.5, which goes to the even 88.
    BlendBitmapRect(target.get(), 0, 0, keyed.get(), TRect{0, 0, 3, 1}, 0.25, KeyPixel);
    EXPECT_EQ(Px(0, 125, 75, 88), PixelAt(*target, 0, 0)) << "round(s 0.75 + d 0.25), halves to even";
    EXPECT_EQ(Px(0, 200, 0, 50), PixelAt(*target, 1, 0)) << "key pixels never change the destination";
    BlendBitmapRect(target.get(), 0, 0, keyed.get(), TRect{0, 0, 3, 1}, 0, KeyPixel);
    EXPECT_EQ(Px(0, 100, 100, 100), PixelAt(*target, 2, 0));
}

TEST(SkinPixelOps, AlphaBlendsAndKeyedCopies)
{
    auto src = Filled(2, 1, Px(128, 255, 0, 0));
    SetPixelAt(*src, 1, 0, KeyPixel);
    auto backdrop = Filled(2, 1, Px(7, 1, 2, 3));
    auto dst = Filled(2, 1, Px(0, 0, 0, 255));
    // Red gives 255 * 128 >> 8 = 127, and blue (-255 * 128 + 255 * 256) >> 8 = 127. The key pixel
    // takes its colour from the backdrop but comes out opaque, not with the backdrop's alpha of 7.
    BlendByAlpha(TRect{0, 0, 2, 1}, TRect{0, 0, 2, 1}, dst.get(), src.get(), MakeBackdrop(backdrop.get(), 0, 0), true);
    EXPECT_EQ(Px(128, 127, 0, 127), PixelAt(*dst, 0, 0)) << "((s - d) 128 + d 256) >> 8; alpha 0 + 128";
    EXPECT_EQ(Px(255, 1, 2, 3), PixelAt(*dst, 1, 0)) << "a key pixel shows the backdrop";

    // Blend percent 50 and alpha 200 give weight 100.
    auto one = Filled(1, 1, Px(200, 0, 0, 0));
    auto white = Filled(1, 1, Px(10, 255, 255, 255));
    CopyAlphaBitmap(TRect{0, 0, 1, 1}, TRect{0, 0, 1, 1}, white.get(), one.get(), EmptyBackdrop, false, clNone, 50,
                    false);
    // The shift rounds downwards, which matters for a negative difference: -99.6 becomes -100, so
    // the result is 155, where cutting towards zero would give 156. The floor here copies that.
    const int expected = 255 + static_cast<int>(std::floor(-255 * 100 / 256.0));
    EXPECT_EQ(Px(10, expected, expected, expected), PixelAt(*white, 0, 0));

    // Olive pixels of a 24-bit source are left out; the rest come opaque.
    Bmp rgb(new TBitmap);
    rgb->SetPixelFormat(pf24bit);
    rgb->SetSize(2, 1);
    auto* row = static_cast<Byte*>(rgb->ScanLine(0));
    // A 24-bit row stores blue, green, red. These bytes are therefore R 0x80, G 0x80, B 0, the
    // same as the colour 0x008080 passed as the key.
    row[0] = 0x00, row[1] = 0x80, row[2] = 0x80; // olive
    row[3] = 0x10, row[4] = 0x20, row[5] = 0x30;
    auto canvas = Filled(3, 2, Px(0, 9, 9, 9));
    // The copy starts at (1, 1): the olive pixel would land there and is skipped, the other one
    // lands on (2, 1), and the row above stays as it was.
    CopyOpaqueExceptKey(canvas.get(), rgb.get(), 1, 1, 0x008080);
    EXPECT_EQ(Px(0, 9, 9, 9), PixelAt(*canvas, 1, 1));
    EXPECT_EQ(Px(255, 0x30, 0x20, 0x10), PixelAt(*canvas, 2, 1));
    EXPECT_EQ(Px(0, 9, 9, 9), PixelAt(*canvas, 2, 0));

    auto keyedSrc = Filled(2, 1, Px(5, 1, 1, 1));
    SetPixelAt(*keyedSrc, 0, 0, KeyPixel);
    auto out = Filled(2, 1, 0);
    // A backdrop without a picture still has a fill colour, red here, which takes the place of key
    // pixels.
    TsBackdrop none = EmptyBackdrop;
    none.FillColor = 0x0000FF;
    // The 5 x 5 rectangle is larger than the 2 x 1 source and the target, so it has to be cut down
    // to them.
    CopyBitmapExceptKey(out.get(), keyedSrc.get(), 0, 0, TRect{0, 0, 5, 5}, KeyPixel, none, true);
    EXPECT_EQ(Px(0, 255, 0, 0), PixelAt(*out, 0, 0)) << "the fill colour with alpha 0";
    EXPECT_EQ(Px(5, 1, 1, 1), PixelAt(*out, 1, 0));
}

TEST(SkinResample, BoxEnlargementRepeatsPixels)
{
    auto src = Filled(2, 2, 0);
    // Four different alphas, one of them 0, show that alpha is carried along as a plain channel
    // and the colours are not multiplied by it.
    const Cardinal colours[4] = {Px(255, 10, 20, 30), Px(128, 40, 50, 60), Px(0, 70, 80, 90), Px(1, 100, 110, 120)};
    for (int i = 0; i < 4; ++i)
        SetPixelAt(*src, i % 2, i / 2, colours[i]);
    Bmp dst(new TBitmap);
    StretchFiltered(src.get(), dst.get(), 4, 4, 0);
    ASSERT_EQ(pf32bit, dst->PixelFormat());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(colours[(y / 2) * 2 + x / 2], PixelAt(*dst, x, y)) << x << "," << y;
}

TEST(SkinResample, TriangleHalvingWeighsNeighbours)
{
    TResampleList list;
    // Target pixel 0 draws on source pixels -1, 0 and 1. The offsets are in bytes, so pixel 1 of a
    // 32-bit row is at 4. The weights are 16-bit fractions: a quarter, a half and a quarter add up
    // to 65536.
    ResampleWeights(list, 4, 8, 1, 4);
    ASSERT_EQ(3, list.Count[0]);
    EXPECT_EQ(4, list.Items[0].Offset) << "pixel -1 mirrored to 1";
    EXPECT_EQ(16384, list.Items[0].Weight);
    EXPECT_EQ(32768, list.Items[1].Weight);
    EXPECT_EQ(16384, list.Items[2].Weight);

    // Rows of 8 grey levels on both row orders give the same halves.
    const int levels[8] = {0, 40, 80, 120, 160, 200, 240, 255};
    // The two layouts step through memory in opposite directions from one row to the next, and the
    // result must not depend on it.
    for (const bool topDown : {false, true}) {
        Bmp src = topDown ? TopDown(8, 2) : Filled(8, 2, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x)
                SetPixelAt(*src, x, y, Px(255, levels[x], levels[x], levels[x]));
        Bmp dst(new TBitmap);
        StretchFiltered(src.get(), dst.get(), 4, 2, 1);
        for (int i = 0; i < 4; ++i) {
            // For i = 0 the left neighbour is mirrored to level 40, giving (40 + 2 * 0 + 40) / 4 =
            // 20. For i = 3 the levels 200, 240 and 255 give 233.75, which the shift cuts to 233.
            const int left = levels[i == 0 ? 1 : 2 * i - 1], right = levels[2 * i + 1];
            const int v = (left * 16384 + levels[2 * i] * 32768 + right * 16384) >> 16;
            EXPECT_EQ(Px(255, v, v, v), PixelAt(*dst, i, 1)) << i << (topDown ? " top-down" : "");
        }
    }
}

TEST(SkinResample, LobesClampAndSizesAreChecked)
{
    // A hard edge through a filter with negative lobes stays within 0..255.
    auto edge = Filled(8, 2, Px(255, 0, 0, 0));
    for (int x = 4; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
            SetPixelAt(*edge, x, y, Px(255, 255, 255, 255));
    Bmp big(new TBitmap);
    // Eight columns become twenty, so the edge between columns 3 and 4 moves to x = 10. Columns 7
    // to 12 are the transition and are left unchecked below.
    StretchFiltered(edge.get(), big.get(), 20, 2, 5);
    for (int x = 0; x < 20; ++x) {
        const Cardinal p = PixelAt(*big, x, 0);
        const int red = (p >> 16) & 0xFF;
        EXPECT_GE(p >> 24, 250u) << "alpha resampled like the colours (the weights are not normalised)";
        // Without the clamp a lobe below 0 would wrap to a bright value.
        EXPECT_TRUE(x <= 6 ? red < 60 : x >= 13 ? red > 195 : true) << x << ": " << red;
    }

    auto tiny = Filled(1, 5, 0);
    // A source only one pixel wide is refused with an exception, unlike the useless target sizes
    // further down, which are ignored.
    EXPECT_THROW(StretchFiltered(tiny.get(), big.get(), 3, 3, 6), Exception);
    auto same = Filled(3, 3, Px(1, 2, 3, 4));
    Bmp copy(new TBitmap);
    // At an unchanged size the pixels must come through exactly, alpha included.
    StretchFiltered(same.get(), copy.get(), 3, 3, 6);
    EXPECT_EQ(Px(1, 2, 3, 4), PixelAt(*copy, 2, 2));
    StretchFiltered(same.get(), same.get(), 0, 3, 6);
    StretchFiltered(same.get(), same.get(), 3, 0, 6);
    // This call has both a negative width and an unknown filter number, so it does not tell which
    // of the two stopped it.
    StretchFiltered(same.get(), same.get(), -4, 3, 9);
    EXPECT_EQ(3, same->Width()) << "a size of 0 or an unknown filter does nothing";

    // 24-bit sources stay 24-bit; a source resized into itself.
    same->SetPixelFormat(pf24bit);
    // The source is also the target, so its pixels have to be read before it takes its new size.
    StretchFiltered(same.get(), same.get(), 6, 5, 6);
    EXPECT_EQ(pf24bit, same->PixelFormat());
    EXPECT_EQ(6, same->Width());
    const auto* row = static_cast<const Byte*>(same->ScanLine(4));
    // Bytes 15 to 17 are the sixth pixel of the last row, in the order blue, green, red.
    EXPECT_EQ(4, row[15]);
    EXPECT_EQ(3, row[16]);
    EXPECT_EQ(2, row[17]);
}

TEST(SkinPixelOps, HueStepsFromSkinTextsAreBounded)
{
    // 360 * 5000000 is 1.8 thousand million, which still fits an int. These are whole turns, so
    // only the 120 degrees may count.
    EXPECT_EQ(0x0000FF00u, ShiftHueRaw(120 + 360 * 5000000, 0x00FF0000));
    EXPECT_EQ(0x000000FFu, ShiftHueRaw(-120 - 360 * 5000000, 0x00FF0000));
    // 100 times this step would overflow 32 bits. The result has to stop at the same limits as a
    // step of 100 does.
    EXPECT_EQ(Px(0, 255, 100, 0), ChangeSaturationRaw(2000000000, Px(0, 200, 100, 0)));
}

TEST(SkinPixelOps, GlyphFramesByState)
{
    // Four 2 x 2 frames of a glyph read from a 24-bit file (alpha 0); the
    // bottom-left pixel of each frame is its key.
    auto glyph = Filled(8, 2, 0);
    for (int f = 0; f < 4; ++f)
        for (int x = 0; x < 2; ++x) {
            // The frames can be told apart by the red of their upper row: 10, 20, 30 and 40.
            SetPixelAt(*glyph, 2 * f + x, 0, Px(0, 10 * (f + 1), 0, 0));
            SetPixelAt(*glyph, 2 * f + x, 1, Px(0, 0, 0, 99));
        }
    const struct {
        int frames, state, down;
        bool enabled;
        int frame; // -1: nothing drawn
    } cases[] = {
        {4, 2, 0, true, 2}, {4, 0, 0, true, 0}, {4, 1, 0, true, 1}, {4, 3, 0, true, 3},
        {4, 2, 0, false, 0}, {4, 7, 0, true, -1}, {4, 2, 1, true, 3}, {4, 2, 2, true, 1},
    };
    // With down at 0 the state picks the frame, and a state past the last frame draws nothing. A
    // disabled glyph takes frame 0 despite its state of 2; down 1 leads to frame 3 and down 2 to
    // frame 1.
    for (const auto& c : cases) {
        auto dst = Filled(4, 4, Px(0, 1, 1, 1));
        DrawGlyphBitmap(glyph.get(), dst.get(), TRect{1, 1, 3, 3}, c.frames, c.enabled, TsDisabledGlyphKind{dgBlended}, c.state, 0, c.down);
        const Cardinal expected = c.frame < 0 ? Px(0, 1, 1, 1) : Px(0, 10 * (c.frame + 1), 0, 0);
        // The frame is drawn from (1, 1), so (2, 1) is the right pixel of its upper row and (1, 2)
        // belongs to the key row.
        EXPECT_EQ(expected, PixelAt(*dst, 2, 1)) << c.frames << " frames, state " << c.state << ", down " << c.down;
        EXPECT_EQ(Px(0, 1, 1, 1), PixelAt(*dst, 1, 2)) << "the key row stays out";
    }
    auto two = Filled(4, 2, 0);
    // Pixel 2 is the first one of the second frame, which state 2 must choose as there is no frame
    // 2.
    SetPixelAt(*two, 2, 0, Px(0, 77, 0, 0));
    auto dst = Filled(2, 2, 0);
    DrawGlyphBitmap(two.get(), dst.get(), TRect{0, 0, 2, 2}, 2, true, TsDisabledGlyphKind{dgBlended}, 2, 0, 0);
    EXPECT_EQ(Px(0, 77, 0, 0), PixelAt(*dst, 0, 0)) << "two frames down: frame 1";
}

TEST(SkinPixelOps, MaskedBlendChannelPlanesAndShadow)
{
    // Picture row over weight row: d = s + (d - s) * m / 256.
    auto src = Filled(2, 2, 0);
    SetPixelAt(*src, 0, 0, Px(0, 100, 100, 100));
    SetPixelAt(*src, 1, 0, KeyPixel);
    SetPixelAt(*src, 0, 1, Px(0, 128, 0, 255));
    auto dst = Filled(2, 1, Px(3, 200, 200, 200));
    // The last rectangle spans both rows: the upper one is the picture, the lower one its weights
    // by channel. Red is 100 + 100 * 128 / 256 = 150, green with weight 0 takes the source's 100,
    // and blue is 199.6, cut to 199.
    BlendMaskedBitmap(TRect{0, 0, 2, 1}, TRect{0, 0, 2, 1}, dst.get(), src.get(), EmptyBackdrop, false, TRect{0, 0, 2, 2});
    EXPECT_EQ(Px(3, 150, 100, 199), PixelAt(*dst, 0, 0));
    EXPECT_EQ(Px(3, 200, 200, 200), PixelAt(*dst, 1, 0)) << "a key pixel stays without a backdrop";

    auto wide = Filled(3, 2, Px(4, 3, 2, 1));
    Bmp plane(new TBitmap);
    plane->SetPixelFormat(pf8bit);
    plane->SetSize(3, 2);
    // Channels count from the low byte, so 3 is alpha and 0 is blue. The last argument gives the
    // direction: true copies out of the picture into the plane, false copies the plane back.
    CopyChannelPlane(wide.get(), plane.get(), 3, true);
    EXPECT_EQ(4, static_cast<const Byte*>(plane->ScanLine(1))[2]);
    static_cast<Byte*>(plane->ScanLine(1))[2] = 9;
    CopyChannelPlane(wide.get(), plane.get(), 0, false);
    EXPECT_EQ(Px(4, 3, 2, 9), PixelAt(*wide, 2, 1));

    // Strength 0, depth 2: the middle takes level round(255 / 3) = 85.
    auto shadowed = Filled(20, 20, Px(255, 200, 200, 200));
    PaintRoundShadow(shadowed.get(), TRect{0, 0, 20, 20}, 0, 0x000000, 2, 4);
    // The shadow colour is black, so the picture is merely scaled by the mask: 200 * 85 / 256 is
    // 66 in the middle. At the outer ring, level 255 gives 199 and not 200.
    const int mid = 200 * 85 / 256;
    EXPECT_EQ(Cardinal(mid), PixelAt(*shadowed, 10, 10) & 0xFF);
    EXPECT_EQ(Cardinal(200 * 255 / 256), PixelAt(*shadowed, 0, 10) & 0xFF) << "the outer ring is white in the mask";
}

TEST(SkinGlowBlur, KernelAndLines)
{
    for (const double sigma : {0.0, -3.0}) {
        TsGlowKernel k;
        // A sigma of zero or below must give a kernel with all its weight in the middle, so that
        // the blur below changes no byte.
        GaussianKernel(k, sigma);
        EXPECT_EQ(1, k.Radius);
        EXPECT_EQ(1.0f, k.At(0)) << "no spread, no division by zero";
        Byte line[5] = {0, 255, 10, 200, 7};
        // The second argument is the index of the last byte, not the length: 4 for these five
        // bytes.
        BlurLine(line, 4, k);
        const Byte same[5] = {0, 255, 10, 200, 7};
        EXPECT_EQ(0, std::memcmp(same, line, 5)) << sigma;
    }
    TsGlowKernel k;
    GaussianKernel(k, 1.5);
    double sum = 0;
    for (int t = -k.Radius; t <= k.Radius; ++t) {
        sum += k.At(t);
        // The weights are the same on both sides; otherwise a blur would shift the picture.
        EXPECT_EQ(k.At(t), k.At(-t));
    }
    EXPECT_NEAR(1.0, sum, 1e-5);
    EXPECT_GT(k.Radius, 2);
    EXPECT_LT(k.Radius, 8);

    Byte white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    // The weights add up to 1 only approximately, and that small error must not turn 255 into 254.
    BlurLine(white, 8, k);
    for (const Byte b : white)
        EXPECT_EQ(255, b) << "a blurred 255 stays 255";
    Byte dot[9] = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    // The dark byte spreads evenly: the middle gets lighter but stays the darkest, and bytes at
    // the same distance stay equal.
    BlurLine(dot, 8, k);
    EXPECT_GT(dot[4], 0);
    EXPECT_LT(dot[4], dot[3]);
    EXPECT_EQ(dot[3], dot[5]);
    EXPECT_EQ(dot[0], dot[8]);
    // At the ends the end byte repeats: a dark end stays darkest there.
    Byte edge[6] = {0, 255, 255, 255, 255, 255};
    BlurLine(edge, 5, k);
    EXPECT_LT(edge[0], edge[1]);
    EXPECT_EQ(255, edge[5]);
}

TEST(SkinGlowBlur, MaskBitmapRowsAndColumns)
{
    Bmp mask(new TBitmap);
    mask->SetPixelFormat(pf8bit);
    mask->SetSize(9, 9);
    // Filled row by row, because bitmap rows are padded to four bytes and nine pixels do not fill
    // their row.
    for (int y = 0; y < 9; ++y)
        std::memset(mask->ScanLine(y), 255, 9);
    static_cast<Byte*>(mask->ScanLine(4))[4] = 0;
    BlurGlowMask(mask.get(), 1.0);
    const auto at = [&](int x, int y) { return static_cast<const Byte*>(mask->ScanLine(y))[x]; };
    EXPECT_LT(at(4, 4), 255);
    // One pixel to the left and one pixel up are equally far from the dot, so they differ if only
    // one direction was blurred.
    EXPECT_EQ(at(3, 4), at(4, 3)) << "rows and columns alike";
    EXPECT_EQ(at(3, 3), at(5, 5));
    EXPECT_EQ(255, at(0, 0));
    auto wide = Filled(3, 3, Px(1, 2, 3, 4));
    BlurGlowMask(wide.get(), 1.0);
    EXPECT_EQ(Px(1, 2, 3, 4), PixelAt(*wide, 1, 1)) << "only 8-bit masks";
}
