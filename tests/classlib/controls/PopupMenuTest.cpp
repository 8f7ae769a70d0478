// A popup menu shown for a window the program gives it: that window stays
// the foreground one while the menu is open, and the item chosen is clicked
// as with the menu's own window.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/WinApi.h"
#include "Driver.h"

namespace {

struct Clicks {
    String last;
    void Clicked(TObject* sender) { last = static_cast<TMenuItem*>(sender)->Caption(); }
};

HWND OpenMenuWindow()
{
    const HWND popup = FindWindowA("#32768", nullptr);
    return popup && IsWindowVisible(popup) ? popup : nullptr;
}

} // namespace

TEST(PopupMenu, AGivenWindowStaysInFrontAndTheChosenItemIsClicked)
{
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 320, 200);
    form->Show();
    SetForegroundWindow(form->Handle());
    ASSERT_TRUE(driver::PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
    auto* menu = New<TPopupMenu>(form);
    Clicks clicks;
    for (const char* caption : {"Первый", "Второй"}) {
        auto* item = New<TMenuItem>(menu);
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent(&clicks, &Clicks::Clicked);
        menu->Items()->Add(item);
    }
    struct Case {
        const char* what;
        bool given;
    } cases[] = {{"the form given", true}, {"the menu's own window", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks.last.clear();
        menu->SetWindowHandle(c.given ? form->Handle() : nullptr);
        HWND inFront = nullptr;
        driver::Until([&] {
            const HWND popup = OpenMenuWindow();
            if (!popup)
                return false;
            inFront = GetForegroundWindow();
            // Down twice to the second item, which Enter chooses.
            for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN})
                PostMessageA(popup, WM_KEYDOWN, key, 0);
            return true;
        });
        menu->Popup(150, 150);
        EXPECT_EQ("Второй", clicks.last);
        if (c.given) {
            EXPECT_EQ(form->Handle(), inFront) << "the form stays in front while its menu is open";
            EXPECT_EQ(form->Handle(), menu->WindowHandle());
        } else {
            EXPECT_NE(form->Handle(), menu->WindowHandle());
        }
    }
    menu->SetWindowHandle(nullptr);
    form->Free();
}
