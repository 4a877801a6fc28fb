/*
 * Shows a track's volume or gain nodes as an envelope in the lower half of its row and turns mouse
 * edits into controller events. Painting rebuilds per-track arrays from the song, and the hover
 * and press tests read those arrays. A press may add a node to the arrays alone, MoveEditedNode
 * shifts its adjusted point, and FinalizeNodeChanges writes the differences to the song. While
 * NodeEditing is set, the edited track is not rebuilt, so pending points survive repaints. The
 * delete, edit, cleanup and erase commands open an undo level and then change the song directly.
 */
#include "views/tracks/ui/node_band.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/ui/event_dialogs.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

// There is one edit state for all tracks, so a single track can be under edit at a time;
// NodeEditTrack tells which.
VX_CONSTINIT TNodeBandVars NodeBandVars;
namespace {

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
bool IsAudio(int32_t t) { return Song.TrackVars && Song.TrackVars->TrackType[t] >= 2; }
// Checks the track range before reading the row height. The mouse functions call this first and
// rely on it before they index st.Tracks.
bool RowHasBand(const TArrangerCore& c, int32_t t) {
  return NodeBandVisible && t >= 1 && t <= 48 && c.TrackRowHeight[t] >= kNodeBandMinRow;
}
bool InLowerHalf(const TArrangerCore& c, int32_t t, int32_t y) {
  return y > c.TrackNumToWindowYPos(t) + c.TrackRowHeight[t] / 2;
}
// The box is 9 pixels wide and 10 tall, reaching 6 above the node and 3 below. NodeHoverHit uses a
// tighter box of its own.
bool InGrabBox(QPoint n, int32_t x, int32_t y) { return x >= n.x() - 4 && x <= n.x() + 4 && y >= n.y() - 6 && y <= n.y() + 3; }
// QRect includes both corners, so this is 6 wide and 5 tall.
QRect NodeSquare(int32_t x, int32_t y) { return QRect(QPoint(x - 2, y - 2), QPoint(x + 3, y + 2)); }

// Controller status byte for the track's channel: channel 10 gives 0xB9, while channel 0 or
// missing TrackVars gives 0xB0.
uint8_t NodeStatus(int32_t t) {
  const int ch = Song.TrackVars ? Song.TrackVars->Channel[t] : 0;
  return static_cast<uint8_t>(0xB0 + (ch >= 1 ? ch - 1 : 0));
}

// The messages that follow every node change.
void AfterNodeChange() {
  // Ends the edit; until then RebuildNodeArrays would leave the edited track's arrays as they are.
  NodeBandVars.NodeEditing = false;
  Song.SongModified = true;
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  if (TracksWindowHandle != NullWindow) PostMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
}

// The undo level of a node command; audio tracks also keep their audio.
bool OpenNodeUndoLevel(int32_t t, int textId) {
  // Must run before the command touches any event: on false each caller returns with the track's
  // nodes unchanged.
  UndoVars.GenericUndoText = PS(textId);
  if (!AddUndoLevel(254, false, t)) return false;
  return !IsAudio(t) || SaveAudioTrackUndo(t);
}

// An event gives the exact tick. A point without one is known only by its pixel, whose tick is
// held at 0 or later.
int32_t NodeTickOf(const TArrangerCore& c, const TTrackNodeArrays& a, int32_t i) {
  if (a.NodeEventArray[static_cast<size_t>(i)]) return a.NodeEventArray[static_cast<size_t>(i)]->TimeStamp;
  return std::max(0, c.XToTick(a.NodeAdjustedPointArray[static_cast<size_t>(i)].x()));
}

// Volume nodes sound through controller-7 ramps: rebuilt over lo..hi. Gain
// nodes leave the track's plain volume events alone.
void RerampVolume(int32_t t, int32_t lo, int32_t hi) {
  if (NodeControllerNumber() != kVolumeNodeController) return;
  ExpandVolumeNodesToEvents(t, lo, hi, true);
}

}  // namespace

// Slot 0 of each array is a placeholder, so nodes run from 1 to NodeArrayMaxIndex. The five arrays
// share that index and must grow together.
void TTrackNodeArrays::Clear() {
  NodePointArray.assign(1, QPoint());
  NodeAdjustedPointArray.assign(1, QPoint());
  NodeRectArray.assign(1, QRect());
  NodeByteLevelArray.assign(1, 0);
  NodeEventArray.assign(1, nullptr);
  NodeArrayMaxIndex = 0;
}

