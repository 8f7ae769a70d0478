#include "sFormTimers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/controls/Forms.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "sSkinProvider.h"
#include "sWindowAnimations.h"
#include "vxBorderForm.h"

namespace {

constexpr Cardinal kBitMinimize = 0x100;
constexpr Cardinal kBitRestore = 0x400;

const char* const kCopyClass = "TsMinimizeCopy";

HWND CreateCopyWindow(const TRect& r) { return CreateAnimationWindow(kCopyClass, r); }

TRect WindowRectOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return TRect{r.left, r.top, r.right, r.bottom};
}

TPoint CentreOf(const TRect& r) { return TPoint{r.Left + r.Width() / 2, r.Top + r.Height() / 2}; }

void SetLayered(HWND wnd, bool on)
{
    const LONG_PTR ex = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
    const LONG_PTR wanted = on ? ex | WS_EX_LAYERED : ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED);
    if (wanted != ex)
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, wanted);
}

// Reads a value of the shell's process at an address of that process.
template <class T>
bool ReadRemote(HANDLE process, const void* address, T& value)
{
    SIZE_T read = 0;
    return ReadProcessMemory(process, address, &value, sizeof value, &read) && read == sizeof value;
}

// The shell's taskbar (FindTrayWindow): a visible "Shell_TrayWnd" of some size. Wine's
// desktop keeps a hidden, empty one for its notification icons, which is
// no taskbar to aim at.
HWND FindTaskbarWindow()
{
    for (HWND w = FindWindowExA(nullptr, nullptr, "Shell_TrayWnd", nullptr); w;
         w = FindWindowExA(nullptr, w, "Shell_TrayWnd", nullptr))
        if (IsWindowVisible(w) && !WindowRectOf(w).IsEmpty())
            return w;
    return nullptr;
}

} // namespace

Byte BlendMoveStep(Byte target, Word time)
{
    const int distance = 255 - target;
    if (time < 13)
        return static_cast<Byte>(distance);
    // Rounded to nearest, halves to even (the default rounding mode).
    return static_cast<Byte>(std::clamp(std::nearbyint(distance / (time / 12.0)), 0.0, 255.0));
}

TRect FindTaskbarButtonRect()
{
    TRect result;
    HWND tray = FindTaskbarWindow();
    HWND rebar = tray ? FindWindowExA(tray, nullptr, "ReBarWindow32", nullptr) : nullptr;
    HWND tasks = rebar ? FindWindowExA(rebar, nullptr, "MSTaskSwWClass", nullptr) : nullptr;
    HWND toolbar = tasks ? FindWindowExA(tasks, nullptr, "ToolbarWindow32", nullptr) : nullptr;
    if (!toolbar)
        return result;
    const int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
    DWORD pid = 0;
    GetWindowThreadProcessId(toolbar, &pid);
    if (count < 1 || pid == 0)
        return result;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                                 FALSE, pid);
    if (!process)
        return result;
    // One page in the shell's process, where the toolbar writes its answers;
    // a button record is read back in this program's own layout (the shell
    // and this program are both 64-bit), its size and offsets from sizeof.
    static_assert(sizeof(TBBUTTON) <= 4096 && sizeof(RECT) <= 4096);
    void* remote = VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) {
        CloseHandle(process);
        return result;
    }
    const HWND app = Application ? Application->Handle() : nullptr;
    for (int i = 0; i < count; ++i) {
        if (!SendMessageA(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)))
            continue;
        TBBUTTON button{};
        if (!ReadRemote(process, remote, button))
            continue;
        if ((button.fsStyle & (BTNS_SEP | BTNS_GROUP | BTNS_DROPDOWN)) || (button.fsState & TBSTATE_HIDDEN))
            continue;
        HWND owner = nullptr;
        if (!button.dwData || !ReadRemote(process, reinterpret_cast<const void*>(button.dwData), owner) || owner != app)
            continue;
        RECT r{};
        if (SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)) &&
            ReadRemote(process, remote, r)) {
            const TRect bar = WindowRectOf(toolbar);
            result = TRect{r.left + bar.Left, r.top + bar.Top, r.right + bar.Left, r.bottom + bar.Top};
        }
        break;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return result;
}

