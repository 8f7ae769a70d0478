// 32-bit pixel routines and the painting that keeps alpha for layered
// windows; rectangles are clipped to the bitmap everywhere.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/WinApi.h"
#include <psapi.h>
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sResample.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

// Paints into small 32-bit bitmaps filled with one known value, then reads pixels back as a
// changed area or as exact numbers, so that a stray or missing write shows. Pixels are laid out
// 0xAARRGGBB, while the TColor arguments carry red in the low byte, so 0x0000FF paints as
// 0x00FF0000. The section tests build a manager through OneSection and run SyncProps after setting
// section fields and before painting. The last test looks at the memory of the process instead of
// pixels.
std::unique_ptr<TBitmap> Filled(int w, int h, Cardinal value)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, value);
    return b;
}

// Which pixels of a bitmap differ from value, as a count and bounding box.
TRect Changed(TBitmap& b, Cardinal value, int& count)
{
    // The box starts inside out, so the first differing pixel sets all four edges. If nothing
    // differs it comes back as {width, height, -1, -1}, which equals no real rectangle, and a
    // painter that did nothing fails the comparison.
    TRect box{b.Width(), b.Height(), -1, -1};
    count = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (PixelAt(b, x, y) != value) {
                ++count;
                // The + 1 makes right and bottom exclusive, as in the rectangles handed to the
                // painters: a single changed pixel at (0, 7) gives {0, 7, 1, 8}.
                box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                            std::max(box.Bottom, y + 1)};
            }
    return box;
}

// A manager with one section of the given look (and GLOBALINFO first).
struct OneSection {
    TsSkinManager m{nullptr};
    OneSection(TColor color, int transparency, int gradientPercent = 0, const char* gradient = "")
    {
        m.Sections.resize(2);
        m.Sections[0].SectionName = "GLOBALINFO";
        TsGeneralData& s = m.Sections[1];
        s.SectionName = "SEC";
        s.Color = color;
        s.Transparency = transparency;
        s.GradientPercent = gradientPercent;
        s.GradientText = gradient;
        if (*gradient)
            ParseGradientData(gradient, *s.GradientSteps);
        // Comes after the fields are filled in; a test that changes the section later has to call
        // it again.
        s.SyncProps(-1);
    }
};

} // namespace

TEST(AlphaPaint, RectanglesStayInsideTheBitmap)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything;
        // coordinates and colours are written out in each.
        void (*paint)(TBitmap*);
        TRect box;
    };
    const Case cases[] = {
        {"FillRect32 over the top-left corner", [](TBitmap* b) { FillRect32(b, TRect{-5, -5, 3, 3}, 0xFFFFFF, 255); },
         TRect{0, 0, 3, 3}},
        {"MixRectWithColor of the whole bitmap",
         [](TBitmap* b) { MixRectWithColor(b, TRect{0, 0, 10, 10}, 50, 0xFFFFFF); }, TRect{0, 0, 10, 10}},
        {"MixRectWithColor stops before its right and bottom edges",
         [](TBitmap* b) { MixRectWithColor(b, TRect{2, 2, 5, 5}, 50, 0xFFFFFF); }, TRect{2, 2, 5, 5}},
        {"MixRectWithColor past the bitmap",
         [](TBitmap* b) { MixRectWithColor(b, TRect{6, 6, 40, 40}, 50, 0xFFFFFF); }, TRect{6, 6, 10, 10}},
        {"SetRectAlpha past the bitmap", [](TBitmap* b) { SetRectAlpha(b, TRect{-3, 7, 30, 30}, 0, false); },
         TRect{0, 7, 10, 10}},
        {"BlendRectWithColor with a negative origin",
         [](TBitmap* b) { BlendRectWithColor(b, TRect{-2, -2, 2, 2}, 0xFFFFFF, 255, 50); }, TRect{0, 0, 2, 2}},
        {"FillFrame32", [](TBitmap* b) { FillFrame32(b, TRect{1, 1, 9, 9}, 1, 0xFFFFFF, 1, 1, 1); }, TRect{1, 1, 9, 9}},
    };
    for (const Case& c : cases) {
        // A guard row around a 10 x 10 picture inside one larger bitmap
        // would hide overruns; a separate bitmap of exactly 10 x 10 and a
        // second one allocated right after it show them.
        auto b = Filled(10, 10, 0xFF102030);
        auto after = Filled(10, 10, 0xFF102030);
        c.paint(b.get());
        int count = 0;
        EXPECT_EQ(c.box, Changed(*b, 0xFF102030, count)) << c.what;
        Changed(*after, 0xFF102030, count);
        EXPECT_EQ(0, count) << c.what;
    }
    // The bounding box of a frame equals that of a filled square, so the table can't tell them
    // apart. A pixel well inside the one-pixel border does.
    auto frame = Filled(10, 10, 0xFF102030);
    FillFrame32(frame.get(), TRect{1, 1, 9, 9}, 1, 0xFFFFFF, 1, 1, 1);
    EXPECT_EQ(0xFF102030u, PixelAt(*frame, 4, 4)) << "the frame leaves its inside";
}

