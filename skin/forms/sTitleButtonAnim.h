#pragma once
// The fade of a caption button of a skinned form: when the button becomes
// hot, pressed or normal again, its look for the new state lies on a small
// layered window over the title, whose opacity rises (or falls) step by
// step on a 12 ms timer. The form's frame meanwhile shows the button in its
// normal state. A fade-out ends with no window and no image; the next
// state change makes them again. The provider (or a skinned dialog) owns
// one per button (the button record's Anim) and frees them all when the
// frame changes.
#include "classlib/controls/ExtCtrls.h"

class TBitmap;
class TsSkinManager;
class TsSkinProvider;
class TsTitleButton;
struct TvxFrameButton;

// What a fade needs of the window whose title shows the button.
class TvxButtonAnimHost {
public:
    virtual ~TvxButtonAnimHost() = default;
    virtual HWND AnimHostWindow() const = 0;
    // The screen point of the frame cache's top-left corner.
    virtual TPoint AnimHostOrigin() const = 0;
    virtual TBitmap* AnimHostCache() const = 0;
    virtual TsSkinManager* AnimHostManager() const = 0;
    // The program's title button behind a hit code (1000 + index), whose
    // glyph the fade draws over the skin's button; none for the others.
    virtual TsTitleButton* AnimHostUserButton(int) const { return nullptr; }
    // Whether the title lies on a border window of extended borders.
    virtual bool AnimHostHasBorderWindow() const { return false; }
    // The window the title is shown on (the border window's, with one): the
    // fade window goes right above it and is topmost when it is.
    virtual HWND AnimHostTitleWindow() const { return AnimHostWindow(); }
};

class TvxSBAnimation : public TTimer {
    XMLT_CLASS(TvxSBAnimation, TTimer)

    explicit TvxSBAnimation(TComponent* owner);
    ~TvxSBAnimation() override;

    // Links the button (whose Anim becomes this) and starts its first fade.
    void Start(TsSkinProvider* provider, TvxFrameButton* button, int steps);
    void Start(TvxButtonAnimHost* host, TvxFrameButton* button, int steps);
    // A state change: fade in to hot or pressed (pressed at once), or out.
    void SetState(int state, bool fadeIn);
    void SetStepCount(int steps) { stepCount_ = steps; }
    // A later change of the same button: the steps turn where they are
    // (a button left goes down from the top, one made hot again during its
    // fade out goes back up from there); pressed shows at once.
    void ChangeState(int state, int steps);

    int ShownState() const { return shownState_; }
    int StepCount() const { return stepCount_; }
    // The opacity the window was last shown with.
    Byte ShownAlpha() const { return shownAlpha_; }
    HWND Window() const { return window_; }
    TBitmap* Image() const { return image_; }
    int StepAlpha() const;
    // A hot minimize, maximize or close button glows where the effects allow
    // glowing and the skin has a glow for it: the look window then shows the
    // skin's glow picture, larger than the button by the margin each way.
    int GlowMargin() const;
    // Where the look window lies on the screen.
    TRect GlowRect() const;

private:
    void Tick(TObject* sender);
    void ShowFrame(int alpha);
    void PrepareImage();
    void CreateGlowWindow();
    Integer GlowMaskIndex() const;
    void FreeWindowAndImage();
    void CheckMouseLeave();
    TRect ScreenRect() const;

    TvxButtonAnimHost* host_ = nullptr;
    TvxButtonAnimHost* providerHost_ = nullptr; // owned: a provider seen as a host
    TvxFrameButton* button_ = nullptr;
    int step_ = 0;
    int shownState_ = 0;
    bool fadingIn_ = false;
    int stepCount_ = 0;
    HWND window_ = nullptr;
    TBitmap* image_ = nullptr;
    Byte shownAlpha_ = 0;
};
