#include "sTitleButtonAnim.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include "classlib/controls/Forms.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "sSkinProvider.h"
#include "sTitleButtons.h"
#include "vxBorderForm.h"

namespace {

const char* const kLookClass = "TsTitleButtonLook";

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
    TsTitleButton* AnimHostUserButton(int hitCode) const override { return provider_->UserButtonByHit(hitCode); }
    bool AnimHostHasBorderWindow() const override { return provider_->BorderForm() != nullptr; }
    HWND AnimHostTitleWindow() const override { return TitleWindowOf(provider_->BorderForm(), AnimHostWindow()); }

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
        // Fading out goes down from where the fade in had come, one step
        // below it, not from a single step's alpha: a button left half way
        // through its fade in would otherwise dip to that and come back.
        fadingIn_ = false;
        --step_;
        ShowFrame(std::min(StepAlpha() * std::max(step_, 0), 255));
    }
    if (stepCount_ > 1)
        SetEnabled(true);
}

void TvxSBAnimation::ChangeState(int state, int steps)
{
    const bool finished = stepCount_ == -1;
    stepCount_ = steps;
    if (state == shownState_)
        return;
    shownState_ = state;
    if (state == 2) {
        FreeWindowAndImage(); // the pressed look is drawn anew
        fadingIn_ = true;
        step_ = stepCount_;
        ShowFrame(std::min(StepAlpha() * std::max(step_, 1), 255));
    } else if (state == 0) {
        // From the top of a finished fade in the next tick shows the step
        // below full; an unfinished one goes down from the step last shown.
        if (fadingIn_ && !finished)
            --step_;
        fadingIn_ = false;
    } else {
        // Up from the step last shown by the fade out.
        if (!fadingIn_)
            ++step_;
        step_ = std::clamp(step_, 1, std::max(stepCount_, 1));
        fadingIn_ = true;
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

int TvxSBAnimation::GlowMargin() const
{
    TsSkinManager* m = host_ ? host_->AnimHostManager() : nullptr;
    if (!m || !m->SkinData || !m->Effects() || !m->Effects()->GetAllowGlowing() || shownState_ != 1 || !button_)
        return 0;
    switch (button_->HitCode) {
    case HTMINBUTTON: return m->SkinData->MinGlowMargin;
    case HTMAXBUTTON: return m->SkinData->MaxGlowMargin;
    case HTCLOSE: return m->SkinData->CloseGlowMargin;
    default: return 0;
    }
}

// The skin's glow picture of the button's image: its name with "GLOW" and
// the first frame's "0", looked up without parent sections.
Integer TvxSBAnimation::GlowMaskIndex() const
{
    TsSkinManager* m = host_ ? host_->AnimHostManager() : nullptr;
    if (!m || GlowMargin() == 0 || !m->IsValidImgIndex(button_->ImageIndex))
        return -1;
    const Integer glow =
        m->FindMask("GLOBALINFO", m->Masks[static_cast<std::size_t>(button_->ImageIndex)].PropertyName + "GLOW0");
    return m->IsValidImgIndex(glow) ? glow : -1;
}

TRect TvxSBAnimation::GlowRect() const
{
    const TRect r = ScreenRect();
    const Integer glow = GlowMaskIndex();
    if (glow < 0)
        return r;
    TsSkinManager* m = host_->AnimHostManager();
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(glow)];
    const int margin = GlowMargin();
    return TRect{r.Left - margin, r.Top - margin, r.Left - margin + MaskFrameWidth(mask),
                 r.Top - margin + MaskStateHeight(mask)};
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
    const TRect g = GlowRect();
    const Integer glow = GlowMaskIndex();
    if (!image_)
        image_ = CreateBitmap32(g.Width(), g.Height());
    const TRect whole{0, 0, image_->Width(), image_->Height()};
    if (glow >= 0) {
        // The glow picture as the skin has it (the image has its size).
        FillRect32(image_, whole, 0, 0);
        PaintMaskRect(image_, whole, false, m, false, 0, m->Masks[static_cast<std::size_t>(glow)], EmptyBackdrop);
        return;
    }
    // The button's look for its state alone, over a clear image: where the
    // skin's image leaves the button's place clear, the frame's own picture
    // of the button (in its normal state) shows through the window.
    FillRect32(image_, whole, 0, 0);
    SetRectAlpha(image_, whole, 0, false);
    const bool valid = m->IsValidImgIndex(button_->ImageIndex);
    if (valid)
        DrawMaskGlyph(image_, TPoint{0, 0}, std::max(0, shownState_), MakeBackdrop(cache, r.Left, r.Top),
                      m->Masks[static_cast<std::size_t>(button_->ImageIndex)], 1);
    // An image without a mask layer leaves its key colour where the title
    // lies behind it; a plain frame (whose cache keeps no alpha) shows that
    // colour opaque, the border window's frame lets it through.
    if (!host_->AnimHostHasBorderWindow() &&
        (!valid || m->Masks[static_cast<std::size_t>(button_->ImageIndex)].MaskType == 0)) {
        GdiFlush();
        for (int y = 0; y < image_->Height(); ++y) {
            auto* row = static_cast<Cardinal*>(image_->ScanLine(y));
            for (int x = 0; x < image_->Width(); ++x)
                if (row[x] == KeyPixel)
                    row[x] |= 0xFF000000u;
        }
    }
    // A program button's glyph, centred, a pixel right and down while
    // pressed: by its own alpha, or without its bottom-left pixel's colour.
    if (TsTitleButton* user = host_->AnimHostUserButton(button_->HitCode); user && !user->Glyph()->Empty()) {
        TBitmap* glyph = user->Glyph();
        const int shift = shownState_ == 2 ? 1 : 0;
        const int x = (image_->Width() - glyph->Width()) / 2 + shift, y = (image_->Height() - glyph->Height()) / 2 + shift;
        if (glyph->PixelFormat() == pf32bit)
            BlendByAlpha(TRect{x, y, x + glyph->Width(), y + glyph->Height()}, TRect{0, 0, glyph->Width(), glyph->Height()},
                         image_, glyph, MakeBackdrop(image_, 0, 0), false);
        else
            CopyOpaqueExceptKey(image_, glyph, x, y,
                                static_cast<TColor>(GetPixel(glyph->Canvas()->Handle(), 0, glyph->Height() - 1)));
    }
    GdiFlush();
}

void TvxSBAnimation::CreateGlowWindow()
{
    const HWND title = host_ ? host_->AnimHostTitleWindow() : nullptr;
    if (window_ || !title)
        return;
    const bool topmost = (GetWindowLongPtrA(title, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // A bare layered window rather than a form: it is only drawn through
    // UpdateLayeredWindow and takes no input, and being no form it never
    // joins the screen's form list nor meets the window-creation hook (a
    // form would be kept from that hook only by its Tag -98).
    window_ = CreateAnimationWindow(kLookClass, TRect{0, 0, 1, 1}, topmost);
}

void TvxSBAnimation::ShowFrame(int alpha)
{
    const HWND owner = host_ ? host_->AnimHostWindow() : nullptr;
    if (!owner || !button_)
        return;
    PrepareImage();
    CreateGlowWindow();
    if (!window_ || !image_)
        return;
    TRect r = GlowRect();
    // An image made for another state keeps its centre.
    if (r.Width() != image_->Width()) {
        const int dx = (image_->Width() - r.Width()) / 2, dy = (image_->Height() - r.Height()) / 2;
        r = TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
    }
    const HWND title = host_->AnimHostTitleWindow();
    const bool topmost = (GetWindowLongPtrA(title, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    HWND after = topmost ? HWND_TOPMOST : GetWindow(title, GW_HWNDPREV);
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
