// An MDI main form with three children under the demo skin: the client
// window wrapped and painted from the main form's frame, the children's
// frames skinned by their own providers, a maximized child's buttons in
// the main form's menu line (hit codes 101 to 103) pressed as a user does,
// the client's scrolling by a thumb drag, and all of it given back when
// the skin goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/forms/sMDIForm.h"
#include "skin/forms/sSkinMenus.h"
#include "skin/forms/sSysMenu.h"
#include "skin/engine/sMessages.h"
#include "skin/subclass/vxMDIWnd.h"
#include "tests/skin/engine/MouseInput.h"
#include "FormFixture.h"
#include "FormPictures.h"
#include "MenuSteps.h"

namespace {

Cardinal PixelOf(TBitmap* b, int x, int y) { return static_cast<const Cardinal*>(b->ScanLine(y))[x] & 0xFFFFFF; }

Cardinal CachePixel(TsSkinProvider* p, int x, int y) { return PixelOf(p->Cache(), x, y); }

} // namespace

class MDIForms : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        Build(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    }
    void Build(TBorderIcons mainIcons)
    {
        main = TCustomForm::Create<RecordingForm>(Application);
        main->SetFormStyle(fsMDIForm);
        main->SetBorderIcons(mainIcons);
        main->SetBounds(40, 30, 640, 460);
        main->SetCaption("Сверка пачек");
        auto* menu = New<TMainMenu>(main);
        for (const char* caption : {"Файл", "Окно"}) {
            auto* item = New<TMenuItem>(menu);
            item->SetCaption(caption);
            menu->Items()->Add(item);
        }
        // The window menu: its own items, then the system's list of children.
        for (const char* caption : {"Каскадом", "Рядом"}) {
            auto* item = New<TMenuItem>(menu);
            item->SetCaption(caption);
            menu->Items()->Items(1)->Add(item);
        }
        main->SetMenu(menu);
        main->SetWindowMenu(menu->Items()->Items(1));
        mainProvider = New<TsSkinProvider>(main);
        main->Show();
        PumpFor(40);
        for (int i = 0; i < 3; ++i) {
            children[i] = TCustomForm::Create<RecordingForm>(Application);
            children[i]->SetFormStyle(fsMDIChild);
            children[i]->SetCaption("Пачка " + std::to_string(i + 1));
            childProviders[i] = New<TsSkinProvider>(children[i]);
            children[i]->Show();
            children[i]->SetBounds(10 + 40 * i, 10 + 30 * i, 260, 170);
        }
        SetForegroundWindow(main->Handle());
        PumpFor(80);
    }
    void TearDown() override
    {
        for (RecordingForm*& child : children)
            if (child) {
                child->Free();
                child = nullptr;
            }
        if (main)
            main->Free();
        main = nullptr;
        skin.reset();
        PumpFor(10);
    }
    HWND Client() const { return MDIClientHandle(main); }
    void Maximize(int i)
    {
        SendMessageA(Client(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(children[i]->Handle()), 0);
        PumpFor(60);
    }
    POINT OnScreen(const TRect& r) const
    {
        RECT w{};
        GetWindowRect(main->Handle(), &w);
        return POINT{w.left + (r.Left + r.Right) / 2, w.top + (r.Top + r.Bottom) / 2};
    }
    int HitAt(const POINT& p) const
    {
        return static_cast<int>(SendMessageA(main->Handle(), WM_NCHITTEST, 0, ScreenPoint(p.x, p.y)));
    }
    // A press and release of the left button on a point of the frame.
    void Click(const POINT& p)
    {
        const int hit = HitAt(p);
        SendMessageA(main->Handle(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), ScreenPoint(p.x, p.y));
        SendMessageA(main->Handle(), WM_NCLBUTTONUP, static_cast<WPARAM>(hit), ScreenPoint(p.x, p.y));
        PumpFor(80);
    }
    // Presses the real mouse on the first child's caption, made to drag an
    // outline; returns where, or a point off the screen when no drag began,
    // and the child's place before.
    POINT StartOutlineDrag(MouseInput& mouse, RECT& before)
    {
        TsSkinProvider* p = childProviders[0];
        GetWindowRect(children[0]->Handle(), &before);
        const POINT at{before.left + 30, before.top + p->FrameWidth() + p->CaptionHeight() / 2};
        EXPECT_EQ(HTCAPTION, SendMessageA(children[0]->Handle(), WM_NCHITTEST, 0, ScreenPoint(at.x, at.y)));
        mouse.MoveTo(TPoint{at.x, at.y});
        PumpFor(40);
        mouse.Press();
        if (!PumpUntil(2000, [&] { return p->OutlineDragging(); }))
            return POINT{-1, -1};
        return at;
    }

    std::unique_ptr<FormSkinManager> skin;
    RecordingForm* main = nullptr;
    TsSkinProvider* mainProvider = nullptr;
    RecordingForm* children[3]{};
    TsSkinProvider* childProviders[3]{};
};

