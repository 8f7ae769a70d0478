// Gradient texts parsed into steps and painted into 32-bit bitmaps; the
// expected pixels are worked out here from the step colours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "classlib/core/Exceptions.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

// Channel c of a linear ramp from a to b at line i of n + 1 lines, as a
// single-precision running sum would give it (exact for the cases here).
int Ramp(int a, int b, int i, int n) { return static_cast<int>(std::nearbyint(a + double(b - a) * i / n)); }

// Pixels hold red above green above blue, the reverse of the step colours in the gradient texts,
// where 255 is red.
Cardinal Opaque(int r, int g, int b) { return 0xFF000000u | Cardinal(r) << 16 | Cardinal(g) << 8 | Cardinal(b); }

// The filler has alpha 1, and painted pixels are expected with other alpha values, so even an
// untouched pixel's alpha gives it away.
std::unique_ptr<TBitmap> Blank(int w, int h)
{
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(w, h));
    FillBitmap(*bmp, 0x01020304);
    return bmp;
}

} // namespace

TEST(SkinGradients, ParsedSteps)
{
    TsGradArray steps;
    // Five numbers make one step, beginning with the two colours, the percentage and the mode.
    ParseGradientData("16777215;0;50;0;0;0;255;50;0;0", steps);
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(16777215, steps[0].Color1);
    EXPECT_EQ(0, steps[0].Color2);
    EXPECT_EQ(255, steps[1].Color2);
    EXPECT_EQ(50, steps[1].Percent);

    ParseGradientData("0;0;100;0;0;1;2;3", steps);
    EXPECT_EQ(1u, steps.size()) << "an incomplete last group is ignored";
    ParseGradientData(";;255;;65280;50;1;0;", steps);
    ASSERT_EQ(1u, steps.size()) << "runs of ';' separate like one";
    EXPECT_EQ(255, steps[0].Color1);
    EXPECT_EQ(65280, steps[0].Color2);
    EXPECT_EQ(50, steps[0].Percent);
    EXPECT_EQ(1, steps[0].Mode);

    // Values out of range are pulled in rather than refused: colour -1 becomes 0, 150 percent
    // becomes 100 and -5 becomes 0. Mode 7 is kept as written, and it is left to the painter to
    // ignore it.
    ParseGradientData("-1;5;150;7;0;1;2;-5;0;0", steps);
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(0, steps[0].Color1);
    EXPECT_EQ(100, steps[0].Percent);
    EXPECT_EQ(7, steps[0].Mode);
    EXPECT_EQ(0, steps[1].Percent);

    // The array still holds two steps here, so an empty text has to clear it.
    ParseGradientData("", steps);
    EXPECT_TRUE(steps.empty());
    EXPECT_THROW(ParseGradientData("1;2;x;0;0", steps), EConvertError);
}

TEST(SkinGradients, VerticalStepsShareTheirBorderRow)
{
    auto bmp = Blank(3, 11);
    TsGradArray steps;
    // White to black over rows 0..5, black to red over rows 5..10.
    ParseGradientData("16777215;0;50;0;0;0;255;50;0;0", steps);
    PaintGradient(bmp.get(), {0, 0, 3, 11}, steps);
    for (int y = 0; y <= 10; ++y) {
        // Each half spans 5 intervals of 255 / 5 = 51, so row 1 is grey 204 and row 7 has red 102.
        // Row 5 is black by either step's reckoning.
        const Cardinal expected =
            y < 5 ? Opaque(Ramp(255, 0, y, 5), Ramp(255, 0, y, 5), Ramp(255, 0, y, 5)) : Opaque(Ramp(0, 255, y - 5, 5), 0, 0);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(expected, PixelAt(*bmp, x, y)) << x << "," << y;
    }
}

TEST(SkinGradients, HorizontalRowsRepeatTheFirst)
{
    auto bmp = Blank(12, 4);
    TsGradArray steps;
    ParseGradientData("0;16711680;100;1;0", steps); // black to blue across columns 1..10
    // Ten columns make 9 intervals, so column 4 has blue 255 * 3 / 9 = 85 and column 10 reaches
    // the full 255. Columns 0 and 11 lie outside and must keep the filler.
    PaintGradient(bmp.get(), {1, 0, 11, 4}, steps);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(0x01020304u, PixelAt(*bmp, 0, y));
        EXPECT_EQ(0x01020304u, PixelAt(*bmp, 11, y));
        for (int x = 1; x <= 10; ++x)
            EXPECT_EQ(Opaque(0, 0, Ramp(0, 255, x - 1, 9)), PixelAt(*bmp, x, y)) << x << "," << y;
    }
}

