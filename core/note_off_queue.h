#pragma once
// The pending note-off queue of the MIDI file writers: the ends of the notes
// written so far, in ascending order of end tick; ends at the same tick stay
// in the order they were queued.
#include <cstdint>

namespace vx {

struct TNoteOffRec {
  TNoteOffRec* next;
  TNoteOffRec* prev;
  uint8_t Status;   // the note-on's status byte
  uint8_t Note;     // its note number
  int32_t EndTick;  // its tick plus its duration
  uint16_t Tag;     // NoteOffTag when it was queued
};

extern TNoteOffRec* NoteOffHead;
extern TNoteOffRec* NoteOffTail;
extern int32_t NoteOffCount;
// Set by the writers before queuing; copied into each node.
extern uint16_t NoteOffTag;

// Queues the end of a note-on (status, note, tick, duration); false when no
// memory was left for the node.
bool QueueNoteOff(uint8_t status, uint8_t note, int32_t tick, uint16_t dur);
// Removes and frees the first node (the earliest end); nothing when empty.
void PopNoteOff();
// Frees every node (a writer that stops early).
void ClearNoteOffQueue();

// The clipboard is owned by the editing layer, which installs this test of
// a slot: true when its clipboard list holds events or its track name is set.
using TClipboardSlotUsedHook = bool (*)(int slot);
extern TClipboardSlotUsedHook ClipboardSlotUsed;
// Track slots 1-48 that the hook reports in use: the track chunks of a
// MIDI file written from the clipboard.
int32_t CountClipboardTracks();
// The same over all 96 slots.
int32_t CountClipboardSlots();

}  // namespace vx
