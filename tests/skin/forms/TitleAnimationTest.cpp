// The caption buttons' fades, run to their end and interrupted, and the
// added title text shown and laid out after the caption.
#include <gtest/gtest.h>

#include <functional>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sAddedTitle.h"
#include "skin/forms/sTitleButtonAnim.h"
#include "skin/forms/sTitleButtons.h"
#include "tests/skin/engine/SkinMaker.h"
#include "skin/forms/vxBorderForm.h"
#include "skin/forms/vxGlow.h"
#include "FormFixture.h"
#include "SystemDialogs.h"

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

    // Left, it goes down from the top; made hot again half way, it goes back
    // up from where it was (the steps taken here by hand).
    TvxSBAnimation* anim = Anim();
    anim->SetInterval(3600000);
    const auto step = [anim] {
        anim->OnTimer(anim);
        return static_cast<int>(anim->ShownAlpha());
    };
    provider->SetHotButton(0, true);
    ASSERT_EQ(anim, Anim());
    EXPECT_EQ(255, anim->ShownAlpha()) << "held until the first step";
    EXPECT_EQ(250, step());
    EXPECT_EQ(225, step());
    provider->SetHotButton(HTCLOSE, true);
    ASSERT_EQ(anim, Anim());
    EXPECT_EQ(225, step()) << "up from where the fade out was";
    EXPECT_EQ(255, step());
    anim->SetInterval(12);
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

namespace {

bool Reddish(TBitmap* image, int x, int y)
{
    const Cardinal c = static_cast<const Cardinal*>(image->ScanLine(y))[x];
    return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
}

// The fade's picture of a hot close button (the demo skin's strip) is the
// skin's hot look alone: clear where the strip rounds its corners off, so
// that the frame's own button shows there, and the hot face opaque.
void ExpectHotLookAlone(const TvxSBAnimation* anim)
{
    ASSERT_NE(nullptr, anim);
    TBitmap* image = anim->Image();
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(kFormButtonWidth, image->Width());
    GdiFlush();
    auto at = [&](int x, int y) { return static_cast<const Cardinal*>(image->ScanLine(y))[x]; };
    // The skin's layer weighs by 254ths: a channel may be one off.
    auto oneOff = [](Cardinal a, Cardinal b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)) > 1)
                return false;
        return true;
    };
    const int right = kFormButtonWidth - 1, bottom = kFormButtonHeight - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom}, std::pair{right, bottom}}) {
        EXPECT_EQ(0u, at(x, y) >> 24) << "corner " << x << "," << y << " clear";
        EXPECT_TRUE(oneOff(0, at(x, y))) << Hex(at(x, y));
    }
    const Cardinal face = at(3, kFormButtonHeight / 2);
    EXPECT_TRUE(oneOff(0x60A8F8, face)) << "the hot face: " << Hex(face);
    EXPECT_GE(face >> 24, 250u) << "opaque";
}

} // namespace