uint8_t NodeDisplayType() { return MainOptions.GetByte(MainOpt::NodeDisplayType) ? 1 : 0; }
int32_t GainNodeRangeMinDB() { return MainOptions.GetShortInt(MainOpt::GainNodeRangeMinDB); }
int32_t GainNodeRangeMaxDB() { return MainOptions.GetShortInt(MainOpt::GainNodeRangeMaxDB); }
// The display type thus decides which controller the band reads and writes; nodes of the other
// kind stay in the song but are not shown.
uint8_t NodeControllerNumber() { return NodeDisplayType() == 0 ? kVolumeNodeController : kGainNodeController; }

// Higher levels lie higher on screen, so they have a smaller y. With Bottom 100, Base 0 and S
// 0.25, level 80 lies 20 pixels up and gives 100 - 20 - 2 = 78. The min keeps a level under Base
// at the bottom edge.
int32_t TNodeScale::LevelY(int32_t level) const { return std::min(Bottom, Bottom - RoundEven((level - Base) * S)) - 2; }

// Reverses LevelY: with Bottom 100, Base 0 and S 0.25, y 78 gives (100 - 2 - 78) / 0.25 = 80. One
// pixel then spans four levels, so a trip through pixels can change a level. For a new node the
// offset is held at 0 before Base is added, so it cannot start below the bottom of the range.
int32_t TNodeScale::LevelOfY(int32_t y, bool isNew) const {
  int32_t level = RoundEven((Bottom - 2 - y) / S);
  if (isNew && level < 0) level = 0;
  if (AudioGain) level += Base;
  level = std::min(level, 127);
  if (AudioGain) level = std::min(level, GainNodeRangeMaxDB() + 64);
  return std::max(level, 0);
}

// A row at y 100 with height 60 gives top 131 and height 28, just below the row's middle.
QRect FNCalcNodeWindowRect(const TArrangerCore& c, int32_t t) {
  const int32_t y = c.TrackNumToWindowYPos(t), h = c.TrackRowHeight[t];
  const int32_t top = y + h / 2 + 1, bottom = y + h - 1;
  return QRect(c.OVULeftMargin, top, c.AdjustedClientWidth() - c.OVULeftMargin, bottom - top);
}

TNodeScale NodeScaleOf(const TArrangerCore& c, int32_t t) {
  TNodeScale s;
  const QRect r = FNCalcNodeWindowRect(c, t);
  s.Top = r.top();
  // Top plus height is the row's last pixel; QRect::bottom() would be one less.
  s.Bottom = r.top() + r.height();
  s.Gain = NodeDisplayType() == 1;
  s.AudioGain = s.Gain && IsAudio(t);
  // Five pixels are kept free at the edges. With a range of -24 to 12 dB there are 37 steps, so a
  // band of height 42 gets (42 - 5) / 37 = 1 pixel per dB.
  s.S = s.AudioGain ? (s.Bottom - s.Top - 5) / static_cast<double>(GainNodeRangeMaxDB() - GainNodeRangeMinDB() + 1)
                    : (s.Bottom - s.Top - 5) / 128.0;
  // LevelOfY divides by S, so a band too low for the margin still needs a positive scale.
  if (s.S <= 0) s.S = 0.01;
  s.Base = NodeLevelBase(t);
  return s;
}

// The level drawn at the band's bottom: a minimum of -24 dB on an audio track gives 40, and the
// other cases start at 0.
int32_t NodeLevelBase(int32_t t) { return NodeDisplayType() == 1 && IsAudio(t) ? GainNodeRangeMinDB() + 64 : 0; }

// For audio this is 0 dB, or the end of the range nearest to 0 when the range leaves it out: a
// range of 3 to 12 gives 3.
int32_t NodeReferenceValue(int32_t t) {
  if (!IsAudio(t)) return 127;
  if (GainNodeRangeMinDB() > 0) return GainNodeRangeMinDB();
  if (GainNodeRangeMaxDB() < 0) return GainNodeRangeMaxDB();
  return 0;
}

// Audio levels are stored as dB plus 64, so that negative gains fit a controller byte: -24 becomes
// 40 and 0 becomes 64.
int32_t NodeLevelFromValue(int32_t value, int32_t t) { return IsAudio(t) ? value + 64 : value; }

// Only the upper end is limited here; LevelY holds levels below the range at the bottom.
int32_t ClampGainNodeLevel(int32_t level, int32_t t) {
  return IsAudio(t) ? std::min(level, GainNodeRangeMaxDB() + 64) : level;
}

