/*
 * Sends the replaced forms of operator new through one malloc-based check against a process-wide
 * limit, which a TAllocationLimit object lowers while it lives; the matching deletes hand the
 * memory back to free.
 */
#include "tests/dbase/AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> largestAllowed{std::numeric_limits<std::size_t>::max()};

void* Allocate(std::size_t size)
{
    // Each request is judged alone, not the running total: with a limit of 1000, 1000 bytes pass
    // and 1001 throw.
    if (size > largestAllowed.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    // malloc(0) may return null, which would read as a failure here, so an empty request takes one
    // byte.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

TAllocationLimit::TAllocationLimit(std::size_t largest)
{
    largestAllowed = largest;
}

TAllocationLimit::~TAllocationLimit()
{
    // Goes back to no limit, not to an earlier value, so an inner object's end would lift an outer
    // one's limit.
    largestAllowed = std::numeric_limits<std::size_t>::max();
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        // the nothrow form answers a failure with a null pointer
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
