// A provider form under the demo skin: frame sizes for every border style,
// the region with rounded corners, the title layout, every hit-test code at
// its place, caption buttons going hot and pressed and carrying out their
// commands, the system commands, snapping, activation and the client
// background.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <map>
#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/Buttons.h"
#include "classlib/core/Scoped.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxSBUtils.h"
#include "FormFixture.h"

namespace {

bool RegionContains(HWND wnd, int x, int y)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(wnd, region);
    const bool inside = kind == ERROR || PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
}

} // namespace

// The frame metrics follow the styles of each border style and caption
// kind: the system frame and caption metrics, the client offsets read from
// the real edges.
TEST_F(SkinnedForm, FrameSizesForEveryBorderStyle)
{
    struct Case {
        TFormBorderStyle border;
        int frame, caption;
    };
    const int thick = GetSystemMetrics(SM_CXFRAME), dialog = GetSystemMetrics(SM_CXDLGFRAME);
    const Case cases[] = {
        {bsSizeable, thick, GetSystemMetrics(SM_CYCAPTION)},  {bsSingle, dialog, GetSystemMetrics(SM_CYCAPTION)},
        {bsDialog, dialog, GetSystemMetrics(SM_CYCAPTION)},   {bsToolWindow, dialog, GetSystemMetrics(SM_CYSMCAPTION)},
        {bsSizeToolWin, thick, GetSystemMetrics(SM_CYSMCAPTION)}, {bsNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.border));
        Restyle(c.border, form->BorderIcons());
        ASSERT_TRUE(provider->Skinned());
        EXPECT_EQ(c.frame, provider->FrameWidth());
        EXPECT_EQ(c.caption, provider->CaptionHeight());
        RECT w{}, client{};
        GetWindowRect(Wnd(), &w);
        GetClientRect(Wnd(), &client);
        POINT origin{0, 0};
        ClientToScreen(Wnd(), &origin);
        EXPECT_EQ(origin.x - w.left, provider->ClientOffsetX());
        EXPECT_EQ(origin.y - w.top, provider->ClientOffsetY());
        EXPECT_EQ((w.bottom - w.top) - client.bottom - (c.border == bsNone ? 0 : c.frame), provider->NonClientTop());
        EXPECT_EQ(w.right - w.left, provider->FullWidth());
        EXPECT_FALSE(provider->CacheSizeWrong()) << "the cache covers the whole window";
    }
}

// The skin's rounded corners are cut out of the window; a maximized window
// loses only the frame beyond the screen.
TEST_F(SkinnedForm, RegionFollowsTheRoundedCorners)
{
    RECT w{};
    GetWindowRect(Wnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    EXPECT_FALSE(RegionContains(Wnd(), 0, 0)) << "top-left corner";
    EXPECT_FALSE(RegionContains(Wnd(), width - 1, 0)) << "top-right corner";
    EXPECT_FALSE(RegionContains(Wnd(), 0, height - 1)) << "bottom-left corner";
    EXPECT_TRUE(RegionContains(Wnd(), width / 2, 0));
    EXPECT_TRUE(RegionContains(Wnd(), width / 2, height / 2));
    EXPECT_TRUE(RegionContains(Wnd(), 8, 8));
    EXPECT_FALSE(provider->OutlineRects().empty());

    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(50);
    ASSERT_TRUE(IsZoomed(Wnd()));
    GetWindowRect(Wnd(), &w);
    const int f = provider->FrameWidth();
    EXPECT_FALSE(RegionContains(Wnd(), f - 1, f + 5));
    EXPECT_TRUE(RegionContains(Wnd(), f, f));
    EXPECT_TRUE(RegionContains(Wnd(), (w.right - w.left) - f - 1, f));
}

// A maximized form with size limits may stop short of the screen's edges:
// it keeps its corner-cut outline.
TEST_F(SkinnedForm, AMaximizedFormWithSizeLimitsKeepsItsOutline)
{
    form->Constraints()->SetMaxWidth(600);
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(50);
    ASSERT_TRUE(IsZoomed(Wnd()));
    RECT w{};
    GetWindowRect(Wnd(), &w);
    EXPECT_FALSE(RegionContains(Wnd(), 0, 0)) << "top-left corner cut";
    EXPECT_TRUE(RegionContains(Wnd(), (w.right - w.left) / 2, 0)) << "the frame's top row kept";
}

// A form docked into another is framed by its host: no outline of its own.
TEST_F(SkinnedForm, ADockedFormHasNoRegion)
{
    auto* docked = TCustomForm::Create<RecordingForm>(Application);
    TScopeExit freeDocked([&] { docked->Free(); });
    docked->SetDragKind(dkDock);
    docked->SetBounds(10, 10, 200, 150);
    docked->SetParent(form);
    New<TsSkinProvider>(docked);
    docked->Show();
    PumpFor(50);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(ERROR, GetWindowRgn(docked->Handle(), region));
    DeleteObject(region);
}

// Icon at the left, the buttons from the right: close, maximize, minimize,
// then help 6 pixels further; a long caption is cut with "...".
TEST_F(SkinnedForm, TitleLayout)
{
    Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp});
    const TRect icon = provider->TitleIconRect();
    EXPECT_EQ(provider->FrameWidth() + 2, icon.Left) << "frame + BILEFT";
    EXPECT_EQ(16, icon.Width()) << "a caption above 16 pixels takes the 16-pixel icon";
    const TRect close = provider->ButtonClose.Rect, max = provider->ButtonMax.Rect, min = provider->ButtonMin.Rect,
                help = provider->ButtonHelp.Rect;
    EXPECT_EQ(provider->FullWidth() - 2 - provider->FrameWidth(), close.Right) << "frame + BIRIGHT";
    EXPECT_EQ(kFormButtonWidth, close.Width());
    EXPECT_EQ(kFormButtonHeight, close.Height());
    EXPECT_EQ(close.Left - 2, max.Right) << "BISPACE between big buttons";
    EXPECT_EQ(max.Left - 2, min.Right);
    EXPECT_EQ(min.Left - 2 - 6, help.Right) << "help sits 6 pixels further left";
    for (const TRect& r : {close, max, min, help})
        EXPECT_EQ(provider->TitleMiddle() - kFormButtonHeight / 2, r.Top);
    EXPECT_EQ(form->Caption(), provider->DrawnCaption());

    form->SetCaption(String(200, 'Ж'));
    PumpFor(30);
    const String drawn = provider->DrawnCaption();
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ("...", drawn.substr(drawn.size() - 3));
    EXPECT_LE(provider->CaptionTextRect().Right, help.Left);

    // Without the system menu there are no buttons and no icon.
    Restyle(bsSizeable, TBorderIcons{});
    EXPECT_EQ(0, provider->ButtonClose.Rect.Width());
    EXPECT_EQ(0, provider->TitleIconRect().Width());
    EXPECT_EQ(0, provider->SystemButtonCount());
}