std::string NodeValueText(int32_t, int32_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// The line for a track without nodes: the mixer volume in volume mode, the reference value in gain
// mode. It lacks the 2 pixel lift that LevelY applies, so callers add it where they need it.
int32_t DefaultNodeLineY(const TArrangerCore& c, int32_t t) {
  const TNodeScale s = NodeScaleOf(c, t);
  if (!s.Gain) return s.Bottom - RoundEven(Song.MixerTable.Volume[t] * s.S);
  const int32_t level = NodeLevelFromValue(NodeReferenceValue(t), t);
  return std::min(s.Bottom, s.Bottom - RoundEven((level - s.Base) * s.S));
}

int32_t DrawnDefaultNodeLineY(const TArrangerCore& c, int32_t t) {
  const int32_t ly = DefaultNodeLineY(c, t);
  return NodeScaleOf(c, t).Gain ? ly - 2 : ly;
}

namespace {

// Turns the plane so that a is the origin and b lies on the positive axis: u runs along the
// segment, v across it, and l is its length. Screen y grows downward, so for a segment running
// left to right a negative v is above it. With a (0,0), b (10,0) and p (4,-3), u is 4, v is -3 and
// l is 10.
void SegmentCoords(QPoint p, QPoint a, QPoint b, int32_t& u, int32_t& v, int32_t& l) {
  const double ang = std::atan2(b.y() - a.y(), b.x() - a.x());
  const double cs = std::cos(ang), sn = std::sin(ang);
  u = RoundEven((p.x() - a.x()) * cs + (p.y() - a.y()) * sn);
  v = RoundEven((p.y() - a.y()) * cs - (p.x() - a.x()) * sn);
  l = RoundEven((b.x() - a.x()) * cs + (b.y() - a.y()) * sn);
}

}  // namespace

// The limits are strict: d = 2 accepts points up to 1 pixel off the line and 1 pixel past either
// end. A d of 0 could match nothing, so it counts as 1. If a and b coincide, this tests a small
// box around the point.
bool NearSegment(QPoint p, QPoint a, QPoint b, int32_t d) {
  if (d == 0) d = 1;
  int32_t u, v, l;
  SegmentCoords(p, a, b, u, v, l);
  return -d < v && v < d && -d < u && u < l + d;
}

// Beyond the near zone only v counts, so the line is taken as running on past both ends. "Above"
// holds for segments drawn left to right, as node segments are.
bool NearOrAboveSegment(QPoint p, QPoint a, QPoint b, int32_t d) {
  if (NearSegment(p, a, b, d)) return true;
  int32_t u, v, l;
  SegmentCoords(p, a, b, u, v, l);
  return v <= -(d == 0 ? 1 : d);
}

bool NearOrBelowSegment(QPoint p, QPoint a, QPoint b, int32_t d) {
  if (NearSegment(p, a, b, d)) return true;
  int32_t u, v, l;
  SegmentCoords(p, a, b, u, v, l);
  return v >= (d == 0 ? 1 : d);
}

void RebuildNodeArrays(const TArrangerCore& c, int32_t t, TNodeBandState& st) {
  if (t < 1 || t > 48 || !Song.TrackVars) return;
  // A rebuild now would drop the inserted or dragged points that are not in the song yet.
  if (NodeBandVars.NodeEditing && NodeBandVars.NodeEditTrack == t) return;
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  a.Clear();
  const TNodeScale s = NodeScaleOf(c, t);
  const uint8_t number = NodeControllerNumber();
  // The walk ends at the track's tail and does not depend on what the tail's next holds.
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if ((e->EventType & 0xF0) != 0xB0 || e->ByteB != number) continue;
    int32_t x = c.TickToX(e->TimeStamp);
    // Later nodes are kept out of the left margin. Earlier ones keep their true x, so the line
    // enters the view at its proper slope.
    if (e->TimeStamp > c.ScreenFrom) x = std::max(x, c.OVULeftMargin);
    // The cap affects only what is shown; the event keeps its own value.
    const int32_t level = s.Gain ? ClampGainNodeLevel(e->ByteC, t) : e->ByteC;
    const int32_t y = s.LevelY(level);
    a.NodePointArray.emplace_back(x, y);
    a.NodeAdjustedPointArray.emplace_back(x, y);
    a.NodeRectArray.push_back(NodeSquare(x, y));
    a.NodeByteLevelArray.push_back(static_cast<uint8_t>(level));
    a.NodeEventArray.push_back(e);
    ++a.NodeArrayMaxIndex;
  }
}

