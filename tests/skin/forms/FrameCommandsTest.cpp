// The mouse and the commands on a skinned frame as a user gives them: the
// outline drag of ResizeMode rmBorder with the real mouse, the system menu
// opened by a right click on the caption, by the taskbar's request and by
// Alt+Space, and the caption's double click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sSysMenu.h"
#include "tests/skin/engine/MouseInput.h"
#include "FormFixture.h"
#include "MenuSteps.h"

namespace {

RECT WindowRectOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

// The caption's middle on the screen.
POINT CaptionPoint(TsSkinProvider* provider)
{
    const RECT w = WindowRectOf(provider->Form()->Handle());
    return POINT{(w.left + w.right) / 2, w.top + provider->FrameWidth() + provider->CaptionHeight() / 2};
}

} // namespace

class OutlineDrag : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        provider->SetResizeMode(rmBorder);
        PumpFor(20);
    }
    // The mouse from a point of the frame by steps to a point dx, dy away;
    // half way what shows on the screen is kept.
    void Drag(POINT from, int dx, int dy)
    {
        mouse.MoveTo(TPoint{from.x, from.y});
        PumpFor(40);
        mouse.Press();
        PumpUntil(2000, [&] { return provider->OutlineDragging(); });
        for (int step = 1; step <= 4; ++step) {
            mouse.MoveTo(TPoint{from.x + dx * step / 4, from.y + dy * step / 4});
            PumpFor(40);
            if (step == 2) {
                halfWay = WindowRectOf(Wnd());
                halfOutline = provider->OutlineShown();
                halfScreen = ScreenArea(area);
            }
        }
        mouse.Release();
        PumpUntil(2000, [&] { return !provider->OutlineDragging(); });
        PumpFor(40);
    }
    SystemSwitch fullDrag{SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS, TRUE};
    MouseInput mouse;
    RECT area{40, 40, 760, 600};
    RECT halfWay{};
    TRect halfOutline;
    WindowPicture halfScreen;
};

// Dragging the caption shows an inverted outline that follows the mouse;
// the form stays where it is until the mouse is let go, then it moves
// there, its size unchanged.
TEST_F(OutlineDrag, MovingTheCaptionMovesTheFormAtTheEnd)
{
    const RECT before = WindowRectOf(Wnd());
    const WindowPicture plain = ScreenArea(area);
    Drag(CaptionPoint(provider), 120, 80);

    EXPECT_EQ(before.left, halfWay.left) << "the form waits for the release";
    EXPECT_EQ(before.top, halfWay.top);
    const TRect expected{before.left + 60, before.top + 40, before.right + 60, before.bottom + 40};
    EXPECT_EQ(expected.Left, halfOutline.Left);
    EXPECT_EQ(expected.Top, halfOutline.Top);
    EXPECT_EQ(expected.Right, halfOutline.Right);
    EXPECT_EQ(expected.Bottom, halfOutline.Bottom);
    // The outline's bottom edge lies beyond the form: the desktop there is
    // drawn inverted.
    const int x = (expected.Left + expected.Right) / 2 - area.left, y = expected.Bottom - 1 - area.top;
    EXPECT_EQ(~plain.At(x, y) & 0xFFFFFFu, halfScreen.At(x, y)) << "inverted at the outline";
    EXPECT_EQ(plain.At(x, y + 3), halfScreen.At(x, y + 3)) << "untouched beside it";
    SavePng(PicturePath("-outline-drag.png"), halfScreen);

    const RECT after = WindowRectOf(Wnd());
    EXPECT_EQ(before.left + 120, after.left);
    EXPECT_EQ(before.top + 80, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left) << "moved, not sized";
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    // Where the outline was and the form is not now: the desktop as before.
    const int left = expected.Left + 10 - area.left;
    EXPECT_EQ(plain.At(left, y), ScreenArea(area).At(left, y)) << "no outline left behind";
}

// Dragging the right edge sizes the outline; it stops at the form's
// smallest width, and the form takes the outline's size at the end.
TEST_F(OutlineDrag, SizingStopsAtTheSmallestWidth)
{
    form->Constraints()->SetMinWidth(300);
    const RECT before = WindowRectOf(Wnd());
    const POINT edge{before.right - 2, (before.top + before.bottom) / 2};
    ASSERT_EQ(HTRIGHT, SendMessageA(Wnd(), WM_NCHITTEST, 0, ScreenPoint(edge.x, edge.y)));
    Drag(edge, -200, 0);
    EXPECT_EQ(before.right - before.left, halfWay.right - halfWay.left) << "the form waits for the release";
    EXPECT_EQ(before.right - 100, halfOutline.Right) << "half way the edge follows the mouse";
    const RECT after = WindowRectOf(Wnd());
    EXPECT_EQ(300, after.right - after.left) << "stopped at the smallest width";
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
}

