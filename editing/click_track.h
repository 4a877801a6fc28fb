#pragma once
// The click track: one track of the song whose note-ons mark where the
// played bars and beats of a performance fall. Pitch class C is a definite
// beat click, E a definite bar click, F sharp an inferred beat click and G an
// inferred bar click; every other event of the track is ignored and kept.
// Bars and beats count from the track's first click (bar 1, beat 1).
// Main thread only; the walkers use the slot's play cursor.
#include <cstdint>

#include "core/shared_records.h"
#include "song/track_settings.h"  // ClickTrack: the track (1-48) that serves as click track, 0 none

namespace vx {

constexpr uint8_t kBeatClickPitch = 60;
constexpr uint8_t kDefiniteBarClickPitch = 64;
constexpr uint8_t kInferredBarClickPitch = 67;

bool IsBarClick(const EvRec* e);
bool IsInferredBarClick(const EvRec* e);
bool IsDefiniteBarClick(const EvRec* e);
bool IsInferredBeatClick(const EvRec* e);
bool IsDefiniteBeatClick(const EvRec* e);
bool IsClickEvent(const EvRec* e);

int32_t GetClickTrack();
// False when no click track is chosen (silently) or when it is a non-empty
// audio track (with a timed alert).
bool CheckClickTrackUsable();

// Cursor walkers: they leave the track's cursor moved.
bool NextClickEvent(int track);
bool NextDefiniteBarClick(int track);
bool NextClickUpTo(int track, int32_t tick);
// Puts the cursor on the first click at or after fromTick; false when none.
bool StartClickScan(int32_t fromTick, int track);

// Nearest clicks (the earlier of two equally near); nil when none. The cursor
// is restored.
EvPntr FindNearestClick(int track, int32_t tick);
EvPntr FindNearestInferredBarClick(int track, int32_t tick);
// Nil also when the nearest click lies more than 200 ms away.
EvPntr FindNearestClickInTime(int track, int32_t tick);

// The click-track bar and beat at tick and the last click at or before it
// (bar 0 before the first click; bar 0, beat 0 and nil for an empty track).
EvPntr ClickTrackBarAndBeatAt(int track, int32_t tick, int32_t& bar, int32_t& beat);
int32_t CountBeatsToNextBar(EvPntr event, int track);
int32_t BarOfLastDefiniteBarClick(int track, int32_t tick);
int32_t BarOfLastDefiniteBeatClick(int track, int32_t tick);
int32_t TickOfClickBarBeat(int track, int32_t bar, int32_t beat);
EvPntr ClickEventOfBarBeat(int track, int32_t bar, int32_t beat);

// Edits of ClickTrack.
void InsertBeatClickEvent(int32_t tick);
void InsertBarClickEvent(int32_t tick);
bool MoveNearestClickEvent(int32_t tick);
void DeleteNearestClickEvent(int32_t tick);
// Count bar clicks evenly spaced in real time from fromTick to thruTick: the
// ones before thruTick inferred, the one at thruTick definite.
void InsertEvenBarClicks(int track, int32_t fromTick, int32_t thruTick, bool includeThru, bool includeFrom,
                         int32_t count);
// Puts the track's events into time order (equal times keep their order).
void SortTrackEvents(int track);
void ExtendSongEndToEvent(int track, const EvRec* e);

// Note-ons (and click notes of pitch class C, E or G) from FromValue through
// ThruValue; 0 for an audio or empty track. Chases all tracks to FromValue.
int32_t CountNoteOnsInRange(int track);
int32_t CountClickNotesInRange(int track);

}  // namespace vx
