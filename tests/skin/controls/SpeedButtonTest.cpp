// The skin library's speed button: without a skin a platform-style button
// with its glyph and caption; glyph layouts and image lists; the drop-down
// style and its menu; under the demo skin every state painted from its
// section (golden pictures), hot changes animated, and the platform's look
// back when the skin goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/sSkinMenus.h"
#include "skin/engine/sVclUtils.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"
#include "TestImages.h"

namespace {

// What the button painted where it stands on its form.
WindowPicture PictureOf(TControl* button)
{
    TForm* form = static_cast<TForm*>(button->Parent());
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(form->Handle());
    WindowPicture picture = PictureFromDC(dc, button->Left(), button->Top(), button->Width(), button->Height());
    ReleaseDC(form->Handle(), dc);
    return picture;
}

// How far apart two pictures of one size are: the sum of their channels'
// differences.
long long Distance(const WindowPicture& a, const WindowPicture& b)
{
    long long sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((a.At(x, y) >> shift) & 0xFF) -
                                static_cast<int>((b.At(x, y) >> shift) & 0xFF));
    return sum;
}

struct MenuWatch {
    int popups = 0;
    int clicks = 0;
    void Popped(TObject*)
    {
        ++popups;
        // Whoever opened the menu waits for it: close it from a timer.
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            EndMenu();
        });
    }
    void Clicked(TObject*) { ++clicks; }
};

class SkinSpeedButton : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        button = New<TsSpeedButton>(form);
        button->SetParent(form);
        button->SetBounds(20, 20, 90, 26);
        button->SetCaption("Кнопка");
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        form->Free();
    }
    void Skin(bool fading = false) { skin.Apply(fading ? "SPEEDBUTTON" : nullptr); }
    // Fades of twenty steps: a picture taken just after a change is still
    // near the look the fade starts from.
    void SkinWithSlowFades()
    {
        Skin(true);
        skin.Manager()->Sections[static_cast<std::size_t>(button->SkinData()->SectionIndex)].FadingIterations = 20;
    }
    void Press() { button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }
    void Release() { button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); }
    void Click()
    {
        Press();
        Release();
    }
public:
    void MouseTo(int x, int y) { SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

    DemoSkinSession skin{"xmlt-speedbutton"};
    TForm* form = nullptr;
    TsSpeedButton* button = nullptr;
};

} // namespace

TEST_F(SkinSpeedButton, WithoutASkinItDrawsThePlatformsButtonFace)
{
    auto* standard = new TSpeedButton(form);
    standard->SetParent(form);
    standard->SetBounds(20, 80, 90, 26);
    standard->SetCaption("Кнопка");
    const WindowPicture mine = PictureOf(button), theirs = PictureOf(standard);
    // The face and its frame are the platform's, pixel for pixel; the
    // caption is centred in both.
    for (int x = 0; x < mine.width; ++x)
        for (int y : {0, 1, mine.height - 2, mine.height - 1})
            ASSERT_EQ(theirs.At(x, y), mine.At(x, y)) << x << "," << y;
    auto inkBox = [](const WindowPicture& p) {
        TRect box{p.width, p.height, 0, 0};
        for (int y = 3; y < p.height - 3; ++y)
            for (int x = 3; x < p.width - 3; ++x)
                if (p.At(x, y) != p.At(3, 3)) {
                    box.Left = std::min(box.Left, x);
                    box.Right = std::max(box.Right, x);
                    box.Top = std::min(box.Top, y);
                    box.Bottom = std::max(box.Bottom, y);
                }
        return box;
    };
    const TRect a = inkBox(mine), b = inkBox(theirs);
    EXPECT_NEAR(a.Left, b.Left, 1);
    EXPECT_NEAR(a.Top, b.Top, 1);
    EXPECT_NEAR(a.Width(), b.Width(), 1) << "the same caption";
    EXPECT_FALSE(button->SkinData()->IsSkinned());
}

