// A mask state stretched over a whole bitmap in nine parts, the corner
// pixels it leaves out of a window region, and control borders.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/vxDials.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

constexpr Cardinal kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kGrey = 0xFF808080;
constexpr Cardinal kKey = 0x00FF00FF;

// A one-state key-colour mask over its own bitmap, coloured by a rule.
struct MaskFixture {
    std::unique_ptr<TBitmap> image;
    TObject owner; // stands for the manager: pieces only need one to exist
    TsMaskData mask;

    template <class Rule>
    MaskFixture(int w, int h, int border, Rule colour)
    {
        image.reset(CreateBitmap32(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixelAt(*image, x, y, colour(x, y));
        mask.Bmp = image.get();
        mask.R = TRect{0, 0, w, h};
        mask.ImageCount = 1;
        mask.Manager = &owner;
        mask.WL = mask.WT = mask.WR = mask.WB = static_cast<SmallInt>(border);
    }
};

std::unique_ptr<TBitmap> Filled(int w, int h, Cardinal pixel)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, pixel);
    return b;
}

TEST(BordersTest, BordersWiderThanTheBitmapShrinkByHalfTheExcess)
{
    // Left border red, right border blue, each 5 wide; no top or bottom.
    MaskFixture f(10, 4, 0, [](int x, int) { return x < 5 ? kRed : kBlue; });
    f.mask.WL = f.mask.WR = 5;
    auto bmp = Filled(7, 4, kGrey);
    PaintMaskToFit(bmp.get(), nullptr, true, f.mask, 0);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(PixelAt(*bmp, x, 2), x < 4 ? kRed : kBlue) << x; // left 4, right 3
}

TEST(BordersTest, TheCentreIsFilledOnlyWhenTheMaskSaysSo)
{
    // Border 2 grey, centre of the 6 x 6 frame: columns red, green, blue, red.
    const Cardinal columns[] = {kRed, kGreen, kBlue, kRed};
    MaskFixture f(6, 6, 2, [&](int x, int y) {
        return x < 2 || x >= 4 || y < 2 || y >= 4 ? kGrey : columns[x - 2];
    });
    struct Case {
        SmallInt drawMode;
        bool fillCentre;
        bool filled;
    };
    for (const Case c : {Case{0, true, false}, Case{4, false, false}, Case{4, true, true}}) {
        f.mask.DrawMode = c.drawMode;
        auto bmp = Filled(11, 11, 0xFF000000);
        PaintMaskToFit(bmp.get(), nullptr, c.fillCentre, f.mask, 0);
        EXPECT_EQ(PixelAt(*bmp, 0, 5), kGrey);
        EXPECT_EQ(PixelAt(*bmp, 5, 5) != 0xFF000000u, c.filled) << c.drawMode << c.fillCentre;
    }
    // A tiled centre 7 high from a source 2 high: its last, clipped row of
    // tiles shows the same columns as the rows above.
    auto bmp = Filled(11, 11, 0xFF000000);
    PaintMaskToFit(bmp.get(), nullptr, true, f.mask, 0);
    for (int x = 2; x < 9; ++x) {
        EXPECT_EQ(PixelAt(*bmp, x, 8), PixelAt(*bmp, x, 2)) << x;
        EXPECT_EQ(PixelAt(*bmp, x, 2), columns[(x - 2) % 2]) << x;
    }
}

TEST(BordersTest, KeyColouredCornerPixelsAreCutFromTheRegion)
{
    // The outermost pixel of each corner is key-coloured, but for the
    // top-right one, which is magenta and opaque: a colour like any other.
    constexpr Cardinal kOpaqueMagenta = 0xFFFF00FF;
    MaskFixture f(8, 8, 3, [](int x, int y) {
        const bool edgeX = x == 0 || x == 7, edgeY = y == 0 || y == 7;
        if (x == 7 && y == 0)
            return kOpaqueMagenta;
        return edgeX && edgeY ? kKey : kGreen;
    });
    auto bmp = Filled(12, 10, kBlue);
    HRGN region = CreateRectRgn(0, 0, 12, 10);
    PaintMaskToFit(bmp.get(), region, true, f.mask, 0);
    struct Point {
        int x, y;
        bool inside;
    };
    for (const Point p : {Point{0, 0, false}, Point{11, 0, true}, Point{0, 9, false}, Point{11, 9, false},
                          Point{1, 0, true}, Point{0, 1, true}, Point{10, 9, true}, Point{5, 5, true}})
        EXPECT_EQ(PtInRegion(region, p.x, p.y) != 0, p.inside) << p.x << "," << p.y;
    EXPECT_EQ(PixelAt(*bmp, 0, 0), kBlue) << "left-out pixels keep what was there";
    EXPECT_EQ(PixelAt(*bmp, 1, 0), kGreen);
    EXPECT_EQ(PixelAt(*bmp, 11, 0), kOpaqueMagenta) << "an opaque magenta pixel is copied";
    DeleteObject(region);
}

