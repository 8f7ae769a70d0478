#include "sTitleButtonAnim.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/controls/Forms.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "sSkinProvider.h"

namespace {

const char* const kLookClass = "TsTitleButtonLook";

HWND CreateLookWindow(bool topmost) { return CreateAnimationWindow(kLookClass, TRect{0, 0, 1, 1}, topmost); }

// A skin provider's form as the host of its caption buttons' fades.
class TProviderHost : public TvxButtonAnimHost {
public:
    explicit TProviderHost(TsSkinProvider* provider) : provider_(provider) {}
    HWND AnimHostWindow() const override
    {
        return provider_->Form()->HandleAllocated() ? provider_->Form()->Handle() : nullptr;
    }
    TPoint AnimHostOrigin() const override { return provider_->WindowOrigin(); }
    TBitmap* AnimHostCache() const override { return provider_->Cache(); }
    TsSkinManager* AnimHostManager() const override { return provider_->ProviderManager(); }

private:
    TsSkinProvider* provider_;
};

} // namespace

TvxSBAnimation::TvxSBAnimation(TComponent* owner) : TTimer(owner)
{
    SetEnabled(false);
    SetInterval(12);
    OnTimer = TNotifyEvent(this, &TvxSBAnimation::Tick);
}

TvxSBAnimation::~TvxSBAnimation()
{
    SetEnabled(false);
    FreeWindowAndImage();
    if (button_ && button_->Anim == this)
        button_->Anim = nullptr;
    delete providerHost_;
}

void TvxSBAnimation::Start(TsSkinProvider* provider, TvxFrameButton* button, int steps)
{
    delete providerHost_;
    providerHost_ = new TProviderHost(provider);
    Start(providerHost_, button, steps);
}

void TvxSBAnimation::Start(TvxButtonAnimHost* host, TvxFrameButton* button, int steps)
{
    host_ = host;
    button_ = button;
    button->Anim = this;
    stepCount_ = steps;
    SetState(button->State, true);
}

int TvxSBAnimation::StepAlpha() const { return stepCount_ > 0 ? std::max(255 / stepCount_, 0) : 0; }

void TvxSBAnimation::SetState(int state, bool fadeIn)
{
    if (state == shownState_)
        return;
    shownState_ = state;
    if (state != 0) {
        if (state == 2)
            FreeWindowAndImage(); // the pressed look is drawn anew
        step_ = 1;
        fadingIn_ = fadeIn;
        ShowFrame(std::min(StepAlpha(), 255));
        step_ = 2;
    } else {
        fadingIn_ = false;
        --step_;
        ShowFrame(std::min(StepAlpha() * std::max(step_, 0), 255));
    }
    if (stepCount_ > 1)
        SetEnabled(true);
}

void TvxSBAnimation::Tick(TObject*)
{
    if (!Enabled())
        return;
    if (fadingIn_) {
        if (step_ >= stepCount_) {
            CheckMouseLeave();
            if (stepCount_ != -1) {
                stepCount_ = -1;
                ShowFrame(255);
            }
        } else {
            ShowFrame(std::clamp(StepAlpha() * step_, 0, 255));
            ++step_;
        }
    } else if (step_ <= 0) {
        shownState_ = -1;
        SetEnabled(false);
        FreeWindowAndImage();
    } else {
        ShowFrame(std::clamp(StepAlpha() * step_, 0, 255));
        --step_;
    }
}

void TvxSBAnimation::CheckMouseLeave()
{
    POINT p{};
    GetCursorPos(&p);
    if (!ScreenRect().Contains(TPoint{p.x, p.y})) {
        SetEnabled(false);
        if (const HWND wnd = host_ ? host_->AnimHostWindow() : nullptr)
            SendMessageA(wnd, WM_MOUSELEAVE, 0, 0);
    }
}

TRect TvxSBAnimation::ScreenRect() const
{
    const TPoint origin = host_->AnimHostOrigin();
    const TRect& r = button_->Rect;
    return TRect{origin.X + r.Left, origin.Y + r.Top, origin.X + r.Right, origin.Y + r.Bottom};
}

void TvxSBAnimation::PrepareImage()
{
    if (shownState_ == 0 && image_)
        return;
    TsSkinManager* m = host_->AnimHostManager();
    TBitmap* cache = host_->AnimHostCache();
    const TRect& r = button_->Rect;
    if (!m || !cache || r.IsEmpty())
        return;
    if (!image_)
        image_ = CreateBitmap32(r.Width(), r.Height());
    // The button's look for its state over the title behind it.
    BitBlt(image_->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
    if (m->IsValidImgIndex(button_->ImageIndex))
        DrawMaskGlyph(image_, TPoint{0, 0}, std::max(0, shownState_), MakeBackdrop(cache, r.Left, r.Top),
                      m->Masks[static_cast<std::size_t>(button_->ImageIndex)], 1);
    GdiFlush();
    SetRectAlpha(image_, TRect{0, 0, image_->Width(), image_->Height()}, 255, false);
}

void TvxSBAnimation::ShowFrame(int alpha)
{
    const HWND owner = host_ ? host_->AnimHostWindow() : nullptr;
    if (!owner || !button_)
        return;
    PrepareImage();
    const bool topmost = (GetWindowLongPtrA(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (!window_)
        window_ = CreateLookWindow(topmost);
    if (!window_ || !image_)
        return;
    const TRect r = ScreenRect();
    HWND after = topmost ? HWND_TOPMOST : GetWindow(owner, GW_HWNDPREV);
    SetWindowPos(window_, after ? after : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    const TPoint at{r.Left, r.Top};
    shownAlpha_ = static_cast<Byte>(std::clamp(alpha, 0, 255));
    UpdateLayeredImage(window_, image_, shownAlpha_, &at);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void TvxSBAnimation::FreeWindowAndImage()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
    delete image_;
    image_ = nullptr;
}
