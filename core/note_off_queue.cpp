/*
 * Keeps pending note ends in a doubly linked list, so a writer can read the earliest at
 * NoteOffHead and then drop it with PopNoteOff, which frees the node. Head, tail and count are
 * shared globals that must change together. The clipboard counters are separate and give 0 until a
 * hook is installed.
 */
#include "core/note_off_queue.h"

#include <algorithm>
#include <cstdlib>

#include "core/memory.h"

namespace vx {

TNoteOffRec* NoteOffHead = nullptr;
TNoteOffRec* NoteOffTail = nullptr;
int32_t NoteOffCount = 0;
uint16_t NoteOffTag = 0;
TClipboardSlotUsedHook ClipboardSlotUsed = nullptr;

bool QueueNoteOff(uint8_t status, uint8_t note, int32_t tick, uint16_t dur) {
  // The zero fill leaves next and prev null, which the first-node and new-head cases rely on.
  auto* node = static_cast<TNoteOffRec*>(MemAlloc(sizeof(TNoteOffRec)));
  if (!node) return false;
  node->Status = status;
  node->Note = note;
  // Summing in 64 bits and clamping keeps a late end from wrapping negative and jumping to the
  // head.
  node->EndTick = int32_t(std::clamp<int64_t>(int64_t(tick) + dur, INT32_MIN, INT32_MAX));
  node->Tag = NoteOffTag;
  if (!NoteOffHead) {
    NoteOffHead = NoteOffTail = node;
  } else if (node->EndTick < NoteOffHead->EndTick) {
    node->next = NoteOffHead;
    NoteOffHead->prev = node;
    NoteOffHead = node;
  } else {
    // From the tail back to the first node that does not end after this one.
    TNoteOffRec* at = NoteOffTail;
    while (at->EndTick > node->EndTick) at = at->prev;
    // The walk needs no null test, because the head is known not to end later than this node.
    node->prev = at;
    node->next = at->next;
    if (at->next)
      at->next->prev = node;
    else
      NoteOffTail = node;
    at->next = node;
  }
  ++NoteOffCount;
  return true;
}

void PopNoteOff() {
  TNoteOffRec* node = NoteOffHead;
  if (!node) return;
  NoteOffHead = node->next;
  if (NoteOffHead)
    NoteOffHead->prev = nullptr;
  else
    NoteOffTail = nullptr;
  --NoteOffCount;
  MemFree(node);
}

void ClearNoteOffQueue() {
  while (NoteOffHead) PopNoteOff();
  NoteOffCount = 0;
}

static int32_t CountClipboardSlotsUpTo(int last) {
  if (!ClipboardSlotUsed) return 0;
  int32_t n = 0;
  for (int slot = 1; slot <= last; ++slot)
    if (ClipboardSlotUsed(slot)) ++n;
  return n;
}

int32_t CountClipboardTracks() { return CountClipboardSlotsUpTo(48); }

int32_t CountClipboardSlots() { return CountClipboardSlotsUpTo(96); }

}  // namespace vx
