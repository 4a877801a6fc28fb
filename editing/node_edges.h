#pragma once
// Node levels across the edges of a cut: the volume and gain envelopes of
// the material around a cut range keep their levels. The levels at the
// range's edges are noted before the cut and put back as nodes afterwards
// where the cut changed them. Main thread only.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// Per track 1..48: the level at the range's first and last tick and the
// second value of a step there (two nodes on one tick); -1 meaning none.
struct TNodeEdgeLevels {
  int32_t AtFrom = -1, AtThru = -1, StepFrom = -1, StepThru = -1;
};
extern TNodeEdgeLevels VolumeNodeEdges[kSongTrackCount + 1];
extern TNodeEdgeLevels GainNodeEdges[kSongTrackCount + 1];

void ClearNodeLevelsAtRangeEdges();
// Notes the edge levels of every track with nodes that is selected or
// current (every track with selectedOnly clear).
void CaptureNodeLevelsAtRangeEdges(int32_t fromTick, int32_t thruTick, bool selectedOnly);
// After a cut that took the nodes of fromTick..thruTick: where a noted level
// changed, nodes with the noted values go back at the edges. Without
// closedGap the range's own nodes are dropped and the edges set at fromTick
// and thruTick; with closedGap the material after the range now starts at
// fromTick, so the two sides meet there in a step from the level the
// material before had to the level the material after had. Volume ramps are
// rewritten over the range.
void RestoreVolumeNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap);
void RestoreGainNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap);

}  // namespace vx