// A border that does not size moves the form by the outline, as the
// caption does.
TEST_F(OutlineDrag, ABorderThatDoesNotSizeMovesTheForm)
{
    Restyle(bsSingle, TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    const RECT before = WindowRectOf(Wnd());
    const POINT edge{before.left + 1, (before.top + before.bottom) / 2};
    ASSERT_EQ(HTBORDER, SendMessageA(Wnd(), WM_NCHITTEST, 0, ScreenPoint(edge.x, edge.y)));
    Drag(edge, 100, 60);
    EXPECT_EQ(before.left + 50, halfOutline.Left) << "half way the outline follows the mouse";
    const RECT after = WindowRectOf(Wnd());
    EXPECT_EQ(before.left + 100, after.left);
    EXPECT_EQ(before.top + 60, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left) << "moved, not sized";
}

namespace {

// Seen inside the system's move loop, which the Escape key then ends.
struct MoveLoopSeen {
    static inline HWND form = nullptr;
    static inline TsSkinProvider* provider = nullptr;
    static inline bool ran = false, captured = false, outline = false;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        ran = true;
        captured = GetCapture() == form;
        outline = provider->OutlineDragging();
        INPUT key[2]{};
        key[0].type = key[1].type = INPUT_KEYBOARD;
        key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, key, sizeof key[0]);
    }
};

} // namespace

// With the system's full-window dragging off, a move runs as the system
// runs it (its own loop and outline), not as our outline drag.
TEST_F(SkinnedForm, WithoutFullWindowDraggingTheSystemMoves)
{
    SystemSwitch outlineOnly(SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS, FALSE);
    provider->SetResizeMode(rmBorder);
    MoveLoopSeen::form = Wnd();
    MoveLoopSeen::provider = provider;
    MoveLoopSeen::ran = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, &MoveLoopSeen::Tick);
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MOVE, 0); // returns when the loop ends
    KillTimer(nullptr, timer);
    ASSERT_TRUE(MoveLoopSeen::ran) << "the command returned at once: no loop ran";
    EXPECT_TRUE(MoveLoopSeen::captured) << "the system's loop holds the mouse";
    EXPECT_FALSE(MoveLoopSeen::outline);
}

namespace {

struct PopupSeen {
    bool shown = false;
    RECT rect{};
};

void NoteAndClose(PopupSeen& seen, HWND popup)
{
    if (popup) {
        seen.shown = true;
        GetWindowRect(popup, &seen.rect);
    }
    EndMenu();
}

} // namespace

// A right click on the caption opens the skinned system menu at the
// point; the press itself is swallowed. The taskbar's request opens it at
// the cursor.
TEST_F(SkinnedForm, RightClickOnTheCaptionOpensTheSystemMenu)
{
    const POINT p = CaptionPoint(provider);
    MouseInput mouse;
    mouse.MoveTo(TPoint{p.x, p.y});
    PumpFor(40);
    form->seen.clear();
    PopupSeen seen;
    WithMenuOpen(
        [&] {
            mouse.PressRight();
            mouse.ReleaseRight();
            PumpUntil(3000, [&] { return seen.shown; });
        },
        {[](HWND) {}, [&](HWND popup) { NoteAndClose(seen, popup); }});
    ASSERT_TRUE(seen.shown) << "the system menu opened";
    EXPECT_LE(std::abs(seen.rect.left - p.x), 2) << "at the click";
    EXPECT_LE(std::abs(seen.rect.top - p.y), 2);
    EXPECT_EQ(0, form->seen[WM_NCRBUTTONDOWN]) << "the press is swallowed";

    PopupSeen asked;
    SetCursorPos(p.x - 100, p.y + 40);
    WithMenuOpen([&] { SendMessageA(Wnd(), 0x0313, 0, 0); },
                 {[&](HWND popup) { NoteAndClose(asked, popup); }});
    ASSERT_TRUE(asked.shown) << "the taskbar's request";
    EXPECT_LE(std::abs(asked.rect.left - (p.x - 100)), 2);
}

// Alt+Space opens the system menu below the icon of a form that has one,
// and nothing for a form without it.
TEST_F(SkinnedForm, AltSpaceOpensTheSystemMenuOnlyWhenThereIsOne)
{
    const struct {
        TBorderIcons icons;
        bool opens;
    } cases[] = {{TBorderIcons{biSystemMenu, biMinimize, biMaximize}, true}, {TBorderIcons{}, false}};
    for (const auto& c : cases) {
        Restyle(bsSizeable, c.icons);
        PopupSeen seen;
        WithMenuOpen([&] { SendMessageA(Wnd(), WM_SYSCOMMAND, SC_KEYMENU, ' '); },
                     {[&](HWND popup) { NoteAndClose(seen, popup); }});
        EXPECT_EQ(c.opens, seen.shown) << c.icons.Contains(biSystemMenu);
    }
}

