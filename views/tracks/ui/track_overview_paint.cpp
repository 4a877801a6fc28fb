/*
 * Paints the time ruler and the track rows of the arranger window, and works out the rectangles
 * they occupy. A row starts from the event list of its slot, turns ticks into window x through a
 * TTickToXMap, and fills its silver ground, region or note backgrounds and contents from back to
 * front. Stereo tracks keep their right channel 48 slots above the left one. Drawing a row appends
 * its audio regions to the paint state, and DrawOVULines later reads that list for the region
 * borders, so it has to run after the rows. Tempo lookups share one current segment, which is why
 * each chase and the conversions relying on it run under TempoLock.
 */
#include "views/tracks/ui/track_overview_paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "songfiles/small_files.h"
#include "song/song_notice.h"
#include "transport/position_displays.h"
#include "views/tracks/ui/arranger_window.h"
#include "audiowork/editing/ui/region_overview_draw.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/marker_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/node_band.h"

namespace vx {

// A region's length is stored in bytes of audio, so its end depends on the tempo: the start tick
// becomes a file byte position, the data size is added, and the sum is turned back into ticks. An
// event without a wave adds nothing. It takes TempoLock itself, so a caller must not already hold
// that lock.
int64_t RegionEndTick(const EvRec* e) {
  const TWaveEvent* w = GetWaveEvent(e);
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(e->TimeStamp);
  return FileBytesToTicks64(false, SegmentTicksToFileBytes64(e->TimeStamp) + (w ? w->WaveDataSize : 0));
}

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kBlue(0, 0, 255);

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Swapping in std::round would shift some bars by a pixel.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A Windows-style rectangle fill (right and bottom exclusive).
void FillWin(QPainter& p, int l, int t, int r, int b, const QColor& c) {
  // An empty or inverted span draws nothing, so callers may pass an end that was clipped to before
  // its start.
  if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), c);
}

// A horizontal or vertical line in the pen's colour, the pixels drawLine
// sets with a one-pixel pen, filled as a rectangle (the painter draws a line
// a pixel at a time); other pens, scaled or smoothed painters draw the line.
void AxisLine(QPainter& p, int x1, int y1, int x2, int y2) {
  const QPen& pen = p.pen();
  if (pen.style() != Qt::SolidLine || pen.widthF() > 1.0 || p.renderHints().testFlag(QPainter::Antialiasing) ||
      p.transform().type() > QTransform::TxTranslate || !p.device() || p.device()->devicePixelRatio() != 1 ||
      (x1 != x2 && y1 != y2)) {
    p.drawLine(x1, y1, x2, y2);
    return;
  }
  // A QRect built from two points includes both corners, so equal x values give a column one pixel
  // wide, and min and max let the ends come in either order.
  p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))), pen.color());
}

// The low four bits are masked off, so a note-on matches on every channel.
bool IsNoteOn(const EvRec* e) { return (e->EventType & 0xF0) == 0x90; }
// Clicks are note-ons of pitch class 0, 4, 6 or 7; 4 and 7 mark bars, 4 definitely.
bool IsClickEvent(const EvRec* e) {
  // Pitch 60 is class 0 and pitch 66 class 6, both plain beats; 64 (class 4) and 67 (class 7) mark
  // bars.
  const int pc = e->ByteB % 12;
  return IsNoteOn(e) && (pc == 0 || pc == 4 || pc == 6 || pc == 7);
}
// Looks at the pitch alone, so an event must have passed IsClickEvent first; otherwise another
// kind of event with a matching data byte would count as a bar.
bool IsBarClick(const EvRec* e) { return e->ByteB % 12 == 4 || e->ByteB % 12 == 7; }
bool IsDefiniteBarClick(const EvRec* e) { return e->ByteB % 12 == 4; }

std::string BarLabel(int32_t measure) {
  std::string text = std::to_string(measure + MainOptions.GetSmallInt(MainOpt::BarNumberOffset));
  // The clamp keeps the index inside the array for any measure, and the tests below give measures
  // under 1 no letter. The marker goes by the real measure, not the displayed number: measure 5
  // with offset 2 and a marker of 1 at index 4 reads "7a".
  const int idx = std::clamp(measure - 1, 0, kPartMarkerCount - 1);
  if (measure >= 1 && PartMarkers[idx] == 1) text += "a";
  if (measure >= 1 && PartMarkers[idx] == 2) text += "b";
  return text;
}

