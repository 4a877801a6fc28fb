#include "notation/engine/ui/staff_drawing.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/note_names.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "editing/click_track.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/staff_drawing_common.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/meter_map.h"
#include "song/song_chords.h"
#include "song/text_pool.h"

// Texts and symbols over and under the staves: bar texts and patch names,
// chord symbols, lyrics, articulations and hairpins, section letters.

namespace vx {

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

}  // namespace

bool StaffWinObj2::FnPrintThisBar(int32_t measure) {
  if (!PrintSet.ShowBarNumbers) return false;
  switch (MainOptions.GetByte(MainOpt::BarNumberMode)) {
    case 0: return true;
    case 1: return MeasureToTick(measure) == FirstQNoteTime;
    case 2: {
      const int32_t i = std::max<int32_t>(0, measure - 1);
      return i < kPartMarkerCount && PartMarkers[i] != 0;
    }
    default: return false;
  }
}

std::string StaffWinObj2::PatchNameAtBar(int32_t track, int32_t bar) {
  std::string text;
  if (track < 1 || track > kTrackSlotCount) return text;
  int32_t patch = -1;
  uint8_t msb = 0, lsb = 0;
  if (bar + MainOptions.GetSmallInt(MainOpt::BarNumberOffset) == 1) {
    if (!Song.TrackVars || Song.TrackVars->Patch[track] < 0) return text;
    patch = Song.TrackVars->Patch[track];
    msb = Song.TrackVars->BankMSB[track];
    lsb = Song.TrackVars->BankLSB[track];
  } else {
    const int32_t from = MeasureToTick(bar), to = MeasureToTick(bar + 1);
    bool haveMsb = false, haveLsb = false;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) {
      if (e->TimeStamp >= to) break;
      if (e->TimeStamp >= from) {
        const uint8_t kind = e->EventType & 0xF0;
        if (kind == 0xC0 && patch < 0) patch = e->ByteB;
        if (kind == 0xB0 && e->ByteB == 0 && !haveMsb) msb = e->ByteC, haveMsb = true;
        if (kind == 0xB0 && e->ByteB == 32 && !haveLsb) lsb = e->ByteC, haveLsb = true;
      }
      if (e == Song.TrackEventTails[track]) break;
    }
    if (patch < 0) return text;
  }
  GetPatchName(track, patch, msb, text, lsb);
  return text;
}

