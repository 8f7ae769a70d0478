// An exception raised by a handler of a skinned control stays inside the
// window procedure or timer that called it and reaches the application's
// handler: for each control's own roads of mouse, keyboard, typing and
// animation steps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sCustomComboEdit.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "DemoSkinSession.h"

namespace {

// Both handlers throw the same text, so one expected message serves for all cases. The object is a
// fixture member and outlives the form whose controls call it.
struct Thrower {
    void Notify(TObject*) { throw Exception("обработчик упал"); }
    void Paint(TObject*, TBitmap*) { throw Exception("обработчик упал"); }
};

class ControlExceptions : public testing::Test {
protected:
    void SetUp() override
    {
        // The skin is applied before the form exists, so the controls of these tests are created
        // with it already active.
        skin.Apply("SPEEDBUTTON");
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        form->Show();
        SetForegroundWindow(form->Handle());
    }
    void TearDown() override
    {
        form->Free();
    }

    DemoSkinSession skin{"xmlt-throw"};
    TForm* form = nullptr;
    Thrower thrower;
};

} // namespace

TEST_F(ControlExceptions, HandlersThatThrowAreCaughtAtTheSystemsEntry)
{
    auto* box = New<TsCheckBox>(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 100, 20);
    box->OnClick = TNotifyEvent(&thrower, &Thrower::Notify);
    auto* button = New<TsSpeedButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 40, 80, 24);
    button->OnClick = TNotifyEvent(&thrower, &Thrower::Notify);
    auto* edit = New<TsMaskEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 70, 120, 21);
    edit->OnChange = TNotifyEvent(&thrower, &Thrower::Notify);
    auto* combo = New<TsCustomComboEdit>(form);
    combo->SetParent(form);
    combo->SetBounds(10, 100, 120, 21);
    combo->OnButtonClick = TNotifyEvent(&thrower, &Thrower::Notify);
    // Messages left from creating the controls are handled here, before any journal is listening.
    Application->ProcessMessages();
    struct Case {
        const char* name;
        // A std::function and not a plain function pointer, because the actions capture the
        // controls.
        std::function<void()> act;
    } cases[] = {
        {"skinned check box click",
         [&] {
             SendMessageA(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
             SendMessageA(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
         }},
        {"speed button click",
         [&] {
             // The speed button gets its mouse messages through the form, in the form's
             // coordinates: (15, 45) is 5 pixels inside a button placed at (10, 40).
             SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 45));
             SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(15, 45));
         }},
        {"typing into the edit", [&] { SendMessageA(edit->Handle(), WM_CHAR, 'x', 1); }},
        {"the combo edit's click key",
         [&] {
             BYTE keys[256] = {};
             GetKeyboardState(keys);
             keys[VK_MENU] = 0x80;
             SetKeyboardState(keys);
             SendMessageA(combo->Handle(), WM_SYSKEYDOWN, VK_DOWN, 0x20500001);
             // Reached only because the exception does not come out of SendMessage; otherwise Alt
             // would stay held for what follows.
             keys[VK_MENU] = 0;
             SetKeyboardState(keys);
         }},
    };
    for (const Case& c : cases) {
        // A new journal for each case. EXPECT_NO_THROW shows that the exception did not travel
        // back through SendMessage, and the list with exactly one entry shows that it was
        // reported, and once.
        driver::ExceptionJournal journal;
        EXPECT_NO_THROW(c.act()) << c.name;
        EXPECT_EQ(std::vector<String>{"обработчик упал"}, journal.messages) << c.name;
    }
}

TEST_F(ControlExceptions, AnAnimationStepThatThrowsStaysInItsTimer)
{
    auto* button = New<TsSpeedButton>(form);
    button->SetParent(form);
    button->SetBounds(10, 40, 80, 24);
    button->SetAnimatEvents(TvxAnimatEvents{aeMouseEnter});
    Application->ProcessMessages();
    // Moves the mouse onto the button, the one event that SetAnimatEvents chose to animate.
    SendMessageA(form->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(15, 45));
    ASSERT_TRUE(button->AnimationRunning());
    // Set only once the animation runs, so the throw comes from a later paint and not from the
    // mouse message sent above.
    button->OnPaint = TBmpPaintEvent(&thrower, &Thrower::Paint);
    driver::ExceptionJournal journal;
    button->SkinData()->BackgroundChanged = true;
    // Pumping lets the timer fire; the wait ends with the first message the journal receives.
    EXPECT_TRUE(driver::PumpUntil([&] { return !journal.messages.empty(); }, 30000));
    // An empty event takes the thrower away, so the remaining steps can paint undisturbed. The
    // last check then shows that the earlier exception did not leave the animation stuck.
    button->OnPaint = TBmpPaintEvent();
    EXPECT_TRUE(driver::PumpUntil([&] { return !button->AnimationRunning(); }, 30000)) << "and the animation ends";
}
