#pragma once
// Show and hide animations of whole windows, shared by skinned forms and
// skinned system dialogs, and the skin-change cross-fade where the system
// has no layered windows.
//
// A hide is handed to the one hide timer of the program (HideTimer, made on
// first use, owned by the Application): it takes over the window the
// picture lies on and the picture, and fades (and with atAero shrinks) it
// on 12 ms window-timer ticks after the call returns, so a form or dialog
// freed meanwhile does not cut its fade short. A new hide frees the
// earlier one's window at once. While the Application terminates (no
// more timer messages come) the hide runs inside the call.
//
// A dialog's show fades its picture (frame and printed children) in on a
// cover window, in steps of 12 ms inside the call, before the system shows
// the dialog itself. FormAnimationRunning (sVclUtils.h) is set while any of
// these calls runs.
//
// Step arithmetic: StepCount = Time div 12 (none below 12 ms); a dialog's
// show raises the alpha by Target / (StepCount + 1) a step, a hide lowers
// it by Start / StepCount, never below 0; atAero shows grow the picture
// from 75 % of its size, centred, by an eighth of the size over the steps,
// hides shrink it to 75 %.
#include <functional>

#include "classlib/controls/Controls.h"
#include "skin/engine/sConst.h"
#include "skin/engine/vxThdTimer.h"

class TBitmap;
class TCustomForm;
class TvxDialogWnd;

// The fade of a hidden window's last picture (see above).
class TvxHideTimer : public TvxThreadedTimer {
    XMLT_CLASS(TvxHideTimer, TvxThreadedTimer)

    explicit TvxHideTimer(TComponent* owner);
    ~TvxHideTimer() override;

    // The next frame, or the end: window, picture and work bitmap freed and
    // the timer silenced. Public so that a test can step a fade.
    void Step(TObject* sender = nullptr);
    // Ends the running fade at once: its window and pictures go.
    void Finish();
    bool Running() const { return window_ != nullptr; }

    HWND Window() const { return window_; }
    // The window whose picture fades (none when not known).
    HWND Source() const { return source_; }
    TBitmap* Image() const { return image_; }
    // The frame last shown.
    TBitmap* WorkBitmap() const { return work_; }
    int StepIndex() const { return stepIndex_; }
    int StepCount() const { return stepCount_; }
    double CurrentAlpha() const { return alpha_; }

private:
    friend void RunHideAnimation(HWND window, TBitmap* image, Word time, TvxAnimType mode, Byte startAlpha,
                                 HWND source);
    void FreeWindow();
    void FreePictures();

    TBitmap* image_ = nullptr; // owned
    TBitmap* work_ = nullptr;  // owned
    HWND window_ = nullptr;    // owned
    HWND source_ = nullptr;
    TvxAnimType mode_ = atFading;
    Byte startAlpha_ = 255;
    int stepCount_ = 0;
    int stepIndex_ = 0;
    TSize size_;
    double alpha_ = 0, alphaStep_ = 0;
    double dx_ = 0, dy_ = 0, left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// The program's hide timer; none before the first hide.
extern TvxHideTimer* HideTimer;
// Whether a hide fade runs now, and stopping it (the whole fade, or only
// when it is the picture of the given window).
bool HideAnimationRunning();
void StopHideAnimation(HWND source = nullptr);

// Takes over window and image and fades them out (see above).
void RunHideAnimation(HWND window, TBitmap* image, Word time, TvxAnimType mode, Byte startAlpha,
                      HWND source = nullptr);

// A frame of a zooming animation: the picture stretched into the rectangle
// (nearest pixels, alpha kept), transparent around it when cleared first.
void DrawZoomFrame(TBitmap* work, TBitmap* image, double left, double top, double right, double bottom,
                   bool clear = true);

// Where a cover of the window goes in z-order: right above it (behind the
// window above it), or topmost when the window is topmost.
HWND CoverInsertAfter(HWND wnd);
// A layered window over the given one, showing its present picture; the
// caller destroys it (or hands it to RunHideAnimation).
HWND CreateCoverForm(HWND wnd);
// Runs a change of the window's layering (which loses what it shows for a
// moment) under a snapshot of the window, so that the change shows nothing.
void ChangeUnderCover(HWND wnd, const std::function<void()>& change);
// Before a show: makes the window layered and all but transparent (true
// when it was not layered yet); off, or without layered windows, takes
// WS_VISIBLE and WS_EX_LAYERED from the styles without a message.
bool ToggleLayeredForShow(HWND wnd, bool on);

// The dialog's picture fades in (and grows with atAero) on a cover before
// the system shows the dialog.
void AnimateDialogShow(TvxDialogWnd* dialog, Word time, Byte target, TvxAnimType mode);
// The hidden dialog's last picture fades out on the hide timer.
void AnimateDialogHide(TvxDialogWnd* dialog);
// The dialog's client into its window image: from the screen (as it shows
// now), or printed from its child windows.
void CaptureDialogImage(TvxDialogWnd* dialog, TBitmap* image, bool fromScreen);
// The dialog's picture for its animations: its frame cache with (asked
// for) its children printed in; opaque, or with an extended border the
// frame over its soft shadow, premultiplied. Nil without a cache; the
// caller owns it.
TBitmap* RenderDialogImage(TvxDialogWnd* dialog, bool withChildren);

// An invisible control over a form during a skin change where the system has
// no layered windows: the old and new looks are blended on it.
class TOutputWindow : public TCustomControl {
    XMLT_CLASS(TOutputWindow, TCustomControl)
    explicit TOutputWindow(TComponent* owner);
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

// The cover and the screen picture under it while a non-layered skin change
// runs; none otherwise.
extern TOutputWindow* AnimCoverWindow;
extern TBitmap* AnimCoverBitmap;
// Keeps what the screen shows under the form and lays the cover over it.
void PrepareOutputCover(TCustomForm* form);
// After a skin change: the form's former look gives way to the new one.
// With layered windows the provider's cross-fade does it; without, the
// cover prepared before the change blends the two in steps.
void AnimateSkinChange(TCustomForm* form, Word time, Byte target, TvxAnimType mode);
