// The skinned scroll bars of a form that scrolls itself (AutoScroll): the
// provider puts them in the form's own non-client area while the skin
// lasts, they scroll the form, and the system's bars come back when the
// skin goes or the provider does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/forms/vxCtrlAdapter.h"
#include "skin/subclass/vxScrollWnd.h"
#include "FormFixture.h"

namespace {

// A form whose content reaches far below its client area: it gets a
// vertical scroll bar and no horizontal one.
TForm* MakeScrollingForm(int left, bool autoScroll, TPanel** content = nullptr)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(left, 100, 420, 300);
    form->SetCaption("Пачки работодателей");
    form->SetAutoScroll(autoScroll);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 150, 900);
    panel->SetCaption("Пачка");
    if (content)
        *content = panel;
    return form;
}

// The system's rectangle of a window's vertical bar, in window coordinates.
RECT SystemVertBar(HWND wnd)
{
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    GetScrollBarInfo(wnd, OBJID_VSCROLL, &info);
    RECT w{};
    GetWindowRect(wnd, &w);
    OffsetRect(&info.rcScrollBar, -w.left, -w.top);
    return info.rcScrollBar;
}

// The pixels of a rectangle of a window picture, row by row.
std::vector<Cardinal> Strip(const WindowPicture& p, const RECT& r)
{
    std::vector<Cardinal> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(p.At(x, y) & 0xFFFFFF);
    return pixels;
}

class ScrollingForm : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        form = MakeScrollingForm(120, true, &content);
        ownProc = form->WindowProc();
        provider = New<TsSkinProvider>(form);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(60);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        skin.reset();
        PumpFor(10);
    }
    HWND Wnd() const { return form->Handle(); }
    TvxScrollWnd* Wrapper() const { return dynamic_cast<TvxScrollWnd*>(provider->ScrollWrapper()); }
    // A bar's point in screen coordinates, along its length from its top.
    LPARAM OnVertBar(int along) const
    {
        const TRect r = Wrapper()->VertBarRect();
        return ScreenPoint((r.Left + r.Right) / 2, r.Top + along);
    }
    // A press and release on the vertical bar, as the system sends them.
    void ClickVertBar(int along)
    {
        const LPARAM at = OnVertBar(along);
        ASSERT_EQ(HTVSCROLL, SendMessageA(Wnd(), WM_NCHITTEST, 0, at));
        SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTVSCROLL, at);
        POINT client{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        ScreenToClient(Wnd(), &client);
        SendMessageA(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        PumpFor(20);
    }

    std::unique_ptr<FormSkinManager> skin;
    TForm* form = nullptr;
    TPanel* content = nullptr;
    TWndMethod ownProc;
    TsSkinProvider* provider = nullptr;
};

} // namespace

TEST_F(ScrollingForm, TheFormsOwnBarIsPaintedFromTheSkin)
{
    TvxScrollWnd* wrapper = Wrapper();
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, GetWrapper(Wnd())) << "found through the window property";
    ASSERT_TRUE(wrapper->VertBar->Visible);
    EXPECT_FALSE(wrapper->HorzBar->Visible) << "nothing lies beyond the right edge";
    EXPECT_EQ(HTVSCROLL, SendMessageA(Wnd(), WM_NCHITTEST, 0, OnVertBar(40)));

    // A form of the same size and content that no skin reaches.
    TForm* plain = MakeScrollingForm(600, true);
    plain->SetTag(-98);
    plain->Show();
    PumpFor(40);
    RECT wr{};
    GetWindowRect(Wnd(), &wr);
    const TRect bar = wrapper->VertBarRect();
    const RECT place{bar.Left - wr.left, bar.Top - wr.top, bar.Right - wr.left, bar.Bottom - wr.top};
    const RECT plainPlace = SystemVertBar(plain->Handle());
    ASSERT_EQ(place.right - place.left, plainPlace.right - plainPlace.left) << "as wide as the system's bar";

    // The track between the thumb and the lower arrow is the skin's track
    // colour, on the screen and in a printed copy alike.
    TsSkinManager* m = skin->get();
    const Integer track = m->GetSkinIndex("SCROLLBAR2V");
    ASSERT_TRUE(m->IsValidSkinIndex(track));
    const Cardinal bgr = static_cast<Cardinal>(ColorToRGB(m->Sections[static_cast<std::size_t>(track)].Color));
    const Cardinal trackColour = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); // as the pictures hold it
    int thumbLength = 0, thumbStart = 0;
    CalcThumb(wrapper->VertBar, bar, thumbLength, thumbStart);
    const int x = (place.left + place.right) / 2;
    const int y = (thumbStart + thumbLength + bar.Bottom - GetSystemMetrics(SM_CYVSCROLL)) / 2 - wr.top;
    const WindowPicture plainScreen = CapturePicture(plain->Handle(), true);
    for (bool fromScreen : {true, false}) {
        const WindowPicture p = CapturePicture(Wnd(), fromScreen);
        EXPECT_EQ(Hex(trackColour), Hex(p.At(x, y))) << (fromScreen ? "window DC" : "PrintWindow");
        EXPECT_NE(Strip(plainScreen, plainPlace), Strip(p, place))
            << (fromScreen ? "window DC" : "PrintWindow") << ": not the system's bar";
    }
    SavePng(PicturePath("-autoscroll.png"), Beside({CapturePicture(Wnd(), true), plainScreen}));
    plain->Free();
}

