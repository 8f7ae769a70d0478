#pragma once
// Small blocks for the runtime objects of compiled scripts and the items of
// intermediate programs. A compile builds hundreds of thousands of symbols,
// statements, expression nodes, designator elements and tree items; from
// the process heap their allocation would dominate the compile. Blocks are
// kept by size class and reused; memory freed by one class serves the
// others once a whole chunk of it is free. The pool's memory lives as long
// as the process.
#include <cstddef>
#include "classlib/core/Types.h"

void* kzPoolTake(std::size_t size);
void kzPoolGive(void* p, std::size_t size);

// The one copy of a text kept for the life of the process, for texts that
// are few and repeated over and over (element names of grammars, type
// names): the objects holding them keep a pointer instead of a copy.
const String* kzKeptText(const String& text);

// Containers whose storage comes from the pool: freed with the objects that
// hold them, it serves them as any block does.
template <class T>
struct TkzPoolAllocator {
    using value_type = T;
    TkzPoolAllocator() = default;
    template <class U>
    TkzPoolAllocator(const TkzPoolAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(kzPoolTake(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { kzPoolGive(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TkzPoolAllocator<U>&) const { return true; }
};