void StaffWinObj2::DrawBarTexts(QPainter* dc, int32_t firstBar, int32_t lastBar) {
  const QFontMetrics nfm(BarNumFont);
  const QFontMetrics lfm(LyricFont);
  const int32_t gapTop = StaffTop[0] + StaffHeight;
  const int32_t gap = StaffTop[1] - gapTop;
  // The digits stand centred in the gap between the staves.
  const int32_t digitH = nfm.tightBoundingRect(QStringLiteral("4")).height();
  const int32_t numberBase = gapTop + Round(gap / 2.0 + digitH / 2.0);
  const int32_t extrasH = lfm.tightBoundingRect(QStringLiteral("A")).height();
  const int32_t extrasBase = gapTop + Round(gap / 2.0 - extrasH / 2.0) + extrasH;
  const int16_t displayOffset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  const int32_t lineEnd = FirstQNoteTime + TicksPerScreen;
  const auto put = [&](uint8_t kind, const QString& t, int32_t x, int32_t base, const QFontMetrics& fm) {
    dc->setFont(kind == 1 ? BarNumFont : LyricFont);
    dc->setPen(Qt::black);
    dc->drawText(x, base, t);
    const QRect box(x, base - fm.ascent(), fm.horizontalAdvance(t), fm.height());
    Texts.push_back({kind, t.trimmed().toStdString(), box});
    return box;
  };
  for (int32_t m = firstBar; m <= lastBar; ++m) {
    const int32_t t = MeasureToTick(m);
    if (t < FirstQNoteTime) continue;
    if (t >= lineEnd - (Printing ? 1 : 0)) break;
    if (Printing && (m == NotationVars.PrintFromBar - 1 || !FnPrintThisBar(m))) continue;
    const int32_t n = Printing ? std::max(0, m + PrintBarNumberOffset) : m;
    const QString number = QString::number(static_cast<int16_t>(n + displayOffset));
    const int32_t x = TicksToXPos(t) + HalfofNoteWidth;
    const QRect numberBox = put(1, number, x, numberBase, nfm);
    // The part letter, the patch name in a box and the bar's markers follow the number.
    const std::string patch = ShowPatchNames ? PatchNameAtBar(TrackNumber, m) : std::string();
    const int32_t markers = CountMarkersInBar(static_cast<uint16_t>(m));
    const uint8_t part = BarHasPartMarker(m) ? PartMarkers[m - 1] : 0;
    if (patch.empty() && markers == 0 && part == 0) continue;
    int32_t right = numberBox.right() + 1;
    if (part != 0) {
      const QRect b = put(9, part == 1 ? QStringLiteral("a ") : QStringLiteral("b "), right + Round(HalfofNoteWidth / 4.0),
                          extrasBase, lfm);
      right = b.right() + 1;
    }
    if (!patch.empty()) {
      const QRect b = put(11, QString::fromStdString(patch), right + Round(HalfofNoteWidth / 2.0), extrasBase, lfm);
      dc->setPen(QPen(Qt::black, 1));
      dc->setBrush(Qt::NoBrush);
      dc->drawRect(QRect(b.left() - 2, extrasBase - extrasH - 1, b.width() + 4, extrasH + 2));
      right = b.right() + 1;
    }
    for (int32_t i = 1; i <= markers; ++i) {
      const int32_t index = FindNthMarkerInBar(static_cast<uint16_t>(m), i);
      if (index < 1) continue;
      const int32_t mx = std::max(TicksToXPos(MarkerTick(index)) + HalfofNoteWidth, right + Round(HalfofNoteWidth / 2.0));
      const QRect b = put(12, QString::fromStdString(MarkerName(index)), mx, extrasBase, lfm);
      right = b.right() + 1;
    }
  }
}

uint16_t StaffWinObj2::ChordOfSlot(int32_t slot, bool firstBeatOfLine) {
  if (slot < 0 || slot > kLastChordSlotIndex) return 0;
  if (SongChords[slot] != 0 || slot == 0) return SongChords[slot];
  bool restate = false;
  const int32_t t = BeatNumberToTick(slot);
  switch (NotationVars.RestateChordsMode) {
    case 1: restate = CurrentMeasureStart(t) == t; break;
    case 2: restate = firstBeatOfLine; break;
    case 3: restate = firstBeatOfLine && FirstLine; break;
    default: break;
  }
  if (!restate) return 0;
  for (int32_t s = slot - 1; s >= 0; --s)
    if (SongChords[s]) return SongChords[s];
  return 0;
}

uint16_t StaffWinObj2::FnNotChords(int32_t beat) const {
  // Restating a chord chases the meter, which the drawing state keeps.
  auto* self = const_cast<StaffWinObj2*>(this);
  return self->ChordOfSlot(beat, beat == ChordSlotOfTime(FirstQNoteTime));
}

std::string StaffWinObj2::ChordTextForFace(const std::string& text, bool jazzChordFace) {
  if (!jazzChordFace) return text;
  std::string t = text;
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] == 'b') t[i] = '!';
  return t;
}

bool StaffWinObj2::JazzChordFaceInUse() {
  return MainOptions.GetByte(MainOpt::ChordFontKind) == 2 && QFontDatabase::hasFamily(QStringLiteral("KV Chords"));
}

