// The minimize and restore animation and the translucent caption drag: run
// to their end and interrupted they leave the form in its final state and
// no layered window behind; the minimize aims at the application's taskbar
// button, found in a taskbar window tree the test builds itself (Wine has
// no taskbar), else at the taskbar's edge, else at the screen's corner.
#include <gtest/gtest.h>

#include <set>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sUtils.h"
#include "skin/forms/sFormTimers.h"
#include "FormFixture.h"
#include "tests/common/ImportPatch.h"

namespace {

bool Layered(HWND wnd) { return (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

HWND MakeWindow(const char* cls, HWND parent, const RECT& r, DWORD style = 0)
{
    WNDCLASSA wc{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), cls, &wc)) {
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = cls;
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, cls, "", (parent ? WS_CHILD : WS_POPUP) | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// A taskbar of this process: "Shell_TrayWnd" > "ReBarWindow32" >
// "MSTaskSwWClass" > a real toolbar whose buttons carry, in dwData, the
// address of the window handle they stand for.
class FakeTaskbar {
public:
    explicit FakeTaskbar(const RECT& r, bool withButtons = true)
    {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_COOL_CLASSES};
        InitCommonControlsEx(&icc);
        tray_ = MakeWindow("Shell_TrayWnd", nullptr, r, WS_VISIBLE);
        const RECT inner{0, 0, r.right - r.left, r.bottom - r.top};
        rebar_ = CreateWindowExA(0, "ReBarWindow32", "", WS_CHILD | WS_VISIBLE, 0, 0, inner.right, inner.bottom, tray_,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        tasks_ = MakeWindow("MSTaskSwWClass", rebar_, inner, WS_VISIBLE);
        toolbar_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN,
                                   5, 2, 400, 30, tasks_, nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        if (!withButtons)
            return;
        other_ = GetDesktopWindow();
        app_ = Application->Handle();
        // Another program's button, a separator, a hidden button of ours,
        // then ours: only the last one answers.
        TBBUTTON buttons[4]{};
        buttons[0] = TBBUTTON{I_IMAGENONE, 1, TBSTATE_ENABLED, BTNS_BUTTON, {}, reinterpret_cast<DWORD_PTR>(&other_), 0};
        buttons[1] = TBBUTTON{0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, reinterpret_cast<DWORD_PTR>(&app_), 0};
        buttons[2] = TBBUTTON{I_IMAGENONE, 2, TBSTATE_HIDDEN, BTNS_BUTTON, {}, reinterpret_cast<DWORD_PTR>(&app_), 0};
        buttons[3] = TBBUTTON{I_IMAGENONE, 3, TBSTATE_ENABLED, BTNS_BUTTON, {}, reinterpret_cast<DWORD_PTR>(&app_), 0};
        SendMessageA(toolbar_, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons));
    }
    ~FakeTaskbar() { DestroyWindow(tray_); }
    HWND Tray() const { return tray_; }
    // Our button's rectangle on the screen, as the toolbar reports it.
    TRect OurButton() const
    {
        RECT item{}, bar{};
        SendMessageA(toolbar_, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
        GetWindowRect(toolbar_, &bar);
        return TRect{item.left + bar.left, item.top + bar.top, item.right + bar.left, item.bottom + bar.top};
    }

private:
    HWND tray_ = nullptr, rebar_ = nullptr, tasks_ = nullptr, toolbar_ = nullptr;
    HWND other_ = nullptr, app_ = nullptr;
};

} // namespace

TEST(BlendOnMovingStep, SpreadsTheFadeOverTheTime)
{
    struct Case {
        Byte target;
        Word time;
        Byte step;
    } cases[] = {
        {170, 12, 85},   // below 13 ms: at once
        {170, 100, 10},  // 85 / 8.33
        {170, 120, 8},   // 8.5: the even neighbour
        {170, 1000, 1},  // 85 / 83.3
        {255, 1000, 0},  // nothing to fade
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step, BlendMoveStep(c.target, c.time)) << "target " << int(c.target) << ", time " << c.time;
}

TEST(TaskbarLookup, FindsTheApplicationsButtonOrNothing)
{
    // Wine's desktop has no taskbar (only a hidden notification window).
    EXPECT_TRUE(FindTaskbarButtonRect().IsEmpty()) << "no taskbar: no button";
    EXPECT_EQ((TRect{0, 0, 0, 0}), MinimizeTargetRect(TPoint{300, 200})) << "no taskbar: the screen's corner";
    {
        FakeTaskbar empty(RECT{0, 560, 800, 600}, false);
        EXPECT_TRUE(FindTaskbarButtonRect().IsEmpty()) << "a taskbar without buttons";
    }
    FakeTaskbar taskbar(RECT{0, 560, 800, 600});
    const TRect expected = taskbar.OurButton();
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(expected, FindTaskbarButtonRect()) << "the button record read in this program's own layout";
    EXPECT_EQ(expected, MinimizeTargetRect(TPoint{300, 200}));
}

TEST(TaskbarLookup, WithoutAButtonTheTargetIsTheFacingEdge)
{
    const TPoint centre{300, 200};
    struct Case {
        RECT bar;
        TPoint point;
        const char* edge;
    } cases[] = {
        {{0, 560, 800, 600}, {300, 560}, "bottom"},
        {{0, 0, 800, 40}, {300, 40}, "top"},
        {{0, 0, 40, 600}, {40, 200}, "left"},
        {{760, 0, 800, 600}, {760, 200}, "right"},
    };
    for (const Case& c : cases) {
        FakeTaskbar taskbar(c.bar, false);
        EXPECT_EQ((TRect{c.point.X, c.point.Y, c.point.X, c.point.Y}), MinimizeTargetRect(centre)) << c.edge;
    }
}

class WindowAnims : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        skin->get()->AnimEffects()->Minimizing()->SetActive(true);
        skin->get()->AnimEffects()->Minimizing()->SetTime(150);
    }
    TvxMinTimer* MinTimer() const { return dynamic_cast<TvxMinTimer*>(provider->AnimTimer()); }
    // Runs the animation to its end, noting every window it drew on.
    bool RunToEnd(std::set<HWND>& windows)
    {
        return PumpUntil(30000, [&] {
            // A loaded machine may run every step between two looks: the
            // last window made is kept for that.
            if (TvxMinTimer* t = MinTimer(); t && t->LastAnimationWindow())
                windows.insert(t->LastAnimationWindow());
            return MinTimer() && !MinTimer()->Enabled();
        });
    }
    static void ExpectAllDestroyed(const std::set<HWND>& windows, const char* when)
    {
        for (HWND w : windows)
            EXPECT_FALSE(IsWindow(w)) << "the animation window is destroyed " << when;
    }
};