TRect MinimizeTargetRect(const TPoint& centre)
{
    HWND tray = FindTaskbarWindow();
    TPoint point{0, 0};
    if (tray) {
        if (!DesktopCompositionOn()) {
            const TRect button = FindTaskbarButtonRect();
            if (!button.IsEmpty())
                return button;
        }
        const TRect t = WindowRectOf(tray);
        enum { kLeft, kTop, kRight, kBottom } edge;
        if (t.Top != 0)
            edge = t.Left >= -4 && t.Left <= 0 ? kBottom : kRight;
        else
            edge = t.Left != 0 ? kRight : t.Width() > t.Height() ? kTop : kLeft;
        switch (edge) {
        case kLeft: point = TPoint{t.Right, centre.Y}; break;
        case kTop: point = TPoint{centre.X, t.Bottom}; break;
        case kRight: point = TPoint{t.Left, centre.Y}; break;
        case kBottom: point = TPoint{centre.X, t.Top}; break;
        }
    }
    return TRect{point.X, point.Y, point.X, point.Y};
}

// ---- Blend on moving ------------------------------------------------------------

void TvxMoveTimer::Tick()
{
    if (!Enabled() || !Window || !IsWindow(Window))
        return;
    if (Border && Border->Handle() && Border->Image()) {
        // The border window carries the whole form while it is dragged.
        Border->ShowImage(CurrentAlpha);
    } else {
        SetLayered(Window, true);
        SetLayeredWindowAttributes(Window, 0, CurrentAlpha, LWA_ALPHA);
    }
    // Down to the target, never past it; at least one unit a tick, as a
    // step that rounds to 0 (a blend value near 255 over a long time)
    // would leave the form opaque for the whole drag.
    if (CurrentAlpha > TargetAlpha)
        CurrentAlpha = static_cast<Byte>(std::max<int>(TargetAlpha, CurrentAlpha - std::max<int>(1, Step)));
}

// ---- Minimize and restore ------------------------------------------------------

TvxMinTimer::TvxMinTimer(TComponent* owner, bool autoTick) : TvxThreadedTimer(owner, autoTick)
{
    savedImage_ = CreateBitmap32(0, 0);
    PrepareAnimation();
}

TvxMinTimer::~TvxMinTimer()
{
    DestroyAnimationWindow();
    delete savedImage_;
    delete alphaBmp_;
}

void TvxMinTimer::SetSavedImage(TBitmap* image)
{
    delete savedImage_;
    savedImage_ = image ? image : CreateBitmap32(0, 0);
}

void TvxMinTimer::PrepareAnimation()
{
    SetInterval(kMinimizeStepMs);
    provider_ = dynamic_cast<TsSkinProvider*>(TickOwner());
    // A see-through form shrinks and grows as see-through as it is.
    TCustomForm* form = provider_ ? provider_->Form() : nullptr;
    startAlpha_ = form && form->AlphaBlend() ? form->AlphaBlendValue() : 255;
    TsSkinManager* m = provider_ ? provider_->ProviderManager() : nullptr;
    const int time = m ? m->AnimEffects()->Minimizing()->Time() : 200;
    stepCount_ = std::max(1, time / static_cast<int>(kMinimizeStepMs));
    originAlpha_ = startAlpha_;
    if (!window_ && provider_ && provider_->Form()->HandleAllocated()) {
        window_ = provider_->Form()->Handle();
        currentAlpha_ = startAlpha_;
        alpha_ = startAlpha_;
    }
    if (!window_)
        return;
    if (currentAlpha_ == 0 && IsIconic(window_)) {
        // The next run starts from the taskbar.
        left_ = target_.Left;
        top_ = target_.Top;
        right_ = target_.Right;
        bottom_ = target_.Bottom;
    } else if (currentAlpha_ >= startAlpha_) {
        // With an extended border the picture is the border window's.
        source_ = provider_ ? provider_->AnimationBounds(nullptr) : WindowRectOf(window_);
        sourceCentre_ = CentreOf(source_);
        UpdateDeltas();
        left_ = source_.Left;
        top_ = source_.Top;
        right_ = source_.Right;
        bottom_ = source_.Bottom;
    }
    alphaStep_ = (startAlpha_ - endAlpha_) / static_cast<double>(std::max(1, stepCount_ - 1));
    if (!alphaBmp_)
        alphaBmp_ = CreateBitmap32(0, 0);
    alphaBmp_->SetSize(std::max(0, source_.Width()), std::max(0, source_.Height()));
    // A new copy window replaces the previous one, which is destroyed.
    DestroyAnimationWindow();
}

