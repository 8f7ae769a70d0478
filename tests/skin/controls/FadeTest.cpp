// Fades of skinned controls under a skin whose section fades in five steps:
// run to their end by the window timer, halved for presses, stopped by a
// disabled owner, never started while fades are suspended, and ended when
// the control goes in the middle of one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sFade.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinChange.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/common/GdiObjects.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// A skinned control in miniature: its look is one colour, its cache is
// rebuilt on request, and it records each fade frame it is asked to show.
class FadeProbe : public TCustomControl {
public:
    explicit FadeProbe(TComponent* owner) : TCustomControl(owner), link(new TsCommonData(this, true)) {}
    ~FadeProbe() override
    {
        StopFade(timer, link);
        delete link;
    }
    TsCommonData* link;
    TsFadeTimer* timer = nullptr;
    TColor look = clRed;
    std::vector<COLORREF> frames;
    // Run while a frame is shown, as a message loop opened there would.
    std::function<void()> duringFrame;
    // Set: the probe changes its look when the skin is refreshed, as a
    // control whose look comes from the skin does.
    bool followsSkin = false;

    void Rebuild()
    {
        link->PrepareCache();
        FillRect32(link->CacheBitmap, TRect{0, 0, Width(), Height()}, look, 255);
        link->BackgroundChanged = false;
    }

protected:
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage) {
            switch (SkinSubCommand(m.WParam)) {
            case SKC_ISHANDLED:
                m.Result = 1;
                return;
            case SKC_REFRESH:
                if (followsSkin) {
                    look = look == clRed ? clBlue : clRed;
                    RepaintOnStateChange(timer, link, false, true, 1);
                }
                return;
            case SKC_REBUILDBG:
                Rebuild();
                return;
            case SKC_STOPFADING:
                StopFade(timer, link);
                return;
            case SKC_PAINTFADEFRAME: {
                auto* work = reinterpret_cast<TBitmap*>(m.LParam);
                frames.push_back(GetPixel(work->Canvas()->Handle(), Width() / 2, Height() / 2));
                m.Result = 1;
                if (duringFrame)
                    std::exchange(duringFrame, nullptr)();
                return;
            }
            default:
                break;
            }
        }
        TCustomControl::WndProc(m);
    }
};

class Fade : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("xmlt-fade");
        const String extra = "[FADEPROBE]\r\nFADINGENABLED=1\r\nFADINGITERATIONS=5\r\nCOLOR=0xFFFFFF\r\n";
        MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + extra));
        manager.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager, folder + "\\demo");
        DefaultManager = manager.get();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 200, 100);
        probe = new FadeProbe(form);
        probe->SetParent(form);
        probe->SetBounds(10, 10, 40, 20);
        form->Show();
        probe->link->SetSkinSection("FADEPROBE");
        ASSERT_TRUE(probe->link->IsSkinned());
        probe->Rebuild();
    }
    void TearDown() override
    {
        FadesSuspended = false;
        form->Free();
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
    // The look changes to blue the way a hot or pressed control's does.
    void ChangeLook(bool pressed)
    {
        probe->look = clBlue;
        RepaintOnStateChange(probe->timer, probe->link, pressed, true, 1);
    }
    bool RunOut() { return driver::PumpUntil([&] { return probe->timer == nullptr; }, 30000); }

    String folder;
    std::unique_ptr<TsSkinManager> manager;
    TForm* form = nullptr;
    FadeProbe* probe = nullptr;
};

} // namespace

TEST_F(Fade, RunsFromTheOldLookToTheNewInItsStepsAndEnds)
{
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    EXPECT_EQ(1, LiveFadeTimers);
    EXPECT_EQ(10u, probe->timer->Interval());
    ASSERT_TRUE(RunOut());
    ASSERT_EQ(5u, probe->frames.size());
    EXPECT_GT(GetRValue(probe->frames.front()), GetBValue(probe->frames.front())) << "mostly the old red first";
    for (std::size_t i = 1; i < probe->frames.size(); ++i)
        EXPECT_GT(GetBValue(probe->frames[i]), GetBValue(probe->frames[i - 1])) << "bluer at every step";
    EXPECT_EQ(RGB(0, 0, 255), probe->frames.back()) << "the last step is the new look";
    EXPECT_EQ(0, LiveFadeTimers);
}