TEST_F(SkinSpeedButton, GlyphLayoutsPlaceTheGlyphBesideTheCaption)
{
    auto list = FramesList(form);
    button->SetImages(list.get());
    button->SetImageIndex(0);
    button->SetNumGlyphs(3);
    button->SetBounds(20, 20, 120, 60);
    EXPECT_EQ(16, button->ButtonGlyphWidth());
    struct Case {
        TButtonLayout layout;
        bool glyphFirst; // left of (or above) the caption
        bool across;
    } cases[] = {{blGlyphLeft, true, true}, {blGlyphRight, false, true}, {blGlyphTop, true, false},
                 {blGlyphBottom, false, false}};
    for (const Case& c : cases) {
        button->SetLayout(c.layout);
        const TRect g = button->GlyphRect(), t = button->CaptionRect();
        EXPECT_EQ(16, g.Width());
        if (c.across)
            EXPECT_EQ(c.glyphFirst, g.Right <= t.Left + 1) << static_cast<int>(c.layout);
        else
            EXPECT_EQ(c.glyphFirst, g.Bottom <= t.Top) << static_cast<int>(c.layout);
    }
    button->SetLayout(blGlyphLeft);
    const TRect plain = button->GlyphRect();
    button->SetReflected(true);
    EXPECT_EQ(plain.Top - 16 / 6, button->GlyphRect().Top) << "a reflected glyph sits a sixth higher";
    // The image's frame is drawn: red, the normal one.
    const WindowPicture picture = PictureOf(button);
    EXPECT_EQ(0xFF0000u, picture.At(plain.Left + 8, plain.Top + 8));
}

TEST_F(SkinSpeedButton, WithoutASkinTheGlyphKeepsItsBlendGreyAndDisabledLook)
{
    ASSERT_FALSE(button->SkinData()->IsSkinned());
    // A 24-bit glyph: red, keyed out by the magenta of its bottom-left pixel.
    TBitmap keyed;
    keyed.SetPixelFormat(pf24bit);
    keyed.SetSize(16, 16);
    keyed.Canvas()->Brush()->SetColor(TColor(0x0000FF));
    keyed.Canvas()->FillRect(TRect{0, 0, 16, 16});
    keyed.Canvas()->SetPixels(0, 15, TColor(0xFF00FF));
    // A 32-bit glyph with alpha: opaque red.
    TBitmap alpha;
    alpha.SetPixelFormat(pf32bit);
    alpha.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<std::uint32_t*>(alpha.ScanLine(y))[x] = 0xFFFF0000;
    const auto half = [](std::uint32_t a, std::uint32_t b) {
        std::uint32_t out = 0;
        for (int c = 0; c < 24; c += 8)
            out |= ((((a >> c) & 0xFF) + ((b >> c) & 0xFF)) / 2) << c;
        return out;
    };
    const auto alike = [](std::uint32_t a, std::uint32_t b) {
        for (int c = 0; c < 24; c += 8)
            if (std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF)) > 3)
                return false;
        return true;
    };
    enum Look { Red, HalfRed, Grey, HalfGrey };
    struct Case {
        const char* what;
        TBitmap* glyph;
        bool enabled;
        int blend;
        bool grayed;
        TsDisabledGlyphKind kind;
        Look look;
    } cases[] = {
        {"plain", &keyed, true, 0, false, TsDisabledGlyphKind{dgBlended}, Red},
        {"blend 50: half seen", &keyed, true, 50, false, TsDisabledGlyphKind{dgBlended}, HalfRed},
        {"disabled, no kind: as it is", &keyed, false, 0, false, TsDisabledGlyphKind{}, Red},
        {"disabled, blended", &keyed, false, 0, false, TsDisabledGlyphKind{dgBlended}, HalfRed},
        {"disabled, grayed", &keyed, false, 0, false, TsDisabledGlyphKind{dgGrayed}, Grey},
        {"disabled, grayed and blended", &keyed, false, 0, false, TsDisabledGlyphKind{dgGrayed, dgBlended},
         HalfGrey},
        {"alpha glyph grayed", &alpha, true, 0, true, TsDisabledGlyphKind{dgBlended}, Grey},
        {"alpha glyph, disabled, blended", &alpha, false, 0, false, TsDisabledGlyphKind{dgBlended}, HalfRed},
    };
    for (const Case& c : cases) {
        button->SetGlyph(c.glyph);
        button->SetBlend(c.blend);
        button->SetGrayed(c.grayed);
        button->SetDisabledGlyphKind(c.kind);
        button->SetEnabled(c.enabled);
        const TRect g = button->GlyphRect();
        const WindowPicture picture = PictureOf(button);
        // The face just left of the glyph is what a see-through glyph shows.
        const std::uint32_t face = picture.At(g.Left - 1, g.Top + 8), p = picture.At(g.Left + 8, g.Top + 8);
        // Grey is the mean of the channels: red turns to 0x555555.
        const std::uint32_t ink = c.look == Red || c.look == HalfRed ? 0xFF0000u : 0x555555u;
        const std::uint32_t expected = c.look == HalfRed || c.look == HalfGrey ? half(ink, face) : ink;
        EXPECT_TRUE(alike(expected, p)) << c.what << std::hex << ": " << p << " for " << expected;
    }
}

