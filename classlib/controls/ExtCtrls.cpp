#include "ExtCtrls.h"

#include "classlib/core/WinApi.h"
#include "Forms.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{
    window_ = AllocateHWnd(TWndMethod(this, &TTimer::WndProc));
    UpdateTimer();
}

TTimer::~TTimer()
{
    enabled_ = false;
    UpdateTimer();
    DeallocateHWnd(window_);
}

void TTimer::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    UpdateTimer();
}

void TTimer::SetInterval(Cardinal value)
{
    if (interval_ == value)
        return;
    interval_ = value;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (running_)
        KillTimer(window_, 1);
    running_ = false;
    if (enabled_ && interval_ != 0) {
        running_ = SetTimer(window_, 1, interval_, nullptr) != 0;
        if (!running_)
            throw EOutOfResources("Not enough timers available");
    }
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

void TTimer::WndProc(TMessage& message)
{
    if (message.Msg == WM_TIMER) {
        try {
            Timer();
        } catch (...) {
            if (Application)
                Application->HandleException(this);
        }
        return;
    }
    message.Result = DefWindowProcA(window_, message.Msg, message.WParam, message.LParam);
}

void TTimer::Publish(TPublisher& p)
{
    p.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
    p.Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    p.Property("OnTimer", &TTimer::OnTimer);
}