// Walks back from the bar to the nearest nonzero marker, so a part lasts until the next marker
// changes it. Bars outside 1 to 10000, and bars with no marker at or before them, count as part 1.
int PartInForce(int32_t bar) {
  if (bar < 1 || bar > 10000) return 1;
  for (int b = bar; b >= 1; --b)
    if (PartMarkers[b - 1] != 0) return PartMarkers[b - 1];
  return 1;
}

// Compares all markers rather than relying on their order. The range is half open, so a marker on
// the next bar's first tick belongs to that bar; of several on one tick the first listed wins. The
// result points into MarkerList and is null when nothing matches.
const TMarkerRec* FirstMarkerIn(int32_t from, int32_t before) {
  const TMarkerRec* best = nullptr;
  for (int i = 0; i < std::min(MarkerList.Count, kMaxMarkers); ++i) {
    const TMarkerRec& m = MarkerList.Markers[i];
    if (m.Tick >= from && m.Tick < before && (!best || m.Tick < best->Tick)) best = &m;
  }
  return best;
}

// The x at which a MIDI row's background ends (its lane's left without events).
int MidiBackgroundEnd(TTickToXMap& c, const QRect& r, int track, const TTrackNotes& notes) {
  if (!Song.TrackEventHeads[track]) return r.left();
  // x grows with the tick, so the largest end gives the largest x.
  int endX = r.left();
  // MaxEnd stays -1 for a track whose events include no note-on, and the background is then empty.
  // The 64-bit end is capped before it is narrowed, since a wrapped value would put the edge far
  // to the left.
  if (notes.MaxEnd >= 0)
    endX = std::max(r.left(), std::min(r.right() + 1, c.X(static_cast<int32_t>(std::min<int64_t>(notes.MaxEnd, INT32_MAX)))));
  return endX;
}

void DrawMIDIOVUBackgrounds(QPainter& p, TTickToXMap& c, const QRect& r, int track, const TTrackNotes& notes) {
  if (!Song.TrackEventHeads[track]) return;
  // The same helper decides where DrawTrackRow starts the silver, so the two fills meet without a
  // gap or an overlap.
  const int endX = MidiBackgroundEnd(c, r, track, notes);
  FillWin(p, r.left(), r.top(), endX, r.bottom() + 1, FromColorRef(MidiBackColor(track)));
  p.setPen(kGrey);
  AxisLine(p, r.left(), r.top() - 1, r.left(), r.bottom());
  AxisLine(p, endX, r.top() - 1, endX, r.bottom());
}

std::vector<QRect>& NoteBarScratch() {
  // Reusing one vector per thread keeps its capacity from row to row. It still holds the previous
  // row's bars, so the user has to clear it first, and two users must not be active at once.
  thread_local std::vector<QRect> bars;
  return bars;
}

// Rectangles filled with one colour, as fillRect fills each: in one call when
// the painter draws rectangles exactly (aliased, moved at most).
void FillRects(QPainter& p, const std::vector<QRect>& rects, const QColor& c) {
  if (rects.empty()) return;
  if (p.renderHints().testFlag(QPainter::Antialiasing) || p.transform().type() > QTransform::TxTranslate) {
    for (const QRect& r : rects) p.fillRect(r, c);
    return;
  }
  // Pen and brush are put back by hand, because later drawing in the same row goes on with the
  // painter's state. Without NoPen each rectangle would also get an outline.
  const QPen pen = p.pen();
  const QBrush brush = p.brush();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRects(rects.data(), static_cast<int>(rects.size()));
  p.setPen(pen);
  p.setBrush(brush);
}

// The same classes as IsClickEvent, for collected notes, which are already known to be note-ons.
bool IsClickPitch(uint8_t pitch) {
  const int pc = pitch % 12;
  return pc == 0 || pc == 4 || pc == 6 || pc == 7;
}

// Pixels a converted tick may lie off its exact place: a millisecond either
// way of rounding, and the pixel's own rounding.
int PixelSlack(const TArrangerCore& c) {
  // At 88200 bytes per second and 2 bytes per sample a millisecond is 44.1 samples. With 100
  // samples per pixel, 45.1 / 100 rounds up to 1, off is 2 and the slack 5 pixels; with 10 samples
  // per pixel it grows to 13. The lower limits of 1 avoid a division by zero.
  const double samplesPerMs = std::max(1, MonoFileBytesPerSecond) / static_cast<double>(TracksBytesPerSample()) / 1000.0;
  const int off = static_cast<int>(std::ceil((samplesPerMs + 1) / std::max(1.0, c.SamplesPerPixel))) + 1;
  return 2 * off + 1;
}

