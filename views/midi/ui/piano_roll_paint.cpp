#include "views/midi/ui/piano_roll_paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "settings/main_options.h"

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

EvPntr FirstEventReaching(const TPianoRollCore& roll, int32_t tick) {
  // A note lasts at most 65,535 ticks: nothing that starts earlier reaches tick.
  const int32_t from = tick - 65535;
  const int32_t count = TrackVars->EventCount[roll.TrackNumber];
  EvPntr e = TrackEventHeads[roll.TrackNumber];
  for (int32_t i = 0; e && i < count && e->TimeStamp < from; ++i) e = e->next;
  return e;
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
  int32_t bar, tick, beat;
  roll.TickToBarBeatTick(roll.LeftSideTick, bar, tick, beat);
  for (int guard = 0; guard < 100000; ++guard, ++bar) {
    const int32_t start = roll.BarBeatTickToTick(bar, 0, 0);
    const int x0 = roll.TickToHorzPixel(start);
    if (x0 >= size.width()) break;
    const int n = roll.LMeVars.Numerator ? roll.LMeVars.Numerator : 4;
    const int x1 = roll.TickToHorzPixel(start + n * roll.LMeVars.TicksperBeat);
    line(x0, Qt::black, 1);
    if (ppq * 8.0 / 120 < tpp) continue;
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
  for (EvPntr e = FirstEventReaching(roll, roll.LeftSideTick); e; e = e->next) {
    if ((e->EventType & 0xF0) != 0x90 || !roll.EvFitsViewChannel(*e)) continue;
    if (e->TimeStamp + e->Dur < roll.LeftSideTick) continue;
    if (e->TimeStamp > roll.RightSideTick) break;
    QRect r;
    if (!NoteRect(roll, *e, r)) continue;
    const QColor fill = lit.count(e) ? QColor(Qt::green) : TPianoRollCore::IsSelected(*e) ? QColor(Qt::red) : kNoteGrey;
    p.fillRect(r, fill);
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void PaintVelocityLane(QPainter& p, TPianoRollCore& roll, QSize size) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  PaintGrid(p, roll, size, TGridPane::Lane);
  const int base = roll.CtrlBot;
  for (EvPntr e = FirstEventReaching(roll, roll.LeftSideTick); e; e = e->next) {
    if ((e->EventType & 0xF0) != 0x90 || !roll.EvFitsViewChannel(*e)) continue;
    if (e->TimeStamp < roll.LeftSideTick) continue;
    if (e->TimeStamp > roll.RightSideTick) break;
    const int x = roll.TickToHorzPixel(e->TimeStamp);
    const int y = roll.VelocityToVert(e->ByteC);
    p.setPen(Qt::black);
    p.drawLine(x - 1, y, x - 1, base);
    p.drawLine(x + 1, y, x + 1, base);
    p.setPen(TPianoRollCore::IsSelected(*e) ? QColor(Qt::red) : QColor(Qt::black));
    p.drawLine(x, y, x, base);
  }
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
  p.drawLine(0, 1, size.width(), 1);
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

}  // namespace vx