TEST_F(SkinSpeedButton, BlendIsKeptWithinAPercent)
{
    const std::pair<int, int> cases[] = {{-5, 0}, {150, 100}, {40, 40}};
    for (auto [given, kept] : cases) {
        button->SetBlend(given);
        EXPECT_EQ(kept, button->Blend()) << given;
    }
}

TEST_F(SkinSpeedButton, TheDropDownPartOpensTheMenuAndTheRestClicks)
{
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Пункт");
    menu->Items()->Add(item);
    MenuWatch watch;
    menu->OnPopup = TNotifyEvent(&watch, &MenuWatch::Popped);
    button->SetDropdownMenu(menu);
    button->SetButtonStyle(tbsDropDown);
    EXPECT_EQ(90 + 16, button->Width()) << "the arrow part widens the button";
    button->OnClick = TNotifyEvent(&watch, &MenuWatch::Clicked);
    const int y = button->Top() + 10;
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button->Left() + 10, y));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(button->Left() + 10, y));
    EXPECT_EQ(1, watch.clicks) << "the left part is an ordinary button";
    EXPECT_EQ(0, watch.popups);
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button->Left() + button->Width() - 5, y));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(button->Left() + button->Width() - 5, y));
    EXPECT_EQ(1, watch.popups) << "the arrow part opens the menu";
    EXPECT_EQ(menu->PopupComponent(), button);
    EXPECT_FALSE(button->MenuShowing()) << "closed again";
    EXPECT_EQ(1, watch.clicks);
    button->SetButtonStyle(tbsButton);
    EXPECT_EQ(90, button->Width());
    menu->Free();
    EXPECT_EQ(nullptr, button->DropdownMenu()) << "a freed menu is let go";
}

TEST_F(SkinSpeedButton, EveryStateIsPaintedFromItsSection)
{
    const WindowPicture plain = PictureOf(button);
    Skin();
    ASSERT_TRUE(button->SkinData()->IsSkinned(true));
    auto list = FramesList(form);
    button->SetImages(list.get());
    button->SetImageIndex(0);
    button->SetNumGlyphs(3);
    struct Case {
        const char* name;
        void (*enter)(SkinSpeedButton*, TsSpeedButton*);
        std::uint32_t glyph; // the image's frame shown
    } cases[] = {
        {"speedbutton-normal", [](SkinSpeedButton*, TsSpeedButton*) {}, 0xFF0000},
        {"speedbutton-hot", [](SkinSpeedButton* t, TsSpeedButton* b) { t->MouseTo(b->Left() + 5, b->Top() + 5); },
         0x00FF00},
        {"speedbutton-pressed",
         [](SkinSpeedButton* t, TsSpeedButton* b) {
             t->MouseTo(b->Left() + 5, b->Top() + 5);
             SendMessageA(static_cast<TForm*>(b->Parent())->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                          MAKELPARAM(b->Left() + 5, b->Top() + 5));
         },
         0x0000FF},
        {"speedbutton-disabled", [](SkinSpeedButton*, TsSpeedButton* b) { b->SetEnabled(false); }, 0},
    };
    for (const Case& c : cases) {
        c.enter(this, button);
        const WindowPicture picture = PictureOf(button);
        EXPECT_FALSE(plain == picture) << c.name;
        const String failure = CompareWithGolden(picture, c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        if (c.glyph) {
            const TRect g = button->GlyphRect();
            EXPECT_EQ(c.glyph, picture.At(g.Left + 8, g.Top + 8)) << c.name << ": the frame of the state";
        }
        SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 150));
        MouseTo(300, 150);
        button->SetEnabled(true);
    }
}