// The taskbar moves while the form shrinks towards it (the work area
// changes): the picture turns towards the taskbar's new place.
TEST_F(WindowAnims, AMovedTaskbarIsTheNewTarget)
{
    FakeTaskbar taskbar(RECT{0, 560, 800, 600}, false);
    skin->get()->AnimEffects()->Minimizing()->SetTime(1500);
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    TvxMinTimer* timer = MinTimer();
    ASSERT_NE(nullptr, timer);
    ASSERT_TRUE(timer->Enabled());
    EXPECT_EQ(560, timer->TargetRect().Top);
    MoveWindow(taskbar.Tray(), 0, 0, 800, 40, TRUE);
    SendMessageA(Wnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    EXPECT_EQ(40, timer->TargetRect().Top) << "the taskbar's new edge";
    RECT last{};
    ASSERT_TRUE(PumpUntil(30000, [&] {
        if (const HWND w = timer->AnimationWindow(); w && IsWindowVisible(w))
            GetWindowRect(w, &last);
        return !timer->Enabled();
    }));
    EXPECT_TRUE(IsIconic(Wnd()));
    EXPECT_LT((last.top + last.bottom) / 2, 250) << "the picture went up, not down to the old place";
}

TEST_F(WindowAnims, MinimizeAndRestoreRunToTheirEndAndLeaveNoWindow)
{
    ASSERT_NE(Application->MainForm(), form);
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_NE(nullptr, MinTimer()) << "the minimize is animated";
    EXPECT_TRUE(DwmIconicBitmapsSet) << "the taskbar is given the form's picture";
    EXPECT_EQ(10, MinTimer()->StepCount()) << "150 ms in 15 ms steps";
    EXPECT_TRUE(MinTimer()->Enabled());
    EXPECT_TRUE(Layered(Wnd())) << "the form is hidden behind its picture";
    const HWND first = MinTimer()->AnimationWindow();
    EXPECT_TRUE(first && IsWindowVisible(first)) << "the picture shows as the form goes see-through, before any step";
    std::set<HWND> windows;
    ASSERT_TRUE(RunToEnd(windows));
    EXPECT_FALSE(windows.empty()) << "the picture was drawn on a window of its own";
    ExpectAllDestroyed(windows, "when the minimize ends");
    EXPECT_TRUE(IsIconic(Wnd()));
    EXPECT_FALSE(Layered(Wnd()));
    EXPECT_EQ(0u, provider->ProviderState() & 0x100);
    EXPECT_FALSE(provider->AnimBusy);

    struct RestoreCount {
        int n = 0;
        void Restored(TObject*) { ++n; }
    } restored;
    Application->OnRestore = TNotifyEvent(&restored, &RestoreCount::Restored);
    TScopeExit noHandler([] { Application->OnRestore = nullptr; });
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(MinTimer()->Enabled()) << "the restore grows the same picture back";
    EXPECT_EQ(0, restored.n) << "not before the form is back";
    EXPECT_FALSE(DwmIconicBitmapsSet);
    windows.clear();
    ASSERT_TRUE(RunToEnd(windows));
    ExpectAllDestroyed(windows, "when the restore ends");
    EXPECT_FALSE(IsIconic(Wnd()));
    EXPECT_TRUE(IsWindowVisible(Wnd()));
    EXPECT_FALSE(Layered(Wnd())) << "the form is opaque again";
    EXPECT_EQ(0u, provider->ProviderState() & 0x400);
    EXPECT_EQ(1, restored.n) << "the program hears of the restore once";
}

namespace {
// The minimize-animation setting as the system would keep it: the test
// platform answers it off whatever is set, so the test keeps it instead,
// and counts how often it was written.
int minAnimate = 1, animationWrites = 0;
using SystemParametersFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT);
SystemParametersFn systemParameters = nullptr; // the system's own, for the rest
BOOL WINAPI KeptAnimationSetting(UINT action, UINT size, PVOID data, UINT flags)
{
    if (action == SPI_GETANIMATION || action == SPI_SETANIMATION) {
        auto* info = static_cast<ANIMATIONINFO*>(data);
        if (!info || info->cbSize != sizeof(ANIMATIONINFO))
            return FALSE;
        if (action == SPI_SETANIMATION) {
            minAnimate = info->iMinAnimate;
            ++animationWrites;
        } else {
            info->iMinAnimate = minAnimate;
        }
        return TRUE;
    }
    return systemParameters(action, size, data, flags);
}
} // namespace