void StaffWinObj2::CollectChordHeightAdjustments() {
  ChordYPosAdjustmentArray.assign(static_cast<size_t>(std::max(TotalTicksPerScreen / std::max(PPQ(), 1), 0) + 2), 0);
  const int32_t beat = std::max(PPQ(), 1);
  for (EvPntr e = FirstTrackPointer; e; e = e->next) {
    if (e->TimeStamp >= FirstQNoteTime + TotalTicksPerScreen) break;
    TSymbolGroup g;
    if (e->TimeStamp >= FirstQNoteTime && IsControllerEvent(e, kSymbolGroupController) && ReadSymbolGroup(e, LastTrackPointer, g) &&
        g.Type == nsChordHeightAdjustment && g.Data[0] != 0) {
      const size_t i = static_cast<size_t>(std::max(1, (e->TimeStamp - FirstQNoteTime) / beat + 1));
      if (i < ChordYPosAdjustmentArray.size()) ChordYPosAdjustmentArray[i] = g.Data[0] > 64 ? g.Data[0] - 128 : g.Data[0];
    }
    if (e == LastTrackPointer) break;
  }
}

void StaffWinObj2::DrawChordSymbols(QPainter* dc) {
  dc->setFont(ChordFont);
  const QFontMetrics fm(ChordFont);
  const int32_t h = fm.boundingRect(QLatin1Char('C')).height();
  const int32_t h8 = Trunc(0.8 * h);
  const bool jazz = JazzChordFaceInUse();
  // Over the upper staff, or over the bass staff of a printout without the treble.
  const bool overBass = Printing && !FNIncludeTrebleClef();
  const int32_t base = StaffTop[overBass ? 1 : 0] + StaffHeight - Round(NoteDistance) * (NotationSet.ChordVerticalPosition + 6);
  ChordYPosition = base;
  const int32_t first = ChordSlotOfTime(FirstQNoteTime);
  int32_t prevX = -1, prevW = 0;
  int32_t sectionShift = 0;
  bool raiseOn = false;
  for (int32_t s = first;; ++s) {
    const int32_t t = BeatNumberToTick(s);
    if (t > FirstQNoteTime + TotalTicksPerScreen - 1 || s > kLastChordSlotIndex) break;
    // A bar with a section letter: its chords stand right of the letter's box.
    if (CurrentMeasureStart(t) == t && GetBarSectionLetter(CurrentMeasureNumber(t)) != 0) sectionShift = 3 * HalfofNoteWidth;
    uint16_t chord = ChordOfSlot(s, s == first);
    if (chord && StaffTranspose() != 0) chord = TransposeChord(chord, StaffTranspose(), SongKeySig);
    const std::string text = chord ? ChordTextForFace(ChordToText(chord), jazz) : std::string();
    if (text.empty() || text[0] == ' ') {
      sectionShift = 0;
      continue;
    }
    const QString q = QString::fromStdString(text);
    int32_t x = TicksToXPos(t);
    // Chords that would run into the one before are raised, alternately.
    int32_t raise = 0;
    if (prevX >= 0 && x < prevX + prevW) {
      raiseOn = !raiseOn;
      raise = raiseOn ? h8 + 1 : 0;
    } else {
      raiseOn = false;
    }
    x += sectionShift;
    int32_t y = base - raise;
    // Clear of the highest note under the chord; over the bass staff only
    // the notes below the split stand there.
    if (const int32_t n = HighestNoteNearChordSlot(TrackNumber, s, FnBassTrebleClefSplitAt(), overBass); n > 0)
      y = std::min(y, NoteNumToYPos(static_cast<uint8_t>(n), nullptr) - Round(2 * NoteDistance) - raise);
    const int32_t w = fm.horizontalAdvance(q);
    // Above any slur under it, then moved by the beat's height adjustment.
    y = FnChordYpos(TheSlur, x, w, y - h, h) + h;
    const size_t beatIndex = static_cast<size_t>(std::max(1, s - first + 1));
    if (beatIndex < ChordYPosAdjustmentArray.size()) y += Round(ChordYPosAdjustmentArray[beatIndex] * NoteDistance);
    dc->setPen(Qt::black);
    dc->drawText(x, y, q);
    Texts.push_back({2, text, QRect(x, y - fm.ascent(), w, fm.height())});
    prevX = x;
    prevW = w;
  }
}

