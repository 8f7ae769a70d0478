// Mask painting against pixels worked out here: every pixel of a test
// mask carries its own source position, so a painted pixel tells where it
// came from, and the expected position follows from the nine-part layout
// computed independently of the painter's pieces.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

constexpr Cardinal kBackground = 0xFF102030;

// A pixel naming its own place: x in the second byte, y in the first.
Cardinal Coded(int x, int y) { return 0xFF000000 | Cardinal(x) << 8 | Cardinal(y); }

struct MaskFixture {
    TsSkinManager manager{nullptr};
    TsMaskData mask;

    // Three frames of fw x fh side by side (with a mask layer below when
    // maskType is 1), every image pixel coded by its place.
    MaskFixture(int fw, int fh, int border, int drawMode, int maskType = 0)
    {
        const int rows = maskType == 1 ? 2 * fh : fh;
        manager.MasterBitmap = CreateBitmap32(3 * fw, rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 3 * fw; ++x)
                SetPixelAt(*manager.MasterBitmap, x, y, y < fh ? Coded(x, y) : 0xFF808080);
        mask.Manager = &manager;
        mask.R = TRect{0, 0, 3 * fw, rows};
        mask.ImageCount = 3;
        mask.MaskType = static_cast<SmallInt>(maskType);
        mask.DrawMode = static_cast<SmallInt>(drawMode);
        mask.WL = mask.WT = mask.WR = mask.WB = static_cast<SmallInt>(border);
    }
};

// Where a target offset t of a side of length n takes its source offset in
// a frame of length f with borders a (near) and b (far), shrunk as the
// painter must when n is below a + b; -1 for the middle when it is not
// tiled from the piece.
int SourceOffset(int t, int n, int f, int a, int b)
{
    if (n < a + b) {
        const int d = a + b - n, h = d / 2;
        b = std::max(0, b - h - d % 2);
        a = std::max(0, a - h);
    }
    if (t < a)
        return t;
    if (t >= n - b)
        return f - (n - t);
    const int middle = f - a - b;
    return a + (t - a) % middle;
}

// The mask rule per channel, alpha opaque.
Cardinal Rule(Cardinal target, Cardinal image, int m)
{
    Cardinal want = 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        const int t = (target >> (8 * c)) & 0xFF, i = (image >> (8 * c)) & 0xFF;
        want |= Cardinal(((t - i) * m + i * 256) >> 8) << (8 * c);
    }
    return want;
}

std::unique_ptr<TBitmap> Canvas(int w, int h)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, kBackground);
    return b;
}

} // namespace

TEST(MaskPaint, NinePartFramesTileAtEverySize)
{
    struct Case {
        int w, h, state, drawMode;
        const char* what;
    };
    const Case cases[] = {
        {7, 5, 0, 0, "smaller than the mask: borders shrink"},
        {12, 10, 1, 0, "the mask's own size"},
        {50, 31, 2, 0, "larger: sides tiled, the last piece cut"},
        {50, 31, 2, 4, "larger with the centre tiled"},
        {40, 20, 5, 4, "a state beyond the count paints the last"},
    };
    for (const Case& c : cases) {
        MaskFixture f(12, 10, 4, c.drawMode);
        auto bmp = Canvas(c.w + 4, c.h + 4);
        PaintMaskRect(bmp.get(), TRect{2, 2, 2 + c.w, 2 + c.h}, false, nullptr, false, c.state, f.mask, EmptyBackdrop);
        const int s = std::min(c.state, 2);
        for (int y = 0; y < c.h + 4; ++y)
            for (int x = 0; x < c.w + 4; ++x) {
                const Cardinal got = PixelAt(*bmp, x, y);
                if (x < 2 || y < 2 || x >= c.w + 2 || y >= c.h + 2) {
                    ASSERT_EQ(kBackground, got) << c.what << " outside at " << x << "," << y;
                    continue;
                }
                const int tx = x - 2, ty = y - 2;
                const int sx = SourceOffset(tx, c.w, 12, 4, 4), sy = SourceOffset(ty, c.h, 10, 4, 4);
                const bool centre = sx >= 4 && sx < 8 && sy >= 4 && sy < 6 && c.w > 8 && c.h > 8 && tx >= 4 &&
                                    tx < c.w - 4 && ty >= 4 && ty < c.h - 4;
                const Cardinal want = centre && !(c.drawMode & 4) ? kBackground : Coded(12 * s + sx, sy);
                ASSERT_EQ(want, got) << c.what << " at " << tx << "," << ty;
            }
    }
}