// The system's own minimize animation is switched off while the skin's
// runs; a form whose handler fails in the middle of the command gets the
// system's setting back all the same (it is the whole desktop's).
TEST_F(WindowAnims, AFailingMinimizeGivesTheSystemItsAnimationBack)
{
    ImportPatch setting("user32.dll", "SystemParametersInfoA", reinterpret_cast<void*>(&KeptAnimationSetting));
    ASSERT_TRUE(setting.Active());
    systemParameters = reinterpret_cast<SystemParametersFn>(setting.Original());
    minAnimate = 1;
    animationWrites = 0;
    ASSERT_TRUE(GetMinimizeAnimation());
    std::vector<String> errors;
    struct Recorder {
        std::vector<String>* errors;
        void Record(TObject*, const Exception& e) { errors->push_back(e.Message); }
    } recorder{&errors};
    const TExceptionEvent savedHandler = Application->OnException;
    Application->OnException = TExceptionEvent(&recorder, &Recorder::Record);
    TScopeExit handlerBack([&] { Application->OnException = savedHandler; });
    form->onMessage = [](const TMessage& m) {
        if (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_MINIMIZE)
            throw Exception("Свернуть не удалось");
    };
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    form->onMessage = nullptr;
    EXPECT_EQ(std::vector<String>{"Свернуть не удалось"}, errors) << "the error reached the application";
    EXPECT_GE(animationWrites, 2) << "switched off for the command";
    EXPECT_TRUE(GetMinimizeAnimation()) << "the system's animation is on again";
    std::set<HWND> windows;
    if (MinTimer()) {
        ASSERT_TRUE(RunToEnd(windows));
    }
    ExpectAllDestroyed(windows, "after the failed minimize");
}

// A see-through form is as see-through after its minimize and restore.
TEST_F(WindowAnims, ASeeThroughFormKeepsItsAlphaThroughMinimizeAndRestore)
{
    form->SetAlphaBlendValue(180);
    form->SetAlphaBlend(true);
    std::set<HWND> windows;
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_NE(nullptr, MinTimer());
    ASSERT_TRUE(RunToEnd(windows));
    ASSERT_TRUE(IsIconic(Wnd()));
    SendMessageA(Wnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(RunToEnd(windows));
    ASSERT_FALSE(IsIconic(Wnd()));
    ASSERT_TRUE(Layered(Wnd())) << "still see-through";
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(Wnd(), nullptr, &alpha, &flags));
    EXPECT_TRUE(flags & LWA_ALPHA);
    EXPECT_EQ(180, alpha);
}