void TvxMinTimer::UpdateDeltas()
{
    target_ = MinimizeTargetRect(sourceCentre_);
    targetCentre_ = CentreOf(target_);
    moveX_ = (targetCentre_.X - sourceCentre_.X) / static_cast<double>(stepCount_);
    moveY_ = (targetCentre_.Y - sourceCentre_.Y) / static_cast<double>(stepCount_);
    changeW_ = (source_.Width() - target_.Width()) / (2.0 * stepCount_);
    changeH_ = (source_.Height() - target_.Height()) / (2.0 * stepCount_);
    endAlpha_ = 0;
}

void TvxMinTimer::Retarget()
{
    if (!Enabled() || !window_)
        return;
    target_ = MinimizeTargetRect(sourceCentre_);
    targetCentre_ = CentreOf(target_);
    // Growing back, the picture heads for the form, wherever the taskbar is.
    if (minimized_ || alphaStep_ <= 0)
        return;
    const double steps = std::max(1.0, std::round((alpha_ - endAlpha_) / alphaStep_));
    const double width = right_ - left_, height = bottom_ - top_;
    moveX_ = (targetCentre_.X - (left_ + width / 2)) / steps;
    moveY_ = (targetCentre_.Y - (top_ + height / 2)) / steps;
    changeW_ = (width - target_.Width()) / (2.0 * steps);
    changeH_ = (height - target_.Height()) / (2.0 * steps);
}

// The picture flies on a copy window of its own, also for a form with a
// border window: that window's layered form is freed as the minimize begins
// (the picture carries the wider frame) and is made again by the restore.
bool TvxMinTimer::EnsureAnimationWindow()
{
    if (animWindow_ && IsWindow(animWindow_))
        return true;
    animWindow_ = CreateCopyWindow(source_);
    if (animWindow_)
        lastAnimWindow_ = animWindow_;
    return animWindow_ != nullptr;
}

void TvxMinTimer::ShowFirstPicture()
{
    if (window_ && IsWindow(window_) && EnsureAnimationWindow())
        DrawFrame(false);
}

void TvxMinTimer::DestroyAnimationWindow()
{
    if (animWindow_ && IsWindow(animWindow_))
        DestroyWindow(animWindow_);
    animWindow_ = nullptr;
}

void TvxMinTimer::DrawFrame(bool clear)
{
    if (!alphaBmp_ || alphaBmp_->Width() == 0 || alphaBmp_->Height() == 0)
        return;
    const int w = std::max(0, static_cast<int>(std::lround(right_ - left_)));
    const int h = std::max(0, static_cast<int>(std::lround(bottom_ - top_)));
    const int x = (alphaBmp_->Width() - w) / 2, y = (alphaBmp_->Height() - h) / 2;
    DrawZoomFrame(alphaBmp_, savedImage_, x, y, x + w, y + h, clear);
    // The bitmap's centre over the current rectangle's centre.
    const TPoint at{static_cast<int>(std::lround((left_ + right_) / 2 - alphaBmp_->Width() / 2.0)),
                    static_cast<int>(std::lround((top_ + bottom_) / 2 - alphaBmp_->Height() / 2.0))};
    UpdateLayeredImage(animWindow_, alphaBmp_, currentAlpha_, &at);
    HWND tray = FindTaskbarWindow();
    SetWindowPos(animWindow_, tray ? tray : HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOOWNERZORDER |
                     SWP_NOSENDCHANGING);
}

void TvxMinTimer::Tick()
{
    const Cardinal bits = provider_ ? provider_->ProviderState() : 0;
    bool minimized = minimized_;
    if (!minimized && (bits & kBitRestore))
        minimized = true;
    else if (minimized && (bits & kBitMinimize))
        minimized = false;
    minimized_ = minimized;
    if (!window_ || !IsWindow(window_) || !EnsureAnimationWindow()) {
        Interrupt();
        return;
    }
    if (!minimized) {
        left_ += moveX_ + changeW_;
        right_ += moveX_ - changeW_;
        top_ += moveY_ + changeH_;
        bottom_ += moveY_ - changeH_;
        alpha_ = std::max(0.0, alpha_ - alphaStep_);
        currentAlpha_ = static_cast<Byte>(std::lround(alpha_));
        if (currentAlpha_ > 0)
            DrawFrame(true);
        else
            FinishMinimize();
    } else {
        left_ -= moveX_ + changeW_;
        right_ -= moveX_ - changeW_;
        top_ -= moveY_ + changeH_;
        bottom_ -= moveY_ - changeH_;
        alpha_ = std::min(255.0, alpha_ + alphaStep_);
        currentAlpha_ = static_cast<Byte>(std::lround(alpha_));
        if (currentAlpha_ < startAlpha_) {
            SetWindowRgn(animWindow_, nullptr, FALSE);
            DrawFrame(false);
        } else {
            FinishRestore();
        }
    }
}

