#include "notation/engine/ui/staff_drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/staff_drawing_common.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/song_chords.h"

// Beams of a note group: the runs a beam joins, the chords it carries, the
// items drawn with their stems to the beam, and tuplet brackets.

namespace vx {

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

int32_t StaffWinObj2::SlotTime(int32_t slot) const {
  // Slots are sixteenths of a quarter beat, or its three triplet eighths in triplet feel.
  const int32_t inBeat = slot % 4;
  const int32_t offset = NotationEng.SlotDivisionsPerBeat == 3 ? inBeat * BarBeatTicks_ / 3 : inBeat * BarBeatTicks_ / 4;
  return BarStart_ + (slot / 4) * BarBeatTicks_ + offset;
}

size_t StaffWinObj2::BeamRunEnd(const std::vector<TDrawItem>& items, size_t i) {
  // The run goes on over rests, invisible and grace items up to the last
  // beamed note before any other note.
  if (i >= items.size() || !items[i].Beamed || items[i].Value >= nvRest || BeamsOfValue(items[i].Value) == 0) return i;
  size_t j = i;
  for (size_t k = i + 1; k < items.size(); ++k) {
    const TDrawItem& t = items[k];
    if (t.Hidden || t.Grace || t.Value >= nvRest) continue;
    if (!t.Beamed || BeamsOfValue(t.Value) == 0) break;
    j = k;
  }
  return j;
}

int32_t StaffWinObj2::BeamChordLimit(int32_t time) {
  // The chord line counts when a chord symbol shows at the beat, the beat
  // before it (not on a bar's first beat) or the beat after it (not on its last).
  if (!DrawsChordSymbols || !CanShowNotation()) return INT32_MIN;
  const int32_t slot = ChordSlotOfTime(time);
  const auto shows = [&](int32_t s) { return !ChordTextOfBeat(s).empty(); };
  const int32_t beat = BarBeatTicks_ > 0 ? (time - BarStart_) / BarBeatTicks_ + 1 : 1;
  const bool shown = shows(slot) || (beat > 1 && shows(slot - 1)) || (beat < std::max<int32_t>(BarBeats_, 1) && shows(slot + 1));
  return shown ? ChordYPosition : INT32_MIN;
}

int8_t StaffWinObj2::MicroStemDirection(const std::vector<TDrawItem>& items, const std::vector<size_t>& run, bool beamed) const {
  // Stems turn about B4 on the treble staff and B2 on the bass staff.
  const bool treble = Notation->IsTreble;
  const int ref = treble ? 71 : 47;
  const int32_t key = CurrentKeySig();
  if (beamed) {
    // The whole group: up when its notes reach further below the reference than above it.
    int32_t yTopMax = INT32_MIN, yBotMin = INT32_MAX;
    for (size_t k : run) {
      int32_t top = INT32_MAX, low = INT32_MIN;
      for (const auto& [n, e] : items[k].Notes) {
        const int32_t y = StepY(StaffPositionOfNote(n, CurrentChordSymbol, e, key), treble);
        top = std::min(top, y);
        low = std::max(low, y);
      }
      yTopMax = std::max(yTopMax, top);
      yBotMin = std::min(yBotMin, low);
    }
    const int32_t m = StepY(StaffPositionOfNote(static_cast<uint8_t>(ref), CurrentChordSymbol, nullptr, key), treble);
    return m - yTopMax < yBotMin - m ? 1 : -1;
  }
  // A single note leaves it to its staff step; a chord goes up unless it
  // reaches further above the reference than below it (in semitones).
  const TDrawItem& it = items[run.empty() ? 0 : run.front()];
  if (it.Notes.size() <= 1) return 0;
  int above = 0, below = 0;
  for (const auto& [n, e] : it.Notes) {
    above = std::max(above, n - ref);
    below = std::max(below, ref - n);
  }
  return below >= above ? 1 : -1;
}

void StaffWinObj2::DrawItems(std::vector<TDrawItem>& items, uint8_t tuplet, uint8_t variant, bool micro) {
  if (XmlCaptureVars.NotationExportMode && XmlCaptureFrom >= 0 && Notation) CaptureXmlItems(items, tuplet);
  if (!dc_ || !Music) return;
  const bool treble = Notation->IsTreble;
  const int staff = treble ? 1 : 2;
  groupTopY_ = StaffTop[staff - 1];
  // Five sixteenths of a split beat: the second beam breaks between the triplet and the duplet.
  bool split = (variant == 2 || variant == 3) && items.size() == 5;
  for (const TDrawItem& t : items) split &= t.Value < nvRest && !t.Hidden && !t.Grace && t.Value >= nvSixteenth;
  const size_t splitAfter = variant == 3 ? 2 : 1;  // the last item before the break
  std::vector<bool> beamDrawn(items.size(), false);
  size_t i = 0;
  while (i < items.size()) {
    TDrawItem& it = items[i];
    if (it.Hidden) {
      ++i;
      continue;
    }
    if (it.Value >= nvRest) {
      const int32_t restType = it.Value - nvRest;
      int32_t x = it.X;
      bool adjust = false;
      // A rest filling the bar stands in its middle; after the track's last
      // event the bars stay empty.
      if (restType == nvWhole && items.size() == 1) {
        if (LastTrackPointer && LastTrackPointer->TimeStamp < BarStart_) {
          ++i;
          continue;
        }
        x = BarX_ + BarW_ / 2;
        adjust = true;
      }
      DrawRest(dc_, staff, restType, x, adjust, it.Dots, it.HardRest);
      Rests.push_back({staff, restType, x, it.HardRest});
      groupTopY_ = std::min(groupTopY_, StaffTop[staff - 1] + Round(StaffHeight / 4.0));
      ++i;
      continue;
    }
    if (beamDrawn[i]) {
      ++i;
      continue;
    }
    // A run of beamed notes (rests between them stay under the beam).
    const size_t j = BeamRunEnd(items, i);
    const bool beamRun = j > i;
    std::vector<size_t> run;
    for (size_t k = i; k <= j; ++k)
      if (items[k].Value < nvRest && !items[k].Hidden && !items[k].Grace) run.push_back(k);
    // Stem direction from the notes furthest from the middle line.
    int hi = -100, lo = 100;
    for (size_t k : run)
      for (auto& [n, e] : items[k].Notes) {
        const int s = LocalStep(StaffPositionOfNote(n, CurrentChordSymbol, e, CurrentKeySig()), treble);
        hi = std::max(hi, s);
        lo = std::min(lo, s);
      }
    const int8_t dir = micro && !run.empty() ? MicroStemDirection(items, run, beamRun) : (hi - 4) >= (4 - lo) ? -1 : 1;
    if (!beamRun) {
      DrawChordItem(it, dir, 0, false);
      ++i;
      continue;
    }
    const double ss = StaffSpace;
    // Head y of an item's highest (top) and lowest (low) note.
    const auto headY = [&](const TDrawItem& t, bool top) {
      int32_t best = top ? INT32_MAX : INT32_MIN;
      for (const auto& [n, e] : t.Notes) {
        const int32_t y = StepY(StaffPositionOfNote(n, CurrentChordSymbol, e, CurrentKeySig()), treble);
        best = top ? std::min(best, y) : std::max(best, y);
      }
      return best;
    };
    auto sxOf = [&](size_t k) { return dir > 0 ? items[k].X + NoteCharWidth - StemPenWidth : items[k].X; };
    // The beam's ends stand a stem's length beyond the beam-side notes of the
    // first and last notes.
    const int32_t stemX0 = sxOf(run.front()), stemX1 = sxOf(run.back());
    const int32_t reach = Round(StaffHeight - NoteDistance);
    double y0 = headY(items[run.front()], dir > 0) - dir * reach;
    double y1 = headY(items[run.back()], dir > 0) - dir * reach;
    // How far the beam must stay from the heads: above every top note by a
    // staff height less a fifth, and a staff height above the lowest of
    // them (stems up), or the mirror image below (stems down).
    int32_t yTopMax = INT32_MIN, yBotMin = INT32_MAX, topHead = INT32_MAX, lowHead = INT32_MIN;
    int32_t yUp = INT32_MAX, yDown = INT32_MIN, xUp = stemX0, xDown = stemX0;
    bool sixteenth = false;
    for (size_t k : run) {
      const int32_t top = headY(items[k], true), low = headY(items[k], false);
      sixteenth |= items[k].Value == nvSixteenth;
      yTopMax = std::max(yTopMax, top);
      yBotMin = std::min(yBotMin, low);
      topHead = std::min(topHead, top);
      lowHead = std::max(lowHead, low);
      const int32_t down = std::max({yDown, StaffHeight + yBotMin, low + Round(StaffHeight / 1.25)});
      if (down != yDown) {
        yDown = down;
        xDown = sxOf(k);
      }
      const int32_t up = std::min({yUp, yTopMax - StaffHeight, top - Round(StaffHeight / 1.25)});
      if (up != yUp) {
        yUp = up;
        xUp = sxOf(k);
      }
    }
    const int32_t w = stemX1 - stemX0;
    const auto lineAt = [&](int32_t x) { return w == 0 ? y0 : y0 + (y1 - y0) * (x - stemX0) / double(w); };
    const auto move = [&](double d) {
      y0 += d;
      y1 += d;
    };
    if (w > 0 && y0 != y1) {
      // A rise steeper than a quarter of the width: the end nearer the notes moves away from them.
      const int32_t cap = Round(0.25 * w);
      if (std::abs(y1 - y0) > cap) {
        if (dir > 0) (y0 > y1 ? y0 : y1) = std::min(y0, y1) + cap;
        else (y0 < y1 ? y0 : y1) = std::max(y0, y1) - cap;
      }
    } else {
      y1 = y0;
    }
    const int32_t clearance = Round((sixteenth ? 3 : 1) * NoteDistance);
    if (dir > 0) {
      if (lineAt(xUp) > yUp) move(yUp - lineAt(xUp));
      // Below a chord symbol over this beat or a neighbour, unless the stems would get too short.
      if (const int32_t limit = BeamChordLimit(items[run.front()].Time); limit != INT32_MIN && std::max(y0, y1) < limit) {
        move(limit - std::max(y0, y1));
        if (lineAt(xUp) > topHead - clearance) move(topHead - clearance - lineAt(xUp));
      }
    } else {
      if (lineAt(xDown) < yDown) move(yDown - lineAt(xDown));
      // A treble beam stays above the bass staff unless the stems would get too short.
      const int32_t bassTop = StaffTop[1] - Round(NoteDistance);
      if (treble && std::min(y0, y1) > bassTop) {
        move(bassTop - std::min(y0, y1));
        if (lineAt(xDown) < lowHead + clearance) move(lowHead + clearance - lineAt(xDown));
      }
    }
    // No stem shorter than two spaces, so that the beam never crosses a head.
    for (size_t k : run) {
      const double need = dir > 0 ? headY(items[k], true) - 2 * ss : headY(items[k], false) + 2 * ss;
      const double by = lineAt(sxOf(k));
      if ((dir > 0 && by > need) || (dir < 0 && by < need)) move(need - by);
    }
    const auto beamAt = lineAt;
    for (size_t k : run) {
      DrawChordItem(items[k], dir, Round(beamAt(sxOf(k))), true);
      beamDrawn[k] = true;
    }
    Beams.push_back({QPoint(stemX0, Round(y0)), QPoint(stemX1, Round(y1))});
    // Beams: the first for all; further ones between neighbours that both carry them,
    // a hook of a head's width where only one does (a rest between breaks them).
    const double bt = BeamThickness;
    const double gap = bt * 1.6;
    auto drawBeam = [&](int32_t xa, int32_t xb, int level) {
      const double off = dir * level * gap;
      QPainterPath p;
      const double ya = beamAt(xa) + off, yb = beamAt(xb) + off;
      const double t = dir > 0 ? bt : -bt;
      p.moveTo(xa, ya);
      p.lineTo(xb + StemPenWidth, yb);
      p.lineTo(xb + StemPenWidth, yb + t);
      p.lineTo(xa, ya + t);
      p.closeSubpath();
      dc_->fillPath(p, Qt::black);
    };
    drawBeam(stemX0, stemX1, 0);
    const auto beamsOf = [&](size_t k) { return items[k].Grace || items[k].Hidden ? 0 : BeamsOfValue(items[k].Value); };
    // A finely divided beat's hook: 2.5 % of a whole note's width, shared out
    // over the beams below the first.
    int level = 0;
    for (size_t k : run) level = std::max(level, beamsOf(k));
    const double wholeNote = Round(Round(4.0 * PPQ()) / std::max(TicksPerScreen, 1) * NoteRollWidth);
    const int32_t microHook = std::max(1, Round(2.5 / std::max(level - 1, 1) / 100.0 * wholeNote));
    for (int level = 1; level < 5; ++level) {
      for (size_t k : run) {
        if (BeamsOfValue(items[k].Value) <= level) continue;
        const bool left = k > i && beamsOf(k - 1) > level && !(split && level == 1 && k - 1 == splitAfter);
        const bool right = k < j && beamsOf(k + 1) > level && !(split && level == 1 && k == splitAfter);
        if (right) drawBeam(sxOf(k), sxOf(k + 1), level);
        else if (!left) {
          const int32_t hook = micro ? microHook : NoteCharWidth;
          if (k == i || k < j) drawBeam(sxOf(k), sxOf(k) + hook, level);
          else drawBeam(sxOf(k) - hook, sxOf(k), level);
        }
      }
    }
    for (size_t k : run) groupTopY_ = std::min<int32_t>(groupTopY_, Round(beamAt(sxOf(k))) - (dir > 0 ? 0 : Round(bt)));
    ++i;
  }
  // The tuplet's bracket and number over the whole group, rests included; a
  // split five is written as a triplet (bracketed) and a duplet.
  if (tuplet != 0 && tuplet != 2 && tuplet != 4 && !items.empty()) {
    if (split) DrawTupletBracket(items, variant == 3 ? 0 : 2, variant == 3 ? 2 : 4, 3);
    else DrawTupletBracket(items, 0, items.size() - 1, tuplet);
  }
}

void StaffWinObj2::DrawTupletBracket(const std::vector<TDrawItem>& items, size_t first, size_t last, uint8_t number) {
  // Head centres of the outer items.
  const int32_t left = items[first].X + HalfofNoteWidth, right = items[last].X + HalfofNoteWidth;
  if (left < SignatureWidth || right > NoteWindowWidth) return;
  // Over the group, but never up into a chord symbol over it.
  int32_t yB = groupTopY_ - Round(StaffHeight / 4.8);
  if (const int32_t limit = BeamChordLimit(items[first].Time); limit != INT32_MIN) yB = std::max(yB, limit);
  const int32_t r = Round(NoteDistance * 1.2);
  const int32_t mid = left + Round((right - left) / 2.0);
  const int32_t x0 = left - HalfofNoteWidth, x1 = right + HalfofNoteWidth + StemPenWidth;
  QPen pen(Qt::black, StemPenWidth);
  pen.setCapStyle(Qt::FlatCap);
  dc_->setPen(pen);
  dc_->drawLine(x0, yB - r, mid - HalfofNoteWidth, yB - r);
  dc_->drawLine(mid + HalfofNoteWidth, yB - r, x1, yB - r);
  dc_->drawLine(x0, yB, x0, yB - r);
  dc_->drawLine(x1, yB, x1, yB - r);
  TupletBrackets.push_back(QRect(QPoint(x0, yB - r), QPoint(x1, yB)));
  // The number in the gap, centred on the bracket's line.
  const QString t = QString::number(number);
  const QFontMetrics fm(NumberFont);
  const int32_t tw = fm.horizontalAdvance(t);
  const QRect box(mid - Round(tw / 2.0), yB - r - Round(fm.height() / 2.0), tw, fm.height());
  dc_->setFont(NumberFont);
  dc_->setPen(Qt::black);
  dc_->drawText(box.left(), box.top() + fm.ascent(), t);
  Texts.push_back({15, t.toStdString(), box});
}

void StaffWinObj2::SettleGraceAndBeams(std::vector<TDrawItem>& items) {
  int beamed = 0;
  for (TDrawItem& it : items) {
    if (it.Grace) it.Beamed = false;  // drawn as grace heads whatever the slot's length
    beamed += it.Beamed && it.Value < nvRest && !it.Hidden;
  }
  if (beamed < 2)
    for (TDrawItem& it : items) it.Beamed = false;
}

}  // namespace vx
