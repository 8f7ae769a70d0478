// What the skin options and painters do beyond the main roads: the
// version read with a point in every locale, common sections' own images,
// masks of more than two rows, and text written with its alpha.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

TEST(SkinOptionsLocale, TheVersionIsReadWithAPoint)
{
    const String folder = MakeTempFolder("xmlt-locale");
    String options = OptionsOf(DemoSkin());
    // The 11 characters are the length of "VERSION=7.6". If the demo options no longer contained
    // that text, replace would throw and the test would fail here instead of checking the old
    // version.
    options.replace(options.find("VERSION=7.6"), 11, "VERSION=7.45");
    // The demo skin is written with only its options changed, so the version is the sole
    // difference from the normal skin.
    MakeFolderSkin(folder + "\\s", WithOptions(DemoSkin(), options));
    TsSkinManager m(nullptr);
    LoadSkinInto(m, folder + "\\s");
    EXPECT_DOUBLE_EQ(7.45, m.SkinData->SkinVersion) << "whatever the decimal separator of the locale";
    RemoveFolder(folder);
}

TEST(SkinOptions, CommonSectionsBringTheirOwnImages)
{
    const String folder = MakeTempFolder("xmlt-common");
    MakeFolderSkin(folder + "\\s", DemoSkin());
    TsSkinManager m(nullptr);
    // The common sections are filled in before the load, which turns them into masks, patterns and
    // sections. File names are given in mixed case, and NONE names a picture that the skin does
    // not have.
    m.CommonSections()->SetText("[GLOBALINFO]\r\nX=PANEL.BMP\r\n"
                                "[SHARED]\r\nBORDERSMASK=panel.bmp\r\nFRAME=MASTER# (96,0,156,20) (3,0,2)\r\n"
                                "BACK=TEXLARGE.JPG\r\nSMALL=texsmall.jpg\r\nNONE=MISSING.BMP\r\n");
    LoadSkinInto(m, folder + "\\s");
    const Integer own = m.FindMask("SHARED", "BORDERSMASK");
    ASSERT_GE(own, 0);
    EXPECT_EQ(54, m.Masks[static_cast<std::size_t>(own)].Bmp->Width());
    EXPECT_EQ(0, m.Masks[static_cast<std::size_t>(own)].ImageCount) << "counts and borders stay 0";
    const Integer hash = m.FindMask("SHARED", "FRAME");
    ASSERT_GE(hash, 0);
    // The entry written with MASTER# does carry its own border width, unlike the plain file name
    // above.
    EXPECT_EQ(2, m.Masks[static_cast<std::size_t>(hash)].WL);
    EXPECT_EQ(-1, m.FindMask("GLOBALINFO", "X")) << "GLOBALINFO of the common sections is skipped";
    EXPECT_EQ(-1, m.FindMask("SHARED", "NONE"));
    int shared = 0;
    // The comparison adds 1 or 0; BACK and SMALL are the two expected.
    for (const TsPatternData& p : m.Patterns)
        shared += p.SectionName == "SHARED";
    EXPECT_EQ(2, shared) << "common JPEG textures stay patterns whatever their size";
    const Integer section = m.GetSkinIndex("SHARED");
    ASSERT_GE(section, 0);
    // The section and the mask list must agree: the section refers to the mask that FindMask
    // returned.
    EXPECT_EQ(own, m.Sections[static_cast<std::size_t>(section)].BorderMaskIndex);
    RemoveFolder(folder);
}

TEST(SkinOptions, MasksOfMoreRowsTakeTheirLayerFromTheNextState)
{
    // Mask type 2: three rows of 4; the layer of each piece lies one state
    // height (4 rows) below it.
    TsSkinManager manager(nullptr);
    // Three images side by side, each 4 wide, and three rows of 4. The first row holds the image,
    // the second its layer.
    manager.MasterBitmap = CreateBitmap32(12, 12);
    FillBitmap(*manager.MasterBitmap, 0xFF0000FF);
    // Only rows 4 to 7 are black. An offset of half the height, 6, would take part of the layer
    // from the blue rows below.
    for (int x = 0; x < 12; ++x)
        for (int y = 4; y < 8; ++y)
            SetPixelAt(*manager.MasterBitmap, x, y, 0xFF000000); // the layer: paint the image
    TsMaskData mask;
    mask.Manager = &manager;
    mask.R = TRect{0, 0, 12, 12};
    mask.ImageCount = 3;
    mask.MaskType = 2;
    mask.WL = mask.WT = mask.WR = mask.WB = 1;
    mask.DrawMode = 4;
    // The height of 12 divided by three rows.
    EXPECT_EQ(4, MaskLayerOffset(mask));
    std::unique_ptr<TBitmap> b(CreateBitmap32(8, 8));
    // The ground is green and the image blue, so a piece that was not painted is easy to tell. The
    // pixels checked below are a corner and one from the middle, which come from different pieces
    // of the mask.
    FillBitmap(*b, 0xFF00FF00);
    PaintMaskRect(b.get(), TRect{0, 0, 8, 8}, false, &manager, false, 0, mask, EmptyBackdrop);
    EXPECT_EQ(0xFF0000FFu, PixelAt(*b, 0, 0));
    EXPECT_EQ(0xFF0000FFu, PixelAt(*b, 4, 4));
    std::unique_ptr<TBitmap> glyph(CreateBitmap32(8, 8));
    FillBitmap(*glyph, 0xFF00FF00);
    DrawMaskGlyph(glyph.get(), TPoint{0, 0}, 1, EmptyBackdrop, mask, 1);
    EXPECT_EQ(0xFF0000FFu, PixelAt(*glyph, 2, 2)) << "glyphs read the same layer";
}

