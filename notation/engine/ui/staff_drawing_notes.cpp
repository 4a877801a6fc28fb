#include "notation/engine/ui/staff_drawing.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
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
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/song_chords.h"
#include "song/text_pool.h"

// Note heads, stems, accidentals, ledger lines and dots; tablature numbers;
// rests and slash bars; chords of a note group and the micro-beat groups.

namespace vx {

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// The head glyph of a note value (stem up form).
uint16_t HeadCodeOfValue(int32_t v) {
  switch (v) {
    case nvWhole: return 'w';
    case nvHalf: return 'h';
    case nvQuarter: return 'q';
    case nvEighth: return 'e';
    case nvSixteenth: return 'x';
    case nvThirtySecond: return 'r';
    case nvSixtyFourth: return 0xC7;
    case nvHundredTwentyEighth: return 0x8D;
    case 100: return kGlyphNoteHead;
    case 101: return kGlyphHollowHead;
    default: return 'q';
  }
}

uint16_t StemDownForm(uint16_t c) {
  switch (c) {
    case 'h': case 'q': case 'e': case 'x': case 'r': return static_cast<uint16_t>(c - 'a' + 'A');
    case 0xC7: return 0xF0;
    case 0x8D: return 0x82;
    case 0xAA: return 0xEE;
    default: return c;
  }
}

}  // namespace

int32_t StaffWinObj2::StepY(int step, bool treble) const {
  const int local = treble ? step : step + 12;
  return StaffTop[treble ? 0 : 1] + StaffHeight - Trunc(local * NoteDistance);
}

int32_t StaffWinObj2::NoteNumToYPos(uint8_t noteNum, const EvRec* theEvent) const {
  const int s = StaffPositionOfNote(noteNum, CurrentChordSymbol, theEvent, CurrentKeySig());
  int32_t split = FnBassTrebleClefSplitAt();
  if (CanShowNotation()) {
    if (Printing && OneClef()) split = FNIncludeTrebleClef() ? std::max(split, 36) : std::min(84, split);
    if (HandSplitting && theEvent) {
      const int ch = theEvent->EventType & 0x0F;
      if (ch == 8) split = std::max<int32_t>(noteNum, 48);
      else if (ch == 7) split = std::min<int32_t>(72, noteNum + 1);
    }
    return noteNum >= split ? StepY(s, true) : StepY(s, false);
  }
  return StepY(s, s >= -2);
}

int32_t StaffWinObj2::NoteColorIndex(uint8_t noteNum, const EvRec* e) const {
  if (!IsPlayableNote(e)) return 0;
  switch (NoteColorsMode) {
    case 1: return noteNum % 12;
    case 2: return (noteNum + 24 - RootPitchClasses[KeyTonicRoot(SongKeySig)]) % 12;
    case 3: return (noteNum + 24 - RootPitchClasses[ChordRoot(CurrentChordSymbol)]) % 12;
    default: return 0;
  }
}

std::string StaffWinObj2::NoteLabel(uint8_t noteNum, const EvRec* e) const {
  static const char* const kDegrees[12] = {"1", "2b", "2", "3b", "3", "4", "4#", "5", "6b", "6", "7b", "7"};
  if (!IsPlayableNote(e)) return {};
  const auto mod12 = [](int32_t v) { return ((v % 12) + 12) % 12; };
  switch (NoteNamesMode) {
    case 1: {
      const int32_t shift = mod12(NotationSet.NotationTranspose + 60);
      return ChordRootText(SpelledNoteName(std::min(127, noteNum + shift), CurrentChordSymbol, e, CurrentKeySig()));
    }
    case 2: return kDegrees[mod12(noteNum + 24 - RootPitchClasses[KeyTonicRoot(SongKeySig)])];
    case 3: return kDegrees[mod12(NotationSet.NotationTranspose + 84 + noteNum - RootPitchClasses[ChordRoot(CurrentChordSymbol)])];
    case 4: return std::to_string((e->EventType & 0x0F) + 1);
    default: return {};
  }
}

