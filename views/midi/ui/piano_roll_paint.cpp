#include "views/midi/ui/piano_roll_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "song/meter_map.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "settings/track_services.h"

namespace vx {

bool IsAccidental(int pitch) {
  switch (pitch % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

std::string NoteName(int pitch) {
  static const char* kNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  return std::string(kNames[pitch % 12]) + std::to_string(pitch / 12);
}

void PaintGrid(QPainter& p, TPianoRollCore& roll, QSize size, TGridPane pane) {
  const int32_t ppq = TPianoRollCore::PPQ();
  const double tpp = roll.TicksPerPixel;
  const bool ruler = pane == TGridPane::NoteRuler || pane == TGridPane::CtrlRuler;
  const bool subOk = (pane == TGridPane::NoteRuler ? ppq * 4.0 : ppq * 2.0) / 120 >= tpp;
  const bool fineOk = ppq / 120.0 >= tpp;
  const bool tripletFineOk = pane == TGridPane::Lane ? fineOk : tpp <= 1;
  const int h = size.height();
  auto line = [&](int x, const QColor& c, int rulerTop) {
    p.setPen(ruler ? QColor(Qt::black) : c);
    p.drawLine(x, ruler ? rulerTop : 0, x, h - 1);
  };
  // Zoomed out past the beat lines only bar lines are drawn, all alike:
  // neighbouring ones are filled as one block, however many bars share a pixel.
  const bool barsOnly = ppq * 8.0 / 120 < tpp;
  int runFrom = 0, runTo = -2;
  auto flushBars = [&] {
    if (runTo < runFrom) return;
    const int top = ruler ? 1 : 0;
    p.fillRect(QRect(QPoint(runFrom, top), QPoint(runTo, h - 1)), Qt::black);
    runTo = runFrom - 1;
  };
  int32_t bar, tick, beat;
  roll.TickToBarBeatTick(roll.LeftSideTick, bar, tick, beat);
  for (int guard = 0; guard < 100000; ++guard, ++bar) {
    const int32_t start = roll.BarBeatTickToTick(bar, 0, 0);
    const int x0 = roll.TickToHorzPixel(start);
    if (x0 >= size.width()) break;
    if (barsOnly) {
      if (runTo >= runFrom && x0 <= runTo + 1) {
        runTo = std::max(runTo, x0);
      } else {
        flushBars();
        runFrom = runTo = x0;
      }
      continue;
    }
    const int n = roll.LMeVars.Numerator ? roll.LMeVars.Numerator : 4;
    const int x1 = roll.TickToHorzPixel(start + n * roll.LMeVars.TicksperBeat);
    line(x0, Qt::black, 1);
    const double w = static_cast<double>(x1 - x0) / n;
    const double s = roll.F4StyleIsStraight ? w / 2 : w / 3;
    const double half = s / 2;
    double pos = x0;
    for (int k = 0; k < n; ++k) {
      if (fineOk) line(RoundEven(pos + half), kFineGrey, 10);
      if (subOk) {
        if (roll.F4StyleIsStraight) {
          line(RoundEven(pos + s), kNoteGrey, 8);
          if (fineOk) line(RoundEven(pos + s + half), kFineGrey, 10);
        } else {
          for (double q : {pos + s, pos + 2 * s}) {
            line(RoundEven(q), kNoteGrey, 8);
            if (tripletFineOk) line(RoundEven(q + half), kFineGrey, 10);
          }
        }
      }
      pos += w;
      if (n % 2 == 0 && k % 2 == 1) line(RoundEven(pos), kBeatGrey, 4);
      else if (ppq * 4.0 / 120 >= tpp) line(RoundEven(pos), kBeatGrey, 6);
    }
  }
  flushBars();
}

namespace {

// The rectangle of a note in the note pane, or an empty one when the note is off screen.
bool NoteRect(const TPianoRollCore& roll, const EvRec& e, QRect& r) {
  const int y = roll.PitchToVertPos(e.ByteB);
  if (y < 0) return false;
  const int x0 = roll.TickToHorzPixel(e.TimeStamp);
  const int x1 = roll.TickToHorzPixel(static_cast<double>(e.TimeStamp) + e.Dur);
  r = QRect(QPoint(x0, y), QPoint(x1, y + roll.VertPixelsPerNote));
  return true;
}

}  // namespace

void PaintNotesPane(QPainter& p, TPianoRollCore& roll, QSize size, const std::set<const EvRec*>& lit) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  p.setPen(kRowGrey);
  p.drawLine(0, 0, size.width(), 0);
  const int rowH = roll.VertPixelsPerNote;
  for (int k = 0, pitch = roll.VertTopNote; pitch >= 0; ++k, --pitch) {
    const int top = k * rowH, bottom = top + rowH;
    if (IsAccidental(pitch)) p.fillRect(0, top + 1, size.width(), rowH - 1, kBlackKeyGrey);
    if (pitch % 12 == 0 || pitch % 12 == 5) {
      p.setPen(kNoteGrey);
      p.drawLine(0, bottom, size.width(), bottom);
    }
    if (pitch - 1 < roll.VertBotNote || bottom + rowH > size.height()) break;
  }
  PaintGrid(p, roll, size, TGridPane::Notes);
  // A note at most two pixels wide is all frame: a solid black block whatever
  // its fill. Touching blocks of one row are drawn as one, before the next
  // wider note, so the picture is the same as drawing each in list order.
  int32_t runFrom[128], runTo[128];
  int pending[128], pendingCount = 0;
  auto flush = [&] {
    for (int i = 0; i < pendingCount; ++i) {
      const int pitch = pending[i];
      const int y = roll.PitchToVertPos(pitch);
      p.fillRect(QRect(QPoint(runFrom[pitch], y), QPoint(runTo[pitch], y + roll.VertPixelsPerNote)), Qt::black);
      runFrom[pitch] = -1;
    }
    pendingCount = 0;
  };
  std::fill(std::begin(runFrom), std::end(runFrom), -1);
  p.setPen(Qt::black);
  for (EvPntr e = roll.FirstEventReaching(roll.LeftSideTick); e; e = e->next) {
    if ((e->EventType & 0xF0) != 0x90 || !roll.EvFitsViewChannel(*e)) continue;
    if (e->TimeStamp + e->Dur < roll.LeftSideTick) continue;
    if (e->TimeStamp > roll.RightSideTick) break;
    QRect r;
    if (!NoteRect(roll, *e, r)) continue;
    if (r.width() <= 2) {
      const int pitch = e->ByteB & 127;
      if (runFrom[pitch] >= 0 && r.left() <= runTo[pitch] + 1) {
        runTo[pitch] = std::max(runTo[pitch], r.right());
        continue;
      }
      if (runFrom[pitch] < 0) pending[pendingCount++] = pitch;
      else p.fillRect(QRect(QPoint(runFrom[pitch], r.top()), QPoint(runTo[pitch], r.bottom())), Qt::black);
      runFrom[pitch] = r.left();
      runTo[pitch] = r.right();
      continue;
    }
    flush();
    const QColor fill = lit.count(e) ? QColor(Qt::green) : TPianoRollCore::IsSelected(*e) ? QColor(Qt::red) : kNoteGrey;
    p.fillRect(r, fill);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  flush();
}

namespace {

void PaintVelocityBars(QPainter& p, TPianoRollCore& roll, QSize size) {
  // Each note draws three lines from its value down to the zero line: black
  // either side, the middle red when selected; later lines cover earlier
  // ones. A column keeps the segments still visible (each reaches the zero
  // line, so a later one hides every shorter earlier one) and is filled once
  // the walk has passed it: the same pixels, at any number of notes a column.
  struct TSeg {
    int Y;
    bool Red;
  };
  const int base = roll.CtrlBot, w = size.width();
  // Only the columns x - 1 .. x + 1 of the latest note are still open: three
  // stacks by column mod 3.
  std::vector<TSeg> open[3];
  int done = 0, lastOpen = -1;
  auto flushBefore = [&](int x) {
    x = std::min(x, w);
    // Columns past the last one a note touched are empty.
    const int stop = std::min(x, lastOpen + 1);
    for (; done < stop; ++done) {
      std::vector<TSeg>& c = open[done % 3];
      for (size_t i = 0; i < c.size(); ++i) {
        const int end = i + 1 < c.size() ? c[i + 1].Y - 1 : base;
        p.fillRect(QRect(QPoint(done, c[i].Y), QPoint(done, end)), c[i].Red ? Qt::red : Qt::black);
      }
      c.clear();
    }
    done = std::max(done, x);
  };
  auto add = [&](int x, int y, bool isRed) {
    if (x < 0 || x >= w) return;
    lastOpen = std::max(lastOpen, x);
    std::vector<TSeg>& c = open[x % 3];
    while (!c.empty() && c.back().Y >= y) c.pop_back();
    c.push_back({y, isRed});
  };
  for (EvPntr e = roll.FirstEventReaching(roll.LeftSideTick); e; e = e->next) {
    if ((e->EventType & 0xF0) != 0x90 || !roll.EvFitsViewChannel(*e)) continue;
    if (e->TimeStamp < roll.LeftSideTick) continue;
    if (e->TimeStamp > roll.RightSideTick) break;
    const int x = roll.TickToHorzPixel(e->TimeStamp);
    const int y = roll.VelocityToVert(e->ByteC);
    flushBefore(x - 1);  // later notes start at x or right of it
    add(x - 1, y, false);
    add(x + 1, y, false);
    add(x, y, TPianoRollCore::IsSelected(*e));
  }
  flushBefore(w);
}

// One bar of the lane from y to the base: three lines (the middle one red
// when selected), or for the value 0 a square marker cleared to white.
void DrawCtrlBar(QPainter& p, int x, int y, int base, int32_t value, bool selected, bool bend) {
  const QColor mid = selected ? QColor(Qt::red) : QColor(Qt::black);
  if (value != 0) {
    p.setPen(Qt::black);
    p.drawLine(x - 1, y, x - 1, base);
    p.drawLine(x + 1, y, x + 1, base);
    p.setPen(mid);
    p.drawLine(x, y, x, base);
    return;
  }
  const QRect clear = bend ? QRect(QPoint(x - 2, base - 3), QPoint(x + 2, base + 3))
                           : QRect(QPoint(x - 2, base - 4), QPoint(x + 2, base - 1));
  p.fillRect(clear, Qt::white);
  p.setPen(mid);
  p.setBrush(Qt::NoBrush);
  p.drawRect(bend ? QRect(x - 1, base - 1, 2, 2) : QRect(x - 1, base - 3, 2, 2));
}

// A program change's label, white on blue right of its bar; its width.
int DrawProgramLabel(QPainter& p, const TPianoRollCore& roll, int x, int y, const std::string& text) {
  const QFontMetrics fm = p.fontMetrics();
  const QString label = QString::fromStdString(" " + text + " ");
  const int top = y <= 0 ? 1 : std::min(y, roll.CtrlBot - 14);
  const QRect box(x + 2, top, fm.horizontalAdvance(label), fm.height());
  p.fillRect(box, Qt::blue);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
  return box.width();
}

std::string PatchName(const TPianoRollCore& roll, int32_t program) {
  std::string name;
  GetPatchDisplayName(roll.TrackNumber, program, Song.TrackVars->BankMSB[roll.TrackNumber], name,
                      Song.TrackVars->BankLSB[roll.TrackNumber]);
  return name;
}

// Controllers, programs, aftertouch and bend: bars from the value to the
// base, square markers for 0, and the blue hold line of each value until the
// next event.
void PaintCtrlBars(QPainter& p, TPianoRollCore& roll, QSize size) {
  const bool bend = roll.DispType == 4;
  const int base = bend ? roll.CtrlCenter : roll.CtrlBot;
  const int right = std::max(roll.CtrlRight, size.width());
  int hold = bend ? roll.CtrlCenter : roll.CtrlBot + 1, holdX = 0;
  auto holdLine = [&](int x) {
    p.setPen(Qt::blue);
    p.drawLine(holdX, hold, x, hold);
  };
  const EvPntr reach = roll.FirstEventReaching(roll.LeftSideTick);
  // Events further left than the reach index looks still set the level held into the view.
  for (EvPntr e = Song.TrackEventHeads[roll.TrackNumber]; e && e != reach; e = e->next) {
    double f;
    roll.IsAppropriateCtrl(*e, f);
    if (f >= 0) hold = RoundEven(roll.CtrlBot - roll.CtrlBot * f);
  }
  for (EvPntr e = reach; e; e = e->next) {
    double f;
    const int32_t value = roll.IsAppropriateCtrl(*e, f);
    if (f < 0) continue;
    const int y = RoundEven(roll.CtrlBot - roll.CtrlBot * f);
    if (e->TimeStamp < roll.LeftSideTick) {
      hold = y;
      continue;
    }
    if (e->TimeStamp > roll.RightSideTick) {
      holdLine(right + 1);
      return;
    }
    const int x = roll.TickToHorzPixel(e->TimeStamp);
    holdLine(x - 1);
    p.drawLine(x - 1, hold, x - 1, base);
    DrawCtrlBar(p, x, y, base, value, TPianoRollCore::IsSelected(*e), bend);
    hold = value != 0 ? y : base;
    holdX = x + 2;
    if (roll.DispType == 2) holdX = x + DrawProgramLabel(p, roll, x, y, PatchName(roll, value)) + 2;
  }
  if (holdX < right) holdLine(right + 1);
}

// The lane while its selected bars are dragged: no hold lines; the selected
// events at their time and value moved by the drag (drawn only inside the
// view), the unselected ones in place in black.
void PaintDragCtrls(QPainter& p, TPianoRollCore& roll, const TLaneDragPreview& drag) {
  const bool bend = roll.DispType == 4;
  const int base = bend ? roll.CtrlCenter : roll.CtrlBot;
  const int32_t lo = bend ? -8192 : roll.DispType == 0 ? 1 : 0, hi = bend ? 8191 : 127;
  const double last = roll.RightSideTick - std::min(0, drag.StampOffset);
  for (EvPntr e = roll.FirstEventReaching(roll.LeftSideTick - std::max(0, drag.StampOffset)); e; e = e->next) {
    double f;
    int32_t value = roll.IsAppropriateCtrl(*e, f);
    if (f < 0) continue;
    if (e->TimeStamp > last) break;
    const bool selected = TPianoRollCore::IsSelected(*e);
    const int64_t t = e->TimeStamp + (selected ? drag.StampOffset : 0);
    if (t < roll.LeftSideTick || t > roll.RightSideTick) continue;
    const int32_t program = value;
    if (selected) value = std::clamp(value + drag.ValXPose, lo, hi);
    const int x = roll.TickToHorzPixel(static_cast<double>(t));
    const int y = std::clamp(roll.CtrlValToVert(value), 0, roll.CtrlBot);
    DrawCtrlBar(p, x, y, base, value, selected, bend);
    if (roll.DispType == 2)
      DrawProgramLabel(p, roll, x, y, selected ? PatchName(roll, std::max(0, value)) : std::to_string(program));
  }
}

}  // namespace

void PaintCtrlLane(QPainter& p, TPianoRollCore& roll, QSize size, const TLaneDragPreview* drag) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  p.setPen(kNoteGrey);
  for (double k : {0.25, 0.5, 0.75}) {
    const int y = RoundEven(roll.CtrlBot * k);
    p.drawLine(0, y, roll.CtrlRight, y);
  }
  PaintGrid(p, roll, size, TGridPane::Lane);
  if (drag) PaintDragCtrls(p, roll, *drag);
  else if (roll.DispType == 0) PaintVelocityBars(p, roll, size);
  else PaintCtrlBars(p, roll, size);
}

void PaintKeyboard(QPainter& p, TPianoRollCore& roll, QSize size) {
  const int W = size.width(), H = size.height();
  p.fillRect(0, 0, W, H, QColor(240, 240, 240));
  p.fillRect(1, 0, W - 2, H, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(1, 0, W - 3, H - 1);
  const int g = (W - 2) / 2;
  const int xb = g + g / 5;
  const int rowH = roll.VertPixelsPerNote;
  const QFontMetrics fm = p.fontMetrics();
  for (int k = 0, pitch = roll.VertTopNote; pitch >= 0; ++k, --pitch) {
    const int t = k * rowH, bottom = t + rowH, m = t + rowH / 2;
    if (IsAccidental(pitch)) {
      p.fillRect(QRect(QPoint(1, t), QPoint(xb, bottom)), Qt::black);
      p.drawLine(xb, m, W - 1, m);
    } else if (pitch > 0 && !IsAccidental(pitch - 1)) {
      p.drawLine(1, bottom, W - 1, bottom);
    }
    if (pitch % 12 == 0) {
      const QString text = QString::fromStdString(" " + NoteName(pitch) + " ");
      const double d = (rowH / 2.0 + rowH - fm.height()) / 2;
      const int y = RoundEven(t - rowH / 2.0 + d);
      const QRect box(xb + 3, y, fm.horizontalAdvance(text), fm.height());
      p.fillRect(box, Qt::white);
      p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (pitch - 1 < roll.VertBotNote || bottom > H) break;
  }
}

void PaintTimeRuler(QPainter& p, TPianoRollCore& roll, QSize size, TGridPane pane) {
  p.fillRect(QRect(QPoint(0, 0), size), QColor(240, 240, 240));
  p.setPen(Qt::black);
  p.drawLine(0, 0, size.width(), 0);
  if (pane == TGridPane::CtrlRuler) p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
  p.setPen(Qt::white);
  if (pane == TGridPane::CtrlRuler) {
    // The control ruler is framed: white down its right and left edges too.
    const int w = size.width(), h = size.height();
    p.drawLine(0, 1, w - 1, 1);
    p.drawLine(w - 1, 1, w - 1, h - 1);
    p.drawLine(0, 1, 0, h - 1);
  } else {
    p.drawLine(0, 1, size.width(), 1);
  }
  PaintGrid(p, roll, size, pane);
  int32_t bar, tick, beat;
  roll.TickToBarBeatTick(roll.LeftSideTick, bar, tick, beat);
  const QFontMetrics fm = p.fontMetrics();
  for (int guard = 0; guard < 100000; ++guard, ++bar) {
    const int x0 = roll.TickToHorzPixel(roll.BarBeatTickToTick(bar, 0, 0));
    if (x0 >= size.width()) break;
    const int shown = bar + MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
    const QString text = QString::number(shown) + " ";
    const QRect box(x0 + 2, 2, fm.horizontalAdvance(text), fm.height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
  }
}

void PaintChordStrip(QPainter& p, TPianoRollCore& roll, QSize size) {
  p.fillRect(QRect(QPoint(0, 0), size), QColor(240, 240, 240));
  int32_t bar, tick, beat;
  roll.TickToBarBeatTick(roll.LeftSideTick, bar, tick, beat);
  const QFontMetrics fm = p.fontMetrics();
  p.setPen(Qt::black);
  for (int guard = 0; guard < 100000; ++guard, ++bar) {
    const int32_t barTick = roll.BarBeatTickToTick(bar, 0, 0);
    const int32_t n = roll.LMeVars.Numerator > 0 ? roll.LMeVars.Numerator : 4;
    const double x0 = roll.TickToHorzPixel(barTick);
    if (x0 >= size.width()) break;
    const double w = (roll.TickToHorzPixel(roll.BarBeatTickToTick(bar + 1, 0, 0)) - x0) / n;
    roll.LChaseMeterMeasure(bar);
    for (int32_t b = 0; b < n; ++b) {
      // The chord that starts on this beat, when there is one.
      const int32_t slot = TickToBeatNumber(barTick + b * roll.LMeVars.TicksperBeat);
      if (slot < 0 || slot > kLastChordSlotIndex || SongChords[slot] == 0) continue;
      const QString text = " " + QString::fromStdString(ChordToText(SongChords[slot])) + " ";
      const int x = RoundEven(x0 + b * w);
      if (x >= size.width()) break;
      const QRect box(x, 1, fm.horizontalAdvance(text), fm.height());
      p.fillRect(box, Qt::white);
      p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
  }
}

}  // namespace vx
