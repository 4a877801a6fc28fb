#pragma once
// Whole-song and whole-track tools: the change of the song's resolution
// behind Options > Resolution, and the joining of repeated notes of the same
// pitch into longer notes.
#include <cstdint>

namespace vx {

// Rescales the song to newPPQ ticks per quarter note. Nothing happens when
// the resolution is already newPPQ or the transport runs. The undo history
// is cleared after a change (its levels hold lists at the old resolution).
// False when nothing was changed.
bool ChangeSongResolution(int32_t newPPQ);

// Joins each note with the following note of the same pitch when both are at
// least 90 ticks long and the gap is under 20 ticks (at 120 per quarter,
// scaled to the song's resolution), under one undo level. Returns the count.
int32_t LengthenNotesOfSamePitches(int track);

}  // namespace vx