// A minimized form's system menu opens below its icon when the icon is
// clicked; Alt+Space opens it 16 pixels higher.
TEST_F(SkinnedForm, AMinimizedFormsMenuRisesOnlyForAltSpace)
{
    skin->get()->AnimEffects()->Minimizing()->SetActive(false);
    ShowWindow(Wnd(), SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil(3000, [&] { return IsIconic(Wnd()) != FALSE; }));
    // High on the screen: both menus fit below their points.
    SetWindowPos(Wnd(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(40);
    const RECT w = WindowRectOf(Wnd());
    ASSERT_EQ(200, w.top);
    const POINT icon{w.left + provider->FrameWidth() + 4, w.top + (w.bottom - w.top) / 2};
    PopupSeen clicked, keyed;
    WithMenuOpen([&] { SendMessageA(Wnd(), WM_NCLBUTTONDOWN, HTSYSMENU, ScreenPoint(icon.x, icon.y)); },
                 {[&](HWND popup) { NoteAndClose(clicked, popup); }});
    WithMenuOpen([&] { SendMessageA(Wnd(), WM_SYSCOMMAND, SC_KEYMENU, ' '); },
                 {[&](HWND popup) { NoteAndClose(keyed, popup); }});
    ASSERT_TRUE(clicked.shown);
    ASSERT_TRUE(keyed.shown);
    EXPECT_EQ(w.top + provider->FrameWidth() + provider->TitleIconRect().Height() + provider->FrameWidth(),
              clicked.rect.top)
        << "below the icon";
    EXPECT_EQ(16, clicked.rect.top - keyed.rect.top) << "Alt+Space: higher";
    EXPECT_EQ(clicked.rect.left, keyed.rect.left);
    ShowWindow(Wnd(), SW_RESTORE);
    PumpFor(40);
}

// The system draws a menu-line item hot as the mouse comes over it; the
// mouse going on to a caption button is the frame's own, and the item is
// drawn back as it was.
TEST_F(SkinnedForm, AHotMenuItemCoolsWhenTheMouseGoesOnToACaptionButton)
{
    TMainMenu* main = GiveMainMenu();
    provider->SkinData()->BackgroundChanged = true;
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(40);
    const RECT w = WindowRectOf(Wnd());
    RECT r{};
    ASSERT_TRUE(GetMenuItemRect(Wnd(), GetMenu(Wnd()), 0, &r));
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpFor(40);
    OffsetRect(&r, -w.left, -w.top);
    auto itemPicture = [&] {
        const WindowPicture shot = ScreenPicture(Wnd());
        std::vector<Cardinal> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(shot.At(x, y));
        return pixels;
    };
    const std::vector<Cardinal> normal = itemPicture();
    // As the system draws the item under the mouse.
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemID = static_cast<UINT>(main->Items()->Items(0)->Command());
    draw.itemState = ODS_HOTLIGHT;
    draw.hwndItem = reinterpret_cast<HWND>(GetMenu(Wnd()));
    draw.hDC = GetWindowDC(Wnd());
    draw.rcItem = r;
    draw.itemData = reinterpret_cast<ULONG_PTR>(main->Items()->Items(0));
    SendMessageA(Wnd(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    ReleaseDC(Wnd(), draw.hDC);
    ASSERT_NE(normal, itemPicture()) << "drawn hot";
    // The mouse on to the close button, as the system tells the form.
    const TPoint c = Centre(provider->ButtonClose.Rect);
    SetCursorPos(w.left + c.X, w.top + c.Y);
    SendMessageA(Wnd(), WM_NCMOUSEMOVE, HTCLOSE, ScreenPoint(w.left + c.X, w.top + c.Y));
    ASSERT_TRUE(PumpUntil(3000, [&] { return provider->ButtonClose.State == 1; })) << "the close button is hot";
    EXPECT_EQ(normal, itemPicture()) << "the item drawn back";
    SendMessageA(Wnd(), WM_NCMOUSELEAVE, 0, 0);
    form->SetMenu(nullptr);
}

// A double click on the caption maximizes and restores a form whose system
// menu allows it; where it allows neither, nothing happens and the click
// goes nowhere.
TEST_F(SkinnedForm, DoubleClickOnTheCaptionFollowsTheSystemMenu)
{
    const POINT p = CaptionPoint(provider);
    SendMessageA(Wnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenPoint(p.x, p.y));
    PumpFor(40);
    EXPECT_TRUE(IsZoomed(Wnd()));
    const POINT q = CaptionPoint(provider);
    SendMessageA(Wnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenPoint(q.x, q.y));
    PumpFor(40);
    EXPECT_FALSE(IsZoomed(Wnd()));

    Restyle(bsSingle, TBorderIcons{biSystemMenu});
    form->seen.clear();
    form->commands.clear();
    const POINT r = CaptionPoint(provider);
    SendMessageA(Wnd(), WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenPoint(r.x, r.y));
    PumpFor(40);
    EXPECT_TRUE(form->commands.empty()) << "no command";
    EXPECT_EQ(0, form->seen[WM_NCLBUTTONDBLCLK]) << "not passed on";
    EXPECT_FALSE(IsZoomed(Wnd()));
}