// Notes [first, last) of a track that may show in columns [from, to): the
// pixels grow with the ticks up to the slack, so two searches bound them.
void CandidateNotes(const TTrackNotes& notes, TTickToXMap& map, int slack, int from, int to, size_t& first,
                    size_t& last) {
  // Needs the notes in start order. An early note may be long enough to reach the columns, and
  // ends are not sorted, so the second search gives every note the track's longest duration, which
  // keeps the test rising with the start. The range may therefore hold notes that don't show, and
  // the caller still checks each one.
  const auto& v = notes.Notes;
  const size_t n = v.size();
  auto startsAfter = [&](size_t i) { return map.X(v[i].Start) >= to + slack; };
  auto reaches = [&](size_t i) {
    return map.X(static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(v[i].Start) + notes.MaxDur, INT32_MAX))) >=
           from - slack;
  };
  // First search: the end of the range, where starts lie at or beyond to + slack. With to = 200
  // and a slack of 5 that is x 205. Pixels are not strictly ordered within the slack, so a linear
  // step afterwards takes in further notes the halving may have cut off.
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (startsAfter(mid)) hi = mid;
    else lo = mid + 1;
  }
  while (lo < n && !startsAfter(lo)) ++lo;
  last = lo;
  // Second search, limited to the notes before last: the first one that could reach from - slack,
  // then a step back over neighbours that also could.
  lo = 0;
  hi = last;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (reaches(mid)) hi = mid;
    else lo = mid + 1;
  }
  while (lo > 0 && reaches(lo - 1)) --lo;
  first = lo;
}

void PossiblyDrawMIDIOvu(QPainter& p, const TArrangerCore& c, TTickToXMap& map, const QRect& r, int track,
                         const TTrackNotes& notes, int from, int to, bool listNotes, TOverviewPaintState& s) {
  if (!Song.TrackEventHeads[track] || notes.Notes.empty()) return;
  const int left = r.left(), right = r.right() + 1;
  const bool clickTrack = ClickTrack == track;
  size_t first = 0, last = notes.Notes.size();
  // The click track's marks keep to the page's ticks; scan it whole.
  if (!clickTrack) CandidateNotes(notes, map, PixelSlack(c), from, to, first, last);
  // The pitch range covers at least an octave, so a few close notes don't become huge bars. A lone
  // pitch 60 widens on both sides to 54 to 66; a lone 127 can only grow downwards, to 116.
  int low = notes.Low, high = notes.High;
  while (high - low + 1 < 12) {
    if (high < 127) ++high;
    if (low > 0) --low;
    if (high == 127 && low == 0) break;
  }
  const int top = r.top(), bottom = r.bottom() + 1;
  // With top 0, bottom 36 and pitches 54 to 66 the scale is 37 / 13, about 2.85, and a bar is 3
  // pixels high. Pitch 60 lies 6 steps up, 17 pixels, so yb is 19 and the bar covers rows 17 to
  // 19.
  const double scale = static_cast<double>(bottom - top + 1) / (high - low + 1);
  const int h = std::max(1, RoundEven(scale));
  const QColor fg = FromColorRef(MidiNoteColor(track));
  bool any = false;
  // The bars are filled in one call at the end (a fill per bar costs more
  // in the painter's set-up than in pixels).
  std::vector<QRect>& bars = NoteBarScratch();
  bars.clear();
  for (size_t i = first; i < last; ++i) {
    const TTrackNotes::TNote& n = notes.Notes[i];
    if (clickTrack && IsClickPitch(n.Pitch)) {
      if (n.End < c.ScreenFrom || n.Start > c.ScreenThru) continue;
      // Set before class 6 is skipped: such a click draws no mark here but still counts as a note
      // on the page, so the pitch range is stored below.
      any = true;
      const int pc = n.Pitch % 12;
      if (pc == 6) continue;
      const int x1 = std::max(left, map.X(n.Start));
      QFont f = p.font();
      QFont small("Arial");
      small.setPointSize(8);
      p.setFont(small);
      p.setPen(fg);
      // The opaque background wipes what lies behind the character, so marks close together stay
      // legible. The mode and the font are put back afterwards because the painter goes on to
      // other notes.
      p.setBackgroundMode(Qt::OpaqueMode);
      p.setBackground(FromColorRef(MidiBackColor(track)));
      p.drawText(QPoint(x1 - 2, top + 1 + QFontMetrics(small).ascent()), pc == 0 ? "-" : "|");
      p.setBackgroundMode(Qt::TransparentMode);
      p.setFont(f);
      continue;
    }
    // A bar is drawn when a pixel of it lies in the columns asked for.
    const int x2raw = map.X(n.End);
    // Tested on the unclipped x, since clipping to the lane would make a note wholly off the page
    // look as if it touched the edge.
    if (x2raw < from) continue;
    const int x1raw = map.X(n.Start);
    if (x1raw >= to || x2raw < x1raw) continue;
    any = true;
    const int x1 = std::max(left, x1raw), x2 = std::min(right, x2raw);
    const int yb = std::min(bottom, bottom - RoundEven((n.Pitch - low) * scale));
    // The end pixel is included, so a note whose start and end fall on one pixel still shows as a
    // bar one pixel wide.
    const QRect bar(x1, yb - h + 1, x2 + 1 - x1, h);
    bars.push_back(bar);
    if (listNotes) s.VisibleNotes.push_back({track, n.Pitch, bar});
  }
  FillRects(p, bars, fg);
  // Without a visible note the state keeps the pitch range stored earlier.
  if (!any) return;
  s.LastLowNote = low;
  s.LastHighNote = high;
}