// Needs t in 1..48, because it indexes st.Tracks without a check of its own.
void PossiblyDrawNodeOvu(QPainter& p, const TArrangerCore& c, int32_t t, const QRect& band, TNodeBandState& st) {
  const TNodeScale s = NodeScaleOf(c, t);
  NodeBandVars.NodeBandPixelsPerLevel = s.S;
  RebuildNodeArrays(c, t, st);
  const TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  p.save();
  const QPen envelope(s.Gain ? QColor(0, 255, 0) : QColor(0, 255, 255), 2);
  QFont font("Arial");
  font.setPointSize(9);
  font.setBold(true);
  p.setFont(font);
  const QFontMetrics fm(font);
  const QColor olive(128, 128, 0);
  const int32_t width = c.ClientWidth;
  // The dB labels lie left of the band, so they must be drawn before the clip is set.
  if (s.AudioGain) {
    p.setPen(olive);
    const int32_t lx = band.left() - 10 - fm.horizontalAdvance("-23dB");
    p.drawText(QPoint(lx, s.Top + 1 + fm.ascent()), QString::fromStdString(NodeValueText(t, GainNodeRangeMaxDB()) + "dB"));
    p.drawText(QPoint(lx, s.Bottom - 1 - fm.height() + fm.ascent()),
               QString::fromStdString(NodeValueText(t, GainNodeRangeMinDB()) + "dB"));
    const int32_t ry = s.LevelY(NodeLevelFromValue(NodeReferenceValue(t), t));
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    p.drawLine(c.OVULeftMargin, ry, width, ry);
  }
  // Leaves 20 pixels above and below the band for dots and labels that reach over its edge.
  p.setClipRect(QRect(band.left() - 1, band.top() - 20, width - band.left() + 1, band.height() + 40));
  p.setPen(envelope);
  if (a.NodeArrayMaxIndex == 0) {
    const int32_t y = DrawnDefaultNodeLineY(c, t);
    p.drawLine(band.left(), y, width, y);
    p.restore();
    return;
  }
  const auto& pts = a.NodeAdjustedPointArray;
  const int32_t n = a.NodeArrayMaxIndex;
  for (int32_t i = 1; i < n; ++i) p.drawLine(pts[static_cast<size_t>(i)], pts[static_cast<size_t>(i + 1)]);
  // The last node's level holds to the right edge.
  p.drawLine(pts[static_cast<size_t>(n)], QPoint(width, pts[static_cast<size_t>(n)].y()));
  p.setRenderHint(QPainter::Antialiasing, true);
  const int32_t h = fm.height(), w = fm.horizontalAdvance("0");
  for (int32_t i = 1; i <= n; ++i) {
    const QPoint pt = pts[static_cast<size_t>(i)];
    const QRect sq = NodeSquare(pt.x(), pt.y());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(sq.left(), sq.top(), 5, 5));
    int32_t level = a.NodeByteLevelArray[static_cast<size_t>(i)];
    // During an edit the stored level is out of date, and 0 for a new node, so the label follows
    // the point's current height.
    if (NodeBandVars.NodeEditing && NodeBandVars.NodeEditTrack == t) level = std::clamp(s.LevelOfY(pt.y(), false), 0, 127);
    const int32_t shown = s.AudioGain ? level - 64 : level;
    const std::string text = s.AudioGain ? NodeValueText(t, shown) : std::to_string(shown);
    // Labels go where the envelope does not run: below a rising line, above
    // a falling or level one, stepping away from the line while they touch it.
    const int32_t above = sq.top() - h - 2, below = sq.top() + RoundEven(0.2 * h) + 2;
    // One digit's width into the text: the point that stands for the label when it is tested
    // against the line.
    const int32_t lx = sq.left() + 1 + w;
    int32_t y;
    if (i < n) {
      const QPoint a1 = pt, a2 = pts[static_cast<size_t>(i + 1)];
      auto pushDown = [&](int32_t from) {
        int32_t v = from;
        // At most two steps, so a label moves no further than 8 pixels and may still touch a steep
        // line.
        for (int k = 0; k < 2; ++k)
          if (NearOrAboveSegment(QPoint(lx, v), a1, a2, 2)) v += 4;
        return v;
      };
      auto pushUp = [&](int32_t from) {
        int32_t v = from;
        for (int k = 0; k < 2; ++k)
          if (NearOrBelowSegment(QPoint(lx, v + h), a1, a2, 2)) v -= 4;
        return v;
      };
      // A smaller y is higher, so this is a rising line. If the chosen side runs out of the band,
      // the label goes to the other one.
      if (a2.y() < pt.y()) {
        y = pushDown(below);
        if (y >= s.Bottom) y = pushUp(above);
      } else {
        y = pushUp(above);
        if (y <= s.Top) y = pushDown(below);
      }
    } else {
      // The line after the last node is flat, so the label sits above it unless that reaches the
      // top.
      y = above <= s.Top ? below : above;
    }
    p.setPen(olive);
    p.drawText(QPoint(sq.left() + 1, y + fm.ascent()), QString::fromStdString(text));
  }
  p.restore();
}

