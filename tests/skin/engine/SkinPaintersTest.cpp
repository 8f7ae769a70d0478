// The engine's painters on pixels: section backgrounds over a backdrop with
// their transparency rules, custom colours, states limited to the section's,
// texts shortened, in contour colours, disabled and with a glow; and a form
// of controls painted by them under the demo skin and unskinned, whose
// unskinned look comes back exactly when the skin is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "tests/common/GdiObjects.h"
#include "tests/skin/engine/PaintersFormTest.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// A skin of plain sections whose pixels the tests can compute.
const char* const kPlainOptions = "[GLOBALINFO]\r\nVERSION=7.6\r\nCOLOR=$FFFFFF\r\n"
                                  "[SOLID]\r\nCOLOR=$0000FF\r\nSTATES=3\r\nHOTCOLOR=$00FF00\r\n"
                                  "[CLEAR]\r\nCOLOR=$0000FF\r\nTRANSPARENCY=100\r\n"
                                  "[HAZE]\r\nCOLOR=$0000FF\r\nTRANSPARENCY=40\r\n"
                                  "[HAZE30]\r\nCOLOR=$0000FF\r\nTRANSPARENCY=30\r\n"
                                  "[HAZE70]\r\nCOLOR=$0000FF\r\nTRANSPARENCY=70\r\n"
                                  "[GRAD]\r\nGRADIENTDATA=0;16777215;100;1;0\r\nGRADIENTPERCENT=100\r\n"
                                  "[LETTERS]\r\nFONTCOLOR=0\r\nCOLOR=$FFFFFF\r\nTCLEFT=$0000FF\r\n"
                                  "[GLOWING]\r\nFONTCOLOR=0\r\nGCOL=$00FF00\r\nGSIZE=4\r\n";

class Painters : public testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeTempFolder("paint");
        MakeFolderSkin(dir + "\\Plain", WithOptions(DemoSkin(), kPlainOptions));
        MakeFolderSkin(dir + "\\Demo", DemoSkin());
        manager = New<TsSkinManager>(nullptr);
        manager->SetSkinDirectory(dir);
        manager->SetSkinName("Plain");
    }
    void TearDown() override
    {
        if (manager)
            manager->Free();
        RemoveFolder(dir);
    }
    Integer Index(const char* name) { return manager->GetSkinIndex(name); }
    void Paint(const char* section, const TsBackdrop& b, int state, TBitmap* bmp,
               TColor custom = static_cast<TColor>(0xFF00FF))
    {
        PaintSectionBackground(Index(section), section, b, state, TRect{0, 0, bmp->Width(), bmp->Height()},
                               TPoint{0, 0}, bmp, manager, -1, -1, custom);
    }
    String dir;
    TsSkinManager* manager = nullptr;
};

std::unique_ptr<TBitmap> Filled(int w, int h, Cardinal pixel)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(w, h));
    FillBitmap(*b, pixel);
    return b;
}

} // namespace

