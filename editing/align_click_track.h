#pragma once
// Aligning a performance to its click track: the tempo and meter maps are
// rebuilt from the clicks so that the song's bars and beats land on them,
// while every MIDI event, click and chord keeps the real time at which it
// sounds.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// 0 "Every Bar" (one average tempo per bar), 1 "Every Beat".
extern uint8_t AlignTempoMode;

// The questions the command asks; each may be left empty (then the answer is
// "go on" for the warnings and "cancel" for the meter choice).
struct TAlignQuestions {
  // An OK/Cancel warning; false for Cancel.
  bool (*WarnOkCancel)(const std::string& text) = nullptr;
  // The first meter is neither 3/4 nor 4/4: 1 sets 4/4, 2 sets 3/4, else cancel.
  int (*ChooseStartMeter)() = nullptr;
  // While Ctrl is held: the counts of chord slots holding a chord before and
  // after the chords were put back on the new beats.
  void (*ShowChordSlotCounts)(int32_t before, int32_t after) = nullptr;
};

// Aligns the whole song (ticks 0 to the later of the song and audio ends) to
// the click track; alignTrack 0 treats tracks 1-48, another value only that
// track. One undo level (21). True when the song was aligned. Chords that
// would land beyond the last chord slot are dropped and counted.
bool AlignMusicToClickTrack(int32_t fromTick, int32_t thruTick, int alignTrack, int clickTrack,
                            const TAlignQuestions& ask, int32_t* droppedChords = nullptr);

// An audio track that is not one region starting at tick 0.
bool TrackNeedsConsolidation(int track);
int32_t CountAudioRegions(int slot);
EvPntr FirstAudioRegion(int slot);

}  // namespace vx