TEST(MaskPaint, BordersShrinkInAnArrowRectangle)
{
    struct Case {
        int wl, wr, left, right;
    };
    for (const Case& c : {Case{8, 8, 5, 5}, Case{8, 7, 6, 4}}) {
        MaskFixture f(20, 20, 0, 0);
        f.mask.WL = static_cast<SmallInt>(c.wl);
        f.mask.WR = static_cast<SmallInt>(c.wr);
        f.mask.WT = f.mask.WB = 2;
        int cornerWidth[2] = {0, 0};
        LayMaskPieces(TRect{0, 0, 10, 10}, 0, f.mask, [&](const TsMaskPiece& p) {
            if (p.IsCorner && p.Target.Top == 0)
                cornerWidth[p.Target.Left == 0 ? 0 : 1] = p.Target.Width();
        });
        EXPECT_EQ(c.left, cornerWidth[0]) << c.wl << "+" << c.wr;
        EXPECT_EQ(c.right, cornerWidth[1]) << c.wl << "+" << c.wr;
    }
}

TEST(MaskPaint, NothingForStateZeroOfAHiddenMaskOrWithoutAManager)
{
    MaskFixture f(12, 10, 4, 2);
    auto bmp = Canvas(30, 20);
    PaintMaskRect(bmp.get(), TRect{0, 0, 30, 20}, false, nullptr, false, 0, f.mask, EmptyBackdrop);
    EXPECT_EQ(kBackground, PixelAt(*bmp, 0, 0));
    PaintMaskRect(bmp.get(), TRect{0, 0, 30, 20}, false, nullptr, false, 1, f.mask, EmptyBackdrop);
    EXPECT_EQ(Coded(12, 0), PixelAt(*bmp, 0, 0)) << "state 1 paints";
    f.mask.Manager = nullptr;
    auto other = Canvas(30, 20);
    PaintMaskRect(other.get(), TRect{0, 0, 30, 20}, false, nullptr, false, 1, f.mask, EmptyBackdrop);
    EXPECT_EQ(kBackground, PixelAt(*other, 0, 0));
}

TEST(MaskPaint, KeyPixelsShowTheBackdropAndMaskLayersBlend)
{
    MaskFixture f(12, 10, 4, 4, 1);
    TBitmap& master = *f.manager.MasterBitmap;
    SetPixelAt(master, 0, 0, KeyPixel);     // a transparent corner pixel
    SetPixelAt(master, 1, 10, 0xFF404040);  // layer of image pixel (1, 0): keep 64/256
    SetPixelAt(master, 5, 15, 0xFFFFFFFF);  // layer of a centre pixel: keep all
    f.mask.CornerType = 1;
    auto behind = Canvas(12, 10);
    SetPixelAt(*behind, 0, 0, 0xFF0000FF);
    auto bmp = Canvas(12, 10);
    PaintMaskRect(bmp.get(), TRect{0, 0, 12, 10}, false, nullptr, true, 0, f.mask, MakeBackdrop(behind.get(), 0, 0));
    EXPECT_EQ(0xFF0000FFu, PixelAt(*bmp, 0, 0)) << "over the backdrop";
    EXPECT_EQ(Rule(kBackground, Coded(1, 0), 0x40), PixelAt(*bmp, 1, 0)) << "((target - image) m + image 256) >> 8";
    EXPECT_EQ(Rule(kBackground, Coded(5, 5), 0xFF), PixelAt(*bmp, 5, 5)) << "a layer of 255 keeps (nearly) the target";
    EXPECT_EQ(Rule(kBackground, Coded(6, 5), 0x80), PixelAt(*bmp, 6, 5));
    // Without the backdrop flag the corner's key pixel is left alone.
    auto plain = Canvas(12, 10);
    PaintMaskRect(plain.get(), TRect{0, 0, 12, 10}, false, nullptr, false, 0, f.mask, MakeBackdrop(behind.get(), 0, 0));
    EXPECT_EQ(kBackground, PixelAt(*plain, 0, 0));
}

