// The popup-menu wrapper on real popup-menu windows (class "#32768"):
// shown transparent, its frame from the skinned menus' border image or its
// own section, its opacity, and its life after the popup closes.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Object.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxMnuWnd.h"
#include "ControlHost.h"

namespace {

// What the skinned menus would lend: items measured, an opacity and a
// border image for one popup.
struct MenuStandIn {
    // The values are static because the lambdas below capture nothing. They are read at each call,
    // so a test may change the opacity or the border after the hooks are set. The bitmap is
    // borrowed, not owned.
    static inline int alpha = 255;
    static inline TBitmap* border = nullptr;
    static inline HWND borderFor = nullptr;
    MenuStandIn()
    {
        // Answering true stands for items already measured. Without it the wrapper leaves the
        // popup alone, as the last test of this file shows.
        MenuHooks.ItemsMeasured = [] { return true; };
        MenuHooks.MenuAlphaBlend = [](TsSkinManager*) { return alpha; };
        MenuHooks.PopupBorderImage = [](TsSkinManager*, HWND popup) { return popup == borderFor ? border : nullptr; };
    }
    ~MenuStandIn()
    {
        // The hooks are global, so the defaults go back in here. Otherwise the next test would
        // start with this one's answers.
        MenuHooks = TvxMenuHooks();
        alpha = 255;
        border = nullptr;
        borderFor = nullptr;
    }
};

// A window of the system's menu class, made directly and with no menu behind it. No modal menu
// loop runs, so each test decides which messages arrive and when. The size of 120 by 90 is relied
// on below.
HWND MakePopup(int x, int y)
{
    return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_BORDER, x, y, 120, 90,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool Layered(HWND wnd) { return (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

// Returns -1 when no opacity is in force, which keeps a window that is not layered apart from a
// fully transparent one, whose answer is 0.
int Alpha(HWND wnd)
{
    BYTE alpha = 0;
    DWORD flags = 0;
    return GetLayeredWindowAttributes(wnd, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) ? alpha : -1;
}

// Runs the message loop for at least the given time. Closed popups have their wrappers freed later
// and not inside WM_DESTROY, so tests pump before they look at the list of wrappers.
void Pump(int ms)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    MSG msg;
    while (GetTickCount64() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

struct OpacityCase {
    int alpha;
    bool layered;
    const char* what;
};

// A popup starts at opacity 0 and gets its real one with the first frame painted. At 255 the
// layered style is dropped again; at 200 it stays and carries the 200.
TEST(PopupMenuWrapper, ShownTransparentThenAtTheMenusOpacity)
{
    const OpacityCase cases[] = {
        {255, false, "full opacity: no longer layered after the first frame"},
        {200, true, "a smaller opacity stays layered with it"},
    };
    for (const OpacityCase& c : cases) {
        ControlsManager skin;
        MenuStandIn menus;
        MenuStandIn::alpha = c.alpha;
        HWND popup = MakePopup(100, 100);
        TvxMainWnd* w = MakeControlWrapper(popup, nullptr, skin.manager.get(), "", true);
        ASSERT_NE(nullptr, dynamic_cast<TvxMnuWnd*>(w));
        EXPECT_EQ("MAINMENU", w->SkinData->SkinSection());

        // Being shown: fully transparent, unless the move asks no redraw.
        WINDOWPOS pos{popup, nullptr, 100, 100, 120, 90, SWP_SHOWWINDOW | SWP_NOREDRAW};
        // The same message is sent twice, first with SWP_NOREDRAW, which must leave the window as
        // it is. Only the second, without that flag, may make it layered.
        SendMessageA(popup, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        EXPECT_FALSE(Layered(popup)) << c.what;
        pos.flags = SWP_SHOWWINDOW;
        SendMessageA(popup, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        EXPECT_TRUE(Layered(popup)) << c.what;
        EXPECT_EQ(0, Alpha(popup)) << c.what;

        // A wParam of 1 stands for the whole frame. This first paint is what ends the transparent
        // phase.
        SendMessageA(popup, WM_NCPAINT, 1, 0);
        EXPECT_TRUE(static_cast<TvxMnuWnd*>(w)->Shown) << c.what;
        EXPECT_EQ(c.layered, Layered(popup)) << c.what;
        if (c.layered) {
            EXPECT_EQ(c.alpha, Alpha(popup)) << c.what;
        }
        DestroyWindow(popup);
        // The wrapper is freed after the window has gone, so messages are pumped here while the
        // manager and the hooks of this round still exist.
        Pump(50);
    }
    EXPECT_TRUE(PopupMenuWrappers.empty());
}

TEST(PopupMenuWrapper, FrameFromTheBorderImageOfItsSizeElseFromTheSection)
{
    ControlsManager skin;
    MenuStandIn menus;
    HWND popup = MakePopup(100, 100);
    MakeControlWrapper(popup, nullptr, skin.manager.get(), "", true);
    ShowWindow(popup, SW_SHOWNA);
    Pump(50);
    struct Case {
        // How much narrower than the window the image is made: 0 gives 120 pixels, which fits, and
        // 6 gives 114, which does not and so must be ignored.
        int widthLess;
        std::uint32_t frame;
        const char* what;
    } cases[] = {
        {0, 0x102030, "an image of the window's size gives the frame"},
        {6, Rgb(MenuColor), "one made for fewer or narrower items: the section's frame"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TBitmap> border(CreateBitmap32(120 - c.widthLess, 90));
        // The fill is a TColor with red in the low byte, and pictures keep red in the high one, so
        // 0x302010 here is the 0x102030 expected in the table.
        FillRect32(border.get(), TRect(0, 0, border->Width(), 90), 0x302010, 255);
        MenuStandIn::border = border.get();
        MenuStandIn::borderFor = popup;
        SendMessageA(popup, WM_NCPAINT, 1, 0);
        const WindowPicture shows = TakePicture(popup, true);
        EXPECT_EQ(c.frame, shows.At(1, 1)) << c.what;
        // Two places are checked, near the top left corner and in the middle of the bottom edge,
        // so a frame painted on one side only would not pass.
        EXPECT_EQ(c.frame, shows.At(shows.width / 2, shows.height - 2)) << c.what;
        // The bitmap is freed at the end of this round, so the hook must stop handing it out
        // before then.
        MenuStandIn::border = nullptr;
    }
    DestroyWindow(popup);
    Pump(50);
}

// Closing a popup only marks its wrapper as Destroyed. The objects are freed together once no
// popup of the cascade is open, and then from the message loop, not from inside a message of the
// closing window.
TEST(PopupMenuWrapper, WrappersLiveUntilTheLastPopupOfACascadeHasClosed)
{
    ControlsManager skin;
    MenuStandIn menus;
    HWND parent = MakePopup(100, 100), sub = MakePopup(230, 120);
    auto* first = static_cast<TvxMnuWnd*>(MakeControlWrapper(parent, nullptr, skin.manager.get(), "", true));
    auto* second = static_cast<TvxMnuWnd*>(MakeControlWrapper(sub, nullptr, skin.manager.get(), "", true));
    ShowWindow(parent, SW_SHOWNA);
    ShowWindow(sub, SW_SHOWNA);
    Pump(30);
    ASSERT_EQ(2u, PopupMenuWrappers.size());

    // The submenu closes: its wrapper lets go and stays, the parent's too.
    DestroyWindow(sub);
    Pump(30);
    EXPECT_TRUE(second->Destroyed);
    // The submenu's wrapper is still a live object although its window is gone, because the parent
    // popup is open.
    EXPECT_TRUE(IsLiveObject(second));
    EXPECT_FALSE(first->Destroyed);
    EXPECT_EQ(2u, PopupMenuWrappers.size());

    // The last one closes: nothing is freed inside its own messages...
    DestroyWindow(parent);
    EXPECT_TRUE(IsLiveObject(first)) << "not freed inside its window's WM_DESTROY";
    EXPECT_TRUE(first->Destroyed);
    EXPECT_EQ(nullptr, GetWrapper(parent));
    // ...and all of them go right after.
    for (int i = 0; i < 100 && !PopupMenuWrappers.empty(); ++i)
        Pump(10);
    // The loop above waits up to 100 rounds of 10 milliseconds, about a second, and ends as soon
    // as the list is empty. Running out of time shows up here.
    EXPECT_TRUE(PopupMenuWrappers.empty());
    EXPECT_FALSE(IsLiveObject(first));
    EXPECT_FALSE(IsLiveObject(second));
}

// No MenuStandIn is made here, so the hooks keep their defaults. The wrapper is attached, but the
// popup must not turn transparent or take the section's colour.
TEST(PopupMenuWrapper, BeforeAnyItemIsMeasuredItPaintsNothingOfItsOwn)
{
    ControlsManager skin;
    HWND popup = MakePopup(100, 100);
    ShowWindow(popup, SW_SHOWNA);
    const WindowPicture plain = Shows(popup);
    MakeControlWrapper(popup, nullptr, skin.manager.get(), "", true);
    WINDOWPOS pos{popup, nullptr, 100, 100, 120, 90, SWP_SHOWWINDOW};
    SendMessageA(popup, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_FALSE(Layered(popup));
    // The point 60, 45 is the centre of the 120 by 90 popup, well inside the frame.
    EXPECT_NE(Rgb(MenuColor), Shows(popup).At(60, 45)) << "the client is not the section's";
    DestroyWindow(popup);
    Pump(50);
    EXPECT_TRUE(PopupMenuWrappers.empty());
}

} // namespace
