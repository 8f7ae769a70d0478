// The speed button and the image list: clicks by the parent's mouse
// messages, groups where one button stays down, hover told to graphic
// children by their parent, and images kept with their alpha.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"

namespace {

struct Clicks {
    int count = 0;
    void Click(TObject*) { ++count; }
};

// Each test gets a new shown form with three 25 by 25 buttons in a row. Their left edges are at
// 10, 40 and 70 and their top is at 10, with 5 pixels of the form between neighbours, so the fixed
// points used in the tests fall well inside one button.
class SpeedButton : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 120);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new TSpeedButton(form);
            buttons[i]->SetParent(form);
            buttons[i]->SetBounds(10 + 30 * i, 10, 25, 25);
        }
        form->Show();
    }
    // The buttons were created with the form as owner, so they go with it.
    void TearDown() override { form->Free(); }
    // A press and release on the button, as the form's window gets them.
    void Press(TSpeedButton* b, int dx = 5)
    {
        // The messages go to the form's window and carry its client coordinates; the form has to
        // find which button lies under the point.
        const LPARAM at = MAKELPARAM(b->Left() + 5, b->Top() + 5);
        SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        // Only the release moves with dx. The default of 5 lifts the mouse where it was pressed,
        // while another value can end the press somewhere else.
        SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(b->Left() + dx, b->Top() + 5));
    }
    TForm* form = nullptr;
    TSpeedButton* buttons[3] = {};
};

} // namespace

TEST_F(SpeedButton, AClickIsAPressAndAReleaseOnTheButton)
{
    Clicks clicks;
    buttons[0]->OnClick = TNotifyEvent(&clicks, &Clicks::Click);
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    EXPECT_EQ(bsDown, buttons[0]->State()) << "held down while pressed";
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
    EXPECT_EQ(1, clicks.count);
    EXPECT_EQ(bsUp, buttons[0]->State());
    EXPECT_FALSE(buttons[0]->Down()) << "a button of no group never stays down";
    // The release for button 0 is at x = 10 + 200 = 210, far past its right edge at 35, so the
    // count stays at 1.
    Press(buttons[0], 200);
    EXPECT_EQ(1, clicks.count) << "released outside: no click";
}

TEST_F(SpeedButton, OneButtonOfAGroupStaysDown)
{
    // A nonzero index shared by all three puts them in one group.
    for (TSpeedButton* b : buttons)
        b->SetGroupIndex(1);
    Press(buttons[0]);
    EXPECT_TRUE(buttons[0]->Down());
    Press(buttons[1]);
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_FALSE(buttons[0]->Down()) << "the other one came up";
    // A second press on the button that is already down would leave the group with none down,
    // which is refused until AllowAllUp is set.
    Press(buttons[1]);
    EXPECT_TRUE(buttons[1]->Down()) << "without AllowAllUp the last one stays";
    buttons[1]->SetAllowAllUp(true);
    EXPECT_TRUE(buttons[2]->AllowAllUp()) << "the group shares it";
    Press(buttons[1]);
    EXPECT_FALSE(buttons[1]->Down());
    // Setting Down from code gives bsExclusive, not the bsDown seen while the mouse holds a
    // button.
    buttons[2]->SetDown(true);
    EXPECT_EQ(bsExclusive, buttons[2]->State());
}

TEST_F(SpeedButton, TheParentTellsAGraphicChildWhenTheMouseComesAndGoes)
{
    buttons[0]->SetFlat(true);
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
    EXPECT_TRUE(buttons[0]->MouseInControl());
    // x = 45 is inside button 1, which covers 40 to 64, so one move message must end the hover of
    // button 0 and start that of button 1.
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(45, 15));
    EXPECT_FALSE(buttons[0]->MouseInControl());
    EXPECT_TRUE(buttons[1]->MouseInControl());
    // This message carries no position, so the form can't find the button by a point and has to
    // know which child had the mouse.
    SendMessageA(form->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(buttons[1]->MouseInControl()) << "leaving the form leaves the button";
}

TEST(ImageList, KeepsImagesWithTheirAlphaAndTellsOfChanges)
{
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(2);
    TBitmap opaque; // 24 bits: no alpha of its own
    opaque.SetPixelFormat(pf24bit);
    opaque.SetSize(4, 2);
    opaque.Canvas()->Brush()->SetColor(clRed);
    opaque.Canvas()->FillRect(TRect{0, 0, 4, 2});
    TBitmap half;
    half.SetPixelFormat(pf32bit);
    half.SetSize(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            static_cast<std::uint32_t*>(half.ScanLine(y))[x] = 0x800000FF; // blue, half alpha
    int changes = 0;
    // A notify event needs an object and a method, so this small one passes the calls on to the
    // local counter.
    struct Counter {
        int* n;
        void Changed(TObject*) { ++*n; }
    } counter{&changes};
    TChangeLink link;
    link.OnChange = TNotifyEvent(&counter, &Counter::Changed);
    list.RegisterChanges(&link);
    // Add returns the index of the new image, and each call notifies the link once, which makes
    // two changes.
    EXPECT_EQ(0, list.Add(&opaque));
    EXPECT_EQ(1, list.Add(&half));
    EXPECT_EQ(2, changes);
    TBitmap out;
    ASSERT_TRUE(list.GetBitmap(0, &out));
    // The last pixel of the last row is read, so a copy that stops short would show.
    EXPECT_EQ(0xFFFF0000u, static_cast<std::uint32_t*>(out.ScanLine(1))[3]) << "red, made opaque";
    ASSERT_TRUE(list.GetBitmap(1, &out));
    EXPECT_EQ(0x800000FFu, static_cast<std::uint32_t*>(out.ScanLine(0))[0]) << "its own alpha kept";
    EXPECT_FALSE(list.GetBitmap(2, &out));
    {
        // The inner scope ends this list while the link is still alive. Registering the link here
        // also moves its Sender away from the first list.
        TImageList gone(nullptr);
        gone.RegisterChanges(&link);
        EXPECT_EQ(&gone, link.Sender);
    }
    EXPECT_EQ(nullptr, link.Sender) << "a freed list lets its links go";
}
