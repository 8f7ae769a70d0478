// Hover by the system's own mouse: each skinned control hears the mouse come
// and go (OnMouseEnter, OnMouseLeave) with and without a skin, and under the
// skin the ones with a hot look take it and fade back.
#include <gtest/gtest.h>

#include <functional>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sFade.h"
#include "skin/controls/sLabel.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/engine/sCommonData.h"
#include "DemoSkinSession.h"
#include "RealInput.h"

namespace {

// The control's handlers point at this object, so it must live until the form is freed; the test
// keeps both within one pass of its loop.
struct Events {
    int entered = 0, left = 0;
    void Enter(TObject*) { ++entered; }
    void Leave(TObject*) { ++left; }
};

// The maker returns a control with an owner but no parent or bounds, which the test sets. The link
// casts back to the class the maker built, so both must name the same one.
struct Case {
    const char* name;
    std::function<TControl*(TForm*)> make;
    std::function<TsCommonData*(TControl*)> link; // the skin link with a hot look, or none
};

const Case kCases[] = {
    {"label",
     [](TForm* f) {
         auto* c = new TsLabel(f);
         c->SetCaption("Метка, над которой мышь");
         return static_cast<TControl*>(c);
     },
     nullptr},
    {"bit button",
     [](TForm* f) {
         auto* c = New<TsBitBtn>(f);
         c->SetCaption("Кнопка");
         return static_cast<TControl*>(c);
     },
     [](TControl* c) { return static_cast<TsCommonData*>(static_cast<TsBitBtn*>(c)->SkinData()); }},
    {"speed button",
     [](TForm* f) {
         auto* c = New<TsSpeedButton>(f);
         c->SetCaption("Кнопка");
         return static_cast<TControl*>(c);
     },
     [](TControl* c) { return static_cast<TsCommonData*>(static_cast<TsSpeedButton*>(c)->SkinData()); }},
    {"check box",
     [](TForm* f) {
         auto* c = New<TsCheckBox>(f);
         c->SetCaption("Флажок");
         return static_cast<TControl*>(c);
     },
     [](TControl* c) { return static_cast<TsCheckBox*>(c)->SkinData(); }},
    {"scroll box", [](TForm* f) { return static_cast<TControl*>(New<TsScrollBox>(f)); }, nullptr},
};

class Hover : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(Hover, TheMouseComingAndGoingIsHeardAndShown)
{
    // The session is made in both runs, but its skin is applied only in the second. It outlives
    // every form, as each is freed within the loop.
    const bool skinned = GetParam();
    DemoSkinSession skin("xmlt-hover");
    if (skinned)
        skin.Apply("BUTTON");
    for (const Case& c : kCases) {
        auto* form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        TControl* control = c.make(form);
        control->SetParent(form);
        control->SetBounds(40, 40, 180, 40);
        Events events;
        control->OnMouseEnter = TNotifyEvent(&events, &Events::Enter);
        control->OnMouseLeave = TNotifyEvent(&events, &Events::Leave);
        // The focus sits elsewhere: a focused control looks hot without the mouse.
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(40, 120, 180, 21);
        form->Show();
        SetForegroundWindow(form->Handle());
        edit->SetFocus();
        Application->ProcessMessages();
        {
            RealMouse mouse;
            mouse.MoveOnto(control);
            EXPECT_TRUE(driver::PumpUntil([&] { return events.entered == 1; }, 3000)) << c.name << ": entered";
            // Calling an empty std::function throws, so cases without a link are sorted out here
            // and only their events are checked.
            TsCommonData* link = c.link ? c.link(control) : nullptr;
            if (skinned && link) {
                EXPECT_TRUE(link->IsSkinned()) << c.name;
                EXPECT_TRUE(link->IsHot()) << c.name << ": hot";
                // The timer count is shared by all controls. Waiting for zero lets the fade-in
                // finish, so that leaving starts from a settled hot look.
                EXPECT_TRUE(driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000)) << c.name << ": faded";
            }
            // Well outside the form, which covers 100 to 460 across and 100 to 300 down.
            mouse.MoveTo(TPoint{1200, 900});
            EXPECT_TRUE(driver::PumpUntil([&] { return events.left == 1; }, 3000)) << c.name << ": left";
            if (skinned && link) {
                EXPECT_FALSE(link->IsHot()) << c.name << ": no longer hot";
            }
        }
        // Checked again at the end, because the first wait stops at the first event and would miss
        // a later second one.
        EXPECT_EQ(1, events.entered) << c.name << ": once";
        // Lets the fade started by leaving run out before its control is freed. The result is not
        // checked, so a fade that overruns does not fail the test here.
        driver::PumpUntil([] { return LiveFadeTimers == 0; }, 3000);
        form->Free();
    }
}

// One test runs all cases for each value, which is why every message carries the case's name.
INSTANTIATE_TEST_SUITE_P(UnskinnedAndSkinned, Hover, testing::Values(false, true));