int32_t StaffWinObj2::DrawNote(QPainter* dc, uint8_t noteNum, uint8_t noteType, int32_t xPos, uint8_t color,
                               int16_t fsnValue, int8_t noteOffset, uint8_t numDots, bool adjustXPos, bool noteIsTreble,
                               int8_t stemDirection, int32_t accidentalOffset, bool graceNote, EvPntr notePtr,
                               int32_t aGridXPos) {
  if (!Music) return 0;
  uint16_t code = graceNote ? 0xAA : HeadCodeOfValue(noteType);
  const double ss = StaffSpace;
  if (adjustXPos) xPos -= Round(Music->CodeWidth(code) * ss / 2);
  const int32_t xOrig = xPos;
  const bool noteIsBend = notePtr && notePtr != LastTrackPointer && NoteTypeOf(notePtr, LastTrackPointer) == kNoteTypeGuitarBend;
  LastTabStringY = -30000;
  if (CanShowNotation() && FNShowTablature() && !DrawingTiedNote && !RedrawingNote && notePtr)
    DrawATabNote(dc, xPos, static_cast<uint8_t>((notePtr->EventType & 0x0F) + 1), noteNum, noteIsBend);
  RecentStemDirection = stemDirection;
  if (noteType != nvWhole && stemDirection == 0) RecentStemDirection = 1;
  // The staff roll puts C4 and above on the treble staff.
  const bool treble = CanShowNotation() ? noteIsTreble : noteOffset >= -2;
  const int local = treble ? noteOffset : noteOffset + 12;
  const int32_t y = StepY(noteOffset, treble);
  const bool stemDown = (noteType != nvWhole || graceNote) &&
                        ((local >= 4 && stemDirection == 0) || stemDirection == -1);
  if (stemDown && noteType < 100) {
    code = StemDownForm(code);
    RecentStemDirection = -1;
  }
  if (noteType == nvWhole) RecentStemDirection = stemDirection == 0 ? 0 : stemDirection;

  // Colour: the pitch colour in a colour mode; a lit note is red without one,
  // and with one it is marked by an inverted box instead of being drawn again.
  // The highlight is the caller's flag, never a colour index that happens to be 1.
  const bool colourMode = NoteColorsMode != 0;
  const bool nameMode = NoteNamesMode != 0;
  const bool litBox = color == 1 && colourMode;
  QColor colour(0, 0, 0);
  if (color == 0) {
    if (colourMode) colour = QColor(NoteColorPalette[NoteColorIndex(noteNum, notePtr)]);
  } else if (color == 1) {
    colour = colourMode ? QColor(NoteColorPalette[NoteColorIndex(noteNum, notePtr)]) : QColor(255, 0, 0);
  } else if (colourMode && color <= 11) {
    colour = QColor(NoteColorPalette[color]);
  }
  if (color != 1 && notePtr && notePtr != LastTrackPointer) {
    const uint8_t kind = NoteTypeOf(notePtr, LastTrackPointer);
    if (noteIsBend || (NotationVars.EditableNotationMode && kind == kNoteTypeGrace)) colour = QColor(0, 0, 255);
  }
  // Ledger lines above and below the staff, in black; with names shown, one a
  // chord note has already drawn is left alone (it would cross the label).
  if (dc) dc->setPen(Qt::black);
  if (dc && !litBox) {
    const int32_t bottom = StaffTop[treble ? 0 : 1] + StaffHeight;
    const auto drawnBefore = [&](int32_t ly) {
      if (!nameMode) return false;
      for (int32_t i = NumberOfNotes; i >= std::max(NumberOfNotes - 10, 1); --i)
        if (NoteArray[i].XPosition == xPos + HalfofNoteWidth && NoteArray[i].YPosition == ly) return true;
      return false;
    };
    for (int s = 10; s <= local; s += 2) {
      const int32_t ly = bottom - Trunc(s * NoteDistance);
      if (!drawnBefore(ly)) Music->DrawCode(*dc, '_', xPos - LedgerOffset, ly, ss);
    }
    for (int s = -2; s >= local; s -= 2) {
      const int32_t ly = bottom + Trunc(-s * NoteDistance);
      if (!drawnBefore(ly)) Music->DrawCode(*dc, '_', xPos - LedgerOffset, ly, ss);
    }
  }

  if (dc) dc->setPen(colour);

  // Accidental: shown by the engraver's decision and the key.
  const int32_t key = CurrentKeySig();
  const int acc = AccidentalOfNote(noteNum, CurrentChordSymbol, notePtr, key);
  bool show;
  uint16_t accCode;
  if (acc != 0) {
    const bool inKey = acc == KeySigAccidentalOfNote(noteNum, key) && GetForcedAccidental(notePtr) != faNatural;
    show = (inKey && fsnValue >= 2) || (!inKey && fsnValue != -2);
    accCode = acc > 0 ? (graceNote ? 'I' : '#') : (graceNote ? 'i' : 'b');
  } else {
    const bool u = NoteUnalteredByKeySig(noteNum, key) != 0;
    show = (u && fsnValue >= 2) || (!u && fsnValue != -2);
    accCode = graceNote ? 0xEA : 'n';
  }
  const int32_t accW = Round(Music->CodeWidth(accCode) * ss);
  if (show) {
    if (accidentalOffset == 0) {
      bool collides = false;
      if (aGridXPos != -1000000)
        for (int32_t i = NumberOfNotes; i >= std::max(NumberOfNotes - 10, 1); --i)
          if (NoteArray[i].GridXPos != aGridXPos && std::abs(NoteArray[i].XPosition - (xPos + HalfofNoteWidth)) <= 3 * HalfofNoteWidth)
            collides = true;
      // Beside another note, and always in the staff roll, the sign touches the head.
      if (fsnValue == 3) accidentalOffset = Trunc(accW / 2.0);
      else if (collides || !CanShowNotation()) accidentalOffset = 1;
      else accidentalOffset = std::max(1, Trunc(accW / 3.0));
    }
    if (dc) Music->DrawCode(*dc, accCode, xPos - accidentalOffset - accW, y, ss);
    if (dc && fsnValue == 3 && !litBox) {
      const int32_t x0 = xPos - accidentalOffset - accW;
      QPen pen(colour, StemPenWidth);
      dc->setPen(pen);
      const QRectF left(x0 - Round(accW * 0.5), y - Round(NoteDistance * 3), accW, Round(NoteDistance * 5.5));
      const QRectF right(x0 + Round(accW * 0.25), left.top(), accW, left.height());
      dc->drawArc(left, 90 * 16, 180 * 16);
      dc->drawArc(right, -90 * 16, 180 * 16);
      dc->setPen(colour);
    }
  }

  // Dots in the space above a line note.
  if (dc && numDots && !litBox) {
    const int32_t w = Round(Music->CodeWidth('q') * ss);
    const int32_t step = Trunc(w * 0.75);
    const int32_t dy = (local % 2 == 0) ? -Round(NoteDistance) : 0;
    for (int i = 1; i <= numDots; ++i) Music->DrawCode(*dc, '.', xPos + w + 2 + (i - 1) * step, y + dy, ss);
  }
  const bool hollow = noteType == nvWhole || noteType == nvHalf || noteType == 101;
  const int32_t xC = xOrig + HalfofNoteWidth;
  const int32_t y3 = y - 1;
  if (dc && !litBox) {
    // A hollow head is cleared inside for its label.
    if (nameMode && hollow) {
      const int32_t half = Round(HalfofNoteWidth * 0.75);
      const int32_t thick = std::max(1, Round(DurLineThickNess * 1.28));
      for (int d = -1; d <= 1; ++d) dc->fillRect(QRect(xC - half, y3 + d - thick / 2, 2 * half + 1, thick), Qt::white);
    }
    Music->DrawCode(*dc, code, xPos, y, ss);
    // A bent note: a "B" over the head and the head in parentheses.
    if (noteIsBend) {
      const auto mark = [&](const QFont& f, const QString& t, int32_t x, int32_t top) {
        const QFontMetrics fm(f);
        dc->setFont(f);
        dc->drawText(x, top + fm.ascent(), t);
        if (!RedrawingNote) Texts.push_back({16, t.toStdString(), QRect(x, top, fm.horizontalAdvance(t), fm.height())});
      };
      const int32_t hB = QFontMetrics(TabFont).height();
      mark(TabFont, QStringLiteral("B"), xOrig, y - Round(hB * 1.3));
      const int32_t hC = QFontMetrics(LyricFont).height();
      const int32_t top = y - Round(hC * 0.5);
      mark(LyricFont, QStringLiteral("("), xPos - Round(NoteCharWidth / 2.0), top);
      mark(LyricFont, QStringLiteral(")"), xOrig + Round(NoteCharWidth * 1.3), top);
    }
    // The label inside the head, without an accidental the sign already shows.
    std::string label = nameMode ? NoteLabel(noteNum, notePtr) : std::string();
    if (show && label.size() > 1 && (label.back() == '#' || label.back() == 'b') &&
        label.back() == (accCode == '#' || accCode == 'I' ? '#' : accCode == 'b' || accCode == 'i' ? 'b' : 0))
      label.pop_back();
    if (!label.empty()) {
      const QFont& f = label.size() > 1 ? NoteNameFont[1] : (hollow ? NoteNameFont[2] : NoteNameFont[0]);
      const QFontMetrics fm(f);
      const QString t = QString::fromStdString(label);
      const bool yellowHead = colour == QColor(NoteColorPalette[7]);
      const bool dark = hollow || (PrintVal != 1 && yellowHead);
      dc->setFont(f);
      dc->setPen(dark ? Qt::black : Qt::white);
      int32_t lx = xC - Round(fm.horizontalAdvance(t) / 2.0);
      if (noteType == nvWhole) lx += Round(HalfofNoteWidth / 3.0);
      const int32_t ly = y3 - Round(fm.height() / 2.0);
      dc->drawText(lx, ly + fm.ascent(), t);
      if (!RedrawingNote) Texts.push_back({6, label, QRect(lx, ly, fm.horizontalAdvance(t), fm.height())});
    }
  }
  if (dc) dc->setPen(Qt::black);
  if (dc && litBox) {
    // A lit note in a colour mode: its box inverted.
    const int32_t r = Round(HalfofNoteWidth * 1.3);
    dc->save();
    dc->setCompositionMode(QPainter::RasterOp_NotDestination);
    dc->fillRect(QRect(QPoint(xC - r, y3 - r), QPoint(xC + r, y3 + r)), Qt::black);
    dc->restore();
  }

  // The note as drawn, for ties, slurs, symbols and the window's hit tests.
  if (!RedrawingNote && NumberOfNotes < kNoteArraySize) {
    NoteRec& n = NoteArray[++NumberOfNotes];
    n = NoteRec{};
    n.XPosition = xOrig + HalfofNoteWidth;
    n.YPosition = y;
    n.NoteNumber = noteNum;
    n.TrNum = TrackNumber;
    n.Vel = notePtr ? notePtr->ByteC : 0;
    n.SeqPtr = notePtr;
    n.Status = color;
    n.StaffPosition = noteOffset;
    n.FSNValue = show ? (fsnValue == 3 ? 3 : 2) : fsnValue;
    n.NoteHeadType = static_cast<uint8_t>(code & 0xFF);
    n.NoteIsTreble = treble;
    n.GridXPos = aGridXPos;
    n.GridTime = notePtr ? notePtr->TimeStamp : 0;
    n.NumDots = numDots;
    // The y of its number on the tablature staff (-30,000 when none is drawn).
    n.TabYPos = LastTabStringY;
  }
  return litBox ? 0 : y;
}