// On a hit NodeUnderMouse receives the index; on a miss it keeps its old value. Where boxes
// overlap, the earlier node wins.
bool IsMouseDirectlyOverANode(const TArrangerCore& c, const TNodeBandState& st, int32_t t, int32_t x, int32_t y) {
  if (!RowHasBand(c, t) || !InLowerHalf(c, t, y)) return false;
  const TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  for (int32_t i = 1; i <= a.NodeArrayMaxIndex; ++i)
    if (InGrabBox(a.NodePointArray[static_cast<size_t>(i)], x, y)) {
      NodeBandVars.NodeUnderMouse = i;
      return true;
    }
  return false;
}

// The result tells whether a node or the line is under the mouse. showHand is separate: it turns
// true anywhere in the band's half while stopped, even when the result is false. It may be null.
bool NodeHoverHit(const TArrangerCore& c, const TNodeBandState& st, int32_t t, int32_t x, int32_t y, bool* showHand) {
  bool handScratch = false;
  bool& hand = showHand ? *showHand : handScratch;
  hand = false;
  if (Playing() || x < c.OVULeftMargin || !RowHasBand(c, t) || !InLowerHalf(c, t, y)) return false;
  hand = true;
  const TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  const QPoint pt(x, y);
  const int32_t n = a.NodeArrayMaxIndex;
  for (int32_t i = 1; i <= n; ++i) {
    const QPoint q = a.NodePointArray[static_cast<size_t>(i)];
    if (x >= q.x() - 2 && x <= q.x() + 2 && y >= q.y() - 4 && y <= q.y() + 1) return true;
  }
  if (n == 0) {
    const int32_t ly = DrawnDefaultNodeLineY(c, t);
    return NearSegment(pt, QPoint(c.OVULeftMargin, ly), QPoint(c.ClientWidth, ly), 2);
  }
  for (int32_t i = 1; i < n; ++i) {
    const QPoint p1 = a.NodePointArray[static_cast<size_t>(i)], p2 = a.NodePointArray[static_cast<size_t>(i + 1)];
    if (!NearSegment(pt, p1, p2, 2)) continue;
    // Over a vertical step the cursor stays as it is.
    hand = p1.x() != p2.x();
    return true;
  }
  const QPoint last = a.NodePointArray[static_cast<size_t>(n)];
  return NearSegment(pt, last, QPoint(c.ClientWidth, last.y()), 2);
}

// Adds a node after node index, or in front for 0: index 2 makes the new node 3 and moves the old
// 3 to 4. The null event marks it as not yet in the song, which makes FinalizeNodeChanges write it
// even if it was never moved. Its level stays 0 until then.
void InsertANodeIntoArray(TNodeBandState& st, int32_t t, int32_t index, int32_t x, int32_t y) {
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  const size_t at = static_cast<size_t>(index + 1);
  a.NodePointArray.insert(a.NodePointArray.begin() + static_cast<long>(at), QPoint(x, y));
  a.NodeAdjustedPointArray.insert(a.NodeAdjustedPointArray.begin() + static_cast<long>(at), QPoint(x, y));
  a.NodeRectArray.insert(a.NodeRectArray.begin() + static_cast<long>(at), NodeSquare(x, y));
  a.NodeByteLevelArray.insert(a.NodeByteLevelArray.begin() + static_cast<long>(at), 0);
  a.NodeEventArray.insert(a.NodeEventArray.begin() + static_cast<long>(at), nullptr);
  ++a.NodeArrayMaxIndex;
  st.InsertedNodeIndex = index + 1;
}

