/*
 * Checks that a notify event pairs an object with one of its member functions: a call passes the
 * sender through, equality needs both halves to match, and clearing a copy leaves the source set.
 */
#include <gtest/gtest.h>
#include "classlib/core/Events.h"

namespace {
struct Listener : TObject {
    int hits = 0;
    TObject* last = nullptr;
    void OnA(TObject* sender) { ++hits; last = sender; }
    void OnB(TObject*) { hits += 10; }
};
} // namespace

TEST(Events, CallCompareAndClear)
{
    Listener l1, l2;
    TNotifyEvent e;
    EXPECT_FALSE(e);
    e = TNotifyEvent(&l1, &Listener::OnA);
    ASSERT_TRUE(e);
    e(&l2);
    EXPECT_EQ(l1.hits, 1);
    EXPECT_EQ(l1.last, &l2);

    EXPECT_EQ(e, TNotifyEvent(&l1, &Listener::OnA));
    EXPECT_NE(e, TNotifyEvent(&l1, &Listener::OnB));
    EXPECT_NE(e, TNotifyEvent(&l2, &Listener::OnA));

    TNotifyEvent copy = e;
    copy.Clear();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(e);
    EXPECT_EQ(copy, TNotifyEvent());
}
