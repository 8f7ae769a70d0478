#pragma once
// A lock for the few instructions of a free-list or table update, taken on
// every object or block built and freed: a test-and-set word costs far
// less than a mutex of the threads library. A thread that finds it taken
// (rare; the longest hold is a table's rehash) gives its time slice away.
// Meets BasicLockable, for std::lock_guard.
#include <atomic>
#include <thread>

class TSpinLock {
public:
    void lock()
    {
        while (taken_.exchange(true, std::memory_order_acquire))
            while (taken_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> taken_{false};
};