TEST_F(SkinSpeedButton, ASkinnedGlyphBitmapShowsTheFrameOfTheStateAndItsBlend)
{
    Skin();
    ASSERT_TRUE(button->SkinData()->IsSkinned(true));
    // Three 16 x 16 frames with alpha: red, green, blue.
    TBitmap strip;
    strip.SetPixelFormat(pf32bit);
    strip.SetSize(48, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
            static_cast<std::uint32_t*>(strip.ScanLine(y))[x] = x < 16 ? 0xFFFF0000 : x < 32 ? 0xFF00FF00 : 0xFF0000FF;
    const TPoint spot{8, 8}; // inside the glyph
    const auto behind = [&] {
        const TRect g = button->GlyphRect();
        return PictureOf(button).At(g.Left + spot.X, g.Top + spot.Y);
    };
    const auto mix = [](std::uint32_t a, std::uint32_t b, int percentOfA) {
        std::uint32_t out = 0;
        for (int c = 0; c < 24; c += 8)
            out |= ((((a >> c) & 0xFF) * percentOfA + ((b >> c) & 0xFF) * (100 - percentOfA)) / 100) << c;
        return out;
    };
    struct Case {
        const char* what;
        bool hot;
        int blend;
        std::uint32_t colour;
        int coverage;
    } cases[] = {
        {"normal: the first frame", false, 0, 0xFF0000, 100},
        {"hot: the second frame", true, 0, 0x00FF00, 100},
        {"normal with blend 50: half seen", false, 50, 0xFF0000, 50},
        {"hot: the blend is for the normal state only", true, 50, 0x00FF00, 100},
    };
    button->SetGlyph(&strip);
    button->SetNumGlyphs(3);
    for (const Case& c : cases) {
        // A glyph blended away entirely shows what lies behind it.
        button->SetBlend(100);
        const std::uint32_t background = behind();
        button->SetBlend(c.blend);
        if (c.hot)
            MouseTo(button->Left() + 2, button->Top() + 2);
        const TRect g = button->GlyphRect();
        const std::uint32_t seen = PictureOf(button).At(g.Left + spot.X, g.Top + spot.Y);
        const std::uint32_t expected = mix(c.colour, background, c.coverage);
        for (int ch = 0; ch < 24; ch += 8)
            EXPECT_NEAR(int((seen >> ch) & 0xFF), int((expected >> ch) & 0xFF), 3)
                << c.what << std::hex << ": " << seen << " for " << expected;
        MouseTo(300, 150);
    }
}

TEST_F(SkinSpeedButton, RemovingTheSkinGivesBackThePlatformLook)
{
    const WindowPicture plain = PictureOf(button);
    Skin();
    EXPECT_FALSE(plain == PictureOf(button));
    skin.Manager()->DeactivateSkin();
    EXPECT_TRUE(plain == PictureOf(button));
}

TEST_F(SkinSpeedButton, AHotChangeIsAnimatedToItsEndAndStopsWithTheButton)
{
    Skin(true);
    button->SetAnimatEvents(TvxAnimatEvents{aeMouseEnter, aeMouseLeave});
    const WindowPicture normal = PictureOf(button);
    MouseTo(button->Left() + 5, button->Top() + 5);
    EXPECT_TRUE(button->AnimationRunning());
    EXPECT_TRUE(driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000));
    EXPECT_FALSE(normal == PictureOf(button)) << "in the hot look";
    MouseTo(300, 150);
    EXPECT_TRUE(button->AnimationRunning()) << "leaving animates back";
    button->Free();
    EXPECT_EQ(0, LiveFadeTimers) << "the animation went with the button";
    Application->ProcessMessages();
}