// The page's regions of a slot: their rectangles in window pixels (right
// and bottom inclusive), in time order.
void PageRegionRects(const TArrangerCore& c, TTickToXMap& map, const QRect& r, int slot, std::vector<AudioRectRec>& out) {
  // Starts at the head of the list rather than at the page, because a region that began long
  // before the page may still sound on it.
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e->next) {
    // The list is in time order: no later region reaches the page.
    if (e->TimeStamp > c.ScreenThru) break;
    if (e->EventType == kAudioEventType) {
      const int64_t start = e->TimeStamp, end = RegionEndTick(e);
      if (end >= c.ScreenFrom && start <= c.ScreenThru) {
        const int x1 = std::max(r.left(), map.X(e->TimeStamp));
        const int x2 = std::min(r.right() + 1, map.X(static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX))));
        // The right side is the end column itself, where DrawOVULines puts the closing border, not
        // the last column of the background.
        out.push_back({QRect(QPoint(x1, r.top()), QPoint(x2, r.bottom())), e, slot});
      }
    }
    // The tail ends the list, whatever its next pointer holds.
    if (e == Song.TrackEventTails[slot]) break;
  }
}

// A region's rectangle as PageRegionRects lists it, as the fill of its
// background (right and bottom exclusive).
QRect FillRectOf(const AudioRectRec& a) {
  // A region listed from x 10 to 30 is filled over columns 10 to 29, leaving 30 for the border.
  // The bottom row is inclusive in the list, hence the + 1.
  return QRect(a.Rect.left(), a.Rect.top(), a.Rect.right() - a.Rect.left(), a.Rect.bottom() + 1 - a.Rect.top());
}

// An audio row's waveform rectangles: the left (or mono) one and, for a
// stereo track, the right one.
void AudioLaneRects(const TArrangerCore& c, int32_t t, const TRowRects& rr, QRect& rl, QRect& rrr) {
  const int y = c.TrackNumToWindowYPos(t), h = c.TrackRowHeight[t];
  const int H = rr.HasNodeBand ? h / 2 : h;
  const int left = c.OVULeftMargin, right = c.AdjustedClientWidth();
  rl = rr.Content;
  // Stays null for a mono track; a null rectangle intersects nothing, so its right lane is never
  // drawn.
  rrr = QRect();
  if (Song.TrackVars->TrackType[t] == 3) {
    // The lanes are centred on the quarter and three-quarter lines. For a row at y 0 with H 80, q
    // is 19 and the centres are 20 and 60, so the left lane takes rows 1 to 38 and the right one
    // 41 to 78.
    const int q = (H - 4) / 4;
    const int cl = y + H / 4, cr = y + 3 * (H / 4);
    rl = QRect(left, cl - q, right - left, 2 * q);
    rrr = QRect(left, cr - q, right - 1 - left, 2 * q);
  }
}


}  // namespace

// Collects the x of note starts and ends that the map reports as lying on a half pixel, with one
// column of margin on the left and the column at the end bound included. The result is unsorted
// and may hold duplicates.
std::vector<int> HalfPixelEdges(const TArrangerCore& c, TTickToXMap& map, const TTrackNotes& notes, int from, int to) {
  std::vector<int> xs;
  size_t first = 0, last = 0;
  CandidateNotes(notes, map, PixelSlack(c), from, to, first, last);
  auto edge = [&](int32_t tick) {
    if (map.OnHalfPixel(tick)) {
      const int x = map.X(tick);
      if (x >= from - 1 && x <= to) xs.push_back(x);
    }
  };
  for (size_t i = first; i < last; ++i) {
    edge(notes.Notes[i].Start);
    edge(notes.Notes[i].End);
  }
  // The background ends at the track's latest note end, which need not belong to a candidate note.
  if (notes.MaxEnd >= 0) edge(static_cast<int32_t>(std::min<int64_t>(notes.MaxEnd, INT32_MAX)));
  return xs;
}

