#pragma once
// Soft state changes of skinned controls: instead of jumping to its new
// look, a control blends its previous image into the new one over the
// steps its skin section gives (FADINGENABLED, FADINGITERATIONS), one step
// every 10 ms on a window timer of the main thread. Nothing here runs
// without a skin: callers come only while their skin link is skinned.
#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"

class TBitmap;
class TsCommonData;
class TsSkinManager;

// Called with a skinned control's finished cache bitmap.
using TBmpPaintEvent = TMethod<void(TObject* Sender, TBitmap* Bmp)>;

// aeGlobalDef: as the skin manager's button animation settings say.
XMLT_ENUM(TvxAnimatEvent, aeMouseEnter, aeMouseLeave, aeMouseDown, aeMouseUp, aeGlobalDef)
XMLT_SET(TvxAnimatEvents, TvxAnimatEvent)

// Fade and animation timers alive. No form waits for it to reach 0: the
// form-skinning library lies below this one and cannot see it, and at the
// session's end SuspendFades stops every running fade at once, so none is
// left to wait for.
extern int LiveFadeTimers;
// Set when the session ends (by SuspendFades): no fade starts or paints a
// step any more.
extern bool FadesSuspended;
// The session is ending: suspends fades and stops every running one at once,
// so that nothing waits for a fade that will never paint its last step.
// Runs on WM_QUERYENDSESSION to the application's window and to each skinned
// form's procedure (through SuspendControlFades), whichever hears it first.
void SuspendFades();

class TsFadeTimer : public TTimer {
    XMLT_CLASS(TsFadeTimer, TTimer)

    explicit TsFadeTimer(TComponent* owner);
    ~TsFadeTimer() override;

    int Direction() const { return direction_; }
    // 0 idle, 1 running; starts or stops the timer.
    void SetDirection(int value);
    // Takes the control's present look as the image to fade from.
    void Prepare(TsCommonData* link);
    // Blends one step and shows it on the control's window.
    void PaintStep();
    // Past the last step: the control is told to stop the fade.
    bool Finished();

    TsCommonData* SkinLink = nullptr;
    int Iterations = 0;
    int Step = 1;
    TBitmap* FromImage;

protected:
    void Timer() override;

private:
    int direction_ = 0;
    // A step runs one at a time: an error box opened inside it runs a
    // message loop whose ticks would start another.
    bool painting_ = false;
    // False once the timer is freed, which a step may see happen (the
    // owner stops its fade when a box takes the focus).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The hot animation of a graphic control (the speed button): each step
// blends the image before the change into the control's new cache into
// WorkImage, which the control shows while the timer runs.
class TsAnimTimer : public TTimer {
    XMLT_CLASS(TsAnimTimer, TTimer)

    explicit TsAnimTimer(TComponent* owner);
    ~TsAnimTimer() override;

    void Prepare(TsCommonData* link);
    void PaintStep();
    // Has the owner show the step.
    void RepaintOwner();
    bool Finished();

    TsCommonData* SkinLink = nullptr;
    int Iterations = 0;
    int Step = 0;
    TBitmap* FromImage;
    TBitmap* WorkImage;
    bool Busy = false;

protected:
    void Timer() override;
};

// Whether the event fades for a control with these settings.
bool AnimationAllowed(TvxAnimatEvent event, TvxAnimatEvents events, TsSkinManager* manager);
void StartFade(TsFadeTimer*& timer, TsCommonData* link, bool halve, int direction);
void StopFade(TsFadeTimer*& timer, TsCommonData* link);
// The common step after a state change: fade or repaint, then the glow.
void RepaintOnStateChange(TsFadeTimer*& timer, TsCommonData* link, bool pressed, bool allowed, int direction);