TEST_F(ScrollingForm, PressesOnTheBarAndScrollMessagesMoveTheContent)
{
    ASSERT_NE(nullptr, Wrapper());
    TControlScrollBar* vert = form->VertScrollBar();
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    RECT client{};
    GetClientRect(Wnd(), &client);
    struct Case {
        const char* what;
        std::function<void()> act;
        int expected; // the position after, from 0
    };
    const int line = vert->Increment();
    // The lower arrow at rest, as the skin paints it; the system would paint
    // its own bar there when the form sets its scroll position.
    auto lowerArrow = [&] {
        RECT w{};
        GetWindowRect(Wnd(), &w);
        const TRect r = Wrapper()->VertBarRect();
        return RECT{r.Left - w.left, r.Bottom - arrow - w.top, r.Right - w.left, r.Bottom - w.top};
    };
    const std::vector<Cardinal> arrowLook = Strip(CapturePicture(Wnd(), true), lowerArrow());
    const Case cases[] = {
        {"lower arrow", [&] { ClickVertBar(Wrapper()->VertBarRect().Height() - arrow / 2); }, line},
        {"upper arrow", [&] { ClickVertBar(arrow / 2); }, 0},
        {"track below the thumb", [&] { ClickVertBar(Wrapper()->VertBarRect().Height() - arrow - 3); },
         static_cast<int>(client.bottom) * 9 / 10},
        {"thumb dragged and let go, as the skinned bar sends it",
         [&] {
             SendScrollCommand(Wnd(), WM_VSCROLL, SB_THUMBTRACK, 200);
             SendScrollCommand(Wnd(), WM_VSCROLL, SB_THUMBPOSITION, 200);
             PumpFor(20);
         },
         200},
    };
    for (const Case& c : cases) {
        vert->SetPosition(0);
        PumpFor(20);
        const int top = content->Top();
        c.act();
        if (std::string(c.what) == "track below the thumb") // a page is what the form says it is
            EXPECT_GT(vert->Position(), line) << c.what;
        else
            EXPECT_EQ(c.expected, vert->Position()) << c.what;
        EXPECT_EQ(top - vert->Position(), content->Top()) << c.what << ": the content moved with the bar";
        EXPECT_EQ(vert->Position(), GetScrollPos(Wnd(), SB_VERT)) << c.what;
        EXPECT_FALSE(KillTimer(Wnd(), RepeatDelayTimerId)) << c.what << ": no repeat left behind";
        EXPECT_EQ(arrowLook, Strip(CapturePicture(Wnd(), true), lowerArrow())) << c.what << ": still the skin's bar";
    }
}

TEST_F(ScrollingForm, WithBothBarsTheCornerIsTheSizeGripAndTheTopStaysTheTop)
{
    content->SetBounds(20, 20, 900, 900); // beyond the right edge too
    PumpFor(30);
    TvxScrollWnd* wrapper = Wrapper();
    ASSERT_NE(nullptr, wrapper);
    ASSERT_TRUE(wrapper->HorzBar->Visible && wrapper->VertBar->Visible);
    const TRect horz = wrapper->HorzBarRect(), vert = wrapper->VertBarRect();
    EXPECT_EQ(HTHSCROLL, SendMessageA(Wnd(), WM_NCHITTEST, 0, ScreenPoint(horz.Left + 40, horz.Top + 3)));
    EXPECT_EQ(HTBOTTOMRIGHT, SendMessageA(Wnd(), WM_NCHITTEST, 0, ScreenPoint(vert.Left + 3, horz.Top + 3)))
        << "the square between the bars";
    // The bar below the client is no part of the non-client area above it.
    EXPECT_EQ(provider->ClientOffsetY(), provider->NonClientTop());
}