// No border window to repaint or hold here: its layered form went as the
// minimize began, and the system activates the next window as the form
// minimizes.
void TvxMinTimer::FinishMinimize()
{
    SetEnabled(false);
    currentAlpha_ = 0;
    alpha_ = 0;
    minimized_ = true;
    if (window_ && IsWindow(window_))
        SetLayered(window_, false);
    // The copy window has done its work: destroyed, not only hidden.
    DestroyAnimationWindow();
    if (provider_) {
        provider_->AnimBusy = false;
        provider_->ProviderState() &= ~kBitMinimize;
        // A form shown again before the animation's end may have a caption
        // button held down: that press is the user's, left to its release.
        if (!ButtonPressed)
            provider_->SetHotButton(0, true);
        if (window_ && IsWindow(window_))
            provider_->PerformSelf(WM_NCPAINT, 1, 0);
    }
}

void TvxMinTimer::FinishRestore()
{
    SetEnabled(false);
    currentAlpha_ = startAlpha_;
    alpha_ = startAlpha_;
    left_ = source_.Left;
    top_ = source_.Top;
    right_ = source_.Right;
    bottom_ = source_.Bottom;
    // The last picture stays where it is in the z-order: the form shows over
    // it at once and it is destroyed below the form, so none of it flashes
    // over the form.
    if (animWindow_ && savedImage_->Width() > 0) {
        const TPoint at{source_.Left, source_.Top};
        UpdateLayeredImage(animWindow_, savedImage_, originAlpha_, &at);
    }
    if (window_ && IsWindow(window_)) {
        const bool oldAnimation = GetMinimizeAnimation();
        SetMinimizeAnimation(false);
        ShowWindow(window_, IsZoomed(window_) ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
        SetMinimizeAnimation(oldAnimation);
        // Back to the form's own look: opaque, or see-through by its value.
        TCustomForm* form = provider_ ? provider_->Form() : nullptr;
        if (form && form->AlphaBlend() && form->HandleAllocated() && form->Handle() == window_) {
            SetLayered(window_, true);
            SetLayeredWindowAttributes(window_, 0, form->AlphaBlendValue(), LWA_ALPHA);
        } else {
            SetLayered(window_, false);
        }
    }
    if (provider_) {
        provider_->AnimBusy = false;
        provider_->ProviderState() &= ~kBitRestore;
        // A composited menu bar was drawn by the system meanwhile: the
        // skinned frame is rendered anew over it.
        if (!provider_->BorderForm() && provider_->Form()->Menu() && DesktopCompositionOn())
            provider_->SkinData()->BackgroundChanged = true;
    }
    if (window_ && IsWindow(window_))
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    // The wider frame's window comes back before the picture goes.
    if (provider_ && provider_->BorderForm() && window_ && IsWindow(window_))
        provider_->BorderForm()->RepaintBorderWindow(true, 255);
    minimized_ = false;
    if (animWindow_ && window_ && IsWindow(window_))
        SetWindowPos(animWindow_, window_, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    DestroyAnimationWindow();
    if (window_ && IsWindow(window_)) {
        Sleep(20);
        SetFocus(window_);
    }
    // The program hears of the restore once the form is back, as it does
    // of a restore without the animation.
    if (Application && Application->OnRestore)
        Application->OnRestore(Application);
}

void TvxMinTimer::Interrupt()
{
    if (!Enabled()) {
        DestroyAnimationWindow();
        return;
    }
    const bool restoring = minimized_;
    if (restoring)
        FinishRestore();
    else
        FinishMinimize();
}

// ---- The provider's side -------------------------------------------------------

void TsSkinProvider::BeginMinimizeAnim()
{
    TsSkinManager* m = Manager();
    if (!form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    if (m && m->AnimEffects()->Minimizing()->Active() && LayeredWindowsAvailable()) {
        if (stateBits_ & kBitMinimize)
            return; // a second minimize while one runs changes nothing
        StartMinimizeAnim();
    }
    // The taskbar shows the form's picture, animated or not.
    SetDwmIconicBitmaps(wnd, true);
    InvalidateIconicBitmaps(wnd);
}

void TsSkinProvider::StartMinimizeAnim()
{
    stateBits_ |= kBitMinimize;
    AnimBusy = true;
    auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_);
    if (!timer) {
        FreeAndNil(windowAnimTimer_);
        timer = New<TvxMinTimer>(this, true);
        windowAnimTimer_ = timer;
    } else if (!(stateBits_ & kBitRestore)) {
        timer->PrepareAnimation();
    }
    const bool halfDone = timer->Enabled();
    stateBits_ &= ~kBitRestore;
    if (!halfDone) {
        // The border window's blur would stay behind the shrinking picture.
        if (borderForm_ && borderForm_->Handle())
            EnableBlurBehind(borderForm_->Handle(), false, nullptr);
        // The whole form is pictured, with a border window too (not a copy
        // of the frame cache): the cache holds neither the controls nor,
        // here, the shadow, and the picture shows the form as it is.
        timer->SetSavedImage(RenderAnimationImage());
        timer->ShowFirstPicture();
        // The picture carries the wider frame now: its window goes until
        // the form is restored.
        if (borderForm_)
            borderForm_->FreeLayeredWindow();
    }
    const HWND wnd = form_->Handle();
    SetLayered(wnd, true);
    SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
    timer->SetEnabled(true);
}

bool TsSkinProvider::BeginRestoreAnim()
{
    TsSkinManager* m = Manager();
    auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_);
    if (!timer || !m || !m->AnimEffects()->Minimizing()->Active() || (stateBits_ & kBitRestore) ||
        !form_->HandleAllocated())
        return false;
    stateBits_ &= ~kBitMinimize;
    stateBits_ |= kBitRestore;
    AnimBusy = true;
    const HWND wnd = form_->Handle();
    SetLayered(wnd, true);
    SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
    timer->SetEnabled(true);
    // The border window grows back with the active look the form will have.
    if (borderForm_) {
        activeLook_ = true;
        skinData_->BackgroundChanged = true;
        RenderFormFrame();
        noAnim_ = false;
    }
    SetDwmIconicBitmaps(wnd, false);
    return true;
}

void TsSkinProvider::BeginBlendMove()
{
    TsSkinManager* m = Manager();
    if ((stateBits_ & 0x80) || !m || !m->AnimEffects()->BlendOnMoving()->Active() || !form_->HandleAllocated() ||
        !LayeredWindowsAvailable())
        return;
    stateBits_ |= 0x80;
    FreeAndNil(windowAnimTimer_);
    TvxBlendOnMoving* blend = m->AnimEffects()->BlendOnMoving();
    auto* timer = New<TvxMoveTimer>(this, true);
    windowAnimTimer_ = timer;
    const HWND wnd = form_->Handle();
    timer->Provider = this;
    timer->Window = wnd;
    timer->CurrentAlpha = form_->AlphaBlend() ? form_->AlphaBlendValue() : 255;
    timer->TargetAlpha = allowBlendOnMoving_ ? blend->BlendValue() : 255;
    timer->Step = BlendMoveStep(timer->TargetAlpha, blend->Time());
    timer->SetInterval(kMoveStepMs);
    if (borderForm_) {
        // The border window shows the whole form and is what moves; the
        // form waits unseen behind it and follows at the end.
        borderForm_->RepaintBorderWindow(false, 255);
        timer->Border = borderForm_;
        if (form_->AlphaBlend())
            SetLayeredWindowAttributes(wnd, 0, 0, LWA_ALPHA);
        if (const HWND layered = borderForm_->Handle()) {
            borderForm_->Updating = true;
            SetWindowPos(wnd, layered, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
            SetLayered(wnd, true);
            UpdateLayeredImage(wnd, nullptr, 0, nullptr);
            timer->SetEnabled(true);
            borderForm_->LastPos = TPoint{-1, -1};
            // The form may be freed inside the loop (closed by a timer or
            // a handler): then nothing of this provider is touched again.
            TAliveMark alive(aliveMark_);
            SendMessageA(layered, WM_SYSCOMMAND, SC_MOVE + 2, 0);
            if (alive.Gone())
                return;
            // The system (from version 6 on) keeps a window's top on the
            // screen as its move loop ends: a frame dropped above the
            // screen's top goes back to where it was dropped.
            const TPoint dropped = borderForm_ ? borderForm_->LastPos : TPoint{-1, -1};
            if (dropped != TPoint{-1, -1} && dropped.Y < 0 && IsWinVistaOrLater() && IsWindow(layered))
                SetWindowPos(layered, nullptr, dropped.X, dropped.Y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            EndBlendMove();
            return;
        }
        borderForm_->Updating = false;
    }
    if (form_->AlphaBlend()) {
        SetLayered(wnd, true);
        SetLayeredWindowAttributes(wnd, 0, timer->CurrentAlpha, LWA_ALPHA);
    } else {
        ChangeUnderCover(wnd, [&] {
            SetLayered(wnd, true);
            SetLayeredWindowAttributes(wnd, 0, 255, LWA_ALPHA);
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        });
    }
    timer->SetEnabled(true);
    // The system's move loop; the timer's ticks come through it. The form
    // may be freed inside it, and this provider with it.
    TAliveMark alive(aliveMark_);
    SendMessageA(wnd, WM_SYSCOMMAND, SC_MOVE + 2, 0);
    if (alive.Gone())
        return;
    EndBlendMove();
}

void TsSkinProvider::EndBlendMove()
{
    if (!(stateBits_ & 0x80))
        return;
    stateBits_ &= ~0x80u;
    if (dynamic_cast<TvxMoveTimer*>(windowAnimTimer_))
        FreeAndNil(windowAnimTimer_);
    if (!form_->HandleAllocated())
        return;
    const HWND wnd = form_->Handle();
    const HWND layered = borderForm_ ? borderForm_->Handle() : nullptr;
    if (layered) {
        // The form comes to where its frame was dropped.
        if (TBitmap* image = borderForm_->Image())
            UpdateLayeredImage(layered, image, form_->AlphaBlend() ? form_->AlphaBlendValue() : 255, nullptr);
        RECT l{};
        GetWindowRect(layered, &l);
        SetWindowPos(wnd, nullptr, l.left + borderForm_->OffsetX(), l.top + borderForm_->OffsetY(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
    }
    skinData_->BackgroundChanged = true;
    const UINT redraw = RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME;
    // A form blended as a whole stays so, at its own opacity.
    if (form_->AlphaBlend()) {
        SetLayeredWindowAttributes(wnd, 0, form_->AlphaBlendValue(), LWA_ALPHA);
        RedrawWindow(wnd, nullptr, nullptr, redraw);
    } else if (layered) {
        SetLayered(wnd, false);
        RedrawWindow(wnd, nullptr, nullptr, redraw);
    } else {
        // Seen itself all along, the form is opaque again under a picture
        // of it.
        ChangeUnderCover(wnd, [&] {
            SetLayered(wnd, false);
            UpdateWindow(wnd);
            RedrawWindow(wnd, nullptr, nullptr, redraw);
        });
    }
    if (layered) {
        // Placed once more where it is, a moment later: the system then
        // has the form's window at its place for hit testing and its frame.
        Sleep(20);
        SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
        // A composited menu bar is drawn by the system's frame paint.
        if (DesktopCompositionOn() && form_->Menu())
            SendMessageA(wnd, WM_NCPAINT, 1, 0);
    }
    if (borderForm_) {
        borderForm_->Updating = false;
        borderForm_->RepaintBorderWindow(true, 255);
    }
}

void TsSkinProvider::StopWindowAnims()
{
    if (auto* timer = dynamic_cast<TvxMinTimer*>(windowAnimTimer_))
        timer->Interrupt();
    EndBlendMove();
    FreeAndNil(windowAnimTimer_);
    AnimBusy = false;
    stateBits_ &= ~(kBitMinimize | kBitRestore);
}

void TsSkinProvider::OnActivateApp()
{
    // The program comes back while its main form lies minimized by the
    // minimize animation (the system restored the application, not the
    // form): the form is restored and painted whole.
    TsSkinManager* m = Manager();
    if (!m || !m->AnimEffects()->Minimizing()->Active() || (stateBits_ & kBitMinimize))
        return;
    if (borderForm_) {
        borderForm_->RepaintBorderWindow(false, 255);
        return;
    }
    if (Application && Application->MainForm() == form_ && form_->WindowState() == wsMinimized &&
        !(stateBits_ & kBitRestore) && form_->HandleAllocated()) {
        form_->SetWindowState(wsNormal);
        RedrawWindow(form_->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    }
}