// Gives the first event at or after the time, but the tail when all are earlier, so callers must
// still check the time of what they get. Null means an empty slot. A region already running at the
// time is passed over.
EvPntr AChaseTime(int slot, int32_t searchTime) {
  EvPntr e = Song.TrackEventHeads[slot];
  if (!e) return nullptr;
  while (e->TimeStamp < searchTime && e != Song.TrackEventTails[slot] && e->next) e = e->next;
  return e;
}

TRowRects RowRectsOf(const TArrangerCore& c, int32_t t) {
  TRowRects rr;
  const int y = c.TrackNumToWindowYPos(t), h = c.TrackRowHeight[t];
  rr.HasNodeBand = NodeBandVisible && h >= kNodeBandMinRow;
  // A band splits the row in half. A row 60 pixels high at y 0 gets content in rows 1 to 28 and a
  // band in rows 31 to 58; the rows between and at the edges are left for the separators.
  const int H = rr.HasNodeBand ? h / 2 : h;
  const int left = c.OVULeftMargin, right = c.AdjustedClientWidth();
  rr.Content = QRect(left, y + 1, right - left, H - 2);
  if (rr.HasNodeBand) rr.NodeBand = QRect(left, y + H + 1, right - left, h - H - 2);
  return rr;
}

void DrawTimeLines(QPainter& p, TArrangerCore& c) {
  const int left = c.OVULeftMargin, right = c.AdjustedClientWidth();
  FillWin(p, left, 0, right, kRulerHeight, kSilver);
  const std::vector<TRulerBeat> beats = c.RulerBeats();
  QFont font("Arial");
  // Label widths (by point size 3..11 and digits 0..6) and ascents, taken
  // once a paint.
  int width[12][7], ascent[12];
  // -1 means not measured yet. Many bars share the same few sizes and digit counts, so each font
  // metric is worked out at most once in a paint.
  for (auto& row : width) std::fill(std::begin(row), std::end(row), -1);
  std::fill(std::begin(ascent), std::end(ascent), -1);
  int prevBarMs = -1, prevAvail = 0;
  for (const TRulerBeat& b : beats) {
    p.setPen(kBlue);
    const bool barStart = b.Beat == 1;
    AxisLine(p, b.X, barStart ? 1 : 27, b.X, 42);
    if (!barStart) continue;
    // Loads the meter in force at this beat into ATicksPerBeat and ANumerator; the next line would
    // otherwise use the meter of an earlier bar.
    c.AChaseMeter(b.Tick);
    const int32_t next = b.Tick + c.ATicksPerBeat * c.ANumerator;
    int barMs;
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      // Each conversion needs the segment of its own tick, so the order is chase, convert, chase,
      // convert. The lock spans all four, or another thread could move the segment in between.
      ChaseTempoSegment(next);
      const double endMs = SegmentTicksToMsFloat(next);
      ChaseTempoSegment(b.Tick);
      barMs = RoundEven(endMs - SegmentTicksToMsFloat(b.Tick));
    }
    // Bars of equal length in milliseconds take up the same width, so a run at one tempo and meter
    // converts only its first bar.
    const int avail = barMs == prevBarMs ? prevAvail : c.TickToX(next) - b.X;
    prevBarMs = barMs;
    prevAvail = avail;
    const std::string text = BarLabel(b.Measure);
    const int digits = static_cast<int>(std::min<size_t>(text.size(), 6));
    int size = 11;
    // Shrinks the label a point at a time until it fits between this bar line and the next. Eight
    // steps lead from 11 down to 3, and 3 is used even if it doesn't fit. Width is measured on a
    // row of sevens, one for each character up to 6.
    for (int i = 0; i < 8; ++i) {
      if (width[size][digits] < 0) {
        font.setPointSize(size);
        width[size][digits] = QFontMetrics(font).horizontalAdvance(QString(digits, '7'));
      }
      if (width[size][digits] + 2 > avail - 1) --size;
      else break;
    }
    // Has to be set again, since a width taken from the table leaves the font at whatever size was
    // measured last.
    font.setPointSize(size);
    p.setFont(font);
    const int idx = std::clamp(b.Measure - 1, 0, kPartMarkerCount - 1);
    p.setPen(b.Measure >= 1 && PartMarkers[idx] == 1 ? kBlue : b.Measure >= 1 && PartMarkers[idx] == 2 ? QColor(0, 128, 0) : Qt::black);
    // Smaller text starts lower, at row 1 for size 11 and row 9 for size 3, so labels of different
    // sizes stay roughly on one baseline.
    const int top = 11 - size + 1;
    if (ascent[size] < 0) ascent[size] = QFontMetrics(font).ascent();
    p.drawText(QPoint(b.X + 2, top + ascent[size]), QString::fromStdString(text));
  }
  // Marker names on the bars that hold a marker, when the marker options show them.
  if (MarkerList.Count > 0 && MainOptions.GetBool(MainOpt::ShowMarkerNames)) {
    QFont regular("Arial");
    regular.setPointSize(8);
    p.setFont(regular);
    for (const TRulerBeat& b : beats) {
      if (b.Beat != 1) continue;
      c.AChaseMeter(b.Tick);
      // A bar shows only its earliest marker, even if it holds several.
      const TMarkerRec* m = FirstMarkerIn(b.Tick, b.Tick + c.ATicksPerBeat * c.ANumerator);
      if (!m) continue;
      p.setPen(PartInForce(b.Measure) == 2 ? QColor(0, 128, 0) : kBlue);
      // The name may fill all 32 characters without a closing zero, so its length is bounded
      // rather than read as a C string.
      p.drawText(QPoint(b.X + 2, 1 + QFontMetrics(regular).ascent()),
                 QString::fromStdString(BarLabel(b.Measure) + " " + std::string(m->Name, strnlen(m->Name, 32))));
    }
  }
  p.setPen(Qt::black);
  AxisLine(p, left, 42, right, 42);
  DrawClickTrackBeats(p, c);
}

