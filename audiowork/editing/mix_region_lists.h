#pragma once
// Mixing two audio event chains over a range into one: every stretch where
// regions of either chain lie (regions touching within a millisecond join)
// becomes one region of a new file holding both added sample by sample
// (16-bit clipped; 24-bit clipped likewise), the other list contributing
// silence where it has none. The non-region events of both are kept at
// their ticks. Serves the paste's "merge" mode.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// a and b are nil-terminated chains and are only read. mixed receives a new
// nil-terminated chain in time order. False when a file could not be written
// whole: mixed is then empty and every file made is gone.
bool MixRegionLists(int32_t fromTick, int32_t thruTick, EvPntr a, EvPntr b, EvPntr& mixed);

// dest := the sum of a's aBytes data bytes from aOffset and b's bBytes from
// bOffset (either name may be empty: silence), a mono song-format file of the
// longer length. A source that cannot be read whole fails with "Error reading
// file" and its name; a short write fails with "Ran out of disk space during
// file copy." (once per operation). dest may be left partly written.
bool MixTwoWaveFiles(const std::string& dest, const std::string& a, int64_t aBytes, int64_t aOffset,
                     const std::string& b, int64_t bBytes, int64_t bOffset);

// Adds count samples of second into first (width bytes per sample, 2 or 3),
// clipping at the format's limits.
void MixSampleBlocks(uint8_t* first, const uint8_t* second, int64_t bytes, int width);

}  // namespace vx
