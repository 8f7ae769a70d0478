// The program's title buttons and the title icon of a skinned form: laid
// out beside the system buttons, hit codes 1000 + index, hot and pressed
// by the frame's mouse messages, their events; and the layered shadow
// window of extended borders following the form (both with layered
// windows and with them hidden).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classlib/controls/HintWindow.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sFormTimers.h"
#include "skin/forms/sSkinMenus.h"
#include "skin/forms/sTitleButtons.h"
#include "skin/forms/vxBorderForm.h"
#include "skin/forms/vxItemAnimation.h"
#include "skin/forms/vxTitleBar.h"
#include "FormFixture.h"
#include "MenuSteps.h"
#include "SystemDialogs.h"

namespace {

struct MouseLog {
    std::vector<String> events;
    void Down(TObject* sender, TMouseButton, TShiftState, int, int)
    {
        events.push_back("down " + static_cast<TsTitleButton*>(sender)->Name());
    }
    void Up(TObject* sender, TMouseButton, TShiftState, int, int)
    {
        events.push_back("up " + static_cast<TsTitleButton*>(sender)->Name());
    }
};

std::unique_ptr<TBitmap> SolidGlyph(TColor colour, int size)
{
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetSize(size, size);
    RECT r{0, 0, size, size};
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colour));
    FillRect(glyph->Canvas()->Handle(), &r, brush);
    DeleteObject(brush);
    SetPixel(glyph->Canvas()->Handle(), 0, size - 1, RGB(255, 255, 255)); // the transparent colour
    return glyph;
}

} // namespace

class TitleButtons : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        pin = provider->TitleButtons()->AddButton();
        pin->SetName("Pin");
        pin->SetGlyph(SolidGlyph(clRed, 10).get());
        pin->OnMouseDown = TMouseEvent(&log, &MouseLog::Down);
        pin->OnMouseUp = TMouseEvent(&log, &MouseLog::Up);
        locked = provider->TitleButtons()->AddButton();
        locked->SetName("Locked");
        locked->SetEnabled(false);
        Redraw();
    }
    void Redraw()
    {
        provider->SkinData()->BackgroundChanged = true;
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(30);
    }
    MouseLog log;
    TsTitleButton* pin = nullptr;
    TsTitleButton* locked = nullptr;
};

TEST_F(TitleButtons, LaidOutLeftOfTheSystemButtonsWithTheirHitCodes)
{
    const TRect& a = pin->BtnData().Rect;
    const TRect& b = locked->BtnData().Rect;
    ASSERT_GT(a.Width(), 0);
    EXPECT_LE(a.Right, provider->ButtonMin.Rect.Left) << "beside the system buttons";
    EXPECT_LE(b.Right, a.Left) << "in collection order, right to left";
    EXPECT_EQ(1000, pin->BtnData().HitCode);
    EXPECT_EQ(1001, locked->BtnData().HitCode);
    EXPECT_EQ(1000, HitAt(Centre(a).X, Centre(a).Y));
    EXPECT_EQ(HTCLIENT, HitAt(Centre(b).X, Centre(b).Y)) << "a disabled button is client: pressing it drags nothing";
    // The glyph is painted in the middle of its button.
    const WindowPicture shot = ScreenPicture(Wnd());
    EXPECT_EQ(0xFF0000u, shot.At(Centre(a).X, Centre(a).Y));
    pin->SetVisible(false);
    EXPECT_NE(1000, HitAt(Centre(a).X, Centre(a).Y)) << "hidden at once";
}

// A program button is as wide as the skin's button (21 without one) or its
// glyph with a pixel each side, whichever is wider; the buttons take that
// and 6 pixels apart from the system ones, shown or not.
TEST_F(TitleButtons, WidthsOfTheProgramsButtons)
{
    TsSkinManager* m = skin->get();
    const Integer mask = m->FindMask("GLOBALINFO", "TITLEBUTTON");
    const int skinButton = m->IsValidImgIndex(mask) ? MaskFrameWidth(m->Masks[static_cast<std::size_t>(mask)]) : 21;
    ASSERT_LT(skinButton, 32) << "the glyph below is the wider";
    const int both = provider->TitleButtonsWidth();
    pin->SetGlyph(SolidGlyph(clRed, 30).get());
    EXPECT_EQ(both + (30 + 2) - skinButton, provider->TitleButtonsWidth()) << "the wide glyph";
    pin->SetVisible(false);
    EXPECT_EQ(both + (30 + 2) - skinButton, provider->TitleButtonsWidth()) << "counted while hidden";
    provider->TitleButtons()->Clear();
    const int space = 2; // the demo skin's BISPACE between big buttons
    EXPECT_EQ(both + (30 + 2) - skinButton - 6 - (32 + space) - (skinButton + space), provider->TitleButtonsWidth());
    pin = locked = nullptr;
}

TEST_F(TitleButtons, HotPressedAndItsEvents)
{
    const TPoint c = Centre(pin->BtnData().Rect);
    const POINT p = OnScreen(c.X, c.Y);
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, 1000, ScreenPoint(p.x, p.y));
    EXPECT_EQ(1, pin->BtnData().State);
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 1000, ScreenPoint(p.x, p.y));
    EXPECT_EQ(2, pin->BtnData().State);
    SendMessageA(Wnd(), WM_NCLBUTTONUP, 1000, ScreenPoint(p.x, p.y));
    ASSERT_EQ(2u, log.events.size());
    EXPECT_EQ("down Pin", log.events[0]);
    EXPECT_EQ("up Pin", log.events[1]);
    // The disabled one never presses.
    const TPoint d = Centre(locked->BtnData().Rect);
    const POINT q = OnScreen(d.X, d.Y);
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 1001, ScreenPoint(q.x, q.y));
    EXPECT_EQ(0, locked->BtnData().State);
}

