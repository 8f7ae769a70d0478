// A skin whose extended-border picture is the whole frame (BORDERMODE 1):
// a form's and a system dialog's frame come from that picture, the title's
// icon, text and buttons lie over it, its outer ring is the shadow, its
// middle is never drawn, and its sides are tiled or stretched as the
// picture's flag says.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/vxBorderForm.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/engine/sGraphUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormFixture.h"
#include "FormSkin.h"
#include "SystemDialogs.h"

namespace {

constexpr int kBorderWidth = 12, kTitleHeight = 44, kShadow = 6, kCentreOffset = 3;
// The picture: margins as deep as the frame it becomes (shadow included),
// a middle 10 x 10.
constexpr int kSide = kShadow + kBorderWidth, kTop = kShadow + kTitleHeight, kMiddle = 10;
constexpr int kPictureW = 2 * kSide + kMiddle, kPictureH = kTop + kMiddle + kSide;
constexpr Cardinal kShadowPixel = 0x50000000, kTitleFace = 0xFF20A060, kSideFace = 0xFF8040C0, kMiddleFace = 0xFFFF0000;

// Row k (0..9) of the left side's middle part: a colour of its own each.
Cardinal LeftSideRow(int k) { return 0xFF000000u | static_cast<Cardinal>(0x20 + 20 * k) << 8 | 0x30; }

Cardinal PicturePixel(int x, int y, Cardinal shadow)
{
    if (x < kShadow || y < kShadow || x >= kPictureW - kShadow || y >= kPictureH - kShadow)
        return shadow;
    if (y < kTop)
        return kTitleFace;
    const bool middleRows = y < kTop + kMiddle, middleColumns = x >= kSide && x < kSide + kMiddle;
    if (middleRows && middleColumns)
        return kMiddleFace;
    if (middleRows && x < kSide)
        return LeftSideRow(y - kTop);
    return kSideFace;
}

SkinEntries CentreModeSkin(int drawMode, const String& version = "7.6", Cardinal shadow = kShadowPixel)
{
    SkinEntries entries = WideBorderSkin(kBorderWidth, kTitleHeight);
    String options = OptionsOf(entries);
    options.replace(options.find("VERSION=7.6"), 11, "VERSION=" + version);
    const String global = "[GLOBALINFO]\r\n";
    options.insert(options.find(global) + global.size(),
                   "BORDERMODE=1\r\nFORMOFFSET=" + std::to_string(kShadow) + "\r\nCENTEROFFSET=" +
                       std::to_string(kCentreOffset) + "\r\nEXBORDER=!EXBORDER.PNG!1!0!0!" + std::to_string(kSide) +
                       "!" + std::to_string(kTop) + "!" + std::to_string(kSide) + "!" + std::to_string(kSide) + "!" +
                       std::to_string(drawMode) + "\r\n");
    entries = WithOptions(entries, options);
    std::unique_ptr<TBitmap> picture(CreateBitmap32(kPictureW, kPictureH));
    for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x)
            static_cast<Cardinal*>(picture->ScanLine(y))[x] = PicturePixel(x, y, shadow);
    entries.push_back({"EXBORDER.PNG", PngBytes(*picture)});
    return entries;
}

Cardinal Pixel(const TBitmap* bmp, int x, int y)
{
    return static_cast<const Cardinal*>(const_cast<TBitmap*>(bmp)->ScanLine(y))[x];
}

// Pixels of a rendered image with the shadow's margins s (image
// coordinates) against the picture as the skin loaded it (opaque pixels
// compare as they are, premultiplied or not).
void ExpectFrameFromPicture(const TBitmap* image, const TRect& s, int drawMode, TsSkinManager* m)
{
    const TBitmap* picture = m->ShadowActive;
    ASSERT_TRUE(picture && picture->Width() == kPictureW);
    GdiFlush();
    auto loaded = [&](int x, int y) { return Hex(Pixel(picture, x, y)); };
    const int w = image->Width(), h = image->Height();
    EXPECT_EQ(loaded(kSide, kShadow + 5), Hex(Pixel(image, s.Left + 2, s.Top + 20))) << "title, left end";
    EXPECT_EQ(loaded(kSide, kShadow + 5), Hex(Pixel(image, w / 2, s.Top + 1))) << "title, above the text";
    EXPECT_EQ(loaded(kPictureW - 8, kTop + 2), Hex(Pixel(image, w - s.Right - 3, h / 2))) << "right side";
    EXPECT_EQ(loaded(kSide, kPictureH - 8), Hex(Pixel(image, w / 2, h - s.Bottom - 3))) << "bottom";
    EXPECT_EQ(0x50u, Pixel(image, 2, h / 2) >> 24) << "the picture's outer ring is the shadow";
    // Five rows into the left side's middle part: tiled, its sixth row;
    // stretched over the whole side, still its first.
    EXPECT_EQ(loaded(8, kTop + (drawMode & 1 ? 0 : 5)), Hex(Pixel(image, s.Left + 2, kTop + 5))) << "left side";
    const Cardinal middleFace = Pixel(picture, kSide + 2, kTop + 2);
    int middle = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            middle += Pixel(image, x, y) == middleFace;
    EXPECT_EQ(0, middle) << "the picture's middle is not drawn";
}