TEST_F(MDIForms, ClientAndChildrenAreSkinnedAndGivenBack)
{
    ASSERT_NE(nullptr, Client()) << "the MDI form made its client window";
    EXPECT_EQ(3, MDIChildCount(main));
    auto* wrapper = dynamic_cast<TvxMDIWnd*>(GetWrapper(Client()));
    ASSERT_NE(nullptr, wrapper) << "the client is wrapped while skinned";
    ASSERT_NE(nullptr, mainProvider->MDIForm());
    EXPECT_EQ(wrapper, mainProvider->MDIForm()->Wrapper());
    for (TsSkinProvider* p : childProviders)
        EXPECT_TRUE(p->Skinned()) << "every child's frame is skinned";

    // The client's background is the main form's frame cache at its place.
    RedrawWindow(Client(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const WindowPicture client = ScreenPicture(Client());
    const TRect at = mainProvider->MDIForm()->MDIClientRectInCache();
    const int x = client.width - 12, y = client.height - 12; // below and right of the children
    EXPECT_EQ(CachePixel(mainProvider, at.Left + x, at.Top + y), client.At(x, y));
    // Each child's caption is the skin's title.
    const WindowPicture frame = ScreenPicture(children[0]->Handle());
    const int titleY = childProviders[0]->TitleMiddle();
    EXPECT_EQ(CachePixel(childProviders[0], frame.width / 2, titleY), frame.At(frame.width / 2, titleY));

    const WindowPicture skinned = ScreenPicture(main->Handle());
    skin->get()->DeactivateSkin();
    PumpFor(60);
    SavePng(PicturePath("-mdi.png"), Beside({skinned, ScreenPicture(main->Handle())}));
    EXPECT_EQ(nullptr, GetWrapper(Client())) << "the client is let go with the skin";
    for (TsSkinProvider* p : childProviders)
        EXPECT_FALSE(p->Skinned());
    EXPECT_NE(0, GetWindowLongPtrA(children[0]->Handle(), GWL_STYLE) & WS_SYSMENU)
        << "the child's own caption buttons are back";
    // The children's client areas are their own plain colour again at once,
    // not the skin's texture.
    for (RecordingForm* child : children) {
        const WindowPicture plain = ScreenPicture(child->Handle());
        POINT c{10, 10};
        ClientToScreen(child->Handle(), &c);
        RECT w{};
        GetWindowRect(child->Handle(), &w);
        const COLORREF own = static_cast<COLORREF>(ColorToRGB(child->Color()));
        const std::uint32_t expected = (GetRValue(own) << 16) | (GetGValue(own) << 8) | GetBValue(own);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                ASSERT_EQ(Hex(expected), Hex(plain.At(c.x - w.left + dx, c.y - w.top + dy))) << child->Caption();
    }
}

// A child made later, without a provider of its own, is skinned by the
// window-creation hook's decision as the client announces it.
TEST_F(MDIForms, NewChildrenAreSkinnedByTheCreationHook)
{
    RecordingForm* later = TCustomForm::Create<RecordingForm>(Application);
    later->SetFormStyle(fsMDIChild);
    later->SetCaption("Пачка 4");
    later->Show();
    PumpFor(60);
    const NativeInt answer = SendMessageA(later->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    auto* provider = dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer));
    ASSERT_NE(nullptr, provider) << "the new child got no provider";
    RedrawWindow(later->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(30);
    EXPECT_TRUE(provider->Skinned());
    EXPECT_EQ(4, MDIChildCount(main));
    later->Free();
}

// A new child, activated the first time it shows, has the main form
// measure its menu line again and paint its frame and its client's anew.
TEST_F(MDIForms, ANewChildHasTheMainFrameMeasuredAndPainted)
{
    PumpFor(40);
    static HWND watched[2];
    static int frames[2];
    watched[0] = main->Handle();
    watched[1] = Client();
    frames[0] = frames[1] = 0;
    const HHOOK hook = SetWindowsHookExA(
        WH_CALLWNDPROC,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (code == HC_ACTION && m->message == WM_NCPAINT)
                for (int i = 0; i < 2; ++i)
                    frames[i] += m->hwnd == watched[i];
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    RecordingForm* later = TCustomForm::Create<RecordingForm>(Application);
    TScopeExit freeLater([&] { later->Free(); });
    later->SetFormStyle(fsMDIChild);
    later->SetCaption("Пачка 4");
    later->Show();
    UnhookWindowsHookEx(hook);
    EXPECT_GE(frames[0], 1) << "the main form's frame";
    EXPECT_GE(frames[1], 1) << "the client's frame";
}

// A child freed while it is the active one takes its provider out of the
// global the main form's skinned child buttons ask (with no other child
// left to become the active one in its place).
TEST_F(MDIForms, AFreedActiveChildLeavesNoProviderBehind)
{
    for (RecordingForm*& child : children) {
        child->Free();
        child = nullptr;
    }
    PumpFor(40);
    RecordingForm* later = TCustomForm::Create<RecordingForm>(Application);
    later->SetFormStyle(fsMDIChild);
    later->SetCaption("Пачка 4");
    TsSkinProvider* laterProvider = New<TsSkinProvider>(later);
    later->Show();
    PumpFor(60);
    ASSERT_EQ(laterProvider, ActiveMDIChildProvider) << "the shown child is the active one";
    later->Free();
    PumpFor(40);
    EXPECT_NE(laterProvider, ActiveMDIChildProvider);
}

// A child covered by a maximized one prints nothing of its own: neither
// frame nor client.
TEST_F(MDIForms, AChildBehindAMaximizedOnePrintsNothing)
{
    Maximize(1);
    RECT w{};
    GetWindowRect(children[0]->Handle(), &w);
    std::unique_ptr<TBitmap> image(CreateBitmap32(w.right - w.left, w.bottom - w.top));
    const HDC dc = image->Canvas()->Handle();
    const RECT all{0, 0, image->Width(), image->Height()};
    HBRUSH marker = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    FillRect(dc, &all, marker);
    DeleteObject(marker);
    SendMessageA(children[0]->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    for (const TPoint p : {TPoint{image->Width() / 2, 4}, TPoint{image->Width() / 2, image->Height() / 2}})
        EXPECT_EQ(Hex(0x123456), Hex(PixelOf(image.get(), p.X, p.Y))) << p.X << "," << p.Y;

    // Restored, it prints its frame again.
    SendMessageA(Client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(children[1]->Handle()), 0);
    PumpFor(60);
    SendMessageA(children[0]->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    EXPECT_NE(Hex(0x123456), Hex(PixelOf(image.get(), image->Width() / 2, 4)));
}

TEST_F(MDIForms, MaximizedChildButtonsInTheMenuLine)
{
    EXPECT_FALSE(mainProvider->MDIButtonsVisible());
    Maximize(1);
    ASSERT_TRUE(IsZoomed(children[1]->Handle()));
    ASSERT_TRUE(mainProvider->MDIButtonsVisible());
    EXPECT_EQ(children[1], ActiveMDIChild(main));
    const int menuTop = mainProvider->OwnFrameWidth() + mainProvider->CaptionHeight();
    const int menuBottom = mainProvider->ClientOffsetY();
    struct Case {
        TvxFrameButton* button;
        int hit;
    } cases[] = {{&mainProvider->ButtonMDIClose, 101}, {&mainProvider->ButtonMDIMax, 102},
                 {&mainProvider->ButtonMDIMin, 103}};
    int lastLeft = mainProvider->FullWidth();
    for (const Case& c : cases) {
        const TRect r = c.button->Rect;
        EXPECT_FALSE(r.IsEmpty()) << c.hit;
        EXPECT_GE(r.Top, menuTop) << c.hit << " lies in the menu line";
        EXPECT_LE(r.Bottom, menuBottom) << c.hit;
        EXPECT_LT(r.Right, lastLeft) << c.hit << ": close, restore, minimize from the right";
        lastLeft = r.Left;
        EXPECT_EQ(c.hit, HitAt(OnScreen(r)));
    }
    // The buttons are painted in the menu line of the frame on the screen.
    const WindowPicture frame = ScreenPicture(main->Handle());
    const TRect close = mainProvider->ButtonMDIClose.Rect;
    const TPoint mid{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2};
    EXPECT_EQ(CachePixel(mainProvider, mid.X, mid.Y), frame.At(mid.X, mid.Y));

    SavePng(PicturePath("-mdi-maximized.png"), frame);

    Click(OnScreen(mainProvider->ButtonMDIMin.Rect));
    EXPECT_TRUE(IsIconic(children[1]->Handle())) << "103 minimizes the child";
    EXPECT_FALSE(mainProvider->MDIButtonsVisible());

    Maximize(2);
    Click(OnScreen(mainProvider->ButtonMDIMax.Rect));
    EXPECT_FALSE(IsZoomed(children[2]->Handle())) << "102 restores the child";

    Maximize(0);
    const HWND closing = children[0]->Handle();
    Click(OnScreen(mainProvider->ButtonMDIClose.Rect));
    EXPECT_TRUE(!IsWindow(closing) || !IsWindowVisible(closing)) << "101 closes the child";
    EXPECT_TRUE(children[0]->commands.size() > 0 && children[0]->commands.back() == SC_CLOSE)
        << "the child's own close command ran";
}

// Minimizing the maximized child from the menu line holds the main form's
// frame only while the child minimizes: no hold is left over, the frame
// paints again afterwards, and the next minimize is no different.
TEST_F(MDIForms, MinimizingFromTheMenuLineLetsTheMainFrameGo)
{
    const HWND wnd = main->Handle();
    for (int i : {1, 2, 1}) {
        SCOPED_TRACE("child " + std::to_string(i + 1));
        Maximize(i);
        ASSERT_TRUE(mainProvider->MDIButtonsVisible());
        Click(OnScreen(mainProvider->ButtonMDIMin.Rect));
        ASSERT_TRUE(IsIconic(children[i]->Handle()));
        EXPECT_EQ(0, mainProvider->SkinData()->UpdateDepth);
        // A mark on the title is painted over by the next frame paint.
        const int x = mainProvider->FullWidth() / 2, y = mainProvider->TitleMiddle();
        if (HDC dc = GetWindowDC(wnd)) {
            SetPixelV(dc, x, y, RGB(0x12, 0x34, 0x56));
            ReleaseDC(wnd, dc);
        }
        RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(CachePixel(mainProvider, x, y), ScreenPicture(wnd).At(x, y)) << "the frame paints again";
        SendMessageA(Client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(children[i]->Handle()), 0);
        PumpFor(40);
    }
}

// A maximized child's provider freed while the child lives on takes the
// skinned child buttons out of the main form's menu line on the screen.
TEST_F(MDIForms, AChildLeftWithoutItsSkinLeavesNoButtonsInTheMainMenuLine)
{
    Maximize(1);
    ASSERT_TRUE(mainProvider->MDIButtonsVisible());
    const TRect close = mainProvider->ButtonMDIClose.Rect;
    const int x = (close.Left + close.Right) / 2, y = (close.Top + close.Bottom) / 2;
    const Cardinal shown = ScreenPicture(main->Handle()).At(x, y);
    childProviders[1]->Free();
    childProviders[1] = nullptr;
    PumpFor(40);
    EXPECT_FALSE(mainProvider->MDIButtonsVisible());
    EXPECT_EQ(CachePixel(mainProvider, x, y), ScreenPicture(main->Handle()).At(x, y));
    EXPECT_NE(Hex(shown), Hex(ScreenPicture(main->Handle()).At(x, y))) << "the skinned close button still shows";
}

// The window that covers the system's MDI buttons during a menu loop paints
// from the main form's provider: it goes when that provider goes.
TEST_F(MDIForms, TheMenuLoopsButtonWindowGoesWithItsProvider)
{
    Maximize(1);
    SendMessageA(main->Handle(), WM_ENTERMENULOOP, 0, 0);
    ASSERT_NE(nullptr, MDIIconsForm) << "shown over the buttons";
    const HWND icons = MDIIconsForm->Handle();
    mainProvider->Free();
    mainProvider = nullptr;
    EXPECT_EQ(nullptr, MDIIconsForm);
    EXPECT_FALSE(IsWindow(icons));
    SendMessageA(main->Handle(), WM_EXITMENULOOP, 0, 0);
}

// The active child's menu is merged into the main form's menu line by
// group: with the child maximized, its icon first, then its item of group 0
// in place of the main form's, its groups 1 and 2, the main form's group 5.
// Every item on the bar is drawn into the line at the bar's place for it.
TEST_F(MDIForms, AMaximizedChildsMenuIsMergedIntoTheMenuLineByGroup)
{
    TMainMenu* mainMenu = main->Menu();
    mainMenu->Items()->Items(1)->SetGroupIndex(5);
    auto* menu = New<TMainMenu>(children[1]);
    for (const auto& [caption, group] : {std::pair<const char*, Byte>{"Документ", 0}, {"Пачка", 1}, {"Сверка", 2}}) {
        auto* item = New<TMenuItem>(children[1]);
        item->SetCaption(caption);
        item->SetGroupIndex(group);
        menu->Items()->Add(item);
    }
    children[1]->SetMenu(menu);
    Maximize(1);
    ASSERT_TRUE(mainProvider->MDIChildIconShown());
    RedrawWindow(main->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(40);

    const HWND wnd = main->Handle();
    HMENU bar = GetMenu(wnd);
    RECT w{};
    GetWindowRect(wnd, &w);
    std::vector<String> shown;
    TBitmap* line = mainProvider->MenuBarBitmap();
    const int lineLeft = mainProvider->FrameWidth(), lineTop = mainProvider->MenuLineTop();
    for (int pos = 0, n = GetMenuItemCount(bar); pos < n; ++pos) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        GetMenuItemInfoA(bar, static_cast<UINT>(pos), TRUE, &info);
        const TMenuItem* item = TMenuItem::FromItemData(info.dwItemData);
        if (!item)
            continue;
        shown.push_back(item->Caption());
        EXPECT_TRUE(item->OnAdvancedDrawItem) << item->Caption() << " is drawn by the skinned menus";
        RECT r{};
        ASSERT_TRUE(GetMenuItemRect(wnd, bar, static_cast<UINT>(pos), &r));
        OffsetRect(&r, -w.left, -w.top);
        // The item's text: pixels of the frame that differ from the bare line.
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                ink += CachePixel(mainProvider, x, y) != PixelOf(line, x - lineLeft, y - lineTop);
        EXPECT_GT(ink, 10) << item->Caption() << " is not drawn at its place";
    }
    EXPECT_EQ((std::vector<String>{"Документ", "Пачка", "Сверка", "Окно"}), shown);

    const int rows = mainProvider->MenuHeight();
    const WindowPicture frame = InsideRegion(wnd, ScreenPicture(wnd));
    WindowPicture cut;
    cut.width = frame.width;
    cut.height = rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < frame.width; ++x)
            cut.pixels.push_back(frame.At(x, lineTop + y));
    ExpectGolden("mdi-merged-menu-line", cut);
    SavePng(PicturePath("-mdi-merged-menu.png"), frame);

    // Another child activated takes the merged items away.
    SendMessageA(Client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(children[0]->Handle()), 0);
    PumpFor(40);
    EXPECT_EQ(nullptr, mainMenu->Merged());
}

// Restoring the maximized child follows the child's system menu, as the
// system's MDI does: a main form without a maximize box does not stop it,
// a child that allows neither minimize nor maximize cannot be restored.
TEST_F(MDIForms, RestoringAMaximizedChildFollowsTheChildsSystemMenu)
{
    TearDown();
    skin = std::make_unique<FormSkinManager>();
    skin->Activate();
    Build(TBorderIcons{biSystemMenu, biMinimize});
    ASSERT_FALSE(mainProvider->EnabledMax());
    // The buttons' faces on the screen.
    auto faceOf = [&](const TRect& r) {
        const WindowPicture frame = ScreenPicture(main->Handle());
        std::vector<Cardinal> pixels;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                pixels.push_back(frame.At(x, y));
        return pixels;
    };
    Maximize(0);
    const std::vector<Cardinal> minimizes = faceOf(mainProvider->ButtonMDIMin.Rect);
    Click(OnScreen(mainProvider->ButtonMDIMax.Rect));
    EXPECT_FALSE(IsZoomed(children[0]->Handle())) << "restored although the main form cannot maximize";

    // A child whose system menu offers neither minimize nor maximize.
    children[1]->SetBorderIcons(TBorderIcons{biSystemMenu});
    ShowWindow(children[1]->Handle(), SW_SHOW);
    PumpFor(40);
    Maximize(1);
    ASSERT_TRUE(mainProvider->MDIButtonsVisible());
    // Its minimize and restore buttons are drawn dimmed; the mouse over
    // them and away again leaves them so.
    auto inkOf = [&](const TRect& r) {
        const WindowPicture frame = ScreenPicture(main->Handle());
        TBitmap* line = mainProvider->MenuBarBitmap();
        const int lineLeft = mainProvider->FrameWidth(), lineTop = mainProvider->MenuLineTop();
        int ink = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                ink += frame.At(x, y) != PixelOf(line, x - lineLeft, y - lineTop);
        return ink;
    };
    EXPECT_GT(inkOf(mainProvider->ButtonMDIMin.Rect), 10) << "the minimize button is not drawn";
    EXPECT_GT(inkOf(mainProvider->ButtonMDIMax.Rect), 10) << "the restore button is not drawn";
    EXPECT_NE(minimizes, faceOf(mainProvider->ButtonMDIMin.Rect)) << "the minimize button is not dimmed";
    const std::vector<Cardinal> rendered = faceOf(mainProvider->ButtonMDIMin.Rect);
    const POINT min = OnScreen(mainProvider->ButtonMDIMin.Rect);
    const POINT caption = OnScreen(TRect{60, 8, 60, 8});
    SendMessageA(main->Handle(), WM_NCMOUSEMOVE, static_cast<WPARAM>(HitAt(min)), ScreenPoint(min.x, min.y));
    PumpFor(30);
    SendMessageA(main->Handle(), WM_NCMOUSEMOVE, static_cast<WPARAM>(HitAt(caption)),
                 ScreenPoint(caption.x, caption.y));
    PumpFor(30);
    EXPECT_EQ(rendered, faceOf(mainProvider->ButtonMDIMin.Rect)) << "as the whole frame drew it";
    Click(OnScreen(mainProvider->ButtonMDIMax.Rect));
    EXPECT_TRUE(IsZoomed(children[1]->Handle())) << "the child's system menu offers no restore";
    ASSERT_EQ(103, HitAt(min));
    Click(min);
    EXPECT_FALSE(IsIconic(children[1]->Handle())) << "nor minimize";
}

// A child without a maximize box still shows the button (as the system's
// MDI does), which can neither maximize nor restore: it drags the child.
TEST_F(MDIForms, AChildsMaximizeButtonThatCannotActDragsIt)
{
    auto* child = TCustomForm::Create<RecordingForm>(Application);
    child->SetFormStyle(fsMDIChild);
    child->SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    child->SetCaption("Без развёртывания");
    New<TsSkinProvider>(child);
    child->Show();
    child->SetBounds(200, 60, 260, 170);
    PumpFor(60);
    TsSkinProvider* p = dynamic_cast<TsSkinProvider*>(
        reinterpret_cast<TObject*>(child->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0)));
    ASSERT_NE(nullptr, p);
    ASSERT_TRUE(p->Skinned());
    const TRect r = p->ButtonMax.Rect;
    ASSERT_GT(r.Width(), 0) << "shown";
    RECT w{};
    GetWindowRect(child->Handle(), &w);
    const LPARAM at = ScreenPoint(w.left + (r.Left + r.Right) / 2, w.top + (r.Top + r.Bottom) / 2);
    EXPECT_EQ(HTCAPTION, SendMessageA(child->Handle(), WM_NCHITTEST, 0, at));
    child->Free();
}

// A skinned main form's band around its client moves the MDI client and
// its children: a child's dragged outline moves with them.
TEST_F(MDIForms, AChildsOutlineFollowsTheMainFormsBorderWidth)
{
    SystemSwitch fullDrag{SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS, TRUE};
    TsSkinProvider* p = childProviders[0];
    p->SetResizeMode(rmBorder);
    TPoint offsets[2];
    const int bands[2] = {0, 12};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("border width " + std::to_string(bands[i]));
        main->SetBorderWidth(bands[i]);
        PumpFor(40);
        MouseInput mouse;
        RECT before{};
        const POINT at = StartOutlineDrag(mouse, before);
        ASSERT_GE(at.x, 0) << "no outline drag began";
        mouse.MoveTo(TPoint{at.x + 10, at.y + 8});
        PumpFor(40);
        const TRect shown = p->OutlineShown();
        mouse.Release();
        PumpUntil(2000, [&] { return !p->OutlineDragging(); });
        PumpFor(40);
        offsets[i] = TPoint{shown.Left - (before.left + 10), shown.Top - (before.top + 8)};
    }
    EXPECT_EQ(offsets[0].X, offsets[1].X) << "the outline lies as far from the child with the band as without";
    EXPECT_EQ(offsets[0].Y, offsets[1].Y);
}

namespace {

// An item of an open popup: its text, check mark and rectangle on screen.
struct ShownItem {
    String caption;
    bool checked = false;
    RECT rect{};
};

std::vector<ShownItem> ItemsOf(HWND popup)
{
    std::vector<ShownItem> items;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, 0x01E1 /* MN_GETHMENU */, 0, 0));
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_STATE | MIIM_FTYPE;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        ShownItem item;
        if (TMenuItem* own = TMenuItem::FromItemData(info.dwItemData))
            item.caption = own->Caption();
        else if (info.fType & MFT_SEPARATOR)
            item.caption = "-";
        item.checked = (info.fState & MFS_CHECKED) != 0;
        GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &item.rect);
        items.push_back(item);
    }
    return items;
}

} // namespace

