// Small drawing routines and texture fills, checked on the pixels of
// 32-bit bitmaps and against the system's own drawing where they fall back
// to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextures.h"
#include "tests/skin/engine/SkinBitmaps.h"

namespace {

// Checks small drawing routines and texture fills by reading back single pixels and returned
// rectangles. The pixel tests start from a bitmap filled with one paper colour, call a routine and
// compare the result with values worked out in the test, so an untouched pixel shows up as paper.
// Several sources hold pixels that name their own column and row, which tells exactly which source
// pixel arrived where. FillTexture also writes back the part of its rectangle that remains to be
// filled, and the texture tests check that as well as the pixels.
constexpr Cardinal kPaper = 0xFF102030;

std::unique_ptr<TBitmap> Paper(int w, int h)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, kPaper);
    return b;
}

// Alpha is left out because plain GDI drawing does not maintain that byte. A pixel drawn in the
// paper's own colour counts as unpainted, so a test must draw in a colour that differs from it.
bool Painted(TBitmap& b, int x, int y) { return (PixelAt(b, x, y) & 0x00FFFFFF) != (kPaper & 0x00FFFFFF); }

// A texture source of w x h whose pixels name their place (x second byte).
struct TextureFixture {
    TsSkinManager manager{nullptr};
    TsMaskData mask;
    // A nonzero maskType doubles the height: the upper h rows hold the colours and the lower h
    // rows a second layer of opaque black. The added 1 keeps column 0 and row 0 from reading as
    // black, so pixel (4, 1) is 0xFF000502. Sizes above 255 would carry the numbers into the
    // neighbouring byte.
    TextureFixture(int w, int h, int maskType = 0)
    {
        const int rows = maskType ? 2 * h : h;
        manager.MasterBitmap = CreateBitmap32(w, rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                SetPixelAt(*manager.MasterBitmap, x, y, y < h ? 0xFF000000 | Cardinal(x + 1) << 8 | Cardinal(y + 1) : 0xFF000000);
        // The mask points at the manager beside it, so it can be used only as long as this fixture
        // lives.
        mask.Manager = &manager;
        // The rectangle spans both layers, not just the colour rows.
        mask.R = TRect{0, 0, w, rows};
        mask.ImageCount = 1;
        mask.MaskType = static_cast<SmallInt>(maskType);
    }
};

} // namespace

TEST(DrawUtils, SmallArrowPixels)
{
    auto b = Paper(10, 10);
    DrawSmallArrow(b->Canvas(), 0xFFFFFF, TRect{0, 0, 10, 10}, 4);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) {
            // The arrow points right: its columns are 7, 5, 3 and 1 pixels high, each losing one
            // pixel at both ends around row 5.
            const bool want = (x == 3 && y >= 2 && y <= 8) || (x == 4 && y >= 3 && y <= 7) || (x == 5 && y >= 4 && y <= 6) ||
                              (x == 6 && y == 5);
            ASSERT_EQ(want, Painted(*b, x, y)) << x << "," << y;
        }
    auto down = Paper(12, 12);
    // Direction 8 points down. Row 3 is 8 pixels wide, and three rows further down the left edge
    // has moved from x 2 to x 5, which is why (4, 6) must still be paper.
    DrawSmallArrow(down->Canvas(), 0xFFFFFF, TRect{0, 0, 12, 12}, 8);
    EXPECT_TRUE(Painted(*down, 2, 3)) << "row 3 from x 2 to 9";
    EXPECT_TRUE(Painted(*down, 9, 3));
    EXPECT_TRUE(Painted(*down, 5, 6)) << "the tip";
    EXPECT_FALSE(Painted(*down, 4, 6));
}