int32_t StaffWinObj2::TabStringY(int32_t string) const {
  const int32_t strings = NumGtrStrings();
  const int k = FnTabClef();
  // A one-string tablature has its line at the top.
  if (strings <= 1) return StaffTop[k];
  return StaffTop[k] + Round((string - 1) * (StaffHeight * TabHeightRatio() / (strings - 1)));
}

std::string StaffWinObj2::DrawATabNote(QPainter* dc, int32_t xPos, uint8_t stringChannel, int32_t note, bool noteIsBend) {
  int32_t fret = 0, string = 0;
  if (!TabFretOfNote(note, stringChannel, GuitarPosition, fret, string)) return {};
  std::string text = std::to_string(fret);
  text += '\0';
  text += " " + std::to_string(string);
  if (!dc) return text;
  dc->save();
  dc->setFont(TabFont);
  const QFontMetrics fm(TabFont);
  const int32_t h = fm.height();
  const QString digits = QString::number(fret);
  const int32_t c = fm.horizontalAdvance(digits.left(1));
  const int32_t y = TabStringY(string);
  const int32_t top = y - Round(h / 2.0);
  // The digits stand on the string line, which is cleared behind them.
  const QRect box(xPos, top, fm.horizontalAdvance(digits), h);
  dc->fillRect(box.adjusted(0, h / 4, 0, -h / 4), Qt::white);
  dc->setPen(Qt::black);
  if (noteIsBend) dc->drawText(xPos - Round(c / 2.0), top + fm.ascent(), QStringLiteral("("));
  dc->drawText(xPos, top + fm.ascent(), digits);
  LastTabStringY = y;
  if (noteIsBend) {
    dc->drawText(xPos + Round(digits.size() * c), top + fm.ascent(), QStringLiteral(")"));
    const int32_t above = string > 1 ? TabStringY(string - 1) : y - Round(StaffHeight * TabHeightRatio() / std::max(1, NumGtrStrings() - 1));
    dc->drawText(xPos, above - Round(h / 2.0) + fm.ascent(), QStringLiteral("B"));
  }
  dc->restore();
  if (!RedrawingNote) Texts.push_back({8, digits.toStdString(), box});
  return text;
}

