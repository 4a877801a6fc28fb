#pragma once
// Overviews of the regions an undo level keeps: freed while the level waits
// (a region inside another file keeps its OvuSize, which says how much to
// read back), and given back when the level is restored.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// heads, tails and kinds are the level's per-slot tables (index 1..96).
void FreeUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds);
void ReloadUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds);

// The overview of a region's file for a song being read: ovuSize bytes at
// ovuOffset of the file, or (ovuOffset 0) its ".OVU" companion, rebuilt from
// the wave file when missing. False when neither gives one.
bool LoadRegionOverview(const std::string& file, int64_t ovuOffset, int32_t ovuSize, std::string& overview);

}  // namespace vx