// Press and release fade from the look the button had. A release while
// the press's fade runs stops it and shows the pressed look whole, and
// the release's fade starts from there: its first frame is nearly the
// pressed look, where the press's remaining steps taken over would start
// it halfway.
TEST_F(SkinSpeedButton, PressAndReleaseFadeAndAReleaseStartsItsFadeFromThePressedLook)
{
    SkinWithSlowFades();
    button->SetAnimatEvents(TvxAnimatEvents{});
    MouseTo(button->Left() + 5, button->Top() + 5);
    const WindowPicture hot = PictureOf(button);
    Press();
    const WindowPicture pressed = PictureOf(button);
    Release();
    const long long apart = Distance(hot, pressed);
    ASSERT_GT(apart, 0);

    button->SetAnimatEvents(TvxAnimatEvents{aeMouseDown, aeMouseUp});
    PictureOf(button);
    Press();
    ASSERT_TRUE(button->AnimationRunning());
    const WindowPicture pressing = PictureOf(button);
    EXPECT_GT(Distance(pressing, pressed), apart / 2) << "the press starts from the hot look";
    Release();
    ASSERT_TRUE(button->AnimationRunning()) << "the release fades too";
    EXPECT_LT(Distance(PictureOf(button), pressed), apart / 5);
    driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000);
}

// A button of a group that may be all up, clicked up again, fades from its
// down look too.
TEST_F(SkinSpeedButton, AGroupButtonClickedUpFadesFromItsDownLook)
{
    SkinWithSlowFades();
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetAnimatEvents(TvxAnimatEvents{});
    MouseTo(button->Left() + 5, button->Top() + 5);
    const WindowPicture hot = PictureOf(button);
    Click();
    ASSERT_TRUE(button->Down());
    const WindowPicture down = PictureOf(button);
    Click();
    ASSERT_FALSE(button->Down());
    const long long apart = Distance(hot, down);
    ASSERT_GT(apart, 0);

    button->SetAnimatEvents(TvxAnimatEvents{aeMouseDown, aeMouseUp});
    Click();
    driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000);
    PictureOf(button);
    Click();
    ASSERT_FALSE(button->Down());
    ASSERT_TRUE(button->AnimationRunning());
    EXPECT_LT(Distance(PictureOf(button), down), apart / 5);
    driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000);
}

// A button of a group clicked down fades from its pressed look into its
// down look: the group's notice of its going down does not repaint it in
// the down look first. (An image of four frames in colours of their own,
// the third pressed, the fourth down.)
TEST_F(SkinSpeedButton, AGroupButtonClickedDownFadesFromItsPressedLook)
{
    SkinWithSlowFades();
    TImageList list(form);
    list.SetWidth(64);
    list.SetHeight(16);
    TBitmap strip;
    strip.SetPixelFormat(pf32bit);
    strip.SetSize(64, 16);
    const std::uint32_t frames[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            static_cast<std::uint32_t*>(strip.ScanLine(y))[x] = frames[x / 16];
    list.Add(&strip);
    button->SetImages(&list);
    button->SetImageIndex(0);
    button->SetNumGlyphs(4);
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetAnimatEvents(TvxAnimatEvents{});
    MouseTo(button->Left() + 5, button->Top() + 5);
    Press();
    const WindowPicture pressed = PictureOf(button);
    Release();
    ASSERT_TRUE(button->Down());
    const WindowPicture down = PictureOf(button);
    Press();
    Release();
    ASSERT_FALSE(button->Down());
    const long long apart = Distance(pressed, down);
    ASSERT_GT(apart, 0) << "the pressed and the down frame differ";

    button->SetAnimatEvents(TvxAnimatEvents{aeMouseDown, aeMouseUp});
    PictureOf(button);
    Press();
    Release();
    ASSERT_TRUE(button->Down());
    ASSERT_TRUE(button->AnimationRunning());
    EXPECT_LT(Distance(PictureOf(button), pressed), apart / 5);
    driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000);
    button->SetImages(nullptr);
}

