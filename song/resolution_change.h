#pragma once
// Rescaling a song (or only the song clipboard) from one resolution (ticks
// per quarter note) to another: event times and note lengths, the tempo and
// meter maps, the markers and the song-wide tick values.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr int32_t kMaxTick = 16777215;

// True when done; false (message 36, nothing changed) when the song end would
// pass 16,777,215 ticks.
bool ChangeResolution(int32_t oldPPQ, int32_t newPPQ, bool clipboardOnly, int32_t firstTrack);
// tick := Round(tick x factor), at most 16,777,215.
void ScaleTick(int32_t& tick, double factor);
// Rescales the events first..last of a chain: times, and note lengths (a note
// that had a length keeps at least 1 tick, at most 65,535).
void RescaleEventChain(EvPntr first, EvPntr last, double factor);
void ScaleTempoTimes(int32_t oldPPQ, int32_t newPPQ);
void ScaleMeterTimes(int32_t oldPPQ, int32_t newPPQ);
void ScaleMarkerTimes(int32_t oldPPQ, int32_t newPPQ);
void RecalcTempoMapMsRounded();

}  // namespace vx