// The hint of a hot program button goes when another program comes
// forward and when the form is hidden; a hidden form keeps no frame
// picture either, and draws its frame anew when shown.
TEST_F(TitleButtons, TheHintGoesOnAProgramSwitchAndWithTheHiddenForm)
{
    pin->SetHint("Pin it");
    const TPoint c = Centre(pin->BtnData().Rect);
    const POINT p = OnScreen(c.X, c.Y);
    auto hover = [&] {
        SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(p.x, p.y - 40));
        SendMessageA(Wnd(), WM_NCMOUSEMOVE, 1000, ScreenPoint(p.x, p.y));
        return pin->HintWindow() != nullptr;
    };
    ASSERT_TRUE(hover()) << "hot, its hint shows";
    SendMessageA(Wnd(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(nullptr, pin->HintWindow()) << "another program came forward";
    ASSERT_TRUE(hover());
    ASSERT_NE(nullptr, provider->Cache());
    ASSERT_GT(provider->Cache()->Width(), 0);
    form->Hide();
    EXPECT_EQ(nullptr, pin->HintWindow()) << "the form hidden";
    EXPECT_EQ(0, provider->Cache()->Width()) << "no frame picture kept";
    form->Show();
    PumpFor(40);
    EXPECT_EQ(0xFF0000u, ScreenPicture(Wnd()).At(c.X, c.Y)) << "the frame drawn anew";
}

// Shown again while its minimize animation still runs, the form takes a
// click on a caption button held down across the animation's end.
TEST_F(TitleButtons, APressHeldAcrossTheMinimizeAnimationsEndStillClicks)
{
    TsSkinManager* m = skin->get();
    ASSERT_TRUE(m->AnimEffects()->Minimizing()->Active());
    auto running = [&] {
        auto* timer = dynamic_cast<TvxMinTimer*>(provider->AnimTimer());
        return timer && timer->Enabled();
    };
    const TPoint c = Centre(provider->ButtonClose.Rect);
    const POINT p = OnScreen(c.X, c.Y);
    // The animation must outlive the restore and the press: on a busy
    // machine these take longer, and a longer animation is tried. There the
    // restored window's own pointer events can also move the system's mouse
    // back before the press: a press that found no button is tried again too.
    bool pressedInTime = false;
    std::string tries;
    for (const int time : {3000, 12000, 48000}) {
        m->AnimEffects()->Minimizing()->SetTime(time);
        SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(running()) << "the minimize animation runs";
        ShowWindow(Wnd(), SW_RESTORE);
        ASSERT_TRUE(PumpUntil(30000, [&] { return !IsIconic(Wnd()) && IsWindowVisible(Wnd()); }));
        PumpFor(40);
        ASSERT_TRUE(MouseToAndWait(p.x, p.y));
        sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
        const bool pressed = PumpUntil(15000, [&] { return provider->ButtonClose.State == 2; });
        if (pressed && running()) {
            pressedInTime = true;
            break;
        }
        POINT at{};
        GetCursorPos(&at);
        tries += "; " + std::to_string(time) + " ms: " + (pressed ? "pressed after the end" : "no press") +
                 ", mouse at " + std::to_string(at.x) + "," + std::to_string(at.y) +
                 (WindowFromPoint(p) == Wnd() ? "" : ", another window at the button");
        // Let go away from the button (no click) and try again.
        const POINT away = OnScreen(5, c.Y + 60);
        MouseToAndWait(away.x, away.y);
        sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(PumpUntil(10000, [&] { return provider->ButtonClose.State != 2; }));
        form->commands.clear();
    }
    ASSERT_TRUE(pressedInTime) << "pressed before the animation's end" << tries;
    EXPECT_TRUE(PumpUntil(60000, [&] { return !running(); })) << "the animation ended";
    form->commands.clear();
    sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil(3000, [&] { return !form->commands.empty(); })) << "the release clicked";
    EXPECT_EQ(WPARAM(SC_CLOSE), form->commands.front());
    // The mouse is not left where the next test's form may show its title.
    MouseToAndWait(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

TEST_F(TitleButtons, AssignCopiesAllButVisible)
{
    auto* copy = provider->TitleButtons()->AddButton();
    EXPECT_EQ("TsTitleButton", copy->Name()) << "a new button's name";
    copy->SetVisible(false);
    copy->Assign(pin);
    EXPECT_EQ("Pin", copy->Name());
    EXPECT_FALSE(copy->Visible());
    EXPECT_TRUE(copy->OnMouseUp == pin->OnMouseUp);
    EXPECT_EQ(10, copy->Glyph()->Width());
    EXPECT_THROW(copy->Assign(provider->TitleIcon()), Exception);
}

TEST_F(TitleButtons, TitleIconGlyphAndItsHitCode)
{
    provider->TitleIcon()->SetGlyph(SolidGlyph(clBlue, 16).get());
    Redraw();
    const TRect icon = provider->TitleIconRect();
    ASSERT_GT(icon.Width(), 0);
    EXPECT_EQ(0x0000FFu, ScreenPicture(Wnd()).At(Centre(icon).X, Centre(icon).Y));
    EXPECT_EQ(HTSYSMENU, HitAt(Centre(icon).X, Centre(icon).Y));
    provider->TitleIcon()->SetVisible(false);
    EXPECT_NE(HTSYSMENU, HitAt(Centre(icon).X, Centre(icon).Y));
}

// The title icon's picture: where it has the key colour the title shows
// through; one with its own alpha is laid over the title by it.
TEST_F(TitleButtons, TitleIconGlyphKeepsItsKeyColourAndItsAlpha)
{
    auto halves = [](COLORREF left, COLORREF right) {
        auto glyph = std::make_unique<TBitmap>();
        glyph->SetPixelFormat(pf24bit);
        glyph->SetSize(16, 16);
        for (const auto& [r, c] : {std::pair{RECT{0, 0, 8, 16}, left}, std::pair{RECT{8, 0, 16, 16}, right}}) {
            HBRUSH brush = CreateSolidBrush(c);
            FillRect(glyph->Canvas()->Handle(), &r, brush);
            DeleteObject(brush);
        }
        return glyph;
    };
    const COLORREF key = RGB(255, 0, 255);
    provider->TitleIcon()->SetGlyph(halves(key, key).get());
    Redraw();
    const TRect icon = provider->TitleIconRect();
    ASSERT_GE(icon.Width(), 16);
    const TPoint left{icon.Left + 3, Centre(icon).Y}, right{icon.Left + 12, Centre(icon).Y};
    const WindowPicture title = ScreenPicture(Wnd());
    ASSERT_NE(0xFF00FFu, title.At(left.X, left.Y)) << "a glyph all of the key colour leaves the title";

    provider->TitleIcon()->SetGlyph(halves(key, RGB(0, 0, 255)).get());
    Redraw();
    WindowPicture shot = ScreenPicture(Wnd());
    EXPECT_EQ(title.At(left.X, left.Y), shot.At(left.X, left.Y)) << "the key colour shows the title";
    EXPECT_EQ(0x0000FFu, shot.At(right.X, right.Y));

    // Blue at half alpha.
    auto seeThrough = std::make_unique<TBitmap>();
    seeThrough->SetPixelFormat(pf32bit);
    seeThrough->SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<Cardinal*>(seeThrough->ScanLine(y))[x] = 0x800000FFu;
    provider->TitleIcon()->SetGlyph(seeThrough.get());
    Redraw();
    shot = ScreenPicture(Wnd());
    const Cardinal behind = title.At(right.X, right.Y), shown = shot.At(right.X, right.Y);
    for (int c = 0; c < 3; ++c) {
        const int b = static_cast<int>((behind >> (8 * c)) & 0xFF), own = c == 0 ? 255 : 0;
        EXPECT_NEAR(b + (own - b) / 2, static_cast<int>((shown >> (8 * c)) & 0xFF), 2) << "channel " << c;
    }
}

// Pressed, a program button's glyph sinks a pixel right and down.
TEST_F(TitleButtons, APressedGlyphSinksAPixel)
{
    const TRect r = pin->BtnData().Rect;
    const int x = r.Left + (r.Width() - 10) / 2, y = r.Top + (provider->TitleButtonHeight() - 10) / 2;
    const WindowPicture up = ScreenPicture(Wnd());
    ASSERT_EQ(0xFF0000u, up.At(x, y)) << "the glyph's top-left corner";
    ASSERT_NE(0xFF0000u, up.At(x + 10, y + 1));
    const POINT p = OnScreen(Centre(r).X, Centre(r).Y);
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, 1000, ScreenPoint(p.x, p.y));
    ASSERT_EQ(2, pin->BtnData().State);
    const WindowPicture down = ScreenPicture(Wnd());
    EXPECT_NE(0xFF0000u, down.At(x, y));
    EXPECT_EQ(0xFF0000u, down.At(x + 1, y + 1));
    EXPECT_EQ(0xFF0000u, down.At(x + 10, y + 1));
    SendMessageA(Wnd(), WM_NCLBUTTONUP, 1000, ScreenPoint(p.x, p.y));
    EXPECT_EQ(0xFF0000u, ScreenPicture(Wnd()).At(x, y)) << "back up";
}

// A new window icon shows in the skinned title at once.
TEST_F(TitleButtons, ANewWindowIconShowsInTheTitleAtOnce)
{
    const TRect r = provider->TitleIconRect();
    ASSERT_GT(r.Width(), 0);
    std::unique_ptr<TBitmap> colour = SolidGlyph(clLime, 16);
    const std::vector<BYTE> zeros(16 * 2, 0);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, zeros.data()); // all zero: every pixel drawn
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour->Handle();
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    ASSERT_NE(nullptr, icon);
    SendMessageA(Wnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(0x00FF00u, ScreenPicture(Wnd()).At(Centre(r).X, Centre(r).Y));
    SendMessageA(Wnd(), WM_SETICON, ICON_SMALL, 0);
    DestroyIcon(icon);
}

// The frame goes into the border window's image through the outline's
// rectangles: inside them opaque and shifted by the shadow's margins,
// outside untouched, and nothing written beyond either bitmap.
TEST(BorderImage, CopiesTheRegionsPixelsOpaqueAndShifted)
{
    std::unique_ptr<TBitmap> from(CreateBitmap32(20, 10)), to(CreateBitmap32(24, 12));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            static_cast<Cardinal*>(from->ScanLine(y))[x] = 0x00102030u + static_cast<Cardinal>(x + 100 * y);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            static_cast<Cardinal*>(to->ScanLine(y))[x] = 0x11111111u;
    // An L: the top two rows whole, then the left five columns; it reaches
    // past the source on the right and bottom.
    HRGN region = CreateRectRgn(0, 0, 30, 2);
    HRGN leg = CreateRectRgn(0, 2, 5, 40);
    CombineRgn(region, region, leg, RGN_OR);
    DeleteObject(leg);
    CopyRegionRows(region, from.get(), to.get(), 3, 1);
    DeleteObject(region);
    auto src = [&](int x, int y) { return static_cast<const Cardinal*>(from->ScanLine(y))[x]; };
    auto dst = [&](int x, int y) { return static_cast<const Cardinal*>(to->ScanLine(y))[x]; };
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const int sx = x - 3, sy = y - 1;
            const bool inside = sx >= 0 && sx < 20 && sy >= 0 && sy < 10 && (sy < 2 || sx < 5);
            ASSERT_EQ(inside ? (src(sx, sy) | 0xFF000000u) : 0x11111111u, dst(x, y)) << x << "," << y;
        }
}

// The demo form skin asking for an extended border 12 pixels wide and a
// title (frame and caption) 44 pixels tall.
constexpr int kExBorderWidth = 12;
constexpr int kExTitleHeight = 44;