// A disabled button of a group that code sets down shows it with the next
// painting, though no release of its own follows.
TEST_F(SkinSpeedButton, ADisabledGroupButtonSetDownShowsIt)
{
    Skin();
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    button->SetEnabled(false);
    auto onScreen = [&] {
        Application->ProcessMessages();
        HDC dc = GetDC(form->Handle());
        WindowPicture picture = PictureFromDC(dc, button->Left(), button->Top(), button->Width(), button->Height());
        ReleaseDC(form->Handle(), dc);
        return picture;
    };
    const WindowPicture up = PictureOf(button);
    button->SetDown(true);
    const WindowPicture shown = onScreen();
    const WindowPicture down = PictureOf(button); // painted anew whatever was asked
    ASSERT_FALSE(up == down) << "the down look differs";
    EXPECT_TRUE(shown == down);
}

// A flat drop-down button without a skin: under the mouse, its arrow part
// is filled with the button face, unless the button is transparent.
TEST_F(SkinSpeedButton, AHotFlatArrowPartIsFilledUnlessTransparent)
{
    form->SetColor(static_cast<TColor>(RGB(0, 128, 0)));
    button->SetFlat(true);
    button->SetButtonStyle(tbsDropDown);
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        button->SetTransparent(transparent);
        MouseTo(button->Left() + 5, button->Top() + 5);
        const WindowPicture picture = PictureOf(button);
        const std::uint32_t inside = picture.At(button->Width() - 14, 3);
        const TColor expected = transparent ? form->Color() : clBtnFace;
        const COLORREF rgb = static_cast<COLORREF>(ColorToRGB(expected));
        EXPECT_EQ(inside, (std::uint32_t{GetRValue(rgb)} << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb));
        MouseTo(300, 150);
    }
}

// A hot change over a picture still waiting for its rebuild does not fade
// from that stale picture: the button is painted anew at once.
TEST_F(SkinSpeedButton, AStaleCacheIsRepaintedRatherThanAnimated)
{
    Skin(true);
    button->SetAnimatEvents(TvxAnimatEvents{aeMouseEnter, aeMouseLeave});
    PictureOf(button);
    button->SkinData()->BackgroundChanged = true;
    MouseTo(button->Left() + 5, button->Top() + 5);
    EXPECT_FALSE(button->AnimationRunning());
    EXPECT_FALSE(button->SkinData()->BackgroundChanged) << "painted anew at once";
    MouseTo(300, 150);
    EXPECT_TRUE(button->AnimationRunning()) << "a clean picture still fades";
    button->Free();
    Application->ProcessMessages();
}

// A button whose repaint waited for its busy parent is let go, and painted,
// by the parent's notice that its update is over.
TEST_F(SkinSpeedButton, TheParentsNoticeReleasesAButtonHeldBackByIt)
{
    Skin();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    button->SkinData()->SetUpdating(true);
    button->SkinData()->BackgroundChanged = true;
    SendSkinCommandTo(button, SKC_PARENTUPDATED, 0);
    EXPECT_FALSE(button->SkinData()->UpdatingNow) << "released";
    EXPECT_FALSE(button->SkinData()->BackgroundChanged) << "painted anew at once";
}

// The skin's repaint notice paints the button anew from the skin, not the
// picture it had.
TEST_F(SkinSpeedButton, TheRepaintNoticeRebuildsItsPicture)
{
    Skin();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    Application->ProcessMessages();
    struct Count {
        int painted = 0;
        void Painted(TObject*, TBitmap*) { ++painted; }
    } count;
    button->OnPaint = TBmpPaintEvent(&count, &Count::Painted);
    SendSkinCommandTo(button, SKC_REPAINT, 0);
    EXPECT_EQ(1, count.painted);
    EXPECT_FALSE(button->SkinData()->BackgroundChanged);
}

