#pragma once
// The two timers that animate a skinned form's window as a whole:
// TvxMoveTimer makes the form translucent while the user drags it by its
// caption, TvxMinTimer shrinks the form's picture towards the application's
// taskbar button when it minimizes and grows it back when it is restored.
// Both are owned by the form's provider and tick on window timers of the
// main thread. A copy window the minimize timer makes for the animation is
// its own: it is destroyed when the animation ends, is interrupted or the
// timer is freed, so no layered window stays on the desktop.
#include "classlib/core/Types.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "skin/engine/vxThdTimer.h"

class TBitmap;
class TsSkinProvider;
class TvxBorderForm;
struct HWND__;
typedef HWND__* HWND;

// Steps of the two animations.
inline constexpr Cardinal kMoveStepMs = 12;
inline constexpr Cardinal kMinimizeStepMs = 15;

// The alpha step of a blended move: everything at once below 13 ms, else
// the distance spread over Time / 12 ticks, rounded half to even.
Byte BlendMoveStep(Byte target, Word time);

// The application's button on the shell's taskbar, in screen coordinates;
// empty when there is no taskbar (Wine has none) or no such button.
TRect FindTaskbarButtonRect();

// Where a minimize aims: the taskbar button, else the middle of the taskbar
// edge that faces the form (sourceCentre), else the screen's top-left.
TRect MinimizeTargetRect(const TPoint& sourceCentre);

class TvxMoveTimer : public TvxThreadedTimer {
    XMLT_CLASS(TvxMoveTimer, TvxThreadedTimer)

    TvxMoveTimer(TComponent* owner, bool autoTick) : TvxThreadedTimer(owner, autoTick) {}

    Byte TargetAlpha = 255;
    Byte CurrentAlpha = 255;
    Byte Step = 0;
    TsSkinProvider* Provider = nullptr;
    HWND Window = nullptr;
    TvxBorderForm* Border = nullptr; // the provider's border window, when it has one

protected:
    void Tick() override;
};

class TvxMinTimer : public TvxThreadedTimer {
    XMLT_CLASS(TvxMinTimer, TvxThreadedTimer)

    TvxMinTimer(TComponent* owner, bool autoTick);
    ~TvxMinTimer() override;

    // Takes the form's rectangle and the target and prepares the window the
    // animation draws on.
    void PrepareAnimation();
    // The picture of the form taken when the minimize starts (owned).
    TBitmap* SavedImage() const { return savedImage_; }
    void SetSavedImage(TBitmap* image);
    bool Minimized() const { return minimized_; }
    int StepCount() const { return stepCount_; }
    Byte CurrentAlpha() const { return currentAlpha_; }
    // The layered window the picture is drawn on, while one exists.
    HWND AnimationWindow() const { return animWindow_; }
    // The last window made for the picture, kept after it is destroyed so
    // that a watcher who missed it can see it is gone.
    HWND LastAnimationWindow() const { return lastAnimWindow_; }
    const TRect& TargetRect() const { return target_; }
    // The taskbar moved (the work area changed) while the animation runs:
    // a shrinking picture turns towards the new target from where it is.
    void Retarget();
    // Shows the picture at the form's place and alpha on its own window now:
    // the form, made see-through as the minimize begins, leaves no gap
    // before the first step.
    void ShowFirstPicture();
    // Ends a running animation at once with the form in its final state
    // (minimized stays minimized, restored shows itself) and no window left.
    void Interrupt();

protected:
    void Tick() override;

private:
    void UpdateDeltas();
    bool EnsureAnimationWindow();
    void DestroyAnimationWindow();
    void DrawFrame(bool clear);
    void FinishMinimize();
    void FinishRestore();

    HWND lastAnimWindow_ = nullptr;
    TRect source_;
    TRect target_;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    double moveX_ = 0, moveY_ = 0;
    TPoint sourceCentre_;
    TPoint targetCentre_;
    double changeW_ = 0, changeH_ = 0;
    Byte originAlpha_ = 255, startAlpha_ = 255, endAlpha_ = 0, currentAlpha_ = 255;
    // The alpha unrounded: a step below half a unit, rounded at every
    // tick, would never move it (a long animation would never end).
    double alpha_ = 255;
    double alphaStep_ = 0;
    HWND animWindow_ = nullptr;
    TsSkinProvider* provider_ = nullptr;
    HWND window_ = nullptr;
    TBitmap* savedImage_ = nullptr;
    TBitmap* alphaBmp_ = nullptr;
    bool minimized_ = false;
    int stepCount_ = 1;
};
