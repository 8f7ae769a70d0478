#pragma once
// The dBase tests replace the global allocation functions
// (AllocationLimit.cpp) so that a test can make large requests fail with
// std::bad_alloc, as they do when memory runs out, while smaller ones go on.
#include <cstddef>

// While it lives, every allocation of more than largest bytes raises
// std::bad_alloc. Not nested.
class TAllocationLimit {
public:
    explicit TAllocationLimit(std::size_t largest);
    ~TAllocationLimit();
    TAllocationLimit(const TAllocationLimit&) = delete;
    TAllocationLimit& operator=(const TAllocationLimit&) = delete;
};
