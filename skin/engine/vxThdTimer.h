#pragma once
// The skin library's timer component. It runs no thread of its own: it
// wraps a window timer of the GUI thread, guards against a tick that comes
// while the previous one is still being handled, and lets descendants take
// their ticks in a virtual method instead of the event.
#include "classlib/core/Component.h"

class TTimer;

XMLT_ENUM(TThreadPriority, tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical)

class TvxThreadedTimer : public TComponent {
    XMLT_CLASS(TvxThreadedTimer, TComponent)

    // Enabled, 1000 ms, the inner timer running (ticks reach Timer, which
    // calls OnTimer when assigned); no inner timer (and never a tick) when
    // the application is already terminating.
    explicit TvxThreadedTimer(TComponent* owner);
    // Disabled; with autoTick the ticks go to the virtual Tick.
    TvxThreadedTimer(TComponent* owner, bool autoTick);
    ~TvxThreadedTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    Cardinal Interval() const { return interval_; }
    void SetInterval(Cardinal value);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(const TNotifyEvent& value);
    TThreadPriority ThreadPriority() const { return priority_; }
    void SetThreadPriority(TThreadPriority value);

    // The owner given to the second constructor.
    TComponent* TickOwner() const { return tickOwner_; }
    // Whether the inner window timer exists (not while terminating).
    bool HasInnerTimer() const { return timer_ != nullptr; }

    XMLT_PUBLISHED;

protected:
    // Where a descendant made with autoTick gets its ticks.
    virtual void Tick() {}
    // Calls OnTimer.
    virtual void Timer();

    // True while a tick is handled: a tick that comes meanwhile is dropped.
    // A descendant may read and set it to guard ticks of its own.
    bool inTick_ = false;

private:
    void Restart();
    void InnerTick(TObject* sender);
    void AutoTick(TObject* sender);

    bool enabled_ = false;
    Cardinal interval_ = 0;
    TNotifyEvent onTimer_;
    TTimer* timer_ = nullptr;
    TThreadPriority priority_ = tpNormal;
    bool* alive_ = nullptr; // set while a tick runs
    TComponent* tickOwner_ = nullptr;
};