// A program button fades like the system ones, with its glyph over the
// skin's button: centred while hot, a pixel right and down while pressed.
TEST_F(ButtonFades, ProgramButtonFadesWithItsGlyph)
{
    TsTitleButton* pin = provider->TitleButtons()->AddButton();
    // A red 5 x 5 square inside a 9 x 9 glyph whose bottom-left colour
    // (magenta) is transparent.
    std::unique_ptr<TBitmap> glyph(new TBitmap);
    glyph->SetPixelFormat(pf24bit);
    glyph->SetSize(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            SetPixel(glyph->Canvas()->Handle(), x, y,
                     x >= 2 && x < 7 && y >= 2 && y < 7 ? RGB(255, 0, 0) : RGB(255, 0, 255));
    pin->SetGlyph(glyph.get());
    provider->SkinData()->BackgroundChanged = true;
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(30);
    TvxFrameButton& b = pin->BtnData();
    ASSERT_FALSE(b.Rect.IsEmpty());

    provider->SetHotButton(1000, true);
    ASSERT_NE(nullptr, b.Anim) << "a hot program button fades in";
    TBitmap* image = b.Anim->Image();
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(b.Rect.Width(), image->Width());
    const int ox = (image->Width() - 9) / 2, oy = (image->Height() - 9) / 2;
    EXPECT_TRUE(Reddish(image, ox + 2, oy + 2)) << "the glyph's square, centred";
    EXPECT_FALSE(Reddish(image, ox + 7, oy + 7));
    EXPECT_FALSE(Reddish(image, ox + 1, oy + 4)) << "its key colour leaves the button showing";

    provider->SetPressedButton(1000);
    ASSERT_NE(nullptr, b.Anim);
    image = b.Anim->Image();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(255, b.Anim->ShownAlpha()) << "one step to pressed";
    EXPECT_FALSE(Reddish(image, ox + 2, oy + 2)) << "pressed: a pixel right and down";
    EXPECT_TRUE(Reddish(image, ox + 7, oy + 7));
    ButtonPressed = false;

    // A new glyph drops the fade that shows the old one; freeing the button
    // frees its fade.
    pin->SetGlyph(glyph.get());
    EXPECT_EQ(nullptr, b.Anim);
    provider->SetHotButton(0, true);
    provider->SetHotButton(1000, true);
    ASSERT_NE(nullptr, b.Anim);
    const HWND look = b.Anim->Window();
    provider->TitleButtons()->Clear();
    EXPECT_FALSE(IsWindow(look));
}

namespace {

// A form skin with a 30 x 26 glow picture for the close button, 3 pixels
// beyond it each way.
SkinEntries WithCloseGlow(SkinEntries entries)
{
    String options = OptionsOf(entries);
    const String global = "[GLOBALINFO]\r\n";
    options.insert(options.find(global) + global.size(),
                   "BICONCLOSEGLOW0=!CLOSEGLOW.PNG!1!0!0\r\nBICONCLOSEGLOWMARGIN=3\r\n");
    entries = WithOptions(entries, options);
    std::unique_ptr<TBitmap> glow(CreateBitmap32(30, 26));
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 30; ++x)
            static_cast<Cardinal*>(glow->ScanLine(y))[x] = 0xFFFFE000;
    entries.push_back({"CLOSEGLOW.PNG", PngBytes(*glow)});
    return entries;
}

} // namespace

TEST_F(ButtonFades, TheHotPictureIsTheSkinsLookAlone)
{
    provider->SetHotButton(HTCLOSE, true);
    ExpectHotLookAlone(Anim());
    provider->SetHotButton(0, true);
}

// Without glows allowed (and no border window to show the fade on) a hot
// button turns hot at once, without a fade.
TEST_F(ButtonFades, NoFadeWhereNoGlowMayShow)
{
    skin->get()->Effects()->SetAllowGlowing(false);
    provider->SetHotButton(HTCLOSE, true);
    EXPECT_EQ(nullptr, Anim());
    EXPECT_EQ(1, provider->ButtonClose.State);
    provider->SetHotButton(0, true);
    skin->get()->Effects()->SetAllowGlowing(true);
}

class GlowingFades : public ButtonFades {
protected:
    void SetUp() override
    {
        // The demo skin gives way to one with a glow before the form shows.
        skin = std::make_unique<FormSkinManager>(WithCloseGlow(DemoFormSkin()));
        skin->get()->Effects()->SetAllowGlowing(true);
        skin->Activate();
        skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
        form = TCustomForm::Create<RecordingForm>(Application);
        form->SetBounds(120, 100, 420, 300);
        form->SetCaption("Сверка каталогов");
        provider = New<TsSkinProvider>(form);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(60);
    }
};

TEST_F(GlowingFades, HotCloseButtonShowsTheSkinsGlowAroundIt)
{
    const TRect r = provider->ButtonClose.Rect;
    provider->SetHotButton(HTCLOSE, true);
    ASSERT_NE(nullptr, Anim());
    EXPECT_EQ(3, Anim()->GlowMargin());
    ASSERT_NE(nullptr, Anim()->Image());
    EXPECT_EQ(30, Anim()->Image()->Width()) << "the glow picture's size";
    EXPECT_EQ(26, Anim()->Image()->Height());
    RECT w{}, f{};
    GetWindowRect(Anim()->Window(), &w);
    GetWindowRect(Wnd(), &f);
    EXPECT_EQ(f.left + r.Left - 3, w.left) << "moved up and left by the margin";
    EXPECT_EQ(f.top + r.Top - 3, w.top);
    EXPECT_EQ(30, w.right - w.left);
    EXPECT_EQ(-1, provider->ButtonClose.GlowID) << "no halo beside the fading glow";
    // The title's right end with the glow over the close button, once the
    // fade-in ended (the mouse is not over it: the fade-in then ends in
    // a fade-out, so the picture is taken at the top).
    if (PumpUntil(30000, [&] { return Anim()->ShownAlpha() == 255 || Anim()->StepCount() == -1; })) {
        const RECT around{w.left - 120, w.top - 10, w.right + 10, w.bottom + 10};
        const WindowPicture picture = ScreenArea(around);
        String path = XMLT_FORMS_PICTURE;
        path.append("-close-glow.png");
        SavePng(path, picture);
    }

    // Pressed: the button's own look, at its own size.
    provider->SetPressedButton(HTCLOSE);
    ASSERT_NE(nullptr, Anim()->Image());
    EXPECT_EQ(r.Width(), Anim()->Image()->Width());
    ButtonPressed = false;
}

