// Desktop composition and layered windows, loaded at run time: with the
// composition library (Wine's answers "off") and with it hidden, as on a
// system without it.
#include <gtest/gtest.h>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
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