TEST_F(WindowAnims, InterruptedMinimizeLeavesNoWindow)
{
    // Freed half-way: first the provider (the form goes on, opaque), then,
    // on a second form, the form with its provider.
    for (const bool freeForm : {false, true}) {
        SCOPED_TRACE(freeForm ? "form freed" : "provider freed");
        if (!provider) {
            provider = New<TsSkinProvider>(form);
            ShowWindow(Wnd(), SW_RESTORE);
            // The restore may animate: a minimize sent while it runs is
            // refused, so wait for it to end, however slow the machine.
            ASSERT_TRUE(PumpUntil(60000, [&] {
                TvxMinTimer* t = MinTimer();
                return !IsIconic(Wnd()) && IsWindowVisible(Wnd()) && !provider->AnimBusy && !(t && t->Enabled());
            }));
        }
        // Long enough that a loaded machine still finds it half-way.
        skin->get()->AnimEffects()->Minimizing()->SetTime(10000);
        SendMessageA(Wnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        std::set<HWND> windows;
        // (Its alpha steps are below one unit: they add up.)
        ASSERT_TRUE(PumpUntil(60000, [&] {
            if (TvxMinTimer* t = MinTimer(); t && t->AnimationWindow())
                windows.insert(t->AnimationWindow());
            return !windows.empty() && MinTimer()->CurrentAlpha() < 200;
        })) << "half-way";
        ASSERT_FALSE(windows.empty());
        ASSERT_TRUE(MinTimer()->Enabled()) << "still half-way";
        const HWND wnd = Wnd();
        if (freeForm) {
            form->Free();
            form = nullptr;
        } else {
            provider->Free();
            provider = nullptr;
            EXPECT_FALSE(Layered(wnd)) << "the form is not left invisible";
        }
        PumpFor(60);
        ExpectAllDestroyed(windows, "when the animation is interrupted");
    }
}

TEST_F(WindowAnims, BlendOnMovingFadesTheFormDuringTheDrag)
{
    TvxBlendOnMoving* blend = skin->get()->AnimEffects()->BlendOnMoving();
    blend->SetActive(true);
    blend->SetBlendValue(170);
    blend->SetTime(120);
    static HWND target;
    static BYTE alphaInLoop;
    static bool layeredInLoop;
    static DWORD deadline;
    target = Wnd();
    alphaInLoop = 0;
    layeredInLoop = false;
    deadline = GetTickCount() + 30000;
    // Inside the system's move loop: read the form's opacity until the fade
    // is down to the blend value (a busy machine steps it late), then end
    // the loop as the Enter key does.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        layeredInLoop = (GetWindowLongPtrA(target, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
        alphaInLoop = 0;
        GetLayeredWindowAttributes(target, nullptr, &alphaInLoop, nullptr);
        if ((!layeredInLoop || alphaInLoop > 170) && static_cast<LONG>(GetTickCount() - deadline) < 0)
            return;
        KillTimer(nullptr, id);
        PostMessageA(target, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(target, WM_LBUTTONUP, 0, 0);
    });
    ASSERT_NE(0u, timer);
    // The form turns layered and back under a picture of itself: a cover
    // is made for each change.
    static int covers;
    covers = 0;
    HHOOK hook = SetWindowsHookExA(
        WH_CBT,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            if (code == HCBT_CREATEWND) {
                char name[64]{};
                GetClassNameA(reinterpret_cast<HWND>(w), name, sizeof name);
                covers += std::string(name) == "TsFormAnimationCover";
            }
            return CallNextHookEx(nullptr, code, w, l);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    provider->BeginBlendMove();
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(2, covers) << "a cover as the form turns layered, one as it turns back";
    EXPECT_EQ(nullptr, FindWindowA("TsFormAnimationCover", nullptr)) << "no cover is left";
    EXPECT_TRUE(layeredInLoop) << "translucent while dragged";
    EXPECT_EQ(170, alphaInLoop) << "faded to the blend value in steps of 8, never below it";
    EXPECT_EQ(nullptr, provider->AnimTimer()) << "the move timer lives for one drag";
    EXPECT_FALSE(Layered(Wnd())) << "opaque again after the drag";
    EXPECT_EQ(0u, provider->ProviderState() & 0x80);
}
