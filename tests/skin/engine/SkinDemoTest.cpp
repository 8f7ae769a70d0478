// The demo picture: the project's demo skin is packed, read back, and its
// images are drawn through the engine's routines into one PNG beside the
// build, which is read back and checked here.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Streams.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sResample.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/vxPNG.h"
#include "skin/engine/vxSkinPack.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

TMemoryStream* Entry(TvxSkinConvertor& c, const String& name)
{
    for (const TvxImageItem& item : c.Items)
        if (item.Name == name)
            return item.Stream;
    return nullptr;
}

} // namespace

TEST(SkinDemo, SkinImagesDrawnIntoOnePicture)
{
    const String folder = MakeTempFolder("xmlt-demo");
    WriteFileBytes(folder + "\\Demo.vdz", PackBytes(DemoSkin()));
    TvxSkinConvertor* pack = nullptr;
    LoadSkinPack(folder + "\\Demo.vdz", pack, true);
    ASSERT_NE(nullptr, pack);
    std::unique_ptr<TvxSkinConvertor> owner(pack);

    std::unique_ptr<TBitmap> button(new TBitmap);
    Entry(*pack, "button.bmp")->SetPosition(0);
    button->LoadFromStream(Entry(*pack, "button.bmp"));
    button->SetPixelFormat(pf32bit);
    TPNGGraphic glyph;
    Entry(*pack, "glyph.png")->SetPosition(0);
    glyph.LoadFromStream(Entry(*pack, "glyph.png"));
    ASSERT_EQ(pf32bit, glyph.PixelFormat());

    std::unique_ptr<TBitmap> picture(CreateBitmap32(320, 160));
    TsGradArray steps;
    ParseGradientData("16248036;14401472;60;0;0;14401472;10053222;40;0;0", steps);
    PaintGradient(picture.get(), TRect{0, 0, 320, 160}, steps);
    ParseGradientData("8421631;16744576;100;1;0", steps);
    PaintGradientTextured(picture.get(), TRect{0, 120, 320, 160}, steps, button.get(), TRect{0, 0, 32, 24}, 96, 255);

    // The three button states as they come, keyed corners over the backdrop.
    std::unique_ptr<TBitmap> behind(CreateBitmapLike(picture.get()));
    behind->Assign(picture.get());
    for (int state = 0; state < 3; ++state)
        CopyBitmapExceptKey(picture.get(), button.get(), 16 + 40 * state, 16, TRect{32 * state, 0, 32 * state + 31, 23},
                            KeyPixel, MakeBackdrop(behind.get(), 0, 0), true);
    // The normal state twice the size, and a hue-shifted copy.
    std::unique_ptr<TBitmap> normal(CreateBitmap32(32, 24));
    const TsBackdrop pale{nullptr, 0, 0, 16248036, false}; // key corners take the picture's top colour
    CopyBitmapExceptKey(normal.get(), button.get(), 0, 0, TRect{0, 0, 31, 23}, KeyPixel, pale, false);
    std::unique_ptr<TBitmap> large(new TBitmap);
    StretchFiltered(normal.get(), large.get(), 64, 48, 6);
    CopyOpaqueExceptKey(picture.get(), large.get(), 150, 10, 0xFF00FF);
    ShiftBitmapHue(large.get(), 150);
    CopyOpaqueExceptKey(picture.get(), large.get(), 230, 10, 0xFF00FF);
    // The glyph with its alpha, plain and half see-through.
    BlendByAlpha(TRect{24, 70, 40, 86}, TRect{0, 0, 16, 16}, picture.get(), &glyph, EmptyBackdrop, false);
    CopyAlphaBitmap(TRect{64, 70, 80, 86}, TRect{0, 0, 16, 16}, picture.get(), &glyph, EmptyBackdrop, false, clNone, 50,
                    false);
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            SetPixelAt(*picture, x, y, PixelAt(*picture, x, y) | 0xFF000000);

    const String out = XMLT_DEMO_PICTURE;
    WriteFileBytes(out, PngBytes(*picture));
    TPNGGraphic back;
    back.LoadFromFile(out);
    ASSERT_EQ(320, back.Width());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{17, 17}, std::pair{32, 78}, std::pair{160, 30}, std::pair{300, 150}})
        EXPECT_EQ(PixelAt(*picture, x, y), PixelAt(back, x, y)) << x << "," << y;
    EXPECT_EQ(PixelAt(*behind, 16, 16), PixelAt(back, 16, 16)) << "a keyed corner shows the backdrop";
    EXPECT_NE(PixelAt(*behind, 17, 17), PixelAt(back, 17, 17)) << "the button covers the rest";
    RemoveFolder(folder);
}