// The MDI main form's window menu lists every child once, after a
// separator, the active one checked, each time it opens; choosing one
// brings that child to the front. Opened and chosen with the real mouse,
// with a child maximized (the skinned child buttons then cover the system's
// in the menu line while the menu is open).
TEST_F(MDIForms, TheWindowMenuListsTheChildren)
{
    TMenuItem* window = main->WindowMenu();
    // "Рядом" follows an action that names how many children there are
    // when it is asked to update.
    struct Tile {
        TAction* action = nullptr;
        TCustomForm* main = nullptr;
        void Update(TObject*) { action->SetCaption("Рядом (" + std::to_string(MDIChildCount(main)) + ")"); }
    } tile;
    tile.action = New<TAction>(main);
    tile.action->SetCaption("Рядом");
    tile.main = main;
    tile.action->OnUpdate = TNotifyEvent(&tile, &Tile::Update);
    window->Items(1)->SetAction(tile.action);
    Maximize(1);
    RECT bar{};
    HMENU menu = GetMenu(main->Handle());
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        if (TMenuItem::FromItemData(info.dwItemData) == window)
            GetMenuItemRect(main->Handle(), menu, static_cast<UINT>(i), &bar);
    }
    ASSERT_GT(bar.right, bar.left) << "the window menu is on the bar";
    MouseInput mouse;
    auto open = [&] {
        mouse.MoveTo(TPoint{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2});
        PumpFor(40);
        mouse.Press();
        mouse.Release();
        PumpFor(1500); // the menu's loop runs inside, until the steps end it
    };
    std::vector<ShownItem> shown;
    bool iconsShown = false;
    WindowPicture picture;
    WithMenuOpen(open, {[](HWND) {}, [&](HWND popup) {
                            ASSERT_NE(nullptr, popup);
                            shown = ItemsOf(popup);
                            iconsShown = MDIIconsForm && IsWindowVisible(MDIIconsForm->Handle());
                            RECT all{}, p{};
                            GetWindowRect(main->Handle(), &all);
                            GetWindowRect(popup, &p);
                            UnionRect(&all, &all, &p);
                            picture = ScreenArea(all);
                        }});
    SavePng(PicturePath("-mdi-window-menu.png"), picture);
    EXPECT_TRUE(iconsShown) << "the skinned child buttons over the menu line";
    EXPECT_EQ(nullptr, MDIIconsForm) << "gone with the menu loop";
    std::vector<String> captions;
    for (const ShownItem& item : shown)
        captions.push_back(item.caption + (item.checked ? " *" : ""));
    // The children in the client's order, the topmost (active) first.
    const std::vector<String> expected{"Каскадом", "Рядом (3)", "-", "Пачка 2 *", "Пачка 3", "Пачка 1"};
    EXPECT_EQ(expected, captions);

    // Opened again, the list is there once; a child chosen comes to the front.
    WithMenuOpen(open, {[](HWND) {}, [&](HWND popup) {
                            ASSERT_NE(nullptr, popup);
                            shown = ItemsOf(popup);
                            const RECT& last = shown.back().rect;
                            mouse.MoveTo(TPoint{(last.left + last.right) / 2, (last.top + last.bottom) / 2});
                            PumpFor(40);
                            mouse.Press();
                            mouse.Release();
                        },
                        [](HWND) {}});
    EXPECT_EQ(6u, shown.size()) << "each child listed once";
    PumpFor(60);
    EXPECT_EQ(children[0], ActiveMDIChild(main)) << "the chosen child is active";
}