uint16_t StaffWinObj2::RestCode(int32_t restType) const {
  switch (restType) {
    case nvWhole: return 0xB8;
    case nvHalf: return kGlyphHalfRest;
    case nvQuarter: return 0xCF;
    case nvEighth: return 0xE5;
    case nvSixteenth: return 0xC6;
    case nvThirtySecond: return 0xA9;
    case nvSixtyFourth: return 0xF5;
    case nvHundredTwentyEighth: return 0xE6;
    default: return 0;
  }
}

void StaffWinObj2::DrawRest(QPainter* dc, int staff, int32_t restType, int32_t xPos, bool adjustXPos, uint8_t numDots,
                            bool isHardRest) {
  // A rest value without a glyph draws nothing but its dots.
  const uint16_t code = RestCode(restType);
  if (!Music || !dc) return;
  const double ss = StaffSpace;
  int32_t x = xPos;
  if (adjustXPos && code) x -= Round(Music->CodeWidth(code) * ss / 2);
  const int32_t mid = StaffTop[staff - 1] + StaffHeight / 2;
  dc->setPen(isHardRest ? QColor(0, 0, 255) : QColor(0, 0, 0));
  const int32_t w = Round(Music->CodeWidth('q') * ss);
  for (int i = 1; i <= numDots; ++i) Music->DrawCode(*dc, '.', x + (w + 2) * i, mid - Round(NoteDistance), ss);
  if (!DrawSlashBar(dc, staff, restType) && code) Music->DrawCode(*dc, code, x, mid, ss);
  dc->setPen(Qt::black);
}