TEST_F(Painters, SectionBackgroundOverABackdrop)
{
    // A backdrop whose every pixel differs, read at an offset.
    std::unique_ptr<TBitmap> behind(CreateBitmap32(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            SetPixelAt(*behind, x, y, 0xFF000000 | (x * 6) << 16 | (y * 8) << 8 | 0x40);
    const TsBackdrop ready = MakeBackdrop(behind.get(), 5, 4);

    auto out = Filled(20, 10, 0xFF000000);
    Paint("CLEAR", ready, 0, out.get());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 9}, std::pair{7, 3}})
        EXPECT_EQ(PixelAt(*behind, 5 + x, 4 + y), PixelAt(*out, x, y)) << "TRANSPARENCY 100 copies what is behind";

    Paint("HAZE", ready, 0, out.get());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 9}}) {
        const Cardinal b = PixelAt(*behind, 5 + x, 4 + y), p = PixelAt(*out, x, y);
        const int colour[3] = {0, 0, 255}; // blue, green, red of $0000FF
        for (int ch = 0; ch < 3; ++ch) {
            const int behindCh = static_cast<int>((b >> (8 * ch)) & 0xFF);
            // colour + (behind - colour) x 102 / 256, the whole value truncated
            EXPECT_EQ((colour[ch] * 256 + (behindCh - colour[ch]) * 102) / 256,
                      static_cast<int>((p >> (8 * ch)) & 0xFF))
                << "TRANSPARENCY 40 over a ready backdrop, channel " << ch;
        }
    }

    TsBackdrop fill;
    fill.FillColor = 0xFFFFFF;
    Paint("HAZE", fill, 0, out.get());
    // round(255 x 0.4 + 255 x 0.6) = 255 red; round(255 x 0.4) = 102 green and blue.
    EXPECT_EQ(0x00FF6666u, PixelAt(*out, 3, 3) & 0x00FFFFFF) << "one mixed colour over a fill colour";

    Paint("HAZE", fill, 0, out.get(), 0x123456);
    EXPECT_EQ(0x00563412u, PixelAt(*out, 3, 3) & 0x00FFFFFF) << "a custom colour paints opaque";

    Paint("SOLID", EmptyBackdrop, 5, out.get());
    EXPECT_EQ(0x0000FF00u, PixelAt(*out, 3, 3) & 0x00FFFFFF) << "state 5 of three paints state 2, the HOT look";
    Paint("SOLID", EmptyBackdrop, 0, out.get());
    EXPECT_EQ(0x00FF0000u, PixelAt(*out, 3, 3) & 0x00FFFFFF);

    // A horizontal gradient from black to white, left to right.
    auto wide = Filled(100, 4, 0xFF000000);
    Paint("GRAD", EmptyBackdrop, 0, wide.get());
    const auto grey = [&](int x) { return static_cast<int>(PixelAt(*wide, x, 1) & 0xFF); };
    EXPECT_LT(grey(2), 20);
    EXPECT_GT(grey(97), 235);
    EXPECT_LT(grey(30), grey(70));
}

// The weight of what lies behind is TRANSPARENCY x 2.55 rounded with
// halves to even: 30 and 70 give 76.5 and 178.5 in doubles, so 76 and 178.
TEST_F(Painters, TransparencyWeightsRoundHalvesToEven)
{
    std::unique_ptr<TBitmap> behind(CreateBitmap32(8, 8));
    FillBitmap(*behind, 0xFF0000FF); // blue 255, red 0
    const TsBackdrop ready = MakeBackdrop(behind.get(), 0, 0);
    const struct {
        const char* section;
        int weight;
    } cases[] = {{"HAZE30", 76}, {"HAZE70", 178}};
    for (const auto& c : cases) {
        auto out = Filled(8, 8, 0xFF000000);
        Paint(c.section, ready, 0, out.get());
        const Cardinal p = PixelAt(*out, 4, 4);
        // colour + (behind - colour) x weight / 256 per channel; the section is red
        EXPECT_EQ((255 * c.weight) >> 8, static_cast<int>(p & 0xFF)) << c.section << ": blue from behind";
        EXPECT_EQ((255 * 256 - 255 * c.weight) >> 8, static_cast<int>((p >> 16) & 0xFF))
            << c.section << ": red of the section";
    }
}

// A skinned control without a parent has nothing behind it: a half
// transparent section mixes with the control's own colour, not with black.
TEST_F(Painters, AControlWithoutAParentShowsItsOwnColourThroughItsSection)
{
    class Host : public TCustomControl {
    public:
        explicit Host(TComponent* owner) : TCustomControl(owner) {}
    };
    auto* host = new Host(nullptr);
    host->SetColor(clWhite);
    TsCommonData link(host, true);
    link.SetSkinSection("HAZE");
    ASSERT_TRUE(link.IsSkinned());
    auto out = Filled(20, 10, 0xFF000000);
    EXPECT_TRUE(PaintWinControlSection(&link, nullptr, 0, TRect{0, 0, 20, 10}, TPoint{0, 0}, out.get(), false));
    // round(255 x 0.4 + 255 x 0.6) = 255 red; round(255 x 0.4) = 102 green and blue.
    EXPECT_EQ(0x00FF6666u, PixelAt(*out, 3, 3) & 0x00FFFFFF);
    delete host;
}