// The skin has only big images: a tool window takes them too.
TEST_F(SkinnedForm, ToolWindowTakesTheBigImagesWhenTheSkinHasNoSmallOnes)
{
    Restyle(bsToolWindow, form->BorderIcons());
    ASSERT_TRUE(provider->Skinned());
    EXPECT_TRUE(provider->ButtonClose.Large);
    const Integer global = skin->get()->GetSkinIndex("GLOBALINFO");
    EXPECT_EQ(skin->get()->GetMaskIndex(global, "GLOBALINFO", "BICONCLOSE"), provider->ButtonClose.ImageIndex);
    EXPECT_FALSE(provider->TitleIconVisible()) << "tool windows show no icon";
}

// The caption shows the buttons the system menu offers, and each answers
// its own code at its place: a form with only a minimize box has close and
// minimize, and its second place is the minimize button.
TEST_F(SkinnedForm, EachShownButtonAnswersItsOwnCode)
{
    const struct {
        TBorderIcons icons;
        std::vector<int> shown;
    } cases[] = {
        {TBorderIcons{biSystemMenu, biMinimize}, {HTCLOSE, HTMINBUTTON}},
        {TBorderIcons{biSystemMenu, biMaximize}, {HTCLOSE, HTMAXBUTTON}},
        {TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp}, {HTCLOSE, HTMAXBUTTON, HTMINBUTTON, HTHELP}},
        {TBorderIcons{biSystemMenu}, {HTCLOSE}},
    };
    for (const auto& c : cases) {
        Restyle(bsSizeable, c.icons);
        for (int code : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON, HTHELP}) {
            SCOPED_TRACE(std::to_string(c.shown.size()) + " buttons, code " + std::to_string(code));
            const TRect r = provider->ButtonByHit(code)->Rect;
            if (std::find(c.shown.begin(), c.shown.end(), code) == c.shown.end()) {
                EXPECT_EQ(0, r.Width()) << "not shown";
                continue;
            }
            ASSERT_GT(r.Width(), 0);
            EXPECT_EQ(code, HitAt(Centre(r).X, Centre(r).Y));
        }
        EXPECT_EQ(static_cast<int>(c.shown.size()), provider->SystemButtonCount());
    }
}

// Every hit-test code at its place.
TEST_F(SkinnedForm, HitTestCodesAtTheirPlaces)
{
    Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp});
    provider->SetGripMode(gmRightBottom);
    auto* menu = New<TMainMenu>(form);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Файл");
    menu->Items()->Add(item);
    form->SetMenu(menu);
    PumpFor(50);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    const int f = provider->FrameWidth(), c = provider->CaptionHeight();
    ASSERT_EQ(1, provider->MenuLineCount());
    const TPoint close = Centre(provider->ButtonClose.Rect), max = Centre(provider->ButtonMax.Rect),
                 min = Centre(provider->ButtonMin.Rect), help = Centre(provider->ButtonHelp.Rect),
                 icon = Centre(provider->TitleIconRect());
    struct Case {
        int x, y, code;
        const char* what;
    };
    const Case cases[] = {
        {close.X, close.Y, HTCLOSE, "close"},
        {max.X, max.Y, HTMAXBUTTON, "maximize"},
        {min.X, min.Y, HTMINBUTTON, "minimize"},
        {help.X, help.Y, HTHELP, "help"},
        {icon.X, icon.Y, HTSYSMENU, "icon"},
        {width / 2, f + c / 2, HTCAPTION, "caption"},
        {width / 2, f + c + 3, HTMENU, "menu line"},
        {1, height / 2, HTLEFT, "left"},
        {width - 2, height / 2, HTRIGHT, "right"},
        {width / 2, 1, HTTOP, "top"},
        {width / 2, height - 2, HTBOTTOM, "bottom"},
        {1, 1, HTTOPLEFT, "top-left"},
        {width - 2, 1, HTTOPRIGHT, "top-right"},
        {1, height - 2, HTBOTTOMLEFT, "bottom-left"},
        {width - 2, height - 2, HTBOTTOMRIGHT, "bottom-right"},
        {width / 2, height / 2, HTCLIENT, "client"},
        {width - f - 3, height - f - 3, HTBOTTOMRIGHT, "size grip in the client"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.code, HitAt(k.x, k.y)) << k.what;

    // No grip while maximized.
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(40);
    GetWindowRect(Wnd(), &w);
    EXPECT_EQ(HTCLIENT, HitAt((w.right - w.left) - f - 3, (w.bottom - w.top) - f - 3));
}

