#pragma once
// Overviews of the regions an undo level keeps: freed while the level waits
// (a region inside another file keeps its OvuSize, which says how much to
// read back), and given back when the level is restored.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// heads, tails and kinds are the level's per-slot tables (index 1..96).
void FreeUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds);
void ReloadUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds);

}  // namespace vx