TEST_F(ScrollingForm, ADisabledBarShowsTheFormsFrameFromBehindItsOwnPlace)
{
    TvxScrollWnd* wrapper = Wrapper();
    ASSERT_NE(nullptr, wrapper);
    auto picture = [&] {
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        return CapturePicture(Wnd(), true);
    };
    form->VertScrollBar()->SetPosition(10000); // the thumb at the end: the track from the top is bare
    PumpFor(20);
    const WindowPicture enabled = picture();
    EnableScrollBar(Wnd(), SB_VERT, ESB_DISABLE_BOTH);
    const WindowPicture disabled = picture();
    RECT wr{};
    GetWindowRect(Wnd(), &wr);
    const TRect bar = wrapper->VertBarRect();
    const int x = (bar.Left + bar.Right) / 2 - wr.left, top = bar.Top - wr.top;
    ASSERT_GT(provider->ClientOffsetY(), 10) << "the test needs the title above the client";
    // 40 % the bar's own look, 60 % the frame picture at the bar's place
    // in the window (the frame cache is in window coordinates).
    EXPECT_EQ(FirstUnblendedRow(enabled, disabled, x, top,
                                [&](int y) {
                                    return static_cast<const Cardinal*>(provider->Cache()->ScanLine(y))[x] & 0xFFFFFF;
                                }),
              "");
}

TEST_F(ScrollingForm, WhenTheSkinGoesTheBarsAreTheSystemsAgain)
{
    form->VertScrollBar()->SetPosition(120);
    PumpFor(20);
    ASSERT_NE(nullptr, Wrapper());
    (*skin)->DeactivateSkin();
    PumpFor(60);
    EXPECT_EQ(nullptr, provider->ScrollWrapper());
    EXPECT_EQ(nullptr, GetWrapper(Wnd()));
    EXPECT_TRUE(form->WindowProc() == TWndMethod(provider, &TsSkinProvider::HookedWndProc))
        << "the provider's handler is the form's again";

    TForm* plain = MakeScrollingForm(600, true);
    plain->SetTag(-98);
    plain->Show();
    plain->VertScrollBar()->SetPosition(120);
    PumpFor(40);
    for (int index : {GWL_STYLE, GWL_EXSTYLE})
        EXPECT_EQ(GetWindowLongPtrA(plain->Handle(), index), GetWindowLongPtrA(Wnd(), index)) << index;
    RECT client{}, plainClient{};
    GetClientRect(Wnd(), &client);
    GetClientRect(plain->Handle(), &plainClient);
    EXPECT_TRUE(EqualRect(&client, &plainClient)) << "client area";
    EXPECT_EQ(GetScrollPos(plain->Handle(), SB_VERT), GetScrollPos(Wnd(), SB_VERT));
    const RECT place = SystemVertBar(Wnd()), plainPlace = SystemVertBar(plain->Handle());
    ASSERT_FALSE(IsRectEmpty(&place));
    for (bool fromScreen : {true, false}) {
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(Strip(CapturePicture(plain->Handle(), fromScreen), plainPlace),
                  Strip(CapturePicture(Wnd(), fromScreen), place))
            << (fromScreen ? "window DC" : "PrintWindow") << ": the system's bar";
    }
    // The system's own hit test answers on its bar.
    RECT w{};
    GetWindowRect(Wnd(), &w);
    EXPECT_EQ(HTVSCROLL, SendMessageA(Wnd(), WM_NCHITTEST, 0,
                                      ScreenPoint(w.left + place.left + 3, w.top + (place.top + place.bottom) / 2)));
    plain->Free();

    // Back under the skin, the bars come back on the form's next
    // activation, or when the manager repaints its forms.
    struct Road {
        const char* what;
        std::function<void()> after;
    };
    for (const Road& road : {Road{"activation", [&] { SendMessageA(Wnd(), WM_ACTIVATE, WA_ACTIVE, 0); }},
                             Road{"skin refresh", [&] { (*skin)->RepaintAll(false); }}}) {
        skin.reset(); // a skin taken away is loaded anew
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        PumpFor(30);
        road.after();
        PumpFor(30);
        EXPECT_NE(nullptr, Wrapper()) << road.what;
        EXPECT_EQ(Wrapper(), GetWrapper(Wnd())) << road.what;
        (*skin)->DeactivateSkin();
        PumpFor(30);
        EXPECT_EQ(nullptr, GetWrapper(Wnd())) << road.what;
    }
}

TEST_F(ScrollingForm, WithoutTheFrameDrawnTheBarsAreTheSystemsUntilItIsDrawnAgain)
{
    ASSERT_NE(nullptr, Wrapper());
    provider->SetDrawNonClientArea(false);
    PumpFor(30);
    EXPECT_EQ(nullptr, provider->ScrollWrapper());
    EXPECT_EQ(nullptr, GetWrapper(Wnd()));
    EXPECT_TRUE(GetWindowLongPtrA(Wnd(), GWL_STYLE) & WS_VSCROLL) << "the system's bar";
    provider->SetDrawNonClientArea(true);
    PumpFor(30);
    EXPECT_NE(nullptr, Wrapper());
    EXPECT_EQ(Wrapper(), GetWrapper(Wnd()));
}