// Opaque pixels of a rectangle that are not the picture's title face: a
// title button drawn over it.
int DrawnOverTitle(const TBitmap* image, const TRect& r, TsSkinManager* m)
{
    GdiFlush();
    const Cardinal face = Pixel(m->ShadowActive, kSide, kShadow + 5);
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const Cardinal p = Pixel(image, x, y);
            n += (p >> 24) == 0xFF && p != face;
        }
    return n;
}

class CentreModeForm : public SkinnedForm, public testing::WithParamInterface<int> {
protected:
    SkinEntries Skin() const override { return CentreModeSkin(GetParam()); }
    void SetUp() override
    {
        SkinnedForm::SetUp();
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        provider->InitSkinning();
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_TRUE(PumpUntil(30000, [&] {
            return provider->BorderForm() && provider->BorderForm()->Handle() &&
                   IsWindowVisible(provider->BorderForm()->Handle()) && !provider->AnimationRunning();
        }));
    }
};

} // namespace

// The border window's image: the frame is the picture, the caption and the
// close button over it, the form's client inside.
TEST_P(CentreModeForm, TheFrameIsTheSkinsPicture)
{
    const TRect s = skin->get()->ShadowMargins;
    ASSERT_EQ(kShadow, s.Left);
    TvxBorderForm* border = provider->BorderForm();
    border->RenderFrame();
    const TBitmap* image = border->Image();
    ASSERT_NE(nullptr, image);
    ExpectFrameFromPicture(image, s, GetParam(), skin->get());
    const TRect c = provider->ButtonClose.Rect;
    ASSERT_GT(c.Width(), 0);
    const TRect inImage{c.Left + s.Left, c.Top + s.Top, c.Right + s.Left, c.Bottom + s.Top};
    EXPECT_GT(DrawnOverTitle(image, inImage, skin->get()), c.Width() * c.Height() / 2) << "the close button";
    // The form's own client inside the picture's frame.
    POINT p{20, 20};
    ClientToScreen(Wnd(), &p);
    RECT b{};
    GetWindowRect(border->Handle(), &b);
    EXPECT_EQ(Hex(ScreenPicture(Wnd()).At(20 + provider->ClientOffsetX() - provider->FrameCacheOrigin().X,
                                          20 + provider->ClientOffsetY() - provider->FrameCacheOrigin().Y)),
              Hex(Pixel(image, p.x - b.left, p.y - b.top) & 0xFFFFFF));
    if (GetParam() == 1)
        SavePng(String(XMLT_FORMS_PICTURE) + "-centre-mode-form.png", Beside({ScreenArea(b)}));
}

// Moving the form moves its border window and keeps the picture: it is
// composed again only when the frame was rendered anew.
TEST_P(CentreModeForm, ThePictureIsMadeAnewOnlyForAChangedFrame)
{
    TvxBorderForm* border = provider->BorderForm();
    ASSERT_NE(nullptr, border->Image());
    auto corner = [&] { return static_cast<Cardinal*>(border->Image()->ScanLine(0)); };
    const Cardinal mark = 0x01020304u;
    corner()[0] = mark;
    RECT before{}, after{}, formBefore{}, formAfter{};
    GetWindowRect(border->Handle(), &before);
    GetWindowRect(Wnd(), &formBefore);
    SetWindowPos(Wnd(), nullptr, formBefore.left + 17, formBefore.top + 9, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
    PumpFor(30);
    GetWindowRect(border->Handle(), &after);
    GetWindowRect(Wnd(), &formAfter);
    ASSERT_EQ(formBefore.left + 17, formAfter.left);
    EXPECT_EQ(before.left + 17, after.left) << "the border window follows the form";
    EXPECT_EQ(before.top + 9, after.top) << "the border window follows the form";
    EXPECT_EQ(mark, corner()[0]) << "kept while the frame is the same";
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0);
    SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
    EXPECT_NE(mark, corner()[0]) << "made anew for the inactive look";
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
}

INSTANTIATE_TEST_SUITE_P(SidesTiledOrStretched, CentreModeForm, testing::Values(0, 1));