// A texture that is a mask entry with an image of its own is laid out by
// the entry's fill mode: stretched by default, tiled with mode 0.
TEST_F(Painters, AMaskTextureWithItsOwnImageIsLaidOutByItsFillMode)
{
    auto two = Filled(2, 1, 0xFFFF0000); // red, then blue
    SetPixelAt(*two, 1, 0, 0xFF0000FF);
    struct Case {
        const char* name;
        const char* entry;
        bool stretched;
    } cases[] = {{"Stretched", "!TWO.BMP!1!0!0", true}, {"Tiled", "!TWO.BMP!1!0!0!0!0!0!0!0", false}};
    for (const Case& c : cases) {
        SkinEntries skin = WithOptions(DemoSkin(), String(kPlainOptions) +
                                                       "[TEXTURED]\r\nCOLOR=$FFFFFF\r\nIMAGEPERCENT=100\r\nPATTERN=" +
                                                       c.entry + "\r\n");
        skin.emplace_back("TWO.BMP", BmpBytes(*two));
        MakeFolderSkin(dir + "\\" + c.name, skin);
        manager->SetSkinName(c.name);
        auto out = Filled(20, 10, 0xFF000000);
        Paint("TEXTURED", EmptyBackdrop, 0, out.get());
        // Stretched: the left half red, the right half blue; tiled: the
        // colours take turns.
        EXPECT_EQ(c.stretched ? 0xFF0000u : 0x0000FFu, PixelAt(*out, 1, 5) & 0xFFFFFF) << c.name;
        EXPECT_EQ(c.stretched ? 0x0000FFu : 0xFF0000u, PixelAt(*out, 18, 5) & 0xFFFFFF) << c.name;
    }
}

TEST_F(Painters, SectionByNameFallsBackAndRefusesOutsideTheBitmap)
{
    auto out = Filled(10, 10, 0xFF000000);
    EXPECT_EQ(Index("SOLID"), PaintSectionByName(out.get(), "NOSUCH", "SOLID", 0, manager, TRect{}, clWhite, nullptr));
    EXPECT_EQ(0x00FF0000u, PixelAt(*out, 5, 5) & 0x00FFFFFF);
    EXPECT_LT(PaintSectionByName(out.get(), "NOSUCH", "NEITHER", 0, manager, TRect{}, clWhite, nullptr), 0);
    FillBitmap(*out, 0xFF000000);
    PaintSectionState(Index("SOLID"), "SOLID", EmptyBackdrop, false, 0, TRect{5, 5, 15, 15}, TPoint{}, out.get(),
                      manager, -1, -1);
    EXPECT_EQ(0xFF000000u, PixelAt(*out, 6, 6)) << "a rectangle outside the bitmap paints nothing";
}

// A system colour (clBtnFace, clInfoBk...) stands for the RGB value the
// system gives it; wherever one reaches the pixels, that value is painted.
TEST_F(Painters, SystemColoursReachThePixelsAsTheirValues)
{
    const auto rgbPixel = [](TColor c) { return SwapRedBlue(ColorToRGB(c)) & 0x00FFFFFF; };
    const auto mixed = [](TColor a, TColor b, double k) {
        // round(a k + b (1 - k)) per channel, halves to even, in pixel order
        const Cardinal x = ColorToRGB(a), y = ColorToRGB(b);
        Cardinal r = 0;
        for (int ch = 0; ch < 3; ++ch)
            r |= static_cast<Cardinal>(std::nearbyint(((x >> (8 * ch)) & 0xFF) * k + ((y >> (8 * ch)) & 0xFF) * (1 - k)))
                 << (8 * ch);
        return SwapRedBlue(r) & 0x00FFFFFF;
    };
    struct Case {
        const char* what;
        std::function<void(TBitmap*)> paint;
        Cardinal expected;
    };
    TsBackdrop systemFill;
    systemFill.FillColor = clInfoBk;
    const Case cases[] = {
        {"a section painted by name over a control's colour",
         [&](TBitmap* b) { PaintSectionByName(b, "HAZE", "", 0, manager, TRect{}, clWindow, nullptr); },
         mixed(clWindow, static_cast<TColor>(0x0000FF), 0.4)},
        {"a see-through section over a backdrop colour",
         [&](TBitmap* b) { Paint("CLEAR", systemFill, 0, b); }, rgbPixel(clInfoBk)},
        {"a half see-through section over a backdrop colour",
         [&](TBitmap* b) { Paint("HAZE", systemFill, 0, b); }, mixed(clInfoBk, static_cast<TColor>(0x0000FF), 0.4)},
        {"a frame of the control's colour",
         [&](TBitmap* b) { FillFrame32(b, TRect{0, 0, 10, 10}, 6, clBtnFace, 6, 6, 6); }, rgbPixel(clBtnFace)},
        {"a rectangle", [&](TBitmap* b) { FillRect32(b, TRect{0, 0, 10, 10}, clHighlight, 255); },
         rgbPixel(clHighlight)},
        {"a colour mix", [&](TBitmap* b) { FillRect32(b, TRect{0, 0, 10, 10}, MixColors(clBtnFace, clBlack, 0.5), 255); },
         mixed(clBtnFace, clBlack, 0.5)},
    };
    for (const Case& c : cases) {
        auto out = Filled(10, 10, 0xFF000000);
        c.paint(out.get());
        EXPECT_EQ(c.expected, PixelAt(*out, 5, 5) & 0x00FFFFFF) << c.what;
    }
}

