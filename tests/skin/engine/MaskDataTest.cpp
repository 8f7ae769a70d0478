// Frame and state sizes of skin masks, their border widths, the corner type
// found in their pixels, and how a section's states follow its flat values.
#include <gtest/gtest.h>

#include <memory>

#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

TsMaskData Mask(TRect r, int imageCount, int maskType)
{
    TsMaskData m;
    m.R = r;
    m.ImageCount = static_cast<SmallInt>(imageCount);
    m.MaskType = static_cast<SmallInt>(maskType);
    return m;
}

} // namespace

TEST(SkinMaskData, FrameAndStateSizes)
{
    const struct {
        int width, height, images, maskType, frame, state;
    } cases[] = {
        {30, 40, 3, 1, 10, 20}, {30, 45, 3, 2, 10, 15}, {30, 41, 3, 1, 10, 20},
        {30, 41, 0, 0, 0, 41},  {31, 10, 2, -1, 15, 0}, {12, 10, 1, 0, 12, 10},
        // Damaged counts of masks made in code have no frames or rows.
        {30, 40, -3, -5, 0, 0},
    };
    for (const auto& c : cases) {
        const TsMaskData m = Mask({5, 5, 5 + c.width, 5 + c.height}, c.images, c.maskType);
        EXPECT_EQ(c.frame, MaskFrameWidth(m)) << c.width << "/" << c.images;
        EXPECT_EQ(c.state, MaskStateHeight(m)) << c.height << "/" << c.maskType;
    }
}

TEST(SkinMaskData, BorderWidths)
{
    TsMaskData m = Mask({0, 0, 30, 40}, 0, 1);
    EXPECT_EQ(30, MaskWidthLeft(m)) << "a count of 0 becomes 1";
    EXPECT_EQ(1, m.ImageCount);
    m.ImageCount = 3;
    EXPECT_EQ(10, MaskWidthRight(m));
    EXPECT_EQ(20, MaskWidthTop(m));
    EXPECT_EQ(20, MaskWidthBottom(m));
    m.BorderWidth = 3;
    EXPECT_EQ(3, MaskWidthLeft(m));
    EXPECT_EQ(3, MaskWidthBottom(m));
    m.WL = 4, m.WT = 5, m.WR = 6, m.WB = 7;
    EXPECT_EQ(4, MaskWidthLeft(m));
    EXPECT_EQ(5, MaskWidthTop(m));
    EXPECT_EQ(6, MaskWidthRight(m));
    EXPECT_EQ(7, MaskWidthBottom(m));
}

TEST(SkinMaskData, CornerTypeFromKeyPixels)
{
    // A 2-frame mask of 20 x 10 with 3-pixel borders in a 21 x 11 image.
    std::unique_ptr<TBitmap> image(CreateBitmap32(21, 11));
    TsMaskData m = Mask({0, 0, 20, 10}, 2, 0);
    m.WL = m.WT = m.WR = m.WB = 3;
    m.Bmp = image.get();
    const struct {
        int x, y;
        Cardinal value;
        int corner;
    } cases[] = {
        {0, 0, 0x00FF00FF, 1},  // top-left
        {9, 0, 0x00FF00FF, 1},  // top-right of the first frame
        {2, 9, 0x00FF00FF, 1},  // bottom-left
        {8, 8, 0x00FF00FF, 1},  // bottom-right
        {5, 5, 0x00FF00FF, 0},  // the centre is not looked at
        {15, 0, 0x00FF00FF, 0}, // the second frame is not looked at
        {0, 0, 0xFFFF00FF, 0},  // key colour with alpha 255
    };
    for (const auto& c : cases) {
        FillBitmap(*image, 0xFF808080);
        SetPixelAt(*image, c.x, c.y, c.value);
        EXPECT_EQ(c.corner, DetectCornerType(nullptr, m)) << c.x << "," << c.y;
    }
    // The image's last row and column are never reached.
    std::unique_ptr<TBitmap> tight(CreateBitmap32(10, 10));
    FillBitmap(*tight, 0xFF808080);
    SetPixelAt(*tight, 9, 9, 0x00FF00FF);
    TsMaskData whole = Mask({0, 0, 10, 10}, 1, 0);
    whole.WL = whole.WT = whole.WR = whole.WB = 10;
    EXPECT_EQ(0, DetectCornerType(tight.get(), whole)) << "from the master bitmap";
    SetPixelAt(*tight, 8, 8, 0x00FF00FF);
    EXPECT_EQ(1, DetectCornerType(tight.get(), whole));

    whole.SectionName = "BUTTON_HUGE";
    whole.PropertyName = "BORDERSMASK";
    EXPECT_EQ(2, DetectCornerType(nullptr, whole)) << "whatever its pixels";
}

TEST(SkinMaskData, SectionStatesFollowFlatValues)
{
    TsGeneralData s;
    s.Color = 0x112233;
    s.HotColor = 0x445566;
    s.TextureIndex = 4;
    s.GradientSteps->push_back(TsGradPie{1, 2, 100, 0});
    s.States = 3;
    s.SyncProps(7);
    EXPECT_EQ(0x112233, s.Props[0].Color);
    EXPECT_EQ(0x445566, s.Props[1].Color);
    EXPECT_EQ(4, s.Props[0].TextureIndex);
    EXPECT_EQ(7, s.Props[1].TextureIndex);
    s.GradientSteps->at(0).Color1 = 99;
    EXPECT_EQ(99, s.Props[0].GradientSteps->at(0).Color1) << "one array for both ways of reading";

    s.States = 1;
    s.SyncProps(7);
    EXPECT_EQ(0x112233, s.Props[1].Color) << "a one-state section's hot look is its normal one";
    EXPECT_EQ(4, s.Props[1].TextureIndex);
}