// Written in a font of the caller's, light text over a dark ground looks as
// the system draws it there, and every pixel it touches becomes opaque,
// also where its colour is the ground's.
TEST(SkinAlphaText, LightTextLooksAsTheSystemDrawsItAndIsOpaqueWhereverItTouches)
{
    LOGFONTA lf{};
    // A negative height asks for the character height, without the internal leading.
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Tahoma");
    HFONT font = CreateFontIndirectA(&lf);
    const TRect r{2, 2, 78, 24};
    // Both grounds start with alpha 0. On the white one the text has the colour of the ground, so
    // only the alpha can show where it was written.
    for (const Cardinal ground : {0x00402010u, 0x00FFFFFFu}) {
        std::unique_ptr<TBitmap> written(CreateBitmap32(80, 26)), drawn(CreateBitmap32(80, 26));
        FillBitmap(*written, ground);
        FillBitmap(*drawn, ground);
        WriteAlphaText(written.get(), font, clWhite, "Сверка", false, nullptr, false, -1, DT_SINGLELINE, r);
        // The reference: the same text, font, rectangle and flags drawn by the system straight
        // onto an equal ground.
        HDC dc = drawn->Canvas()->Handle();
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
        RECT rr{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextA(dc, "Сверка", 6, &rr, DT_SINGLELINE);
        // The font must be out of the device context before it is deleted at the end.
        SelectObject(dc, old);
        // The system may hold drawing calls back; they have to be finished before the pixels are
        // read from memory.
        GdiFlush();
        int opaque = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 80; ++x) {
                const Cardinal p = PixelAt(*written, x, y);
                // Only the colour is compared, as the system's text drawing does not maintain
                // alpha.
                EXPECT_EQ(PixelAt(*drawn, x, y) & 0x00FFFFFF, p & 0x00FFFFFF) << std::hex << ground << " " << x << "," << y;
                opaque += (p >> 24) == 0xFF;
            }
        EXPECT_GT(opaque, 30) << std::hex << ground;
    }
    DeleteObject(font);
}

TEST(SkinAlphaText, TextIsOpaqueInTheStatesColour)
{
    // No skin is loaded here: one section is set up by hand and the manager is marked active.
    TsSkinManager m(nullptr);
    m.SkinData->IsActive = true;
    m.Sections.resize(1);
    TsGeneralData& s = m.Sections[0];
    s.SectionName = "LABEL";
    // Font colours keep red in the lowest byte while pixels keep it above green and blue, so
    // 0x0000FF is found in the bitmap as 0xFFFF0000.
    s.FontColor = 0x0000FF;
    s.ContourRight = 0x00FF00;
    // Called after the colours are set, so that the section's states are brought in line with
    // them.
    s.SyncProps(-1);
    std::unique_ptr<TBitmap> b(CreateBitmap32(60, 24));
    // An all-zero ground lets the loop below take every other value as a pixel the text has
    // touched.
    FillBitmap(*b, 0);
    b->Canvas()->Font()->SetSize(14);
    WriteAlphaText(b.get(), "Шрифт", true, 0, &m, false, 0, 0, TRect{2, 2, 58, 22});
    int red = 0, green = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x) {
            const Cardinal p = PixelAt(*b, x, y);
            if (p == 0)
                continue;
            EXPECT_EQ(0xFFu, p >> 24) << "text pixels are opaque";
            // Only pure colours are counted. Mixed pixels at the edges of letters fall into
            // neither count, but they must be opaque too.
            red += p == 0xFFFF0000;
            green += p == 0xFF00FF00;
        }
    EXPECT_GT(red, 10) << "the font colour";
    EXPECT_GT(green, 0) << "the right contour shows beside it";
    std::unique_ptr<TBitmap> none(CreateBitmap32(10, 10));
    FillBitmap(*none, 0);
    // Empty text must leave the bitmap as it was, without a background or an opaque patch.
    WriteAlphaText(none.get(), "", false, 0, &m, false, 0, 0, TRect{0, 0, 10, 10});
    EXPECT_EQ(0u, PixelAt(*none, 5, 5));
}
