// The animations of a form with an extended border: the show fade takes
// the border window along at the form's opacity, the zooming show and the
// hide picture the wider frame with its shadow at the border window's
// place, and the minimize shrinks the same picture while the border window
// is away, which comes back only when the restore has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sFormTimers.h"
#include "skin/forms/sWindowAnimations.h"
#include "skin/forms/vxBorderForm.h"
#include "FormFixture.h"

namespace {

constexpr int kBorderWidth = 12;
constexpr int kTitleHeight = 44;

RECT RectOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

bool Layered(HWND wnd) { return (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

Cardinal Pixel(const TBitmap* bmp, int x, int y)
{
    return static_cast<const Cardinal*>(const_cast<TBitmap*>(bmp)->ScanLine(y))[x];
}

// A premultiplied picture over white, for the reader.
WindowPicture OverWhite(const TBitmap* bmp)
{
    GdiFlush();
    WindowPicture p;
    p.width = bmp->Width();
    p.height = bmp->Height();
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Cardinal c = Pixel(bmp, x, y), a = c >> 24;
            Cardinal rgb = 0;
            for (int k = 0; k < 3; ++k)
                rgb |= std::min<Cardinal>(255, ((c >> (8 * k)) & 0xFF) + (255 - a)) << (8 * k);
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = rgb;
        }
    return p;
}

} // namespace

class BorderAnimations : public SkinnedForm {
protected:
    SkinEntries Skin() const override { return WideBorderSkin(kBorderWidth, kTitleHeight); }
    void SetUp() override
    {
        SkinnedForm::SetUp();
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        provider->InitSkinning();
        TvxAnimEffects* effects = skin->get()->AnimEffects();
        effects->FormShow()->SetTime(120);
        effects->FormHide()->SetTime(120);
        effects->Minimizing()->SetActive(true);
        effects->Minimizing()->SetTime(150);
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_TRUE(Settled());
    }
    void TearDown() override
    {
        SkinnedForm::TearDown();
        EXPECT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
    }
    HWND Border() const { return provider->BorderForm() ? provider->BorderForm()->Handle() : nullptr; }
    bool BorderShown() const { return Border() && IsWindowVisible(Border()); }
    // No animation runs and the border window shows at full opacity.
    bool Settled()
    {
        return PumpUntil(30000, [&] {
            return !provider->AnimationRunning() && !HideAnimationRunning() && !provider->AnimBusy && BorderShown() &&
                   provider->BorderForm()->ShownAlpha() == 255;
        });
    }
    // The border window's place and the form's client colour in the middle.
    void Remember()
    {
        border = RectOf(Border());
        POINT c{0, 0};
        ClientToScreen(Wnd(), &c);
        const RECT w = RectOf(Wnd());
        clientAt = POINT{c.x - w.left + 40, c.y - w.top + 30};
        clientColour = ScreenPicture(Wnd()).At(clientAt.x, clientAt.y);
    }
    // The whole form's picture at the border window's size: the shadow
    // soft, the frame opaque, the form's client where the form shows it.
    void ExpectWholePicture(const TBitmap* image)
    {
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(border.right - border.left, image->Width());
        EXPECT_EQ(border.bottom - border.top, image->Height());
        const TRect s = skin->get()->ShadowMargins;
        GdiFlush();
        EXPECT_LT(Pixel(image, s.Left / 2, image->Height() / 2) >> 24, 255u) << "the shadow stays soft";
        EXPECT_EQ(255u, Pixel(image, s.Left + 2, image->Height() / 2) >> 24) << "the wider frame is opaque";
        const int ox = provider->BorderForm()->OffsetX(), oy = provider->BorderForm()->OffsetY();
        const Cardinal client = Pixel(image, ox + clientAt.x, oy + clientAt.y);
        EXPECT_EQ(255u, client >> 24);
        EXPECT_EQ(Hex(clientColour), Hex(client)) << "the form's client lies inside the wider frame";
    }
    RECT border{};
    POINT clientAt{};
    Cardinal clientColour = 0;
};

// Hidden, plain and zooming: the picture on the hide timer is the wider
// frame over its shadow around the form, at the border window's place,
// and no border window stays when the form is gone.
TEST_F(BorderAnimations, TheHidePicturesTheWiderFrameWithItsShadow)
{
    for (TvxAnimType mode : {atFading, atAero}) {
        SCOPED_TRACE(mode == atAero ? "zoom" : "fade");
        skin->get()->AnimEffects()->FormHide()->SetMode(mode);
        Remember();
        form->Hide();
        ASSERT_TRUE(HideAnimationRunning());
        const RECT cover = RectOf(HideTimer->Window());
        EXPECT_EQ(border.left, cover.left);
        EXPECT_EQ(border.top, cover.top);
        EXPECT_EQ(border.right, cover.right);
        EXPECT_EQ(border.bottom, cover.bottom);
        ExpectWholePicture(HideTimer->Image());
        if (mode == atFading)
            SavePng(PicturePath("-extended-border-hide.png"), OverWhite(HideTimer->Image()));
        ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
        EXPECT_FALSE(BorderShown()) << "the border window went with the form";
        form->Show();
        ASSERT_TRUE(Settled());
    }
}

// Shown: plain, the border window fades in step by step at the form's
// own opacity; zooming, the wider frame grows in the picture on a cover at
// the border window's place while the border window stays transparent.
// Both end with the border window at full opacity beside an opaque form.
TEST_F(BorderAnimations, TheShowTakesTheWiderFrameAlong)
{
    for (TvxAnimType mode : {atFading, atAero}) {
        SCOPED_TRACE(mode == atAero ? "zoom" : "fade");
        skin->get()->AnimEffects()->FormShow()->SetMode(mode);
        Remember();
        form->Hide();
        ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
        form->Show();
        ASSERT_TRUE(provider->AnimationRunning());
        ASSERT_TRUE(BorderShown()) << "the border window comes up with the form";
        TvxBorderForm* b = provider->BorderForm();
        EXPECT_EQ(0, b->ShownAlpha()) << "transparent before the first step";
        int steps = 0, mismatches = 0;
        while (provider->AnimationRunning()) {
            ProviderAnimationTick(provider);
            if (!provider->AnimationRunning())
                break;
            ++steps;
            if (mode == atFading) {
                BYTE alpha = 0;
                GetLayeredWindowAttributes(Wnd(), nullptr, &alpha, nullptr);
                mismatches += alpha != b->ShownAlpha();
            } else {
                mismatches += b->ShownAlpha() != 0;
                const RECT cover = RectOf(provider->AnimationCover());
                const TBitmap* frame = provider->AnimationFrame();
                ASSERT_NE(nullptr, frame);
                EXPECT_EQ(border.left, cover.left);
                EXPECT_EQ(border.top, cover.top);
                EXPECT_EQ(border.right - border.left, frame->Width());
                EXPECT_EQ(border.bottom - border.top, frame->Height());
                if (steps == 5)
                    SavePng(PicturePath("-extended-border-zoom.png"), OverWhite(frame));
            }
        }
        EXPECT_GT(steps, 3);
        EXPECT_EQ(0, mismatches) << "of " << steps << " steps";
        EXPECT_EQ(255, b->ShownAlpha());
        EXPECT_TRUE(BorderShown());
        EXPECT_FALSE(Layered(Wnd()));
        EXPECT_EQ(border.left, RectOf(Border()).left);
        EXPECT_EQ(border.top, RectOf(Border()).top);
    }
}

// Minimized, the picture that shrinks is the whole form in its wider frame
// from the border window's place, and the border window is away; while the
// restore grows it back no border window shows, and at its end the border
// window is back around the form.
TEST_F(BorderAnimations, MinimizeAndRestoreMoveTheWiderFrame)
{
    ASSERT_NE(Application->MainForm(), form);
    Remember();
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* timer = dynamic_cast<TvxMinTimer*>(provider->AnimTimer());
    ASSERT_NE(nullptr, timer);
    ExpectWholePicture(timer->SavedImage());
    EXPECT_FALSE(BorderShown());
    // The first frame shows as the minimize begins: the whole picture, at
    // the border window's place.
    const HWND copy = timer->AnimationWindow();
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(IsWindowVisible(copy));
    RECT firstFrame{};
    GetWindowRect(copy, &firstFrame);
    EXPECT_EQ(border.left, firstFrame.left);
    EXPECT_EQ(border.top, firstFrame.top);
    EXPECT_EQ(border.right - border.left, firstFrame.right - firstFrame.left);
    EXPECT_EQ(border.bottom - border.top, firstFrame.bottom - firstFrame.top);
    bool borderSeen = false;
    ASSERT_TRUE(PumpUntil(30000, [&] {
        borderSeen |= BorderShown();
        return !timer->Enabled();
    }));
    EXPECT_FALSE(borderSeen) << "no border window while the form shrinks";
    ASSERT_TRUE(IsIconic(Wnd()));
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0); // as the system leaves it
    ASSERT_FALSE(provider->ActiveLook());
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(timer->Enabled());
    EXPECT_FALSE(BorderShown()) << "the picture grows back first";
    EXPECT_TRUE(provider->ActiveLook()) << "the frame comes back with the active look";
    ASSERT_TRUE(PumpUntil(30000, [&] {
        if (timer->Enabled())
            borderSeen |= BorderShown();
        return !timer->Enabled();
    }));
    EXPECT_FALSE(borderSeen) << "no border window while the form grows back";
    EXPECT_FALSE(IsIconic(Wnd()));
    ASSERT_TRUE(BorderShown());
    EXPECT_EQ(255, provider->BorderForm()->ShownAlpha());
    const RECT back = RectOf(Border());
    EXPECT_EQ(border.left, back.left);
    EXPECT_EQ(border.top, back.top);
    EXPECT_EQ(border.right, back.right);
    EXPECT_EQ(border.bottom, back.bottom);
}