// A thumb drag of the client's skinned bar moves the children once, when
// the thumb is let go, by the client's own unit, and the bar keeps the
// position it was dragged to.
TEST_F(MDIForms, ThumbDragScrollsTheClientOnce)
{
    children[2]->SetBounds(20, 600, 200, 150);
    // The range the client's children span, as the system's MDI sets it
    // when they move. Wine's client works its range out again later and
    // drops it, so the drag follows at once, before any message runs.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    RECT client{};
    GetClientRect(Client(), &client);
    si.nMax = 760;
    si.nPage = static_cast<UINT>(client.bottom);
    SetScrollInfo(Client(), SB_VERT, &si, TRUE);
    ShowScrollBar(Client(), SB_VERT, TRUE);
    ASSERT_NE(0, GetWindowLongPtrA(Client(), GWL_STYLE) & WS_VSCROLL);
    auto* wrapper = dynamic_cast<TvxMDIWnd*>(GetWrapper(Client()));
    ASSERT_NE(nullptr, wrapper);
    ASSERT_TRUE(wrapper->VertBar && wrapper->VertBar->Visible) << "the skinned bar shows";
    auto top = [&] {
        RECT r{};
        GetWindowRect(children[2]->Handle(), &r);
        MapWindowPoints(nullptr, Client(), reinterpret_cast<POINT*>(&r), 2);
        return static_cast<int>(r.top);
    };
    const int before = top();
    const int oldPos = GetScrollPos(Client(), SB_VERT);
    const int pos = oldPos + 60;
    SendScrollCommand(Client(), WM_VSCROLL, SB_THUMBTRACK, pos);
    EXPECT_EQ(before, top()) << "tracking alone does not scroll";
    SendScrollCommand(Client(), WM_VSCROLL, SB_THUMBPOSITION, pos);
    EXPECT_EQ(before - (pos - oldPos), top()) << "scrolled once by the thumb's way";
    EXPECT_EQ(pos, GetScrollPos(Client(), SB_VERT)) << "the client keeps the new position";
}

