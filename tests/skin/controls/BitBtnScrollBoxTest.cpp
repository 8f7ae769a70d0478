/*
 * Exercises a bitmap button and a scroll box on real windows, with a skin applied, with none, and
 * after one has been taken away. The button tests share a fixture that builds a form around one
 * button, while each scroll box test builds its own form and frees it at the end. Looks are judged
 * by comparing captured pixels, and behaviour by sending window messages and reading back the
 * control's state. Waiting messages have to be handled between a change and the check that depends
 * on it, which is why the tests pump messages between steps. Two small helper controls stand in
 * for a busy parent and for a focused wheel receiver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "tests/skin/controls/DemoSkinSession.h"
#include "tests/skin/engine/MouseInput.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/skin/engine/KeyedImageList.h"

#include <commctrl.h>

namespace {

// A scroll bar's range, page and place, as the system keeps them.
std::tuple<int, int, UINT, int> ScrollState(HWND window, int bar)
{
    // The size must be filled in before the call, or the system rejects the structure. If the
    // window has no such bar the zeroed fields come back as they are, so the result is (0, 0, 0,
    // 0). The four values are returned as a tuple so that two states compare with one EXPECT_EQ.
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, bar, &info);
    return std::tuple(info.nMin, info.nMax, info.nPage, info.nPos);
}

// Holds a shown form with the button under test and an edit that takes the focus. Everything is
// built anew for each test, so changes to the button don't leak into the next one.
class BitBtnTest : public testing::Test {
protected:
    // The form is shown before the focus is set, because a control on a hidden form can't take it.
    // The messages are handled last, so that the focus change and the first paint are over when
    // the test body starts.
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 200);
        button = New<TsBitBtn>(form);
        button->SetParent(form);
        button->SetBounds(10, 10, 90, 30);
        button->SetCaption("Создать");
        // The focus on a control that is no button: the button is neither
        // hot nor shown as the default one unless it is the default.
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(150, 10, 80, 21);
        form->Show();
        SetForegroundWindow(form->Handle());
        edit->SetFocus();
        Application->ProcessMessages();
    }
    // The form owns the button and the edit, so freeing it frees them too; a test must not free
    // the fixture's button itself.
    void TearDown() override { form->Free(); }

    // What the button draws unskinned for an owner-draw state.
    WindowPicture Draw(bool pressed, bool disabled)
    {
        // Paints into a memory bitmap instead of the screen, so pressed and disabled looks can be
        // drawn without changing the button itself. The state comes only from the flags in the
        // request; the size is the button's current one.
        const int w = button->Width(), h = button->Height();
        BITMAPINFO info{};
        // The negative height makes the rows run top to bottom, so pixel (x, y) lies at index y *
        // w + x. At 32 bits a row needs no padding, which lets the copy below take w * h values in
        // one go.
        info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bmp);
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.hwndItem = button->Handle();
        di.hDC = dc;
        di.rcItem = {0, 0, w, h};
        di.itemState = (pressed ? ODS_SELECTED : 0) | (disabled ? ODS_DISABLED : 0);
        // CN_DRAWITEM is the form of WM_DRAWITEM that a parent reflects to its control. Sending it
        // directly skips the parent and makes the button draw into the given device context before
        // the call returns.
        button->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
        // GDI may still hold drawing calls in its batch; they must be carried out before the
        // bitmap's memory is read directly.
        GdiFlush();
        WindowPicture p;
        p.width = w;
        p.height = h;
        const auto* px = static_cast<const std::uint32_t*>(bits);
        p.pixels.assign(px, px + static_cast<std::size_t>(w) * h);
        // The pixels were copied first because their memory belongs to the bitmap and goes with
        // it. The bitmap has to be selected out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        return p;
    }

    TForm* form = nullptr;
    TsBitBtn* button = nullptr;
};

// Turns a colour into the 0xRRGGBB order of the captured pixels. ColorToRGB first resolves system
// colours such as clBtnFace; a COLORREF keeps red in its lowest byte, so red 0x0000FF becomes
// 0xFF0000 here.
std::uint32_t Rgb(TColor c)
{
    const COLORREF r = ColorToRGB(c);
    return (GetRValue(r) << 16) | (GetGValue(r) << 8) | GetBValue(r);
}

TEST_F(BitBtnTest, UnskinnedItDrawsItselfAsTheClassicButton)
{
    // The button type is a number kept in the low bits of the style, not a single flag, so it is
    // masked out and compared as a whole.
    EXPECT_EQ(GetWindowLongPtrA(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    const WindowPicture normal = Draw(false, false);
    const WindowPicture pressed = Draw(true, false);
    const WindowPicture disabled = Draw(false, true);
    // Pressed: a shadow frame around the face.
    EXPECT_EQ(pressed.At(0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(pressed.At(5, 5), Rgb(clBtnFace));
    EXPECT_NE(normal.At(0, 0), Rgb(clBtnShadow)) << "raised, not framed in shadow";
    // The caption moves by one pixel down-right when pressed.
    auto inkRows = [](const WindowPicture& p, std::uint32_t ink) {
        // Finds the topmost row holding a pixel of the given colour, or -1 when there is none.
        // Three columns at each side are skipped to keep the side edges of the frame out of the
        // search. The break leaves only the inner loop; the outer one stops because first is no
        // longer negative.
        int first = -1;
        for (int y = 0; y < p.height && first < 0; ++y)
            for (int x = 3; x < p.width - 3; ++x)
                if (p.At(x, y) == ink) {
                    first = y;
                    break;
                }
        return first;
    };
    const int up = inkRows(normal, Rgb(clBtnText)), down = inkRows(pressed, Rgb(clBtnText));
    // Without a caption found, up would be -1 and the comparison below would say nothing about a
    // shift.
    ASSERT_GE(up, 0);
    EXPECT_EQ(down, up + 1);
    // Disabled: embossed in highlight and shadow.
    EXPECT_GE(inkRows(disabled, Rgb(clBtnHighlight)), 0);
    EXPECT_GE(inkRows(disabled, Rgb(clBtnShadow)), 0);
}

TEST_F(BitBtnTest, StatesFollowDownTheDefaultFlagAndThePlatformsPress)
{
    EXPECT_EQ(button->CurrentState(), 0);
    button->SetDefault(true);
    EXPECT_EQ(button->CurrentState(), 3);
    EXPECT_EQ(GetWindowLongPtrA(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW)
        << "the default flag keeps the button drawn by itself";
    // BM_SETSTATE shows the button as pressed without clicking it. The default flag is still set
    // here, so the step from 3 to 2 also shows that pressed wins over default.
    SendMessageA(button->Handle(), BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(button->CurrentState(), 2);
    SendMessageA(button->Handle(), BM_SETSTATE, FALSE, 0);
    // Measured after the press is let go, since a pressed button moves its glyph and would give a
    // shifted starting point.
    const TRect up = button->CalcBitBtnGlyphRect();
    button->SetDown(true);
    EXPECT_EQ(button->CurrentState(), 2);
    EXPECT_EQ(button->CalcBitBtnGlyphRect().Left, up.Left + 1);
    EXPECT_EQ(button->CalcBitBtnGlyphRect().Top, up.Top + 1);
}

TEST_F(BitBtnTest, ASkinnedGlyphShowsWhatLiesBehindItsClearPixelsAndIsHalfSeenWhenDisabled)
{
    // A 16 x 16 image: an opaque square of its colour at (4, 4)-(12, 12),
    // clear around it.
    constexpr std::uint32_t square = 0x0060C8;
    TImageList list(nullptr);
    TBitmap image;
    // With 32 bits a pixel, a scan line can be written as an array of 32-bit values whose top byte
    // is the opacity: 0xFF inside the square, 0 around it.
    image.SetPixelFormat(pf32bit);
    image.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<std::uint32_t*>(image.ScanLine(y))[x] =
                x >= 4 && x < 12 && y >= 4 && y < 12 ? 0xFF000000 | square : 0;
    list.Add(&image);
    DemoSkinSession skin("xmlt-bitbtn-glyph");
    skin.Apply();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    button->SetImages(&list);
    button->SetImageIndex(0);
    for (const bool enabled : {true, false}) {
        button->SetEnabled(enabled);
        const WindowPicture p = CapturePicture(button->Handle(), false);
        const TRect g = button->CalcBitBtnGlyphRect();
        // The section's face runs top to bottom: beside the square, in its
        // row, is what lies behind the glyph.
        const std::uint32_t seen = p.At(g.Left + 8, g.Top + 8), behind = p.At(g.Left + 1, g.Top + 8);
        EXPECT_EQ(behind, p.At(g.Left - 1, g.Top + 8)) << "the clear pixels show the face";
        // Disabled, the glyph and the button are blended with what lies
        // behind: the glyph's colour lies between its own and the face's.
        for (int c = 0; c < 24; c += 8) {
            // The shifts 0, 8 and 16 pick blue, green and red. The square's blue is 0xC8, or 200;
            // over a face with blue 240, a disabled glyph may show anything from 198 to 242, while
            // an enabled one must stay within 2 of 200.
            const int s = (square >> c) & 0xFF, b = (behind >> c) & 0xFF, v = (seen >> c) & 0xFF;
            if (enabled) {
                EXPECT_NEAR(v, s, 2) << "enabled: the image";
            } else {
                EXPECT_GE(v, std::min(s, b) - 2) << "disabled: blended";
                EXPECT_LE(v, std::max(s, b) + 2) << "disabled: blended";
            }
        }
        // The range above includes the glyph's own colour, so a glyph drawn without any blending
        // would pass it; this rules that out.
        if (!enabled) {
            EXPECT_NE(square, seen) << "disabled: not the image as it is";
        }
    }
    // The image list is a local and is destroyed when the test body ends, before TearDown frees
    // the button. The button must let go of it first.
    button->SetImages(nullptr);
}

TEST_F(BitBtnTest, ASkinnedButtonShowsEveryChangeOfItsLookAndAPlainRepaintAgain)
{
    DemoSkinSession skin("xmlt-bitbtn-look");
    skin.Apply();
    ASSERT_TRUE(button->SkinData()->IsSkinned());
    // One change of the look, with a name for the failure message. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*change)(TsBitBtn*);
    } cases[] = {
        {"caption", [](TsBitBtn* b) { b->SetCaption("Удалить"); }},
        {"disabled", [](TsBitBtn* b) { b->SetEnabled(false); }},
        {"held down", [](TsBitBtn* b) { b->SetDown(true); }},
        {"font", [](TsBitBtn* b) { b->Font()->SetSize(14); }},
        {"width", [](TsBitBtn* b) { b->SetWidth(120); }},
        {"caption hidden", [](TsBitBtn* b) { b->SetShowCaption(false); }},
    };
    // Each case starts from new buttons, so the changes don't pile up and a failure points at one
    // change alone.
    for (const Case& c : cases) {
        auto* changed = New<TsBitBtn>(form);
        changed->SetParent(form);
        changed->SetBounds(10, 60, 90, 30);
        changed->SetCaption("Создать");
        const WindowPicture before = CapturePicture(changed->Handle(), false);
        // Two captures of an untouched button must agree; otherwise the difference looked for
        // after the change could come from unsteady painting.
        EXPECT_TRUE(before == CapturePicture(changed->Handle(), false)) << c.what << ": a plain repaint";
        c.change(changed);
        // The same look made at once on a new button.
        auto* fresh = New<TsBitBtn>(form);
        fresh->SetParent(form);
        fresh->SetBounds(10, 110, 90, 30);
        fresh->SetCaption("Создать");
        c.change(fresh);
        const WindowPicture after = CapturePicture(changed->Handle(), false);
        EXPECT_FALSE(before == after) << c.what << ": the change shows";
        EXPECT_TRUE(after == CapturePicture(fresh->Handle(), false)) << c.what;
        // Both are freed here because the next case puts its own buttons in the same two places.
        changed->Free();
        fresh->Free();
    }
}

TEST(ScrollBoxTest, BorderAndWheel)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 120, 100);
    auto* inner = new TButton(box);
    inner->SetParent(box);
    // A child 1000 high in a box 100 high gives the vertical bar enough range to stand at 500 and
    // still move on by two notches.
    inner->SetBounds(0, 0, 80, 1000);
    form->Show();
    EXPECT_TRUE(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    box->SetBorderStyle(TsScrollBoxBorder::bsNone);
    EXPECT_FALSE(GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    box->SetAutoMouseWheel(true);
    const int step = box->VertScrollBar()->Increment();
    // A notch is 120, and a negative turn scrolls down. The place is set back to 500 each time, so
    // with an increment of 8, one notch should give 508 and two should give 516.
    for (int notches : {1, 2}) {
        box->VertScrollBar()->SetPosition(500);
        SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120 * notches), 0);
        EXPECT_EQ(box->VertScrollBar()->Position(), 500 + notches * step) << notches << " notches";
    }
    form->Free();
}

// A wheel turned over the box while another control has the focus, which
// does not use it, reaches the form; its provider hands it to the skinned
// box under the mouse, with the skin applied and without one.
TEST(ScrollBoxTest, AWheelOverTheBoxScrollsItWhileAnotherControlHasTheFocus)
{
    // Handles messages for about the given time rather than once, so that activation and mouse
    // messages which arrive a little later are still dealt with. The short sleep keeps the loop
    // from using the processor fully.
    auto PumpMessagesFor = [](DWORD ms) {
        const DWORD end = GetTickCount() + ms;
        while (GetTickCount() < end) {
            Application->ProcessMessages();
            Sleep(5);
        }
    };
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned" : "without a skin");
        DemoSkinSession skin("xmlt-scrollbox-wheel");
        if (skinned)
            skin.Apply();
        auto* form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 260);
        New<TsSkinProvider>(form);
        auto* box = New<TsScrollBox>(form);
        box->SetParent(form);
        box->SetBounds(10, 10, 160, 140);
        box->SetAutoMouseWheel(true);
        auto* inner = new TButton(box);
        inner->SetParent(box);
        inner->SetBounds(0, 0, 80, 1000);
        auto* focused = new TButton(form);
        focused->SetParent(form);
        focused->SetBounds(200, 10, 100, 30);
        form->Show();
        SetForegroundWindow(form->Handle());
        focused->SetFocus();
        PumpMessagesFor(60);
        // The system may refuse to bring the form to the front, and then the focus isn't where
        // this test needs it, so it stops here.
        ASSERT_EQ(focused->Handle(), GetFocus());
        RECT r{};
        GetWindowRect(box->Handle(), &r);
        MouseInput mouse;
        // In screen coordinates, as the wheel message carries them. The box is 160 wide and the
        // inner button covers its left 80, so 30 in from the right edge is past the button and
        // still short of the vertical scroll bar.
        const TPoint over{r.right - 30, (r.top + r.bottom) / 2}; // beside the inner button
        mouse.MoveTo(over);
        PumpMessagesFor(40);
        // Windows gives the wheel to the focused window (Wine to the one
        // under the mouse): sent there, as Windows sends it.
        SendMessageA(GetFocus(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(over.X, over.Y));
        PumpMessagesFor(40);
        // The box starts at 0, so a place of exactly one increment shows that the wheel reached it
        // and was acted on once, not twice.
        EXPECT_EQ(box->VertScrollBar()->Increment(), box->VertScrollBar()->Position());
        form->Free();
    }
}

// Removing the skin gives the box back its standard frame, scroll bars and
// scrolled place, drawn as before the skin came.
TEST(ScrollBoxTest, RemovingTheSkinRestoresTheStandardBox)
{
    DemoSkinSession skin("xmlt-scrollbox");
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 240);
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 160, 120);
    auto* inner = new TButton(box);
    inner->SetParent(box);
    // Larger than the box both ways, so that both scroll bars are there to be compared.
    inner->SetBounds(0, 0, 400, 1000);
    // The focus outside the box: the button inside keeps one look.
    auto* focused = new TEdit(form);
    focused->SetParent(form);
    focused->SetBounds(200, 10, 60, 21);
    form->Show();
    SetForegroundWindow(form->Handle());
    focused->SetFocus();
    // Scrolled before anything is recorded, so the comparison also covers a place other than the
    // start.
    box->VertScrollBar()->SetPosition(300);
    Application->ProcessMessages();
    const auto vert = ScrollState(box->Handle(), SB_VERT), horz = ScrollState(box->Handle(), SB_HORZ);
    const LONG_PTR style = GetWindowLongPtrA(box->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL | WS_BORDER);
    const LONG_PTR exStyle = GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE;
    const WindowPicture plain = TakePicture(box->Handle(), true);
    // Counts the pixels that differ, or gives -1 when the sizes do. A change of size therefore
    // never counts as equal, since only 0 means the same picture.
    auto Differing = [](const WindowPicture& a, const WindowPicture& b) {
        if (a.width != b.width || a.height != b.height)
            return -1;
        int n = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            n += a.pixels[i] != b.pixels[i];
        return n;
    };

    skin.Apply();
    ASSERT_NE(nullptr, box->Wrapper()) << "the skin paints the scroll bars";
    EXPECT_NE(0, Differing(plain, TakePicture(box->Handle(), true)));

    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();
    EXPECT_EQ(nullptr, box->Wrapper());
    EXPECT_EQ(300, box->VertScrollBar()->Position());
    EXPECT_EQ(vert, ScrollState(box->Handle(), SB_VERT));
    EXPECT_EQ(horz, ScrollState(box->Handle(), SB_HORZ));
    EXPECT_EQ(style, GetWindowLongPtrA(box->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL | WS_BORDER));
    EXPECT_EQ(exStyle, GetWindowLongPtrA(box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(0, Differing(plain, TakePicture(box->Handle(), true))) << "the standard look again";
    form->Free();
}

// The box answers for its children when asked who skins them: the skin's
// coming and going reaches them through it, windowed or not.
TEST(ScrollBoxTest, TheSkinReachesTheControlsInside)
{
    DemoSkinSession skin("xmlt-scrollbox-children");
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 240);
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 160, 120);
    // The speed button has no window of its own and the check box has one, so both kinds of child
    // are covered. The form owns them, but the box is their parent.
    auto* button = New<TsSpeedButton>(form);
    button->SetParent(box);
    button->SetBounds(0, 0, 80, 30);
    auto* check = New<TsCheckBox>(form);
    check->SetParent(box);
    check->SetBounds(0, 40, 80, 20);
    form->Show();
    const struct {
        const char* name;
        TsCommonData* link;
    } inside[] = {{"speed button", button->SkinData()}, {"check box", check->SkinData()}};
    for (const auto& c : inside)
        EXPECT_FALSE(c.link->IsSkinned()) << c.name;
    skin.Apply();
    ASSERT_TRUE(box->SkinData()->IsSkinned());
    for (const auto& c : inside)
        EXPECT_TRUE(c.link->IsSkinned()) << c.name << " hears of the skin";
    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();
    for (const auto& c : inside)
        EXPECT_FALSE(c.link->IsSkinned(true)) << c.name << " hears of its going";
    form->Free();
}

// Once the skin is gone the box is a plain one through and through: window
// styles, client area, scroll state and pixels match a box that never had a
// skin, and the controls inside stay where the scrolled box put them.
TEST(ScrollBoxTest, AfterTheSkinGoesTheBoxMatchesOneNeverSkinned)
{
    DemoSkinSession skin("xmlt-scrollbox-twin");
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(50, 50, 420, 240);
    // Builds the same box with the same contents at a given left edge. The speed button's top of
    // 320 becomes 20 once the box is scrolled by 300, which keeps it in view for the pixel
    // comparison.
    auto makeBox = [&](int left) {
        auto* box = New<TsScrollBox>(form);
        box->SetParent(form);
        box->SetBounds(left, 10, 160, 120);
        auto* panel = new TPanel(box);
        panel->SetParent(box);
        panel->SetBounds(0, 0, 400, 1000);
        auto* button = New<TsSpeedButton>(box);
        button->SetParent(box);
        button->SetBounds(10, 320, 80, 30);
        return std::tuple(box, panel, button);
    };
    auto [box, panel, button] = makeBox(10);
    form->Show();
    box->VertScrollBar()->SetPosition(300);
    Application->ProcessMessages();
    skin.Apply();
    ASSERT_NE(nullptr, box->Wrapper());
    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();

    // Made only after the skin was taken away, so this box never lives under an active one. It is
    // scrolled to the same place as the first.
    auto [twin, twinPanel, twinButton] = makeBox(230);
    Application->ProcessMessages();
    twin->VertScrollBar()->SetPosition(300);
    Application->ProcessMessages();

    EXPECT_EQ(-1, box->SkinData()->SectionIndex);
    EXPECT_EQ(-1, box->SkinData()->BorderMaskIndex);
    const struct {
        const char* what;
        int index;
    } longs[] = {{"style", GWL_STYLE}, {"extended style", GWL_EXSTYLE}};
    for (const auto& c : longs)
        EXPECT_EQ(GetWindowLongPtrA(twin->Handle(), c.index), GetWindowLongPtrA(box->Handle(), c.index)) << c.what;
    RECT client{}, twinClient{};
    GetClientRect(box->Handle(), &client);
    GetClientRect(twin->Handle(), &twinClient);
    EXPECT_TRUE(EqualRect(&client, &twinClient)) << "client area";
    // GetWindowRgn copies into a region that must already exist, and returns ERROR when the window
    // has none set. The region made here stays the test's own and is deleted by it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(ERROR, GetWindowRgn(box->Handle(), region)) << "no window region left";
    DeleteObject(region);
    for (int bar : {SB_VERT, SB_HORZ})
        EXPECT_EQ(ScrollState(twin->Handle(), bar), ScrollState(box->Handle(), bar)) << bar;
    EXPECT_TRUE(CapturePicture(twin->Handle(), true) == CapturePicture(box->Handle(), true)) << "pixels";

    ASSERT_EQ(box, panel->Parent());
    ASSERT_TRUE(panel->HandleAllocated());
    EXPECT_TRUE(IsWindow(panel->Handle()));
    EXPECT_EQ(box->Handle(), GetParent(panel->Handle()));
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    // Bounds are relative to the parent box, so the different left edges of the two boxes, 10 and
    // 230, don't matter.
    EXPECT_EQ(twinPanel->BoundsRect(), panel->BoundsRect());
    EXPECT_EQ(twinButton->BoundsRect(), button->BoundsRect());
    // The panel was placed at 0, and scrolling by 300 moves it up by that much.
    EXPECT_EQ(-300, panel->Top());
    form->Free();
}

} // namespace

namespace {
// A parent that is rebuilding its own image: it answers every question for
// its background with "busy".
class BusyParent : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    bool busy = true;

protected:
    // The answer goes back through the query structure that LParam points to, with Kind set to 3
    // for busy. Returning early keeps the base class from filling in a real background; other
    // messages, and this one once busy is cleared, go on as usual.
    void WndProc(TMessage& m) override
    {
        if (busy && m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_GETBG) {
            reinterpret_cast<TsBackdropQuery*>(m.LParam)->Kind = 3;
            return;
        }
        TCustomControl::WndProc(m);
    }
};
} // namespace

// While its parent is busy a skinned button paints nothing and waits; the
// parent's notice that it is done lets it paint.
TEST_F(BitBtnTest, ASkinnedButtonWaitsForABusyParent)
{
    DemoSkinSession skin("xmlt-bitbtn-busy");
    skin.Apply();
    auto* parent = new BusyParent(form);
    parent->SetParent(form);
    parent->SetBounds(10, 60, 200, 60);
    auto* waiting = New<TsBitBtn>(form);
    waiting->SetParent(parent);
    waiting->SetBounds(10, 10, 90, 30);
    waiting->SetCaption("Ждать");
    Application->ProcessMessages();
    ASSERT_TRUE(waiting->SkinData()->IsSkinned());
    // Marks the button's background as out of date, so the forced repaint has to ask the parent
    // for it and meets the busy answer.
    waiting->SkinData()->BackgroundChanged = true;
    RedrawWindow(waiting->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(waiting->SkinData()->UpdatingNow) << "held back by the busy parent";
    EXPECT_TRUE(waiting->SkinData()->BackgroundChanged) << "nothing painted over a missing background";
    // Cleared before the notice is sent, because the button asks for the background again while
    // handling it. No messages are pumped afterwards, so the checks below expect the painting to
    // be done when the call returns.
    parent->busy = false;
    SendSkinCommandTo(waiting, SKC_PARENTUPDATED, 0);
    EXPECT_FALSE(waiting->SkinData()->UpdatingNow);
    EXPECT_FALSE(waiting->SkinData()->BackgroundChanged) << "painted once the parent is done";
}

namespace {
// A focusable control that keeps the wheel messages it gets.
class WheelRecorder : public TCustomControl {
public:
    explicit WheelRecorder(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    std::vector<std::pair<WPARAM, LPARAM>> wheels;

protected:
    void WndProc(TMessage& m) override
    {
        // Keeps both parameters untouched and in order of arrival, and doesn't pass the message
        // on, so nothing else acts on it.
        if (m.Msg == WM_MOUSEWHEEL) {
            wheels.emplace_back(m.WParam, m.LParam);
            m.Result = 1; // taken
            return;
        }
        TCustomControl::WndProc(m);
    }
};
} // namespace

// The wheel passed to the focused control carries the keys held and the
// mouse's place as they came.
TEST(ScrollBoxTest, TheWheelPassedOnKeepsItsKeysAndPlace)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 200);
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 120, 100);
    box->SetAutoMouseWheel(true);
    auto* focused = new WheelRecorder(form);
    focused->SetParent(form);
    focused->SetBounds(150, 10, 60, 60);
    form->Show();
    form->SetActiveControl(focused);
    Application->ProcessMessages();
    const WPARAM keys = MK_SHIFT | MK_CONTROL;
    const LPARAM place = MAKELPARAM(217, 163);
    // The low word holds the keys and the high word the turn. Shift and Control give 0x000C and
    // -240 as a WORD is 0xFF10, so the whole is 0xFF10000C. The cast stops the sign from spreading
    // beyond the high word.
    SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(-240)), place);
    // Exactly one message may arrive; the assertion also guards the reads of the first element
    // below.
    ASSERT_EQ(1u, focused->wheels.size());
    EXPECT_EQ(MAKEWPARAM(keys, static_cast<WORD>(-240)), focused->wheels[0].first) << "keys and turn";
    EXPECT_EQ(place, focused->wheels[0].second) << "the mouse's place";
    form->Free();
}

// A skinned box shows the part of its cache inside its frame in its client
// area, and an erase with nothing changed shows the cache as it is.
TEST(ScrollBoxTest, ASkinnedBoxShowsItsCacheInsideItsFrameAndKeepsIt)
{
    DemoSkinSession skin("xmlt-scrollbox-cache");
    skin.Apply();
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 240);
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 160, 120);
    form->Show();
    Application->ProcessMessages();
    ASSERT_TRUE(box->SkinData()->IsSkinned());
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    TBitmap* cache = box->SkinData()->CacheBitmap;
    ASSERT_NE(nullptr, cache);
    POINT client{0, 0};
    ClientToScreen(box->Handle(), &client);
    RECT window{};
    GetWindowRect(box->Handle(), &window);
    // The distance from the window's left edge to its client area is the width of the frame. It is
    // used for the top as well.
    const int b = client.x - window.left;
    ASSERT_GT(b, 0) << "a frame";
    // Reads a cache pixel as 0xRRGGBB, to match the captured picture. Both are addressed from the
    // corner of the window, so a client point needs b added in each direction.
    auto cached = [&](int x, int y) {
        const COLORREF c = GetPixel(cache->Canvas()->Handle(), x, y);
        return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    };
    const WindowPicture shown = TakePicture(box->Handle(), true);
    int wrong = 0;
    // Every seventh pixel both ways is enough: 15 rows of 20 points, 300 in all, and all within
    // the client area of the 160 by 120 box.
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 140; x += 7)
            wrong += shown.At(b + x, b + y) != cached(b + x, b + y);
    EXPECT_EQ(0, wrong) << "the client area shows the cache from inside the frame";
    // A mark put into the cache stays on the screen after an erase: the
    // cache was not painted anew.
    HBRUSH mark = CreateSolidBrush(RGB(255, 0, 255));
    // The mark is 20 pixels square and starts 10 inside the frame, so the point checked below, b +
    // 20, is at its middle.
    RECT r{b + 10, b + 10, b + 30, b + 30};
    FillRect(cache->Canvas()->Handle(), &r, mark);
    DeleteObject(mark);
    // TRUE asks for the background to be erased as well, and UpdateWindow has the painting done at
    // once, before the picture is taken.
    InvalidateRect(box->Handle(), nullptr, TRUE);
    UpdateWindow(box->Handle());
    EXPECT_EQ(0xFF00FFu, TakePicture(box->Handle(), true).At(b + 20, b + 20)) << "the cache is kept";
    form->Free();
}