class ExtendedBorders : public TitleButtons {
protected:
    SkinEntries Skin() const override { return WideBorderSkin(kExBorderWidth, kExTitleHeight); }
    void SetUp() override
    {
        TitleButtons::SetUp();
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(40);
    }
    void TearDown() override
    {
        HideLayeredWindows(false);
        TitleButtons::TearDown();
    }
    HWND Layered() const { return provider->BorderForm() ? provider->BorderForm()->Handle() : nullptr; }
    RECT Rect(HWND wnd) const
    {
        RECT r{};
        GetWindowRect(wnd, &r);
        return r;
    }
    // How much the skin's border and title exceed the window's own frame
    // and caption.
    static int WiderBy() { return kExBorderWidth - GetSystemMetrics(SM_CXFRAME); }
    static int TallerBy() { return kExTitleHeight - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CXFRAME); }
    void ExpectFollows()
    {
        const HWND layered = Layered();
        ASSERT_NE(nullptr, layered);
        const TRect s = skin->get()->ShadowMargins;
        const int d = WiderBy(), e = TallerBy();
        const RECT f = Rect(Wnd()), l = Rect(layered);
        EXPECT_EQ(f.left - s.Left - d, l.left);
        EXPECT_EQ(f.top - s.Top - e, l.top);
        EXPECT_EQ(f.right + s.Right + d, l.right);
        EXPECT_EQ(f.bottom + s.Bottom + d, l.bottom);
        EXPECT_TRUE(IsWindowVisible(layered));
    }
};

