/*
 * Keeps volume and gain envelopes steady across cuts and pastes by noting levels before the edit,
 * comparing them afterwards and inserting controller nodes where they differ. Cuts use the range
 * edge tables in NodeEdgeTables, pasted copies use its Paste tables, and the destination's own
 * levels travel in a TNodesAroundPaste owned by the caller. Each restore therefore depends on a
 * capture made before the events changed. The same helpers serve both kinds, chosen by a volume
 * flag, and a level of -1 means that none was noted.
 */
#include "editing/node_edges.h"

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/mixer_table.h"
#include "song/song_clipboard.h"
#include "editing/volume_nodes.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TNodeEdgeTables NodeEdgeTables;
namespace {

// Channel 1 gives 0xB0 and channel 10 gives 0xB9; a track with no channel (0 or less) falls back
// to 0xB0.
uint8_t NodeStatusOf(int t) {
  const int ch = Song.TrackVars->Channel[t];
  return static_cast<uint8_t>(0xB0 + (ch >= 1 ? ch - 1 : 0));
}

int32_t LevelAt(bool volume, int t, int32_t tick, int32_t& step) {
  const int32_t level = volume ? VolumeNodeLevelAt(t, tick, false) : GainNodeLevelAt(t, tick, false);
  // The level functions hand back the second value of a step through VolumeNodesVars, so it has to
  // be fetched before the next level query.
  step = volume ? VolumeNodesVars.VolumeLevelAfterStep : VolumeNodesVars.GainLevelAfterStep;
  return level;
}

void CaptureKind(bool volume, TNodeEdgeLevels* table, int32_t from, int32_t thru, bool selectedOnly) {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // Cleared before the test, so a skipped track holds -1 and no level from an earlier capture
    // can be restored to it.
    table[t] = TNodeEdgeLevels{};
    const bool has = volume ? TrackHasVolumeNodes(t) : TrackHasGainNodes(t);
    if (!has || (selectedOnly && !Song.TrackVars->Selected[t] && t != Song.TrackVars->CurrentTrack)) continue;
    table[t].AtFrom = LevelAt(volume, t, from, table[t].StepFrom);
    table[t].AtThru = LevelAt(volume, t, thru, table[t].StepThru);
  }
}

void CaptureBothKinds(TNodeEdgeLevels* volume, TNodeEdgeLevels* gain, int32_t from, int32_t thru, bool selectedOnly) {
  CaptureKind(true, volume, from, thru, selectedOnly);
  CaptureKind(false, gain, from, thru, selectedOnly);
}

// A node like neighbour (its channel, tick and controller) of level, put right after it.
void InsertNodeAfter(int t, EvPntr neighbour, int32_t level) {
  EvRec rec{};
  rec.EventType = neighbour->EventType;
  rec.ByteB = neighbour->ByteB;
  rec.ByteC = uint8_t(level);
  rec.TimeStamp = neighbour->TimeStamp;
  InsertEventCopy(&rec, t, neighbour, false);
}

// A node of level at tick, followed by the step's second value when there is one.
void InsertNodes(int t, uint8_t number, int32_t tick, int32_t level, int32_t step) {
  // A second node is added only for a real step; when both values agree, one node is enough.
  EvPntr first = InsertEvent(t, NodeStatusOf(t), number, uint8_t(level), tick, 0, false);
  if (first && step >= 0 && step != level) InsertNodeAfter(t, first, step);
}

void RestoreKind(bool volume, TNodeEdgeLevels* table, int32_t from, int32_t thru, bool closedGap) {
  const uint8_t number = volume ? kVolumeNodeController : kGainNodeController;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const TNodeEdgeLevels& e = table[t];
    // A track with no level noted at either edge, or with no events left after the cut, is passed
    // over.
    if (e.AtFrom < 0 || e.AtThru < 0 || !Song.TrackEventHeads[t]) continue;
    if (closedGap) {
      // The level the material after the range had at its start.
      const int32_t afterLevel = e.StepThru >= 0 ? e.StepThru : e.AtThru;
      int32_t stepNow = -1;
      const int32_t now = LevelAt(volume, t, from, stepNow);
      // If the level before the cut was 100 and the material after it had 60, fromTick must read
      // 100 with a step to 60. Otherwise its nodes are replaced by that pair. When both levels are
      // equal no step is expected, and a single node is written.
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
      // The from edge is settled first, since a node placed there can change the level found at
      // thru. A range of one tick is finished with the from edge; handling thru as well would put
      // its nodes there twice.
      int32_t step = -1;
      if (LevelAt(volume, t, from, step) != e.AtFrom || step != e.StepFrom)
        InsertNodes(t, number, from, e.AtFrom, e.StepFrom);
      if (thru != from && (LevelAt(volume, t, thru, step) != e.AtThru || step != e.StepThru))
        InsertNodes(t, number, thru, e.AtThru, e.StepThru);
    }
    // Volume also has ramp events made from its nodes, which would be out of date after the
    // changes above; gain needs no such step.
    if (volume) {
      DeleteVolumeEventsInRange(t, from, thru, false);
      ExpandVolumeNodesToEvents(t, from, closedGap ? from : thru, true);
    }
  }
}