TEST(BordersTest, AMaskLayerKeepsItsShareOfTheTarget)
{
    // Top half the picture (white), bottom half the layer: 128 keeps half.
    MaskFixture f(4, 8, 1, [](int, int y) { return y < 4 ? 0xFFFFFFFF : 0xFF808080; });
    f.mask.MaskType = 1;
    auto bmp = Filled(4, 4, 0x7F000000);
    PaintMaskToFit(bmp.get(), nullptr, false, f.mask, 0);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), 0x7F7F7F7Fu) << "half white over black, the target's alpha kept";
}

TEST(BordersTest, NothingIsPaintedWithoutAManagerOrOnATinyBitmap)
{
    MaskFixture f(6, 6, 2, [](int, int) { return kRed; });
    auto tiny = Filled(1, 5, kGrey);
    PaintMaskToFit(tiny.get(), nullptr, true, f.mask, 0);
    EXPECT_EQ(PixelAt(*tiny, 0, 0), kGrey);
    f.mask.Manager = nullptr;
    auto bmp = Filled(6, 6, kGrey);
    PaintMaskToFit(bmp.get(), nullptr, true, f.mask, 0);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), kGrey);
}

TEST(BordersTest, ABorderWithoutMaskIsAPlainFrameOrNothing)
{
    TsCommonData data(nullptr, true);
    for (const int frame : {0, 2}) {
        auto bmp = Filled(10, 10, kGreen);
        TRect client{1, 1, 9, 9};
        PaintControlBorder(bmp->Canvas()->Handle(), TRect{0, 0, 10, 10}, frame, &data, 0, client);
        EXPECT_EQ(client, (TRect{1, 1, 9, 9})) << "the client rectangle is left as it was";
        EXPECT_EQ(PixelAt(*bmp, 1, 1) != kGreen, frame > 1) << frame;
        EXPECT_EQ(PixelAt(*bmp, 5, 5), kGreen);
    }
}

TEST(BordersTest, FormSkinningLeavesTheListedClassesAlone)
{
    TStringList* names = UnskinnedClassNames();
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->Sorted());
    EXPECT_GE(names->IndexOf("TApplication"), 0);
    EXPECT_GE(names->IndexOf("TfcPopup"), 0);
    EXPECT_LT(names->IndexOf("TForm"), 0);
}

// A window class named in the list, also at run time, gets no provider
// from the form-skinning hook; taken out again, it gets one.
TEST(BordersTest, FormSkinningHonoursTheListAsItIsAtRunTime)
{
    const String dir = MakeTempFolder("unskinned");
    MakeFolderSkin(dir + "\\Demo", DemoSkin());
    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetSkinDirectory(dir);
    manager->SetSkinName("Demo");
    ASSERT_EQ(manager, DefaultManager);
    manager->SetSkinningRules(TvxSkinningRules{srStdForms, srStdDialogs});
    for (const bool listed : {true, false}) {
        TCustomForm* form = TCustomForm::Create<TForm>(Application);
        const String cls = form->ClassName(); // the name of its window class
        if (listed)
            UnskinnedClassNames()->Add(cls);
        ASSERT_EQ(cls, ReadWindowClassName(form->Handle()));
        // The hook may have seen the window made; asked again it gives a
        // provider only once.
        const bool given = ProvideSkinForWindow(form->Handle(), nullptr);
        if (listed) {
            EXPECT_FALSE(given);
        }
        EXPECT_EQ(!listed, SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0) != 0)
            << cls;
        if (listed)
            UnskinnedClassNames()->Delete(UnskinnedClassNames()->IndexOf(cls));
        form->Free();
    }
    manager->Free();
    RemoveFolder(dir);
}

} // namespace