TEST_F(ExtendedBorders, ALayeredWindowBehindTheFormFollowsIt)
{
    const TRect s = skin->get()->ShadowMargins;
    ASSERT_GT(s.Left, 0) << "the shadow has margins";
    ASSERT_GT(WiderBy(), 0) << "the skin's border is wider than the system frame";
    ASSERT_GT(TallerBy(), 0) << "the skin's title is taller than the system's";
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    const LONG_PTR ex = GetWindowLongPtrA(layered, GWL_EXSTYLE);
    EXPECT_EQ(LONG_PTR(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE), ex & ~LONG_PTR(WS_EX_WINDOWEDGE));
    EXPECT_EQ(Wnd(), GetWindow(layered, GW_OWNER));
    ExpectFollows();
    SetWindowPos(Wnd(), nullptr, 200, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpFor(30);
    ExpectFollows();
    SetWindowPos(Wnd(), nullptr, 0, 0, 500, 340, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(30);
    ExpectFollows();
    // The image: the frame opaque, the shadow band partly transparent.
    TBitmap* image = provider->BorderForm()->Image();
    ASSERT_NE(nullptr, image);
    const Cardinal frame = static_cast<const Cardinal*>(image->ScanLine(s.Top + 2))[image->Width() / 2] >> 24;
    const Cardinal shadow = static_cast<const Cardinal*>(image->ScanLine(image->Height() / 2))[s.Left / 2] >> 24;
    EXPECT_EQ(255u, frame);
    EXPECT_LT(shadow, 255u);
    // Minimized there is no layered window; restored it comes back.
    ShowWindow(Wnd(), SW_MINIMIZE);
    PumpFor(40);
    EXPECT_FALSE(Layered() && IsWindowVisible(Layered()));
    ShowWindow(Wnd(), SW_RESTORE);
    PumpFor(40);
    ExpectFollows();
}

// The border window draws a frame as wide as the skin's border and a title
// as tall as the skin's title around the form, whose own window shows only
// its client; a plain skinned form (no extended borders) beside it keeps
// the system's sizes. The picture of both is saved for the reader.
TEST_F(ExtendedBorders, AWiderFrameAndATallerTitleDrawnAroundTheForm)
{
    TBitmap* image = provider->BorderForm()->Image();
    ASSERT_NE(nullptr, image);
    const TRect s = skin->get()->ShadowMargins;
    const int f = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
    const RECT w = Rect(Wnd());
    // The form's own window: its client alone.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(Wnd(), region));
    RECT box{};
    GetRgnBox(region, &box);
    DeleteObject(region);
    EXPECT_EQ(f, box.left);
    EXPECT_EQ(f + caption, box.top);
    EXPECT_EQ(w.right - w.left - f, box.right);
    EXPECT_EQ(w.bottom - w.top - f, box.bottom);
    // The form's client, as its own window shows it, lies in the image
    // right inside the skin's border (12 pixels from the frame's edge) and
    // right below its title (44 pixels from the frame's top): a block of it
    // matches there, and not one pixel aside.
    auto at = [&](int x, int y) { return static_cast<const Cardinal*>(image->ScanLine(y))[x] & 0xFFFFFF; };
    const WindowPicture own = ScreenPicture(Wnd());
    POINT origin{0, 0};
    ClientToScreen(Wnd(), &origin);
    const int cx = origin.x - w.left, cy = origin.y - w.top;
    auto mismatches = [&](int dx, int dy) {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                n += own.At(cx + x, cy + y) != at(s.Left + kExBorderWidth + x + dx, s.Top + kExTitleHeight + y + dy);
        return n;
    };
    EXPECT_EQ(0, mismatches(0, 0));
    EXPECT_GT(mismatches(1, 0), 0);
    EXPECT_GT(mismatches(0, 1), 0);
    // The caption buttons lie in the taller title, centred in it.
    const TRect close = provider->ButtonClose.Rect;
    EXPECT_NEAR(kExTitleHeight / 2, (close.Top + close.Bottom) / 2, 2);
    EXPECT_LE(close.Bottom, kExTitleHeight);

    // A plain skinned form beside it: its own frame at the system's sizes.
    auto* plain = TCustomForm::Create<RecordingForm>(Application);
    plain->SetBounds(w.right + 40, w.top, w.right - w.left, w.bottom - w.top);
    plain->SetCaption(form->Caption());
    TsSkinProvider* plainProvider = New<TsSkinProvider>(plain);
    plainProvider->SetAllowExtBorders(false);
    plain->Show();
    PumpFor(60);
    EXPECT_EQ(nullptr, plainProvider->BorderForm());
    const WindowPicture other = ScreenPicture(plain->Handle());
    // Its client starts right inside the system's frame and caption.
    POINT plainOrigin{0, 0};
    ClientToScreen(plain->Handle(), &plainOrigin);
    const RECT pw = Rect(plain->Handle());
    EXPECT_EQ(f, plainOrigin.x - pw.left);
    EXPECT_EQ(f + caption, plainOrigin.y - pw.top);
    // For the reader: the extended image over white, then the plain form.
    WindowPicture extended;
    extended.width = image->Width();
    extended.height = image->Height();
    extended.pixels.resize(static_cast<std::size_t>(extended.width) * extended.height);
    for (int y = 0; y < extended.height; ++y)
        for (int x = 0; x < extended.width; ++x) {
            const Cardinal p = static_cast<const Cardinal*>(image->ScanLine(y))[x], a = p >> 24;
            Cardinal rgb = 0;
            for (int k = 0; k < 3; ++k)
                rgb |= std::min<Cardinal>(255, ((p >> (8 * k)) & 0xFF) + (255 - a)) << (8 * k); // premultiplied
            extended.pixels[static_cast<std::size_t>(y) * extended.width + x] = rgb;
        }
    for (int y = 0; y < own.height; ++y)
        for (int x = 0; x < own.width; ++x)
            if (x >= f && y >= f + caption && x < own.width - f && y < own.height - f)
                extended.pixels[static_cast<std::size_t>(y + s.Top + TallerBy()) * extended.width + x + s.Left + WiderBy()] =
                    own.At(x, y);
    SavePng(PicturePath("-extended-border.png"), Beside({extended, other}));
    plain->Free();
}

// A main menu on a form with extended borders: each item drawn into the
// frame cache (where the window lies after the extra border and title)
// looks exactly as the same item drawn onto the real bar in window
// coordinates, its background read from the menu line under it.
TEST_F(ExtendedBorders, MenuItemsInTheFrameCacheMatchTheRealBar)
{
    TMainMenu* main = GiveMainMenu();
    std::vector<TMenuItem*> items{main->Items()->Items(0), main->Items()->Items(1)};
    Redraw();
    TsSkinableMenus* menus = TsSkinableMenus::Of(skin->get());
    ASSERT_NE(nullptr, menus);
    TBitmap* cache = provider->Cache();
    ASSERT_NE(nullptr, cache);
    const TPoint origin = provider->FrameCacheOrigin();
    ASSERT_GT(origin.X, 0);
    ASSERT_GT(origin.Y, 0);
    const RECT w = Rect(Wnd());
    for (std::size_t i = 0; i < items.size(); ++i) {
        RECT r{};
        ASSERT_TRUE(GetMenuItemRect(Wnd(), GetMenu(Wnd()), static_cast<UINT>(i), &r));
        OffsetRect(&r, -w.left, -w.top);
        const int iw = r.right - r.left, ih = r.bottom - r.top;
        ASSERT_GT(iw, 0);
        std::unique_ptr<TBitmap> bar(CreateBitmap32(r.right, r.bottom));
        TOwnerDrawState state;
        state.Include(odNoAccel);
        menus->DrawMainMenuItem(items[i], bar->Canvas(), TRect{r.left, r.top, r.right, r.bottom}, state);
        int differ = 0, black = 0;
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x) {
                const Cardinal c = static_cast<const Cardinal*>(cache->ScanLine(origin.Y + r.top + y))[origin.X + r.left + x] & 0xFFFFFF;
                const Cardinal b = static_cast<const Cardinal*>(bar->ScanLine(r.top + y))[r.left + x] & 0xFFFFFF;
                differ += c != b;
                black += c == 0;
            }
        EXPECT_EQ(0, differ) << items[i]->Caption();
        EXPECT_LT(black, iw * ih / 4) << items[i]->Caption() << ": the background comes from the menu line";
    }
    form->SetMenu(nullptr);
}

// The cover laid over the menu line while the system draws its caption
// shows the menu line as the form's window shows it.
// The border window shows the frame cache with its alpha: the caption and
// the menu line's item texts are opaque in it, not holes where the text was
// drawn.
TEST_F(ExtendedBorders, TextsInTheFrameCacheAreOpaque)
{
    TMainMenu* main = GiveMainMenu();
    Redraw();
    TBitmap* cache = provider->Cache();
    ASSERT_NE(nullptr, cache);
    const TPoint origin = provider->FrameCacheOrigin();
    const RECT w = Rect(Wnd());
    std::vector<std::pair<String, TRect>> places{{"caption", provider->CaptionTextRect()}};
    for (int i = 0; i < main->Items()->Count(); ++i) {
        RECT r{};
        ASSERT_TRUE(GetMenuItemRect(Wnd(), GetMenu(Wnd()), static_cast<UINT>(i), &r));
        OffsetRect(&r, -w.left + origin.X, -w.top + origin.Y);
        places.emplace_back(main->Items()->Items(i)->Caption(), TRect{r.left, r.top, r.right, r.bottom});
    }
    for (const auto& [what, r] : places) {
        ASSERT_GT(r.Width(), 0) << what;
        int seeThrough = 0;
        for (int y = std::max(0, r.Top); y < std::min(cache->Height(), r.Bottom); ++y)
            for (int x = std::max(0, r.Left); x < std::min(cache->Width(), r.Right); ++x)
                seeThrough += (static_cast<const Cardinal*>(cache->ScanLine(y))[x] >> 24) != 0xFF;
        EXPECT_EQ(0, seeThrough) << what;
    }
    form->SetMenu(nullptr);
}

TEST_F(ExtendedBorders, TheCaptionCoverShowsTheMenuLineWhereItIs)
{
    GiveMainMenu();
    Redraw();
    const WindowPicture own = ScreenPicture(Wnd());
    provider->ShowCaptionCover();
    ASSERT_NE(nullptr, provider->CaptionCover());
    const HWND cover = provider->CaptionCover()->Handle();
    RedrawWindow(cover, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture shown = ScreenPicture(cover);
    const RECT c = Rect(cover), w = Rect(Wnd());
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            differing += shown.At(x, y) != own.At(c.left - w.left + x, c.top - w.top + y);
    EXPECT_EQ(0, differing) << "of " << shown.width * shown.height;
    provider->HideCaptionCover();
    form->SetMenu(nullptr);
}

// The taller title's layout follows the skin: the buttons and the caption
// centred on a row of the maximized title's height at the title's bottom,
// moved by the centre offset where that row is the whole title, and
// top-aligned buttons at the skin's button top (maximized: below the four
// rows beyond the screen and what a lower maximized title leaves above it).
TEST_F(ExtendedBorders, TheTallerTitleIsLaidOutByTheSkinsOffsets)
{
    struct Case {
        const char* what;
        bool zoomed;
        int centerOffset, buttonTop, vAlign, maxTitle;
        int middle; // the title's middle; -1 when not asked
        int closeTop;
    };
    const int bh = provider->TitleButtonHeight();
    const Case cases[] = {
        {"centred", false, 0, 0, 0, 0, kExTitleHeight / 2, kExTitleHeight / 2 - bh / 2},
        {"centre offset", false, 3, 0, 0, 0, kExTitleHeight / 2 + 3, kExTitleHeight / 2 + 3 - bh / 2},
        {"lower maximized title", false, 3, 0, 0, 30, 15 + kExTitleHeight - 30 + 3,
         15 + kExTitleHeight - 30 + 3 - bh / 2},
        {"buttons at the top", false, 0, 5, 1, 0, kExTitleHeight / 2, 5},
        {"maximized, at the top", true, 0, 5, 1, 0, -1, 4},
        {"maximized, lower title", true, 0, 5, 1, 40, -1, kExTitleHeight - 40 + 4},
    };
    TsSkinData* data = skin->get()->SkinData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->CenterOffset = static_cast<SmallInt>(c.centerOffset);
        data->TitleButtonTop = static_cast<SmallInt>(c.buttonTop);
        data->TitleButtonVAlign = static_cast<SmallInt>(c.vAlign);
        data->MaxTitleHeight = static_cast<SmallInt>(c.maxTitle);
        if (c.zoomed != (IsZoomed(Wnd()) != 0)) {
            ShowWindow(Wnd(), c.zoomed ? SW_MAXIMIZE : SW_RESTORE);
            PumpFor(40);
        }
        ASSERT_EQ(c.zoomed, IsZoomed(Wnd()) != 0);
        ASSERT_TRUE(provider->ButtonClose.Large) << "a sizable form's buttons are the large ones";
        Redraw();
        if (c.middle >= 0) {
            EXPECT_EQ(c.middle, provider->TitleMiddle());
        }
        EXPECT_EQ(c.closeTop, provider->ButtonClose.Rect.Top);
    }
    data->CenterOffset = data->TitleButtonTop = data->TitleButtonVAlign = data->MaxTitleHeight = 0;
    ShowWindow(Wnd(), SW_RESTORE);
    PumpFor(40);
}

TEST_F(ExtendedBorders, HitTestOfTheFrameInScreenPoints)
{
    TvxBorderForm* border = provider->BorderForm();
    ASSERT_NE(nullptr, border);
    const RECT l = Rect(Layered());
    const TRect s = skin->get()->ShadowMargins;
    // Frame-cache places on the screen: the frame starts inside the shadow.
    auto at = [&](const TRect& r) { return TPoint{l.left + s.Left + Centre(r).X, l.top + s.Top + Centre(r).Y}; };
    const int midY = (l.top + l.bottom) / 2, f = GetSystemMetrics(SM_CXFRAME);
    const struct {
        TPoint point;
        int hit;
    } cases[] = {
        {at(provider->ButtonClose.Rect), HTCLOSE},
        {at(provider->ButtonMax.Rect), HTMAXBUTTON},
        {at(provider->ButtonMin.Rect), HTMINBUTTON},
        {at(pin->BtnData().Rect), 1000},
        {TPoint{l.left + s.Left + 1, midY}, HTLEFT},
        {TPoint{l.right - s.Right - 1, l.bottom - s.Bottom - 1}, HTBOTTOMRIGHT},
        // The title above the form's own window is the caption.
        {TPoint{(l.left + l.right) / 2, Rect(Wnd()).top - 2}, HTCAPTION},
        {TPoint{(l.left + l.right) / 2, l.top + s.Top + kExTitleHeight - 1}, HTCAPTION},
        // Inside the sizing band, the rest of the wide border is nothing.
        {TPoint{l.left + s.Left + f + 2, midY}, -1},
        {TPoint{l.left + s.Left / 2, midY}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, border->HitTest(c.point.X, c.point.Y)) << c.point.X << "," << c.point.Y;
}

// The mouse double-clicks the extended title above the form's window: the
// form maximizes, its border window then covers only what lies inside the
// borders; a second double click restores it.
TEST_F(ExtendedBorders, ADoubleClickOnTheTallerTitleMaximizesAndRestores)
{
    const RECT before = Rect(Wnd());
    const POINT p{(before.left + before.right) / 2 - 40, before.top - TallerBy() / 2};
    ASSERT_EQ(HTCAPTION, provider->BorderForm()->HitTest(p.x, p.y));
    auto doubleClick = [&](POINT at) {
        sysdlg::MouseTo(at.x, at.y);
        PumpFor(20);
        for (int i = 0; i < 2; ++i) {
            sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
            sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
        }
    };
    doubleClick(p);
    ASSERT_TRUE(PumpUntil(3000, [&] { return IsZoomed(Wnd()) != 0; })) << "maximized by the double click";
    PumpFor(40);
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(layered, region));
    RECT box{};
    GetRgnBox(region, &box);
    DeleteObject(region);
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(layered);
    EXPECT_EQ(s.Left + kExBorderWidth, box.left) << "inside the borders";
    EXPECT_EQ(s.Top + 4, box.top);
    EXPECT_EQ(l.right - l.left - s.Right - kExBorderWidth, box.right);
    // The title stays on the screen: what the border window shows starts
    // at the work area's top and left.
    EXPECT_EQ(provider->SnapArea().Top, l.top + box.top);
    EXPECT_EQ(provider->SnapArea().Left, l.left + box.left);
    const POINT title{(l.left + l.right) / 2 - 40, l.top + box.top + 6};
    ASSERT_EQ(HTCAPTION, provider->BorderForm()->HitTest(title.x, title.y));
    doubleClick(title);
    ASSERT_TRUE(PumpUntil(3000, [&] { return !IsZoomed(Wnd()); })) << "restored by the second double click";
    PumpFor(40);
    const RECT after = Rect(Wnd());
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    ExpectFollows();
}

// The real mouse clicks the caption buttons, which lie on the border window:
// each gives its command, and a held button looks pressed only while the
// mouse is over it.
TEST_F(ExtendedBorders, TheMouseClicksTheCaptionButtonsThroughTheBorderWindow)
{
    const TRect s = skin->get()->ShadowMargins;
    auto at = [&](const TRect& r) {
        const RECT l = Rect(Layered());
        return POINT{l.left + s.Left + Centre(r).X, l.top + s.Top + Centre(r).Y};
    };
    auto click = [&](POINT p) {
        sysdlg::MouseTo(p.x, p.y);
        PumpFor(20);
        sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
        PumpFor(20);
        sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
    };
    auto back = [&] {
        ShowWindow(Wnd(), SW_RESTORE);
        PumpUntil(3000, [&] { return !IsIconic(Wnd()) && !IsZoomed(Wnd()) && Layered() && IsWindowVisible(Layered()); });
        PumpFor(40);
    };

    click(at(pin->BtnData().Rect));
    ASSERT_TRUE(PumpUntil(3000, [&] { return log.events.size() >= 2; })) << "the program's button clicked";
    EXPECT_EQ("down Pin", log.events[0]);
    EXPECT_EQ("up Pin", log.events[1]);

    const struct {
        TvxFrameButton* button;
        WPARAM command;
        const char* name;
    } cases[] = {
        {&provider->ButtonMax, SC_MAXIMIZE, "maximize"},
        {&provider->ButtonMin, SC_MINIMIZE, "minimize"},
        {&provider->ButtonClose, SC_CLOSE, "close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, Layered());
        form->commands.clear();
        click(at(c.button->Rect));
        ASSERT_TRUE(PumpUntil(3000, [&] { return !form->commands.empty(); }));
        EXPECT_EQ(c.command, form->commands.front());
        if (c.command != SC_CLOSE)
            back();
    }
    EXPECT_FALSE(form->Visible()) << "closed";
}

TEST_F(ExtendedBorders, AHeldCaptionButtonLooksPressedOnlyUnderTheMouse)
{
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const TRect r = provider->ButtonMax.Rect;
    const POINT p{l.left + s.Left + Centre(r).X, l.top + s.Top + Centre(r).Y};
    sysdlg::MouseTo(p.x, p.y);
    PumpFor(20);
    sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil(3000, [&] { return provider->ButtonMax.State == 2; })) << "pressed";
    sysdlg::MouseTo(p.x + 1, p.y + 1);
    PumpFor(40);
    EXPECT_EQ(2, provider->ButtonMax.State) << "still pressed after a move on the button";
    sysdlg::MouseTo(p.x, p.y + 80);
    EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonMax.State == 0; })) << "off the button";
    sysdlg::MouseTo(p.x, p.y);
    EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonMax.State == 2; })) << "back on it";
    sysdlg::MouseTo(p.x, p.y + 80);
    PumpFor(40);
    form->commands.clear();
    sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
    PumpFor(60);
    EXPECT_TRUE(form->commands.empty()) << "let go elsewhere: no command";
    EXPECT_FALSE(IsZoomed(Wnd()));
    EXPECT_FALSE(ButtonPressed);
}