TEST(DrawUtils, SmallCheckBoxesFallBackToTheSystem)
{
    BITMAP info{};
    // A null instance asks for one of the system's own bitmaps. The sheet is divided as 4 columns
    // by 3 rows, and one cell gives the expected box size.
    HBITMAP boxes = LoadBitmapA(nullptr, MAKEINTRESOURCEA(32759));
    GetObjectA(boxes, sizeof info, &info);
    // GetObjectA has already copied the dimensions into info, so the handle can go before they are
    // used.
    DeleteObject(boxes);
    EXPECT_EQ(info.bmWidth / 4, SmallCheckBoxWidth(nullptr));
    EXPECT_EQ(info.bmHeight / 3, SmallCheckBoxHeight(nullptr));

    // Grayed and disabled: the system's three-state box, inactive.
    const int w = SmallCheckBoxWidth(nullptr), h = SmallCheckBoxHeight(nullptr);
    auto ours = Paper(20, 20);
    // A TColor keeps red in its low byte while a pixel keeps blue there, so 0x302010 here is the
    // same colour as the paper's 0x102030.
    const TsBackdrop behind{nullptr, 0, 0, static_cast<TColor>(0x302010), false};
    PaintSmallCheckBox(TRect{0, 0, 20, 20}, 2, false, ours.get(), behind, nullptr);
    auto system = Paper(20, 20);
    FillSolidRect(system->Canvas()->Handle(), TRect{0, 0, w + 2, 20}, 0x302010);
    // The box is centred with integer division: a 13 pixel box would start at (20 - 13) / 2 = 3
    // and end before 16.
    RECT box{(20 - w) / 2, (20 - h) / 2, (20 - w) / 2 + w, (20 - h) / 2 + h};
    DrawFrameControl(system->Canvas()->Handle(), &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_BUTTON3STATE | DFCS_INACTIVE);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(PixelAt(*system, x, y) & 0xFFFFFF, PixelAt(*ours, x, y) & 0xFFFFFF) << x << "," << y;
}

TEST(DrawUtils, ButtonLayoutSpreadsFreeSpace)
{
    TPoint glyph;
    TRect text;
    // A margin and spacing of -1 ask the routine to share out the free width itself. The results
    // are absolute: they include the button's own left 10 and top 20, giving glyph.X 24 and
    // text.Left 54.
    CalcButtonLayout(TRect{10, 20, 110, 40}, TPoint{16, 16}, TPoint{40, 12}, 0, 0, -1, -1, glyph, text, 0);
    // (100 - 16 - 40) div 3 = 14: margin, gap and right margin.
    EXPECT_EQ(10 + 14, glyph.X);
    EXPECT_EQ(10 + 14 + 16 + 14, text.Left);
    // The two centring formulas round separately: the glyph lands at 20 + 5 / 2 = 22 and the text
    // at 20 + 9 / 2 = 24.
    EXPECT_EQ(20 + (20 - 16 + 1) / 2, glyph.Y);
    EXPECT_EQ(20 + (20 + 1 - 12) / 2, text.Top);
    EXPECT_EQ(40, text.Width());
    // With layout 2 and a fixed gap of 4 only the margin is free: (60 - 16 - 4 - 12) / 2 = 14, so
    // the text starts at 14 + 16 + 4 = 34.
    CalcButtonLayout(TRect{0, 0, 100, 60}, TPoint{16, 16}, TPoint{40, 12}, 2, 0, -1, 4, glyph, text, 0);
    EXPECT_EQ((60 - 16 - 4 - 12) / 2, glyph.Y) << "glyph above";
    EXPECT_EQ(glyph.Y + 16 + 4, text.Top);
}

