/*
 * Carves nodes out of aligned slabs and keeps the slabs that still have room in a doubly linked
 * list. Allocation takes from the head of that list; freeing finds the slab from the node's
 * address and pushes the node onto that slab's own free list. A slab leaves the list when full,
 * rejoins it on its next free, and once empty is kept as the spare or released.
 */
#include "core/event_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vx {

namespace {

constexpr size_t kSlabSize = 256 * 1024;  // also its alignment: a node finds its slab by masking

struct TSlab {
  TSlab* Prev;      // in the list of slabs with free nodes
  TSlab* Next;
  void* FreeList;   // nodes given back, linked through their first word
  uint32_t Live;    // nodes handed out
  uint32_t Unused;  // nodes never handed out, taken from the end of Bump
  char* Bump;
  bool InList;
};

constexpr size_t kHeaderSize = (sizeof(TSlab) + 63) / 64 * 64;
// With 8-byte pointers the header takes 64 bytes, leaving (262144 - 64) / 40 = 6552 nodes.
constexpr uint32_t kNodesPerSlab = (kSlabSize - kHeaderSize) / kPoolNodeSize;
static_assert(kPoolNodeSize % 8 == 0);

TSlab* Partial = nullptr;   // slabs with a free node
TSlab* SpareSlab = nullptr; // one empty slab kept back
size_t LiveNodes = 0;
uint64_t FreedNodes = 0;
size_t SlabCount = 0;
size_t PeakBytes = 0;
long FailAfter = -1;

void Link(TSlab* s) {
  s->Prev = nullptr;
  s->Next = Partial;
  if (Partial) Partial->Prev = s;
  Partial = s;
  s->InList = true;
}

void Unlink(TSlab* s) {
  if (s->Prev)
    s->Prev->Next = s->Next;
  else
    Partial = s->Next;
  if (s->Next) s->Next->Prev = s->Prev;
  s->Prev = s->Next = nullptr;
  s->InList = false;
}

TSlab* NewSlab() {
  TSlab* s = SpareSlab;
  if (s) {
    SpareSlab = nullptr;
  } else {
    void* mem = std::aligned_alloc(kSlabSize, kSlabSize);
    if (!mem) return nullptr;
    s = static_cast<TSlab*>(mem);
    ++SlabCount;
    if (SlabCount * kSlabSize > PeakBytes) PeakBytes = SlabCount * kSlabSize;
  }
  // A spare slab still carries its old free list, so every field is reset here.
  s->FreeList = nullptr;
  s->Live = 0;
  s->Unused = kNodesPerSlab;
  s->Bump = reinterpret_cast<char*>(s) + kHeaderSize;
  Link(s);
  return s;
}

TSlab* SlabOf(void* p) {
  return reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)(kSlabSize - 1));
}

}  // namespace

void* PoolAllocNode(size_t size) {
  if (size > kPoolNodeSize) return nullptr;
  // A count of 3 lets three requests through, then fails each one until it is set again.
  if (FailAfter >= 0) {
    if (FailAfter == 0) return nullptr;
    --FailAfter;
  }
  TSlab* s = Partial;
  if (!s) s = NewSlab();
  if (!s) return nullptr;
  void* p;
  if (s->FreeList) {
    p = s->FreeList;
    std::memcpy(&s->FreeList, p, sizeof(void*));
  } else {
    p = s->Bump;
    s->Bump += kPoolNodeSize;
    --s->Unused;
  }
  ++s->Live;
  ++LiveNodes;
  // Removing full slabs keeps the rule that the head of Partial has a free node.
  if (!s->FreeList && s->Unused == 0) Unlink(s);
  // Also wipes the link that a returned node held in its first word.
  std::memset(p, 0, kPoolNodeSize);
  return p;
}

void PoolFreeNode(void* p) {
  if (!p) return;
  ++FreedNodes;
  TSlab* s = SlabOf(p);
  // The link overwrites the node's first 8 bytes, so its contents must not be used after this
  // call.
  std::memcpy(p, &s->FreeList, sizeof(void*));
  s->FreeList = p;
  --s->Live;
  --LiveNodes;
  // Must come before the empty check, because Unlink expects a slab that is in the list.
  if (!s->InList) Link(s);
  if (s->Live == 0) {
    Unlink(s);
    if (!SpareSlab) {
      SpareSlab = s;
    } else {
      std::free(s);
      --SlabCount;
    }
  }
}

TEventPoolStats EventPoolStats() {
  return TEventPoolStats{LiveNodes, SlabCount, SlabCount * kSlabSize, PeakBytes};
}

uint64_t EventPoolFreeCount() { return FreedNodes; }

void ResetEventPoolPeak() { PeakBytes = SlabCount * kSlabSize; }

void SetEventPoolFailAfter(long count) { FailAfter = count; }

}  // namespace vx