void DetermineIfEditingNodes(const TArrangerCore& c, TNodeBandState& st, int32_t t, int32_t x, int32_t y,
                             bool dblClick) {
  NodeBandVars.NodeEditing = false;
  if (!RowHasBand(c, t) || Playing() || !InLowerHalf(c, t, y)) return;
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  auto start = [&](int32_t index) {
    NodeBandVars.NodeEditIndex = index;
    NodeBandVars.NodeEditing = true;
    NodeBandVars.NodeEditTrack = t;
    NodeBandVars.NodeEditStartTime = timeGetTime();
  };
  // A double click skips the search for a node to grab and goes on to the line.
  if (!dblClick)
    for (int32_t i = 1; i <= a.NodeArrayMaxIndex; ++i)
      if (InGrabBox(a.NodePointArray[static_cast<size_t>(i)], x, y)) {
        NodeBandVars.NodeEditIndex = i;
        NodeBandVars.NodeEditTrack = t;
        NodeBandVars.NodeEditing = true;
        return;
      }
  const TNodeScale s = NodeScaleOf(c, t);
  const int32_t n = a.NodeArrayMaxIndex;
  if (n == 0) {
    const int32_t ly = DefaultNodeLineY(c, t);
    // The press is tested against the line where it is drawn.
    const int32_t drawnY = DrawnDefaultNodeLineY(c, t);
    if (dblClick) y = ly;
    else if (!NearSegment(QPoint(x, y), QPoint(c.OVULeftMargin, drawnY), QPoint(c.ClientWidth, drawnY), 2)) return;
    // Lifted by 2 as every drawn level is, so the node stores the line's level.
    const int32_t insY = ly - 2;
    InsertANodeIntoArray(st, t, 0, x, dblClick ? y : insY);
    const int32_t x0 = c.TickToX(0);
    int32_t index = 1;
    // A first node brings a node at the song start at the current level.
    if (x0 != x) {
      // Inserted in front, this pushes the clicked node to index 2, which is the one the edit then
      // follows.
      InsertANodeIntoArray(st, t, 0, x0, insY);
      index = 2;
    }
    start(index);
    return;
  }
  int32_t tol = 2;
  if (dblClick) {
    const int32_t tick = std::max(0, c.XToTick(x));
    int32_t level = s.Gain ? GainNodeLevelAt(t, tick, false) : VolumeNodeLevelAt(t, tick, false);
    if (s.Gain) level = std::max(level, s.Base);
    // Moves the click onto the envelope at that time; a negative level leaves y where it was
    // clicked.
    if (level >= 0) y = s.LevelY(level);
    tol = 4;
  }
  // This refers to the vector that an insertion may reallocate. The points used below are copies,
  // and no search goes on after an insertion.
  const auto& P = a.NodePointArray;
  for (int32_t i = 1; i < n; ++i) {
    const QPoint p1 = P[static_cast<size_t>(i)], p2 = P[static_cast<size_t>(i + 1)];
    if (!NearSegment(QPoint(x, y), p1, p2, tol)) continue;
    // On a flat stretch the new node takes the line's own y, so a click a pixel off does not bend
    // it.
    const int32_t ny = p1.y() == p2.y() ? p1.y() : y;
    // A vertical step gets no new node; its second node is edited instead. Both cases therefore
    // start at i + 1.
    if (p1.x() != p2.x()) InsertANodeIntoArray(st, t, i, x, ny);
    start(i + 1);
    return;
  }
  const QPoint last = P[static_cast<size_t>(n)];
  if (NearSegment(QPoint(x, y), last, QPoint(c.ClientWidth, last.y()), tol)) {
    InsertANodeIntoArray(st, t, n, x, dblClick ? y : last.y());
    start(n + 1);
  }
}

void MoveEditedNode(const TArrangerCore& c, TNodeBandState& st, int32_t dx, int32_t dy) {
  if (!NodeBandVars.NodeEditing) return;
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(NodeBandVars.NodeEditTrack)];
  const int32_t k = NodeBandVars.NodeEditIndex, n = a.NodeArrayMaxIndex;
  if (k < 1 || k > n) return;
  const QRect band = FNCalcNodeWindowRect(c, NodeBandVars.NodeEditTrack);
  // NodePointArray keeps the position from the press, so dx and dy are totals since then: a call
  // with 5 and then one with 8 leaves the node 8 pixels away, not 13.
  const QPoint from = a.NodePointArray[static_cast<size_t>(k)];
  int32_t x = from.x() + dx, y = from.y() + dy;
  y = std::clamp(y, band.top() + 2, band.top() + band.height() - 2);
  x = std::clamp(x, c.OVULeftMargin, c.ClientWidth);
  // Neighbours may share an x but not pass each other, which keeps the arrays in time order.
  if (k < n) x = std::min(x, a.NodeAdjustedPointArray[static_cast<size_t>(k + 1)].x());
  if (k > 1) x = std::max(x, a.NodeAdjustedPointArray[static_cast<size_t>(k - 1)].x());
  // The first node keeps its time.
  if (k == 1) x = from.x();
  // Only the adjusted point moves; its difference from NodePointArray is how FinalizeNodeChanges
  // finds the node.
  a.NodeAdjustedPointArray[static_cast<size_t>(k)] = QPoint(x, y);
  a.NodeRectArray[static_cast<size_t>(k)] = NodeSquare(x, y);
}