bool HasNodes(bool volume, int t) { return volume ? TrackHasVolumeNodes(t) : TrackHasGainNodes(t); }

// What a track plays where no node of the kind lies before: the mixer
// volume, or a gain of 0 dB (64).
int32_t DefaultLevel(bool volume, int t) { return volume ? int32_t(Song.MixerTable.Volume[t]) : 64; }

// The level at tick (the first value of a step there), the default where
// no node lies before it.
int32_t LevelOrDefault(bool volume, int t, int32_t tick) {
  int32_t step = -1;
  const int32_t level = LevelAt(volume, t, tick, step);
  return level >= 0 ? level : DefaultLevel(volume, t);
}

// A node of level at tick: before every event at that tick, or after the
// last node of its kind there.
void InsertNodeAt(int t, uint8_t number, int32_t tick, int32_t level, bool afterNodes) {
  EvPntr last = nullptr;
  // The last matching node is sought because events on one tick take effect in chain order: a node
  // behind it sets the level from there on. Without a match the node is inserted as if afterNodes
  // were false.
  if (afterNodes) {
    for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= tick; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->TimeStamp == tick && (e->EventType & 0xF0) == 0xB0 && e->ByteB == number) last = e;
  }
  if (last)
    InsertNodeAfter(t, last, level);
  else
    InsertEvent(t, NodeStatusOf(t), number, uint8_t(level), tick, 0, false);
}

void RestoreEdgesAtPaste(bool volume, const TNodeEdgeLevels* table, int t, int32_t from, int32_t thru) {
  if (t < 1 || t > kSongTrackCount || !Song.TrackEventHeads[t]) return;
  // When the clipboard holds a single track, its levels apply whichever track it is pasted to.
  const TNodeEdgeLevels& e = table[SoleClipboardTrack(t)];
  if (e.AtFrom < 0 || e.AtThru < 0) return;
  const uint8_t number = volume ? kVolumeNodeController : kGainNodeController;
  // Inside the copy its first tick plays the second value of a step there.
  const int32_t start = e.StepFrom >= 0 ? e.StepFrom : e.AtFrom;
  int32_t step = -1;
  const int32_t now = LevelAt(volume, t, from, step);
  // Compares the value in force after the tick's nodes. If the source stepped from 100 to 60 on
  // its first tick, start is 60, and a copy that reads 100 there gets a 60 behind its nodes.
  if ((step >= 0 ? step : now) != start) InsertNodeAt(t, number, from, start, true);
  // AtThru is the first value on the last tick, so the node goes in front of the events there.
  if (thru != from && LevelAt(volume, t, thru, step) != e.AtThru) InsertNodeAt(t, number, thru, e.AtThru, false);
}

void RestoreAroundPaste(bool volume, int t, const TNodesAroundPaste::TLevels& noted, int32_t from, int32_t end) {
  if (!HasNodes(volume, t)) return;
  const uint8_t number = volume ? kVolumeNodeController : kGainNodeController;
  const int32_t fallback = DefaultLevel(volume, t);
  // With a mixer volume of 90, no earlier nodes and a paste at tick 1,920 that starts at 40, In is
  // -1 and in becomes 90. A node of 90 goes in before the 40, and another goes to tick 0.
  const int32_t in = noted.In >= 0 ? noted.In : fallback, out = noted.Out >= 0 ? noted.Out : fallback;
  // At tick 0 there is no earlier material whose level would need keeping.
  if (from > 0 && LevelOrDefault(volume, t, from) != in) InsertNodeAt(t, number, from, in, false);
  if (LevelOrDefault(volume, t, end) != out) InsertNodeAt(t, number, end, out, true);
  // The material before the block kept its level without nodes: say so at tick 0.
  int32_t step = -1;
  if (!noted.HadNodes && from > 0 && LevelAt(volume, t, 0, step) < 0) InsertNodeAt(t, number, 0, in, false);
}

void RestoreVolumeNodesAroundPaste(int t, const TNodesAroundPaste::TLevels& noted, int32_t from, int32_t end) {
  RestoreAroundPaste(true, t, noted, from, end);
  // A track with volume nodes plays ramps made from them: make them afresh.
  if (TrackHasVolumeNodes(t)) ExpandVolumeNodesToEvents(t, 0, kLastNodeTick, true);
}

