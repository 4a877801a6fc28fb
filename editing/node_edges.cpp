#include "editing/node_edges.h"

#include "core/event_list.h"
#include "core/shared_globals.h"
#include "editing/volume_nodes.h"

namespace vx {

TNodeEdgeLevels VolumeNodeEdges[kSongTrackCount + 1];
TNodeEdgeLevels GainNodeEdges[kSongTrackCount + 1];

namespace {

uint8_t NodeStatusOf(int t) {
  const int ch = TrackVars->Channel[t];
  return static_cast<uint8_t>(0xB0 + (ch >= 1 ? ch - 1 : 0));
}

int32_t LevelAt(bool volume, int t, int32_t tick, int32_t& step) {
  const int32_t level = volume ? VolumeNodeLevelAt(t, tick, false) : GainNodeLevelAt(t, tick, false);
  step = volume ? VolumeLevelAfterStep : GainLevelAfterStep;
  return level;
}

void CaptureKind(bool volume, TNodeEdgeLevels* table, int32_t from, int32_t thru, bool selectedOnly) {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    table[t] = TNodeEdgeLevels{};
    const bool has = volume ? TrackHasVolumeNodes(t) : TrackHasGainNodes(t);
    if (!has || (selectedOnly && !TrackVars->Selected[t] && t != TrackVars->CurrentTrack)) continue;
    table[t].AtFrom = LevelAt(volume, t, from, table[t].StepFrom);
    table[t].AtThru = LevelAt(volume, t, thru, table[t].StepThru);
  }
}

// A node of level at tick, followed by the step's second value when there is one.
void InsertNodes(int t, uint8_t number, int32_t tick, int32_t level, int32_t step) {
  EvPntr first = InsertEvent(t, NodeStatusOf(t), number, uint8_t(level), tick, 0, false);
  if (!first || step < 0 || step == level) return;
  EvRec rec{};
  rec.EventType = first->EventType;
  rec.ByteB = number;
  rec.ByteC = uint8_t(step);
  rec.TimeStamp = tick;
  InsertEventCopy(&rec, t, first, false);
}

void RestoreKind(bool volume, TNodeEdgeLevels* table, int32_t from, int32_t thru, bool closedGap) {
  const uint8_t number = volume ? kVolumeNodeController : kGainNodeController;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const TNodeEdgeLevels& e = table[t];
    if (e.AtFrom < 0 || e.AtThru < 0 || !TrackEventHeads[t]) continue;
    if (closedGap) {
      // The level the material after the range had at its start.
      const int32_t afterLevel = e.StepThru >= 0 ? e.StepThru : e.AtThru;
      int32_t stepNow = -1;
      const int32_t now = LevelAt(volume, t, from, stepNow);
      if (now != e.AtFrom || stepNow != (afterLevel != e.AtFrom ? afterLevel : -1)) {
        if (volume)
          DeleteVolumeEventsInRange(t, from, from, true);
        else
          DeleteGainNodesInRange(t, from, from);
        InsertNodes(t, number, from, e.AtFrom, afterLevel);
      }
    } else {
      if (volume)
        DeleteVolumeEventsInRange(t, from, thru, true);
      else
        DeleteGainNodesInRange(t, from, thru);
      int32_t step = -1;
      if (LevelAt(volume, t, from, step) != e.AtFrom || step != e.StepFrom)
        InsertNodes(t, number, from, e.AtFrom, e.StepFrom);
      if (thru != from && (LevelAt(volume, t, thru, step) != e.AtThru || step != e.StepThru))
        InsertNodes(t, number, thru, e.AtThru, e.StepThru);
    }
    if (volume) {
      DeleteVolumeEventsInRange(t, from, thru, false);
      ExpandVolumeNodesToEvents(t, from, closedGap ? from : thru, true);
    }
  }
}

}  // namespace

void ClearNodeLevelsAtRangeEdges() {
  for (int t = 0; t <= kSongTrackCount; ++t) VolumeNodeEdges[t] = GainNodeEdges[t] = TNodeEdgeLevels{};
}

void CaptureNodeLevelsAtRangeEdges(int32_t fromTick, int32_t thruTick, bool selectedOnly) {
  CaptureKind(true, VolumeNodeEdges, fromTick, thruTick, selectedOnly);
  CaptureKind(false, GainNodeEdges, fromTick, thruTick, selectedOnly);
}

void RestoreVolumeNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap) {
  RestoreKind(true, VolumeNodeEdges, fromTick, thruTick, closedGap);
}

void RestoreGainNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap) {
  RestoreKind(false, GainNodeEdges, fromTick, thruTick, closedGap);
}

}  // namespace vx
