// Golden pictures of a skinned form as the screen shows it: active,
// inactive, maximized and each caption button hot. XMLT_REGENERATE_GOLDEN=1
// writes them anew instead of comparing (on purpose only, and looked at
// once by eye). Also the picture of the skinned form beside the same form
// unskinned, for a reader.
#include <gtest/gtest.h>

#include "FormFixture.h"
#include "FormPictures.h"

class FramePictures : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp});
        SetWindowPos(Wnd(), HWND_TOP, 120, 100, 420, 300, SWP_NOACTIVATE);
        SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        PumpFor(30);
    }
    WindowPicture Shot(int rows = -1) { return InsideRegion(Wnd(), ScreenPicture(Wnd()), rows); }
    int TitleRows() const { return provider->FrameWidth() + provider->CaptionHeight() + 4; }
};

TEST_F(FramePictures, ActiveAndInactive)
{
    ExpectGolden("form-active", Shot());
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0);
    ExpectGolden("form-inactive", Shot());
}

TEST_F(FramePictures, Maximized)
{
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(60);
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    ASSERT_TRUE(IsZoomed(Wnd()));
    ExpectGolden("form-maximized-title", Shot(TitleRows() + 8));
}

TEST_F(FramePictures, EachCaptionButtonHot)
{
    const struct {
        int hit;
        const char* name;
    } buttons[] = {{HTCLOSE, "form-close-hot"}, {HTMAXBUTTON, "form-max-hot"}, {HTMINBUTTON, "form-min-hot"},
                   {HTHELP, "form-help-hot"}};
    for (const auto& b : buttons) {
        const TPoint c = Centre(provider->ButtonByHit(b.hit)->Rect);
        const POINT p = OnScreen(c.X, c.Y);
        SendMessageA(Wnd(), WM_NCMOUSEMOVE, static_cast<WPARAM>(b.hit), ScreenPoint(p.x, p.y));
        ASSERT_EQ(1, provider->ButtonByHit(b.hit)->State) << b.name;
        ExpectGolden(b.name, Shot(TitleRows()));
    }
    SendMessageA(Wnd(), WM_NCMOUSELEAVE, 0, 0);
    ExpectGolden("form-no-hot", Shot(TitleRows()));
}

// For a reader: the skinned form beside the same form unskinned.
TEST_F(FramePictures, SkinnedBesideUnskinned)
{
    auto* plain = TCustomForm::Create<RecordingForm>(Application);
    plain->SetTag(-98); // the window-creation hook would skin it too
    plain->SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp});
    plain->SetBounds(560, 100, 420, 300);
    plain->SetCaption(form->Caption());
    plain->Show();
    PumpFor(40);
    SendMessageA(plain->Handle(), WM_NCACTIVATE, TRUE, 0);
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    const WindowPicture skinned = Shot();
    const WindowPicture standard = ScreenPicture(plain->Handle());
    WindowPicture both;
    both.width = skinned.width + 20 + standard.width;
    both.height = std::max(skinned.height, standard.height);
    both.pixels.assign(static_cast<std::size_t>(both.width) * both.height, 0xFFFFFF);
    for (int y = 0; y < skinned.height; ++y)
        for (int x = 0; x < skinned.width; ++x)
            both.pixels[static_cast<std::size_t>(y) * both.width + x] = skinned.At(x, y);
    for (int y = 0; y < standard.height; ++y)
        for (int x = 0; x < standard.width; ++x)
            both.pixels[static_cast<std::size_t>(y) * both.width + skinned.width + 20 + x] = standard.At(x, y);
    SavePng(String(XMLT_FORMS_PICTURE) + "-beside-standard.png", both);
    EXPECT_FALSE(skinned == standard);
    plain->Free();
}
