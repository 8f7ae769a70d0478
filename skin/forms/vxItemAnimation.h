#pragma once
// The fade of a title-bar item's hot and pressed looks: the look lies on a
// small layered window over the item in the title (the look form), whose
// opacity rises step by step on a 12 ms timer while the frame shows the
// item in its normal look; back to normal it fades out and the window goes.
// Moving to or from the pressed look keeps the former look's window until
// the new one is shown (the old look form). The animation belongs to the
// item's form; the item points at it while it lives.
#include "classlib/controls/ExtCtrls.h"

class TBitmap;
class TCustomForm;
class TvxTitleBarItem;

class TvxItemAnimation : public TTimer {
    XMLT_CLASS(TvxItemAnimation, TTimer)

    explicit TvxItemAnimation(TComponent* owner);
    ~TvxItemAnimation() override;

    // max(255 div StepCount, 0).
    int StepAlpha() const;
    // A new look: shown at once for the first step, then faded in (any
    // look but normal) or out (normal) on the timer.
    void StartLook(int look, bool fadeIn);
    // Where the item lies on the screen.
    TRect ItemScreenRect() const;
    // Shows the look at the alpha (the window and its picture made first).
    void ShowAlpha(int alpha);
    void FreeLookForm();
    void FreeOldLookForm();
    void FreeLookImage();

    // The window showing the title when not the form's own (the border
    // window); the look form lies right above it. Cleared when it is freed.
    void SetHostForm(TCustomForm* form);

    HWND Window = nullptr; // the form's window
    TCustomForm* HostForm = nullptr;
    TvxTitleBarItem* Item = nullptr;
    int Step = 0;
    int StepCount = 0;
    int TargetLook = -1;
    bool FadingIn = false;
    HWND LookForm = nullptr;
    HWND OldLookForm = nullptr;
    TBitmap* LookImage = nullptr; // owned
    Byte ShownAlpha = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Tick(TObject* sender);
    void CheckMouseLeave();
    void PrepareImage();
    void CreateLookForm();
    HWND HostWindow() const;
};