// Moving over a button makes it hot (painted at once), pressing it makes it
// pressed, releasing over it carries out its command.
TEST_F(SkinnedForm, CaptionButtonsGoHotAndPressedAndCarryOutTheirCommands)
{
    Restyle(bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize, biHelp});
    auto press = [&](int hit) {
        const TvxFrameButton* b = provider->ButtonByHit(hit);
        const TPoint c = Centre(b->Rect);
        const POINT p = OnScreen(c.X, c.Y);
        const WindowPicture before = ScreenPicture(Wnd());
        SendMessageA(Wnd(), WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), ScreenPoint(p.x, p.y));
        EXPECT_EQ(1, b->State);
        EXPECT_EQ(hit, provider->TrackedHit());
        const WindowPicture hot = ScreenPicture(Wnd());
        EXPECT_NE(before.At(c.X, c.Y - 6), hot.At(c.X, c.Y - 6)) << "the hot look is on the screen";
        SendMessageA(Wnd(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), ScreenPoint(p.x, p.y));
        EXPECT_EQ(2, b->State);
        EXPECT_TRUE(ButtonPressed);
        EXPECT_EQ(Wnd(), GetCapture());
        POINT client = p;
        ScreenToClient(Wnd(), &client);
        SendMessageA(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
        EXPECT_FALSE(ButtonPressed);
        EXPECT_NE(Wnd(), GetCapture());
        PumpFor(60);
    };
    press(HTMAXBUTTON);
    EXPECT_TRUE(IsZoomed(Wnd()));
    const Integer norm = skin->get()->GetMaskIndex(skin->get()->GetSkinIndex("GLOBALINFO"), "GLOBALINFO", "BICONNORM");
    EXPECT_EQ(norm, provider->ButtonMax.ImageIndex) << "maximized: the restore image";
    press(HTMAXBUTTON);
    EXPECT_FALSE(IsZoomed(Wnd()));
    press(HTHELP);
    ASSERT_FALSE(form->commands.empty());
    EXPECT_EQ(static_cast<WPARAM>(SC_CONTEXTHELP), form->commands.back());
    press(HTMINBUTTON);
    EXPECT_EQ(static_cast<WPARAM>(SC_MINIMIZE), form->commands.back());
    ShowWindow(Wnd(), SW_RESTORE);
    PumpFor(40);
    press(HTCLOSE);
    EXPECT_EQ(static_cast<WPARAM>(SC_CLOSE), form->commands.back());
    EXPECT_FALSE(form->Visible()) << "closed";
}

// A press released away from the button carries out nothing; leaving the
// frame takes the hot look away.
TEST_F(SkinnedForm, ReleasingAwayFromTheButtonDoesNothing)
{
    const TPoint c = Centre(provider->ButtonClose.Rect);
    const POINT p = OnScreen(c.X, c.Y);
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTCLOSE, ScreenPoint(p.x, p.y));
    ASSERT_EQ(2, provider->ButtonClose.State);
    SendMessageA(Wnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(0, provider->ButtonClose.State) << "pressed only under the mouse";
    SendMessageA(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    PumpFor(40);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->commands.empty());
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCLOSE, ScreenPoint(p.x, p.y));
    EXPECT_EQ(1, provider->ButtonClose.State);
    SendMessageA(Wnd(), WM_NCMOUSELEAVE, 0, 0);
    EXPECT_EQ(0, provider->ButtonClose.State);

    // A press that loses the mouse (another window takes it) ends unexecuted.
    SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTCLOSE, ScreenPoint(p.x, p.y));
    ASSERT_TRUE(ButtonPressed);
    ReleaseCapture();
    EXPECT_FALSE(ButtonPressed);
    EXPECT_EQ(0, provider->ButtonClose.State);
    PumpFor(40);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->commands.empty());
}

// System commands reach the form and the frame follows: maximized, the
// region and the restore image; restored, the outline again.
TEST_F(SkinnedForm, SystemCommandPath)
{
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(50);
    EXPECT_TRUE(IsZoomed(Wnd()));
    EXPECT_EQ(static_cast<WPARAM>(SC_MAXIMIZE), form->commands.back());
    EXPECT_FALSE(provider->CacheSizeWrong());
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpFor(50);
    EXPECT_FALSE(IsZoomed(Wnd()));
    EXPECT_FALSE(RegionContains(Wnd(), 0, 0));
    const Integer max = skin->get()->GetMaskIndex(skin->get()->GetSkinIndex("GLOBALINFO"), "GLOBALINFO", "BICONMAX");
    EXPECT_EQ(max, provider->ButtonMax.ImageIndex);
    // The form builds its own popups: the message reaches it while skinned.
    SendMessageA(Wnd(), WM_INITMENUPOPUP, 0, 0);
    EXPECT_EQ(1, form->seen[WM_INITMENUPOPUP]);
}