TEST_F(Painters, TextShortenedContouredDisabledAndGlowing)
{
    auto bmp = Filled(200, 40, 0xFFFFFFFF);
    TCanvas* c = bmp->Canvas();
    const int full = c->TextExtent("Сверка пачек").cx;
    const int dots = c->TextExtent("...").cx;
    const struct {
        int width;
        const char* expected;
    } cases[] = {{0, ""}, {-5, ""}, {full, "Сверка пачек"}, {dots, ""}, {dots + c->TextExtent("С").cx, "С..."}};
    for (const auto& k : cases) {
        String r;
        CutTextToWidth(c, "Сверка пачек", k.width, r);
        EXPECT_EQ(String(k.expected), r) << k.width;
    }
    String r;
    CutTextToWidth(c, "Сверка пачек", full - 1, r);
    EXPECT_LE(c->TextExtent(r).cx, full - 1);
    EXPECT_EQ("...", r.substr(r.size() - 3));

    // The left contour is a red copy one pixel to the left of black text.
    TRect q{10, 5, 190, 35};
    DrawSectionText(c, "IIII", true, q, DT_LEFT | DT_TOP | DT_SINGLELINE, Index("LETTERS"), 0, manager);
    GdiFlush();
    int red = 0, black = 0;
    for (int y = 5; y < 35; ++y)
        for (int x = 5; x < 60; ++x) {
            const Cardinal p = PixelAt(*bmp, x, y) & 0x00FFFFFF;
            red += p == 0x00FF0000;
            black += p == 0;
        }
    EXPECT_GT(red, 0) << "the contour colour is drawn";
    EXPECT_GT(black, 0) << "the text itself on top";

    // Disabled in a skinned control: 40 % font colour 0 over global white.
    auto* holder = TCustomForm::Create<TForm>(Application);
    auto* painted = new TSkinPainted(holder, "LETTERS", 0);
    painted->SetParent(holder);
    ASSERT_TRUE(painted->link->IsSkinned());
    TRect q2{0, 0, 100, 30};
    WriteControlText(c, "x", false, q2, DT_LEFT, painted->link, false);
    EXPECT_EQ(0x999999, c->Font()->Color());
    // ... and written in the canvas's font, though the colour change makes
    // a canvas that had selected its font put the DC's own back.
    auto wide = Filled(300, 60, 0xFFFFFFFF);
    TCanvas* wc = wide->Canvas();
    wc->Font()->SetName("Arial");
    wc->Font()->SetHeight(-32);
    const int measured = wc->TextExtent("WWWW").cx; // the canvas has its font in the DC
    TRect q3{0, 0, 300, 60};
    WriteControlText(wc, "WWWW", false, q3, DT_LEFT | DT_TOP | DT_SINGLELINE, painted->link, false);
    GdiFlush();
    int inkRight = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            if ((PixelAt(*wide, x, y) & 0x00FFFFFF) != 0x00FFFFFF)
                inkRight = std::max(inkRight, x);
    EXPECT_GT(inkRight, measured * 3 / 4);

    // The glow: pixels around the text take the glow colour.
    auto glowBmp = Filled(120, 40, 0xFF000000);
    TBitmap* mask = nullptr;
    PaintTextGlow(glowBmp.get(), "WWW", TRect{20, 10, 100, 30}, DT_LEFT | DT_TOP | DT_SINGLELINE, 15, 4, 0x00FF00,
                  mask);
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(80 + 2 * 8, mask->Width()) << "a margin of glow size + 4 on every side";
    int green = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            green += ((PixelAt(*glowBmp, x, y) >> 8) & 0xFF) > 0;
    EXPECT_GT(green, 50);
    EXPECT_EQ(0xFF000000u, PixelAt(*glowBmp, 119, 39)) << "far from the text nothing glows";
    TBitmap* kept = mask;
    PaintTextGlow(glowBmp.get(), "WWW", TRect{20, 10, 100, 30}, DT_LEFT | DT_TOP | DT_SINGLELINE, 15, 4, 0x00FF00,
                  mask);
    EXPECT_EQ(kept, mask) << "the same mask is reused";
    delete mask;
    delete holder;
}

