#pragma once
// The gain envelopes as they are played: per track 1..48 the ramp points
// {tick, level, channel} built from the track's gain nodes at play start.
// Element 0 of each array is left empty, so the count is also the highest
// index used. The main thread builds them while nothing plays; the engine
// library gets copies and the audio mix reads them during playback.
#include <cstdint>
#include <vector>

#include "core/shared_records.h"

namespace vx {

using GainNodeElementArrayType = std::vector<GainNodeElement>;
extern GainNodeElementArrayType GainNodeArrays[kSongTrackCount + 1];
extern int32_t GainNodeCounts[kSongTrackCount + 1];
// Set at play start when gain nodes are played (the option does not disable them).
extern bool GainNodesPlayed;

// Empties a track's array (its element 0 stays).
void ClearGainNodeArray(int track);
// Appends one ramp point and raises the count.
void AppendGainNodeElement(int track, int32_t tick, uint8_t level, uint8_t channel);
// The level of a track's gain envelope at a tick, interpolated linearly
// between the points, the first point's level before it and the last one's
// after it; negative when the track has no points. Reads only, allocates
// nothing (the audio thread calls it).
double GainArrayLevelAt(int track, double tick, bool holdAtNodes = false);
// An audio track's gain factor at a tick: 10^((level - 64) / 20), 1 without
// points. holdAtNodes (Ctrl held during playback) takes the level of the
// point at or before the tick instead of the ramp towards the next one.
double GainNodeFactorAt(int track, double tick, bool holdAtNodes = false);

}  // namespace vx