// A hue shift recolours the button's main part; the drop-down arrow part
// keeps the skin's own colours.
TEST_F(SkinSpeedButton, HueAndSaturationLeaveTheArrowPartAlone)
{
    Skin();
    button->SetButtonStyle(tbsDropDown);
    for (const bool overBorder : {true, false}) {
        button->SetDrawOverBorder(overBorder);
        button->SkinData()->SetHUEOffset(0);
        button->SkinData()->SetSaturation(0);
        const WindowPicture plain = PictureOf(button);
        button->SkinData()->SetHUEOffset(120);
        button->SkinData()->SetSaturation(-50);
        button->SkinData()->BackgroundChanged = true;
        const WindowPicture shifted = PictureOf(button);
        const int arrowLeft = button->Width() - button->ArrowWidth();
        int mainChanged = 0, arrowChanged = 0;
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                (x < arrowLeft ? mainChanged : arrowChanged) += plain.At(x, y) != shifted.At(x, y);
        EXPECT_GT(mainChanged, plain.height * arrowLeft / 4) << overBorder;
        EXPECT_EQ(0, arrowChanged) << overBorder;
    }
}

namespace {

// Inside the menu's loop, once its items are drawn: what the press left.
struct MenuStep {
    TsSpeedButton* button = nullptr;
    TWndMethod saved;
    int shownNotices = 0;
    bool hintsWhilePressed = true;
    bool hintsInMenu = false;
    TControl* buttonInMenu = reinterpret_cast<TControl*>(1);
    void Spy(TMessage& m)
    {
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == kSpeedButtonMenuShown)
            ++shownNotices;
        saved(m);
    }
    void Popped(TObject*)
    {
        hintsWhilePressed = Application->ShowHint();
        static MenuStep* current;
        current = this;
        SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            current->hintsInMenu = Application->ShowHint();
            current->buttonInMenu = MenuSpeedButton;
            EndMenu();
        });
    }
};

} // namespace