TEST(MaskPaint, StretchedSidesAndCentreKeepTheirCorners)
{
    MaskFixture f(12, 10, 4, 1 | 4);
    TBitmap& master = *f.manager.MasterBitmap;
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 8; ++x)
            SetPixelAt(master, x, y, 0xFF00FF00);
    auto bmp = Canvas(60, 40);
    PaintMaskRect(bmp.get(), TRect{0, 0, 60, 40}, false, nullptr, false, 0, f.mask, EmptyBackdrop);
    EXPECT_EQ(Coded(0, 0), PixelAt(*bmp, 0, 0));
    EXPECT_EQ(Coded(11, 9), PixelAt(*bmp, 59, 39));
    EXPECT_EQ(Coded(3, 3), PixelAt(*bmp, 3, 3));
    EXPECT_EQ(0xFF00FF00u, PixelAt(*bmp, 30, 20)) << "the centre stretched";
    EXPECT_EQ(Coded(0, 4), PixelAt(*bmp, 0, 4)) << "the left side starts with its first row";
}

// A one-pixel centre stretched over the target: the red value e of its
// layer pixel weighs every channel alike (0 fills with the pixel, opaque;
// 255 leaves the target; between, each channel moves by e/256).
TEST(MaskPaint, OnePixelCentreTakesItsLayersRedForEveryChannel)
{
    const struct {
        const char* what;
        Cardinal layer;
        Cardinal want;
    } cases[] = {
        {"e = 0", 0xFF00FFFF, 0xFF4080C0},
        {"e = 255", 0xFFFF0000, 0x00102030},
        {"e = 128, other channels ignored", 0xFF8000FF, 0xFF285078},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBitmap> src(CreateBitmap32(1, 2));
        SetPixelAt(*src, 0, 0, 0xFF4080C0);
        SetPixelAt(*src, 0, 1, c.layer);
        std::unique_ptr<TBitmap> dst(CreateBitmap32(6, 5));
        FillBitmap(*dst, 0x00102030);
        StretchWithMask(1, 1, 4, true, 1, src.get(), dst.get(), 1, 1, 0, 0, 3);
        EXPECT_EQ(c.want, PixelAt(*dst, 2, 2));
        EXPECT_EQ(0x00102030u, PixelAt(*dst, 0, 0)) << "outside the target";
    }
}

TEST(MaskPaint, LayeredFramesKeepAlpha)
{
    MaskFixture f(12, 10, 4, 4, 1);
    TBitmap& master = *f.manager.MasterBitmap;
    SetPixelAt(master, 0, 0, KeyPixel);
    SetPixelAt(master, 1, 10, 0xFF606060);
    SetPixelAt(master, 5, 15, 0xFF000000);
    auto bmp = Canvas(12, 10);
    FillBitmap(*bmp, 0); // fully transparent
    PaintMaskRectAlpha(bmp.get(), TRect{0, 0, 12, 10}, false, nullptr, 0, f.mask, EmptyBackdrop);
    EXPECT_EQ(0u, PixelAt(*bmp, 0, 0) >> 24) << "a key pixel without backdrop is see-through";
    EXPECT_EQ(0xFFu - 0x60, PixelAt(*bmp, 1, 0) >> 24) << "alpha 0 becomes 255 - m";
    EXPECT_EQ(0xFFu, PixelAt(*bmp, 5, 5) >> 24) << "an opaque layer gives an opaque pixel";
}

TEST(MaskPaint, GlyphsAreCutAtTheBitmapsEdges)
{
    // A glyph of 8 x 8 over its layer, placed partly left of and above the
    // bitmap: only the part inside is written, from the matching place.
    MaskFixture f(8, 8, 0, 0, 1);
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            SetPixelAt(*f.manager.MasterBitmap, x, y, 0xFF000000); // paint the image fully
    auto bmp = Canvas(10, 10);
    DrawMaskGlyph(bmp.get(), TPoint{-3, -2}, 1, EmptyBackdrop, f.mask, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const Cardinal want = x < 5 && y < 6 ? (Coded(8 + x + 3, y + 2) & 0x00FFFFFF) | 0xFF000000 : kBackground;
            ASSERT_EQ(want, PixelAt(*bmp, x, y)) << x << "," << y;
        }
    DrawMaskGlyph(bmp.get(), TPoint{-20, -20}, 0, EmptyBackdrop, f.mask, 1); // wholly outside: nothing
    DrawMaskGlyph(bmp.get(), TPoint{8, 8}, 0, EmptyBackdrop, f.mask, 1);
    EXPECT_EQ(Coded(1, 1), PixelAt(*bmp, 9, 9));
}

