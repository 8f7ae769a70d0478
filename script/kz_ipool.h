#pragma once
// Small blocks for the runtime objects of compiled scripts. A compile builds
// hundreds of thousands of symbols, statements, expression nodes and
// designator elements; from the process heap their allocation would
// dominate the compile. Blocks are kept by size class and reused; the
// pool's memory lives as long as the process.
#include <cstddef>

void* kzPoolTake(std::size_t size);
void kzPoolGive(void* p, std::size_t size);
