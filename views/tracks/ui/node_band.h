#pragma once
// The node band of the Tracks window: the lower half of rows 90 pixels or
// taller shows the track's volume or gain envelope (NodeDisplayType) as
// points joined by lines. Each paint rebuilds the node arrays of a track from
// its events, except for the track whose node is being dragged; the mouse
// moves the adjusted points and the release writes them back as events.
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"
#include "views/tracks/arranger_core.h"

class QPainter;

namespace vx {

// The node arrays of one track, indexed from 1 (index 0 unused), over the
// nodes of the kind shown, in list order.
struct TTrackNodeArrays {
  std::vector<QPoint> NodePointArray{QPoint()};
  std::vector<QPoint> NodeAdjustedPointArray{QPoint()};
  std::vector<QRect> NodeRectArray{QRect()};
  std::vector<uint8_t> NodeByteLevelArray{0};
  std::vector<EvPntr> NodeEventArray{nullptr};  // nil: inserted, not yet written
  int32_t NodeArrayMaxIndex = 0;
  void Clear();
};

struct TNodeBandState {
  std::array<TTrackNodeArrays, kSongTrackCount + 1> Tracks;
  int32_t InsertedNodeIndex = 0;
};

struct TNodeBandVars {
  // The edit state (one node edit at a time).
  bool NodeEditing = false;
  int32_t NodeEditTrack = 0, NodeEditIndex = 0, NodeUnderMouse = 0;
  int64_t NodeEditStartTime = 0;
  double NodeBandPixelsPerLevel = 1;
};
extern TNodeBandVars NodeBandVars;

// Options in MainOptions.
uint8_t NodeDisplayType();
int32_t GainNodeRangeMinDB();
int32_t GainNodeRangeMaxDB();
uint8_t NodeControllerNumber();

// The band's scale for a track (gain nodes of an audio track in dB).
struct TNodeScale {
  int32_t Top = 0, Bottom = 0;  // T and B of the band
  double S = 1;                 // pixels per level
  int32_t Base = 0;             // level at the bottom
  bool AudioGain = false;
  bool Gain = false;
  int32_t LevelY(int32_t level) const;
  // The level of a y (new: a negative result counts as 0).
  int32_t LevelOfY(int32_t y, bool isNew) const;
};
TNodeScale NodeScaleOf(const TArrangerCore& c, int32_t track);
// FNCalcNodeWindowRect: the node band of a row (right and bottom exclusive).
QRect FNCalcNodeWindowRect(const TArrangerCore& c, int32_t track);
int32_t NodeLevelBase(int32_t track);
int32_t NodeReferenceValue(int32_t track);
int32_t NodeLevelFromValue(int32_t value, int32_t track);
int32_t ClampGainNodeLevel(int32_t level, int32_t track);
std::string NodeValueText(int32_t track, int32_t value);
// The y of the line a track without nodes shows (without the gain line's lift).
int32_t DefaultNodeLineY(const TArrangerCore& c, int32_t track);
// The y at which that line is drawn (the gain line lifted as every drawn
// level is); presses and the hover test use this one.
int32_t DrawnDefaultNodeLineY(const TArrangerCore& c, int32_t track);

// Segment tests in window pixels.
bool NearSegment(QPoint p, QPoint a, QPoint b, int32_t d);
bool NearOrAboveSegment(QPoint p, QPoint a, QPoint b, int32_t d);
bool NearOrBelowSegment(QPoint p, QPoint a, QPoint b, int32_t d);

// Rebuilds the track's arrays (unless it is being edited) and draws its band.
void PossiblyDrawNodeOvu(QPainter& p, const TArrangerCore& c, int32_t track, const QRect& band, TNodeBandState& s);
// Rebuilds the arrays of a track from its events without drawing.
void RebuildNodeArrays(const TArrangerCore& c, int32_t track, TNodeBandState& s);

bool IsMouseDirectlyOverANode(const TArrangerCore& c, const TNodeBandState& s, int32_t track, int32_t x, int32_t y);
// True when the point lies on a node or the envelope; showHand tells whether
// the hand cursor goes up there (not over a vertical step).
bool NodeHoverHit(const TArrangerCore& c, const TNodeBandState& s, int32_t track, int32_t x, int32_t y,
                  bool* showHand = nullptr);
void InsertANodeIntoArray(TNodeBandState& s, int32_t track, int32_t index, int32_t x, int32_t y);
// Starts a node edit at a press (NodeEditing tells whether one started).
void DetermineIfEditingNodes(const TArrangerCore& c, TNodeBandState& s, int32_t track, int32_t x, int32_t y,
                             bool dblClick);
// Moves the edited node's adjusted point by the mouse, clamped.
void MoveEditedNode(const TArrangerCore& c, TNodeBandState& s, int32_t dx, int32_t dy);
// Writes the edited track's moved and inserted nodes into the song.
void FinalizeNodeChanges(const TArrangerCore& c, TNodeBandState& s);
// The node commands; false when nothing was done (no event, a refused undo
// level or audio undo).
bool DeleteThisNode(TNodeBandState& s, int32_t track, int32_t index);
bool EditThisNode(TNodeBandState& s, int32_t track, int32_t index);
// The node menu's "Erase all nodes".
bool EraseAllNodes(int32_t track);
// The node menu's "Cleanup Nodes": the nodes of the shown kind that add
// nothing to the envelope over From..Thru (the whole track without a range)
// go; false when the undo level was refused.
bool CleanupNodes(int32_t track);

}  // namespace vx
