// The skin library's timer: ticks arrive as window-timer messages on the GUI
// thread, only while enabled, with an interval and a handler; a handler that
// pumps messages is not entered again; a timer freed by its own handler or
// while ticks are queued does no harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/vxThdTimer.h"

namespace {

// Pumps the thread's messages until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(1);
    }
    return true;
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

struct Counter {
    int ticks = 0;
    int depth = 0;
    int deepest = 0;
    bool pumpInside = false;
    TvxThreadedTimer* freeMe = nullptr;

    void OnTick(TObject*)
    {
        ++ticks;
        ++depth;
        deepest = std::max(deepest, depth);
        if (pumpInside)
            PumpFor(60); // several intervals pass while the handler runs
        if (freeMe) {
            TvxThreadedTimer* t = freeMe;
            freeMe = nullptr;
            t->Free();
        }
        --depth;
    }
};

// Takes its ticks in the dynamic Timer method, not through OnTimer.
class OwnTimer : public TvxThreadedTimer {
    XMLT_CLASS(OwnTimer, TvxThreadedTimer)
public:
    explicit OwnTimer(TComponent* owner) : TvxThreadedTimer(owner) {}
    int ticks = 0;

protected:
    void Timer() override { ++ticks; }
};

class Ticking : public TvxThreadedTimer {
    XMLT_CLASS(Ticking, TvxThreadedTimer)
public:
    explicit Ticking(TComponent* owner) : TvxThreadedTimer(owner, true) {}
    int ticks = 0;

protected:
    void Tick() override { ++ticks; }
};

} // namespace

TEST(ThreadedTimer, DefaultsAndNoTickWithoutHandler)
{
    auto* t = new TvxThreadedTimer(nullptr);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(1000u, t->Interval());
    EXPECT_EQ(tpNormal, t->ThreadPriority());
    EXPECT_TRUE(t->HasInnerTimer());
    t->SetInterval(5);
    Counter c;
    PumpFor(50); // no handler: nothing can tick
    t->SetOnTimer(TNotifyEvent(&c, &Counter::OnTick));
    EXPECT_TRUE(PumpUntil([&] { return c.ticks >= 3; }, 30000)) << "assigning OnTimer starts the timer";
    t->Free();
}

TEST(ThreadedTimer, ATimerJustMadeTicksIntoItsTimerMethod)
{
    auto* t = new OwnTimer(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return t->ticks >= 1; }, 60000))
        << "the inner timer was not running after construction";
    t->Free();
}

TEST(ThreadedTimer, IntervalZeroAndDisabledStop)
{
    Counter c;
    auto* t = new TvxThreadedTimer(nullptr);
    t->SetInterval(5);
    t->SetOnTimer(TNotifyEvent(&c, &Counter::OnTick));
    ASSERT_TRUE(PumpUntil([&] { return c.ticks >= 1; }, 30000));
    t->SetInterval(0);
    PumpFor(20); // a tick already queued is dropped by the disabled inner timer
    int seen = c.ticks;
    PumpFor(80);
    EXPECT_EQ(seen, c.ticks) << "interval 0 stops the timer even while enabled";
    t->SetInterval(5);
    ASSERT_TRUE(PumpUntil([&] { return c.ticks > seen; }, 30000));
    t->SetEnabled(false);
    PumpFor(20);
    seen = c.ticks;
    PumpFor(80);
    EXPECT_EQ(seen, c.ticks);
    t->Free();
}

TEST(ThreadedTimer, HandlerThatPumpsIsNotReentered)
{
    Counter c;
    c.pumpInside = true;
    auto* t = new TvxThreadedTimer(nullptr);
    t->SetInterval(5);
    t->SetOnTimer(TNotifyEvent(&c, &Counter::OnTick));
    ASSERT_TRUE(PumpUntil([&] { return c.ticks >= 3; }, 30000));
    EXPECT_EQ(1, c.deepest) << "a tick arrived inside the running handler";
    t->Free();
}

TEST(ThreadedTimer, StartedAndStoppedManyTimesAndFreedWhileTicking)
{
    Counter c;
    for (int round = 0; round < 40; ++round) {
        auto* t = new TvxThreadedTimer(nullptr);
        t->SetInterval(1);
        t->SetOnTimer(TNotifyEvent(&c, &Counter::OnTick));
        for (int i = 0; i < 5; ++i) {
            t->SetEnabled(false);
            t->SetEnabled(true);
        }
        PumpFor(round % 2 ? 25 : 3); // odd rounds long enough to tick
        // Freed with its window timer running and ticks perhaps queued.
        t->Free();
        PumpFor(2);
    }
    EXPECT_GT(c.ticks, 0);
    // Freed by its own handler, in the middle of a tick.
    auto* t = new TvxThreadedTimer(nullptr);
    c.freeMe = t;
    const int before = c.ticks;
    t->SetInterval(1);
    t->SetOnTimer(TNotifyEvent(&c, &Counter::OnTick));
    ASSERT_TRUE(PumpUntil([&] { return c.freeMe == nullptr; }, 30000));
    PumpFor(30);
    EXPECT_EQ(before + 1, c.ticks) << "the freed timer ticked again";
}

TEST(ThreadedTimer, OwnedTimerTicksIntoItsVirtualMethod)
{
    auto* owner = new TComponent(nullptr);
    auto* t = new Ticking(owner);
    EXPECT_FALSE(t->Enabled()) << "the second constructor leaves it disabled";
    EXPECT_EQ(owner, t->TickOwner());
    t->SetInterval(5);
    PumpFor(40);
    EXPECT_EQ(0, t->ticks);
    t->SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return t->ticks >= 2; }, 30000));
    owner->Free(); // frees the timer it owns
}