// A right click on the extended title opens the system menu; one on a
// caption button, which lies on the border window too, opens nothing.
TEST_F(ExtendedBorders, ARightClickOnACaptionButtonOpensNoMenu)
{
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const TRect c = provider->ButtonClose.Rect;
    const POINT close{l.left + s.Left + Centre(c).X, l.top + s.Top + Centre(c).Y};
    const POINT title{(Rect(Wnd()).left + Rect(Wnd()).right) / 2 - 40, Rect(Wnd()).top - TallerBy() / 2};
    ASSERT_EQ(HTCLOSE, provider->BorderForm()->HitTest(close.x, close.y));
    ASSERT_EQ(HTCAPTION, provider->BorderForm()->HitTest(title.x, title.y));
    for (const auto& [at, opens] : {std::pair{close, false}, std::pair{title, true}}) {
        SCOPED_TRACE(opens ? "title" : "close button");
        sysdlg::MouseTo(at.x, at.y);
        PumpFor(20);
        bool shown = false;
        WithMenuOpen(
            [&] {
                sysdlg::MouseButton(MOUSEEVENTF_RIGHTDOWN);
                sysdlg::MouseButton(MOUSEEVENTF_RIGHTUP);
                PumpUntil(opens ? 3000 : 400, [&] { return shown; });
            },
            {[&](HWND popup) {
                 shown = popup != nullptr;
                 EndMenu();
             }});
        EXPECT_EQ(opens, shown);
        EXPECT_TRUE(IsWindowVisible(Wnd())) << "nothing closed";
    }
}

// A frame paint that changes nothing keeps the border window's picture
// (its shadow is not composed again); one after the frame changed makes
// it anew.
TEST_F(ExtendedBorders, TheBorderWindowsPictureIsMadeAnewOnlyForAChangedFrame)
{
    auto corner = [&] { return static_cast<Cardinal*>(provider->BorderForm()->Image()->ScanLine(0)); };
    ASSERT_NE(nullptr, provider->BorderForm()->Image());
    const Cardinal mark = 0x01020304u;
    corner()[0] = mark;
    SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
    EXPECT_EQ(mark, corner()[0]) << "kept";
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0);
    SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
    EXPECT_NE(mark, corner()[0]) << "made anew for the inactive look";
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
}

// The mouse going over a caption button and off it again changes that
// button's part of the border window's picture alone: the shadow is not
// composed again for a button's state.
TEST_F(ExtendedBorders, AButtonsHoverRedrawsOnlyItsPartOfThePicture)
{
    TBitmap* image = provider->BorderForm()->Image();
    ASSERT_NE(nullptr, image);
    const Cardinal mark = 0x01020304u;
    static_cast<Cardinal*>(image->ScanLine(0))[0] = mark;
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const TRect r = provider->ButtonClose.Rect;
    auto samePart = [&] {
        GdiFlush();
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const Cardinal shown = static_cast<const Cardinal*>(image->ScanLine(y + s.Top))[x + s.Left];
                const Cardinal drawn = static_cast<const Cardinal*>(provider->Cache()->ScanLine(y))[x];
                if ((shown & 0xFFFFFF) != (drawn & 0xFFFFFF))
                    return false;
            }
        return true;
    };
    for (const auto& [dy, state] : {std::pair{0, 1}, std::pair{80, 0}}) {
        SCOPED_TRACE(state ? "over the button" : "off it");
        sysdlg::MouseTo(l.left + s.Left + Centre(r).X, l.top + s.Top + Centre(r).Y + dy);
        ASSERT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == state; }));
        PumpFor(20);
        EXPECT_EQ(image, provider->BorderForm()->Image());
        EXPECT_EQ(Hex(mark), Hex(static_cast<Cardinal*>(image->ScanLine(0))[0])) << "the shadow was composed again";
        EXPECT_TRUE(samePart()) << "the picture shows the button as the frame draws it";
    }
}

// A disabled form's wider frame and title take no clicks: the border
// window is disabled with the form, also one made while it is disabled.
TEST_F(ExtendedBorders, TheBorderWindowIsDisabledWithTheForm)
{
    ASSERT_NE(nullptr, Layered());
    form->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(Layered()));
    ShowWindow(Wnd(), SW_HIDE);
    PumpFor(20);
    ShowWindow(Wnd(), SW_SHOW);
    ASSERT_TRUE(PumpUntil(3000, [&] { return Layered() && IsWindowVisible(Layered()); }));
    EXPECT_FALSE(IsWindowEnabled(Layered())) << "made again while the form is disabled";
    form->SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(Layered()));
}

