#pragma once
// The timer component: OnTimer every Interval milliseconds while Enabled,
// delivered through the message loop of the thread that made it.
#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "Messages.h"

class TTimer : public TComponent {
    XMLT_CLASS(TTimer, TComponent)

    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    Cardinal Interval() const { return interval_; }
    void SetInterval(Cardinal value);

    TNotifyEvent OnTimer;

    XMLT_PUBLISHED;

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage& message);

    bool enabled_ = true;
    Cardinal interval_ = 1000;
    HWND window_ = nullptr;
    bool running_ = false;
};
