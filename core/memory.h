#pragma once
// Memory blocks. MemAlloc gives zero-filled heap blocks (released with
// MemFree). The Global...Rec family stands for the movable, shareable and
// locked global memory that the records shared with the engine library live
// in: the engine runs in our own process, so ordinary zero-filled heap memory
// shares just as well and there is nothing to lock.
#include <cstddef>
#include <cstdint>

namespace vx {

// A zero-filled block; nullptr when memory is exhausted.
void* MemAlloc(size_t size);
void MemFree(void* p);
// Memory is not measured: a fixed large figure.
int64_t MemAvail();
int64_t MemAvailBlocks();

// Allocates a zero-filled block into p; false (p nullptr) when that fails.
bool GlobalAllocRec(void*& p, size_t size);
// Frees a non-null block and sets p to nullptr.
void GlobalFreeRec(void*& p);
// Resizes the block, keeping its contents; false (p unchanged) when that fails.
bool GlobalReAllocRec(void*& p, size_t size);

template <class T>
bool GlobalAllocRec(T*& p, size_t size) {
  void* v = nullptr;
  bool ok = GlobalAllocRec(v, size);
  p = static_cast<T*>(v);
  return ok;
}
template <class T>
void GlobalFreeRec(T*& p) {
  void* v = p;
  GlobalFreeRec(v);
  p = nullptr;
}
template <class T>
bool GlobalReAllocRec(T*& p, size_t size) {
  void* v = p;
  bool ok = GlobalReAllocRec(v, size);
  p = static_cast<T*>(v);
  return ok;
}

}  // namespace vx
