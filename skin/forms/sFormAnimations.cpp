// Whole-form pictures and the form's fades: the show fade (the form itself
// made layered, its opacity rising; zooming, its picture grows on a cover
// while the form stays transparent), the hide fade and the cross-fade after
// a skin change (a layered cover window with the former picture, fading
// out over the form). Steps are 12 ms on a thread timer of the main thread;
// every fade can be stopped at once, which leaves the final state and no
// window behind.
#include <algorithm>
#include <map>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinProvider.h"
#include "sWindowAnimations.h"
#include "vxBorderForm.h"
#include "vxGlow.h"

namespace {

constexpr UINT kStepMs = 12;

std::map<UINT_PTR, TsSkinProvider*>& Running()
{
    static std::map<UINT_PTR, TsSkinProvider*> running;
    return running;
}

const char* const kCoverClass = "TsFormAnimationCover";

void MakeOpaque(TBitmap* bmp)
{
    GdiFlush();
    for (int y = 0; y < bmp->Height(); ++y) {
        auto* row = static_cast<Cardinal*>(bmp->ScanLine(y));
        for (int x = 0; x < bmp->Width(); ++x)
            row[x] |= 0xFF000000;
    }
}

void CALLBACK AnimationTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto it = Running().find(id);
    if (it == Running().end()) {
        KillTimer(nullptr, id);
        return;
    }
    ProviderAnimationTick(it->second);
}

} // namespace