TEST(AlphaPaint, PixelFormulas)
{
    auto b = Filled(4, 1, 0);
    SetPixelAt(*b, 0, 0, 0x00FFFFFF);
    SetPixelAt(*b, 1, 0, 0x80808080);
    SetPixelAt(*b, 2, 0, 0xFFFFFFFF);
    // Each colour byte becomes colour x alpha / 256, rounded down: 128 x 128 / 256 = 64 (0x40) and
    // 255 x 255 / 256 = 254 (0xFE), so even full white at full alpha loses one step.
    PremultiplyBitmap(b.get());
    EXPECT_EQ(0u, PixelAt(*b, 0, 0)) << "white without coverage becomes 0";
    EXPECT_EQ(0x80404040u, PixelAt(*b, 1, 0));
    EXPECT_EQ(0xFFFEFEFEu, PixelAt(*b, 2, 0));

    auto mix = Filled(1, 1, 0xFF0000C8); // blue 200
    MixRectWithColor(mix.get(), TRect{0, 0, 1, 1}, 25, 0x0000FF); // 25 % of the pixel, 75 % red
    // Blue is 200 x 25 / 100 = 50 (0x32) and red 255 x 75 / 100 = 191 (0xBF). The pixel's own
    // alpha stays.
    EXPECT_EQ(0xFFBF0032u, PixelAt(*mix, 0, 0));
    auto blend = Filled(1, 1, 0x00000064);
    BlendRectWithColor(blend.get(), TRect{0, 0, 1, 1}, 0x00C800, 77, 50);
    // Here the alpha argument replaces the old alpha of 0: 77 is 0x4D. The colours are halved:
    // blue 100 to 50 (0x32), green 200 to 100 (0x64).
    EXPECT_EQ(0x4D006432u, PixelAt(*blend, 0, 0));
    EXPECT_EQ(0x78563412u, ReverseBytes(0x12345678));
    Cardinal words[4] = {1, 1, 1, 1};
    FillDwords(words, 3, 7);
    // A negative count must write nothing; taken as unsigned it would run far past the array.
    FillDwords(words, -1, 9);
    EXPECT_EQ(7u, words[2]);
    EXPECT_EQ(1u, words[3]);
    auto keyed = Filled(2, 1, 0x00FF00FF);
    SetPixelAt(*keyed, 1, 0, 0x00123456);
    SetRectAlpha(keyed.get(), TRect{0, 0, 2, 1}, 255, true);
    EXPECT_EQ(0x00FF00FFu, PixelAt(*keyed, 0, 0)) << "the key pixel keeps alpha 0";
    EXPECT_EQ(0xFF123456u, PixelAt(*keyed, 1, 0));
}

TEST(AlphaPaint, SectionBackgroundsByTransparency)
{
    {
        OneSection s(0x0000FF, 100);
        auto b = Filled(8, 8, 0xFF405060);
        PaintSectionAlpha(1, false, 0, &s.m, b.get(), TPoint{0, 0}, TRect{0, 0, 8, 8});
        int count = 0;
        Changed(*b, 0, count);
        EXPECT_EQ(0, count) << "TRANSPARENCY 100 over the whole bitmap: every pixel 0";
    }
    {
        OneSection s(0x0000FF, 40);
        auto b = Filled(8, 8, 0);
        PaintSectionAlpha(1, false, 0, &s.m, b.get(), TPoint{0, 0}, TRect{0, 0, 8, 4});
        // 60 x 255 / 100 = 153. The next check shows the colour stored at full strength beside
        // that alpha, not multiplied by it.
        EXPECT_EQ(153u, PixelAt(*b, 3, 3) >> 24) << "alpha (100 - 40) 255 / 100";
        EXPECT_EQ(0x00FF0000u, PixelAt(*b, 3, 3) & 0x00FFFFFF);
        EXPECT_EQ(0u, PixelAt(*b, 3, 4)) << "outside the rectangle";
    }
    {
        OneSection s(0x00FF00, 0);
        auto b = Filled(8, 8, 0);
        // The right edge 9 lies one past the 8-pixel width. With transparency 0 a painted pixel
        // would not be 0, so a 0 at the origin tells refusal from clipping.
        PaintSectionAlpha(1, false, 0, &s.m, b.get(), TPoint{0, 0}, TRect{0, 0, 9, 8});
        EXPECT_EQ(0u, PixelAt(*b, 0, 0)) << "a rectangle beyond the bitmap is refused";
    }
}