bool StaffWinObj2::DrawSlashBar(QPainter* dc, int staff, int32_t restType) {
  if (!SlashRests || !dc) return false;
  const int32_t numerator = std::max<int32_t>(BarBeats_, 1);
  if (!(restType == nvWhole || (restType == nvHalf && numerator == 2))) return false;
  // The upper staff, or the lower one when the upper one is not notes.
  const int slashStaff = !FNIncludeTrebleClef() || ClefIsTablature(0) ? 2 : 1;
  if (staff != slashStaff) return false;
  if (CurrentMeasure + MainOptions.GetSmallInt(MainOpt::BarNumberOffset) - 1 < 0) return false;
  // The bar's note area (the spacing keeps a bar at its tick width).
  const int32_t x0 = BarX_;
  const int32_t bw = BarW_;
  if (x0 + bw <= SignatureWidth) return false;
  dc->setFont(StaffSlashFont);
  const QFontMetrics fm(StaffSlashFont);
  const int32_t s = fm.horizontalAdvance(QLatin1Char('/'));
  const int32_t h = fm.height();
  const int32_t step = bw / numerator;
  dc->setPen(Qt::black);
  for (int32_t i = 1; i <= numerator; ++i) {
    const int32_t sx = step * i + x0 - Round(step / 2.0) - s / 2;
    const int32_t sy = Round(StaffHeight / 2.0) + StaffTop[staff - 1] - Round(h / 2.0);
    dc->drawText(sx, sy + fm.ascent(), QStringLiteral("/"));
    Texts.push_back({7, "/", QRect(sx, sy, s, h)});
  }
  return true;
}

int16_t StaffWinObj2::FsnOfNote(int note, EvPntr e, int step) {
  // -2 when the bar already shows this accidental on this step, 2 when another
  // one is in force in the bar; in a later bar of the line a courtesy sign (3,
  // in parentheses) where an earlier bar of the line showed another one: a
  // natural after a sharp or flat, or the key's own sharp or flat after a natural.
  if (step < kFlatSharpLow || step > kFlatSharpHigh) return 0;
  const int32_t key = CurrentKeySig();
  const int a0 = AccidentalOfNote(note, CurrentChordSymbol, e, key);
  const int8_t a = static_cast<int8_t>(a0 == 0 ? 2 : a0);
  int8_t& inForce = FlatSharpAt(step);
  int8_t& inLine = lineFlatSharp_[Notation && !Notation->IsTreble ? 1 : 0][step - kFlatSharpLow];
  int16_t fsn = 0;
  if (inForce == a) fsn = -2;
  else if (inForce != 0) fsn = 2;
  else if (inLine != 0 && inLine != a) {
    if (a == 2 && (inLine == 1 || inLine == -1) && NoteUnalteredByKeySig(note, key) == 1) fsn = 3;
    else if (a != 2 && inLine == 2 && a0 == KeySigAccidentalOfNote(note, key)) fsn = 3;
  }
  inForce = a;
  inLine = a;
  return fsn;
}