// Without fades a hot close button gets the skin's halo beside it, only
// while the manager allows glowing.
TEST_F(GlowingFades, WithoutFadesTheHaloFollowsAllowGlowing)
{
    skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{});
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "allowed" : "not allowed");
        skin->get()->Effects()->SetAllowGlowing(allow);
        provider->SetHotButton(HTCLOSE, true);
        EXPECT_EQ(nullptr, Anim());
        EXPECT_EQ(allow, provider->ButtonClose.GlowID >= 0);
        provider->SetHotButton(0, true);
        EXPECT_EQ(-1, provider->ButtonClose.GlowID);
    }
}

// Halos cleared all at once while the close button glows (the manager
// before it applies a skin, a wrapped control when it is pressed) leave
// the button free to glow again the next time it is hot.
TEST_F(GlowingFades, AButtonWhoseHaloWasClearedGlowsAgain)
{
    skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{});
    const struct {
        const char* what;
        std::function<void()> clear;
    } occasions[] = {
        {"the skin applied again", [&] { skin->get()->ActivateSkin(false); }},
        {"halos cleared by a control", [] { ClearGlowEffects(false); }},
    };
    for (const auto& o : occasions) {
        SCOPED_TRACE(o.what);
        provider->SetHotButton(HTCLOSE, true);
        ASSERT_NE(nullptr, GlowEffectOf(provider->ButtonClose.GlowID));
        o.clear();
        ASSERT_EQ(0, GlowEffectCount());
        provider->SetHotButton(0, true);
        provider->SetHotButton(HTCLOSE, true);
        EXPECT_NE(nullptr, GlowEffectOf(provider->ButtonClose.GlowID)) << "no halo the second time";
        provider->SetHotButton(0, true);
        EXPECT_EQ(0, GlowEffectCount());
    }
}

// A form moving, or hiding with its fade, takes every halo off the screen,
// a control's as well as its own title button's: none stays where the
// form was.
TEST_F(GlowingFades, MovingOrHidingTheFormTakesEveryHaloWithIt)
{
    skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{});
    skin->get()->AnimEffects()->FormHide()->SetActive(true);
    skin->get()->AnimEffects()->FormHide()->SetTime(120);
    const struct {
        const char* what;
        std::function<void()> act;
    } occasions[] = {
        {"moved", [&] { SetWindowPos(Wnd(), nullptr, 160, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"hidden", [&] { form->Hide(); }},
    };
    for (const auto& o : occasions) {
        SCOPED_TRACE(o.what);
        provider->SetHotButton(HTCLOSE, true);
        ASSERT_GE(provider->ButtonClose.GlowID, 0);
        RECT f{};
        GetWindowRect(Wnd(), &f);
        int controlHalo = AddGlowEffect(TRect{f.left + 40, f.top + 80, f.left + 120, f.top + 104},
                                        TRect{0, 0, 80, 24}, "GLOBALINFO", "BICONCLOSEGLOW", 3, 255, Wnd(), skin->get());
        ASSERT_NE(nullptr, GlowEffectOf(controlHalo));
        o.act();
        EXPECT_EQ(nullptr, GlowEffectOf(controlHalo)) << "the control's halo";
        EXPECT_EQ(0, GlowEffectCount());
        EXPECT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
        RemoveGlowEffect(controlHalo);
        provider->SetHotButton(0, true);
    }
}

// With an extended border the caption buttons lie on the border window:
// the halo of a close button the mouse made hot there (without fades) is
// laid right above that window in the z-order, around the button.
class HaloOnTheBorderWindow : public SkinnedForm {
protected:
    SkinEntries Skin() const override { return WithCloseGlow(WideBorderSkin(12, 44)); }
    void SetUp() override
    {
        GetCursorPos(&cursor);
        SkinnedForm::SetUp();
        skin->get()->Effects()->SetAllowGlowing(true);
        skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{});
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_TRUE(PumpUntil(3000, [&] { return Layered() && IsWindowVisible(Layered()); }));
    }
    void TearDown() override
    {
        sysdlg::MouseTo(cursor.x, cursor.y);
        PumpFor(20);
        SkinnedForm::TearDown();
    }
    HWND Layered() const { return provider->BorderForm() ? provider->BorderForm()->Handle() : nullptr; }
    POINT cursor{};
};