TEST(AlphaPaint, LayeredTextureKeepsItsGradient)
{
    // A texture with IMAGEPERCENT 60 and a gradient at 40: both show, as
    // in the opaque painter.
    OneSection s(0x808080, 0, 40, "255;255;100;0;0"); // a red gradient
    // The raw pointer is released because the unique_ptr returned by Filled would otherwise
    // destroy the bitmap at the end of this statement.
    s.m.MasterBitmap = Filled(4, 4, 0xFF0000FF).release(); // a blue texture
    TsMaskData texture;
    texture.Manager = &s.m;
    texture.R = TRect{0, 0, 4, 4};
    texture.ImageCount = 1;
    texture.ImgType = 1;
    texture.DrawMode = 1; // stretched: not the one-pass road
    s.m.Masks.push_back(texture);
    TsGeneralData& sec = s.m.Sections[1];
    sec.ImagePercent = 60;
    sec.TextureIndex = 0;
    // Run again because ImagePercent and TextureIndex were set after the constructor's call.
    sec.SyncProps(-1);
    auto b = Filled(8, 8, 0);
    PaintSectionBackgroundAlpha(1, 0, TRect{0, 0, 8, 8}, 0xFF00FF, 0, 0, &s.m, b.get(), TPoint{0, 0});
    const Cardinal p = PixelAt(*b, 4, 4);
    // The texture has no red of its own and the gradient no blue, so a layer that simply covered
    // the other would leave one of the two checks at 0. The limit is low because the test is about
    // presence, not the exact mix.
    EXPECT_GT((p >> 16) & 0xFF, 0x30u) << "the gradient's red is there";
    EXPECT_GT(p & 0xFF, 0x30u) << "the texture's blue is there";
}

TEST(AlphaPaint, MaskedBlendWithANegativeMaskHeightStaysInTheBitmap)
{
    auto dst = Filled(4, 4, 0xFF000000);
    auto src = Filled(4, 4, 0xFF808080);
    // A mask rectangle of negative height would place the layer above the image.
    BlendMaskedBitmap(TRect{0, 0, 4, 4}, TRect{0, 0, 4, 2}, dst.get(), src.get(), EmptyBackdrop, false,
                      TRect{0, 10, 4, 0});
    EXPECT_EQ(0xFF000000u, PixelAt(*dst, 0, 0) & 0xFF000000u);
    // The grey source serves as picture and layer alike, so any layer row inside the image lets
    // some grey through onto the black.
    EXPECT_NE(0xFF000000u, PixelAt(*dst, 0, 0)) << "the first row reads its layer from row 0";
}

TEST(AlphaPaint, ResamplingGivesItsWorkMemoryBack)
{
    // PagefileUsage counts the memory the process has committed; dividing by 2^20 gives megabytes.
    auto committed = [] {
        PROCESS_MEMORY_COUNTERS pmc{};
        pmc.cb = sizeof pmc;
        GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
        return static_cast<double>(pmc.PagefileUsage) / (1 << 20);
    };
    auto source = Filled(3000, 2400, 0xFF336699);
    std::unique_ptr<TBitmap> out(new TBitmap);
    StretchFiltered(source.get(), out.get(), 8, 8, 1); // warms what a small job needs
    const double before = committed();
    // 8,000 x 2,400 bytes is about 18 MB, well over the limit of 8, so keeping that buffer fails
    // the test. The source bitmap is alive at both readings and cancels out.
    StretchFiltered(source.get(), out.get(), 2000, 10, 1); // rows of 8,000 bytes x 2,400 between the passes
    out.reset(new TBitmap);
    EXPECT_LT(committed() - before, 8.0) << "megabytes still held after the job";
}