// A step that fails (here every one: the old look is too large to blend at
// 32 bits) is reported, still counts, so the fade reaches its end, and
// leaves no device context behind. (It fails before the window's context is
// taken. While the step holds it, a handler's error stays in the control's
// window procedure; only running out of system drawing objects could fail
// the step there, and the step gives the context back then too.)
TEST_F(Fade, FailedStepsCountAndTheFadeEnds)
{
    driver::ExceptionJournal journal;
    const std::size_t dcs = GdiObjectsOfKind(kGdiKindDC);
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    probe->timer->FromImage->SetPixelFormat(pf1bit);
    probe->timer->FromImage->SetSize(16400, 16400);
    ASSERT_TRUE(RunOut()) << "the fade never ended";
    EXPECT_TRUE(probe->frames.empty()) << "no step was shown";
    EXPECT_EQ(5u, journal.messages.size()) << "each failed step reported once";
    EXPECT_EQ(0, LiveFadeTimers);
    EXPECT_EQ(dcs, GdiObjectsOfKind(kGdiKindDC)) << "no device context kept";
}

// The focus coming back between the last step and the stop paints one
// step more: it shows the new look.
TEST_F(Fade, AStepPastTheLastShowsTheNewLook)
{
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    probe->timer->SetEnabled(false);
    probe->timer->Step = probe->timer->Iterations + 1;
    probe->timer->PaintStep();
    ASSERT_EQ(1u, probe->frames.size());
    EXPECT_EQ(RGB(0, 0, 255), probe->frames.back());
}

// A step that something inside it starts again (the message loop of an
// error box) is not run twice over; one whose timer goes meanwhile (the
// box took the focus and the fade stopped) leaves the timer alone.
TEST_F(Fade, AStepIsNotRunInsideItselfAndSurvivesItsTimerGoing)
{
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    probe->timer->SetEnabled(false);
    probe->duringFrame = [&] { probe->timer->PaintStep(); };
    probe->timer->PaintStep();
    EXPECT_EQ(1u, probe->frames.size()) << "one frame for one step";
    EXPECT_EQ(2, probe->timer->Step);

    probe->duringFrame = [&] { StopFade(probe->timer, probe->link); };
    probe->timer->PaintStep();
    EXPECT_EQ(nullptr, probe->timer);
    EXPECT_EQ(0, LiveFadeTimers);
}

TEST_F(Fade, APressFadesInHalfTheSteps)
{
    ChangeLook(true);
    ASSERT_TRUE(RunOut());
    EXPECT_EQ(2u, probe->frames.size()) << "5 div 2";
}

TEST_F(Fade, ADisabledControlStopsFadingAtTheNextStep)
{
    ChangeLook(false);
    ASSERT_TRUE(driver::PumpUntil([&] { return !probe->frames.empty(); }, 30000));
    probe->SetEnabled(false);
    driver::PumpUntil([&] { return !probe->timer->Enabled(); }, 2000);
    const std::size_t shown = probe->frames.size();
    EXPECT_FALSE(probe->timer->Enabled());
    EXPECT_EQ(0, probe->timer->Iterations);
    driver::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(shown, probe->frames.size()) << "no step after the stop";
}

TEST_F(Fade, NoFadeStartsWhileFadesAreSuspended)
{
    FadesSuspended = true;
    ChangeLook(false);
    EXPECT_EQ(nullptr, probe->timer) << "repainted instead";
    EXPECT_TRUE(probe->link->BackgroundChanged);

    // A fade that runs when the suspension comes paints no further step.
    FadesSuspended = false;
    probe->Rebuild();
    probe->look = clRed;
    RepaintOnStateChange(probe->timer, probe->link, false, true, 1);
    ASSERT_NE(nullptr, probe->timer);
    FadesSuspended = true;
    driver::PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(probe->frames.empty());
    EXPECT_NE(nullptr, probe->timer) << "the timer stays until stopped";
}

