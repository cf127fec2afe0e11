/*
 * Hands out malloc blocks while counting the requested bytes against a settable limit, so a
 * program can run out of heap though the host has memory left.
 */
#include "platform/machine/heap.h"

#include <cstdlib>

#include "platform/machine/runtime.h"

namespace platform {
namespace {
size_t heapSize = kDefaultHeapBytes;
size_t heapUsed = 0;
}  // namespace

void SetHeapSize(size_t bytes) { heapSize = bytes; }

size_t HeapFree() { return heapSize - heapUsed; }

void* GetMem(size_t bytes, std::source_location where) {
  if (bytes > HeapFree()) RunError(kErrorHeapOverflow, where);
  // malloc(0) may return null, which the next line would take for an overflow.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) RunError(kErrorHeapOverflow, where);
  heapUsed += bytes;
  return block;
}

void FreeMem(void* block, size_t bytes) {
  if (block == nullptr) return;
  std::free(block);
  heapUsed = bytes > heapUsed ? 0 : heapUsed - bytes;
}

void ResetHeap() {
  heapSize = kDefaultHeapBytes;
  heapUsed = 0;
}

}  // namespace platform