void StaffWinObj2::DrawChordItem(TDrawItem& it, int8_t stemDir, int32_t stemEndY, bool underBeam) {
  const bool treble = Notation->IsTreble;
  const int32_t ss = Round(StaffSpace);
  // Steps of the chord, low to high.
  std::vector<std::pair<int, EvPntr>>& notes = it.Notes;
  std::vector<int> steps;
  for (auto& [k, e] : notes) steps.push_back(StaffPositionOfNote(k, CurrentChordSymbol, e, CurrentKeySig()));
  const bool hollow = it.Value == nvWhole || it.Value == nvHalf;
  const bool single = notes.size() == 1 && !underBeam;
  int prevStep = -1000;
  bool prevShifted = false;
  int32_t lowY = 0, highY = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    const int step = steps[i];
    // A second: the upper head of the pair goes to the other side of the stem.
    bool shifted = false;
    if (step - prevStep == 1 && !prevShifted) shifted = true;
    int32_t x = it.X;
    if (shifted) x += stemDir > 0 ? NoteCharWidth - StemPenWidth : -(NoteCharWidth - StemPenWidth);
    const uint8_t type = single ? static_cast<uint8_t>(it.Value) : (hollow ? (it.Value == nvWhole ? nvWhole : 101) : 100);
    // A note tied from the one before shows no accidental again (also over a bar line).
    const int16_t fsn = it.Tied ? int16_t{-2} : FsnOfNote(notes[i].first, notes[i].second, step);
    DrawingTiedNote = it.Tied;
    const int32_t y = DrawNote(dc_, static_cast<uint8_t>(notes[i].first), it.Grace ? static_cast<uint8_t>(nvQuarter) : type, x, 0,
                               fsn, static_cast<int8_t>(step), it.Dots, false, treble, single ? stemDir : 0, 0,
                               it.Grace, notes[i].second, it.X);
    DrawingTiedNote = false;
    groupTopY_ = std::min(groupTopY_, y - Round(NoteDistance));
    if (it.Grace) {
      // A grace head carries its own small stem and stands outside any beam.
      groupTopY_ = std::min(groupTopY_, y - Round(kStemLengthSpaces * StaffSpace * 0.7));
      NoteArray[NumberOfNotes].NoteHeadType = 255;
      NoteArray[NumberOfNotes].GridTime = it.Time;
      prevStep = step;
      continue;
    }
    NoteArray[NumberOfNotes].TiedToPrevious = it.Tied;
    NoteArray[NumberOfNotes].GridTime = it.Time;
    NoteArray[NumberOfNotes].NumBeams = static_cast<uint8_t>(BeamsOfValue(it.Value));
    // A note left to its step keeps the direction it was drawn with.
    NoteStemDir[NumberOfNotes] = static_cast<int8_t>(it.Value == nvWhole ? 0 : single && stemDir == 0 ? RecentStemDirection : stemDir);
    if (i == 0) lowY = y;
    highY = y;
    // Tie from the same note drawn earlier (in this line).
    if (it.Tied) {
      // (At the line's start it comes from the signature.)
      int32_t fromX = SignatureWidth - Round(HalfofNoteWidth * 1.4);
      for (int32_t j = NumberOfNotes - 1; j >= 1; --j)
        if (NoteArray[j].NoteNumber == notes[i].first && NoteArray[j].NoteIsTreble == treble && NoteArray[j].XPosition < x) {
          fromX = NoteArray[j].XPosition;
          break;
        }
      DrawTie(fromX, x + HalfofNoteWidth, y, stemDir < 0);
    }
    prevStep = step;
    prevShifted = shifted;
  }
  if (single) groupTopY_ = std::min(groupTopY_, stemDir > 0 || (stemDir == 0 && RecentStemDirection > 0)
                                                     ? highY - Round(kStemLengthSpaces * ss) : highY - Round(NoteDistance));
  if (single || it.Value == nvWhole || it.Grace) return;
  // One stem for the chord: from the far head past the near one.
  const int32_t stemX = stemDir > 0 ? it.X + NoteCharWidth - StemPenWidth : it.X;
  int32_t y1, y2;
  if (stemDir > 0) {
    y1 = lowY;
    y2 = underBeam ? stemEndY : highY - Round(kStemLengthSpaces * ss);
  } else {
    y1 = highY;
    y2 = underBeam ? stemEndY : lowY + Round(kStemLengthSpaces * ss);
  }
  dc_->fillRect(QRect(stemX, std::min(y1, y2), StemPenWidth, std::abs(y2 - y1)), Qt::black);
  groupTopY_ = std::min({groupTopY_, y1, y2});
  const int beams = BeamsOfValue(it.Value);
  if (!underBeam && beams > 0) {
    static const char* const kUp[] = {"", "flags.u3", "flags.u4", "flags.u5", "flags.u6", "flags.u7"};
    static const char* const kDown[] = {"", "flags.d3", "flags.d4", "flags.d5", "flags.d6", "flags.d7"};
    Music->DrawGlyph(*dc_, stemDir > 0 ? kUp[beams] : kDown[beams], stemX, y2, StaffSpace);
  }
}