// The maximized size covers the work area with the frame beyond it.
TEST_F(SkinnedForm, MaximizedSize)
{
    MINMAXINFO info{};
    SendMessageA(Wnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int a = provider->FrameWidth();
    EXPECT_EQ(-a, info.ptMaxPosition.x - work.left);
    EXPECT_EQ((work.right - work.left) + 2 * a, info.ptMaxSize.x);
    EXPECT_EQ((work.bottom - work.top) + 2 * a, info.ptMaxSize.y);
}

// Moving within SnapBuffer of the work area's edges lands on them.
TEST_F(SkinnedForm, ScreenSnapPullsTheFormToTheEdges)
{
    provider->SetScreenSnap(true);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    struct Case {
        int x, y, expectX, expectY;
    };
    const Case cases[] = {
        {work.left + 9, 200, static_cast<int>(work.left), 200},
        {work.left + 10, 200, static_cast<int>(work.left) + 10, 200},
        {150, work.top + 5, 150, static_cast<int>(work.top)},
        {work.right - width - 7, 200, static_cast<int>(work.right) - width, 200},
        {150, work.bottom - height + 3, 150, static_cast<int>(work.bottom) - height},
    };
    for (const Case& c : cases) {
        SetWindowPos(Wnd(), nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(Wnd(), &w);
        EXPECT_EQ(c.expectX, w.left) << c.x;
        EXPECT_EQ(c.expectY, w.top) << c.y;
    }
    provider->SetScreenSnap(false);
    SetWindowPos(Wnd(), nullptr, work.left + 4, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(Wnd(), &w);
    EXPECT_EQ(work.left + 4, w.left) << "without ScreenSnap nothing snaps";
}

// A menu given to a form that shows is skinned with the form's next frame,
// without waiting for an activation.
TEST_F(SkinnedForm, AMenuGivenLaterIsTakenInWithTheNextFrame)
{
    ASSERT_FALSE(provider->MenusReady());
    auto* menu = New<TMainMenu>(form);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Файл");
    menu->Items()->Add(item);
    const int activations = form->seen[WM_NCACTIVATE];
    form->SetMenu(menu);
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_EQ(activations, form->seen[WM_NCACTIVATE]);
    EXPECT_TRUE(provider->MenusReady());
}

// Minimized, a form with its own taskbar button keeps the region of its
// restored frame; another form's region follows its minimized window.
TEST_F(SkinnedForm, AMinimizedAppWindowKeepsItsRegion)
{
    for (const bool appWindow : {true, false}) {
        SCOPED_TRACE(appWindow ? "taskbar button of its own" : "plain");
        const LONG_PTR ex = GetWindowLongPtrA(Wnd(), GWL_EXSTYLE);
        SetWindowLongPtrA(Wnd(), GWL_EXSTYLE, appWindow ? ex | WS_EX_APPWINDOW : ex & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
        auto regionBox = [&] {
            HRGN r = CreateRectRgn(0, 0, 0, 0);
            RECT box{};
            if (GetWindowRgn(Wnd(), r) != ERROR)
                GetRgnBox(r, &box);
            DeleteObject(r);
            return box;
        };
        const RECT restored = regionBox();
        ASSERT_GT(restored.right, 0);
        ShowWindow(Wnd(), SW_MINIMIZE);
        PumpFor(40);
        ASSERT_TRUE(IsIconic(Wnd()));
        RECT iconic{};
        GetWindowRect(Wnd(), &iconic);
        ASSERT_NE(restored.right, iconic.right - iconic.left) << "the minimized window has a size of its own";
        const RECT box = regionBox();
        EXPECT_EQ(appWindow ? restored.right : iconic.right - iconic.left, box.right);
        ShowWindow(Wnd(), SW_RESTORE);
        PumpFor(40);
        SetWindowLongPtrA(Wnd(), GWL_EXSTYLE, ex);
    }
}

// Activation repaints the title in the section's active and inactive looks.
TEST_F(SkinnedForm, ActivationRepaintsTheTitle)
{
    const int y = provider->TitleMiddle(), x = provider->FullWidth() / 2;
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    const WindowPicture active = ScreenPicture(Wnd());
    EXPECT_TRUE(provider->ActiveLook());
    SendMessageA(Wnd(), WM_NCACTIVATE, FALSE, 0);
    EXPECT_FALSE(provider->ActiveLook());
    const WindowPicture inactive = ScreenPicture(Wnd());
    EXPECT_NE(active.At(x, y), inactive.At(x, y));
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    const WindowPicture again = ScreenPicture(Wnd());
    EXPECT_EQ(active.At(x, y), again.At(x, y));
    EXPECT_GE(form->seen[WM_NCACTIVATE], 3) << "the form still hears of its activation";
}

// An activation ends a hold on the form's painting, also when the form's
// look does not change with it.
TEST_F(SkinnedForm, ActivationEndsAHoldOnPainting)
{
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    provider->SkinData()->SetUpdating(true);
    SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
    EXPECT_FALSE(provider->SkinData()->UpdatingNow);
}

// An activation paints the frame, but not while the form's window is
// still being made; either way the activation's mark ends with it.
TEST_F(SkinnedForm, AnActivationPaintsNoFrameWhileTheFormIsMade)
{
    const RECT marker{60, 3, 90, 9}; // in the title
    for (const bool creating : {true, false}) {
        SCOPED_TRACE(creating ? "being made" : "made");
        ASSERT_TRUE(PumpUntil(5000, [&] { return !GetUpdateRect(Wnd(), nullptr, FALSE); }));
        HDC dc = GetWindowDC(Wnd());
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &marker, magenta);
        DeleteObject(magenta);
        ReleaseDC(Wnd(), dc);
        TControlState state = form->ControlState();
        if (creating)
            state.Include(csCreating);
        form->SetControlState(state);
        SendMessageA(Wnd(), WM_NCACTIVATE, TRUE, 0);
        state.Exclude(csCreating);
        form->SetControlState(state);
        EXPECT_EQ(0u, provider->ProviderState() & 0x8000u);
        const Cardinal shown = ScreenPicture(Wnd()).At(75, 6);
        EXPECT_EQ(creating, shown == 0xFF00FF) << Hex(shown);
    }
}

// A frame paint ends a hold on the form's painting, also when the frame
// is not rendered anew.
TEST_F(SkinnedForm, AFramePaintEndsAHoldOnPainting)
{
    ASSERT_NE(nullptr, provider->Cache());
    ASSERT_FALSE(provider->SkinData()->BackgroundChanged);
    provider->SkinData()->SetUpdating(true);
    SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
    EXPECT_FALSE(provider->SkinData()->UpdatingNow);
}

// A frame paint that finds the outline stale sets it with a redraw, which
// paints the frame. A form placed where it was designed, or maximized,
// leaves its unchanged frame to that redraw; any other shown form copies it
// once more. (The marks tell the paints apart: one put on before the frame
// paint, one when the system has set the new region.)
TEST_F(SkinnedForm, AFramePaintThatSetsTheOutlineLeavesAnUnchangedFrameToTheRedraw)
{
    struct Case {
        const char* name;
        TPosition position;
        bool maximized;
        bool copiedAgain;
    };
    const Case cases[] = {
        {"placed where designed", poDesigned, false, false},
        {"centred on the screen", poScreenCenter, false, true},
        {"centred, maximized", poScreenCenter, true, false},
    };
    constexpr COLORREF kMarker = RGB(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetPosition(c.position);
        ShowWindow(Wnd(), c.maximized ? SW_MAXIMIZE : SW_RESTORE);
        PumpFor(60);
        ASSERT_EQ(c.maximized, IsZoomed(Wnd()) != 0);
        ASSERT_FALSE(provider->SkinData()->BackgroundChanged);
        // Over the middle of the title, where the skin paints no text.
        const int x = provider->FullWidth() / 2 + 40, y = provider->TitleMiddle();
        auto marked = [&] {
            HDC dc = GetWindowDC(Wnd());
            const bool on = GetPixel(dc, x, y) == kMarker;
            ReleaseDC(Wnd(), dc);
            return on;
        };
        auto mark = [&] {
            HDC dc = GetWindowDC(Wnd());
            HBRUSH brush = CreateSolidBrush(kMarker);
            const RECT r{x - 2, y - 2, x + 3, y + 3};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            ReleaseDC(Wnd(), dc);
        };
        ASSERT_FALSE(marked());
        mark();
        ASSERT_TRUE(marked());
        int redrawn = -1;
        form->onMessage = [&](const TMessage& m) {
            if (m.Msg != WM_WINDOWPOSCHANGED || redrawn >= 0)
                return;
            redrawn = !marked();
            mark();
        };
        provider->RegionStale = true;
        SendMessageA(Wnd(), WM_NCPAINT, 1, 0);
        form->onMessage = nullptr;
        EXPECT_FALSE(provider->RegionStale);
        EXPECT_EQ(1, redrawn) << "the new region's redraw painted the frame";
        EXPECT_EQ(c.copiedAgain, !marked());
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    }
    ShowWindow(Wnd(), SW_RESTORE);
}

namespace {

// A graphic control that counts its paints.
class PaintCounter : public TGraphicControl {
    XMLT_CLASS(PaintCounter, TGraphicControl)
public:
    explicit PaintCounter(TComponent* owner) : TGraphicControl(owner) {}
    int paints = 0;

protected:
    void Paint() override { ++paints; }
};

} // namespace

// The graphic controls of a skinned form are painted once per client paint
// and once per picture of the form.
TEST_F(SkinnedForm, GraphicControlsArePaintedOncePerClientPaint)
{
    auto* counter = New<PaintCounter>(form);
    counter->SetParent(form);
    counter->SetBounds(20, 20, 60, 24);
    PumpFor(30);
    ASSERT_TRUE(provider->SkinData()->NeedsCachePaint()) << "a client from the cache";
    RECT client{};
    GetClientRect(Wnd(), &client);
    std::unique_ptr<TBitmap> picture(CreateBitmap32(client.right, client.bottom));
    struct Case {
        const char* name;
        std::function<void()> paint;
    };
    const Case cases[] = {
        {"on the screen", [&] { RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }},
        {"into a picture",
         [&] {
             SendMessageA(Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(picture->Canvas()->Handle()),
                          PRF_CLIENT | PRF_ERASEBKGND);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counter->paints = 0;
        c.paint();
        EXPECT_EQ(1, counter->paints);
    }
}

// A form the hook gave a provider is set up by its first frame paint. An
// activation that comes first keeps the system's drawing off the screen
// while the system handles it, and the client with its controls is painted
// anew, now from the skin.
TEST(SkinnedFormByHook, AnActivationBeforeTheSetupKeepsTheSystemsDrawingOff)
{
    FormSkinManager skin;
    skin.Activate();
    // No form gets a provider of the hook's by itself meanwhile.
    skin->SetSkinningRules(TvxSkinningRules{srStdDialogs});
    auto* form = TCustomForm::Create<RecordingForm>(Application);
    TScopeExit freed([&] { form->Free(); });
    form->SetBounds(120, 100, 420, 300);
    form->SetCaption("Сверка каталогов");
    auto* panel = New<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 120, 60);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(60);
    const HWND wnd = form->Handle();
    ASSERT_EQ(0, SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
    TsSkinProvider* provider = TsSkinProvider::CreateForHookedForm(form);
    ASSERT_TRUE(provider->HookCreated());
    ASSERT_TRUE(provider->Skinned()) << "its skin section is known from the start";
    ASSERT_FALSE(GetUpdateRect(wnd, nullptr, FALSE));
    ASSERT_FALSE(GetUpdateRect(panel->Handle(), nullptr, FALSE));
    bool drawnBySystem = true;
    form->onMessage = [&](const TMessage& m) {
        if (m.Msg == WM_NCACTIVATE)
            drawnBySystem = IsWindowVisible(wnd) != 0;
    };
    SendMessageA(wnd, WM_NCACTIVATE, TRUE, 0);
    form->onMessage = nullptr;
    EXPECT_FALSE(drawnBySystem) << "redraw off while the system handles the activation";
    EXPECT_TRUE(IsWindowVisible(wnd)) << "redraw on again";
    EXPECT_FALSE(provider->HookCreated()) << "set up by the frame paint that follows";
    EXPECT_TRUE(GetUpdateRect(wnd, nullptr, FALSE)) << "the client is painted anew";
    EXPECT_TRUE(GetUpdateRect(panel->Handle(), nullptr, FALSE)) << "and its controls";
    ASSERT_TRUE(PumpUntil(5000, [&] { return !GetUpdateRect(wnd, nullptr, FALSE); }));
    const WindowPicture shown = ScreenPicture(wnd);
    ASSERT_NE(nullptr, provider->Cache());
    const int cx = provider->ClientOffsetX(), cy = provider->ClientOffsetY();
    const Cardinal want = static_cast<const Cardinal*>(provider->Cache()->ScanLine(cy + 200))[cx + 300] & 0xFFFFFF;
    EXPECT_EQ(Hex(want), Hex(shown.At(cx + 300, cy + 200))) << "the client shows the skin";
}

namespace {

// A windowed control that notes the skin commands it hears.
class SkinCommandProbe : public TCustomControl {
public:
    explicit SkinCommandProbe(TComponent* owner) : TCustomControl(owner) {}
    std::map<Word, int> seen;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage)
            ++seen[SkinSubCommand(m.WParam)];
        TCustomControl::WndProc(m);
    }
};

// The client part of the cache at a client point.
Cardinal CacheAtClient(TsSkinProvider* provider, int x, int y)
{
    return static_cast<const Cardinal*>(provider->Cache()->ScanLine(provider->ClientOffsetY() + y))
               [provider->ClientOffsetX() + x] & 0xFFFFFF;
}

} // namespace

// A form maximized and restored (each a new frame) tells its controls
// that their background is new.
TEST_F(SkinnedForm, ANewFrameTellsTheControlsTheirBackgroundIsNew)
{
    auto* probe = new SkinCommandProbe(form);
    probe->SetParent(form);
    probe->SetBounds(20, 20, 60, 40);
    PumpFor(20);
    for (const int show : {SW_MAXIMIZE, SW_RESTORE}) {
        probe->seen.clear();
        ShowWindow(Wnd(), show);
        EXPECT_GE(probe->seen[SKC_PARENTUPDATED], 1) << (show == SW_MAXIMIZE ? "maximized" : "restored");
    }
}

// A control that asks for what lies behind it (the class library's parent
// background, as a see-through button does) gets the form's client as the
// cache holds it at its place, although the control itself stands there.
TEST_F(SkinnedForm, AControlAskingForItsBackgroundGetsTheFormAtItsPlace)
{
    auto* box = New<TSpeedButton>(form);
    box->SetParent(form);
    box->SetBounds(40, 30, 120, 80);
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(20);
    ASSERT_NE(nullptr, provider->Cache());
    std::unique_ptr<TBitmap> behind(CreateBitmap32(120, 80));
    const HDC dc = behind->Canvas()->Handle();
    const RECT all{0, 0, 120, 80};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    PerformEraseBackground(box, dc);
    for (const POINT p : {POINT{2, 2}, POINT{60, 40}, POINT{117, 77}})
        EXPECT_EQ(Hex(CacheAtClient(provider, 40 + p.x, 30 + p.y)),
                  Hex(static_cast<const Cardinal*>(behind->ScanLine(p.y))[p.x]))
            << p.x << "," << p.y;
}

// A child that asks the form to draw its backdrop (as a see-through
// control passing the question on does) gives its place in the client and
// gets the client there, drawn from the frame as it is: no frame is
// rendered for the question.
TEST_F(SkinnedForm, ABackdropDrawnForAChildIsTheClientAtItsPlace)
{
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(20);
    ASSERT_NE(nullptr, provider->Cache());
    const int side = 24;
    for (const POINT at : {POINT{0, 0}, POINT{200, 150}}) {
        SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
        std::unique_ptr<TBitmap> drawn(CreateBitmap32(side, side));
        const RECT all{0, 0, side, side};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(drawn->Canvas()->Handle(), &all, red);
        DeleteObject(red);
        TsBackdropQuery query;
        query.ClipRect = TRect(0, 0, side, side);
        query.X = at.x;
        query.Y = at.y;
        query.DrawRequested = true;
        query.DC = drawn->Canvas()->Handle();
        const Cardinal renders = provider->FrameRenders();
        SendMessageA(Wnd(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
        ASSERT_EQ(2, query.Kind) << "the client is drawn from the cache";
        EXPECT_EQ(renders, provider->FrameRenders());
        for (const POINT p : {POINT{1, 1}, POINT{12, 12}, POINT{side - 2, side - 2}})
            EXPECT_EQ(Hex(CacheAtClient(provider, at.x + p.x, at.y + p.y)),
                      Hex(static_cast<const Cardinal*>(drawn->ScanLine(p.y))[p.x]))
                << p.x << "," << p.y;
    }
}

// A size grip on the form shows its dots over the client as it lies
// under the grip.
TEST_F(SkinnedForm, ASizeGripOnTheFormShowsTheClientUnderIt)
{
    RECT client{};
    GetClientRect(Wnd(), &client);
    const int side = 32, left = client.right - side, top = client.bottom - side;
    HWND grip = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, left, top, side, side, Wnd(),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, grip);
    TvxMainWnd* sizer = New<TvxSizerWnd>(grip, nullptr, skin->get(), "CHECKBOX", true);
    const TScopeExit gone([&] {
        UnlinkMainWnd(grip, true, false, sizer);
        DestroyWindow(grip);
    });
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(20);
    ASSERT_NE(nullptr, provider->Cache());
    const Cardinal renders = provider->FrameRenders();
    RedrawWindow(grip, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(renders, provider->FrameRenders()) << "the grip's paint renders no frame";
    const WindowPicture shown = ScreenPicture(grip);
    // The dots lie in the grip's bottom-right 12 x 12 square.
    for (const POINT p : {POINT{1, 1}, POINT{side / 2, 3}, POINT{3, side / 2}, POINT{side - 14, side - 14}})
        EXPECT_EQ(Hex(CacheAtClient(provider, left + p.x, top + p.y)), Hex(shown.At(p.x, p.y))) << p.x << "," << p.y;
}

// Painted into a DC the caller gives (a form drawn into a picture), the
// client shows the skin's background there too.
TEST_F(SkinnedForm, APaintIntoAGivenDCShowsTheSkinnedClient)
{
    RECT client{};
    GetClientRect(Wnd(), &client);
    std::unique_ptr<TBitmap> picture(CreateBitmap32(client.right, client.bottom));
    const HDC dc = picture->Canvas()->Handle();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &client, red);
    DeleteObject(red);
    SendMessageA(Wnd(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    ASSERT_NE(nullptr, provider->Cache());
    for (const POINT p : {POINT{5, 5}, POINT{client.right / 2, client.bottom / 2}})
        EXPECT_EQ(Hex(CacheAtClient(provider, p.x, p.y)), Hex(static_cast<const Cardinal*>(picture->ScanLine(p.y))[p.x]))
            << p.x << "," << p.y;
}

// While a form animation shows its own picture the form's paint only
// validates: what is on the screen stays. A DC given to paint into is still
// painted.
TEST_F(SkinnedForm, WhileAFormAnimationRunsItsPaintOnlyValidates)
{
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(Wnd(), &client);
    const POINT mid{client.right / 2, client.bottom / 2};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HDC screen = GetDC(Wnd());
    FillRect(screen, &client, red);
    ReleaseDC(Wnd(), screen);
    FormAnimationRunning = true;
    TScopeExit over([] { FormAnimationRunning = false; });
    InvalidateRect(Wnd(), nullptr, FALSE);
    UpdateWindow(Wnd());
    EXPECT_FALSE(GetUpdateRect(Wnd(), nullptr, FALSE)) << "validated";
    screen = GetDC(Wnd());
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(screen, mid.x, mid.y)) << "nothing painted over the screen";
    ReleaseDC(Wnd(), screen);

    std::unique_ptr<TBitmap> picture(CreateBitmap32(client.right, client.bottom));
    FillRect(picture->Canvas()->Handle(), &client, red);
    DeleteObject(red);
    SendMessageA(Wnd(), WM_PAINT, reinterpret_cast<WPARAM>(picture->Canvas()->Handle()), 0);
    EXPECT_EQ(Hex(CacheAtClient(provider, mid.x, mid.y)), Hex(static_cast<const Cardinal*>(picture->ScanLine(mid.y))[mid.x]));
}

// A picture of the form (WM_PRINT) ends a hold on its painting; while the
// provider or the form is read, or the form's window is being made, the
// provider leaves the picture to the system and the hold stays.
TEST_F(SkinnedForm, APictureOfTheFormEndsAHoldUnlessTheFormIsNotReady)
{
    struct Case {
        const char* name;
        std::function<void(bool)> hold;
    };
    const Case cases[] = {
        {"ready", [](bool) {}},
        {"provider loading", [&](bool on) { provider->SetLoading(on); }},
        {"form loading", [&](bool on) { form->SetLoading(on); }},
        {"form being created",
         [&](bool on) {
             TControlState state = form->ControlState();
             on ? state.Include(csCreating) : state.Exclude(csCreating);
             form->SetControlState(state);
         }},
    };
    RECT w{};
    GetWindowRect(Wnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ready = std::string(c.name) == "ready";
        ASSERT_NE(nullptr, provider->Cache());
        std::unique_ptr<TBitmap> picture(CreateBitmap32(width, height));
        const RECT all{0, 0, width, height};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(picture->Canvas()->Handle(), &all, red);
        DeleteObject(red);
        provider->SkinData()->SetUpdating(true);
        c.hold(true);
        SendMessageA(Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(picture->Canvas()->Handle()), PRF_NONCLIENT);
        c.hold(false);
        const bool held = provider->SkinData()->UpdatingNow;
        provider->SkinData()->SetUpdating(false);
        EXPECT_EQ(!ready, held);
        const TPoint o = provider->FrameCacheOrigin();
        const int x = width / 2, y = 4;
        const Cardinal skinned = static_cast<const Cardinal*>(provider->Cache()->ScanLine(o.Y + y))[o.X + x] & 0xFFFFFF;
        const Cardinal printed = static_cast<const Cardinal*>(picture->ScanLine(y))[x] & 0xFFFFFF;
        EXPECT_EQ(ready, skinned == printed) << Hex(skinned) << " " << Hex(printed);
    }
}

// A form that leaves its frame to the system but has a skinned menu bar
// has its frame painted with its client.
TEST_F(SkinnedForm, ASystemFramedFormWithAMenuPaintsItsFrameWithTheClient)
{
    auto* menu = New<TMainMenu>(form);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Файл");
    menu->Items()->Add(item);
    form->SetMenu(menu);
    provider->SetDrawNonClientArea(false);
    PumpFor(40);
    const int frames = form->seen[WM_NCPAINT];
    InvalidateRect(Wnd(), nullptr, TRUE);
    UpdateWindow(Wnd());
    EXPECT_GT(form->seen[WM_NCPAINT], frames);
}

// The client background comes from the skin's form section, not clBtnFace,
// and is what the cache holds at the client offset.
TEST_F(SkinnedForm, ClientBackgroundPaintedFromTheSkin)
{
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // Shrunk and grown again: the uncovered client shows the skin as well.
    SetWindowPos(Wnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(Wnd(), nullptr, 0, 0, 420, 300, SWP_NOMOVE | SWP_NOZORDER);
    UpdateWindow(Wnd());
    PumpFor(30);
    const WindowPicture screen = ScreenPicture(Wnd());
    TBitmap* cache = provider->Cache();
    ASSERT_NE(nullptr, cache);
    const int cx = provider->ClientOffsetX(), cy = provider->ClientOffsetY();
    int same = 0, btnFace = 0;
    const Cardinal face = ColorToRGB(clBtnFace);
    const Cardinal faceDib = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
    for (int y = cy + 5; y < cy + 250; y += 31)
        for (int x = cx + 5; x < cx + 400; x += 22) {
            const Cardinal c = static_cast<const Cardinal*>(cache->ScanLine(y))[x] & 0xFFFFFF;
            same += screen.At(x, y) == c;
            btnFace += screen.At(x, y) == faceDib;
        }
    EXPECT_EQ(8 * 18, same) << "the screen shows the cache's client part";
    EXPECT_EQ(0, btnFace);
}

// A menu bar wrapped into two rows gives two rows.
TEST_F(SkinnedForm, TwoRowMenuLineCountsTwoRows)
{
    auto* menu = New<TMainMenu>(form);
    for (const char* caption : {"Файл", "Правка", "Вид", "Сверка", "Отчёт", "Окно", "Справка"}) {
        auto* item = New<TMenuItem>(menu);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    form->SetMenu(menu);
    form->SetWidth(260);
    PumpFor(50);
    RECT w{}, c{};
    GetWindowRect(Wnd(), &w);
    GetClientRect(Wnd(), &c);
    const int menuHeight = provider->ClientOffsetY() - provider->FrameWidth() - provider->CaptionHeight();
    const int rowHeight = GetSystemMetrics(SM_CYMENU) - 1;
    const int rows = (menuHeight + rowHeight / 2) / rowHeight;
    ASSERT_GE(rows, 2) << "the menu bar wrapped";
    EXPECT_EQ(rows, provider->MenuLineCount());
    form->SetWidth(600);
    PumpFor(50);
    EXPECT_EQ(1, provider->MenuLineCount());
}

// Enlarged, a skinned form shows its skinned client everywhere, also where
// its old right and bottom edges and its size grip were: the window shows
// exactly the frame cache's client part. For a placed provider, one with a
// size grip and one the window-creation hook made.
TEST(SkinnedFormSize, EnlargingLeavesNothingOfTheOldEdges)
{
    FormSkinManager skin;
    skin.Activate();
    enum Kind { placed, withGrip, byHook };
    for (Kind kind : {placed, withGrip, byHook}) {
        SCOPED_TRACE(kind == placed ? "placed provider" : kind == withGrip ? "with a size grip" : "made by the hook");
        TForm* form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 240);
        if (kind != byHook)
            New<TsSkinProvider>(form)->SetGripMode(kind == withGrip ? gmRightBottom : gmNone);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(80);
        auto* provider = reinterpret_cast<TsSkinProvider*>(
            SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
        ASSERT_NE(nullptr, provider);
        RECT client{};
        GetClientRect(form->Handle(), &client);
        // As a user's sizing does it: a few steps, each painted.
        for (int step = 1; step <= 3; ++step) {
            SetWindowPos(form->Handle(), nullptr, 0, 0, 360 + 30 * step, 240 + 20 * step, SWP_NOMOVE | SWP_NOZORDER);
            PumpFor(40);
        }
        PumpFor(400);
        const WindowPicture shown = ScreenPicture(form->Handle());
        ASSERT_NE(nullptr, provider->Cache());
        const TPoint offset = provider->ClientOffset();
        const auto* cache = provider->Cache();
        // The band of the old right and bottom edges, in the client now.
        int wrong = 0;
        String first;
        for (int y = 0; y < client.bottom + 20; ++y)
            for (int x = 0; x < client.right + 20; ++x) {
                const bool band = x >= client.right - 12 || y >= client.bottom - 12;
                if (!band)
                    continue;
                const Cardinal want = static_cast<const Cardinal*>(
                                          const_cast<TBitmap*>(cache)->ScanLine(offset.Y + y))[offset.X + x] & 0xFFFFFF;
                const Cardinal got = shown.At(offset.X + x, offset.Y + y);
                if (want != got && wrong++ < 5)
                    first += std::to_string(x) + "," + std::to_string(y) + ": " + Hex(got) + " for " + Hex(want) + "; ";
            }
        EXPECT_EQ(0, wrong) << "first at " << first;
        form->Free();
        PumpFor(20);
    }
}

// The skin sub-commands a skinned form answers itself: transparency of
// either look, the normal look's colour also while active, a held menu
// change laid out when the update ends, and drawing held while a look that
// moves with the form scrolls.
TEST_F(SkinnedForm, SkinSubCommandsOfASkinnedForm)
{
    auto send = [&](Word sub, Word arg = 0) {
        return SendMessageA(Wnd(), SkinCommandMessage, SkinCommandWParam(sub, arg), 0);
    };
    TsCommonData* data = provider->SkinData();
    TsGeneralData& section = skin->get()->Sections[static_cast<std::size_t>(data->SectionIndex)];
    struct Transparency {
        int normal, hot;
        LRESULT answer;
    };
    for (const Transparency& t : {Transparency{0, 0, 0}, Transparency{30, 0, 1}, Transparency{0, 20, 1}}) {
        SCOPED_TRACE(testing::Message() << t.normal << "/" << t.hot);
        section.Transparency = t.normal;
        section.HotTransparency = t.hot;
        EXPECT_EQ(t.answer, send(SKC_ISTRANSPARENT));
    }
    section.Transparency = section.HotTransparency = 0;

    section.States = 2;
    section.Color = 0x123456;
    section.HotColor = 0x654321;
    section.SyncProps(-1);
    ASSERT_TRUE(provider->ActiveLook());
    EXPECT_EQ(0x123456, send(SKC_GETBGCOLOR));

    const int menuChanges = form->seen[CM_MENUCHANGED];
    data->PaintState |= psMenuPending;
    send(SKC_ENDUPDATE);
    EXPECT_FALSE(data->PaintState & psMenuPending);
    EXPECT_EQ(menuChanges + 1, form->seen[CM_MENUCHANGED]);
    send(SKC_ENDUPDATE);
    EXPECT_EQ(menuChanges + 1, form->seen[CM_MENUCHANGED]) << "nothing was held";

    for (bool urgent : {false, true}) {
        SCOPED_TRACE(urgent ? "urgent" : "not urgent");
        send(SKC_SETURGENT, urgent ? 1 : 0);
        EXPECT_EQ(urgent, data->UrgentPaint);
        // A form is frozen around a scroll step, then redrawn whole at once.
        send(SKC_SCROLLSTEP);
        EXPECT_FALSE(IsWindowVisible(Wnd())) << "drawing held while scrolling";
        send(SKC_SCROLLED);
        EXPECT_TRUE(IsWindowVisible(Wnd()));
        RECT stale{};
        EXPECT_FALSE(GetUpdateRect(Wnd(), &stale, FALSE));
    }
}

namespace {

// Notes the caption cover as the form's own handler sees it while its text
// changes.
class CaptionWatchForm : public TForm {
    XMLT_CLASS(CaptionWatchForm, TForm)
public:
    explicit CaptionWatchForm(TComponent* owner) : TForm(owner) {}
    TsSkinProvider* provider = nullptr;
    bool coverShown = false;
    // Activations handed on with the cover over the title.
    int coveredActivations = 0;
    RECT coverRect{};
    WindowPicture coverPicture;

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_NCACTIVATE && provider && provider->CaptionCover() &&
            IsWindowVisible(provider->CaptionCover()->Handle()))
            ++coveredActivations;
        if (m.Msg == WM_SETTEXT && provider && provider->CaptionCover()) {
            const HWND cover = provider->CaptionCover()->Handle();
            coverShown = IsWindowVisible(cover) != 0;
            GetWindowRect(cover, &coverRect);
            coverPicture = CapturePicture(cover, true);
        }
        TForm::WndProc(m);
    }
};

} // namespace

// While the system changes the caption (it would draw its own title), a
// cover lies over the title showing the skinned title as it was; it is gone
// afterwards and the title shows the new text.
TEST(SkinnedFormCaption, CoverHoldsTheSkinnedTitleWhileTheTextChanges)
{
    FormSkinManager skin;
    skin.Activate();
    auto* form = TCustomForm::Create<CaptionWatchForm>(Application);
    form->SetBounds(120, 100, 420, 300);
    form->SetCaption("Сверка каталогов");
    form->provider = New<TsSkinProvider>(form);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(60);
    const WindowPicture before = ScreenPicture(form->Handle());
    form->SetCaption("Сверка пачек");
    EXPECT_TRUE(form->coverShown);
    RECT w{};
    GetWindowRect(form->Handle(), &w);
    EXPECT_EQ(w.left, form->coverRect.left);
    EXPECT_EQ(w.top, form->coverRect.top);
    EXPECT_EQ(w.right, form->coverRect.right);
    EXPECT_EQ(w.top + form->provider->NonClientTop(), form->coverRect.bottom);
    // Away from the rounded corners, the cover shows the title as it was.
    int differing = 0;
    for (int y = 0; y < form->coverPicture.height; ++y)
        for (int x = 10; x < form->coverPicture.width - 10; ++x)
            differing += form->coverPicture.At(x, y) != before.At(x, y);
    EXPECT_EQ(0, differing);
    EXPECT_EQ(nullptr, form->provider->CaptionCover());
    PumpFor(30);
    EXPECT_EQ("Сверка пачек", form->provider->DrawnCaption());

    // Activation too: the system changes the caption's state under the cover.
    auto* other = TCustomForm::Create<TForm>(Application);
    other->SetBounds(600, 500, 200, 150);
    other->Show();
    SetForegroundWindow(other->Handle());
    PumpFor(30);
    SetForegroundWindow(form->Handle());
    PumpFor(30);
    EXPECT_GE(form->coveredActivations, 2) << "losing and taking the activation";
    EXPECT_EQ(nullptr, form->provider->CaptionCover()) << "gone afterwards";
    other->Free();
    form->Free();
    PumpFor(10);
}