// A border window left held by a hide comes back when the form shows again.
TEST_F(ExtendedBorders, AHeldBorderWindowComesBackWithTheShownForm)
{
    ShowWindow(Wnd(), SW_HIDE);
    PumpFor(20);
    provider->BorderForm()->Updating = true;
    ShowWindow(Wnd(), SW_SHOW);
    EXPECT_FALSE(provider->BorderForm()->Updating);
    ASSERT_TRUE(PumpUntil(3000, [&] { return Layered() && IsWindowVisible(Layered()); }));
    ExpectFollows();
}

// A release on the extended title with no press held (the second one of a
// double click) reaches the form as what it is, not as a client mouse-up.
TEST_F(ExtendedBorders, AReleaseOnTheTitleStaysANonClientMessage)
{
    const POINT p{(Rect(Wnd()).left + Rect(Wnd()).right) / 2 - 40, Rect(Wnd()).top - TallerBy() / 2};
    ASSERT_EQ(HTCAPTION, provider->BorderForm()->HitTest(p.x, p.y));
    form->seen.clear();
    SendMessageA(Layered(), WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(p.x, p.y));
    EXPECT_EQ(0, form->seen[WM_LBUTTONUP]);
    EXPECT_EQ(1, form->seen[WM_NCLBUTTONUP]);
}

// The manager's switch alone makes and drops the border window of a
// shown form, and the form's own window takes back its whole frame.
TEST_F(ExtendedBorders, SwitchedAtRunTimeTheBorderWindowComesAndGoes)
{
    ExpectFollows();
    const HWND layered = Layered();
    skin->get()->SetExtendedBorders(false);
    EXPECT_EQ(nullptr, provider->BorderForm());
    EXPECT_FALSE(IsWindow(layered));
    PumpFor(40);
    const TPoint c = Centre(provider->ButtonClose.Rect);
    EXPECT_EQ(HTCLOSE, HitAt(c.X, c.Y)) << "the form's own window answers for its buttons again";
    skin->get()->SetExtendedBorders(true);
    PumpFor(40);
    ExpectFollows();
}

// Screen snap pulls the frame the border window shows, not the form's own
// window, onto the edges of the work area.
TEST_F(ExtendedBorders, ScreenSnapPullsTheWiderFrameToTheEdges)
{
    provider->SetScreenSnap(true);
    const TRect s = skin->get()->ShadowMargins, area = provider->SnapArea();
    const int a = skin->get()->SkinData->AlignOffset;
    // The frame's edges on the screen, from the border window's place.
    auto frame = [&] {
        const RECT l = Rect(Layered());
        return RECT{l.left + s.Left - a, l.top + s.Top - a, l.right - s.Right + a, l.bottom - s.Bottom + a};
    };
    auto moveBy = [&](int dx, int dy) {
        const RECT w = Rect(Wnd());
        SetWindowPos(Wnd(), nullptr, w.left + dx, w.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpFor(20);
    };
    moveBy(200 - Rect(Wnd()).left, 200 - Rect(Wnd()).top);
    const struct {
        int dx, dy; // from the edge seen, inside the buffer or not
        LONG RECT::*edge;
        int expect;
        const char* name;
    } cases[] = {
        {9, 0, &RECT::left, area.Left, "left, 9 from the edge"},
        {10, 0, &RECT::left, area.Left + 10, "left, 10 from the edge"},
        {0, 5, &RECT::top, area.Top, "top"},
        {-7, 0, &RECT::right, area.Right, "right"},
        {0, -3, &RECT::bottom, area.Bottom, "bottom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT f = frame();
        const int dx = c.edge == &RECT::left ? area.Left + c.dx - f.left : c.edge == &RECT::right ? area.Right + c.dx - f.right : 0;
        const int dy = c.edge == &RECT::top ? area.Top + c.dy - f.top : c.edge == &RECT::bottom ? area.Bottom + c.dy - f.bottom : 0;
        moveBy(dx, dy);
        EXPECT_EQ(c.expect, frame().*c.edge);
        ExpectFollows();
        moveBy(200 - Rect(Wnd()).left, 200 - Rect(Wnd()).top);
    }
}

// A caption button the mouse made hot through the border window stays hot
// when the form's own window hears the mouse left it for the title, and is
// hot no longer once the mouse goes into the shadow or off the window.
TEST_F(ExtendedBorders, AHotCaptionButtonCoolsWhenTheMouseLeaves)
{
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const POINT close{l.left + s.Left + Centre(provider->ButtonClose.Rect).X,
                      l.top + s.Top + Centre(provider->ButtonClose.Rect).Y};
    const struct {
        POINT to;
        const char* name;
    } cases[] = {
        {POINT{l.right - s.Right / 2, close.y}, "into the shadow"},
        {POINT{l.right + 60, l.bottom + 60}, "off the window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Up from the client, as a hand goes to the button.
        const RECT f = Rect(Wnd());
        sysdlg::MouseTo((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        PumpFor(60);
        sysdlg::MouseTo(close.x, close.y);
        ASSERT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == 1; })) << "hot";
        PumpFor(300);
        EXPECT_EQ(1, provider->ButtonClose.State) << "still hot after the form's own leave";
        sysdlg::MouseTo(c.to.x, c.to.y);
        EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == 0; }));
    }
}

// Both presses of a double click on a title-bar item through the border
// window click it.
TEST_F(ExtendedBorders, ADoubleClickOnATitleBarItemClicksItTwice)
{
    struct Clicks {
        int n = 0;
        void Click(TObject*) { ++n; }
    } clicks;
    TsTitleBar* bar = New<TsTitleBar>(form);
    TvxTitleBarItem* item = bar->Items()->AddItem();
    item->SetStyle(bsButton);
    item->SetAlign(tbaLeft);
    item->SetCaption("Go");
    item->OnClick = TNotifyEvent(&clicks, &Clicks::Click);
    Redraw();
    ASSERT_GT(item->ItemRect.Width(), 0);
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const POINT p{l.left + s.Left + Centre(item->ItemRect).X, l.top + s.Top + Centre(item->ItemRect).Y};
    ASSERT_EQ(2000, provider->BorderForm()->HitTest(p.x, p.y));
    sysdlg::MouseTo(p.x, p.y);
    PumpFor(20);
    for (int i = 0; i < 2; ++i) {
        sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
        sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
    }
    EXPECT_TRUE(PumpUntil(3000, [&] { return clicks.n == 2; })) << clicks.n << " clicks";
}

