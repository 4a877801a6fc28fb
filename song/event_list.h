#pragma once
// The song in memory: per track slot 1..96 a singly linked, time-ordered list
// of event nodes (EvRec), and a scratch list in which new events are built
// before they are merged into a slot. The list heads, tails and cursors and
// the track table live with the shared records (song/shared_globals.h); this
// unit holds the operations every editor, file reader and the transport use,
// and the song-wide counts they keep.
//
// Invariants: a slot's events are ordered by non-decreasing TimeStamp; a walk
// stops at the slot's tail, never at a nil next; a slot is empty when its head
// is nil and its EventCount is 0; EventCount is the slot's node count and
// TotalEventCount their sum. Main thread only.
#include <cstdint>

#include "song/shared_globals.h"

namespace vx {

// Song-wide values of the lists.
extern int32_t TotalEventCount;
extern EvPntr ScratchHead;
extern EvPntr ScratchTail;
extern EvPntr ScratchCursor;
// Per slot 1..96: 1 when the last chase found an event at or after its tick.
extern uint8_t TrackChaseFlags[kTrackSlotCount + 1];
extern int32_t LastReadTimeStamp;
// The walk cache of GetNthEvent: one pair for the whole program.
extern EvPntr NthEventCacheEvent;
extern int32_t NthEventCacheIndex;
// Per track 1..48, set by the audio edit window around its commands:
// 0 both channels, 1 left only, 2 right only.
extern uint8_t StereoEditChannel[kSongTrackCount + 1];

#pragma pack(push, 1)
// One event by position, as the notation and chord code read and write it.
struct BigEvent {
  int32_t Stamp;
  uint8_t Data[4];  // EventType, ByteB, ByteC, and a byte the list operations leave alone
  uint16_t Dur;
  uint32_t ScoreBits;
};
#pragma pack(pop)
static_assert(sizeof(BigEvent) == 14);
static_assert(offsetof(BigEvent, Data) == 4);
static_assert(offsetof(BigEvent, Dur) == 8);
static_assert(offsetof(BigEvent, ScoreBits) == 10);

constexpr uint8_t kSysexEventType = 125;
constexpr uint8_t kAudioEventType = 126;
constexpr uint8_t kTextEventType = 127;
constexpr uint16_t kEvRecSize = 33;  // the node's size on the engine interface

// Nodes. Blocks come from the node pool: any size up to 40 bytes (event
// nodes and callers' own 16-, 20- and 24-byte list nodes); nil when memory is
// exhausted or the size is larger.
void AllocEvRec(EvPntr& p, uint16_t size);
void AllocEvRec(void*& p, uint16_t size);
void FreeEvRec(EvPntr& p, uint16_t size = kEvRecSize);
void FreeEvRec(void*& p, uint16_t size = kEvRecSize);

int32_t GetTimeStamp(const EvRec* e);
int32_t LastTimeStamp();
void SetTimeStamp(EvPntr e, int32_t tick);
uint8_t GetByteC(const EvRec* e);
void SetByteC(EvPntr e, uint8_t value);

// Inserting and merging.
EvPntr InsertEvent(int slot, uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur,
                   bool notify);
void InsertEventWithScoreBits(int slot, uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp,
                              uint16_t dur, uint16_t scoreBits, bool notify);
void MergeScratchIntoTrack(int slot, bool afterEqual);
EvPntr InsertEventCopy(const EvRec* source, int slot, EvPntr neighbour, bool before);

// Removing and freeing.
EvPntr UnlinkEvent(int slot, EvPntr e);
void UnlinkNthEvent(int slot, uint16_t n);
void FreeEventRange(EvPntr& walk, EvPntr& first, EvPntr& last, bool withAudio);
void FreeTrackEvents(int slot);

// Walking and positions (n of GetNthEvent counts from 0, of GetNthEventOfTrack from 1).
EvPntr GetEventBeforeCursor(int slot);
EvPntr FindPrevEvent(EvPntr start, EvPntr target);
bool NextEventInTrack(int slot, EvPntr& e);
int32_t EventIndexInTrack(int slot, const EvRec* e);
EvPntr GetNthEventOfTrack(int slot, int32_t n);
void GetNthEvent(int slot, EvPntr& out, int32_t n, bool fromStart);
uint8_t GetNthEventType(int slot, uint16_t n);
uint8_t GetNthEventByteB(int slot, uint16_t n);
void GetBigEvent(int slot, BigEvent& big, int32_t n, bool fromStart);
void WriteBigEvt(int slot, const BigEvent& big, uint16_t n);
// The literal text WriteBigEvt shows for a position without an event.
constexpr const char* kWriteBigEvtInvalidText = "WriteBigEvt position is invalid";

// Counts, song end and chase.
void UpdateSongEnd();
void UpdateHighestMidiTrack();
void RecountMidiTracks();
int32_t CountPlayingMidiTracks();
void ChaseAllTracks(int32_t tick, TSong& song = Song);

// Track operations.
bool IsTrackSelected(int slot);
void ApplyTrackTransposeVelocity(EvPntr e, uint16_t slot);
bool IsPlayableNote(const EvRec* e);
bool IsPlayableNoteRec(const BigEvent& big);

// Empties every slot and the scratch list and clears the song-wide counts (a
// new song, and the start of every test).
void ResetEventLists();

}  // namespace vx
