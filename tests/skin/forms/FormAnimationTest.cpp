// The form's fades: shown and hidden to the end, interrupted (freed during
// a fade, shown again during a hide, the session ending), the guards of a
// show without a picture or without steps, the cross-fade after a skin
// change, and the whole-form picture also for a form without a caption.
#include <gtest/gtest.h>

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sWindowAnimations.h"
#include "FormFixture.h"

namespace {

HWND Cover() { return FindWindowA("TsFormAnimationCover", nullptr); }

bool Layered(HWND wnd) { return (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

struct AnimationEvents {
    std::vector<TvxAnimEvent> seen;
    void After(TvxAnimEvent e) { seen.push_back(e); }
};

} // namespace

class FormFades : public SkinnedForm {
protected:
    void SetUp() override
    {
        SkinnedForm::SetUp();
        provider->OnAfterAnimation = TvxAfterAnimation(&events, &AnimationEvents::After);
        skin->get()->AnimEffects()->FormShow()->SetTime(120);
        skin->get()->AnimEffects()->FormHide()->SetTime(120);
        // Plain fades unless a test asks for the zoom.
        skin->get()->AnimEffects()->FormShow()->SetMode(atFading);
        skin->get()->AnimEffects()->FormHide()->SetMode(atFading);
    }
    void TearDown() override
    {
        if (form)
            provider->OnAfterAnimation = TvxAfterAnimation();
        SkinnedForm::TearDown();
        // A hide goes on after its form; it ends on its own.
        EXPECT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
        EXPECT_EQ(nullptr, Cover()) << "no animation window is left behind";
    }
    AnimationEvents events;
};

TEST_F(FormFades, ShowFadeRunsToItsEnd)
{
    form->Hide();
    PumpFor(20);
    form->Show();
    EXPECT_TRUE(provider->AnimationRunning());
    EXPECT_TRUE(Layered(Wnd())) << "the form fades in as a layered window";
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_FALSE(Layered(Wnd())) << "made layered for the fade only";
    EXPECT_TRUE(IsWindowVisible(Wnd()));
    ASSERT_FALSE(events.seen.empty());
    EXPECT_EQ(aeShowing, events.seen.back());
    EXPECT_FALSE(FormAnimationRunning);
}

// While the window comes up the form is held from painting when it fades
// in (its picture shows it), and not held when it shows at once; either
// way no hold is left once it shows.
TEST_F(FormFades, TheFormIsHeldFromPaintingOnlyWhileItComesUpFaded)
{
    static TsCommonData* data;
    static int heldAtShow;
    data = provider->SkinData();
    for (const bool fade : {true, false}) {
        SCOPED_TRACE(fade ? "faded" : "at once");
        skin->get()->AnimEffects()->FormShow()->SetActive(fade);
        form->Hide();
        PumpFor(20);
        data->SetUpdating(true); // as left by a hide or the form's making
        heldAtShow = -1;
        const HHOOK hook = SetWindowsHookExA(
            WH_CALLWNDPROC,
            [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
                const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
                if (code == HC_ACTION && m->message == WM_SHOWWINDOW && m->wParam && heldAtShow < 0)
                    heldAtShow = data->UpdatingNow ? 1 : 0;
                return CallNextHookEx(nullptr, code, wParam, lParam);
            },
            nullptr, GetCurrentThreadId());
        ASSERT_NE(nullptr, hook);
        form->Show();
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(fade ? 1 : 0, heldAtShow);
        ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
        EXPECT_FALSE(data->UpdatingNow) << "no hold left after the show";
    }
}

// A control asking for its backdrop while the form is held for its show
// fade gets a frame rendered anew; held for a skin change, the frame waits
// for the new skin.
TEST_F(FormFades, AChangedFrameIsRenderedForABackdropQuestionOnlyDuringTheShowFade)
{
    TsCommonData* data = provider->SkinData();
    auto rendersForAQuestion = [&] {
        data->SetUpdating(true);
        data->BackgroundChanged = true;
        const Cardinal before = provider->FrameRenders();
        TsBackdropQuery query;
        SendMessageA(Wnd(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
        data->SetUpdating(false);
        return provider->FrameRenders() - before;
    };
    form->Hide();
    PumpFor(20);
    form->Show();
    ASSERT_TRUE(provider->ShowAnimRunning());
    EXPECT_EQ(1u, rendersForAQuestion()) << "during the show fade";
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_EQ(0u, rendersForAQuestion()) << "held otherwise";
    provider->SetAnimating(true);
    EXPECT_EQ(0u, rendersForAQuestion()) << "held for a skin change";
    provider->SetAnimating(false);
}

TEST_F(FormFades, HideFadeRunsOnACoverAndLeavesNothing)
{
    form->Hide();
    EXPECT_FALSE(IsWindowVisible(Wnd())) << "the form itself goes at once";
    const HWND cover = Cover();
    ASSERT_NE(nullptr, cover);
    EXPECT_TRUE(IsWindowVisible(cover));
    ASSERT_NE(nullptr, HideTimer);
    EXPECT_EQ(cover, HideTimer->Window()) << "the program's hide timer fades it";
    EXPECT_EQ(10, HideTimer->StepCount()) << "120 ms are ten steps";
    EXPECT_LT(HideTimer->CurrentAlpha(), 255) << "the first frame is shown at once";
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_FALSE(IsWindow(cover));
    EXPECT_FALSE(FormAnimationRunning);
}

// A window hidden by the system's call, not through the form's Visible,
// fades on a cover all the same; a form hidden through Visible fades once.
TEST_F(FormFades, HiddenByTheSystemFadesToo)
{
    for (bool bySystem : {true, false}) {
        SCOPED_TRACE(bySystem ? "ShowWindow" : "Visible");
        if (bySystem)
            ShowWindow(Wnd(), SW_HIDE);
        else
            form->Hide();
        EXPECT_FALSE(IsWindowVisible(Wnd()));
        const HWND cover = Cover();
        ASSERT_NE(nullptr, cover);
        EXPECT_TRUE(IsWindowVisible(cover));
        EXPECT_EQ(nullptr, FindWindowExA(nullptr, cover, "TsFormAnimationCover", nullptr)) << "one fade";
        ASSERT_TRUE(PumpUntil(2000, [&] { return !provider->AnimationRunning(); }));
        EXPECT_FALSE(IsWindow(cover));
        if (bySystem)
            ShowWindow(Wnd(), SW_SHOW);
        else
            form->Show();
        ASSERT_TRUE(PumpUntil(2000, [&] { return !provider->AnimationRunning(); }));
    }
}

// A see-through form fades in to its own opacity, not to a solid one.
TEST_F(FormFades, ASeeThroughFormFadesInToItsOwnOpacity)
{
    form->SetAlphaBlend(true);
    form->SetAlphaBlendValue(150);
    form->Hide();
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    form->Show();
    EXPECT_TRUE(provider->AnimationRunning());
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(Wnd(), nullptr, &alpha, &flags));
    EXPECT_EQ(150, alpha);
    EXPECT_TRUE(flags & LWA_ALPHA);
}

// A form the skin has no section for keeps its own look, and fades as it
// hides all the same: its own picture, on a cover.
TEST_F(FormFades, AFormTheSkinLeavesPlainFadesAsItHides)
{
    auto* plain = TCustomForm::Create<RecordingForm>(Application);
    plain->SetBounds(560, 120, 300, 200);
    plain->SetCaption("Без обложки");
    auto* p = New<TsSkinProvider>(plain);
    p->SkinData()->SetSkinSection("NOSUCHSECTION");
    plain->Show();
    ASSERT_TRUE(PumpUntil(2000, [&] { return !p->AnimationRunning(); }));
    ASSERT_FALSE(p->Skinned());
    ASSERT_EQ(nullptr, Cover());
    for (bool bySystem : {true, false}) {
        SCOPED_TRACE(bySystem ? "ShowWindow" : "Visible");
        if (bySystem)
            ShowWindow(plain->Handle(), SW_HIDE);
        else
            plain->Hide();
        EXPECT_FALSE(IsWindowVisible(plain->Handle()));
        const HWND cover = Cover();
        ASSERT_NE(nullptr, cover) << "no fade";
        RECT c{}, w{};
        GetWindowRect(cover, &c);
        GetWindowRect(plain->Handle(), &w);
        EXPECT_TRUE(EqualRect(&c, &w)) << "the cover lies where the form was";
        ASSERT_TRUE(PumpUntil(2000, [&] { return !HideAnimationRunning(); }));
        EXPECT_FALSE(IsWindow(cover));
        if (bySystem)
            ShowWindow(plain->Handle(), SW_SHOW);
        else
            plain->Show();
        PumpFor(20);
    }
    plain->Free();
}

namespace {

// The bounds of the visible pixels (alpha above 0) of a zoom frame.
TRect OpaqueBounds(const TBitmap& frame)
{
    GdiFlush();
    TRect box{frame.Width(), frame.Height(), 0, 0};
    for (int y = 0; y < frame.Height(); ++y) {
        const auto* row = static_cast<const Cardinal*>(const_cast<TBitmap&>(frame).ScanLine(y));
        for (int x = 0; x < frame.Width(); ++x)
            if (row[x] >> 24) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    }
    return box;
}

} // namespace

// Zooming: shown, the picture grows from three quarters of the form's size,
// centred, to the whole while the form itself stays transparent; hidden, it
// shrinks towards three quarters. The steps are taken here one by one.
TEST_F(FormFades, ZoomRunsBothWaysToItsEnd)
{
    RECT w{};
    GetWindowRect(Wnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    for (bool showing : {false, true}) {
        SCOPED_TRACE(showing ? "show" : "hide");
        if (showing) {
            form->Hide();
            provider->StopAnimation();
            ShowWindow(Wnd(), SW_SHOWNOACTIVATE);
            ASSERT_TRUE(provider->AnimateFormShow(120, 255, atAero));
            BYTE alpha = 255;
            DWORD flags = 0;
            GetLayeredWindowAttributes(Wnd(), nullptr, &alpha, &flags);
            EXPECT_EQ(0, alpha) << "the form waits, transparent, under its picture";
        } else {
            ASSERT_TRUE(provider->AnimateFormHide(120, atAero));
        }
        const HWND cover = Cover();
        ASSERT_NE(nullptr, cover);
        RECT c{};
        GetWindowRect(cover, &c);
        EXPECT_EQ(w.left, c.left);
        EXPECT_EQ(w.top, c.top);
        // The show steps on the provider's timer; the hide on the program's
        // hide timer, which has shown its first frame already.
        const TBitmap* frame = nullptr;
        auto next = [&] {
            if (showing) {
                frame = provider->AnimationRunning() ? provider->AnimationFrame() : nullptr;
                return frame != nullptr;
            }
            frame = HideAnimationRunning() ? HideTimer->WorkBitmap() : nullptr;
            return frame != nullptr;
        };
        std::vector<TRect> boxes;
        while (next()) {
            boxes.push_back(OpaqueBounds(*frame));
            if (boxes.size() == 4) {
                // A frame on the way, for a reader to look at; the name is built
                // in steps, as operator+ trips a false bounds warning.
                String path = XMLT_FORMS_PICTURE;
                path += showing ? "-zoom-show.png" : "-zoom-hide.png";
                WriteFileBytes(path, PngBytes(const_cast<TBitmap&>(*frame)));
            }
            if (showing)
                ProviderAnimationTick(provider);
            else
                HideTimer->Step();
        }
        // 120 ms are ten steps: the show's frames 0 to 9 grow towards the
        // whole, the hide's 0 to 10 shrink from it to three quarters.
        ASSERT_EQ(showing ? 10u : 11u, boxes.size());
        // An eighth of the size is 10 parts of the inset.
        for (std::size_t k = 0; k < boxes.size(); ++k) {
            const int parts = showing ? 10 - static_cast<int>(k) : static_cast<int>(k);
            const TRect& b = boxes[k];
            EXPECT_NEAR(width * parts / 80, b.Left, 1) << k;
            EXPECT_NEAR(height * parts / 80, b.Top, 1) << k;
            EXPECT_NEAR(width - width * parts / 80, b.Right, 1) << k;
            EXPECT_NEAR(height - height * parts / 80, b.Bottom, 1) << k;
        }
        EXPECT_FALSE(IsWindow(cover));
        EXPECT_EQ(nullptr, provider->AnimationFrame());
        EXPECT_FALSE(HideAnimationRunning());
        if (showing) {
            EXPECT_TRUE(IsWindowVisible(Wnd()));
            EXPECT_FALSE(Layered(Wnd())) << "made layered for the zoom only";
        }
    }
}

// A zoom interrupted: a hide while a zooming show runs, and the form freed
// during a zooming hide, whose fade goes on to its end; nothing stays behind.
TEST_F(FormFades, ZoomInterrupted)
{
    skin->get()->AnimEffects()->FormShow()->SetMode(atAero);
    skin->get()->AnimEffects()->FormHide()->SetMode(atAero);
    form->Hide();
    provider->StopAnimation();
    form->Show();
    ASSERT_NE(nullptr, provider->AnimationFrame()) << "the show zooms";
    form->Hide();
    EXPECT_FALSE(IsWindowVisible(Wnd()));
    EXPECT_EQ(nullptr, provider->AnimationFrame()) << "the show's zoom went";
    ASSERT_TRUE(HideAnimationRunning()) << "the hide zooms in its turn";
    EXPECT_FALSE(Layered(Wnd())) << "the show's layering went with it";
    provider->OnAfterAnimation = TvxAfterAnimation();
    form->Free();
    form = nullptr;
    EXPECT_TRUE(HideAnimationRunning()) << "the hide outlives its form";
    ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
    EXPECT_EQ(nullptr, Cover());
}

// Interruptions: a second show during a hide, the form freed during a fade,
// the session ending during one.
TEST_F(FormFades, InterruptedFadesEndCleanly)
{
    form->Hide();
    ASSERT_NE(nullptr, Cover());
    form->Show();
    EXPECT_EQ(nullptr, Cover()) << "the hide's cover went with the new show";
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_TRUE(IsWindowVisible(Wnd()));
    EXPECT_FALSE(Layered(Wnd()));

    form->Hide();
    ASSERT_TRUE(provider->AnimationRunning());
    SendMessageA(Wnd(), WM_QUERYENDSESSION, 0, 0);
    EXPECT_FALSE(provider->AnimationRunning()) << "the session's end does not wait for a fade";
    EXPECT_EQ(nullptr, Cover());

    form->Show();
    ASSERT_TRUE(provider->AnimationRunning());
    provider->OnAfterAnimation = TvxAfterAnimation();
    form->Free();
    form = nullptr;
    PumpFor(100); // a timer step after the free must find nothing to do
}

// The fade belongs to the program's hide timer: a form freed during its
// hide keeps its fade to the end.
TEST_F(FormFades, FreedDuringTheHideFade)
{
    form->Hide();
    const HWND cover = Cover();
    ASSERT_NE(nullptr, cover);
    provider->OnAfterAnimation = TvxAfterAnimation();
    form->Free();
    form = nullptr;
    ASSERT_TRUE(IsWindow(cover)) << "the fade was cut short with its form";
    const double before = HideTimer->CurrentAlpha();
    ASSERT_TRUE(PumpUntil(30000, [&] { return !HideAnimationRunning() || HideTimer->CurrentAlpha() < before; }));
    EXPECT_LT(HideTimer->CurrentAlpha(), before) << "it goes on fading";
    ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
    EXPECT_FALSE(IsWindow(cover));
}

// The last hide of the run fades inside the call, on a timer of its own so
// that another window's fade still running is not cut short; afterwards the
// form stays marked hidden and shows again without a fade.
TEST_F(FormFades, TheLastHideRunsInsideTheCallAndEndsAnimation)
{
    auto* other = TCustomForm::Create<RecordingForm>(Application);
    other->SetBounds(560, 100, 160, 120);
    other->Show();
    PumpFor(20);
    const HWND otherCover = CreateCoverForm(other->Handle());
    ASSERT_NE(nullptr, otherCover);
    RunHideAnimation(otherCover, CreateBitmap32(160, 120), 6000, atFading, 255, other->Handle());
    TvxHideTimer* earlier = HideTimer;
    ASSERT_TRUE(earlier && earlier->Running());

    // A provider told to skip its animation lets no end-of-run hide start.
    EXPECT_TRUE(provider->AllowsHideAnimation());
    provider->SetNoAnimation(true);
    EXPECT_FALSE(provider->AllowsHideAnimation());
    provider->SetNoAnimation(false);

    provider->AnimateHide();
    EXPECT_FALSE(provider->AllowsHideAnimation()) << "nothing animates after the last hide";
    EXPECT_FALSE(IsWindowVisible(Wnd()));
    EXPECT_TRUE(provider->ProviderState() & TsSkinChangeProvider::StateHidden);
    EXPECT_TRUE(Layered(Wnd())) << "made see-through before its cover showed";
    EXPECT_NE(HideTimer, earlier);
    EXPECT_FALSE(HideTimer->Running()) << "the fade ran to its end inside the call";
    EXPECT_TRUE(earlier->Running()) << "the other window's fade goes on";
    EXPECT_EQ(earlier->Window(), otherCover);
    earlier->Finish();
    EXPECT_FALSE(IsWindow(otherCover));

    provider->OnAfterAnimation = TvxAfterAnimation();
    form->Show();
    EXPECT_FALSE(provider->AnimationRunning()) << "no fade after the last hide";
    other->Free();
}

// A form whose frame or client the system paints shows at once; one whose
// frame the system paints hides at once too.
TEST_F(FormFades, WithoutTheSkinnedFrameOrClientNothingFades)
{
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    const struct {
        bool nonClient, client, hideFades;
    } cases[] = {{false, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        provider->SetDrawNonClientArea(c.nonClient);
        provider->SetDrawClientArea(c.client);
        form->Hide();
        EXPECT_EQ(c.hideFades, Cover() != nullptr) << c.nonClient << c.client;
        ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
        form->Show();
        EXPECT_FALSE(provider->AnimationRunning()) << c.nonClient << c.client << ": shown at once";
        EXPECT_FALSE(Layered(Wnd())) << c.nonClient << c.client;
        EXPECT_TRUE(IsWindowVisible(Wnd()));
    }
    provider->SetDrawNonClientArea(true);
    provider->SetDrawClientArea(true);
}

// Without a picture of the form, or with no step to take, the show is not
// animated and the form stands whole.
TEST_F(FormFades, ShowWithoutPictureOrStepsIsNotAnimated)
{
    for (Word time : {0, 5, 11}) {
        EXPECT_FALSE(provider->AnimateFormShow(time, 255)) << time;
        EXPECT_FALSE(Layered(Wnd()));
    }
    auto* plain = TCustomForm::Create<RecordingForm>(Application);
    plain->SetBounds(500, 100, 200, 150);
    auto* unskinned = New<TsSkinProvider>(plain);
    unskinned->SkinData()->SetSkinSection("NOSUCHSECTION");
    plain->Show();
    PumpFor(30);
    ASSERT_FALSE(unskinned->Skinned());
    ASSERT_EQ(nullptr, unskinned->Cache());
    EXPECT_FALSE(unskinned->AnimateFormShow(120, 255)) << "no cache: no fade";
    EXPECT_FALSE(unskinned->AnimationRunning());
    EXPECT_FALSE(Layered(plain->Handle()));
    EXPECT_FALSE(FormAnimationRunning);
    plain->Free();
}

// An animated skin change lays the former look over the form and fades it
// out while the form paints in the new skin.
TEST_F(FormFades, CrossFadeAfterASkinChange)
{
    skin->get()->AnimEffects()->SkinChanging()->SetTime(120);
    skin->get()->AnimEffects()->SkinChanging()->SetActive(true);
    skin->get()->ActivateSkin(true);
    const HWND cover = Cover();
    ASSERT_NE(nullptr, cover);
    EXPECT_TRUE(provider->AnimationRunning());
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    EXPECT_FALSE(IsWindow(cover));
    EXPECT_TRUE(provider->Skinned());
    EXPECT_TRUE(IsWindowVisible(Wnd()));
}

// A skin change is no hide: whether its former look fades out or, with too
// short a time, goes at once, the form's handler hears of no animation.
TEST_F(FormFades, ASkinChangeTellsTheHandlerNothing)
{
    ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); }));
    for (Word time : {120, 5}) {
        skin->get()->AnimEffects()->SkinChanging()->SetTime(time);
        skin->get()->AnimEffects()->SkinChanging()->SetActive(true);
        events.seen.clear();
        skin->get()->ActivateSkin(true);
        ASSERT_TRUE(PumpUntil(30000, [&] { return !provider->AnimationRunning(); })) << time;
        EXPECT_EQ(nullptr, Cover()) << time;
        EXPECT_TRUE(events.seen.empty()) << "after a skin change of " << time << " ms the handler heard "
                                         << events.seen.size() << " events, the first "
                                         << (events.seen.empty() ? -1 : static_cast<int>(events.seen[0]));
        EXPECT_TRUE(IsWindowVisible(Wnd()));
    }
}

// The skin change in atAero: the former look shrinks away from the whole
// form while it fades, frame by frame.
TEST_F(FormFades, SkinChangeInAeroZoomsTheFormerLookAway)
{
    TvxSkinChanging* changing = skin->get()->AnimEffects()->SkinChanging();
    changing->SetTime(120);
    changing->SetActive(true);
    changing->SetMode(atAero);
    skin->get()->ActivateSkin(true);
    const HWND cover = Cover();
    ASSERT_NE(nullptr, cover);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    std::vector<TRect> boxes;
    while (provider->AnimationRunning() && provider->AnimationFrame()) {
        ProviderAnimationTick(provider);
        if (const TBitmap* frame = provider->AnimationRunning() ? provider->AnimationFrame() : nullptr)
            boxes.push_back(OpaqueBounds(*frame));
    }
    ASSERT_GE(boxes.size(), 5u) << "the frames of a zoom";
    EXPECT_LE(boxes.front().Left, (w.right - w.left) / 40) << "it starts as nearly the whole form";
    for (std::size_t k = 1; k < boxes.size(); ++k)
        EXPECT_GE(boxes[k].Left, boxes[k - 1].Left) << k;
    EXPECT_GT(boxes.back().Left, boxes.front().Left) << "and shrinks";
    EXPECT_FALSE(provider->AnimationRunning());
    EXPECT_FALSE(IsWindow(cover));
}

namespace {

std::vector<RECT> VisibleOutputCovers()
{
    std::vector<RECT> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM list) {
            char name[64] = {};
            GetClassNameA(wnd, name, sizeof name);
            if (IsWindowVisible(wnd) && String(name) == "TOutputWindow") {
                RECT r{};
                GetWindowRect(wnd, &r);
                reinterpret_cast<std::vector<RECT>*>(list)->push_back(r);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

// Without layered windows a skin change freezes every visible form under a
// cover of its own holding what the screen showed there; each blends on
// its own cover, and none is left afterwards.
TEST_F(FormFades, WithoutLayeredWindowsEachFormHasItsOwnCover)
{
    HideLayeredWindows(true);
    auto* second = TCustomForm::Create<RecordingForm>(Application);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    second->SetBounds(w.right + 30, w.top + 20, 260, 180);
    second->SetCaption("Вторая");
    TsSkinProvider* secondProvider = New<TsSkinProvider>(second);
    second->Show();
    PumpFor(60);
    skin->get()->AnimEffects()->SkinChanging()->SetTime(36);
    skin->get()->AnimEffects()->SkinChanging()->SetActive(true);
    FreezeFormsForSkinChange(skin->get());
    std::vector<RECT> covers = VisibleOutputCovers();
    ASSERT_EQ(2u, covers.size()) << "one cover per frozen form";
    for (HWND wnd : {Wnd(), second->Handle()}) {
        RECT f{};
        GetWindowRect(wnd, &f);
        EXPECT_EQ(1, std::count_if(covers.begin(), covers.end(), [&](const RECT& c) { return EqualRect(&c, &f); }))
            << "a cover lies right over each form";
    }
    FinishSkinChange(skin->get(), true);
    PumpFor(40);
    EXPECT_TRUE(VisibleOutputCovers().empty());
    EXPECT_TRUE(provider->Skinned());
    EXPECT_TRUE(secondProvider->Skinned());
    HideLayeredWindows(false);
    second->Free();
}

// A form without a caption still gives its whole picture.
TEST_F(SkinnedForm, WholeFormPictureOfAFormWithoutCaption)
{
    Restyle(bsNone, form->BorderIcons());
    ASSERT_EQ(0, provider->CaptionHeight());
    RedrawWindow(Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    std::unique_ptr<TBitmap> image(provider->RenderFormImage());
    ASSERT_NE(nullptr, image);
    RECT w{};
    GetWindowRect(Wnd(), &w);
    EXPECT_EQ(w.right - w.left, image->Width());
    EXPECT_EQ(w.bottom - w.top, image->Height());
    const WindowPicture screen = ScreenPicture(Wnd());
    int same = 0;
    for (int y = 10; y < image->Height() - 10; y += 17)
        for (int x = 10; x < image->Width() - 10; x += 23)
            same += (static_cast<const Cardinal*>(image->ScanLine(y))[x] & 0xFFFFFF) == screen.At(x, y);
    const int total = ((image->Height() - 21) / 17 + 1) * ((image->Width() - 21) / 23 + 1);
    EXPECT_EQ(total, same) << "the picture is what the screen shows";
}