void StaffWinObj2::CaptureXmlItems(const std::vector<TDrawItem>& items, uint8_t tuplet) {
  const bool treble = Notation->IsTreble;
  // Only the staves the printout shows.
  if (Printing && OneClef() && (treble ? !FNIncludeTrebleClef() : !FNIncludeBassClef())) return;
  const auto inLine = [this](const TDrawItem& it) { return it.Time >= XmlCaptureFrom && it.Time < XmlCaptureTo; };
  size_t firstNote = items.size(), lastNote = items.size();
  for (size_t k = 0; k < items.size(); ++k)
    if (items[k].Value < nvRest) {
      if (firstNote == items.size()) firstNote = k;
      lastNote = k;
    }
  size_t i = 0;
  while (i < items.size()) {
    const TDrawItem& it = items[i];
    if (it.Value >= nvRest) {
      if (inLine(it)) AddXmlRest(TrackNumber, treble, it.Time, tuplet, it.Dots, it.Value - nvRest);
      ++i;
      continue;
    }
    // The same beamed runs the drawing makes (a rest inside one keeps its place).
    const size_t j = BeamRunEnd(items, i);
    const bool beamRun = j > i;
    const auto inBeam = [&](size_t k) { return items[k].Value < nvRest && !items[k].Hidden && !items[k].Grace; };
    for (size_t k = i; k <= j; ++k) {
      const TDrawItem& n = items[k];
      if (!inLine(n)) continue;
      if (n.Value >= nvRest) {
        AddXmlRest(TrackNumber, treble, n.Time, tuplet, n.Dots, n.Value - nvRest);
        continue;
      }
      NoteRec r;
      std::memset(static_cast<void*>(&r), 0, sizeof r);
      r.GridTime = n.Time;
      r.NoteIsTreble = treble;
      r.TrNum = TrackNumber;
      r.TiedToPrevious = n.Tied;
      r.NumDots = n.Dots;
      r.TopNumber = tuplet;
      if (tuplet && firstNote != lastNote) r.TupletStartEnd = k == firstNote ? 1 : k == lastNote ? 2 : 0;
      if (beamRun && inBeam(k)) {
        // Beam levels: 1 begin, 2 continue, 3 end, 4 forward and 5 backward hook.
        const int beams = std::min(BeamsOfValue(n.Value), 5);
        r.NumBeams = static_cast<uint8_t>(beams);
        r.GroupStartContinueEnd[0] = k == i ? 1 : k == j ? 3 : 2;
        for (int level = 1; level < beams; ++level) {
          const bool left = k > i && inBeam(k - 1) && BeamsOfValue(items[k - 1].Value) > level;
          const bool right = k < j && inBeam(k + 1) && BeamsOfValue(items[k + 1].Value) > level;
          r.GroupStartContinueEnd[level] = left && right ? 2 : right ? 1 : left ? 3 : (k == i ? 4 : 5);
        }
      }
      for (const auto& [number, e] : n.Notes) {
        if (!e) continue;
        r.SeqPtr = e;
        r.NoteNumber = e->ByteB;
        r.Vel = e->ByteC;
        r.Status = e->EventType;
        // The string and fret the tablature shows (the string channel, the hand position).
        r.TabString = 0;
        r.TabFret = 0;
        int32_t fret = 0, string = 0;
        if (FNShowTablature() && TabFretOfNote(number, static_cast<uint8_t>((e->EventType & 0x0F) + 1), GuitarPosition, fret, string)) {
          r.TabString = static_cast<uint8_t>(string);
          r.TabFret = static_cast<int8_t>(fret);
        }
        AddXmlNoteGroup(TrackNumber, r, n.Value);
        if (TrackNumber >= 1 && TrackNumber <= kSongTrackCount) XmlCaptureVars.XmlCapture[TrackNumber].Transpose = StaffTranspose();
      }
    }
    i = j + 1;
  }
}