// A control's glowing caption makes its glow mask anew at every paint; the
// mask must give back every handle it took, or the process runs out of
// them after so many repaints.
TEST_F(Painters, AGlowingCaptionPaintedAgainAndAgainKeepsNoHandles)
{
    auto* holder = TCustomForm::Create<TForm>(Application);
    auto* painted = new TSkinPainted(holder, "LETTERS", 0);
    painted->SetParent(holder);
    ASSERT_TRUE(painted->link->IsSkinned());
    TsGeneralData& section = manager->Sections[static_cast<std::size_t>(Index("LETTERS"))];
    section.Props[0].GlowSize = 3;
    section.Props[0].GlowColor = 0x00FF00;
    TBitmap* cache = Filled(120, 30, 0xFF000000).release();
    painted->link->CacheBitmap = cache; // the link owns it
    const auto paint = [&] {
        TRect q{4, 4, 116, 26};
        WriteControlText(cache->Canvas(), "Сверка", true, q, DT_LEFT | DT_SINGLELINE, painted->link, false);
    };
    paint();
    GdiFlush();
    int glowing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            glowing += ((PixelAt(*cache, x, y) >> 8) & 0xFF) > 0;
    EXPECT_GT(glowing, 20) << "the caption glows";
    const std::size_t before = GdiObjectsOfKind(kGdiKindPalette);
    for (int i = 0; i < 50; ++i)
        paint();
    EXPECT_EQ(before, GdiObjectsOfKind(kGdiKindPalette));
    delete holder;
}

TEST(PaintersForm, DemoSkinAndUnskinnedPicturesAndAnExactWayBack)
{
    const String dir = MakeTempFolder("form");
    MakeFolderSkin(dir + "\\Demo", DemoSkin());
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(20, 20, 700, 230);
    FillPaintersForm(form, 20, 5, 130, 48);
    form->Show();
    const auto before = GrabClient(form);
    const String base = XMLT_PAINTERS_PICTURE;
    WriteFileBytes(base + "-unskinned.png", PngBytes(*before));

    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetSkinDirectory(dir);
    manager->SetSkinName("Demo");
    const auto skinned = GrabClient(form);
    WriteFileBytes(base + "-demo.png", PngBytes(*skinned));
    int differing = 0;
    for (int y = 0; y < before->Height(); ++y)
        for (int x = 0; x < before->Width(); ++x)
            differing += PixelAt(*before, x, y) != PixelAt(*skinned, x, y);
    EXPECT_GT(differing, before->Width() * before->Height() / 10) << "the demo skin looks unlike the standard look";

    manager->SetActive(false);
    const auto after = GrabClient(form);
    int changed = 0;
    for (int y = 0; y < before->Height(); ++y)
        for (int x = 0; x < before->Width(); ++x)
            changed += PixelAt(*before, x, y) != PixelAt(*after, x, y);
    EXPECT_EQ(0, changed) << "removing the skin gives back the unskinned look exactly";

    manager->SetActive(true);
    const auto again = GrabClient(form);
    int same = 0;
    for (int y = 0; y < again->Height(); ++y)
        for (int x = 0; x < again->Width(); ++x)
            same += PixelAt(*again, x, y) == PixelAt(*skinned, x, y);
    EXPECT_EQ(again->Width() * again->Height(), same) << "applied again, the same skinned look";
    manager->Free();
    delete form;
    RemoveFolder(dir);
}
