// The dialog wrapper on a real system dialog ("#32770" made from a
// template) that the window-creation hook wraps: frame geometry, the
// brush it hands the dialog, its title buttons, its system menu and its
// end.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sBackdrop.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"

namespace {

// Messages as the dialog's outermost procedure hears them.
std::map<UINT, int> heard;
std::vector<WPARAM> commands;
WNDPROC beneath = nullptr;

LRESULT CALLBACK Outermost(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ++heard[msg];
    if (msg == WM_SYSCOMMAND) {
        commands.push_back(wParam & 0xFFF0);
        return 0; // noted only: the dialog stays
    }
    return CallWindowProcA(beneath, wnd, msg, wParam, lParam);
}

INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A dialog template with no controls: style, a caption, 200 x 100 units.
std::vector<WORD> Template(DWORD style, DWORD exStyle)
{
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = style;
    d->dwExtendedStyle = exStyle;
    d->x = 10;
    d->y = 10;
    d->cx = 200;
    d->cy = 100;
    t.push_back(0); // no menu
    t.push_back(0); // the dialog class
    for (const wchar_t c : std::wstring(L"Выбор каталога"))
        t.push_back(static_cast<WORD>(c));
    t.push_back(0);
    return t;
}

class HookedDialog : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        heard.clear();
        commands.clear();
    }
    void TearDown() override
    {
        if (wnd && IsWindow(wnd))
            DestroyWindow(wnd);
        skin.reset();
        PumpFor(10);
    }
    TvxDialogWnd* Open(DWORD style, DWORD exStyle = 0)
    {
        const std::vector<WORD> t = Template(style, exStyle);
        wnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                         nullptr, &DialogProc, 0);
        if (!wnd)
            return nullptr;
        ShowWindow(wnd, SW_SHOW);
        SetForegroundWindow(wnd);
        PumpFor(60);
        return dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd));
    }
    // A procedure put in front after the wrapper, as another program's
    // code might: the wrapper's stub then stays in the chain.
    void ListenOutermost()
    {
        beneath = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Outermost)));
    }
    POINT OnScreen(const TRect& r) const
    {
        RECT w{};
        GetWindowRect(wnd, &w);
        return POINT{w.left + (r.Left + r.Right) / 2, w.top + (r.Top + r.Bottom) / 2};
    }
    std::unique_ptr<FormSkinManager> skin;
    HWND wnd = nullptr;
};

constexpr DWORD kCaptioned = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

} // namespace

TEST_F(HookedDialog, TheClientOffsetIsWhereTheClientStarts)
{
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {
        {"modal frame with caption", kCaptioned},
        {"sizeable with caption", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME},
        {"bordered, no caption", WS_POPUP | WS_BORDER | DS_MODALFRAME},
        {"sizeable, no caption", WS_POPUP | WS_BORDER | WS_THICKFRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxDialogWnd* dialog = Open(c.style);
        ASSERT_NE(dialog, nullptr);
        RECT w{}, client{};
        GetWindowRect(wnd, &w);
        GetClientRect(wnd, &client);
        const int nonClientHeight = (w.bottom - w.top) - client.bottom;
        const int sideFrame = ((w.right - w.left) - client.right) / 2;
        // Without a caption the frame above the client is one side's width,
        // not the whole non-client height.
        const int expectedTop = dialog->CaptionHeight() ? nonClientHeight - sideFrame : sideFrame;
        EXPECT_EQ(dialog->ClientOffsetY(), expectedTop);
        EXPECT_EQ(dialog->ClientOffsetX(), sideFrame);
        const NativeInt answer = SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETCLIENTOFFSET), 0);
        EXPECT_EQ(HIWORD(answer), expectedTop);
        DestroyWindow(wnd);
        wnd = nullptr;
    }
}

// A child asking for what lies behind it gets the dialog's cache at the
// client's place: the cache holds the whole window, frame and title too.
TEST_F(HookedDialog, ChildrenGetTheBackgroundAtTheClientsPlaceInTheCache)
{
    TvxDialogWnd* dialog = Open(kCaptioned);
    ASSERT_NE(dialog, nullptr);
    TsBackdropQuery query;
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
    ASSERT_EQ(2, query.Kind) << "the demo dialog section is a picture: the answer is the cache";
    EXPECT_EQ(dialog->Cache(), query.Bmp);
    EXPECT_EQ(dialog->ClientOffsetX(), query.X);
    EXPECT_EQ(dialog->ClientOffsetY(), query.Y) << "the title would show behind the children";
}

TEST_F(HookedDialog, OneDialogBrushLivesAsLongAsTheWrapper)
{
    ASSERT_NE(Open(kCaptioned), nullptr);
    const auto first = reinterpret_cast<HBRUSH>(SendMessageA(wnd, WM_CTLCOLORDLG, 0, 0));
    const auto second = reinterpret_cast<HBRUSH>(SendMessageA(wnd, WM_CTLCOLORDLG, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "a new brush for every message is never freed";
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BRUSH));
    LOGBRUSH lb{};
    GetObjectA(first, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(ColorToRGB((*skin)->GetGlobalColor())));
    DestroyWindow(wnd);
    wnd = nullptr;
    FreeFinishedProviders();
    EXPECT_EQ(GetObjectType(first), 0u) << "the brush outlived its wrapper";
}

