#pragma once
// The karaoke track layout: positions 1-6 hold the non-lyric texts, the
// lyrics, the melody, the drums, the bass and the chords; every other track
// with data follows from position 7 on.
#include <array>
#include <cstdint>

#include "editing/data_filter.h"

namespace vx {

// The source track (0 = none) of positions 1-6, as [position - 1].
extern std::array<int32_t, 6> KarTrackMap;

// The kinds of a filter off but the lyrics (and its other settings kept).
void SetLyricsOnlyFilter(FilterRec& filter);

// Rearranges the song's tracks into the karaoke layout (no undo level): the
// lyric positions take only the text events of their tracks, the header texts
// go at the start of tracks 1 and 2, and empty positions 1-6 get a placeholder.
void RemapTracksToKaraoke(const std::array<int32_t, 6>& map);

}  // namespace vx