TEST_F(Fade, NoFadeStartsWhileASkinLoads)
{
    SkinLoading = true;
    ChangeLook(false);
    SkinLoading = false;
    EXPECT_EQ(nullptr, probe->timer) << "repainted at once";
    EXPECT_TRUE(probe->link->BackgroundChanged);
}

TEST_F(Fade, NoFadeWhileTheManagerChangesTheSkin)
{
    manager->SetSkinDirectory(folder);
    probe->followsSkin = true;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"skin name", [&] { manager->SetSkinName("demo"); }},
        {"hue", [&] { manager->SetHueOffset(40); }},
        {"saturation", [&] { manager->SetSaturation(-30); }},
        {"extended borders", [&] { manager->SetExtendedBorders(!manager->ExtendedBorders); }},
    };
    for (const auto& [what, change] : changes) {
        probe->frames.clear();
        const TColor before = probe->look;
        change();
        EXPECT_NE(before, probe->look) << what << ": the skin was refreshed";
        EXPECT_EQ(nullptr, probe->timer) << what << ": repainted at once, not faded";
        EXPECT_FALSE(SkinChangeInProgress) << what;
    }
    // Outside a change the same state change fades.
    probe->Rebuild();
    ChangeLook(false);
    EXPECT_NE(nullptr, probe->timer);
}

TEST_F(Fade, ControlFreedInTheMiddleOfAFade)
{
    ChangeLook(false);
    ASSERT_TRUE(driver::PumpUntil([&] { return !probe->frames.empty(); }, 30000));
    delete probe;
    EXPECT_EQ(0, LiveFadeTimers);
    driver::PumpUntil([] { return false; }, 60); // no tick reaches the freed control
}

TEST_F(Fade, EndOfSessionStopsRunningFadesAndIsAnsweredAtOnce)
{
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    const DWORD start = GetTickCount();
    SendMessageA(Application->Handle(), WM_QUERYENDSESSION, 0, 0);
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(FadesSuspended);
    EXPECT_EQ(nullptr, probe->timer) << "the owner was told to stop";
    EXPECT_EQ(0, LiveFadeTimers) << "nothing left to wait for";
}

// Every top-level window hears the session's end, in no promised order: a
// skinned form hearing it before the application's window stops the
// controls' fades as well.
TEST_F(Fade, ASkinnedFormHearingTheEndOfSessionStopsTheFades)
{
    New<TsSkinProvider>(form);
    ChangeLook(false);
    ASSERT_NE(nullptr, probe->timer);
    SendMessageA(form->Handle(), WM_QUERYENDSESSION, 0, 0);
    EXPECT_TRUE(FadesSuspended);
    EXPECT_EQ(nullptr, probe->timer) << "the owner was told to stop";
    EXPECT_EQ(0, LiveFadeTimers) << "nothing left to wait for";
}

TEST(FadeEvents, AllowedByTheControlOrByTheManagersButtonSettings)
{
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    EXPECT_TRUE(AnimationAllowed(aeMouseDown, TvxAnimatEvents{aeMouseDown}, manager.get()));
    EXPECT_FALSE(AnimationAllowed(aeMouseDown, TvxAnimatEvents{aeMouseEnter}, manager.get()));
    EXPECT_TRUE(AnimationAllowed(aeMouseDown, TvxAnimatEvents{aeGlobalDef}, manager.get()));
    manager->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter});
    EXPECT_FALSE(AnimationAllowed(aeMouseDown, TvxAnimatEvents{aeGlobalDef}, manager.get()));
    EXPECT_TRUE(AnimationAllowed(aeMouseEnter, TvxAnimatEvents{aeGlobalDef}, manager.get()));
    EXPECT_FALSE(AnimationAllowed(aeMouseUp, TvxAnimatEvents{aeGlobalDef}, manager.get()));
}