TEST_F(HookedDialog, TheDialogHearsItsDestructionOnce)
{
    ASSERT_NE(Open(kCaptioned), nullptr);
    ListenOutermost();
    DestroyWindow(wnd);
    wnd = nullptr;
    EXPECT_EQ(heard[WM_DESTROY], 1);
    EXPECT_EQ(heard[WM_NCDESTROY], 1);
    FreeFinishedProviders();
    EXPECT_TRUE(!HookedWindows || HookedWindows->empty());
}

TEST_F(HookedDialog, FrameIsPaintedFromTheSkinAndGivenBackWithoutIt)
{
    TvxDialogWnd* dialog = Open(kCaptioned | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(GetWindowLongPtrA(wnd, GWL_STYLE) & WS_SYSMENU) << "the system would draw its own buttons";
    SendMessageA(wnd, WM_NCPAINT, 1, 0);
    const WindowPicture screen = CapturePicture(wnd, true);
    TBitmap* cache = dialog->Cache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->Width(), screen.width);
    int same = 0, total = 0;
    for (int y = 0; y < dialog->ClientOffsetY(); ++y)
        for (int x = 8; x < screen.width - 8; x += 2, ++total)
            same += (static_cast<const Cardinal*>(cache->ScanLine(y))[x] & 0xFFFFFF) == screen.At(x, y);
    EXPECT_GT(same, total * 95 / 100) << same << " of " << total;
    // The close button sits in the title, its hit code where it is drawn.
    const POINT close = OnScreen(dialog->ButtonClose.Rect);
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLOSE);
    // Without the skin the dialog's own frame and system menu come back.
    skin.reset();
    EXPECT_EQ(GetWrapper(wnd), nullptr);
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_STYLE) & WS_SYSMENU);
}

TEST_F(HookedDialog, TitleButtonsActOnlyWhenReleasedOnThemselves)
{
    TvxDialogWnd* dialog = Open(kCaptioned);
    ASSERT_NE(dialog, nullptr);
    ListenOutermost();
    const POINT close = OnScreen(dialog->ButtonClose.Rect);
    const LPARAM at = MAKELPARAM(close.x, close.y);
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTCLOSE, at);
    EXPECT_EQ(dialog->ButtonClose.State, 2);
    SendMessageA(wnd, WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(close.x - 60, close.y));
    EXPECT_TRUE(commands.empty()) << "released elsewhere: nothing happens";
    EXPECT_EQ(dialog->ButtonClose.State, 0);
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTCLOSE, at);
    SendMessageA(wnd, WM_NCLBUTTONUP, HTCLOSE, at);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
    // A double click on the icon area closes, one on the caption of a
    // dialog that cannot maximize does nothing.
    commands.clear();
    SendMessageA(wnd, WM_NCLBUTTONDBLCLK, HTCAPTION, at);
    EXPECT_TRUE(commands.empty());
    SendMessageA(wnd, WM_NCLBUTTONDBLCLK, HTSYSMENU, at);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
}

TEST_F(HookedDialog, SystemMenuFollowsTheDialogsFrameAndState)
{
    struct Case {
        const char* name;
        DWORD style;
        bool restoreVisible, sizeVisible, sizeEnabled, maxVisible, maxEnabled, minVisible;
    };
    const Case cases[] = {
        {"modal frame", kCaptioned, false, false, true, false, false, false},
        {"sizeable with boxes", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX,
         true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxDialogWnd* dialog = Open(c.style);
        ASSERT_NE(dialog, nullptr);
        TvxSystemMenu* menu = dialog->SystemMenu;
        menu->RefreshItems();
        EXPECT_EQ(menu->ItemRestore->Visible(), c.restoreVisible);
        EXPECT_FALSE(menu->ItemRestore->Enabled()) << "nothing to restore yet";
        EXPECT_EQ(menu->ItemSize->Visible(), c.sizeVisible);
        EXPECT_EQ(menu->ItemSize->Enabled(), c.sizeEnabled);
        EXPECT_EQ(menu->ItemMaximize->Visible(), c.maxVisible);
        EXPECT_EQ(menu->ItemMaximize->Enabled(), c.maxEnabled);
        EXPECT_EQ(menu->ItemMinimize->Visible(), c.minVisible);
        EXPECT_TRUE(menu->ItemMove->Enabled());
        EXPECT_TRUE(menu->ItemClose->Visible());
        EXPECT_TRUE(menu->ItemClose->Enabled());
        EXPECT_EQ(ShortCutToText(menu->ItemClose->ShortCut()), "Alt+F4");
        if (c.maxVisible) {
            SendMessageA(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            menu->RefreshItems();
            EXPECT_TRUE(menu->ItemRestore->Enabled());
            EXPECT_FALSE(menu->ItemMove->Enabled()) << "a maximized dialog does not move";
            SendMessageA(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        ListenOutermost();
        menu->ItemClose->Click();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
        commands.clear();
        DestroyWindow(wnd);
        wnd = nullptr;
    }
}
