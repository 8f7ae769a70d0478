#pragma once
// The script tests replace the global allocation functions with counting
// ones (HeapCount.cpp): what a compile or a run holds and asks for is seen.

// Heap blocks allocated and not yet freed.
long LiveHeapBlocks();
// Bytes asked for since the program started.
long long AllocatedHeapBytes();
