/*
 * Replaces the global new and delete so that they go through Allocate and Release, which count
 * around malloc and free. The counters are atomic, so threads may allocate at the same time. The
 * live count falls on release, while the byte total only grows.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> liveBlocks{0};
std::atomic<long long> allocatedBytes{0};

void* Allocate(std::size_t size)
{
    // malloc(0) may return null, which would be taken for lack of memory, so 1 byte is asked for;
    // the total still grows by 0.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    ++liveBlocks;
    allocatedBytes += static_cast<long long>(size);
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    --liveBlocks;
    std::free(p);
}

} // namespace

long LiveHeapBlocks() { return liveBlocks; }

long long AllocatedHeapBytes() { return allocatedBytes; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