void StaffWinObj2::CollectItemNotes(TDrawItem& it, const EvPntr* notes, const uint8_t* flags, int lowest, int highest) {
  // An invisible note sounds but is not written; the editable mode shows it so that it can be edited.
  bool anyInvisible = false, allGrace = true;
  for (int k = lowest; k <= highest && k < 128; ++k) {
    if (!notes[k]) continue;
    if (!NotationVars.EditableNotationMode && NoteTypeOf(notes[k], LastTrackPointer) == kNoteTypeInvisible) {
      anyInvisible = true;
      continue;
    }
    it.Notes.emplace_back(k, notes[k]);
    allGrace &= flags[k] == kOneSlotNoteFlag || flags[k] == kNoteTypeOneSlot;
  }
  if (it.Notes.empty()) {
    // A slot of invisible notes shows nothing (not even a rest).
    if (anyInvisible) it.Hidden = true;
    else it.Value += nvRest;
    it.Beamed = false;
    return;
  }
  it.Grace = allGrace;
}

void StaffWinObj2::DrawTheNoteGroup() {
  if (!Notation || !dc_) return;
  const TNoteGroupRec& g = Notation->NoteGroup;
  TBarGroup rec;
  rec.Treble = Notation->IsTreble;
  rec.Tuplet = g.GroupTuplet;
  rec.Chord = CurrentChordSymbol;
  rec.Divisions = std::clamp<int32_t>(NotationEng.SlotDivisionsPerBeat, 1, 4);
  for (int i = 0; i < g.GroupCount && i < kMaxGroupItems; ++i) {
    TDrawItem it;
    const int s = g.ItemSlot[i];
    it.Slot = std::min(s, kMaxBarSlots - 1);
    it.Time = SlotTime(it.Slot);
    it.Value = g.ItemValue[i];
    it.Dots = g.ItemDots[i];
    it.Beamed = g.ItemBeamed[i];
    if (it.Value >= nvRest) it.HardRest = s >= 0 && s < kMaxBarSlots && Notation->SlotTaken[s];
    if (it.Value < nvRest && s < kMaxBarSlots) {
      it.Tied = Notation->SlotTiedFrom[s] != kNotTiedSlot;
      CollectItemNotes(it, Notation->SlotNotes[s], Notation->SlotNoteFlags[s], Notation->SlotLowest[s], Notation->SlotHighest[s]);
    }
    rec.Items.push_back(std::move(it));
  }
  SettleGraceAndBeams(rec.Items);
  barGroups_.push_back(std::move(rec));
}

void StaffWinObj2::DrawTheMicroNoteGroup() {
  if (!Notation || !dc_ || !Notation->MicroGroup || !Notation->Micro) return;
  const TMicroGroupRec& g = *Notation->MicroGroup;
  const TMicroStructure& m = *Notation->Micro;
  TBarGroup rec;
  rec.Treble = Notation->IsTreble;
  rec.Micro = true;
  rec.Beat = std::clamp<int>(m.MicroBeat, 1, 4);
  rec.Divisions = std::max<int>(m.MicroDivisions, 1);
  rec.Tuplet = g.MicroTuplet;
  rec.Chord = CurrentChordSymbol;
  for (int i = 0; i < g.MicroItemCount && i < kMicroSlots; ++i) {
    TDrawItem it;
    const int s = g.MicroItemSlot[i];
    it.Slot = s;
    it.Time = BarStart_ + (rec.Beat - 1) * BarBeatTicks_ + s * BarBeatTicks_ / rec.Divisions;
    it.Value = g.MicroItemValue[i];
    it.Dots = g.MicroItemDots[i];
    it.Beamed = g.MicroItemBeamed[i];
    if (it.Value >= nvRest) it.HardRest = s >= 0 && s < kMicroSlots && m.MicroTaken[s];
    if (it.Value < nvRest && s < kMicroSlots) {
      it.Tied = m.MicroTiedFrom[s] != kNotTied;
      CollectItemNotes(it, m.MicroNotes[s], m.MicroNoteFlags[s], m.MicroLowest[s], m.MicroHighest[s]);
    }
    rec.Items.push_back(std::move(it));
  }
  SettleGraceAndBeams(rec.Items);
  // Five divisions: the beat's own split, or for a plain five, three first
  // when the third item starts early in the beat.
  if (rec.Divisions == 5) {
    const uint8_t v = Notation->BeatMicroVariant[rec.Treble ? 0 : 1][rec.Beat];
    if (v == 2 || v == 3) rec.Variant = v;
    else if (v == 5 && rec.Items.size() >= 3 && !rec.Items[2].Notes.empty() && rec.Items[2].Notes.front().second) {
      const int32_t beatStart = BarStart_ + (rec.Beat - 1) * BarBeatTicks_;
      rec.Variant = rec.Items[2].Notes.front().second->TimeStamp - beatStart < Round(PPQ() / 120.0 * 55) ? 3 : 2;
    }
  }
  barGroups_.push_back(std::move(rec));
}

}  // namespace vx