TEST(DrawUtils, FramesAndStrips)
{
    auto source = Paper(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            SetPixelAt(*source, x, y, 0xFF000000 | Cardinal(x) << 8 | Cardinal(y));
    auto b = Paper(40, 40);
    CopyFrameStrips(b->Canvas()->Handle(), 10, 10, 20, 16, source->Canvas()->Handle(), 0, 0, 3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 26;
            // Only a band 3 pixels wide along each edge is copied, and the inside stays paper. The
            // right and bottom strips come from the same offsets in the source, so target (29, 25)
            // shows source (19, 15).
            const bool band = inside && (x < 13 || x >= 27 || y < 13 || y >= 23);
            const Cardinal want = band ? 0xFF000000 | Cardinal(x - 10) << 8 | Cardinal(y - 10) : kPaper;
            ASSERT_EQ(want & 0xFFFFFF, PixelAt(*b, x, y) & 0xFFFFFF) << x << "," << y;
        }
    auto frame = Paper(10, 10);
    // The four widths apply in the order left, top, right, bottom. The hole is therefore x 1 to 6
    // and y 2 to 5, and the probes at (5, 1), (7, 5) and (5, 6) sit on the inner edges of their
    // sides.
    FillFrameRect(frame->Canvas()->Handle(), TRect{0, 0, 10, 10}, 1, 2, 3, 4, 0xFFFFFF);
    EXPECT_TRUE(Painted(*frame, 0, 5));
    EXPECT_TRUE(Painted(*frame, 5, 1));
    EXPECT_TRUE(Painted(*frame, 7, 5));
    EXPECT_TRUE(Painted(*frame, 5, 6));
    EXPECT_FALSE(Painted(*frame, 3, 4));
    auto bevel = Paper(10, 10);
    TRect r{0, 0, 10, 10};
    int width = 2;
    // Both r and width are changed by the call: each ring drawn moves r in by one pixel and uses
    // up one of width, so a caller that needs the old values must copy them first.
    DrawBevelFrame(bevel->Canvas()->Handle(), r, 0xFFFFFF, 0x000000, width);
    EXPECT_EQ(0, width);
    EXPECT_EQ((TRect{2, 2, 8, 8}), r);
    EXPECT_EQ(0xFFFFFFu, PixelAt(*bevel, 1, 5) & 0xFFFFFF);
    EXPECT_EQ(0u, PixelAt(*bevel, 9, 5) & 0xFFFFFF);
    EXPECT_FALSE(Painted(*bevel, 4, 4));
}

TEST(DrawUtils, NinePartFormFrames)
{
    auto source = Paper(30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            SetPixelAt(*source, x, y, 0xFF000000 | Cardinal(x + 1) << 8 | Cardinal(y + 1));
    auto b = Paper(70, 50);
    // The sides and the centre repeat the source's middle part, 30 - 5 - 5 = 20 pixels long.
    // Target (30, 7) is 25 pixels into the centre, 25 % 20 = 5, so it shows source column 10,
    // stored as 11.
    PaintFrameParts(b->Canvas()->Handle(), source->Canvas()->Handle(), TRect{0, 0, 70, 50}, TRect{0, 0, 30, 30},
                    TRect{5, 5, 5, 5}, TRect{5, 5, 5, 5}, 0, 0, true);
    EXPECT_EQ(0x0101u, PixelAt(*b, 0, 0) & 0xFFFF);
    EXPECT_EQ(Cardinal((30 << 8) | 30), PixelAt(*b, 69, 49) & 0xFFFF);
    EXPECT_EQ(Cardinal((1 << 8) | (5 + 1 + (12 % 20))), PixelAt(*b, 0, 5 + 12) & 0xFFFF) << "the left side tiled";
    EXPECT_EQ(Cardinal(((5 + 1 + 25 % 20) << 8) | (5 + 1 + 2)), PixelAt(*b, 5 + 25, 5 + 2) & 0xFFFF) << "the centre tiled";
    auto l = Paper(70, 50);
    // Inner widths of 2 against borders of 5 leave each corner as two strips. (4, 4) is within the
    // 5 by 5 corner but outside both strips, so it stays paper. Source pixels have no red, so none
    // of them can pass for paper.
    PaintFrameParts(l->Canvas()->Handle(), source->Canvas()->Handle(), TRect{0, 0, 70, 50}, TRect{0, 0, 30, 30},
                    TRect{5, 5, 5, 5}, TRect{2, 2, 2, 2}, 0, 0, false);
    EXPECT_TRUE(Painted(*l, 4, 1)) << "the corner's top strip is Bd.Left wide";
    EXPECT_TRUE(Painted(*l, 1, 4)) << "and its left strip l wide";
    EXPECT_FALSE(Painted(*l, 4, 4)) << "an L-shaped corner";
}

TEST(DrawUtils, KeyColourRunsOfABorderMask)
{
    TsSkinManager manager(nullptr);
    manager.MasterBitmap = CreateBitmap32(30, 10);
    FillBitmap(*manager.MasterBitmap, 0xFF808080);
    // Columns 0 and 1 form one run and column 3 another, because column 2 between them is not in
    // the key colour.
    for (int x : {0, 1, 3})
        SetPixelAt(*manager.MasterBitmap, x, 0, KeyPixel);
    SetPixelAt(*manager.MasterBitmap, 9, 0, KeyPixel); // last column of frame 0
    TsMaskData mask;
    mask.Manager = &manager;
    mask.R = TRect{0, 0, 30, 10};
    mask.ImageCount = 3;
    mask.WL = 4;
    mask.WR = 3;
    mask.WT = 1;
    TAOR runs;
    // Three images in 30 columns make frames 10 wide. Column 9 is the last of frame 0, one short
    // of its right edge, so on a target 100 wide it maps to column 99.
    CollectKeyColorRuns(runs, 100, mask, 0, false);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ((TRect{0, 0, 2, 1}), runs[0]);
    EXPECT_EQ((TRect{3, 0, 4, 1}), runs[1]);
    EXPECT_EQ((TRect{99, 0, 100, 1}), runs[2]) << "the right part meets the target's right edge";
}

TEST(Textures, FillModes)
{
    struct Case {
        int mode;
        TRect left;
        const char* what;
    };
    // Tiles are 30 by 20, so one row leaves 50 - 20 = 30 pixels of height and one column leaves
    // 100 - 30 = 70 of width. A rectangle of all -1 means that nothing remains.
    const TRect q{0, 0, 100, 50};
    const Case cases[] = {
        {0, TRect{-1, -1, -1, -1}, "tiled: nothing left"},
        {2, TRect{0, 20, 100, 50}, "a row along the top"},
        {7, TRect{0, 0, 70, 50}, "a column along the right"},
        {6, TRect{0, 0, 100, 30}, "a row along the bottom"},
        {9, TRect{70, 0, 100, 50}, "an unnamed mode leaves the rightmost tile's width"},
    };
    for (const Case& c : cases) {
        TextureFixture f(30, 20);
        auto b = Paper(100, 50);
        // FillTexture overwrites the rectangle it is given, so each case works on a copy of q.
        TRect r = q;
        FillTexture(b->Canvas(), r, nullptr, f.mask, c.mode);
        EXPECT_EQ(c.left, r) << c.what;
    }
    // Mode 0 covers exactly: columns at 0, 30, 60 and a cut one at 90.
    TextureFixture f(30, 20);
    auto b = Paper(100, 50);
    TRect r = q;
    // The last row of tiles starts at 40 and is cut to 10 pixels. Pixel (95, 45) is therefore
    // column 5 and row 5 of a tile, 0x0606.
    FillTexture(b->Canvas(), r, nullptr, f.mask, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(0xFF000000 | Cardinal(x % 30 + 1) << 8 | Cardinal(y % 20 + 1), PixelAt(*b, x, y) | 0xFF000000)
                << x << "," << y;
    // Mode 10: whole rows only, the last column cut at the right edge.
    TextureFixture g(30, 20);
    auto ten = Paper(60, 40);
    TRect all{0, 0, 60, 40};
    // The target is exactly two tiles wide and two high. The right column ends at the edge and is
    // painted, while the row starting at y 20 is expected to stay paper.
    FillTexture(ten->Canvas(), all, nullptr, g.mask, 10);
    EXPECT_TRUE(Painted(*ten, 59, 0)) << "the top row gets both tiles";
    EXPECT_FALSE(Painted(*ten, 0, 20)) << "the bottom row of tiles is not painted";
    // A graphic tiles whole.
    auto tile = Paper(64, 64);
    FillBitmap(*tile, 0xFF00FF00);
    auto picture = Paper(100, 100);
    TRect whole{0, 0, 100, 100};
    // The bitmap is used although the mask is empty. Pixel (99, 99) belongs to the second tile
    // each way, which starts at 64.
    FillTexture(picture->Canvas(), whole, tile.get(), TsMaskData{}, 0);
    EXPECT_EQ(0xFF00u, PixelAt(*picture, 99, 99) & 0xFFFFFF);
    EXPECT_EQ((TRect{-1, -1, -1, -1}), whole);
    // Without any source the rectangle is left for the colour.
    TRect keep = q;
    // An unchanged rectangle tells the caller that all of it still has to be filled.
    FillTexture(picture->Canvas(), keep, nullptr, TsMaskData{}, 0);
    EXPECT_EQ(q, keep);
}

// A tiled target that begins left of or above the bitmap, or under a clip
// that cuts its first tile, is laid from what the bitmap shows of it: every
// pixel keeps the pattern's phase from the target's corner.
TEST(Textures, ATargetCutAtItsCornerKeepsThePatternsPhase)
{
    const struct {
        TRect target;
        TRect clip; // empty: none
        const char* what;
    } cases[] = {
        {TRect{-7, -5, 50, 40}, TRect{}, "starts left of and above the bitmap"},
        {TRect{0, 0, 50, 40}, TRect{5, 3, 60, 45}, "its first tile clipped"},
        {TRect{-13, 2, 50, 40}, TRect{0, 0, 60, 30}, "cut at the left and clipped below"},
    };
    for (const auto& c : cases) {
        TextureFixture f(10, 8);
        auto b = Paper(60, 45);
        HDC dc = b->Canvas()->Handle();
        // The clip is set on the canvas's own device context, so it must be undone after the fill
        // to leave the context as it was.
        const int saved = SaveDC(dc);
        if (c.clip.Width() > 0)
            IntersectClipRect(dc, c.clip.Left, c.clip.Top, c.clip.Right, c.clip.Bottom);
        TRect q = c.target;
        FillTexture(b->Canvas(), q, nullptr, f.mask, 0);
        RestoreDC(dc, saved);
        // What can be seen is the target cut by the bitmap's top left corner and by the clip. The
        // far edges need no cut against the bitmap, since the pixel loop ends there. The third
        // case gives {0, 2, 50, 30}.
        TRect shown = c.target;
        shown.Left = std::max(shown.Left, 0);
        shown.Top = std::max(shown.Top, 0);
        if (c.clip.Width() > 0) {
            shown.Left = std::max(shown.Left, c.clip.Left);
            shown.Top = std::max(shown.Top, c.clip.Top);
            shown.Right = std::min(shown.Right, c.clip.Right);
            shown.Bottom = std::min(shown.Bottom, c.clip.Bottom);
        }
        int wrong = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inside = x >= shown.Left && x < shown.Right && y >= shown.Top && y < shown.Bottom;
                // The remainder counts from the target's corner, not the bitmap's. For a target at
                // (-7, -5), pixel (0, 0) is column 7 and row 5 of the tile, stored as 0x0806.
                // Inside the target the differences are never negative, so % is enough.
                const Cardinal want = inside ? 0xFF000000 | Cardinal((x - c.target.Left) % 10 + 1) << 8 |
                                                   Cardinal((y - c.target.Top) % 8 + 1)
                                             : kPaper;
                // The counter grows only on a mismatch, and only the first three are reported one
                // by one; the total is checked after the loop.
                if ((PixelAt(*b, x, y) | 0xFF000000) != want && ++wrong <= 3)
                    ADD_FAILURE() << c.what << ": pixel " << x << "," << y;
            }
        EXPECT_EQ(0, wrong) << c.what;
    }
}

TEST(Textures, MaskedCellsOverTheBackdrop)
{
    TextureFixture f(10, 10, 1);
    TBitmap& master = *f.manager.MasterBitmap;
    SetPixelAt(master, 0, 0, KeyPixel);
    auto b = Paper(35, 25);
    // As a TColor 0x0000FF is red, which reads back as pixel 0xFFFF0000.
    const TsBackdrop fill{nullptr, 0, 0, static_cast<TColor>(0x0000FF), false};
    // Mode 10 lays whole cells only: 3 by 2 cells of 10 cover 30 by 20, and the remaining 5
    // columns and 5 rows take the fill colour.
    FillMaskedTexture(b.get(), TRect{0, 0, 35, 25}, fill, 10, f.mask);
    EXPECT_EQ(0xFF000000 | 2u << 8 | 2u, PixelAt(*b, 1, 1)) << "a cell pixel with layer 0";
    EXPECT_EQ(0xFFFF0000u, PixelAt(*b, 0, 0)) << "a key pixel takes the fill colour";
    EXPECT_EQ(0xFFFF0000u, PixelAt(*b, 34, 5)) << "the band right of the cells";
    EXPECT_EQ(0xFFFF0000u, PixelAt(*b, 5, 24)) << "the band below them";
    auto zero = Paper(35, 25);
    FillMaskedTexture(zero.get(), TRect{0, 0, 35, 25}, fill, 0, f.mask);
    // The cut column starts at 30, so x 34 shows cell column 4, stored as 5.
    EXPECT_EQ(0xFF000000 | 5u << 8 | 2u, PixelAt(*zero, 34, 1)) << "mode 0 cuts the last column";
    EXPECT_EQ(kPaper, PixelAt(*zero, 5, 24)) << "and leaves the band below";
}