// A new frame asked of the form alone (neither moved, sized nor shown)
// leaves the border window to the frame's own paint: held for an update,
// the form does not get its border window back. A change of z-order alone
// brings it back beside the form.
TEST_F(BorderAnimations, AFrameChangeLeavesTheBorderWindowToThePaint)
{
    ShowWindow(Border(), SW_HIDE);
    provider->SkinData()->BeginUpdate();
    SetWindowPos(Wnd(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(Border())) << "not shown by a frame change";
    provider->SkinData()->EndUpdate(false);
    SetWindowPos(Wnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    EXPECT_TRUE(IsWindowVisible(Border())) << "placed again with the form's z-order";
}

// A border window that went away comes back with the form's next paint.
TEST_F(BorderAnimations, TheFormsPaintBringsItsBorderWindowBack)
{
    ShowWindow(Border(), SW_HIDE);
    InvalidateRect(Wnd(), nullptr, FALSE);
    UpdateWindow(Wnd());
    EXPECT_TRUE(BorderShown());
}

// An activation applies a stale outline before the system handles it: the
// system's caption is cut away behind the border window from the start.
TEST_F(BorderAnimations, AnActivationAppliesAStaleOutlineFirst)
{
    ASSERT_NE(nullptr, provider->BorderForm());
    provider->RegionStale = true;
    int staleForTheSystem = -1;
    form->onMessage = [&](const TMessage& m) {
        if (m.Msg == WM_NCACTIVATE)
            staleForTheSystem = provider->RegionStale;
    };
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0);
    form->onMessage = nullptr;
    EXPECT_EQ(0, staleForTheSystem);
    EXPECT_FALSE(provider->RegionStale);
}

// The program minimizing hides its main form under the minimize picture:
// the form counts as animated no longer once hidden, while the picture
// still shrinks; for the manager the minimize is over with that hide.
TEST_F(BorderAnimations, TheMainFormHiddenByTheProgramsMinimizeEndsItsBusyMark)
{
    Application->SetMainForm(form);
    TScopeExit noMainForm([] { Application->SetMainForm(nullptr); });
    SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* timer = dynamic_cast<TvxMinTimer*>(provider->AnimTimer());
    ASSERT_NE(nullptr, timer);
    EXPECT_FALSE(IsWindowVisible(Wnd()));
    EXPECT_TRUE(timer->Enabled()) << "the picture still shrinks";
    EXPECT_FALSE(provider->AnimBusy);
    EXPECT_FALSE(BorderShown());
    EXPECT_NE(2, skin->get()->LastSysCommand) << "a later hide of the form is no minimize";
    ASSERT_TRUE(PumpUntil(30000, [&] { return !timer->Enabled(); }));
    SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(PumpUntil(30000, [&] { return !timer->Enabled() && IsWindowVisible(Wnd()); }));
}

// A skin change: the former look that fades out over the form is the whole
// form in its wider frame, on a cover at the border window's place.
TEST_F(BorderAnimations, TheSkinChangeFadesTheFormerWiderFrameAway)
{
    skin->get()->AnimEffects()->SkinChanging()->SetTime(120);
    skin->get()->AnimEffects()->SkinChanging()->SetActive(true);
    Remember();
    skin->get()->ActivateSkin(true);
    const HWND cover = provider->AnimationCover();
    ASSERT_NE(nullptr, cover);
    const RECT c = RectOf(cover);
    EXPECT_EQ(border.left, c.left);
    EXPECT_EQ(border.top, c.top);
    EXPECT_EQ(border.right, c.right);
    EXPECT_EQ(border.bottom, c.bottom);
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_FALSE(IsWindow(cover));
    EXPECT_TRUE(BorderShown());
}