void RestoreGainNodesAroundPaste(int t, const TNodesAroundPaste::TLevels& noted, int32_t from, int32_t end) {
  RestoreAroundPaste(false, t, noted, from, end);
}

}  // namespace

int SoleClipboardTrack(int fallback) {
  int only = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!SongClipboard.First[t]) continue;
    // A second track with events makes the choice ambiguous, so the fallback is returned, as it is
    // for an empty clipboard.
    if (only) return fallback;
    only = t;
  }
  return only ? only : fallback;
}

void CaptureNodeTablesForPaste(int32_t fromTick, int32_t thruTick, bool withNodes) {
  if (withNodes) {
    CaptureBothKinds(NodeEdgeTables.PasteVolumeNodeEdges, NodeEdgeTables.PasteGainNodeEdges, fromTick, thruTick, true);
    return;
  }
  // Emptied tables make the paste restore return early, so levels from an earlier copy cannot
  // reach this one.
  for (int t = 0; t <= kSongTrackCount; ++t) NodeEdgeTables.PasteVolumeNodeEdges[t] = NodeEdgeTables.PasteGainNodeEdges[t] = TNodeEdgeLevels{};
}

void RestoreVolumeNodeEdgesAtPaste(int track, int32_t fromTick, int32_t thruTick) {
  RestoreEdgesAtPaste(true, NodeEdgeTables.PasteVolumeNodeEdges, track, fromTick, thruTick);
}

void RestoreGainNodeEdgesAtPaste(int track, int32_t fromTick, int32_t thruTick) {
  RestoreEdgesAtPaste(false, NodeEdgeTables.PasteGainNodeEdges, track, fromTick, thruTick);
}

void CaptureNodesAroundPaste(int32_t atTick, int32_t total, int32_t mode, bool oneTrack, TNodesAroundPaste& noted) {
  noted = TNodesAroundPaste{};
  for (int t = 1; t <= kSongTrackCount; ++t) {
    noted.Track[t] = oneTrack ? t == Song.TrackVars->CurrentTrack
                              : SongClipboard.First[t] || SongClipboard.First[t + kSongTrackCount];
    if (!noted.Track[t]) continue;
    for (bool volume : {true, false}) {
      TNodesAroundPaste::TLevels& l = volume ? noted.Volume[t] : noted.Gain[t];
      l.HadNodes = HasNodes(volume, t);
      // In and Out stay -1 here, and RestoreAroundPaste puts the default in their place.
      if (!l.HadNodes) continue;
      l.In = LevelOrDefault(volume, t, atTick);
      // Where a gap opens, the material at atTick moves behind the block and resumes with the
      // level it had there. For 960 ticks pasted at 1,920, Out is read at 1,920 with a gap and at
      // 2,880 without.
      const bool gap = mode == 3 || (mode == 2 && IsTrackSelected(t));
      l.Out = LevelOrDefault(volume, t, gap ? atTick : atTick + total);
    }
  }
}

void RestoreNodesAroundPaste(int32_t spanFrom, int32_t spanEnd, const TNodesAroundPaste& noted) {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // Uses the track choice noted before the paste, so it does not depend on the clipboard or the
    // current track still being the same.
    if (!noted.Track[t] || !Song.TrackEventHeads[t]) continue;
    RestoreGainNodesAroundPaste(t, noted.Gain[t], spanFrom, spanEnd);
    RestoreVolumeNodesAroundPaste(t, noted.Volume[t], spanFrom, spanEnd);
  }
}

void ClearNodeLevelsAtRangeEdges() {
  for (int t = 0; t <= kSongTrackCount; ++t) NodeEdgeTables.VolumeNodeEdges[t] = NodeEdgeTables.GainNodeEdges[t] = TNodeEdgeLevels{};
}

void CaptureNodeLevelsAtRangeEdges(int32_t fromTick, int32_t thruTick, bool selectedOnly) {
  CaptureBothKinds(NodeEdgeTables.VolumeNodeEdges, NodeEdgeTables.GainNodeEdges, fromTick, thruTick, selectedOnly);
}

void RestoreVolumeNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap) {
  // The restore does not clear the table, so a new capture or ClearNodeLevelsAtRangeEdges has to
  // come before the next cut.
  RestoreKind(true, NodeEdgeTables.VolumeNodeEdges, fromTick, thruTick, closedGap);
}

void RestoreGainNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap) {
  RestoreKind(false, NodeEdgeTables.GainNodeEdges, fromTick, thruTick, closedGap);
}

}  // namespace vx
