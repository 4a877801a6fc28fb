#pragma once
// Audio undo data: audio slots saved into the open undo level as full copies
// (every region gets a new file), and the byte counts of tracks, the song
// clipboard and undo levels. The undo history itself lives above this
// library; it installs AudioUndoHooks at start-up.
#include <array>
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

struct TAudioUndoHooks {
  // The level the current edit opened (0: none).
  int32_t (*OpenUndoLevel)() = nullptr;
  // Stores a list as the level's saved list of the slot: the saved flag, the
  // kind, the level's event count and the highest saved track follow it. The
  // level owns the list from then on.
  void (*StoreSlotList)(int32_t level, int32_t slot, EvPntr first, EvPntr last, uint8_t kind, int32_t count) = nullptr;
  // Undoes, frees and drops the open level of an edit that failed.
  void (*TakeBackFailedLevel)() = nullptr;
  // Audio bytes held by all levels, and the trim from the oldest level up.
  int64_t (*SizeOfAudioUndoBuffers)() = nullptr;
  void (*AttemptToClearOutThisMuchSpace)(int64_t bytes) = nullptr;
};
extern TAudioUndoHooks AudioUndoHooks;

// Header bytes of the last region a counter met.
extern int32_t LastAudioHeaderSize;

// Copies one audio slot (through the later of song end and audio end) into the
// open level; true without doing anything for a MIDI or empty-typed slot.
// False when the disk guard refuses or a copy came out short (the copies
// made are freed and the level keeps nothing for the slot).
bool SaveAudioTrackUndo(int32_t track);
// Every selected (or every, with allTracks) non-MIDI slot, with emptyToo also
// empty ones; copies through the song end and audio end.
bool SaveAudioTracksUndo(bool allTracks, bool showProgress, bool emptyToo);
// The slots 1..96 a multi-track save copies.
using TSlotChoice = std::array<bool, kTrackSlotCount + 1>;
// Copies the chosen slots into the open level (the disk guard as for
// SaveAudioTracksUndo); with showProgress the main title shows "Saving Undo
// Data..." and the share copied.
bool SaveAudioSlotsUndo(const TSlotChoice& chosen, bool allTracks, bool showProgress);
// Hands the slot's own list to the open level (nothing copied); the slot is
// emptied. False when no level is open.
bool SaveSlotListToUndo(int32_t slot);

int64_t TotalAudioBytesOfTracks(bool selectedOnly);
int64_t TrackAudioBytes(int32_t track);
int64_t ClipboardAudioBytes(bool selectedOnly);
// The wave bytes a level owns (regions with files of their own).
int64_t UndoLevelAudioBytes(int32_t level, EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds,
                            const uint8_t* saved, int32_t eventCount);

// Any audio slot holds a region; the tick where the last region ends.
bool AnyAudioTrackHasData();
int32_t GetAudioEndTick();
// After an edit of track contents: the MIDI track count, the song and audio
// ends, controllers chased at the play position, the song marked modified and
// the main window told to redraw.
void FinishTracksEdit();
bool IsAudioSlot(int32_t slot);

}  // namespace vx