TEST(MaskPaint, DisabledLooks)
{
    auto grey = Canvas(4, 4);
    FillBitmap(*grey, 0xFF3060C0);
    ApplyDisabledLook(grey.get(), TsDisabledKind{dkGrayed}, nullptr, TPoint{0, 0}, EmptyBackdrop);
    const Cardinal g = PixelAt(*grey, 1, 1);
    EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF);
    EXPECT_EQ(g & 0xFF, (g >> 16) & 0xFF);

    auto blended = Canvas(4, 4);
    FillBitmap(*blended, 0xFF000000 | 200 << 16 | 100);
    const TsBackdrop red{nullptr, 0, 0, static_cast<TColor>(0x0000FF), false};
    ApplyDisabledLook(blended.get(), TsDisabledKind{dkBlended}, nullptr, TPoint{0, 0}, red);
    EXPECT_EQ(0xFF000000u | 228 << 16 | 50, PixelAt(*blended, 3, 3)) << "half of each pixel kept, the rest red";
}

TEST(MaskPaint, RestoredCornersTakeTheParentsColour)
{
    TsSkinManager manager(nullptr);
    manager.MasterBitmap = CreateBitmap32(30, 20);
    FillBitmap(*manager.MasterBitmap, 0xFF445566);
    SetPixelAt(*manager.MasterBitmap, 0, 0, KeyPixel);
    SetPixelAt(*manager.MasterBitmap, 9, 9, KeyPixel); // bottom-right corner of frame 0
    TsMaskData mask;
    mask.Manager = &manager;
    mask.R = TRect{0, 0, 30, 20};
    mask.ImageCount = 3;
    mask.MaskType = 1;
    mask.WL = mask.WT = mask.WR = mask.WB = 3;
    mask.CornerType = 1;
    manager.Masks.push_back(mask);
    TPanel* parent = New<TPanel>(nullptr);
    parent->SetColor(clBtnFace);
    TPanel* child = New<TPanel>(parent);
    child->SetParent(parent);
    child->SetBounds(5, 5, 40, 30);
    TsCommonData data(child, true);
    data.SetSkinManager(&manager);
    data.BorderMaskIndex = 0;
    data.PrepareCache();
    FillBitmap(*data.CacheBitmap, 0xFF000000);
    RestoreControlCorners(&data, 0, 1 | 8);
    const Cardinal face = SwapRedBlue(ColorToRGB(clBtnFace)) | 0xFF000000;
    EXPECT_EQ(face, PixelAt(*data.CacheBitmap, 0, 0));
    EXPECT_EQ(face, PixelAt(*data.CacheBitmap, 39, 29));
    EXPECT_EQ(0xFF000000u, PixelAt(*data.CacheBitmap, 1, 0)) << "opaque mask pixels leave the cache alone";
    parent->Free();
}

TEST(MaskPaint, TransparentPixelsFromASource)
{
    auto bmp = Canvas(6, 6);
    SetPixelAt(*bmp, 2, 3, 0x00FF00FF);
    SetPixelAt(*bmp, 4, 4, 0xFFFF00FF); // key colour whatever the alpha byte
    auto source = Canvas(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            SetPixelAt(*source, x, y, Coded(x, y));
    RestoreTransparentPixels(bmp.get(), source.get(), TRect{1, 1, 5, 5}, 0, nullptr, -1, TRect{5, 5, 0, 0});
    EXPECT_EQ(Coded(6, 7), PixelAt(*bmp, 2, 3));
    EXPECT_EQ(Coded(8, 8), PixelAt(*bmp, 4, 4));
    EXPECT_EQ(kBackground, PixelAt(*bmp, 1, 1));
}
