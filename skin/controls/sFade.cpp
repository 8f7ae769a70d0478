/*
 * Blends a control's old look into its new one in timed steps. RepaintOnStateChange chooses
 * between a fade and a plain repaint; for a fade, StartFade has Prepare copy the old cache bitmap,
 * asks the control to rebuild the cache, and starts the timer. Each tick then blends the two
 * images, until Finished sends SKC_STOPFADING and the owner frees the timer. TsAnimTimer steps in
 * a similar way but leaves the painting to its owner. Both kinds list themselves while alive, so
 * that SuspendFades can reach them when the session ends.
 */
#include "sFade.h"

#include <algorithm>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinChange.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/forms/sSkinProvider.h"

int LiveFadeTimers = 0;
bool FadesSuspended = false;

namespace {

const TsGeneralData* SectionOf(TsCommonData* link)
{
    TsSkinManager* m = link ? link->GetSkinManager() : nullptr;
    return m && m->IsValidSkinIndex(link->SectionIndex) ? &m->Sections[static_cast<std::size_t>(link->SectionIndex)]
                                                         : nullptr;
}

TControl* OwnerOf(const TsFadeTimer* timer) { return dynamic_cast<TControl*>(timer->Owner()); }

bool Gone(const TComponent* c) { return !c || c->ComponentState().Contains(csDestroying); }

struct NoTick {
    void Tick(TObject*) {}
} noTick;

// Built on first use, so it doesn't depend on the order in which statics are set up. Timers add
// themselves in the constructor and leave in the destructor; the list owns none of them.
std::vector<TsFadeTimer*>& LiveTimers()
{
    static std::vector<TsFadeTimer*> timers;
    return timers;
}

} // namespace

TsFadeTimer::TsFadeTimer(TComponent* owner) : TTimer(owner), FromImage(new TBitmap())
{
    ++LiveFadeTimers;
    LiveTimers().push_back(this);
    SetDirection(0);
    OnTimer = TNotifyEvent(&noTick, &NoTick::Tick);
}