// Writes new and moved nodes to the song. It opens no undo level and leaves NodeEditing set, so
// both are up to the caller.
void FinalizeNodeChanges(const TArrangerCore& c, TNodeBandState& st) {
  const int32_t t = NodeBandVars.NodeEditTrack;
  if (t < 1 || t > 48 || !Song.TrackVars) return;
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  const TNodeScale s = NodeScaleOf(c, t);
  const uint8_t number = NodeControllerNumber();
  const int32_t n = a.NodeArrayMaxIndex;
  int32_t lastTick = 0;
  // Must run left to right: each node is compared with its predecessor's event, which may have
  // just been replaced.
  for (int32_t i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i);
    EvPntr& ev = a.NodeEventArray[k];
    // An untouched node keeps its event, because converting its pixel back could shift its tick
    // and level.
    if (a.NodeAdjustedPointArray[k] == a.NodePointArray[k] && ev) continue;
    const QPoint pt = a.NodeAdjustedPointArray[k];
    int32_t tick = std::max(0, c.XToTick(pt.x()));
    const bool isNew = ev == nullptr;
    int32_t level = s.LevelOfY(pt.y(), isNew);
    if (s.Gain && !s.AudioGain) level = std::min(level, 127);
    if (ev) {
      UnlinkEvent(t, ev);  // frees the old node
      ev = nullptr;
    }
    EvPntr prev = i > 1 ? a.NodeEventArray[k - 1] : nullptr;
    EvPntr made = nullptr;
    // If the previous node is at tick 960 and the pixel gives 950, the node is stored at 960.
    if (prev && prev->TimeStamp >= tick) {
      // Nodes never change order: one reaching its predecessor takes its tick.
      EvRec rec{};
      rec.EventType = NodeStatus(t);
      rec.ByteB = number;
      rec.ByteC = static_cast<uint8_t>(level);
      rec.TimeStamp = prev->TimeStamp;
      tick = prev->TimeStamp;
      made = InsertEventCopy(&rec, t, prev, false);
      RecountMidiTracks();
    } else {
      made = InsertEvent(t, NodeStatus(t), number, static_cast<uint8_t>(level), tick, 0, false);
    }
    ev = made;
    a.NodeByteLevelArray[k] = static_cast<uint8_t>(level);
    lastTick = tick;
  }
  const int32_t k = std::max(1, NodeBandVars.NodeEditIndex);
  auto tickOf = [&](int32_t i) { return NodeTickOf(c, a, i); };
  // The ramps to rebuild reach from the previous node to the next. With nodes at 0, 480 and 960
  // and the second one edited, that is 0 to 960.
  const int32_t lo = k > 1 ? tickOf(k - 1) : lastTick;
  const int32_t hi = k < n ? tickOf(k + 1) : lastTick;
  if (number == kVolumeNodeController) {
    // No later node bounds the ramps here, so events from the previous node onward are cleared
    // before the rebuild.
    if (k >= n) DeleteVolumeEventsInRange(t, lo, kLastNodeTick, false);
    // The bounds are sorted because lastTick stays 0 when no node was written, which can put hi
    // below lo.
    ExpandVolumeNodesToEvents(t, std::min(lo, hi), std::max(lo, hi), false);
  }
  UpdateSongEnd();
}