namespace {

class CentreModeOlderSkin : public SkinnedForm, public testing::WithParamInterface<const char*> {
protected:
    // A coloured shadow: alpha 0x50 over red 0x40, green 0x20, blue 0x10.
    SkinEntries Skin() const override { return CentreModeSkin(1, GetParam(), 0x50402010); }
    void SetUp() override
    {
        SkinnedForm::SetUp();
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        provider->InitSkinning();
        ASSERT_TRUE(PumpUntil(30000, [&] { return provider->BorderForm() && provider->BorderForm()->Handle(); }));
    }
    void TearDown() override
    {
        Wow64NoComposition = false;
        SkinnedForm::TearDown();
    }
};

} // namespace

// The border window shows the picture's shadow as loaded (its colours
// weighed by its alpha once: alpha 80, red 20, green 10, blue 5). Under
// WOW64 without composition a skin older than 7.51 has it made more opaque
// by how coloured it is: chroma 15 gives alpha 80 + 2 x 175 / sqrt(255 /
// 15), 165, and each colour loses a sixteenth (red 19).
TEST_P(CentreModeOlderSkin, TheShadowAsLoadedAndUnderWow64WithoutComposition)
{
    const bool older = String(GetParam()) == "7.5";
    TvxBorderForm* border = provider->BorderForm();
    ASSERT_EQ(0x50140A05u, Pixel(skin->get()->ShadowActive, 1, 30)) << "the picture as loaded";
    for (bool wow64 : {false, true}) {
        SCOPED_TRACE(wow64 ? "WOW64 without composition" : "elsewhere");
        Wow64NoComposition = wow64;
        border->RenderFrame();
        GdiFlush();
        const Cardinal shadow = Pixel(border->Image(), 1, border->Image()->Height() / 2);
        EXPECT_EQ(wow64 && older ? 0xA5130A05u : 0x50140A05u, shadow) << std::hex << shadow;
        // A part of the frame shown anew alone (a caption button's) is
        // treated as the whole frame is.
        TBitmap* cache = provider->Cache();
        const int x = cache->Width() / 2, y = 2;
        static_cast<Cardinal*>(cache->ScanLine(y))[x] = 0x50140A05u;
        border->RepaintPart(TRect{x - 1, y - 1, x + 2, y + 2});
        GdiFlush();
        const TRect s = skin->get()->ShadowMargins;
        const Cardinal part = Pixel(border->Image(), s.Left + x, s.Top + y);
        EXPECT_EQ(wow64 && older ? 0xA5130A05u : 0x50140A05u, part) << std::hex << part;
    }
}

INSTANTIATE_TEST_SUITE_P(SkinVersions, CentreModeOlderSkin, testing::Values("7.5", "7.6"));

// A message box under the same skin: its frame from the picture, its title
// text, icon and buttons moved down by the skin's centre offset.
TEST(CentreModeDialog, TheMessageBoxsFrameIsTheSkinsPicture)
{
    using namespace sysdlg;
    FormSkinManager skin(CentreModeSkin(1));
    skin.get()->SetExtendedBorders(true);
    skin.get()->PrepareShadowTemplates();
    skin.Activate();
    bool checked = false;
    const bool ran = RunScript(
        [] { Show(Message); },
        {
            Until([](HWND d) {
                auto* dialog = dynamic_cast<TvxDialogWnd*>(GetWrapper(d));
                return dialog && dialog->BorderForm && dialog->BorderForm->Handle() &&
                       IsWindowVisible(dialog->BorderForm->Handle());
            }),
            [&](HWND w) {
                auto* dialog = dynamic_cast<TvxDialogWnd*>(GetWrapper(w));
                dialog->SkinData->BackgroundChanged = true;
                dialog->RenderFrame();
                const TRect s = dialog->ShadowMargins();
                ExpectFrameFromPicture(dialog->Cache(), s, 1, skin.get());
                EXPECT_GT(DrawnOverTitle(dialog->Cache(), dialog->ButtonClose.Rect, skin.get()),
                          dialog->ButtonClose.Rect.Width() * dialog->ButtonClose.Rect.Height() / 2)
                    << "the close button";
                const int strip = dialog->TitleBottom() - s.Top;
                const TRect& c = dialog->ButtonClose.Rect;
                EXPECT_EQ(s.Top + (strip - c.Height()) / 2 + kCentreOffset, c.Top) << "close button";
                EXPECT_EQ(s.Top + (strip - GetSystemMetrics(SM_CYSMICON)) / 2 + kCentreOffset,
                          dialog->TitleIconRect().Top)
                    << "icon";
                RECT b{};
                GetWindowRect(dialog->BorderForm->Handle(), &b);
                SavePng(String(XMLT_FORMS_PICTURE) + "-centre-mode-dialog.png", ScreenArea(b));
                checked = true;
                return true;
            },
            Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
        });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(checked);
    PumpFor(20);
}
