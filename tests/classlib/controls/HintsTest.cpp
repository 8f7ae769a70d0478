// Hints: a control's Hint shows in a small window when the mouse rests
// over it, a press takes it away, and with the application's ShowHint off
// none shows at all.
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/controls/HintWindow.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "tests/classlib/controls/Driver.h"

namespace {

class Hints : public testing::Test {
protected:
    void SetUp() override
    {
        Application->SetHintPause(20);
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 160);
        button = new TButton(form);
        button->SetParent(form);
        button->SetBounds(10, 10, 100, 30);
        button->SetHint("Сверить пачки");
        button->SetShowHint(true);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        Application->SetShowHint(true);
        Application->SetHintPause(500);
        form->Free();
    }
    // The mouse comes to rest over the button, as the message loop sees it.
    bool RestOverButton()
    {
        PostMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(200, 100)); // away first
        PostMessageA(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
        return driver::PumpUntil([] { return Application->HintWindow() != nullptr; }, 1000);
    }
    TForm* form = nullptr;
    TButton* button = nullptr;
};

} // namespace

TEST_F(Hints, TheHintShowsWhenTheMouseRestsAndGoesAtAPress)
{
    ASSERT_TRUE(RestOverButton());
    char text[64] = {};
    GetWindowTextA(Application->HintWindow(), text, sizeof text);
    EXPECT_STREQ("Сверить пачки", text);
    PostMessageA(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    PostMessageA(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    Application->ProcessMessages();
    EXPECT_EQ(nullptr, Application->HintWindow());
}

TEST_F(Hints, WithShowHintOffNoneShowsAndOneShowingGoes)
{
    ASSERT_TRUE(RestOverButton());
    Application->SetShowHint(false);
    EXPECT_EQ(nullptr, Application->HintWindow()) << "the one showing goes";
    EXPECT_FALSE(RestOverButton()) << "no hint while hints are off";
}

// A hint window a program makes beside the application's hint is a whole
// control of its own.
TEST_F(Hints, AProgramsOwnHintWindowBesideTheApplicationsIsItsOwnControl)
{
    ASSERT_TRUE(RestOverButton());
    THintWindow own(nullptr);
    const TRect size = own.CalcHintRect(200, "Своя подсказка");
    own.ActivateHint(TRect{10, 10, 10 + size.Width(), 10 + size.Height()}, "Своя подсказка");
    EXPECT_EQ(&own, FindControl(own.Handle()));
    EXPECT_TRUE(IsWindowVisible(own.Handle()));
}
