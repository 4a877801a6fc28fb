/*
 * Paints the notes or input peaks of a recording into a track's row from the tables in TrackVu.
 * Both painters empty their table's count when no recording runs, leave if the track is not one
 * they serve, fill the band, and then draw the entries that touch the requested ticks. Time
 * becomes x through the arranger core; pitch or level becomes y through a scale taken from the
 * band's height.
 */
#include "views/tracks/ui/recorded_paint.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audioengine/wave_devices.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/tracks/track_vu.h"

namespace vx {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

bool EngineRecording() { return Song.Switches && Song.Switches->Recording.load(); }

bool IsMidiTrack(int32_t t) { return Song.TrackVars && t >= 1 && t <= 48 && Song.TrackVars->TrackType[t] == 1; }

// The tick of a moment ms milliseconds after a tick.
int32_t TickAfterMs(int32_t tick, double ms) {
  // Held over the chase and both conversions, so no other holder of TempoLock can move the tempo
  // segment between them.
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  const double at = SegmentTicksToMsFloat(tick) + ms;
  return static_cast<int32_t>(std::nearbyint(MsToTicksFloat(false, at)));
}

}  // namespace

void PossiblyDrawRecordedNotes(QPainter& p, const TArrangerCore& c, int32_t track, int32_t fromTick, int32_t thruTick,
                               const QRect& r) {
  if (!EngineRecording()) TrackVu.RecordedNoteCount = 0;
  if (!IsMidiTrack(track) && !WaveDev.AudioRecording.load()) return;
  // QRect's right and bottom are the last pixels inside, so 1 is added to get exclusive edges.
  const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
  p.fillRect(r, QColor::fromRgb(kRecordedNotesBand | 0xFF000000u));
  if (TrackVu.RecordedNoteCount <= 0) return;
  // Spreads 48 pitches over the band: 47 pixels of height give 48 / 48 = 1 pixel per pitch.
  const double s = (bottom - top + 1) / 48.0;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
  // Each note gets the same short length, 480 / 120 * 4 = 16 ticks at 480 PPQ.
  const int32_t len = Round(ppq / 120.0 * 4);
  for (int i = 1; i <= TrackVu.RecordedNoteCount; ++i) {
    const TRecordedNote& e = TrackVu.RecordedNoteTable[static_cast<size_t>(i)];
    if (e.Time + len < fromTick || e.Time > thruTick) continue;
    const int x1 = std::max(left, c.TickToX(e.Time));
    const int x2 = std::min(right, c.TickToX(e.Time + len));
    if (x2 < c.OVULeftMargin || x1 > right) continue;
    if (e.Note >= 128) {
      // Values from 128 up are marks, not pitches; other than 254 and 255 they are skipped.
      const char* mark = e.Note == 255 ? "-" : e.Note == 254 ? "|" : nullptr;
      if (!mark) continue;
      const QFont old = p.font();
      QFont f = old;
      f.setPointSize(10);
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(QPoint(x1 - 2, top + 1 + p.fontMetrics().ascent()), QString::fromLatin1(mark));
      p.setFont(old);
      continue;
    }
    // At 1 pixel per pitch, note 60 lies 24 pixels above the bottom; notes below 36 are held at
    // the bottom edge.
    const int yb = std::min(bottom, bottom - Round((e.Note - 36) * s));
    int markTop = yb + 1 - Round(s);
    const int markBottom = std::max(yb + 1, top + 3);
    // Keeps a mark at least 3 pixels high, however small the scale; the line above keeps its
    // bottom within the band for pitches past the top.
    markTop = std::min(markTop, markBottom - 3);
    const int markRight = std::max(x2 + 1, x1 + 3);
    p.fillRect(QRect(QPoint(x1, markTop), QPoint(markRight - 1, markBottom - 1)), Qt::black);
  }
}

void PossiblyDrawRecordedVULevels(QPainter& p, const TArrangerCore& c, int32_t track, int32_t fromTick,
                                  int32_t thruTick, const QRect& r) {
  if (!EngineRecording()) TrackVu.RecordedLevelCount = 0;
  if (IsMidiTrack(track) && !WaveDev.AudioRecording.load()) return;
  const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
  p.fillRect(r, QColor::fromRgb(kRecordedLevelsBand | 0xFF000000u));
  if (TrackVu.RecordedLevelCount <= 0) return;
  const double s = (bottom - top + 1) / 26.0;
  for (int i = 1; i <= TrackVu.RecordedLevelCount; ++i) {
    const TRecordedLevel& e = TrackVu.RecordedLevelTable[static_cast<size_t>(i)];
    // Level -26 is the zero of the scale and would give a bar without height.
    if (e.Level == -26) continue;
    // A bar spans 149 ms, so its length in ticks follows the tempo: about 143 ticks at 120 BPM and
    // 480 PPQ.
    const int32_t end = TickAfterMs(e.Time, 149);
    if (end < fromTick || e.Time > thruTick) continue;
    const int x1 = std::max(left, c.TickToX(e.Time));
    const int x2 = std::min(right, c.TickToX(end));
    if (x2 < x1) continue;
    // With a band 51 pixels high the scale is 52 / 26 = 2, so level -10 makes a green bar of 32
    // pixels.
    const int y = std::min(bottom, bottom - Round((e.Level + 26) * s));
    const QColor colour = e.Level <= -10 ? QColor(0, 255, 0) : e.Level <= -4 ? QColor(255, 255, 0) : QColor(255, 0, 0);
    p.fillRect(QRect(QPoint(x1, y), QPoint(x2, bottom - 1)), colour);
  }
}

}  // namespace vx