int32_t StaffWinObj2::LyricXOfTime(int32_t time) const {
  // The head of the upper staff's note at the lyric's time, else its place on the line.
  const bool treble = !(Printing && !FNIncludeTrebleClef());
  for (int32_t i = 1; i <= NumberOfNotes; ++i) {
    const NoteRec& n = NoteArray[i];
    if (n.NoteIsTreble == treble && n.SeqPtr && n.SeqPtr->TimeStamp == time) return n.XPosition;
  }
  return TicksToXPos(time) + HalfofNoteWidth;
}

void StaffWinObj2::DrawLyrics(QPainter* dc) {
  dc->setFont(LyricFont);
  const QFontMetrics fm(LyricFont);
  const int32_t h = fm.height();
  const int32_t a = fm.ascent();
  const int32_t gap = StaffTop[1] - StaffTop[0] - StaffHeight;
  const int32_t space = fm.horizontalAdvance(QLatin1Char(' '));
  // The staff's width after the clef and signature area.
  const int32_t staveWidth = NoteWindowWidth - SignatureWidth;
  struct TPlaced {
    QString Text;
    QRect Box;
    int32_t Width;
    bool Tagged;
    int32_t TagKind;
  };
  std::vector<TPlaced> placed;
  int32_t prev = -32000;  // right end of the previous syllable
  int32_t prevY = -32000;
  bool joined = false;
  int32_t extra = 0;  // rows a syllable at the line's end moved down; kept for the rest of the line
  for (EvPntr e = FirstTrackPointer; e; e = e->next) {
    if (e->TimeStamp >= FirstQNoteTime + TicksPerScreen) break;
    if (e->EventType == kTextEventType && e->TimeStamp >= FirstQNoteTime) {
      const bool tagged = IsTaggedText(e->Dur);
      const int32_t tagKind = tagged ? GetTextTagKind(e->Dur) : -1;
      if (tagged && (tagKind < 1 || tagKind > 2)) {
        if (e == LastTrackPointer) break;
        continue;
      }
      const char* raw = GetDisplayPoolText(e->Dur);
      const QString display = QString::fromUtf8(raw ? raw : "");
      QString t = display;
      // A line or paragraph break mark at the end is not drawn.
      if (!tagged && !NotationVars.EditableNotationMode && CanShowNotation() &&
          (t.endsWith(QLatin1Char('/')) || t.endsWith(QLatin1Char('\\'))))
        t.chop(1);
      // A syllable is centred on its letters: its "_" extenders trail to the
      // right (unless it starts with one).
      QString measured = t;
      if (!tagged && !t.startsWith(QLatin1Char('_'))) measured.remove(QLatin1Char('_'));
      const int32_t w = fm.horizontalAdvance(measured);
      int32_t level = NotationSet.LyricPosition;
      if (tagged && GetTextTagValue(e->Dur) >= -31999) level = GetTextTagValue(e->Dur);
      // The text's top: centred between the staves, shifted by its level.
      int32_t y = StaffTop[0] + StaffHeight + Round(gap / 2.0 - h / 2.0);
      if (tagged) y -= Round(h / 2.0);
      if (level != 0) {
        if (tagged) {
          y = level < 0 ? StaffTop[0] + Round(StaffHeight / 16.0 * (level + 32))
                        : StaffTop[1] + Round((level - 10) * StaffHeight / 16.0);
          y = y - h + std::max(0, h - a - 2);
        } else {
          y += Round((Round(gap / 2.0 - h / 2.0) + StaffHeight + a + 1) * level / 32.0);
        }
      }
      // Engraved lyrics stand at the grid peg of their time; without one they are not drawn.
      int32_t x = 0;
      if (tagged || !ShowsEngravedNotation) {
        x = tagged ? TicksToXPos(e->TimeStamp) : LyricXOfTime(e->TimeStamp);
      } else {
        const int clef = Printing && !FNIncludeTrebleClef() ? 1 : 0;
        const int32_t peg = TotalPegsOfTIme(e->TimeStamp, clef);
        if (peg == 0) {
          if (e == LastTrackPointer) break;
          continue;
        }
        x = GridArray[clef][peg];
      }
      if (x - SignatureWidth < staveWidth) {
        if (!t.isEmpty() && std::abs(y - prevY) >= h / 2) prev = -32000;  // a new row: no overlap chain
        // A syllable that would run into the one before is pushed right of
        // it; after a syllable ending in "-" it may touch it.
        x = std::max(x, prev + Round(w / 2.0) + (joined ? 0 : space));
        // One whose right half would pass the line's end goes a row lower, ending at the end.
        if (!tagged && x + Round(w / 2.0) - SignatureWidth > staveWidth) {
          extra += h;
          x = staveWidth - Round(w / 2.0);
        }
        const int32_t left = tagged ? x : x - Round(w / 2.0);
        if (!t.isEmpty()) placed.push_back({t, QRect(left, y + extra, fm.horizontalAdvance(t), h), w, tagged, tagKind});
        prev = x + Round(w / 2.0) - 1;
        prevY = y;
        joined = display.endsWith(QLatin1Char('-'));
      }
    }
    if (e == LastTrackPointer) break;
  }
  // The bar numbers and the texts hanging at them share the gap between the
  // staves with the texts. A staff text that would cover them stands in a row
  // just above them; lyrics that would, move as a whole row just below them.
  QRect band;
  for (const TDrawnText& d : Texts)
    if (d.Kind == 1 || d.Kind == 9 || d.Kind == 11 || d.Kind == 12) band = band.united(d.Box);
  // Touching counts: "1Sum" would read as one word.
  const auto covers = [&](const QRect& box) {
    for (const TDrawnText& d : Texts)
      if ((d.Kind == 1 || d.Kind == 9 || d.Kind == 11 || d.Kind == 12) && d.Box.adjusted(-2, 0, 2, 0).intersects(box))
        return true;
    return false;
  };
  int32_t lyricShift = 0;
  for (const TPlaced& p : placed)
    if (!p.Tagged && covers(p.Box)) lyricShift = std::max(lyricShift, band.bottom() + 1 - p.Box.top());
  for (TPlaced& p : placed) {
    if (p.Tagged && covers(p.Box)) p.Box.moveBottom(band.top() - 1);
    else if (!p.Tagged) p.Box.translate(0, lyricShift);
  }
  for (const TPlaced& p : placed) {
    const QRect& box = p.Box;
    dc->setPen(p.Tagged && (NotationVars.EditableNotationMode || !ShowsEngravedNotation) ? QColor(0, 0, 255) : QColor(Qt::black));
    dc->drawText(box.left(), box.top() + a, p.Text);
    if (p.TagKind == 2) {
      dc->setPen(QPen(Qt::black, 1));
      dc->setBrush(Qt::NoBrush);
      dc->drawRect(QRect(box.left() - 2, box.top() - 1, p.Width + 4, h + 1));
    }
    Texts.push_back({static_cast<uint8_t>(p.Tagged ? 4 : 3), p.Text.toStdString(), box});
  }
}

