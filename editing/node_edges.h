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

struct TNodeEdgeTables {
  TNodeEdgeLevels VolumeNodeEdges[kSongTrackCount + 1]{};
  TNodeEdgeLevels GainNodeEdges[kSongTrackCount + 1]{};

  // The edge levels of the range last cut or copied to the clipboard, per
  // source track: a paste gives every pasted copy these levels at its first
  // and last tick. Without nodes taken along the tables are emptied.
  TNodeEdgeLevels PasteVolumeNodeEdges[kSongTrackCount + 1]{};
  TNodeEdgeLevels PasteGainNodeEdges[kSongTrackCount + 1]{};
};
extern TNodeEdgeTables NodeEdgeTables;

void CaptureNodeTablesForPaste(int32_t fromTick, int32_t thruTick, bool withNodes);
// The only clipboard track 1..48 with events, else fallback.
int SoleClipboardTrack(int fallback);
// One pasted copy fromTick..thruTick on track: where its level at either end
// is not the source track's noted one, a node with that level goes there.
void RestoreVolumeNodeEdgesAtPaste(int track, int32_t fromTick, int32_t thruTick);
void RestoreGainNodeEdgesAtPaste(int track, int32_t fromTick, int32_t thruTick);

// The destination's levels around a paste: the level arriving at the paste
// tick and the level its material resumes with after the block (a track
// without nodes plays its default: the mixer volume, a gain of 0 dB).
struct TNodesAroundPaste {
  struct TLevels {
    bool HadNodes = false;
    int32_t In = -1, Out = -1;
  };
  TLevels Volume[kSongTrackCount + 1], Gain[kSongTrackCount + 1];
  bool Track[kSongTrackCount + 1] = {};
};
// Notes the levels of the current track (oneTrack) or of every track with
// clipboard events before a paste of total ticks at atTick: In at atTick,
// Out where the track's material resumes (atTick where the paste mode opens
// a gap: mode 3, or mode 2 on a selected track; else atTick + total).
void CaptureNodesAroundPaste(int32_t atTick, int32_t total, int32_t mode, bool oneTrack, TNodesAroundPaste& noted);
// After the paste of spanFrom .. spanEnd - 1: where the level at spanFrom
// or at spanEnd differs from the noted one, a node with the noted level goes
// there (before the pasted nodes at the start, after the nodes at the end);
// a track whose nodes all came with the paste gets one with its default
// level at tick 0. Volume ramps are written again from the nodes.
void RestoreNodesAroundPaste(int32_t spanFrom, int32_t spanEnd, const TNodesAroundPaste& noted);

}  // namespace vx
