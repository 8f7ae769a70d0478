#pragma once
// Small blocks for the runtime objects of compiled scripts and the items of
// intermediate programs. A compile builds hundreds of thousands of symbols,
// statements, expression nodes, designator elements and tree items; from
// the process heap their allocation would dominate the compile. Blocks are
// kept by size class and reused; memory freed by one class serves the
// others once a whole chunk of it is free. The pool's memory lives as long
// as the process.
#include <cstddef>

void* kzPoolTake(std::size_t size);
void kzPoolGive(void* p, std::size_t size);
