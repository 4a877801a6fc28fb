#pragma once
// Fixed-size node pool for event nodes and other small list nodes. Nodes are
// taken and given back one at a time, but come from large slabs, so a song of
// a million events costs a few hundred slab allocations instead of a million
// heap blocks, and each node costs its 40-byte slot plus a share of its slab.
// A slab whose last node is given back returns to the system (one empty slab
// is kept for the next allocation).
//
// Nodes are 8-byte aligned, so a pointer at the start of a node is written in
// one piece and a reader on another thread never sees half of it.
//
// Main thread only (the lists are edited there).
#include <cstddef>
#include <cstdint>

namespace vx {

// Bytes of one node slot; the largest block a pool node can hold.
constexpr size_t kPoolNodeSize = 40;

// A zero-filled node of at most kPoolNodeSize bytes; nil when size is larger
// or memory is exhausted.
void* PoolAllocNode(size_t size);
// Gives a node back; nil is ignored.
void PoolFreeNode(void* p);

struct TEventPoolStats {
  size_t LiveNodes;   // nodes handed out and not given back
  size_t Slabs;       // slabs held (the kept empty one included)
  size_t BytesHeld;   // memory held from the system for the slabs
  size_t PeakBytesHeld;
};
TEventPoolStats EventPoolStats();
// Nodes given back since the start: a walk position kept across calls is
// still valid only while this count is unchanged.
uint64_t EventPoolFreeCount();
// Forgets the peak so the next one can be measured.
void ResetEventPoolPeak();

// Makes the next allocations fail (for tests of the out-of-memory paths).
void SetEventPoolFailAfter(long count);  // -1: never fail

}  // namespace vx
