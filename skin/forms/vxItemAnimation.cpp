/*
 * Fades a title item's look in and out by showing a picture of it in a layered window that lets
 * the mouse through. StartLook sets the target and shows the first picture; timer ticks then move
 * Step up or down, and ShowAlpha prepares, places and blends the picture each time. A finished
 * fade-in leaves the timer running to watch for the mouse leaving the item, while a finished
 * fade-out frees the windows and the picture.
 */
#include "vxItemAnimation.h"

#include <algorithm>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "sSkinProvider.h"
#include "vxTitleBar.h"

namespace {

const char* const kLookClass = "TsTitleItemLook";

TsSkinProvider* ProviderOf(TCustomForm* form)
{
    // A form without a handle is passed over, so none is created just to ask. An empty answer or
    // an object of another type ends as nullptr through the dynamic_cast.
    if (!form || !form->HandleAllocated())
        return nullptr;
    const NativeInt answer = SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    return dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer));
}

} // namespace

TvxItemAnimation::TvxItemAnimation(TComponent* owner) : TTimer(owner)
{
    SetEnabled(false);
    SetInterval(12);
    OnTimer = TNotifyEvent(this, &TvxItemAnimation::Tick);
}

TvxItemAnimation::~TvxItemAnimation()
{
    SetEnabled(false);
    SetHostForm(nullptr);
    FreeOldLookForm();
    FreeLookForm();
    FreeLookImage();
    // The item may hold another animation by now, which must stay.
    if (Item && Item->Animation() == this)
        Item->ForgetAnimation();
}

// Whole-number share of 255 for one step: 5 steps give 51, 10 give 25. A StepCount of -1, the mark
// of a finished fade-in, gives 0.
int TvxItemAnimation::StepAlpha() const { return StepCount > 0 ? std::max(255 / StepCount, 0) : 0; }

void TvxItemAnimation::FreeLookForm()
{
    if (LookForm && IsWindow(LookForm))
        DestroyWindow(LookForm);
    LookForm = nullptr;
}

void TvxItemAnimation::FreeOldLookForm()
{
    if (OldLookForm && IsWindow(OldLookForm))
        DestroyWindow(OldLookForm);
    OldLookForm = nullptr;
}

void TvxItemAnimation::FreeLookImage()
{
    delete LookImage;
    LookImage = nullptr;
}

void TvxItemAnimation::StartLook(int look, bool fadeIn)
{
    // Asking again for the look already under way must not restart the fade.
    if (look == TargetLook)
        return;
    TargetLook = look;
    if (look != 0) {
        if (look == 2) {
            FreeLookForm();
            FreeLookImage();
        }
        // With 5 steps the first picture shows at once at 51, and the ticks go on from Step 2 with
        // 102, 153 and 204.
        Step = 1;
        FadingIn = fadeIn;
        ShowAlpha(std::min(StepAlpha(), 255));
        Step = 2;
    } else {
        // Fading out walks down from the step reached. From Step 4 this leaves 3, so with 5 steps
        // the ticks show 153, 102 and 51, and the next one cleans up.
        FadingIn = false;
        --Step;
        ShowAlpha(255);
    }
    // With one step the first picture is already at 255, so no timer is needed.
    if (StepCount > 1)
        SetEnabled(true);
}

void TvxItemAnimation::Tick(TObject*)
{
    if (!Enabled())
        return;
    if (FadingIn) {
        if (Step < StepCount) {
            ShowAlpha(std::clamp(StepAlpha() * Step, 0, 255));
            ++Step;
            return;
        }
        // Repeated at each tick once the fade-in is done. Setting StepCount to -1 makes the
        // drawing at full strength happen just once.
        CheckMouseLeave();
        if (StepCount != -1) {
            StepCount = -1;
            ShowAlpha(255);
        }
        FreeOldLookForm();
        return;
    }
    if (Step <= 0) {
        // -1 stands for no look, so the next StartLook is not taken for a repeat, even with look
        // 0.
        TargetLook = -1;
        SetEnabled(false);
        FreeLookImage();
        FreeLookForm();
        FreeOldLookForm();
        return;
    }
    ShowAlpha(std::clamp(StepAlpha() * Step, 0, 255));
    --Step;
}

HWND TvxItemAnimation::HostWindow() const
{
    if (HostForm && HostForm->HandleAllocated())
        return HostForm->Handle();
    return Window;
}