HWND CreateAnimationWindow(const char* className, const TRect& r, bool topmost)
{
    WNDCLASSA wc{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), className, &wc)) {
        wc = WNDCLASSA{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = className;
        RegisterClassA(&wc);
    }
    const DWORD ex = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | (topmost ? WS_EX_TOPMOST : 0);
    return CreateWindowExA(ex, className, "", WS_POPUP, r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()),
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void ProviderAnimationTick(TsSkinProvider* provider)
{
    // Called from a timer: no error may leave it. A step that fails only
    // ends the animation (the form is then drawn as it is, without the
    // effect), which is all the user would want of a failed fade.
    try {
        provider->AnimationStep();
    } catch (...) {
        try {
            provider->StopAnimation();
        } catch (...) {
        }
    }
}

TBitmap* TsSkinProvider::RenderFormImage()
{
    if (!form_->HandleAllocated())
        return nullptr;
    RECT r{};
    GetWindowRect(form_->Handle(), &r);
    std::unique_ptr<TBitmap> image(CreateBitmap32(std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top)));
    if (image->Width() == 0 || image->Height() == 0)
        return image.release();
    // The whole window as it paints itself, whatever its caption's height.
    if (Skinned()) {
        skinData_->BackgroundChanged = true;
        RenderFormFrame();
    }
    SendMessageA(form_->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(image->Canvas()->Handle()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    MakeOpaque(image.get());
    return image.release();
}

TBitmap* TsSkinProvider::RenderAnimationImage()
{
    if (borderForm_ && form_->HandleAllocated() && Skinned())
        if (TBitmap* whole = borderForm_->RenderWholeImage())
            return whole;
    return RenderFormImage();
}

TRect TsSkinProvider::AnimationBounds(const TBitmap* image) const
{
    RECT r{};
    if (form_->HandleAllocated())
        GetWindowRect(form_->Handle(), &r);
    if (!borderForm_)
        return TRect{r.left, r.top, r.right, r.bottom};
    // The border window's place: the form's less the shadow and the extras
    // of the wider frame and taller title.
    const int x = r.left - borderForm_->OffsetX(), y = r.top - borderForm_->OffsetY();
    if (image)
        return TRect{x, y, x + image->Width(), y + image->Height()};
    RECT l{};
    if (const HWND layered = borderForm_->Handle(); layered && GetWindowRect(layered, &l))
        return TRect{x, y, x + l.right - l.left, y + l.bottom - l.top};
    const TRect s = borderForm_->ShadowMargins();
    return TRect{x, y, x + FullWidth() + s.Left + s.Right, y + FullHeight() + s.Top + s.Bottom};
}

void TsSkinProvider::EndBorderFade()
{
    if (borderFadeAlpha_ < 0)
        return;
    borderFadeAlpha_ = -1;
    if (borderForm_ && !FormDestroying())
        borderForm_->RepaintBorderWindow(true, 255);
}

// The form itself fades in on a window timer, so nothing waits on the show:
// a running show is the timer (ShowAnimRunning), and FormAnimationRunning
// stays clear so the form keeps painting under its own fade.
bool TsSkinProvider::AnimateFormShow(Word time, Byte alpha, TvxAnimType mode)
{
    // A fade still running ends without bringing the frame back at full
    // opacity: the border window waits, transparent, for this one.
    const int waiting = borderFadeAlpha_;
    borderFadeAlpha_ = -1;
    StopAnimation();
    borderFadeAlpha_ = waiting;
    if (!form_->HandleAllocated() || !LayeredWindowsAvailable()) {
        EndBorderFade();
        return false;
    }
    const HWND wnd = form_->Handle();
    if (!Cache() && Skinned())
        RenderFormFrame();
    const LONG_PTR ex = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
    if (!Cache() || time < kStepMs) {
        // No picture to fade in: the form simply stands there, whole.
        if (stateBits_ & 0x1000000) {
            SetWindowLongPtrA(wnd, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
            stateBits_ &= ~0x1000000u;
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        } else if (ex & WS_EX_LAYERED) {
            SetLayeredWindowAttributes(wnd, 0, alpha, LWA_ALPHA);
        }
        EndBorderFade();
        return false;
    }
    // The wider frame fades in with the form (in a zoom it is in the
    // picture and its window stays transparent meanwhile).
    if (borderForm_) {
        borderFadeAlpha_ = 0;
        borderForm_->RepaintBorderWindow(true, 0);
    }
    if (!(ex & WS_EX_LAYERED)) {
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        stateBits_ |= 0x1000000; // made layered for the fade only
    }
    SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
    if (mode == atAero) {
        // The form stays transparent; its picture grows on a cover above it.
        std::unique_ptr<TBitmap> image(RenderAnimationImage());
        if (image && image->Width() > 0 && image->Height() > 0 &&
            (animCover_ = CreateFormCover(AnimationBounds(image.get())))) {
            animImage_ = image.release();
            if (!StartFade(true, time, alpha, atAero))
                return false;
            ShowZoomFrame(0);
            ShowWindow(animCover_, SW_SHOWNOACTIVATE);
            return true;
        }
    }
    return StartFade(true, time, alpha);
}

// A cover over the form lies right above it, not over the other windows
// that overlap it (topmost only for a topmost form).
HWND TsSkinProvider::CreateFormCover(const TRect& r)
{
    const HWND wnd = form_->Handle();
    const HWND after = CoverInsertAfter(wnd);
    const HWND cover = CreateAnimationWindow(kCoverClass, r, after == HWND_TOPMOST);
    if (cover && after != HWND_TOPMOST)
        SetWindowPos(cover, after, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOREDRAW | SWP_NOSENDCHANGING);
    return cover;
}

bool TsSkinProvider::StartFade(bool showing, Word time, Byte alpha, TvxAnimType mode)
{
    animShowing_ = showing;
    animMode_ = mode;
    delete animWork_;
    animWork_ = nullptr;
    if (mode == atAero && animImage_)
        animWork_ = CreateBitmap32(animImage_->Width(), animImage_->Height());
    animAlpha_ = alpha;
    animStep_ = 0;
    animSteps_ = std::max(1, time / static_cast<int>(kStepMs)); // never a division by zero steps
    animTimer_ = SetTimer(nullptr, 0, kStepMs, &AnimationTimer);
    if (!animTimer_) {
        FinishAnimation(showing);
        return false;
    }
    Running()[animTimer_] = this;
    return true;
}

bool TsSkinProvider::AnimateFormHide(Word time, TvxAnimType mode)
{
    // No halo may stay behind on the screen, the controls' neither.
    ReleaseGlows();
    ClearGlowEffects(true);
    StopAnimation();
    if (!form_->HandleAllocated() || !LayeredWindowsAvailable() || time < kStepMs ||
        form_->FormStyle() == fsMDIChild)
        return false;
    // With an extended border the wider frame and its shadow fade too, in
    // the picture on a window of the hide's own (the border window goes
    // with its form, which may be freed during the fade). The
    // picture is rendered now, from the form as it is at its hide: one
    // prepared earlier (at WM_CLOSE, which the form may still refuse) could
    // show an older look, so no prepared cover is taken.
    std::unique_ptr<TBitmap> image(RenderAnimationImage());
    if (!image || image->Width() == 0)
        return false;
    const HWND cover = CreateAnimationWindow(kCoverClass, AnimationBounds(image.get()));
    if (!cover)
        return false;
    // The program's hide timer takes the cover and the picture over: the
    // fade goes on when the form is freed meanwhile.
    FormAnimationRunning = true;
    RunHideAnimation(cover, image.release(), time, mode, 255, form_->Handle());
    FormAnimationRunning = false;
    return true;
}

bool TsSkinProvider::AnimationRunning() const
{
    return animTimer_ != 0 ||
           (HideTimer && HideTimer->Running() && form_ && form_->HandleAllocated() && HideTimer->Source() == form_->Handle());
}

void TsSkinProvider::ShowZoomFrame(Byte alpha)
{
    // Step k of n: the picture's edges lie (n - k) / n of an eighth of its
    // size inside the cover when showing, k / n of it when hiding.
    const int w = animImage_->Width(), h = animImage_->Height();
    const int k = std::min(animStep_, animSteps_);
    const int inset = animShowing_ ? animSteps_ - k : k;
    const int dx = w * inset / (8 * animSteps_), dy = h * inset / (8 * animSteps_);
    DrawZoomFrame(animWork_, animImage_, dx, dy, w - dx, h - dy);
    UpdateLayeredImage(animCover_, animWork_, alpha, nullptr);
}

void TsSkinProvider::AnimationStep()
{
    ++animStep_;
    const int remaining = std::max(0, animSteps_ - animStep_);
    if (animShowing_) {
        const int alpha = animAlpha_ * std::min(animStep_, animSteps_) / animSteps_;
        if (animWork_ && animCover_) {
            ShowZoomFrame(static_cast<Byte>(alpha));
        } else if (form_->HandleAllocated()) {
            SetLayeredWindowAttributes(form_->Handle(), 0, static_cast<BYTE>(alpha), LWA_ALPHA);
            if (borderForm_ && borderFadeAlpha_ >= 0) {
                borderFadeAlpha_ = alpha;
                borderForm_->ShowImage(static_cast<Byte>(alpha));
            }
        }
    } else if (animWork_ && animCover_) {
        ShowZoomFrame(static_cast<Byte>(animAlpha_ * remaining / animSteps_));
    } else if (animCover_ && animImage_) {
        UpdateLayeredImage(animCover_, animImage_, static_cast<Byte>(animAlpha_ * remaining / animSteps_), nullptr);
    }
    // The last step shows the target on the form's own window, which keeps
    // it: no frame is held at the end.
    if (animStep_ >= animSteps_)
        FinishAnimation(animShowing_);
}

void TsSkinProvider::StopTimer()
{
    if (!animTimer_)
        return;
    KillTimer(nullptr, animTimer_);
    Running().erase(animTimer_);
    animTimer_ = 0;
}

void TsSkinProvider::FreeCoverWindow()
{
    if (animCover_) {
        DestroyWindow(animCover_);
        animCover_ = nullptr;
    }
}

void TsSkinProvider::FinishAnimation(bool showing)
{
    StopTimer();
    if (animCover_) {
        DestroyWindow(animCover_);
        animCover_ = nullptr;
    }
    delete animImage_;
    animImage_ = nullptr;
    delete animWork_;
    animWork_ = nullptr;
    if (showing && form_ && form_->HandleAllocated()) {
        const HWND wnd = form_->Handle();
        if (stateBits_ & 0x1000000) {
            SetWindowLongPtrA(wnd, GWL_EXSTYLE, GetWindowLongPtrA(wnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
            stateBits_ &= ~0x1000000u;
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        } else {
            SetLayeredWindowAttributes(wnd, 0, animAlpha_, LWA_ALPHA);
        }
    }
    EndBorderFade();
    animShowing_ = false;
    // Only a show is told. The fade that ends here otherwise is a skin
    // change's former look going (a hide runs on the hide timer): the form
    // was never hidden, and a handler that frees or hides things on
    // aeHiding must not act on it.
    if (showing && OnAfterAnimation && !FormDestroying())
        OnAfterAnimation(aeShowing);
}

void TsSkinProvider::StopAnimation()
{
    if (form_ && form_->HandleAllocated())
        StopHideAnimation(form_->Handle());
    if (animTimer_ || animCover_ || animImage_ || animWork_)
        FinishAnimation(animShowing_);
}

// ---- The skin-change cross-fade -------------------------------------------------

void TsSkinProvider::RenderCover()
{
    delete animImage_;
    animImage_ = RenderAnimationImage();
    animCoverRect_ = AnimationBounds(animImage_);
}

void TsSkinProvider::SetAnimating(bool value)
{
    // A skin change begins: the form's present look is kept for the
    // cross-fade (without layered windows, what the screen shows under it,
    // on a cover); one that ends without a fade drops it.
    if (value && !animating_ && form_->HandleAllocated() && IsWindowVisible(form_->Handle()) && Skinned()) {
        if (LayeredWindowsAvailable()) {
            RenderCover();
        } else {
            // The shared slots make the cover; this form keeps it, so that
            // the next frozen form gets a cover and a picture of its own.
            TOutputWindow* sharedCover = AnimCoverWindow;
            TBitmap* sharedPicture = AnimCoverBitmap;
            AnimCoverWindow = nullptr;
            AnimCoverBitmap = nullptr;
            FreeOutputCover();
            PrepareOutputCover(form_);
            outputCover_ = AnimCoverWindow;
            outputPicture_ = AnimCoverBitmap;
            AnimCoverWindow = sharedCover;
            AnimCoverBitmap = sharedPicture;
            if (outputCover_)
                outputCover_->FreeNotification(this);
        }
    }
    if (!value && !animTimer_ && !animCover_) {
        delete animImage_;
        animImage_ = nullptr;
        FreeOutputCover();
    }
    animating_ = value;
}

void TsSkinProvider::FreeOutputCover()
{
    if (outputCover_) {
        outputCover_->RemoveFreeNotification(this);
        FreeAndNil(outputCover_);
    }
    delete outputPicture_;
    outputPicture_ = nullptr;
}

bool TsSkinProvider::ShowAnimationWanted() const
{
    TsSkinManager* m = Manager();
    // The form the skin editor previews in shows at once, and so does one
    // whose frame or client the system paints.
    return allowAnimation_ && drawNonClientArea_ && drawClientArea_ && m && m->AnimEffects()->FormShow()->Active() &&
           m->AnimEffects()->FormShow()->Time() >= kStepMs && !form_->Parent() && LayeredWindowsAvailable() &&
           !(form_->HandleAllocated() && form_->Handle() == PreviewFormHandle);
}

bool TsSkinProvider::HideAnimationWanted() const
{
    TsSkinManager* m = Manager();
    // A form whose frame the system paints hides at once.
    return allowAnimation_ && drawNonClientArea_ && m && m->AnimEffects()->FormHide()->Active() &&
           m->AnimEffects()->FormHide()->Time() >= kStepMs && !form_->Parent() && LayeredWindowsAvailable() &&
           form_->HandleAllocated() && IsWindowVisible(form_->Handle()) && !IsIconic(form_->Handle());
}

void TsSkinProvider::ShowCover(Byte alpha)
{
    if (!animImage_ || !form_->HandleAllocated())
        return;
    // Where the former look was taken, whatever the new skin's frame.
    const TRect& r = animCoverRect_;
    if (!animCover_)
        animCover_ = CreateFormCover(r);
    const TPoint at{r.Left, r.Top};
    UpdateLayeredImage(animCover_, animImage_, alpha, &at);
    ShowWindow(animCover_, SW_SHOWNOACTIVATE);
}

void TsSkinProvider::AnimateShow(Word time, Byte blendValue, TvxAnimType mode)
{
    // The former look lies over the form on a cover and fades out (zoomed
    // away in atAero) as the form paints itself in the new skin; without
    // layered windows this form's prepared cover blends the two looks.
    if (!LayeredWindowsAvailable()) {
        if (outputCover_ && !AnimCoverWindow) {
            outputCover_->RemoveFreeNotification(this);
            AnimCoverWindow = outputCover_;
            AnimCoverBitmap = outputPicture_;
            outputCover_ = nullptr;
            outputPicture_ = nullptr;
        }
        AnimateSkinChange(form_, time, blendValue ? blendValue : 255, mode);
        return;
    }
    if (!animImage_ || time < kStepMs || !form_->HandleAllocated()) {
        StopAnimation();
        return;
    }
    StopTimer();
    ShowCover(255);
    StartFade(false, time, blendValue ? blendValue : 255, mode);
}

bool TsSkinProvider::AllowsHideAnimation() const { return allowAnimation_ && !noAnim_ && Skinned(); }

void TsSkinProvider::AnimateHide()
{
    // The last hide of the run: nothing animates after it, and the form
    // paints no more (its owner marked it hidden).
    noAnim_ = true;
    stateBits_ |= StateHidden;
    if (borderForm_ && borderForm_->LayeredForm() && borderForm_->LayeredForm()->HandleAllocated())
        if (HRGN region = borderForm_->BuildWindowRegion())
            if (!SetWindowRgn(borderForm_->LayeredForm()->Handle(), region, FALSE))
                DeleteObject(region);
    const HWND wnd = form_->Handle();
    // The form goes see-through before the cover with its picture shows, so
    // neither flashes over the other.
    ToggleLayeredForShow(wnd, true);
    form_->Update();
    // A hide of another window still fading keeps its own timer: this one
    // gets a new one (the old one stays the Application's to free).
    HideTimer = nullptr;
    // At the end of the run no message loop turns the timer: the fade runs
    // here, in its 12 ms steps.
    TsSkinManager* m = Manager();
    const Word time = m ? m->AnimEffects()->FormHide()->Time() : 0;
    if (!AnimateFormHide(time, m ? m->AnimEffects()->FormHide()->Mode() : atFading))
        return;
    ShowWindow(wnd, SW_HIDE);
    while (HideTimer && HideTimer->Running() && HideTimer->Source() == wnd) {
        Sleep(kStepMs);
        HideTimer->Step();
    }
}

void TsSkinProvider::ReleaseBorderWindow()
{
    if (!borderForm_ || !borderForm_->Handle())
        return;
    borderForm_->Released = true;
    borderForm_->FreeLayeredWindow();
}

void TsSkinProvider::ClearBorderReleased()
{
    if (borderForm_)
        borderForm_->Released = false;
}

void TsSkinProvider::DropFrameCache()
{
    if (TBitmap* cache = skinData_->CacheBitmap)
        cache->SetSize(0, 0);
    skinData_->BackgroundChanged = true;
}
