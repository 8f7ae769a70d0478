// The caption buttons' fades, run to their end and interrupted, and the
// added title text shown and laid out after the caption.
#include <gtest/gtest.h>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sAddedTitle.h"
#include "skin/forms/sTitleButtonAnim.h"
#include "FormFixture.h"

class ButtonFades : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
        PumpFor(20);
    }
    TvxSBAnimation* Anim() const { return provider->ButtonClose.Anim; }
};

TEST_F(ButtonFades, HotFadesInAndOutAndLeavesNothing)
{
    // The mouse stays over the button: a fade-in that ends with the mouse
    // elsewhere turns into a fade-out, which a loaded machine may run
    // before the end of the fade-in is looked at.
    // It goes back afterwards: a mouse left over a caption button would
    // make the next test's form show a hot button.
    struct CursorBack {
        POINT at{};
        CursorBack() { GetCursorPos(&at); }
        ~CursorBack() { SetCursorPos(at.x, at.y); }
    } cursorBack;
    {
        const TRect b = provider->ButtonClose.Rect;
        RECT f{};
        GetWindowRect(Wnd(), &f);
        SetCursorPos(f.left + (b.Left + b.Right) / 2, f.top + (b.Top + b.Bottom) / 2);
    }
    provider->SetHotButton(HTCLOSE, true);
    ASSERT_NE(nullptr, Anim()) << "a hot close button fades in";
    const HWND look = Anim()->Window();
    ASSERT_NE(nullptr, look);
    EXPECT_EQ(25, Anim()->ShownAlpha()) << "the first of ten steps";
    const TRect r = provider->ButtonClose.Rect;
    ASSERT_NE(nullptr, Anim()->Image());
    EXPECT_EQ(r.Width(), Anim()->Image()->Width());
    EXPECT_EQ(r.Height(), Anim()->Image()->Height());
    RECT w{}, f{};
    GetWindowRect(look, &w);
    GetWindowRect(Wnd(), &f);
    EXPECT_EQ(f.left + r.Left, w.left) << "laid over the button";
    EXPECT_EQ(f.top + r.Top, w.top);
    ASSERT_TRUE(PumpUntil(30000, [&] { return Anim()->StepCount() == -1; })) << "the fade-in ends";
    EXPECT_EQ(255, Anim()->ShownAlpha());
    // The frame itself keeps the normal look under the fading window.
    EXPECT_TRUE(IsWindowVisible(look));

    provider->SetHotButton(0, true);
    ASSERT_TRUE(PumpUntil(30000, [&] { return Anim()->ShownState() == -1; })) << "the fade-out ends";
    EXPECT_FALSE(IsWindow(look)) << "no window after the fade-out";
    EXPECT_EQ(nullptr, Anim()->Image());
}

TEST_F(ButtonFades, PressedShowsAtOnceAndInterruptionsFreeTheWindow)
{
    provider->SetHotButton(HTCLOSE, true);
    ASSERT_NE(nullptr, Anim());
    HWND look = Anim()->Window();
    provider->SetPressedButton(HTCLOSE);
    EXPECT_EQ(255, Anim()->ShownAlpha()) << "one step to pressed";
    EXPECT_EQ(2, Anim()->ShownState());
    EXPECT_FALSE(IsWindow(look)) << "the pressed look is drawn anew";
    look = Anim()->Window();
    ButtonPressed = false;
    // A system command frees the fades under way.
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(40);
    EXPECT_EQ(nullptr, Anim());
    EXPECT_FALSE(IsWindow(look));
    // Freed with the form half-way through a fade.
    ShowWindow(Wnd(), SW_RESTORE);
    PumpFor(40);
    provider->SetHotButton(HTMINBUTTON, true);
    ASSERT_NE(nullptr, provider->ButtonMin.Anim);
    look = provider->ButtonMin.Anim->Window();
    form->Free();
    form = nullptr;
    PumpFor(40);
    EXPECT_FALSE(IsWindow(look));
}

TEST_F(SkinnedForm, AddedTitleIsDrawnAfterTheCaption)
{
    TvxAddedTitle* added = provider->AddedTitle();
    added->Font()->SetColor(clBlue);
    added->SetText("- пачки 2010");
    PumpFor(40);
    const TRect caption = provider->CaptionTextRect();
    const TRect r = provider->AddedTitleRect();
    ASSERT_FALSE(r.IsEmpty()) << "the added text is laid out";
    EXPECT_GT(r.Left, caption.Left + 20) << "after the caption";
    EXPECT_LT(std::abs((r.Top + r.Bottom) / 2 - provider->TitleMiddle()), 2) << "on the title's middle";
    auto blue = [&](const WindowPicture& p) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const Cardinal c = p.At(x, y);
                n += (c & 0xFF) > 150 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100;
            }
        return n;
    };
    EXPECT_GT(blue(ScreenPicture(Wnd())), 5) << "drawn in its own colour";

    added->SetShowMainCaption(false);
    PumpFor(40);
    EXPECT_TRUE(provider->DrawnCaption().empty()) << "the form's own caption is left out";
    EXPECT_EQ(provider->CaptionTextRect().Left, provider->AddedTitleRect().Left) << "the added text takes its place";
}
