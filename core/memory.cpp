/*
 * Wraps the C heap so that a zero-byte request still asks for one byte, which leaves nullptr to
 * mean failure alone.
 */
#include "core/memory.h"

#include <cstdlib>

namespace vx {

void* MemAlloc(size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

void MemFree(void* p) { std::free(p); }

int64_t MemAvail() { return 1000000000; }

int64_t MemAvailBlocks() { return MemAvail() / 12; }

bool GlobalAllocRec(void*& p, size_t size) {
  p = MemAlloc(size);
  return p != nullptr;
}

void GlobalFreeRec(void*& p) {
  if (!p) return;
  std::free(p);
  p = nullptr;
}

// Bytes gained by growing are not zeroed, unlike a fresh block.
bool GlobalReAllocRec(void*& p, size_t size) {
  void* q = std::realloc(p, size == 0 ? 1 : size);
  if (!q) return false;
  p = q;
  return true;
}

}  // namespace vx