// Clears the shared flag first, so a PaintStep still on the stack knows not to touch this object
// when it unwinds.
TsFadeTimer::~TsFadeTimer()
{
    *alive_ = false;
    delete FromImage;
    --LiveFadeTimers;
    auto& live = LiveTimers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Any value but 0 starts the ticks, though Timer paints only for 1. A negative Step goes back to
// 1, as Finished would otherwise end the fade at the first tick.
void TsFadeTimer::SetDirection(int value)
{
    direction_ = value;
    if (Step < 0)
        Step = 1;
    SetEnabled(value != 0);
}

// Must run before the cache is rebuilt for the new state, or FromImage would hold the new look and
// there would be nothing to blend. A rebuild is asked for here only when the cache is marked stale
// and has no image to copy.
void TsFadeTimer::Prepare(TsCommonData* link)
{
    SkinLink = link;
    if (link->BackgroundChanged && (!link->CacheBitmap || link->CacheBitmap->Empty()))
        if (TControl* owner = OwnerOf(this))
            SendSkinCommandTo(owner, SKC_REBUILDBG, 0);
    if (link->CacheBitmap)
        FromImage->Assign(link->CacheBitmap);
    SetInterval(10);
    const TsGeneralData* section = SectionOf(link);
    Iterations = section ? section->FadingIterations : 0;
    if (direction_ == 1)
        Iterations = Step;
}

void TsFadeTimer::Timer()
{
    // Finished may free this timer, so once it returns true no member may be read; the order of
    // the tests sees to that.
    if (ComponentState().Contains(csDestroying) || !SkinLink || Finished() || FadesSuspended)
        return;
    if (direction_ == 1)
        PaintStep();
}

bool TsFadeTimer::Finished()
{
    TControl* owner = OwnerOf(this);
    // With the owner gone there is nobody to send the stop to. Direction 0 keeps Timer from
    // painting, and false tells the caller that this timer still exists.
    if (Gone(owner) || Application->Terminated()) {
        direction_ = 0;
        return false;
    }
    if (Step >= 0 && Step <= Iterations)
        return false;
    SendSkinCommandTo(owner, SKC_STOPFADING, 0); // frees this timer
    return true;
}

void TsFadeTimer::PaintStep()
{
    TControl* owner = OwnerOf(this);
    if (Gone(owner) || Iterations == 0 || FadesSuspended || painting_)
        return;
    if (!owner->Enabled()) {
        SetEnabled(false);
        Iterations = 0;
        SkinLink->Invalidate(false);
        return;
    }
    // A step that fails still counts, so the fade reaches its end.
    painting_ = true;
    // Runs however the step ends. It holds its own reference to the flag, since the timer, and
    // alive_ with it, may be freed while the step sends messages.
    TScopeExit nextStep([this, alive = alive_] {
        if (!*alive)
            return;
        painting_ = false;
        ++Step;
    });
    // A step past the last (the focus came back between the last step and
    // the stop) shows the end look, not a weight wrapped past it.
    const int k = std::min(Step, Iterations) * 255 / Iterations;
    // With 4 iterations, steps 1 to 4 give k = 63, 127, 191 and 255, so the value passed to the
    // blend falls 192, 128, 64, 0.
    TBitmap work;
    work.Assign(FromImage);
    work.SetPixelFormat(pf32bit);
    // Only images of one size blend: a cache of another size belongs to a
    // control resized during the fade, whose new look the fade's end shows.
    if (SkinLink->CacheBitmap && SkinLink->CacheBitmap->Width() == work.Width() &&
        SkinLink->CacheBitmap->Height() == work.Height())
        BlendEqualBitmaps(&work, SkinLink->CacheBitmap, static_cast<Byte>(255 - k));
    if (auto* win = dynamic_cast<TWinControl*>(owner); win && win->HandleAllocated()) {
        const HWND wnd = win->Handle();
        HDC dc = GetWindowDC(wnd);
        const int saved = SaveDC(dc);
        TScopeExit release([wnd, dc, saved] {
            RestoreDC(dc, saved);
            ReleaseDC(wnd, dc);
        });
        if (SendSkinCommand(wnd, SKC_PAINTFADEFRAME, reinterpret_cast<NativeInt>(&work)) == 0)
            BitBlt(dc, 0, 0, work.Width(), work.Height(), work.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    if (RefreshTargetControl)
        SendSkinCommandTo(RefreshTargetControl, SKC_REFRESH, 0);
}

namespace {
std::vector<TsAnimTimer*>& LiveAnimTimers()
{
    static std::vector<TsAnimTimer*> timers;
    return timers;
}
} // namespace

TsAnimTimer::TsAnimTimer(TComponent* owner) : TTimer(owner), FromImage(new TBitmap()), WorkImage(new TBitmap())
{
    ++LiveFadeTimers;
    LiveAnimTimers().push_back(this);
    SetEnabled(false);
    OnTimer = TNotifyEvent(&noTick, &NoTick::Tick);
}

TsAnimTimer::~TsAnimTimer()
{
    delete FromImage;
    delete WorkImage;
    --LiveFadeTimers;
    auto& live = LiveAnimTimers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TsAnimTimer::Prepare(TsCommonData* link)
{
    SkinLink = link;
    SetInterval(10);
    const TsGeneralData* section = SectionOf(link);
    Iterations = section ? section->FadingIterations : 0;
}

void TsAnimTimer::Timer()
{
    if (ComponentState().Contains(csDestroying) || Finished())
        return;
    PaintStep();
}

bool TsAnimTimer::Finished()
{
    auto* owner = dynamic_cast<TControl*>(Owner());
    if (ComponentState().Contains(csDestroying) || Gone(owner) || Application->Terminated())
        return true;
    if (Step >= 0 && Step <= Iterations)
        return false;
    SendSkinCommandTo(owner, SKC_STOPFADING, 0); // frees this timer
    return true;
}

void TsAnimTimer::PaintStep()
{
    auto* owner = dynamic_cast<TControl*>(Owner());
    // A skipped step counts too, so the animation still ends: with Iterations 0, the first tick
    // moves Step from 0 to 1 and the second finds it past the end. Busy turns back a tick that
    // arrives while a step is painting.
    if (Busy || Gone(owner) || Iterations == 0 || Step < 0 || FadesSuspended || !SkinLink) {
        ++Step;
        return;
    }
    Busy = true;
    // A step that fails (a handler raising while the owner paints) still
    // counts, and the next one may paint.
    struct StepEnd {
        TsAnimTimer* timer;
        ~StepEnd()
        {
            ++timer->Step;
            timer->Busy = false;
        }
    } stepEnd{this};
    WorkImage->Assign(FromImage);
    WorkImage->SetPixelFormat(pf32bit);
    if (SkinLink->CacheBitmap && SkinLink->CacheBitmap->Width() == WorkImage->Width() &&
        SkinLink->CacheBitmap->Height() == WorkImage->Height()) // see TsFadeTimer::PaintStep
        BlendEqualBitmaps(WorkImage, SkinLink->CacheBitmap, static_cast<Byte>(255 - Step * 255 / Iterations));
    RepaintOwner();
    if (RefreshTargetControl)
        SendSkinCommandTo(RefreshTargetControl, SKC_REFRESH, 0);
}

void TsAnimTimer::RepaintOwner()
{
    if (auto* owner = dynamic_cast<TControl*>(Owner()); !Gone(owner)) {
        SendSkinCommandTo(owner, SKC_SETUPDATING, 0);
        SendSkinCommandTo(owner, SKC_REPAINT, 0);
    }
}

// An event in the control's own set is allowed without asking a manager. Otherwise aeGlobalDef
// hands the choice to the manager's button settings: aeMouseDown, for example, is then allowed if
// they contain beMouseDown.
bool AnimationAllowed(TvxAnimatEvent event, TvxAnimatEvents events, TsSkinManager* manager)
{
    if (events.Contains(event))
        return true;
    if (!events.Contains(aeGlobalDef))
        return false;
    if (!manager)
        manager = DefaultManager;
    if (!manager)
        return false;
    static const TvxBtnEvent mapped[] = {beMouseEnter, beMouseLeave, beMouseDown, beMouseUp, beMouseUp};
    return manager->AnimEffects()->Buttons()->Events().Contains(mapped[static_cast<int>(event)]);
}

// Starts or restarts at step 1. With FadingIterations 8 and halve set, a running timer gets Step 8
// and Iterations 8, then 4, and as 8 >= 4 Step returns to 1. A single iteration halves to 0, and
// the first tick ends the fade.
void StartFade(TsFadeTimer*& timer, TsCommonData* link, bool halve, int direction)
{
    const TsGeneralData* section = SectionOf(link);
    if (!section || !section->FadingEnabled)
        return;
    if (!timer) {
        timer = new TsFadeTimer(link->HostControl);
        timer->Step = 1;
    } else {
        timer->Step = section->FadingIterations;
    }
    timer->Prepare(link);
    if (halve)
        timer->Iterations /= 2;
    if (timer->Step >= timer->Iterations || timer->Step <= 0)
        timer->Step = 1;
    // Follows Prepare, which needed the old cache; from now on CacheBitmap is the look to fade to.
    SendSkinCommandTo(link->HostControl, SKC_REBUILDBG, 0);
    timer->SetDirection(direction);
}

void StopFade(TsFadeTimer*& timer, TsCommonData*)
{
    if (!timer || timer->ComponentState().Contains(csDestroying))
        return;
    timer->SetEnabled(false);
    timer->SetDirection(0);
    // The caller's pointer is cleared before the delete, so code run by the destructor finds no
    // timer to stop again.
    TsFadeTimer* gone = timer;
    timer = nullptr;
    delete gone;
}

// A fade needs a current cache to start from, so a link already marked BackgroundChanged repaints
// at once. A pressed change is passed on as halve and runs over half the steps.
void RepaintOnStateChange(TsFadeTimer*& timer, TsCommonData* link, bool pressed, bool allowed, int direction)
{
    if (!link->IsSkinned())
        return;
    const TsGeneralData* section = SectionOf(link);
    // Nothing fades while a skin is loaded or changed: the state changes
    // of that time are repainted at once.
    if (allowed && !SkinChangeInProgress && !SkinLoading && section && section->FadingEnabled && !FadesSuspended &&
        link->CacheBitmap && !link->BackgroundChanged) {
        link->BackgroundChanged = true;
        StartFade(timer, link, pressed, direction);
    } else {
        link->BackgroundChanged = true;
        StopFade(timer, link);
        if (link->HostControl)
            link->HostControl->Repaint();
    }
    link->UpdateGlow(pressed, nullptr);
}

// The flag goes up first, so that no stop sets off a new fade. Each list is copied, because a stop
// frees timers and changes the live list; a copied pointer is looked up again before use, as its
// timer may be gone.
void SuspendFades()
{
    FadesSuspended = true;
    const std::vector<TsFadeTimer*> running = LiveTimers();
    for (TsFadeTimer* timer : running) {
        auto& live = LiveTimers();
        if (std::find(live.begin(), live.end(), timer) == live.end())
            continue; // freed by an earlier owner's stop
        timer->SetEnabled(false);
        if (TControl* owner = OwnerOf(timer); !Gone(owner))
            SendSkinCommandTo(owner, SKC_STOPFADING, 0); // the owner frees its timer
    }
    const std::vector<TsAnimTimer*> animations = LiveAnimTimers();
    for (TsAnimTimer* timer : animations) {
        auto& live = LiveAnimTimers();
        if (std::find(live.begin(), live.end(), timer) == live.end())
            continue;
        timer->SetEnabled(false);
        if (auto* owner = dynamic_cast<TControl*>(timer->Owner()); !Gone(owner))
            SendSkinCommandTo(owner, SKC_STOPFADING, 0);
    }
}

namespace {
struct EndSessionWatch {
    bool Watch(TMessage& message)
    {
        if (message.Msg == WM_QUERYENDSESSION)
            SuspendFades();
        return false; // the application answers as it always does
    }
} endSessionWatch;

void StartFades()
{
    // A skinned form hears the session's end too, maybe before the
    // application's window does.
    SuspendControlFades = &SuspendFades;
    if (Application)
        Application->HookMainWindow(TWindowHook(&endSessionWatch, &EndSessionWatch::Watch));
}

void StopFades()
{
    SuspendControlFades = nullptr;
    if (Application)
        Application->UnhookMainWindow(TWindowHook(&endSessionWatch, &EndSessionWatch::Watch));
}
const TUnitRegistration registration("sFade", urSkin, &StartFades, &StopFades);
} // namespace
