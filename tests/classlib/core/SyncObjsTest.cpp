#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "classlib/core/SyncObjs.h"

namespace {

// Four threads add to one counter under the lock with a read and a
// write apart: without mutual exclusion additions would be lost.
TEST(CriticalSection, ExcludesOtherThreads)
{
    TCriticalSection section;
    volatile long counter = 0;
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<TCriticalSection> guard(section);
                long seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

// The holder may take it again; another thread cannot until every Enter
// is matched by a Leave.
TEST(CriticalSection, IsReentrantForItsHolder)
{
    TCriticalSection section;
    auto otherThreadGetsIt = [&] {
        bool got = false;
        std::thread([&] {
            got = section.TryEnter();
            if (got)
                section.Leave();
        }).join();
        return got;
    };
    section.Enter();
    ASSERT_TRUE(section.TryEnter());
    EXPECT_FALSE(otherThreadGetsIt());
    section.Leave();
    EXPECT_FALSE(otherThreadGetsIt()) << "held once more";
    section.Leave();
    EXPECT_TRUE(otherThreadGetsIt());
}

} // namespace