TEST_F(ScrollingForm, AFormFreedWhileSkinnedTakesItsBarsWithIt)
{
    ASSERT_NE(nullptr, Wrapper());
    const HWND wnd = Wnd();
    form->Free();
    form = nullptr;
    PumpFor(30);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(nullptr, GetWrapper(wnd));
}

TEST_F(ScrollingForm, AProviderFreedWhileSkinnedGivesTheFormItsOwnProcedureAndBars)
{
    ASSERT_NE(nullptr, Wrapper());
    form->SetTag(NeverSkinTag); // the skin's window hook gives it no provider of its own afterwards
    provider->Free();
    provider = nullptr;
    PumpFor(30);
    EXPECT_EQ(nullptr, GetWrapper(Wnd()));
    EXPECT_TRUE(form->WindowProc() == ownProc) << "the form's own handler";
    SendMessageA(Wnd(), WM_VSCROLL, SB_LINEDOWN, 0);
    const int line = form->VertScrollBar()->Increment();
    EXPECT_EQ(line, form->VertScrollBar()->Position()) << "the form still scrolls";
    EXPECT_EQ(20 - line, content->Top());
}

// Only a form that scrolls itself gets the wrapper, and only while a skin
// reaches it.
// Docked into a dock site of another form and floated out again, the form
// has a new window each time: it refreshes its skin after each move, and
// the skinned bars come onto each window.
TEST_F(ScrollingForm, DockedIntoASiteAndOutAgainItsBarsFollowItsWindow)
{
    // The refreshes the form's window hears, in front of the provider.
    struct Refreshes : TObject {
        TWndMethod next;
        TsSkinManager* manager = nullptr;
        int count = 0;
        void Proc(TMessage& m)
        {
            if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_REFRESH &&
                reinterpret_cast<TsSkinManager*>(m.LParam) == manager)
                ++count;
            next(m);
        }
    } refreshes;
    refreshes.manager = skin->get();
    refreshes.next = form->WindowProc();
    form->SetWindowProc(TWndMethod(&refreshes, &Refreshes::Proc));
    TForm* host = TCustomForm::Create<TForm>(Application);
    host->SetBounds(560, 80, 560, 460);
    host->SetCaption("Место пачек");
    auto* site = new TPanel(host);
    site->SetParent(host);
    site->SetBounds(10, 10, 520, 380);
    site->SetDockSite(true);
    host->Show();
    PumpFor(40);
    auto follows = [&] {
        TvxScrollWnd* w = Wrapper();
        return form->HandleAllocated() && w && !w->Destroyed && w->Handle == Wnd() && GetWrapper(Wnd()) == w &&
               w->VertBar->Visible;
    };
    ASSERT_TRUE(follows());
    form->ManualDock(site, 10, 10);
    ASSERT_EQ(site, form->Parent());
    PumpFor(40);
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_EQ(site->Handle(), GetParent(Wnd())) << "a child window of the site";
    EXPECT_TRUE(IsWindowVisible(Wnd()));
    EXPECT_TRUE(follows()) << "docked";
    EXPECT_EQ(1, refreshes.count) << "docked";

    form->ManualDock(nullptr, 120, 100);
    PumpFor(40);
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(Wnd()));
    EXPECT_EQ(0, GetWindowLongPtrA(Wnd(), GWL_STYLE) & WS_CHILD) << "a window of its own again";
    EXPECT_TRUE(follows()) << "floated";
    EXPECT_EQ(2, refreshes.count) << "floated";
    form->SetWindowProc(refreshes.next);
    host->Free();
}

TEST(ScrollingFormWithoutWrapper, ANonScrollingFormOrOneWithoutAManagerKeepsTheSystemsBars)
{
    struct Case {
        const char* what;
        bool manager;
        bool autoScroll;
    };
    for (const Case& c : {Case{"not AutoScroll, skinned", true, false}, Case{"AutoScroll, no manager", false, true}}) {
        std::unique_ptr<FormSkinManager> skin;
        if (c.manager) {
            skin = std::make_unique<FormSkinManager>();
            skin->Activate();
        }
        TForm* form = MakeScrollingForm(120, c.autoScroll);
        auto* provider = New<TsSkinProvider>(form);
        form->Show();
        if (!c.autoScroll) // a form that does not scroll itself may still be given a bar by hand
            ShowScrollBar(form->Handle(), SB_VERT, TRUE);
        PumpFor(40);
        SendMessageA(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(nullptr, provider->ScrollWrapper()) << c.what;
        EXPECT_EQ(nullptr, GetWrapper(form->Handle())) << c.what;
        EXPECT_TRUE(GetWindowLongPtrA(form->Handle(), GWL_STYLE) & WS_VSCROLL) << c.what << ": the system's bar";
        EXPECT_EQ(c.manager, provider->Skinned()) << c.what;
        form->Free();
        skin.reset();
        PumpFor(10);
    }
}