void DrawClickTrackBeats(QPainter& p, TArrangerCore& c) {
  const int t = ClickTrack;
  if (!MainOptions.GetBool(MainOpt::ShowClickTrackLines)) return;
  if (t < 1 || t > 48 || !Song.TrackVars || !Song.TrackEventHeads[t]) return;
  // Types above 1 are left out, as their events are not notes.
  if (Song.TrackVars->TrackType[t] > 1) return;
  TTickToXMap map(c);
  for (EvPntr e = AChaseTime(t, c.ScreenFrom); e; e = e->next) {
    if (e->TimeStamp > c.ScreenThru) break;
    if (IsClickEvent(e)) {
      const int x = map.X(e->TimeStamp);
      const bool bar = IsBarClick(e);
      // Pitch 64 draws green, 67 yellow and 60 or 66 blue; bar lines also start higher, at row 14
      // instead of 27.
      p.setPen(bar ? (IsDefiniteBarClick(e) ? QColor(0, 255, 0) : QColor(255, 255, 0)) : kBlue);
      AxisLine(p, x, bar ? 14 : 27, x, 42);
    }
    if (e == Song.TrackEventTails[t]) break;
  }
}

TTrackNotes CollectTrackNotes(int track) {
  TTrackNotes out;
  CollectTrackNotes(track, out);
  return out;
}

// Refills a caller's object so that its storage can be reused from paint to paint. Notes stay in
// list order, which CandidateNotes relies on for its searches.
void CollectTrackNotes(int track, TTrackNotes& out) {
  out.Notes.clear();
  // Start values beyond the pitch range let the first note set both limits; without notes Low
  // stays above High and MaxEnd negative, which the readers test for.
  out.Low = 128;
  out.High = -1;
  out.MaxEnd = -1;
  out.MaxDur = 0;
  if (track < 1 || track > kTrackSlotCount) return;
  if (Song.TrackVars) out.Notes.reserve(static_cast<size_t>(std::max(0, static_cast<int>(Song.TrackVars->EventCount[track]))));
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) {
    if (IsNoteOn(e)) {
      out.Low = std::min<int>(out.Low, e->ByteB);
      out.High = std::max<int>(out.High, e->ByteB);
      // Added in 64 bits because a late start plus a long duration can exceed 32. MaxEnd keeps the
      // full sum, while the note's own end is capped.
      const int64_t end = static_cast<int64_t>(e->TimeStamp) + e->Dur;
      out.MaxEnd = std::max(out.MaxEnd, end);
      out.MaxDur = std::max<int32_t>(out.MaxDur, e->Dur);
      out.Notes.push_back({e->TimeStamp, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)), e->ByteB});
    }
    if (e == Song.TrackEventTails[track]) break;
  }
}