TEST_F(MDIForms, ADisabledClientBarShowsTheFormBehindItAtItsPlace)
{
    // A vertical bar with its thumb at the end, so that the track from the
    // first arrow down is bare. Wine's client works its range out again
    // when messages run, so the pictures are taken at once.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    RECT client{};
    GetClientRect(Client(), &client);
    si.nMax = 3 * client.bottom;
    si.nPage = static_cast<UINT>(client.bottom);
    si.nPos = si.nMax - static_cast<int>(si.nPage) + 1;
    SetScrollInfo(Client(), SB_VERT, &si, TRUE);
    ShowScrollBar(Client(), SB_VERT, TRUE);
    auto* wrapper = dynamic_cast<TvxMDIWnd*>(GetWrapper(Client()));
    ASSERT_NE(nullptr, wrapper);
    ASSERT_TRUE(wrapper->VertBar && wrapper->VertBar->Visible);
    auto barPicture = [&] {
        RedrawWindow(Client(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        return CapturePicture(Client(), true);
    };
    const WindowPicture enabled = barPicture();
    EnableScrollBar(Client(), SB_VERT, ESB_DISABLE_BOTH);
    const WindowPicture disabled = barPicture();
    ASSERT_TRUE(wrapper->VertBar->Visible);

    RECT clientWindow{}, form{};
    GetWindowRect(Client(), &clientWindow);
    GetWindowRect(main->Handle(), &form);
    const TRect bar = wrapper->VertBarRect();
    const int x = (bar.Left + bar.Right) / 2 - clientWindow.left;
    const int top = bar.Top - clientWindow.top;
    // The form's frame picture behind the bar: the client's place in the
    // form's window plus the bar's place in the client. Taken anywhere else
    // it shows the title or another square of the client's pattern.
    ASSERT_GT(clientWindow.top - form.top, top) << "the test needs the title above the client";
    // The disabled bar is 40 % its own look and 60 % what lies behind it.
    EXPECT_EQ(FirstUnblendedRow(enabled, disabled, x, top,
                                [&](int y) {
                                    return CachePixel(mainProvider, x + clientWindow.left - form.left,
                                                      y + clientWindow.top - form.top);
                                }),
              "");
}

// Tiling or cascading the children: the active child keeps no system menu
// of its own (the others keep theirs), and the main form's system menu is
// brought up to date.
TEST_F(MDIForms, TileAndCascadeRefreshTheMainForm)
{
    for (const UINT arrange : {WM_MDICASCADE, WM_MDITILE}) {
        for (RecordingForm* child : children)
            SetWindowLongPtrA(child->Handle(), GWL_STYLE, GetWindowLongPtrA(child->Handle(), GWL_STYLE) | WS_SYSMENU);
        const HWND active = reinterpret_cast<HWND>(SendMessageA(Client(), WM_MDIGETACTIVE, 0, 0));
        ASSERT_NE(nullptr, active);
        TsSystemMenu* menu = mainProvider->SystemMenu();
        ASSERT_NE(nullptr, menu);
        menu->RefreshItems(false);
        ASSERT_TRUE(menu->ItemMaximize && menu->ItemMaximize->Enabled());
        menu->ItemMaximize->SetEnabled(false); // out of date
        PumpFor(40);
        ASSERT_FALSE(mainProvider->MenuLineStale);

        SendMessageA(Client(), arrange, 0, 0);
        for (RecordingForm* child : children)
            EXPECT_EQ(child->Handle() != active, (GetWindowLongPtrA(child->Handle(), GWL_STYLE) & WS_SYSMENU) != 0)
                << arrange << ": only the active child loses its system menu";
        EXPECT_TRUE(menu->ItemMaximize->Enabled()) << arrange << ": the system menu is refreshed";
        PumpFor(40);
    }
}

// A skin applied while the focus is in a child draws the main frame active
// (whatever look it was left with); while another form is active the
// frame stays inactive.
TEST_F(MDIForms, ASkinAppliedWhileAChildHasTheFocusDrawsTheMainFrameActive)
{
    ASSERT_NE(nullptr, ActiveMDIChild(main));
    auto apply = [&] {
        SendMessageA(main->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_APPLYSKIN),
                     reinterpret_cast<LPARAM>(skin->get()));
    };
    ASSERT_TRUE(PumpUntil(30000, [&] { return Screen->ActiveForm() == main; }));
    mainProvider->PerformSelf(WM_NCACTIVATE, FALSE, 0);
    ASSERT_FALSE(mainProvider->ActiveLook());
    apply();
    EXPECT_TRUE(mainProvider->ActiveLook()) << "the focus is in the main form's child";

    TForm* other = TCustomForm::Create<TForm>(Application);
    TScopeExit freeOther([other] { other->Free(); });
    other->SetBounds(500, 400, 200, 120);
    other->Show();
    SetForegroundWindow(other->Handle());
    ASSERT_TRUE(PumpUntil(30000, [&] { return Screen->ActiveForm() == other; }));
    mainProvider->PerformSelf(WM_NCACTIVATE, FALSE, 0);
    apply();
    EXPECT_FALSE(mainProvider->ActiveLook()) << "another form has the focus";
}

// A new menu for the main form: its frame and menu line are marked for
// rendering anew.
TEST_F(MDIForms, ANewMenuMarksTheMenuLineStale)
{
    PumpFor(40);
    ASSERT_FALSE(mainProvider->MenuLineStale);
    mainProvider->SkinData()->BackgroundChanged = false;
    const HMENU menu = GetMenu(main->Handle());
    SendMessageA(Client(), WM_MDISETMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_TRUE(mainProvider->MenuLineStale);
    EXPECT_TRUE(mainProvider->SkinData()->BackgroundChanged);
}

// The system's menu refresh repaints the main frame as it stands; a hidden
// main form renders nothing for it.
TEST_F(MDIForms, AMenuRefreshRepaintsTheShownMainFrame)
{
    PumpFor(40);
    Cardinal before = mainProvider->FrameRenders();
    SendMessageA(Client(), WM_MDIREFRESHMENU, 0, 0);
    EXPECT_GT(mainProvider->FrameRenders(), before);
    main->Hide();
    before = mainProvider->FrameRenders();
    SendMessageA(Client(), WM_MDIREFRESHMENU, 0, 0);
    EXPECT_EQ(before, mainProvider->FrameRenders()) << "a hidden form's frame was rendered";
    main->Show();
    PumpFor(40);
}

// A maximized child's new caption shows in the main form's skinned title
// (the system writes it into the main form's text behind its back).
TEST_F(MDIForms, AMaximizedChildsNewCaptionShowsInTheMainTitle)
{
    Maximize(2);
    ASSERT_TRUE(IsZoomed(children[2]->Handle()));
    children[2]->SetCaption("Пачка 9");
    PumpFor(60);
    char text[256] = {};
    GetWindowTextA(main->Handle(), text, sizeof text);
    ASSERT_NE(String::npos, String(text).find("Пачка 9")) << "the system put it into the main form's text";
    EXPECT_NE(String::npos, mainProvider->DrawnCaption().find("Пачка 9")) << mainProvider->DrawnCaption();
}

// A maximized child's frame is its main form's: the child's new icon
// draws the main form's frame anew.
TEST_F(MDIForms, AMaximizedChildsNewIconDrawsTheMainFrame)
{
    Maximize(2);
    const Cardinal before = mainProvider->FrameRenders();
    HICON icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WARNING));
    SendMessageA(children[2]->Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_GT(mainProvider->FrameRenders(), before);
}

// A skinned child of an unskinned main form drags its outline where the
// child is on the screen (the MDI client's origin added to its place).
TEST_F(MDIForms, AChildsOutlineLiesOverItUnderAnUnskinnedMainForm)
{
    SystemSwitch fullDrag{SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS, TRUE};
    mainProvider->Free();
    mainProvider = nullptr;
    PumpFor(40);
    ASSERT_EQ(nullptr, MDISkinProvider);
    TsSkinProvider* p = childProviders[0];
    p->SetResizeMode(rmBorder);
    MouseInput mouse;
    RECT before{};
    const POINT at = StartOutlineDrag(mouse, before);
    ASSERT_GE(at.x, 0) << "no outline drag began";
    TRect half;
    for (int step = 1; step <= 4; ++step) {
        mouse.MoveTo(TPoint{at.x + 10 * step, at.y + 8 * step});
        PumpFor(40);
        if (step == 2)
            half = p->OutlineShown();
    }
    mouse.Release();
    PumpUntil(2000, [&] { return !p->OutlineDragging(); });
    PumpFor(40);
    EXPECT_EQ(before.left + 20, half.Left) << "on the screen where the child is, moved half way";
    EXPECT_EQ(before.top + 16, half.Top);
    EXPECT_EQ(before.right + 20, half.Right);
    RECT after{};
    GetWindowRect(children[0]->Handle(), &after);
    EXPECT_EQ(before.left + 40, after.left);
    EXPECT_EQ(before.top + 32, after.top);
}

// A skinned child wholly inside the client keeps its frame picture: an
// idle child renders nothing, and painting its client again renders no new
// frame nor asks for its region anew.
TEST_F(MDIForms, AChildInsideTheClientPaintsWithoutRenderingItsFrameAgain)
{
    TsSkinProvider* p = childProviders[0];
    ASSERT_TRUE(p->SkinData()->NeedsCachePaint()) << "the demo skin paints the child's client from its cache";
    RedrawWindow(children[0]->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(60);
    const Cardinal settled = p->FrameRenders();
    PumpFor(300);
    EXPECT_EQ(settled, p->FrameRenders()) << "an idle child renders nothing";
    for (int i = 0; i < 3; ++i)
        RedrawWindow(children[0]->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(60);
    EXPECT_EQ(settled, p->FrameRenders()) << "a client painted again is copied from the cache";
    EXPECT_FALSE(p->RegionStale);
}