void StaffWinObj2::DrawSymbolGroups(QPainter* dc) {
  const double ss = StaffSpace;
  for (EvPntr e = FirstTrackPointer; e; e = e->next) {
    if (e->TimeStamp >= FirstQNoteTime + TicksPerScreen) break;
    TSymbolGroup g;
    // (A hairpin may start up to 3,840 ticks before the line and reach into it.)
    if (e->TimeStamp >= FirstQNoteTime - 3840 && IsControllerEvent(e, kSymbolGroupController) &&
        ReadSymbolGroup(e, LastTrackPointer, g) &&
        (e->TimeStamp >= FirstQNoteTime ||
         ((g.Type == nsCrescendo || g.Type == nsDecrescendo) &&
          e->TimeStamp + g.Data[1] * kSymbolLengthUnit + g.Data[2] >= FirstQNoteTime))) {
      const uint8_t type = static_cast<uint8_t>(g.Type);
      const int clef = g.Data[0] ? 1 : 0;
      // A printout of one clef shows the symbols of its own staff only.
      if (type != nsSectionLetter && type != nsChordHeightAdjustment && Printing &&
          (clef == 0 ? !FNIncludeTrebleClef() : OneClef() && !FNIncludeBassClef())) {
        if (e == LastTrackPointer) break;
        continue;
      }
      const int32_t x = TicksToXPos(e->TimeStamp);
      // The note the symbol belongs to: the drawn head nearest its time on its staff.
      const NoteRec* at = nullptr;
      for (int32_t i = 1; i <= NumberOfNotes; ++i) {
        const NoteRec& n = NoteArray[i];
        if (n.NoteIsTreble != (clef == 0)) continue;
        if (!at || std::abs(n.GridTime - e->TimeStamp) < std::abs(at->GridTime - e->TimeStamp) ||
            (n.GridTime == at->GridTime && n.YPosition < at->YPosition))
          at = &n;
      }
      const int32_t top = StaffTop[clef];
      const int32_t bottom = top + StaffHeight;
      if (type >= nsStaccato && type <= nsMarcatoAccent) {
        static const uint16_t kCodes[] = {kGlyphStaccato, kGlyphStaccatissimo, '>', '-', '^'};
        const uint16_t code = kCodes[type - nsStaccato];
        // The note the symbol belongs to: one of its staff at its time (in
        // whichever order the two were stored), else one at most 120 ticks
        // before it; without one it stands at its own time over the staff.
        bool atNote = false;
        for (int32_t i = 1; i <= NumberOfNotes && !atNote; ++i)
          atNote = NoteArray[i].NoteIsTreble == (clef == 0) && NoteArray[i].SeqPtr &&
                   NoteArray[i].SeqPtr->TimeStamp == e->TimeStamp;
        const int32_t t = atNote ? e->TimeStamp : PossiblyAdjustedEventTime(e, clef, static_cast<uint8_t>(type + 1));
        at = nullptr;
        for (int32_t i = 1; i <= NumberOfNotes; ++i) {
          const NoteRec& n = NoteArray[i];
          if (n.NoteIsTreble != (clef == 0) || !n.SeqPtr || n.SeqPtr->TimeStamp != t) continue;
          if (!at || n.YPosition < at->YPosition) at = &n;
        }
        const int32_t hx = at ? at->XPosition : TicksToXPos(t) + HalfofNoteWidth;
        // Above the note, over its stem when the stem points up, and never
        // lower than just over the staff; centred on the head.
        int32_t noteTop = top;
        if (at) {
          const uint8_t head = at->NoteHeadType;
          const int8_t stem = NoteStemDir[at - NoteArray];
          const bool stemUp = stem > 0 || (stem == 0 && (head == 'h' || head == 'q' || head == 'e' || head == 'x' ||
                                                         head == 'r' || head == 0xC7 || head == 0x8D));
          noteTop = at->YPosition - (stemUp ? Round(0.85 * StaffHeight) : 0);
        }
        const int32_t h = HalfofNoteWidth;
        const int32_t inkBottom = std::min(noteTop - h, top - h);
        const QRectF b = Music->CodeBox(code);
        const double gx = hx - b.left() * ss - b.width() * ss / 2;
        const double gy = inkBottom - b.bottom() * ss;
        dc->setPen(Qt::black);
        Music->DrawCode(*dc, code, gx, gy, ss);
        Symbols.push_back({type, QRect(Round(gx + b.left() * ss), Round(gy + b.top() * ss), Round(b.width() * ss) + 1,
                                       Round(b.height() * ss) + 1)});
      } else if (type == nsCrescendo || type == nsDecrescendo) {
        const int32_t len = g.Data[1] * kSymbolLengthUnit + g.Data[2];
        // From the peg of its start (the line's start when it began before it)
        // to the peg before the one nearest its end (the line's end when it
        // runs on past it).
        const auto adjusted = [&](int32_t peg) { return GridArrayAdjustedPeg[clef][peg] ? GridArrayAdjustedPeg[clef][peg] : peg; };
        const int32_t p0 = NearestPegToTime(e->TimeStamp, clef);
        if (p0 == 0) {
          if (e == LastTrackPointer) break;
          continue;
        }
        const int32_t startPeg = adjusted(p0);
        const int32_t x = e->TimeStamp < FirstQNoteTime ? SignatureWidth : GridArray[clef][startPeg];
        const int32_t q = adjusted(std::max(NearestPegToTime(e->TimeStamp + len, clef) - 1, startPeg));
        const int32_t x2 = e->TimeStamp + len < FirstQNoteTime + TicksPerScreen && q != 0 ? GridArray[clef][q] : NoteWindowWidth - 2;
        // Below the staff and below the notes it spans (down stems included).
        const int32_t h = HalfofNoteWidth;
        int32_t lowest = bottom;
        for (int32_t i = 1; i <= NumberOfNotes; ++i) {
          const NoteRec& n = NoteArray[i];
          if (n.NoteIsTreble != (clef == 0) || n.GridTime < e->TimeStamp || n.GridTime >= e->TimeStamp + len) continue;
          lowest = std::max(lowest, n.YPosition + (NoteStemDir[i] < 0 ? Round(0.85 * StaffHeight) : 0));
        }
        const int32_t y0 = lowest + h;
        const int32_t yc = y0 + 2 * h;
        const int32_t open = 2 * h;
        QPainterPath p;
        if (type == nsCrescendo) {
          p.moveTo(x2, yc - open);
          p.lineTo(x, yc);
          p.lineTo(x2, yc + open);
        } else {
          p.moveTo(x, yc - open);
          p.lineTo(x2, yc);
          p.lineTo(x, yc + open);
        }
        dc->strokePath(p, QPen(Qt::black, TiePenWidth));
        Symbols.push_back({type, QRect(x, yc - open, x2 - x + 1, 2 * open + 1)});
      } else if (type == nsSectionLetter && g.Data[1] >= 1 && g.Data[1] <= 26) {
        // A boxed letter at its time, at the height it was put at.
        const int32_t capH = QFontMetrics(KVTextUtilityFont).boundingRect(QLatin1Char('A')).height();
        const int32_t top = CalcYposOfLyricY(g.Data[0] - 64, capH);
        const int32_t pad = std::max(2, Round(NoteDistance / 2));
        Symbols.push_back({type, DrawBoxedLetter(dc, g.Data[1], x, top - pad)});
      }
    }
    if (e == LastTrackPointer) break;
  }
}