void DrawTrack(QPainter& p, TArrangerCore& c, int32_t t, TOverviewPaintState& s) {
  if (t < 1 || t > 48 || !Song.TrackVars) return;
  // Only a type 1 row reads its notes, so other rows skip the walk through their events.
  const TTrackNotes notes = Song.TrackVars->TrackType[t] == 1 ? CollectTrackNotes(t) : TTrackNotes{};
  DrawTrack(p, c, t, s, notes, c.OVULeftMargin, c.AdjustedClientWidth(), true);
}

namespace {

// A fault while a row is drawn is shown once the paint is over; the other
// rows are still drawn.
void ReportRowFault(const std::string& what) {
  if (!BeginWindowFaultReport()) return;
  // A zero timer runs once control is back in the event loop, so no message window opens inside
  // the paint. The text is captured by copy, as the exception is gone by then.
  QTimer::singleShot(0, qApp, [what] {
    ShowWindowFault(TArrangerWindow::Instance ? TArrangerWindow::Instance->windowTitle().toStdString() : PS(62), what);
  });
}

void DrawTrackRow(QPainter& p, TArrangerCore& c, int32_t t, TOverviewPaintState& s, const TTrackNotes& notes, int from,
                  int to, bool listNotes) {
  if (s.BeforeRow) s.BeforeRow(t);
  const int y = c.TrackNumToWindowYPos(t), h = c.TrackRowHeight[t];
  const TRowRects rr = RowRectsOf(c, t);
  const int H = rr.HasNodeBand ? h / 2 : h;
  const int left = c.OVULeftMargin, right = c.AdjustedClientWidth();
  const QRect r = rr.Content;
  const uint8_t type = Song.TrackVars->TrackType[t];
  TTickToXMap map(c);
  // A MIDI row's background covers its lane up to the end of its notes, so
  // the silver goes only after it.
  // An audio row's regions on the page (of the channels drawn), whose
  // backgrounds cover the silver: it goes only around them.
  const bool audio = type == 2 || type == 3, stereo = type == 3;
  const bool leftEvents = Song.TrackEventHeads[t] != nullptr, rightEvents = Song.TrackEventHeads[t + 48] != nullptr;
  QRect rl, rrr;
  bool drawLeft = false, drawRight = false;
  thread_local std::vector<AudioRectRec> leftRegions, rightRegions;
  // The vectors outlast the call, so regions of the row drawn before must be dropped, or they
  // would be cut out of this row's silver.
  leftRegions.clear();
  rightRegions.clear();
  if (audio) {
    AudioLaneRects(c, t, rr, rl, rrr);
    const QRect clip = p.hasClipping() ? p.clipBoundingRect().toRect() : QRect(0, 0, 1 << 20, 1 << 20);
    drawLeft = leftEvents && clip.intersects(rl);
    drawRight = stereo && rightEvents && clip.intersects(rrr);
    if (drawLeft) PageRegionRects(c, map, rl, t, leftRegions);
    if (drawRight) PageRegionRects(c, map, rrr, t + 48, rightRegions);
  }
  if (type == 1 && r.isValid()) {
    FillWin(p, MidiBackgroundEnd(map, r, t, notes), r.top(), r.right() + 1, r.bottom() + 1, kSilver);
  } else if (!leftRegions.empty() || !rightRegions.empty()) {
    // Cuts the region backgrounds out of the silver, so those pixels are painted once. Regions
    // without width are not cut out, matching the background fill below, which skips them too.
    QRegion silver(r);
    for (const auto* regions : {&leftRegions, &rightRegions})
      for (const AudioRectRec& a : *regions)
        if (a.Rect.right() > a.Rect.left()) silver -= FillRectOf(a);
    for (const QRect& q : silver) p.fillRect(q, kSilver);
  } else {
    p.fillRect(r, kSilver);
  }
  const int centre = r.top() + (r.bottom() + 1 - r.top() + 1) / 2;
  // Raised separators: light above, dark below.
  auto raised = [&](int yy) {
    p.setPen(QColor(255, 255, 255));
    AxisLine(p, left, yy - 1, right, yy - 1);
    p.setPen(kGrey);
    AxisLine(p, left, yy, right, yy);
  };
  raised(y + h);
  if (rr.HasNodeBand) {
    raised(y + H + 1);
    p.fillRect(rr.NodeBand, QColor(212, 208, 200));
  }
  if (type == 1) {
    DrawMIDIOVUBackgrounds(p, map, r, t, notes);
    PossiblyDrawMIDIOvu(p, c, map, r, t, notes, from, to, listNotes, s);
  } else if (audio) {
    p.setPen(!stereo && leftEvents ? kBlue : QColor(Qt::black));
    AxisLine(p, left, centre, right, centre);
    if (stereo) {
      const int cl = y + H / 4, cr = y + 3 * (H / 4);
      if (leftEvents || rightEvents) {
        p.setPen(kBlue);
        AxisLine(p, left, cl, right, cl);
        AxisLine(p, left, cr, right - 1, cr);
      }
    }
    if (leftEvents || rightEvents) {
      const int spp = RoundEven(c.SamplesPerPixel);
      const QColor bg = FromColorRef(AudioBackColor(t));
      // The backgrounds of a channel's regions, listed in the state.
      auto backgrounds = [&](const std::vector<AudioRectRec>& regions) {
        for (const AudioRectRec& a : regions) {
          // A region too narrow for a background is still listed, so it gets its border lines.
          if (a.Rect.right() > a.Rect.left()) p.fillRect(FillRectOf(a), bg);
          s.AudioRectArray.push_back(a);
        }
      };
      if (drawLeft) {
        backgrounds(leftRegions);
        DrawAudioRegionOverview(t, p, c.ScreenFrom, c.ScreenThru, rl, AChaseTime(t, c.ScreenFrom), Song.TrackEventHeads[t],
                                Song.TrackEventTails[t], spp, true, AudioWaveColor(t));
      }
      if (drawRight) {
        backgrounds(rightRegions);
        // The right channel reads its events from slot t + 48 but takes its colours from t, so
        // both lanes of a track look alike.
        DrawAudioRegionOverview(t + 48, p, c.ScreenFrom, c.ScreenThru, rrr, AChaseTime(t + 48, c.ScreenFrom),
                                Song.TrackEventHeads[t + 48], Song.TrackEventTails[t + 48], spp, true, AudioWaveColor(t));
      }
    }
  }
  if (rr.HasNodeBand && s.Nodes) PossiblyDrawNodeOvu(p, c, t, rr.NodeBand, *s.Nodes);
}

}  // namespace

