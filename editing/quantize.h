#pragma once
// Quantize: moves note starts (and optionally note ends) of the selected MIDI
// tracks between From and Thru towards the nearest line of a grid, by a
// percentage of the distance.
#include <cstdint>

namespace vx {

constexpr int kQuantizeGridCount = 10;
// The grid of list index 0..9 (whole .. 32nd triplet) at a resolution; 0 for
// an index outside the list.
uint16_t QuantizeGridTicks(uint16_t index, int32_t ppq);

// Durations first (towards one tick short of the nearest grid multiple, at
// least one grid, capped at 65,535), then start times. Only note-ons move
// (with useFilter only those the data filter passes); moved notes keep their
// order among themselves and go before other events at equal times. With
// both switches off nothing happens. Sets SongModified and the song end.
void QuantizeEvents(int32_t fromTick, int32_t thruTick, uint16_t grid, int8_t percentage, bool startTimes,
                    bool durations, bool useFilter, bool allTracks);

// The arithmetic of one note (exposed for the tables of cases).
int32_t QuantizedTime(int32_t t, uint16_t grid, int32_t percentage);
uint16_t QuantizedDuration(uint16_t d, uint16_t grid, int32_t percentage);

}  // namespace vx
