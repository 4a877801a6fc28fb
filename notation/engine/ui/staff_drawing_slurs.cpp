#include "notation/engine/ui/staff_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/input_state.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "editing/click_track.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/song_chords.h"
#include "song/text_pool.h"

// Ties between held notes and the slurs over a staff.

namespace vx {

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void StaffWinObj2::DrawTie(int32_t x1, int32_t x2, int32_t y, bool above) {
  // From beside the first head to beside the second (head centres x1, x2);
  // a tie too short to see is widened to 8 pixels and lifted off the heads.
  if (!dc_) return;
  int32_t xs = x1 + Round(HalfofNoteWidth * 1.4), xe = x2 - Round(HalfofNoteWidth * 1.4);
  int32_t lift = 0;
  if (xe - xs <= 7) {
    const int32_t d = Round((xs - xe + 8) / 2.0);
    xs -= d;
    xe += d;
    lift = Round(NoteDistance * 1.2);
  }
  if (Printing) {
    xs = std::max(xs, SignatureWidth);
    xe = std::min(xe, NoteWindowWidth);
  }
  if (xe <= xs) return;
  // Half an ellipse 1.5 staff steps high, over the heads or under them.
  const int32_t h = Round(1.5 * NoteDistance);
  const int32_t yy = above ? y - lift - Round(NoteDistance) : y + lift;
  const QRect box(xs, yy - h, xe - xs, 2 * h);
  dc_->setPen(QPen(Qt::black, TiePenWidth, Qt::SolidLine, Qt::RoundCap));
  dc_->setBrush(Qt::NoBrush);
  dc_->drawArc(box, above ? 0 : 180 * 16, 180 * 16);
  Ties.push_back(QRect(xs, above ? yy - h : yy, xe - xs, h));
}

void StaffWinObj2::DrawSlurs(QPainter* dc) {
  TheSlur.SetOutY_Ary_NumElems(std::max(NoteWindowWidth, 1) + 1);
  TheSlur.SetMaxWarp(4);
  TheSlur.SetCurveStyle(0, std::max(1, SlurPenWidth));
  if (!DrawsNotes) return;
  if (FNIncludeBassClef() && !ClefIsTablature(1)) DrawSlursOfClef(dc, 1);
  TheSlur.ClearOutY_Array();
  if (FNIncludeTrebleClef() && !ClefIsTablature(0)) DrawSlursOfClef(dc, 0);
}

void StaffWinObj2::DrawSlursOfClef(QPainter* dc, int clef) {
  const int32_t rangeEnd = FirstQNoteTime + TicksPerScreen - 1;
  const int32_t h = HalfofNoteWidth;
  // The notes of the staff as drawn, by their pegs (the engraved times).
  struct TPeg {
    int32_t Time = 0, X = 0;
    int32_t HighY = 0, LowY = 0;  // heads of the highest and the lowest note
    int32_t HighDots = 0, LowDots = 0;
    bool HighSign = false, LowSign = false;  // the highest (lowest) head shows an accidental
    int8_t Stem = 0;
  };
  std::map<int32_t, TPeg> pegs;
  for (int32_t i = 1; i <= NumberOfNotes; ++i) {
    const NoteRec& n = NoteArray[i];
    if (n.NoteIsTreble != (clef == 0)) continue;
    auto [it, fresh] = pegs.try_emplace(n.GridTime);
    TPeg& p = it->second;
    const bool sign = n.FSNValue >= 2;
    if (fresh) {
      p = TPeg{n.GridTime, n.GridXPos ? n.GridXPos + h : n.XPosition, n.YPosition, n.YPosition, n.NumDots, n.NumDots,
               sign, sign, 0};
    } else {
      if (n.YPosition < p.HighY) { p.HighY = n.YPosition; p.HighDots = n.NumDots; p.HighSign = sign; }
      if (n.YPosition > p.LowY) { p.LowY = n.YPosition; p.LowDots = n.NumDots; p.LowSign = sign; }
    }
    if (NoteStemDir[i] != 0) p.Stem = NoteStemDir[i];
  }
  for (EvPntr e = FirstTrackPointer; e; e = e == LastTrackPointer ? nullptr : e->next) {
    if (e->TimeStamp > rangeEnd) break;
    TSymbolGroup g;
    if (!IsControllerEvent(e, kSymbolGroupController) || !ReadSymbolGroup(e, LastTrackPointer, g) || g.Type != nsSlur) continue;
    if ((g.Data[0] ? 1 : 0) != clef || e == LastTrackPointer || e->next == LastTrackPointer) continue;
    const int32_t start = e->TimeStamp;
    const int32_t end = start + g.Data[1] * kSymbolLengthUnit + g.Data[2];
    if (end < FirstQNoteTime || start < FirstQNoteTime - 3840) continue;
    const int32_t shift = g.Data[3] > 64 ? g.Data[3] - 128 : g.Data[3];
    // Its pegs: the one nearest its start and the one before the peg nearest
    // its end; a slur whose start has no peg on the line is not drawn.
    const auto adjusted = [&](int32_t peg) { return GridArrayAdjustedPeg[clef][peg] ? GridArrayAdjustedPeg[clef][peg] : peg; };
    const int32_t o0 = NearestPegToTime(start, clef);
    if (o0 == 0) continue;
    const int32_t o = adjusted(o0);
    const int32_t v = adjusted(std::max(NearestPegToTime(end, clef) - 1, o));
    if (o == v) continue;
    // The pegs with notes it spans.
    std::vector<const TPeg*> span;
    for (const auto& [t, p] : pegs)
      if (t >= GridArrayTime[clef][o] && t <= GridArrayTime[clef][v]) span.push_back(&p);
    // Stems all one way, or mixed.
    int8_t ref = 0;
    bool mixed = false;
    for (const TPeg* p : span) {
      if (p->Stem == 0) continue;
      if (ref == 0) ref = p->Stem;
      else if (p->Stem != ref) mixed = true;
    }
    // The rectangles the curve must clear: above the highest heads (stems of
    // up-stemmed notes included) for a slur over the notes, below the lowest
    // heads for one under them.
    int32_t count = 0;
    int8_t running = 0;
    // (A head with its stem up is covered up to the stem's end; any other
    // reaches left over its accidental and right over its dots.)
    const auto add = [&](int32_t x, int32_t y, int32_t dots, bool sign, bool stemUp) {
      if (count >= TSlur::kMaxNoteRects) return;
      TSlurRect r{x - h, y - h, x + h, y + h};
      if (stemUp) {
        r.Top -= Round(0.85 * StaffHeight);
        r.Bottom -= Round(0.85 * StaffHeight);
      } else {
        if (sign) r.Left -= 2 * h;
        r.Right += dots * h;
      }
      TheSlur.InNoteRect_Ary[count++] = r;
    };
    for (const TPeg* p : span) {
      if (p->Stem != 0) running = p->Stem;
      if (running == -1 || mixed) add(p->X, p->HighY, p->HighDots, p->HighSign, p->Stem == 1);
      if (running != -1) add(p->X, p->LowY, p->LowDots, p->LowSign, false);
    }
    // The slur ends at its end peg; without notes it arches a staff height
    // over the staff from its start peg to its end peg.
    const int32_t endX = GridArray[clef][v];
    if (count == 0) {
      const int32_t top = StaffTop[clef] - StaffHeight;
      TheSlur.InNoteRect_Ary[count++] = TSlurRect{GridArray[clef][o] - h, top, GridArray[clef][o] + h, StaffTop[clef]};
      TheSlur.InNoteRect_Ary[count++] = TSlurRect{endX - h, top, endX + h, StaffTop[clef]};
    }
    if (count == 1) TheSlur.InNoteRect_Ary[count++] = TheSlur.InNoteRect_Ary[0];
    TheSlur.InNoteRect_Ary[count - 1].Left = endX - h;
    TheSlur.InNoteRect_Ary[count - 1].Right = endX + h;
    // Over the notes when their stems point down or are mixed (or there are
    // no notes), else under them.
    const bool curveUp = mixed || running == -1 || span.empty();
    if (shift != 0)
      for (int32_t i = 0; i < count; ++i) {
        TheSlur.InNoteRect_Ary[i].Top += Round(shift * NoteDistance);
        TheSlur.InNoteRect_Ary[i].Bottom += Round(shift * NoteDistance);
      }
    // Holding Ctrl while the screen repaints leaves the slurs out.
    if (!Printing && CtrlIsDown()) continue;
    int32_t xL = 0, xR = 0;
    if (!TheSlur.FitSlur(curveUp, count, xL, xR)) continue;
    QPolygon line;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t x = std::max(xL, 0); x <= std::min<int32_t>(xR, static_cast<int32_t>(TheSlur.OutY_Ary.size()) - 1); ++x) {
      const int32_t y = TheSlur.OutY_Ary[static_cast<size_t>(x)];
      line << QPoint(x, y);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (line.size() < 2) continue;
    dc->setPen(QPen(Qt::black, TheSlur.iCenterPix, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dc->setBrush(Qt::NoBrush);
    dc->drawPolyline(line);
    Symbols.push_back({nsSlur, QRect(QPoint(line.first().x(), top), QPoint(line.last().x(), bottom))});
  }
}

}  // namespace vx