// With the wider frame the title lies in the border window: an item's hot
// look fades in on the item as that window shows it (and stays while the
// mouse rests there), and its drop-down opens under it.
TEST_F(ExtendedBorders, ATitleBarItemsFadeAndDropDownLieOnTheItem)
{
    TsTitleBar* bar = New<TsTitleBar>(form);
    TvxTitleBarItem* item = bar->Items()->AddItem();
    item->SetStyle(bsMenu);
    item->SetAlign(tbaLeft);
    item->SetCaption("Файл");
    auto* menu = New<TPopupMenu>(form);
    TMenuItem* entry = New<TMenuItem>(menu);
    entry->SetCaption("Пункт");
    menu->Items()->Add(entry);
    item->SetDropdownMenu(menu);
    Redraw();
    ASSERT_GT(item->ItemRect.Width(), 0);
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(Layered());
    const RECT shown{l.left + s.Left + item->ItemRect.Left, l.top + s.Top + item->ItemRect.Top,
                     l.left + s.Left + item->ItemRect.Right, l.top + s.Top + item->ItemRect.Bottom};
    POINT start{};
    GetCursorPos(&start);
    // A mouse already resting on the item would make no move onto it: off first.
    const int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
    MouseToAndWait(cx, cy);
    sysdlg::MouseTo((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    ASSERT_TRUE(PumpUntil(30000, [&] {
        return item->Animation() && item->Animation()->LookForm && item->Animation()->ShownAlpha == 255;
    })) << "the hot look did not fade in";
    EXPECT_EQ(Layered(), item->Animation()->HostForm ? item->Animation()->HostForm->Handle() : nullptr);
    const HWND look = item->Animation()->LookForm;
    PumpFor(150);
    ASSERT_TRUE(IsWindow(look)) << "the look faded out under the resting mouse";
    EXPECT_EQ(1, item->CurrentLook());
    const RECT lr = Rect(look);
    EXPECT_EQ(shown.left, lr.left);
    EXPECT_EQ(shown.top, lr.top);
    EXPECT_EQ(shown.right, lr.right);
    EXPECT_EQ(shown.bottom, lr.bottom);

    RECT popup{};
    bool opened = false;
    const std::function<void(HWND)> lookForIt = [&](HWND p) {
        if (!p || opened)
            return;
        GetWindowRect(p, &popup);
        opened = true;
        EndMenu();
    };
    WithMenuOpen(
        [&] {
            sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
            PumpUntil(30000, [&] { return opened; });
        },
        std::vector<std::function<void(HWND)>>(250, lookForIt));
    ASSERT_TRUE(opened) << "the drop-down did not open";
    sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
    PumpFor(30);
    EXPECT_EQ(shown.left, popup.left) << "the drop-down is not under the item";
    EXPECT_EQ(shown.bottom, popup.top) << "the drop-down is not under the item";
    sysdlg::MouseTo(start.x, start.y);
    PumpFor(30);
}

// A stay-on-top form keeps its border window right by it in the z-order,
// also after another window came up and the form was activated again.
TEST_F(ExtendedBorders, AStayOnTopFormKeepsItsBorderWindowRightByIt)
{
    form->SetFormStyle(fsStayOnTop);
    ASSERT_TRUE(PumpUntil(30000, [&] { return (GetWindowLongPtrA(Wnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }));
    auto* other = TCustomForm::Create<TForm>(Application);
    other->SetBounds(160, 140, 300, 200);
    other->Show();
    SetForegroundWindow(other->Handle());
    PumpFor(40);
    SetForegroundWindow(Wnd());
    SetWindowPos(Wnd(), nullptr, 150, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Right next to the form, nothing between them (the system keeps an
    // owned window above its owner; with the hole over the client both
    // orders look alike). Waited for: the border window follows by messages.
    const auto byTheForm = [&] {
        const HWND layered = Layered();
        return layered && (GetWindow(Wnd(), GW_HWNDNEXT) == layered || GetWindow(Wnd(), GW_HWNDPREV) == layered);
    };
    EXPECT_TRUE(PumpUntil(30000, byTheForm));
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    EXPECT_TRUE(GetWindowLongPtrA(layered, GWL_EXSTYLE) & WS_EX_TOPMOST) << "among the topmost windows with it";
    ExpectFollows();
    other->Free();
}

// The caption dragged with the mouse while blending on moving is on: the
// border window carries the whole form through the system's move loop, the
// form waits unseen; dropped near the work area's left edge the frame snaps
// onto it and the form comes to its place inside the frame. Without desktop
// composition this is so also when the form is not to be blended at all:
// the frame and the form could not move in step as two windows.
TEST_F(ExtendedBorders, DraggedWithBlendingTheFrameSnapsAndTheFormFollows)
{
    ASSERT_FALSE(DesktopCompositionOn());
    TvxBlendOnMoving* blend = skin->get()->AnimEffects()->BlendOnMoving();
    blend->SetActive(true);
    blend->SetTime(120);
    provider->SetScreenSnap(true);
    SystemSwitch fullDrag(SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS, TRUE);
    const RECT start = Rect(Wnd());
    for (const Byte value : {Byte(170), Byte(255)}) {
        SCOPED_TRACE("blend value " + std::to_string(value));
        blend->SetBlendValue(value);
        SetWindowPos(Wnd(), nullptr, start.left, start.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The second press is no double click.
        PumpFor(static_cast<int>(GetDoubleClickTime()) + 40);
        const TRect s = skin->get()->ShadowMargins, area = provider->SnapArea();
        const int a = skin->get()->SkinData->AlignOffset;
        const RECT l = Rect(Layered());
        const POINT p{(l.left + l.right) / 2 - 40, Rect(Wnd()).top - TallerBy() / 2};
        ASSERT_EQ(HTCAPTION, provider->BorderForm()->HitTest(p.x, p.y));
        // Dropped with the frame's left edge 6 pixels right of the work area's.
        const int dx = area.Left + 6 - (l.left + s.Left - a);
        static TsSkinProvider* dragged;
        static POINT to;
        static bool formUnseen, wholeImage;
        dragged = provider;
        to = POINT{p.x + dx, p.y + 30};
        formUnseen = wholeImage = false;
        sysdlg::MouseTo(p.x, p.y);
        PumpFor(30);
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            const HWND wnd = dragged->Form()->Handle();
            formUnseen = (dragged->ProviderState() & 0x80) && (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED);
            // No hole for the client: the layered window shows the whole form.
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            wholeImage = GetWindowRgn(dragged->BorderForm()->Handle(), region) == ERROR;
            DeleteObject(region);
            sysdlg::MouseTo(to.x, to.y);
            SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR second, DWORD) {
                KillTimer(nullptr, second);
                sysdlg::MouseButton(MOUSEEVENTF_LEFTUP);
            });
        });
        ASSERT_NE(0u, timer);
        sysdlg::MouseButton(MOUSEEVENTF_LEFTDOWN);
        ASSERT_TRUE(PumpUntil(5000, [&] { return formUnseen && !(provider->ProviderState() & 0x80); }))
            << "the drag ran and ended";
        PumpFor(40);
        EXPECT_TRUE(wholeImage);
        EXPECT_FALSE(GetWindowLongPtrA(Wnd(), GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is opaque again";
        const RECT after = Rect(Layered());
        EXPECT_EQ(area.Left, after.left + s.Left - a) << "the frame's left edge snapped onto the work area's";
        EXPECT_EQ(l.top + 30, after.top) << "vertically where it was dropped";
        EXPECT_EQ((TPoint{after.left, after.top}), provider->BorderForm()->LastPos);
        ExpectFollows();
    }
}

TEST_F(ExtendedBorders, AClickOnTheShadowFallsThrough)
{
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    const TRect s = skin->get()->ShadowMargins;
    const int x = 1, y = Rect(layered).bottom - Rect(layered).top - s.Bottom / 2;
    SendMessageA(layered, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(layered, region));
    EXPECT_FALSE(PtInRegion(region, x, y)) << "the pixel under the mouse is cut out";
    EXPECT_TRUE(PtInRegion(region, x, y - 1));
    const RECT l = Rect(layered);
    SendMessageA(layered, WM_NCHITTEST, 0, MAKELPARAM(l.left + x + 1, l.top + y));
    GetWindowRgn(layered, region);
    EXPECT_TRUE(PtInRegion(region, x, y)) << "the next mouse message puts it back";
    DeleteObject(region);
}

namespace {

// A graphic control that counts the manager's word that it is hot no more.
class LeftControl : public TGraphicControl {
public:
    explicit LeftControl(TComponent* owner) : TGraphicControl(owner) {}
    int left = 0;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_MOUSELEAVE)
            ++left;
        TGraphicControl::WndProc(m);
    }
};

} // namespace

// The mouse going from a hot control of the form onto the wider frame or
// into the shadow leaves that control hot no longer.
TEST_F(ExtendedBorders, TheFrameAndTheShadowTakeTheHotLookFromAControl)
{
    auto* control = new LeftControl(form);
    control->SetBounds(10, 10, 60, 24);
    control->SetParent(form);
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    const TRect s = skin->get()->ShadowMargins;
    const RECT l = Rect(layered);
    const POINT title{(l.left + l.right) / 2 - 40, Rect(Wnd()).top - TallerBy() / 2};
    const int shadowY = l.bottom - l.top - s.Bottom / 2;
    struct Case {
        const char* where;
        UINT msg;
        LPARAM at;
    } cases[] = {{"the title", WM_NCMOUSEMOVE, MAKELPARAM(title.x, title.y)},
                 {"the shadow", WM_MOUSEMOVE, MAKELPARAM(1, shadowY)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        skin->get()->SetActiveGraphControl(control);
        const int before = control->left;
        SendMessageA(layered, c.msg, c.msg == WM_NCMOUSEMOVE ? HTCAPTION : 0, c.at);
        EXPECT_EQ(nullptr, skin->get()->HotGraphicControl);
        EXPECT_EQ(before + 1, control->left) << "the control was not told";
        SendMessageA(layered, WM_NCHITTEST, 0, MAKELPARAM(l.left + 2, l.top + shadowY));
    }
}

// A double click on a side of the frame stretches the form across its snap
// area; a second one gives back what it had. A form stretched in height
// and then moved has its former height back.
TEST_F(ExtendedBorders, AnEdgesDoubleClickStretchesTheFormAndBack)
{
    ASSERT_EQ(bsSizeable, form->BorderStyle());
    const TRect s = skin->get()->ShadowMargins;
    const TRect area = provider->SnapArea();
    auto doubleClick = [&](bool rightEdge) {
        const HWND layered = Layered();
        ASSERT_NE(nullptr, layered);
        const RECT l = Rect(layered);
        const POINT p = rightEdge ? POINT{l.right - s.Right - 1, (l.top + l.bottom) / 2}
                                  : POINT{(l.left + l.right) / 2, l.bottom - s.Bottom - 1};
        ASSERT_EQ(rightEdge ? HTRIGHT : HTBOTTOM, provider->BorderForm()->HitTest(p.x, p.y));
        SendMessageA(layered, WM_NCLBUTTONDBLCLK, HTOBJECT, MAKELPARAM(p.x, p.y));
        PumpFor(20);
    };
    const int left = form->Left(), top = form->Top(), width = form->Width(), height = form->Height();
    // The frame, not the window, fills the area: the window lies inside the
    // skin's wider border and taller title.
    const int d = WiderBy(), e = TallerBy();
    doubleClick(true);
    EXPECT_EQ(area.Left + d, form->Left());
    EXPECT_EQ(area.Width() - 2 * d, form->Width()) << "across the snap area";
    EXPECT_EQ(height, form->Height());
    EXPECT_EQ(0x4000u, provider->ProviderState() & 0x6000);
    ExpectFollows();
    doubleClick(true);
    EXPECT_EQ(left, form->Left()) << "the second double click gives the former place back";
    EXPECT_EQ(width, form->Width());
    EXPECT_EQ(0u, provider->ProviderState() & 0x6000);

    doubleClick(false);
    EXPECT_EQ(area.Top + e, form->Top());
    EXPECT_EQ(area.Height() - e - d, form->Height()) << "down the snap area";
    EXPECT_EQ(0x2000u, provider->ProviderState() & 0x6000);
    SetWindowPos(Wnd(), nullptr, left + 30, top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(20);
    EXPECT_EQ(left + 30, form->Left());
    EXPECT_EQ(height, form->Height()) << "moved, it has its former height";
    EXPECT_EQ(0u, provider->ProviderState() & 0x6000);
}

TEST_F(ExtendedBorders, ClosingLeavesNoWindowAndNoLayeredRoadMakesNone)
{
    const HWND layered = Layered();
    ASSERT_NE(nullptr, layered);
    form->Free();
    form = nullptr;
    PumpFor(20);
    EXPECT_FALSE(IsWindow(layered));

    HideLayeredWindows(true);
    form = TCustomForm::Create<RecordingForm>(Application);
    form->SetBounds(120, 100, 420, 300);
    provider = New<TsSkinProvider>(form);
    form->Show();
    PumpFor(40);
    EXPECT_EQ(nullptr, provider->BorderForm()) << "without layered windows no border window";
    EXPECT_TRUE(provider->Skinned());
}

// The program's buttons stand 6 pixels left of the system buttons, or of
// the title's right margin when the form shows none.
TEST_F(TitleButtons, SixPixelsApartFromTheSystemButtons)
{
    const int space = skin->get()->SkinData->TitleButtonSpace;
    EXPECT_EQ(provider->ButtonMin.Rect.Left - space - 6, pin->BtnData().Rect.Right);
    Restyle(bsSizeable, TBorderIcons{});
    Redraw();
    const int right = provider->FullWidth() - skin->get()->SkinData->TitleButtonRight - provider->FrameWidth();
    EXPECT_EQ(right - 6, pin->BtnData().Rect.Right) << "without system buttons: the right edge minus 6";
}

// A 32-bit glyph lies over its button by its own alpha; any other keeps
// its bottom-left colour transparent and is opaque elsewhere.
TEST_F(TitleButtons, AThirtyTwoBitGlyphIsBlendedByItsAlpha)
{
    std::unique_ptr<TBitmap> glyph(CreateBitmap32(10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            static_cast<Cardinal*>(glyph->ScanLine(y))[x] = 0x80FF0000; // red at half alpha
    pin->SetGlyph(glyph.get());
    Redraw();
    const TPoint c = Centre(pin->BtnData().Rect);
    TBitmap none;
    pin->SetGlyph(&none);
    Redraw();
    const Cardinal behind = ScreenPicture(Wnd()).At(c.X, c.Y);
    pin->SetGlyph(glyph.get());
    Redraw();
    const Cardinal shown = ScreenPicture(Wnd()).At(c.X, c.Y);
    for (int channel = 0; channel < 3; ++channel) {
        const int b = (behind >> (8 * channel)) & 0xFF;
        const int expected = ((channel == 2 ? 255 : 0) * 128 + b * 127) / 255;
        EXPECT_NEAR(expected, static_cast<int>((shown >> (8 * channel)) & 0xFF), 2)
            << "channel " << channel << ": shown " << Hex(shown) << " over " << Hex(behind);
    }
}

// A user title button's hint shows while the mouse is over it and goes
// with the mouse.
TEST_F(TitleButtons, AButtonsHintShowsWhileItIsHot)
{
    pin->SetHint("Закрепить");
    const TPoint c = Centre(pin->BtnData().Rect);
    const POINT p = OnScreen(c.X, c.Y);
    // From the caption: the real cursor may have left the button hot
    // (without a hint) while the form came up.
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(OnScreen(5, 5).x, OnScreen(5, 5).y));
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, 1000, ScreenPoint(p.x, p.y));
    ASSERT_NE(nullptr, pin->HintWindow());
    EXPECT_TRUE(IsWindowVisible(pin->HintWindow()->Handle()));
    EXPECT_EQ("Закрепить", pin->HintWindow()->Text());
    RECT h{};
    GetWindowRect(pin->HintWindow()->Handle(), &h);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_GE(h.top, std::min(cursor.y + 16, static_cast<int>(provider->SnapArea().Bottom) - (h.bottom - h.top)))
        << "below the cursor unless the screen ends";
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCAPTION, ScreenPoint(OnScreen(5, 5).x, OnScreen(5, 5).y));
    EXPECT_EQ(nullptr, pin->HintWindow());
    locked->SetHint("");
    EXPECT_EQ(nullptr, locked->HintWindow()) << "no hint without its text";
}

// A disabled button's face is drawn half transparent in its normal look;
// hot or pressed it is as opaque as an enabled one's.
TEST_F(TitleButtons, ADisabledButtonIsDimmedOnlyInItsNormalLook)
{
    ASSERT_GE(locked->BtnData().ImageIndex, 0) << "the demo skin's face of the program's buttons";
    const TRect r = locked->BtnData().Rect;
    // A pixel of the face beside its glyph.
    const int x = r.Left + 3, y = r.Top + r.Height() / 2;
    auto look = [&](bool enabled, int state) {
        locked->SetEnabled(enabled);
        locked->BtnData().State = state;
        Redraw();
        return ScreenPicture(Wnd()).At(x, y);
    };
    for (int state : {1, 2}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(look(true, state), look(false, state)) << "opaque when hot or pressed";
    }
    EXPECT_NE(look(true, 0), look(false, 0)) << "half transparent in the normal look";
    locked->BtnData().State = 0;
}

// A window whose system menu offers no Close shows its close button
// dimmed in the normal look, as a disabled button; hot it is opaque. The
// real mouse over it and away again leaves it as the whole frame drew it.
TEST_F(TitleButtons, TheCloseButtonIsDimmedWhenTheSystemMenuHasNoClose)
{
    ASSERT_GE(provider->ButtonClose.ImageIndex, 0);
    const TRect r = provider->ButtonClose.Rect;
    const TPoint c = Centre(r);
    auto look = [&](int state) {
        provider->ButtonClose.State = state;
        Redraw();
        return ScreenPicture(Wnd()).At(c.X, c.Y);
    };
    const Cardinal normal = look(0), hot = look(1);
    ASSERT_TRUE(DeleteMenu(GetSystemMenu(Wnd(), FALSE), SC_CLOSE, MF_BYCOMMAND));
    const Cardinal dimmed = look(0), dimmedHot = look(1);
    EXPECT_NE(normal, dimmed) << "half transparent without Close";
    EXPECT_EQ(hot, dimmedHot) << "opaque when hot";

    auto face = [&] {
        const WindowPicture shot = ScreenPicture(Wnd());
        std::vector<Cardinal> pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                pixels.push_back(shot.At(x, y));
        return pixels;
    };
    look(0);
    const std::vector<Cardinal> rendered = face();
    const POINT over = OnScreen(c.X, c.Y), away = OnScreen(r.Left - 60, c.Y);
    sysdlg::MouseTo(away.x, away.y);
    PumpFor(30);
    sysdlg::MouseTo(over.x, over.y);
    EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == 1; })) << "hot under the mouse";
    sysdlg::MouseTo(away.x, away.y);
    EXPECT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == 0 && !provider->ButtonClose.Anim; }));
    PumpFor(30);
    EXPECT_EQ(rendered, face()) << "dimmed again as the frame drew it";
    sysdlg::MouseTo(5, 5); // off the forms of the tests that follow
    PumpFor(30);

    GetSystemMenu(Wnd(), TRUE); // the system's own menu back
    EXPECT_EQ(normal, look(0)) << "opaque again with Close back";
}