// Takes notes the caller already collected and paints only the bars touching columns from to to.
// The save and restore around the row return the painter to its earlier state even when the row
// throws halfway, and PaintingTracks is cleared in either case.
void DrawTrack(QPainter& p, TArrangerCore& c, int32_t t, TOverviewPaintState& s, const TTrackNotes& notes, int from,
               int to, bool listNotes) {
  if (t < 1 || t > 48 || !Song.TrackVars) return;
  // A fault in one row is reported and the next row is drawn.
  p.save();
  try {
    DrawTrackRow(p, c, t, s, notes, from, to, listNotes);
  } catch (const std::exception& e) {
    ReportRowFault(e.what());
  } catch (...) {
    ReportRowFault("Unknown exception");
  }
  p.restore();
  s.PaintingTracks = false;
}

// Lists the same rectangles a drawn row would list, without painting, for rows whose pixels are
// kept. It appends, so calling it for a row that is also drawn would list the regions twice.
void ListAudioRegionRects(TArrangerCore& c, int32_t t, const QRect& clip, TOverviewPaintState& s) {
  if (t < 1 || t > 48 || !Song.TrackVars || (Song.TrackVars->TrackType[t] != 2 && Song.TrackVars->TrackType[t] != 3)) return;
  const bool leftEvents = Song.TrackEventHeads[t] != nullptr;
  const bool rightEvents = Song.TrackVars->TrackType[t] == 3 && Song.TrackEventHeads[t + 48] != nullptr;
  if (!leftEvents && !rightEvents) return;
  QRect rl, rrr;
  AudioLaneRects(c, t, RowRectsOf(c, t), rl, rrr);
  TTickToXMap map(c);
  if (leftEvents && clip.intersects(rl)) PageRegionRects(c, map, rl, t, s.AudioRectArray);
  if (rightEvents && clip.intersects(rrr)) PageRegionRects(c, map, rrr, t + 48, s.AudioRectArray);
}

// Borders come last so that no background or waveform covers them. The right line falls on the end
// column that FillRectOf leaves out, and each line starts one row above the lane.
void DrawOVULines(QPainter& p, const TOverviewPaintState& s) {
  p.setPen(kGrey);
  for (const AudioRectRec& a : s.AudioRectArray) {
    AxisLine(p, a.Rect.left(), a.Rect.top() - 1, a.Rect.left(), a.Rect.bottom());
    AxisLine(p, a.Rect.right(), a.Rect.top() - 1, a.Rect.right(), a.Rect.bottom());
  }
}

}  // namespace vx
