#pragma once
// Objects above 4 GiB for the tests that carry addresses through integers:
// Wine's heap lies below 4 GiB, where a pointer cut to 32 bits would still
// pass. Classes that derive from THighPlaced are allocated from an arena
// reserved at a fixed address far above it.
#include <cstddef>

#include "classlib/core/Component.h"

// Raises std::bad_alloc when the arena is full or could not be reserved.
void* HighAlloc(std::size_t size);
bool IsAboveFourGiB(const void* address);

struct THighPlaced {
    static void* operator new(std::size_t size) { return HighAlloc(size); }
    // The arena goes with the process; memory is not reused, so a freed
    // object's address never comes back to life under another object.
    static void operator delete(void*) noexcept {}
};

class THighObject : public TObject, public THighPlaced {
    XMLT_CLASS(THighObject, TObject)
    int Value = 0;
    void Bump(TObject*) { ++Value; }
};

class THighComponent : public TComponent, public THighPlaced {
    XMLT_CLASS(THighComponent, TComponent)
    using TComponent::TComponent;
};