namespace {

// Track t's node arrays when they show a node i; null otherwise.
TTrackNodeArrays* ShownNode(TNodeBandState& st, int32_t t, int32_t i) {
  if (t < 1 || t > 48) return nullptr;
  TTrackNodeArrays& a = st.Tracks[static_cast<size_t>(t)];
  // A node without an event was inserted by a press and not written yet, so the commands cannot
  // act on it.
  if (i < 1 || i > a.NodeArrayMaxIndex || !a.NodeEventArray[static_cast<size_t>(i)]) return nullptr;
  return &a;
}

// The ticks of node i's neighbours: the song's start before the first, the
// last node tick after the last, node i's own tick for a missing one.
void NeighbourTicks(const TTrackNodeArrays& a, int32_t i, int32_t& lo, int32_t& hi) {
  const int32_t n = a.NodeArrayMaxIndex;
  const int32_t own = a.NodeEventArray[static_cast<size_t>(i)]->TimeStamp;
  lo = i == 1 ? 0 : a.NodeEventArray[static_cast<size_t>(i - 1)] ? a.NodeEventArray[static_cast<size_t>(i - 1)]->TimeStamp : own;
  hi = i == n ? kLastNodeTick
              : a.NodeEventArray[static_cast<size_t>(i + 1)] ? a.NodeEventArray[static_cast<size_t>(i + 1)]->TimeStamp : own;
}

}  // namespace

bool DeleteThisNode(TNodeBandState& st, int32_t t, int32_t i) {
  TTrackNodeArrays* nodes = ShownNode(st, t, i);
  if (!nodes) return false;
  TTrackNodeArrays& a = *nodes;
  EvPntr ev = a.NodeEventArray[static_cast<size_t>(i)];
  int32_t lo = 0, hi = 0;
  // The ticks are read while the node is still in the song, since the rebuild after its removal
  // needs them.
  NeighbourTicks(a, i, lo, hi);
  if (!OpenNodeUndoLevel(t, 5685)) return false;
  UnlinkEvent(t, ev);
  a.NodeEventArray[static_cast<size_t>(i)] = nullptr;
  RerampVolume(t, lo, hi);
  UpdateSongEnd();
  a.Clear();  // the next paint rebuilds the arrays from the song
  AfterNodeChange();
  return true;
}

bool EditThisNode(TNodeBandState& st, int32_t t, int32_t i) {
  TTrackNodeArrays* nodes = ShownNode(st, t, i);
  if (!nodes) return false;
  TTrackNodeArrays& a = *nodes;
  EvPntr ev = a.NodeEventArray[static_cast<size_t>(i)];
  int32_t lo = 0, hi = 0;
  NeighbourTicks(a, i, lo, hi);
  EvRec copy = *ev;
  copy.next = nullptr;
  // The dialog works on a detached copy, so a cancel leaves the song as it was and opens no undo
  // level.
  if (RunEventEditDialog(&copy, nullptr, 0, nullptr, t, true, i == 1) != 1) return false;
  if (!OpenNodeUndoLevel(t, 5686)) return false;
  UnlinkEvent(t, ev);
  a.NodeEventArray[static_cast<size_t>(i)] = nullptr;
  // The node is removed and inserted anew, not changed in place, because its time may have moved
  // past other events.
  InsertEvent(t, copy.EventType, copy.ByteB, copy.ByteC, copy.TimeStamp, 0, false);
  // The ramps on both sides of the node's old and new places.
  RerampVolume(t, std::min(lo, copy.TimeStamp), std::max(hi, copy.TimeStamp));
  UpdateSongEnd();
  a.Clear();
  AfterNodeChange();
  return true;
}

bool CleanupNodes(int32_t t) {
  if (t < 1 || t > 48 || !Song.TrackVars) return false;
  if (!OpenNodeUndoLevel(t, 5684)) return false;
  // Equal ends mean that no range is set, and the whole song is cleaned up.
  const bool range = FromValue != ThruValue;
  const int32_t from = range ? FromValue : 0, thru = range ? ThruValue : kLastNodeTick;
  if (NodeDisplayType() == 1) SimplifyGainNodes(t, from, thru);
  else SimplifyVolumeNodes(t, from, thru);
  UpdateSongEnd();
  AfterNodeChange();
  return true;
}

bool EraseAllNodes(int32_t t) {
  if (t < 1 || t > 48 || !Song.TrackVars) return false;
  if (!OpenNodeUndoLevel(t, 5683)) return false;
  // Only the kind of node on display is erased, over the whole song whatever range is set.
  if (NodeDisplayType() == 1) {
    DeleteGainNodesInRange(t, 0, kLastNodeTick);
  } else {
    DeleteVolumeEventsInRange(t, 0, kLastNodeTick, true);
    DeleteVolumeEventsInRange(t, 0, kLastNodeTick, false);
  }
  UpdateSongEnd();
  AfterNodeChange();
  return true;
}

}  // namespace vx
