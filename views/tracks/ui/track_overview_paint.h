#pragma once
// Drawing of the Tracks window's overview with QPainter: the ruler (beats,
// bar numbers, markers, click-track lines) and one lane per track (MIDI notes
// scaled to the track's pitch range, audio region backgrounds and waveforms,
// the node band of tall rows). The region rectangles drawn are kept for the
// mouse handling.
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/shared_records.h"
#include "views/tracks/arranger_core.h"

class QPainter;

namespace vx {

struct AudioRectRec {
  QRect Rect;        // window pixels, right and bottom inclusive
  EvPntr Ptr = nullptr;
  int32_t TrNum = 0;  // slot 1..96
};

// One visible note bar as the last DrawTrack placed it (for tests and hit tests).
struct TVisibleNote {
  int32_t Track = 0;
  uint8_t Pitch = 0;
  QRect Bar;
};

struct TNodeBandState;

// The tick at which an audio region's data ends (its start's byte offset
// plus its data size, back through the tempo map).
int64_t RegionEndTick(const EvRec* region);

struct TOverviewPaintState {
  // The node arrays the band drawing rebuilds (nil: no node band is drawn).
  TNodeBandState* Nodes = nullptr;
  std::vector<AudioRectRec> AudioRectArray;  // grows as regions are drawn
  std::vector<TVisibleNote> VisibleNotes;    // of the rows drawn since the last clear
  bool PaintingTracks = false;
  // Run before each row is drawn; a fault it raises is handled as any fault
  // of drawing the row (tests put one here).
  std::function<void(int32_t)> BeforeRow;
  // Pitch range of the last MIDI row drawn (for tests).
  int LastLowNote = 0, LastHighNote = 0;
  void Clear() {
    AudioRectArray.clear();
    VisibleNotes.clear();
  }
};

// The x at which a lane ends (AdjustedClientWidth) and the lane rectangles
// of a row: the content band and, in rows of 90 pixels or more, the node band.
struct TRowRects {
  QRect Content;   // Windows-style: right and bottom exclusive
  QRect NodeBand;  // empty without a node band
  bool HasNodeBand = false;
};
TRowRects RowRectsOf(const TArrangerCore& c, int32_t track);

// A MIDI track's notes as its lane shows them, taken in one walk of the
// track: the note-ons in time order with their ends (pinned to the 32-bit
// range) and pitches, the pitch range, the latest end and the longest note.
struct TTrackNotes {
  struct TNote {
    int32_t Start = 0;
    int32_t End = 0;
    uint8_t Pitch = 0;
  };
  std::vector<TNote> Notes;
  int Low = 128, High = -1;
  int64_t MaxEnd = -1;
  int32_t MaxDur = 0;
};
TTrackNotes CollectTrackNotes(int track);
// The same into out, whose note storage is used again.
void CollectTrackNotes(int track, TTrackNotes& out);

// The x of the note edges (and of the end of the notes) in window columns
// [from, to) that lie exactly half a pixel into a column.
std::vector<int> HalfPixelEdges(const TArrangerCore& c, TTickToXMap& map, const TTrackNotes& notes, int from, int to);

void DrawTimeLines(QPainter& p, TArrangerCore& c);
void DrawClickTrackBeats(QPainter& p, TArrangerCore& c);
void DrawTrack(QPainter& p, TArrangerCore& c, int32_t track, TOverviewPaintState& s);
// The same from notes already taken (of a MIDI track): the note bars with a
// pixel in the window columns [from, to) are drawn (the painter's clip keeps
// to them), and listed in the state's VisibleNotes with listNotes.
void DrawTrack(QPainter& p, TArrangerCore& c, int32_t track, TOverviewPaintState& s, const TTrackNotes& notes,
               int from, int to, bool listNotes);
// The rectangles DrawTrack lists for an audio row's regions on the page,
// listed without drawing (clip: the painter's clip in window pixels).
void ListAudioRegionRects(TArrangerCore& c, int32_t track, const QRect& clip, TOverviewPaintState& s);
void DrawOVULines(QPainter& p, const TOverviewPaintState& s);
// The first event of a slot at or after the tick (or its last event); nil when empty.
EvPntr AChaseTime(int slot, int32_t searchTime);

}  // namespace vx
