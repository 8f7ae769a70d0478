#include "ComCtrls.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include <commctrl.h>

namespace {
void InitProgressClass()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    done = true;
}
} // namespace

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& params)
{
    InitProgressClass();
    TWinControl::CreateParams(params);
    CreateSubClass(params, PROGRESS_CLASSA);
    if (smooth_)
        params.Style |= PBS_SMOOTH;
}

void TProgressBar::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::DestroyWnd()
{
    position_ = Position();
    TWinControl::DestroyWnd();
}

int TProgressBar::Position() const
{
    if (handle_)
        return static_cast<int>(SendMessageA(handle_, PBM_GETPOS, 0, 0));
    return position_;
}

void TProgressBar::SetPosition(int value)
{
    position_ = std::clamp(value, min_, std::max(min_, max_));
    if (handle_)
        SendMessageA(handle_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetRange(int min, int max)
{
    min_ = min;
    max_ = max;
    if (handle_)
        SendMessageA(handle_, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    SetPosition(Position());
}

void TProgressBar::SetStep(int value)
{
    step_ = value;
    if (handle_)
        SendMessageA(handle_, PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

void TProgressBar::StepIt()
{
    // The window wraps to Min past Max; so does this.
    int next = Position() + step_;
    SetPosition(next > max_ ? min_ + (next - max_) : next);
}

void TProgressBar::StepBy(int delta)
{
    SetPosition(Position() + delta);
}

void TProgressBar::SetSmooth(bool value)
{
    if (smooth_ == value)
        return;
    smooth_ = value;
    RecreateWnd();
}

void TProgressBar::Publish(TPublisher& p)
{
    p.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
    p.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
    p.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
    p.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
    p.Property("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
}
