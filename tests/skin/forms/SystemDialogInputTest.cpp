// The system's real dialogs under the demo skin, driven with the system's
// mouse and keyboard (SendInput) from inside their modal loops: title
// buttons pressed and released where a user would, the size grip of a
// sizable dialog, a drag that blends the dialog, the skinned system menu.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/subclass/vxSBUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"
#include "SystemDialogs.h"

using namespace sysdlg;

namespace {

TvxDialogWnd* DialogOf(HWND wnd) { return dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd)); }

POINT Middle(HWND wnd, const TRect& r) { return OnScreen(wnd, r.Left, r.Top, r.Right, r.Bottom); }

POINT ClientMiddle(HWND wnd)
{
    RECT c{};
    GetClientRect(wnd, &c);
    POINT p{c.right / 2, c.bottom / 2};
    ClientToScreen(wnd, &p);
    return p;
}

bool CursorAt(POINT p)
{
    POINT now{};
    GetCursorPos(&now);
    return now.x == p.x && now.y == p.y;
}

class DialogInput : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        MouseTo(5, 5);
    }
    void TearDown() override
    {
        MouseButton(MOUSEEVENTF_LEFTUP);
        skin.reset();
        PumpFor(20);
    }
    std::unique_ptr<FormSkinManager> skin;
};

} // namespace

// A close button pressed and released over the client does nothing and
// lets go: it is drawn normal again and the title buttons become hot under
// the mouse as before.
TEST_F(DialogInput, TitleButtonPressReleasedOverTheClientLetsGo)
{
    int stateAfterRelease = -1;
    bool pressedAfterRelease = true;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Do([](HWND d) {
                                       const POINT p = Middle(d, DialogOf(d)->ButtonClose.Rect);
                                       MouseTo(p.x, p.y);
                                   }),
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 1; }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTDOWN); }),
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 2 && DialogButtonPressed; }),
                                   Do([](HWND d) {
                                       const POINT p = ClientMiddle(d);
                                       MouseTo(p.x, p.y);
                                   }),
                                   Until([](HWND d) { return CursorAt(ClientMiddle(d)); }),
                                   Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTUP); }),
                                   [&, ticks = 0](HWND d) mutable {
                                       // Time for the release to arrive.
                                       if (++ticks < 5)
                                           return false;
                                       stateAfterRelease = DialogOf(d)->ButtonClose.State;
                                       pressedAfterRelease = DialogButtonPressed;
                                       const POINT p = Middle(d, DialogOf(d)->ButtonClose.Rect);
                                       MouseTo(p.x, p.y);
                                       return true;
                                   },
                                   Until([](HWND d) { return DialogOf(d)->ButtonClose.State == 1; }),
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    EXPECT_TRUE(ran) << "the close button did not become hot again";
    EXPECT_EQ(0, stateAfterRelease) << "the button stayed pressed";
    EXPECT_FALSE(pressedAfterRelease);
}

// A sizable file dialog's size grip asks the dialog for what lies behind
// it: it shows the dialog's body at its own place, not a piece of the title.
TEST_F(DialogInput, TheSizeGripStandsOnTheDialogsBody)
{
    int checked = 0, same = 0;
    const bool ran = RunScript([] { Show(Open); },
                               {
                                   [&](HWND d) {
                                       HWND grip = nullptr;
                                       for (HWND c = GetTopWindow(d); c; c = GetNextWindow(c, GW_HWNDNEXT)) {
                                           char cls[32] = {};
                                           GetClassNameA(c, cls, sizeof cls);
                                           if (lstrcmpiA(cls, "ScrollBar") == 0 && (GetWindowLongPtrA(c, GWL_STYLE) & SBS_SIZEGRIP))
                                               grip = c;
                                       }
                                       if (!grip || !IsWindowVisible(grip))
                                           return true; // no grip: nothing to look at (checked below)
                                       RedrawWindow(d, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
                                       TBitmap* cache = DialogOf(d)->Cache();
                                       const WindowPicture screen = CapturePicture(d, true);
                                       RECT w{}, g{};
                                       GetWindowRect(d, &w);
                                       GetWindowRect(grip, &g);
                                       // The grip's upper left quarter holds no dots of its glyph.
                                       for (int y = g.top; y < g.top + (g.bottom - g.top) / 3; ++y)
                                           for (int x = g.left; x < g.left + (g.right - g.left) / 3; ++x, ++checked) {
                                               const int wx = x - w.left, wy = y - w.top;
                                               same += (static_cast<const Cardinal*>(cache->ScanLine(wy))[wx] & 0xFFFFFF) ==
                                                       screen.At(wx, wy);
                                           }
                                       return true;
                                   },
                                   Do([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    ASSERT_GT(checked, 8) << "the file dialog has no size grip";
    EXPECT_EQ(checked, same) << "the grip shows something else than the dialog's body behind it";
}
