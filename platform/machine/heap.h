// The program's heap: what DOS leaves free after loading. Its size is a
// setting of the machine (--heap), so that a small machine can be tried.
#pragma once
#include <cstddef>
#include <source_location>

namespace platform {

constexpr size_t kDefaultHeapBytes = 512 * 1024;

void SetHeapSize(size_t bytes);
size_t HeapFree();
// Run-time error 203 when the heap cannot supply the block.
void* GetMem(size_t bytes, std::source_location where = std::source_location::current());
void FreeMem(void* block, size_t bytes);

void ResetHeap();

}  // namespace platform