TEST_F(HaloOnTheBorderWindow, AHotCloseButtonsHaloLiesOverTheBorderWindow)
{
    const TRect s = skin->get()->ShadowMargins;
    // The halo goes where the window the button lies on is in the z-order:
    // among the topmost windows too when that one is there (the form
    // itself is not).
    for (const bool topmost : {false, true}) {
        SCOPED_TRACE(topmost ? "topmost border window" : "plain");
        if (topmost)
            SetWindowPos(Layered(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_EQ(topmost, (GetWindowLongPtrA(Layered(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        RECT l{};
        GetWindowRect(Layered(), &l);
        const TPoint c = Centre(provider->ButtonClose.Rect);
        const POINT at{l.left + s.Left + c.X, l.top + s.Top + c.Y};
        sysdlg::MouseTo(at.x, at.y);
        ASSERT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.GlowID >= 0; })) << "hot, with a halo";
        EXPECT_EQ(nullptr, provider->ButtonClose.Anim) << "no fade";
        TvxGlowEffect* glow = GlowEffectOf(provider->ButtonClose.GlowID);
        ASSERT_TRUE(glow && glow->GlowWindow());
        const HWND halo = glow->GlowWindow()->Handle();
        EXPECT_TRUE(IsWindowVisible(halo));
        EXPECT_EQ(topmost, (GetWindowLongPtrA(halo, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        bool over = false;
        for (HWND w = GetWindow(Layered(), GW_HWNDPREV); w && !over; w = GetWindow(w, GW_HWNDPREV))
            over = w == halo;
        EXPECT_TRUE(over) << "over the border window";
        RECT h{};
        GetWindowRect(halo, &h);
        EXPECT_TRUE(PtInRect(&h, at)) << "around the button";
        EXPECT_GT(h.right - h.left, provider->ButtonClose.Rect.Width()) << "beyond it";

        sysdlg::MouseTo(at.x, at.y + 120);
        EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.GlowID < 0; })) << "the halo goes with the mouse";
        EXPECT_FALSE(IsWindow(halo));
    }
}

// Over the border window the fade shows the same picture: the skin's look
// alone, clear around it.
TEST_F(HaloOnTheBorderWindow, TheFadesPictureIsTheSkinsLookAlone)
{
    skin->get()->Effects()->SetAllowGlowing(false);
    skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
    provider->SetHotButton(HTCLOSE, true);
    ExpectHotLookAlone(provider->ButtonClose.Anim);
    provider->SetHotButton(0, true);
}

// A fade's window goes right above the window the title lies on: among the
// topmost windows when the border window is there, though the form is not.
TEST_F(HaloOnTheBorderWindow, AFadeLiesOverATopmostBorderWindow)
{
    skin->get()->Effects()->SetAllowGlowing(false);
    skin->get()->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
    SetWindowPos(Layered(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_NE(0, GetWindowLongPtrA(Layered(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_EQ(0, GetWindowLongPtrA(Wnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    const TRect s = skin->get()->ShadowMargins;
    RECT l{};
    GetWindowRect(Layered(), &l);
    const TPoint c = Centre(provider->ButtonClose.Rect);
    sysdlg::MouseTo(l.left + s.Left + c.X, l.top + s.Top + c.Y);
    ASSERT_TRUE(PumpUntil(3000, [&] {
        return provider->ButtonClose.Anim && provider->ButtonClose.Anim->Window() &&
               IsWindowVisible(provider->ButtonClose.Anim->Window());
    })) << "the hot look fades in";
    const HWND look = provider->ButtonClose.Anim->Window();
    EXPECT_NE(0, GetWindowLongPtrA(look, GWL_EXSTYLE) & WS_EX_TOPMOST);
    bool over = false;
    for (HWND w = GetWindow(Layered(), GW_HWNDPREV); w && !over; w = GetWindow(w, GW_HWNDPREV))
        over = w == look;
    EXPECT_TRUE(over) << "over the border window";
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

// The caption and the added title are aligned as one text: right-aligned
// (or left-aligned right to left) both end at the title's right end, the
// added title at its full width; centred, the pair stands in the middle;
// without the form's caption the added title alone takes its place.
// The caption's alignment is mirrored only for a form aligned right to
// left (not for one that only reads so); a right-aligned caption too long
// for the title stays at the left, shortened.
TEST_F(SkinnedForm, CaptionAlignmentMirrorsOnlyForRightToLeftAlignment)
{
    const String caption = form->Caption();
    auto render = [&](TAlignment alignment, TBiDiMode bidi) {
        provider->SetCaptionAlignment(alignment);
        form->SetBiDiMode(bidi);
        provider->SkinData()->BackgroundChanged = true;
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(40);
        return provider->CaptionTextRect().Left;
    };
    const int left = render(taLeftJustify, bdLeftToRight);
    const int right = render(taRightJustify, bdLeftToRight);
    ASSERT_GT(right, left + 20);
    const struct {
        TAlignment alignment;
        TBiDiMode bidi;
        bool atRight;
    } cases[] = {
        {taLeftJustify, bdRightToLeft, true},
        {taRightJustify, bdRightToLeft, false},
        {taLeftJustify, bdRightToLeftNoAlign, false},
        {taLeftJustify, bdRightToLeftReadingOnly, false},
        {taRightJustify, bdRightToLeftReadingOnly, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.atRight ? right : left, render(c.alignment, c.bidi))
            << "alignment " << static_cast<int>(c.alignment) << ", BiDiMode " << static_cast<int>(c.bidi);
    form->SetCaption(String(200, 'W'));
    EXPECT_EQ(left, render(taRightJustify, bdLeftToRight)) << "a caption that does not fit stays at the left";
    form->SetCaption(caption);
    render(taLeftJustify, bdLeftToRight);
}

TEST_F(SkinnedForm, AddedTitleAlignsWithTheCaption)
{
    TvxAddedTitle* added = provider->AddedTitle();
    added->Font()->SetColor(clBlue);
    added->SetText("- пачки 2010");
    auto render = [&](TAlignment alignment, TBiDiMode bidi, bool showCaption) {
        provider->SetCaptionAlignment(alignment);
        form->SetBiDiMode(bidi);
        added->SetShowMainCaption(showCaption);
        provider->SkinData()->BackgroundChanged = true;
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(40);
    };
    auto blue = [&](const TRect& r) {
        const WindowPicture p = ScreenPicture(Wnd());
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const Cardinal c = p.At(x, y);
                n += (c & 0xFF) > 150 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100;
            }
        return n;
    };
    render(taLeftJustify, bdLeftToRight, true);
    const int start = provider->CaptionTextRect().Left;
    const int fullWidth = provider->AddedTitleRect().Width();
    ASSERT_GT(fullWidth, 20);
    render(taRightJustify, bdLeftToRight, true);
    const int end = provider->AddedTitleRect().Right;
    ASSERT_GT(end, start + fullWidth);
    const struct {
        TAlignment alignment;
        TBiDiMode bidi;
        bool showCaption;
        const char* what;
    } cases[] = {
        {taRightJustify, bdLeftToRight, true, "right-aligned"},
        {taLeftJustify, bdRightToLeft, true, "right to left"},
        {taRightJustify, bdLeftToRight, false, "right-aligned, no caption"},
        {taCenter, bdLeftToRight, true, "centred"},
    };
    for (const auto& c : cases) {
        render(c.alignment, c.bidi, c.showCaption);
        const TRect caption = provider->CaptionTextRect(), r = provider->AddedTitleRect();
        EXPECT_EQ(fullWidth, r.Width()) << c.what << ": the added title at its full width";
        EXPECT_GT(blue(r), 5) << c.what << ": the added title is drawn";
        if (c.alignment == taCenter)
            EXPECT_NEAR(caption.Left - start, end - r.Right, 3) << c.what << ": the pair in the middle";
        else
            EXPECT_EQ(end, r.Right) << c.what << ": ending at the title's right end";
        if (!c.showCaption) {
            EXPECT_EQ(caption.Left, r.Left) << c.what;
        }
    }
    render(taLeftJustify, bdLeftToRight, true);
}