// Pressed, the drop-down button switches the application's hints off and
// opens its menu skinned; the menu's first drawn item gives the hints back
// and tells the button that its menu shows.
TEST_F(SkinSpeedButton, ItsSkinnedMenuTellsItWhenItShows)
{
    Skin();
    auto* menu = new TPopupMenu(form);
    for (const char* caption : {"Открыть", "Сохранить"}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    MenuStep step;
    step.button = button;
    step.saved = button->WindowProc();
    button->SetWindowProc(TWndMethod(&step, &MenuStep::Spy));
    menu->OnPopup = TNotifyEvent(&step, &MenuStep::Popped);
    button->SetDropdownMenu(menu);
    button->SetButtonStyle(tbsDropDown);
    ASSERT_TRUE(Application->ShowHint());
    const int y = button->Top() + 10, x = button->Left() + button->Width() - 5;
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    button->SetWindowProc(step.saved);
    EXPECT_FALSE(step.hintsWhilePressed) << "no hints while the button is pressed";
    EXPECT_TRUE(step.hintsInMenu) << "the drawn menu gave the hints back";
    EXPECT_EQ(nullptr, step.buttonInMenu);
    EXPECT_EQ(1, step.shownNotices) << "told once, by the first item drawn";
    EXPECT_TRUE(Application->ShowHint());
    EXPECT_EQ(nullptr, MenuSpeedButton);
    menu->Free();
}

// The image list taken away, by the program or by freeing it: the glyph
// goes from the picture at once, not with the next change of state.
TEST_F(SkinSpeedButton, AnImageListTakenAwayTakesItsGlyphWithIt)
{
    Skin();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    const WindowPicture plain = PictureOf(button);
    struct Case {
        const char* what;
        bool freed;
    } cases[] = {{"set to none", false}, {"the list freed", true}};
    for (const Case& c : cases) {
        auto list = FramesList(form);
        button->SetImages(list.get());
        button->SetImageIndex(0);
        ASSERT_FALSE(plain == PictureOf(button)) << c.what << ": the glyph shows";
        if (c.freed)
            list.reset();
        else
            button->SetImages(nullptr);
        EXPECT_EQ(nullptr, button->Images()) << c.what;
        EXPECT_TRUE(plain == PictureOf(button)) << c.what;
        button->SetImageIndex(-1);
    }
}

// While the link is being updated, the glyph's settings wait for its end;
// the other settings show at once.
TEST_F(SkinSpeedButton, OnlyTheGlyphsSettingsWaitForAnUpdate)
{
    Skin();
    auto list = FramesList(form);
    button->SetImages(list.get());
    button->SetImageIndex(0);
    button->SetBounds(20, 20, 140, 26);
    struct Case {
        const char* what;
        void (*change)(TsSpeedButton*);
        void (*undo)(TsSpeedButton*);
        bool shown;
    } cases[] = {
        {"Alignment", [](TsSpeedButton* b) { b->SetAlignment(taLeftJustify); },
         [](TsSpeedButton* b) { b->SetAlignment(taCenter); }, true},
        {"TextOffset", [](TsSpeedButton* b) { b->SetTextOffset(8); }, [](TsSpeedButton* b) { b->SetTextOffset(0); },
         true},
        {"ShowCaption", [](TsSpeedButton* b) { b->SetShowCaption(false); },
         [](TsSpeedButton* b) { b->SetShowCaption(true); }, true},
        {"Blend", [](TsSpeedButton* b) { b->SetBlend(60); }, [](TsSpeedButton* b) { b->SetBlend(0); }, false},
        {"Grayed", [](TsSpeedButton* b) { b->SetGrayed(true); }, [](TsSpeedButton* b) { b->SetGrayed(false); },
         false},
        {"ImageIndex", [](TsSpeedButton* b) { b->SetImageIndex(-1); }, [](TsSpeedButton* b) { b->SetImageIndex(0); },
         false},
    };
    for (const Case& c : cases) {
        const WindowPicture before = PictureOf(button);
        button->SkinData()->BeginUpdate();
        c.change(button);
        EXPECT_EQ(c.shown, !(before == PictureOf(button))) << c.what;
        button->SkinData()->EndUpdate(true);
        EXPECT_FALSE(before == PictureOf(button)) << c.what << ": shown after the update";
        c.undo(button);
    }
}

// A glyph given while the button is still being made marks nothing: the
// first painting comes after.
TEST_F(SkinSpeedButton, AGlyphGivenWhileTheButtonIsMadeWaitsForItsFirstPainting)
{
    Skin();
    PictureOf(button);
    ASSERT_FALSE(button->SkinData()->BackgroundChanged);
    TBitmap glyph;
    glyph.SetSize(16, 16);
    TControlState creating = button->ControlState();
    creating.Include(csCreating);
    button->SetControlState(creating);
    button->SetGlyph(&glyph);
    EXPECT_FALSE(button->SkinData()->BackgroundChanged);
    creating.Exclude(csCreating);
    button->SetControlState(creating);
}

// The skin's question about the update state is answered only by a
// skinned button ready to paint; one still being made leaves it to the
// class library.
TEST_F(SkinSpeedButton, OnlyASkinnedReadyButtonAnswersTheUpdateQuestion)
{
    struct Case {
        const char* what;
        bool skinned;
        bool creating;
        NativeInt answer;
    } cases[] = {{"unskinned", false, false, 0}, {"skinned, being made", true, true, 0}, {"skinned", true, false, 1}};
    for (const Case& c : cases) {
        if (c.skinned && !skin.Manager())
            Skin();
        ASSERT_EQ(c.skinned, button->SkinData()->IsSkinned()) << c.what;
        TControlState state = button->ControlState();
        if (c.creating)
            state.Include(csCreating);
        button->SetControlState(state);
        button->SkinData()->SetUpdating(true);
        EXPECT_EQ(c.answer, QuerySkinCommand(button, SKC_ISUPDATING)) << c.what;
        button->SkinData()->SetUpdating(false);
        state.Exclude(csCreating);
        button->SetControlState(state);
    }
}

// An action takes the images of its list, or none when its list has none:
// the button's former images do not stay beside the action's index.
TEST_F(SkinSpeedButton, AnActionGivesTheImagesOfItsListOrNone)
{
    auto own = FramesList(form);
    auto* listed = New<TImageList>(form);
    for (const bool listHasImages : {true, false}) {
        button->SetImages(own.get());
        auto* actions = New<TActionList>(form);
        if (listHasImages)
            actions->SetImages(listed);
        auto* action = New<TAction>(form);
        action->SetActionList(actions);
        action->SetImageIndex(0);
        button->SetAction(action);
        EXPECT_EQ(listHasImages ? listed : nullptr, button->Images()) << listHasImages;
        button->SetAction(nullptr);
        action->Free();
        actions->Free();
    }
}
