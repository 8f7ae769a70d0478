// The demo picture: the demo skin is loaded from its pack and its sections
// are painted through the engine's painters at three sizes (smaller than
// their masks, the masks' own size, larger) into one PNG beside the build,
// which is read back and checked here.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextures.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/vxPNG.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

constexpr Cardinal kPaper = 0xFFF0F0F0; // the standard look's face colour

struct Painter {
    TsSkinManager& m;
    TBitmap& picture;

    const TsGeneralData& Section(const char* name) { return m.Sections[static_cast<std::size_t>(m.GetSkinIndex(name))]; }

    // A section's background gradient or colour, then its frame over what
    // was there before.
    void Framed(const char* name, const TRect& r, int state)
    {
        const TsGeneralData& s = Section(name);
        std::unique_ptr<TBitmap> behind(CreateBitmapLike(&picture));
        behind->Assign(&picture);
        const TsGenState& look = s.Props[state > 0 && s.States > 1 ? 1 : 0];
        if (look.GradientPercent > 0)
            PaintGradient(&picture, r, *look.GradientSteps);
        else
            FillRect32(&picture, r, look.Color, 255);
        PaintMaskRect(&picture, r, false, &m, true, state, m.Masks[static_cast<std::size_t>(s.BorderMaskIndex)],
                      MakeBackdrop(behind.get(), 0, 0));
    }
};

} // namespace

TEST(SkinDemo, SectionsPaintedAtThreeSizes)
{
    const String folder = MakeTempFolder("xmlt-demo");
    TsSkinManager m(nullptr);
    LoadSkinInto(m, MakePackedSkin(folder, "Demo.vdz", DemoSkin()));

    std::unique_ptr<TBitmap> picture(CreateBitmap32(720, 440));
    FillBitmap(*picture, kPaper);
    Painter p{m, *picture};
    const int scale[3][2] = {{6, 6}, {10, 10}, {40, 20}}; // tenths of the mask's frame
    int y = 10;
    for (const char* name : {"BUTTON", "EDIT", "PANEL"}) {
        const TsMaskData& mask = m.Masks[static_cast<std::size_t>(p.Section(name).BorderMaskIndex)];
        const int fw = MaskFrameWidth(mask), fh = MaskStateHeight(mask);
        int x = 10, rowHeight = 0;
        for (const auto& s : scale) {
            const int w = fw * s[0] / 10, h = fh * s[1] / 10;
            for (int state = 0; state < 3; ++state) {
                p.Framed(name, TRect{x, y, x + w, y + h}, state);
                x += w + 8;
            }
            rowHeight = std::max(rowHeight, h);
            x += 12;
        }
        y += rowHeight + 14;
    }
    // The caption through the layered painter, at three sizes.
    const Integer title = m.GetSkinIndex("FORMTITLE");
    int x = 10;
    for (const auto& s : scale) {
        const int w = 40 * s[0] / 10, h = 30 * s[1] / 10;
        std::unique_ptr<TBitmap> layer(CreateBitmap32(w, h));
        FillBitmap(*layer, 0);
        PaintSectionAlpha(title, false, 0, &m, layer.get(), TPoint{0, 0}, TRect{0, 0, w, h});
        BlendByAlpha(TRect{x, y, x + w, y + h}, TRect{0, 0, w, h}, picture.get(), layer.get(), EmptyBackdrop, false);
        x += w + 20;
    }
    y += 74;
    // Textures: the FORM stripes tiled, the BAR dots laid as masked cells,
    // the PANEL JPEG texture stretched.
    TRect tiled{10, y, 230, y + 70};
    FillTexture(picture->Canvas(), tiled, nullptr, m.Masks[static_cast<std::size_t>(p.Section("FORM").TextureIndex)], 0);
    FillMaskedTexture(picture.get(), TRect{240, y, 460, y + 70}, MakeBackdrop(picture.get(), 0, 0), 0,
                      m.Masks[static_cast<std::size_t>(p.Section("BAR").TextureIndex)]);
    TRect stretched{470, y, 710, y + 70};
    FillTexture(picture->Canvas(), stretched, nullptr, m.Masks[static_cast<std::size_t>(p.Section("PANEL").TextureIndex)], 1);
    y += 80;
    // Check glyphs in their three states and small check boxes.
    const TsMaskData& checks = m.Masks[static_cast<std::size_t>(m.FindMask("CHECKBOX", "GLYPHMASK"))];
    for (int state = 0; state < 3; ++state) {
        DrawMaskGlyph(picture.get(), TPoint{10 + 24 * state, y}, state, EmptyBackdrop, checks, 1);
        // The small box goes to the top of its bitmap: painted apart, then copied.
        std::unique_ptr<TBitmap> box(CreateBitmap32(20, 20));
        FillBitmap(*box, kPaper);
        PaintSmallCheckBox(TRect{0, 0, 20, 20}, state, true, box.get(), MakeBackdrop(box.get(), 0, 0), &m);
        CopyBitmapExceptKey(picture.get(), box.get(), 100 + 24 * state, y, TRect{0, 0, 19, 19}, KeyPixel, EmptyBackdrop,
                            false);
    }
    for (int row = 0; row < picture->Height(); ++row)
        for (int col = 0; col < picture->Width(); ++col)
            SetPixelAt(*picture, col, row, PixelAt(*picture, col, row) | 0xFF000000);

    const String out = XMLT_DEMO_PICTURE;
    WriteFileBytes(out, PngBytes(*picture));
    TPNGGraphic back;
    back.LoadFromFile(out);
    ASSERT_EQ(720, back.Width());
    for (const auto& [px, py] : {std::pair{0, 0}, std::pair{20, 20}, std::pair{300, 30}, std::pair{100, 400}})
        EXPECT_EQ(PixelAt(*picture, px, py), PixelAt(back, px, py)) << px << "," << py;
    EXPECT_EQ(kPaper, PixelAt(back, 10, 10)) << "a rounded button corner shows the paper";
    EXPECT_NE(kPaper, PixelAt(back, 10 + 9, 10 + 7)) << "the button covers its inside";
    RemoveFolder(folder);
}