void TvxItemAnimation::CheckMouseLeave()
{
    POINT p{};
    GetCursorPos(&p);
    if (ItemScreenRect().Contains(TPoint{p.x, p.y}))
        return;
    // Stopped before the message goes out: SendMessage returns after the window has handled it,
    // and a fade started in there must keep its timer.
    SetEnabled(false);
    if (Window && IsWindow(Window))
        SendMessageA(Window, WM_MOUSELEAVE, 0, 0);
}

TRect TvxItemAnimation::ItemScreenRect() const { return Item ? Item->ScreenRect() : TRect{}; }

void TvxItemAnimation::SetHostForm(TCustomForm* form)
{
    if (HostForm == form)
        return;
    if (HostForm)
        HostForm->RemoveFreeNotification(this);
    HostForm = form;
    // The notification keeps HostForm from dangling: Notification clears it when the form is
    // destroyed, and HostWindow then falls back to Window.
    if (HostForm)
        HostForm->FreeNotification(this);
}

void TvxItemAnimation::Notification(TComponent* component, TOperation operation)
{
    TTimer::Notification(component, operation);
    if (operation == opRemove && component == HostForm)
        HostForm = nullptr;
}

void TvxItemAnimation::PrepareImage()
{
    // A fade-out keeps the last picture, as repainting would draw look 0 instead of the one that
    // is fading.
    if (TargetLook == 0 && LookImage)
        return;
    const TRect screen = ItemScreenRect();
    if (!Item || screen.Width() <= 0 || screen.Height() <= 0)
        return;
    if (!LookImage)
        LookImage = CreateBitmap32(screen.Width(), screen.Height());
    LookImage->SetSize(screen.Width(), screen.Height());
    const TRect all{0, 0, screen.Width(), screen.Height()};
    TsSkinProvider* provider = ProviderOf(Item->Form());
    if (!Item->OnPaintItem || !provider || !provider->Cache()) {
        // Opaque yellow: FillRect32 is the engine's FillOpaque32 (colour and
        // alpha 255 in one pass) and SetRectAlpha its SetAlphaInRect.
        FillRect32(LookImage, all, static_cast<TColor>(0x00FFFF), 255);
        return;
    }
    // The look over the title as the frame has it under the item.
    const TRect& r = Item->ItemRect;
    BitBlt(LookImage->Canvas()->Handle(), 0, 0, all.Right, all.Bottom, provider->Cache()->Canvas()->Handle(), r.Left,
           r.Top, SRCCOPY);
    Item->PaintLook = std::max(0, TargetLook);
    Item->OnPaintItem(Item, all, LookImage);
    Item->PaintLook = -1;
    // GDI may still hold drawing back, so it is flushed before the pixels are changed directly.
    // Alpha 255 then makes the whole picture solid, leaving the fade to the alpha given in
    // ShowAlpha.
    GdiFlush();
    SetRectAlpha(LookImage, all, 255, false);
}

void TvxItemAnimation::CreateLookForm()
{
    if (LookForm)
        return;
    const bool topmost = HostForm && HostForm->FormStyle() == fsStayOnTop;
    LookForm = CreateAnimationWindow(kLookClass, TRect{0, 0, 1, 1}, topmost);
}

void TvxItemAnimation::ShowAlpha(int alpha)
{
    PrepareImage();
    CreateLookForm();
    // An item with an empty rectangle gets no picture, and then nothing is shown.
    if (!LookImage || !LookForm)
        return;
    TRect r = ItemScreenRect();
    if (LookImage->Width() != r.Width())
        r = TRect{r.Left + (LookImage->Width() - r.Width()) / 2, r.Top + (LookImage->Height() - r.Height()) / 2,
                  r.Right, r.Bottom};
    const HWND host = HostWindow();
    const bool topmost = host && (GetWindowLongPtrA(host, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Going behind the host's upper neighbour puts the window right above the host and still under
    // the windows that cover it. A topmost host needs HWND_TOPMOST, or the look would stay below
    // it.
    HWND after = topmost ? HWND_TOPMOST : (host ? GetWindow(host, GW_HWNDPREV) : nullptr);
    SetWindowPos(LookForm, after ? after : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    SetWindowLongPtrA(LookForm, GWL_EXSTYLE,
                      GetWindowLongPtrA(LookForm, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE);
    ShownAlpha = static_cast<Byte>(std::clamp(alpha, 0, 255));
    const TPoint at{r.Left, r.Top};
    UpdateLayeredImage(LookForm, LookImage, ShownAlpha, &at);
    ShowWindow(LookForm, SW_SHOWNOACTIVATE);
}
