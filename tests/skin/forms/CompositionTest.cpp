// Desktop composition and layered windows, loaded at run time: with the
// composition library (Wine's answers "off") and with it hidden, as on a
// system without it.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinHooks.h"
#include "FormFixture.h"

TEST(Composition, BothRoadsAnswerOffAndFailSoftly)
{
    const HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HideDwmApi(true);
    EXPECT_FALSE(DesktopCompositionOn());
    const BOOL value = TRUE;
    EXPECT_EQ(E_NOTIMPL, CallDwmSetWindowAttribute(wnd, 3, &value, sizeof value));
    SetDwmTransitions(wnd, true); // nothing to call: no failure

    HideDwmApi(false);
    EXPECT_FALSE(DesktopCompositionOn()) << "composition is off under this system";
    EXPECT_NE(nullptr, GetModuleHandleA("dwmapi.dll")) << "the library is loaded on first use";
    SetDwmTransitions(wnd, true);
    DestroyWindow(wnd);
}

// The program's end lets the library go; a later use loads it again.
TEST(Composition, TheLibraryIsLetGoAtTheEnd)
{
    DesktopCompositionOn();
    ASSERT_NE(nullptr, GetModuleHandleA("dwmapi.dll"));
    ReleaseDwmApi();
    EXPECT_EQ(nullptr, GetModuleHandleA("dwmapi.dll"));
    EXPECT_FALSE(DesktopCompositionOn());
    EXPECT_NE(nullptr, GetModuleHandleA("dwmapi.dll")) << "loaded again";
}

TEST(Composition, LayeredImageMakesTheWindowLayered)
{
    const HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 10, 10, 60, 40, nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<TBitmap> image(CreateBitmap32(60, 40));
    const TPoint at{30, 20};
    EXPECT_TRUE(UpdateLayeredImage(wnd, image.get(), 200, &at));
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT r{};
    GetWindowRect(wnd, &r);
    EXPECT_EQ(30, r.left) << "placed at the destination point";
    EXPECT_TRUE(UpdateLayeredImage(wnd, nullptr, 255, nullptr)) << "a transparent image of the window's size";
    DestroyWindow(wnd);
}

// The taskbar's picture is fitted into the asked box with the form's
// proportions; nothing comes of a box or a source without size.
TEST(Composition, TaskbarPictureKeepsTheProportions)
{
    std::unique_ptr<TBitmap> source(CreateBitmap32(400, 300));
    std::unique_ptr<TBitmap> dot(CreateBitmap32(1, 1));
    const struct {
        TBitmap* from;
        int width, height, fittedWidth, fittedHeight; // 0: no picture
    } cases[] = {
        {source.get(), 200, 200, 200, 150}, {source.get(), 300, 100, 133, 100}, {source.get(), 120, 90, 120, 90},
        {source.get(), 0, 90, 0, 0},        {source.get(), 120, 0, 0, 0},      {dot.get(), 120, 90, 0, 0},
        {nullptr, 120, 90, 0, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TBitmap> image(TsSkinProvider::IconicImage(c.from, c.width, c.height));
        if (!c.fittedWidth) {
            EXPECT_EQ(nullptr, image) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.fittedWidth, image->Width()) << c.width << "x" << c.height;
        EXPECT_EQ(c.fittedHeight, image->Height()) << c.width << "x" << c.height;
    }
}

// The system's requests for the taskbar thumbnail and live preview reach
// the composition library with the form's picture; with the library
// missing they are answered "not given".
TEST_F(SkinnedForm, TaskbarRequestsAreAnsweredWithTheFormsPicture)
{
    ASSERT_NE(nullptr, provider->Cache());
    // The thumbnail: the frame's picture made small, its colours kept (the
    // mean colour of the middle of the client, a striped texture).
    std::unique_ptr<TBitmap> small(TsSkinProvider::IconicImage(provider->Cache(), 210, 210));
    ASSERT_NE(nullptr, small);
    ASSERT_EQ(150, small->Height());
    RECT client{};
    GetClientRect(Wnd(), &client);
    const int x = provider->ClientOffsetX() + client.right / 4, y = provider->ClientOffsetY() + client.bottom / 4;
    const TRect middle{x, y, x + client.right / 2, y + client.bottom / 2};
    const auto mean = [](TBitmap* b, const TRect& r, int shift) {
        double sum = 0;
        for (int py = r.Top; py < r.Bottom; ++py)
            for (int px = r.Left; px < r.Right; ++px)
                sum += (GetPixel32(b, px, py) >> shift) & 0xFF;
        return sum / (r.Width() * r.Height());
    };
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(mean(provider->Cache(), middle, shift),
                    mean(small.get(), TRect{middle.Left / 2, middle.Top / 2, middle.Right / 2, middle.Bottom / 2}, shift),
                    3.0)
            << shift;

    // What the system says to the same request made directly.
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    ASSERT_NE(nullptr, dwm);
    using Thumbnail = HRESULT(WINAPI*)(HWND, HBITMAP, DWORD);
    using Preview = HRESULT(WINAPI*)(HWND, HBITMAP, POINT*, DWORD);
    auto thumbnail = reinterpret_cast<Thumbnail>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetIconicThumbnail")));
    auto preview =
        reinterpret_cast<Preview>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetIconicLivePreviewBitmap")));
    POINT origin{0, 0};
    const bool systemTakesThumbnail = thumbnail && SUCCEEDED(thumbnail(Wnd(), small->Handle(), 0));
    const bool systemTakesPreview = preview && SUCCEEDED(preview(Wnd(), small->Handle(), &origin, 1));
    const LPARAM box = MAKELPARAM(150, 210); // height low, width high
    // Only while the manager has switched the pictures on (a minimize does).
    DwmIconicBitmapsSet = false;
    EXPECT_EQ(0, SendMessageA(Wnd(), WM_DWMSENDICONICTHUMBNAIL, 0, box));
    EXPECT_EQ(0, SendMessageA(Wnd(), WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0));
    DwmIconicBitmapsSet = true;
    const TScopeExit switchedOff([] { DwmIconicBitmapsSet = false; });
    EXPECT_EQ(systemTakesThumbnail, SendMessageA(Wnd(), WM_DWMSENDICONICTHUMBNAIL, 0, box) == 1);
    EXPECT_EQ(systemTakesPreview, SendMessageA(Wnd(), WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0) == 1);
    EXPECT_EQ(0, provider->ProviderState() & 0x800) << "the sending mark is cleared";

    HideDwmApi(true);
    EXPECT_EQ(0, SendMessageA(Wnd(), WM_DWMSENDICONICTHUMBNAIL, 0, box));
    EXPECT_EQ(0, SendMessageA(Wnd(), WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0));
    HideDwmApi(false);
    EXPECT_EQ(0, SendMessageA(Wnd(), WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(0, 210))) << "a box without height";
    FreeLibrary(dwm);
}
