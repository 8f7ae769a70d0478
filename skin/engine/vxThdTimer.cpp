#include "vxThdTimer.h"

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"

TvxThreadedTimer::TvxThreadedTimer(TComponent* owner) : TComponent(owner)
{
    if (Application && Application->Terminated())
        return;
    enabled_ = true;
    interval_ = 1000;
    // The inner timer runs from the start, as a window timer does: a
    // descendant's Timer gets its ticks before any setter has restarted it.
    timer_ = new TTimer(this);
    timer_->SetInterval(interval_);
    timer_->OnTimer = TNotifyEvent(this, &TvxThreadedTimer::InnerTick);
}

TvxThreadedTimer::TvxThreadedTimer(TComponent* owner, bool autoTick) : TvxThreadedTimer(owner)
{
    enabled_ = false;
    tickOwner_ = owner;
    if (autoTick)
        onTimer_ = TNotifyEvent(this, &TvxThreadedTimer::AutoTick);
    Restart();
}

TvxThreadedTimer::~TvxThreadedTimer()
{
    if (alive_)
        *alive_ = false;
    // Stopped before the component goes, so no tick reaches a half-freed timer.
    if (timer_) {
        timer_->SetEnabled(false);
        delete timer_;
        timer_ = nullptr;
    }
}

void TvxThreadedTimer::SetEnabled(bool value)
{
    if (enabled_ == value)
        return;
    enabled_ = value;
    Restart();
}

void TvxThreadedTimer::SetInterval(Cardinal value)
{
    if (interval_ == value)
        return;
    interval_ = value;
    if (timer_)
        timer_->SetInterval(value);
    Restart();
}

void TvxThreadedTimer::SetOnTimer(const TNotifyEvent& value)
{
    onTimer_ = value;
    Restart();
}

void TvxThreadedTimer::SetThreadPriority(TThreadPriority value)
{
    if (priority_ == value)
        return;
    priority_ = value;
    Restart();
}

void TvxThreadedTimer::Restart()
{
    if (!timer_)
        return;
    timer_->SetEnabled(false);
    if (interval_ != 0 && enabled_ && onTimer_)
        timer_->SetEnabled(true);
}

void TvxThreadedTimer::InnerTick(TObject*)
{
    if (!timer_ || !timer_->Enabled() || inTick_)
        return;
    // A handler may free the timer: the destructor clears `alive`, and then
    // nothing of the object is touched again.
    bool alive = true;
    inTick_ = true;
    alive_ = &alive;
    struct Leave {
        TvxThreadedTimer* timer;
        bool& alive;
        ~Leave()
        {
            if (alive) {
                timer->inTick_ = false;
                timer->alive_ = nullptr;
            }
        }
    } leave{this, alive};
    Timer();
}

void TvxThreadedTimer::Timer()
{
    if (onTimer_)
        onTimer_(this);
}

void TvxThreadedTimer::AutoTick(TObject*) { Tick(); }

void TvxThreadedTimer::Publish(TPublisher& p)
{
    p.Property("Enabled", &TvxThreadedTimer::Enabled, &TvxThreadedTimer::SetEnabled).Default(true);
    p.Property("Interval", &TvxThreadedTimer::Interval, &TvxThreadedTimer::SetInterval).Default(1000);
    p.Property("OnTimer", &TvxThreadedTimer::OnTimer, &TvxThreadedTimer::SetOnTimer);
    p.Property("ThreadPriority", &TvxThreadedTimer::ThreadPriority, &TvxThreadedTimer::SetThreadPriority)
        .Default(tpNormal);
}