TEST(SkinGradients, EvenStepAndClippedRectangle)
{
    auto bmp = Blank(4, 4);
    TsGradArray steps;
    ParseGradientData("4227327;4227327;100;0;0", steps); // one colour, 0x4080FF
    // The rectangle sticks out on three sides, and only rows 2 and 3 of the bitmap are within it.
    // With one colour throughout, the cut cannot alter the expected pixels.
    PaintGradient(bmp.get(), {-3, 2, 10, 20}, steps);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(y < 2 ? 0x01020304u : Opaque(0xFF, 0x80, 0x40), PixelAt(*bmp, x, y)) << x << "," << y;

    auto untouched = Blank(4, 4);
    // The rectangle has no width, so nothing may be painted. The same bitmap is used for the
    // unknown mode below, and either call would leave its mark on it.
    PaintGradient(untouched.get(), {2, 2, 2, 4}, steps);
    ParseGradientData("255;0;100;7;0", steps);
    PaintGradient(untouched.get(), {0, 0, 4, 4}, steps);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(0x01020304u, PixelAt(*untouched, x, y)) << "empty rectangle or unknown mode";
}

TEST(SkinGradients, MeshCornersTakeTheirStepColours)
{
    if (!GradientFillAvailable())
        GTEST_SKIP() << "no triangle gradients on this system";
    auto bmp = Blank(21, 21);
    TsGradArray steps;
    // The first step's mode 2 selects the mesh. Only two steps are given for four corners, so the
    // second has to serve the other three.
    ParseGradientData("255;0;0;2;0;65280;0;0;0;0", steps); // red corner, green elsewhere
    PaintGradient(bmp.get(), {0, 0, 21, 21}, steps);
    const Cardinal topLeft = PixelAt(*bmp, 0, 0) & 0xFFFFFF;
    const Cardinal bottomRight = PixelAt(*bmp, 20, 20) & 0xFFFFFF;
    // The system does the blending between corners, so the test allows a margin instead of asking
    // for exact colours.
    EXPECT_GT((topLeft >> 16) & 0xFF, 0xE0u) << std::hex << topLeft;
    EXPECT_LT((bottomRight >> 16) & 0xFF, 0x20u) << std::hex << bottomRight;
    EXPECT_GT((bottomRight >> 8) & 0xFF, 0xE0u) << "vertices 2 to 4 take step 1's colour";
}

TEST(SkinGradients, TexturedGradientMixesATileFromTheOrigin)
{
    // A 2 x 2 texture: white, black / black, white; weight 128 halves.
    std::unique_ptr<TBitmap> texture(CreateBitmap32(2, 2));
    SetPixelAt(*texture, 0, 0, 0xFFFFFFFF);
    SetPixelAt(*texture, 1, 0, 0xFF000000);
    SetPixelAt(*texture, 0, 1, 0xFF000000);
    SetPixelAt(*texture, 1, 1, 0xFFFFFFFF);
    TsGradArray steps;
    // Modes 0 and 1 run the gradient down and across; as it is black throughout, both must give
    // the same picture.
    for (const int mode : {0, 1}) {
        auto bmp = Blank(5, 5);
        ParseGradientData("0;0;100;" + std::to_string(mode) + ";0", steps); // black
        PaintGradientTextured(bmp.get(), {1, 1, 5, 5}, steps, texture.get(), {0, 0, 0, 0}, 128, 200);
        EXPECT_EQ(0x01020304u, PixelAt(*bmp, 0, 0));
        for (int y = 1; y < 5; ++y)
            for (int x = 1; x < 5; ++x) {
                // An even sum of x and y meets a white texel: half of 255, rounded down, is 127 or
                // 0x7F. An odd sum meets black and stays 0.
                const Cardinal c = (x + y) % 2 == 0 ? 0x7F : 0;
                // The last argument, 200, comes back as the alpha byte 0xC8 of each pixel in the
                // rectangle.
                EXPECT_EQ(0xC8000000u | c << 16 | c << 8 | c, PixelAt(*bmp, x, y)) << mode << ":" << x << "," << y;
            }
    }
}
