// The program's title buttons and the title icon of a skinned form: laid
// out beside the system buttons, hit codes 1000 + index, hot and pressed
// by the frame's mouse messages, their events; and the layered shadow
// window of extended borders following the form (both with layered
// windows and with them hidden).
#include <gtest/gtest.h>

#include "classlib/controls/HintWindow.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/forms/sTitleButtons.h"
#include "skin/forms/vxBorderForm.h"
#include "FormFixture.h"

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

class ExtendedBorders : public TitleButtons {
protected:
    void SetUp() override
    {
        TitleButtons::SetUp();
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        provider->InitSkinning();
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
    void ExpectFollows()
    {
        const HWND layered = Layered();
        ASSERT_NE(nullptr, layered);
        const TRect s = skin->get()->ShadowMargins;
        const RECT f = Rect(Wnd()), l = Rect(layered);
        EXPECT_EQ(f.left - s.Left, l.left);
        EXPECT_EQ(f.top - s.Top, l.top);
        EXPECT_EQ(f.right + s.Right, l.right);
        EXPECT_EQ(f.bottom + s.Bottom, l.bottom);
        EXPECT_TRUE(IsWindowVisible(layered));
    }
};

TEST_F(ExtendedBorders, ALayeredWindowBehindTheFormFollowsIt)
{
    const TRect s = skin->get()->ShadowMargins;
    ASSERT_GT(s.Left, 0) << "the shadow has margins";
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

TEST_F(ExtendedBorders, HitTestOfTheFrameInScreenPoints)
{
    TvxBorderForm* border = provider->BorderForm();
    ASSERT_NE(nullptr, border);
    const RECT f = Rect(Wnd());
    const TRect s = skin->get()->ShadowMargins;
    auto at = [&](const TRect& r) { return TPoint{f.left + Centre(r).X, f.top + Centre(r).Y}; };
    const struct {
        TPoint point;
        int hit;
    } cases[] = {
        {at(provider->ButtonClose.Rect), HTCLOSE},
        {at(provider->ButtonMax.Rect), HTMAXBUTTON},
        {at(provider->ButtonMin.Rect), HTMINBUTTON},
        {at(pin->BtnData().Rect), 1000},
        {TPoint{f.left + 1, (f.top + f.bottom) / 2}, HTLEFT},
        {TPoint{f.right - 1, f.bottom - 1}, HTBOTTOMRIGHT},
        {TPoint{(f.left + f.right) / 2, f.top + provider->FrameWidth() + 6}, HTCAPTION},
        {TPoint{f.left - s.Left + 1, (f.top + f.bottom) / 2}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, border->HitTest(c.point.X, c.point.Y)) << c.point.X << "," << c.point.Y;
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
    doubleClick(true);
    EXPECT_EQ(area.Left, form->Left());
    EXPECT_EQ(area.Width(), form->Width()) << "across the snap area";
    EXPECT_EQ(height, form->Height());
    EXPECT_EQ(0x4000u, provider->ProviderState() & 0x6000);
    ExpectFollows();
    doubleClick(true);
    EXPECT_EQ(left, form->Left()) << "the second double click gives the former place back";
    EXPECT_EQ(width, form->Width());
    EXPECT_EQ(0u, provider->ProviderState() & 0x6000);

    doubleClick(false);
    EXPECT_EQ(area.Top, form->Top());
    EXPECT_EQ(area.Height(), form->Height()) << "down the snap area";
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