QRect StaffWinObj2::BoxedLetterSize(uint8_t letter) const {
  const QFontMetrics fm(KVTextUtilityFont);
  const int32_t capH = fm.boundingRect(QLatin1Char('A')).height();
  const int32_t pad = std::max(2, Round(NoteDistance / 2));
  return QRect(0, 0, fm.horizontalAdvance(QChar('A' + letter - 1)) + 2 * pad, capH + 2 * pad);
}

QRect StaffWinObj2::DrawBoxedLetter(QPainter* dc, uint8_t letter, int32_t left, int32_t top) {
  const QString text(QChar('A' + letter - 1));
  const int32_t pad = std::max(2, Round(NoteDistance / 2));
  const QRect box = BoxedLetterSize(letter).translated(left, top);
  dc->setFont(KVTextUtilityFont);
  dc->setPen(QPen(Qt::black, StemPenWidth));
  dc->setBrush(Qt::NoBrush);
  dc->drawRect(box);
  dc->drawText(left + pad, box.top() + pad + QFontMetrics(KVTextUtilityFont).boundingRect(QLatin1Char('A')).height(), text);
  Texts.push_back({5, text.toStdString(), box});
  return box;
}

void StaffWinObj2::PossiblyDrawBarSectionLetter(QPainter* dc, int32_t bar) {
  // A bar's own section letter (set on the chord sheet) stands boxed on the
  // upper staff's top line, centred on the bar's start.
  const uint8_t letter = GetBarSectionLetter(bar);
  if (!dc || letter < 1 || letter > 26) return;
  const int32_t start = MeasureToTick(bar);
  if (start < FirstQNoteTime || start >= FirstQNoteTime + TicksPerScreen) return;
  const QRect size = BoxedLetterSize(letter);
  DrawBoxedLetter(dc, letter, TicksToXPos(start) - size.width() / 2, StaffTop[SectionLetterStaff] - size.height());
}

}  // namespace vx
