#include "notation/engine/ui/staff_drawing.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "core/flash_messages.h"
#include "core/input_state.h"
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
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/text_pool.h"

namespace vx {

const QRgb NoteColorPalette[12] = {qRgb(0, 255, 0),    qRgb(255, 0, 255),   qRgb(128, 128, 0), qRgb(192, 192, 192),
                                   qRgb(128, 0, 128),  qRgb(166, 202, 240), qRgb(0, 0, 255),   qRgb(255, 255, 0),
                                   qRgb(128, 0, 0),    qRgb(0, 128, 0),     qRgb(128, 128, 128), qRgb(0, 128, 128)};

namespace {

// The notation engine rounds halves to even.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// The music font's character cell, in staff spaces: the staff and the room
// for ledger lines above it.
constexpr double kFontHeightSpaces = 10.0;

const int kFlatSteps[8] = {0, 4, 7, 3, 6, 2, 5, 1};
const int kSharpSteps[8] = {0, 8, 5, 9, 6, 3, 7, 4};

int PercentOption(uint32_t off) {
  const int32_t v = MainOptions.GetInt32(off);
  return v >= 1 && v <= 300 ? v : 100;
}

// A text font's size percent: the options dialog takes 10 to 1000.
int FontPercentOption(uint32_t off) {
  const int32_t v = MainOptions.GetInt32(off);
  return v >= 10 && v <= 1000 ? v : 100;
}

// Beams a note value carries (eighth 1, sixteenth 2, ...).
int BeamsOfValue(int32_t v) {
  switch (v) {
    case nvEighth: return 1;
    case nvSixteenth: return 2;
    case nvThirtySecond: return 3;
    case nvSixtyFourth: return 4;
    case nvHundredTwentyEighth: return 5;
    default: return 0;
  }
}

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

int32_t ScaleFontHeightForScreen(int32_t height, bool forPrinter) {
  if (forPrinter) return height;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int32_t screenHeight = screen ? screen->geometry().height() : 0;
  if (screenHeight <= 480) return height;
  return Trunc(static_cast<double>(height) * screenHeight / 480);
}

StaffWinObj2::StaffWinObj2() = default;

QFont StaffWinObj2::UserFont(uint32_t kindOffset, uint8_t userKind, uint32_t fontOffset, const QString& face, int32_t pixelHeight) {
  QFont f(face);
  if (MainOptions.GetByte(kindOffset) == userKind) {
    const TLogFontRec lf = MainOptions.GetLogFont(fontOffset);
    if (lf.lfFaceName[0] != 0) f = FontFromLogFont(lf);
  }
  f.setPixelSize(std::max(1, pixelHeight));
  return f;
}

int32_t StaffWinObj2::BoxedLetterFontHeight() const {
  // A quarter inch of the device; a printed staff page keeps it, any other
  // target grows it with the screen, and a printed page takes the zoom.
  int32_t h = Round(target_.DotsPerInch / 4);
  h = ScaleFontHeightForScreen(h, Printing && PrintVal == 1);
  if (Printing) {
    const int zoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
    if (zoom >= 10 && zoom <= 1000) h = Round(h * zoom / 100.0);
  }
  return h;
}

int32_t StaffWinObj2::PercentWidth(int32_t percent, int32_t width) {
  return std::max(1, Round(percent / 100.0 * width));
}

bool StaffWinObj2::InitStaffVarsForScreen(QPainter* dc, int width) {
  TStaffTarget t;
  t.Width = width;
  const QScreen* screen = QGuiApplication::primaryScreen();
  t.Height = screen ? screen->geometry().height() : 600;
  t.DotsPerInch = dc->device()->logicalDpiY();
  return InitStaffVars(dc, t);
}

bool StaffWinObj2::InitStaffVars(QPainter* dc, const TStaffTarget& target) {
  target_ = target;
  GDC = dc;
  Printing = target.Printing;
  std::string error;
  Music = SharedMusicFont(&error);
  FontsOk = Music != nullptr;
  // The jazz music face when asked for and installed; else the standard face stays.
  if (Music && MainOptions.GetByte(MainOpt::UseJazzMusicFont) != 0)
    if (const TMusicFont* jazz = SharedJazzMusicFont()) Music = jazz;
  // Message 444 once per window, not on every resize.
  if (!Music && !fontMessageShown_) {
    fontMessageShown_ = true;
    ErrorMessageBox(error);
  }

  // Base height of the music font's cell.
  int32_t h;
  const int zoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  const double scale = zoom >= 10 && zoom <= 1000 ? zoom / 100.0 : 1.0;
  if (!Printing) h = Round(Round(std::max(target.Height, 480) / 14.7) * scale);
  else h = Round(Round(target.Height / 35.0 * ARatio) * scale);
  CurrentFontHeight = std::max(h, 8);
  StaffYPosAdjust = Round(CurrentFontHeight / -50.0);
  MusicFontHeight = Round(CurrentFontHeight * 0.91);

  // Staff: four equal whole-pixel spaces.
  const double ss = CurrentFontHeight / kFontHeightSpaces;
  OriginalStaffHeight = Round(4 * ss);
  StaffHeight = 4 * std::max(2, Round(ss));
  StaffSpace = StaffHeight / 4.0;
  NoteDistance = StaffHeight / 8.0;
  const double headW = Music ? Music->CodeWidth(kGlyphNoteHead) : 1.3;
  NoteCharWidth = std::max(3, Round(headW * StaffSpace));
  HalfofNoteWidth = Round(NoteCharWidth / 2.0);
  RealHalfOfNoteWidth = NoteCharWidth / 2.0;
  StemPenWidth = std::max(1, Round(RealHalfOfNoteWidth / 5.99));
  if (OriginalStaffHeight <= 61) StemPenWidth = 1;

  // Staff positions: the glyph origin line sits two spaces above the top line.
  StaffYDistance = Round(2 * StaffSpace);
  HeaderH = Round(NoteDistance * 4);
  StaffYPos[1] = HeaderH + Round(NoteDistance * 12) + StaffYPosAdjust;
  if (Printing) StaffYPos[1] = std::max(StaffYPos[1], Round(target.DotsPerInch * 0.5));
  StaffYPos[2] = StaffYPos[1] + StaffHeight + MusicFontHeight;
  StaffDistance = StaffYPos[2] - StaffYPos[1];
  StaffTop[0] = StaffYPos[1] + StaffYDistance;
  StaffTop[1] = StaffYPos[2] + StaffYDistance;
  DurLineThickNess = std::max(1, Round(NoteDistance / 3));

  // Digit, clef and ledger widths.
  NumWidth = Music ? Round(Music->CodeWidth('4') * StaffSpace) : NoteCharWidth;
  TrebleClefWidth = Music ? Round(Music->CodeWidth('&') * StaffSpace) : 3 * NoteCharWidth;
  LedgerLineWidth = Music ? Round(Music->CodeWidth('_') * StaffSpace) : NoteCharWidth + 4;
  LedgerOffset = Round((LedgerLineWidth - NoteCharWidth - 1) / 2.0);

  // Text faces: Liberation Sans and Serif stand for the program's text faces;
  // the program's own faces do not exist, so their choices fall back to the
  // text face. A font kind at its user row takes the user's font at the
  // computed height.
  const double dpiScale = target.DotsPerInch / 96.0;
  NumberFont = QFont(QStringLiteral("Liberation Sans"));
  NumberFont.setPixelSize(std::max(6, Printing ? Round(target.DotsPerInch / 8) : 16));
  const int32_t barNumH = std::max(6, Round(Round(3.7 * NoteDistance) * FontPercentOption(MainOpt::BarNumFontPercent) / 100.0));
  BarNumFont = UserFont(MainOpt::BarNumFontKind, 1, MainOpt::BarNumUserFont, QStringLiteral("Liberation Sans"), barNumH);
  const int32_t chordH = std::max(6, Round(Round(target.DotsPerInch / 4) * FontPercentOption(MainOpt::ChordFontPercent) / 100.0 *
                                           std::min(1.0, StaffHeight / (24.0 * dpiScale))));
  ChordFont = UserFont(MainOpt::ChordFontKind, 3, MainOpt::ChordUserFont, QStringLiteral("Liberation Sans"), chordH);
  if (MainOptions.GetByte(MainOpt::ChordFontKind) != 3) ChordFont.setBold(true);
  const int32_t lyricH = std::max(6, Round(Round(3.7 * NoteDistance) * FontPercentOption(MainOpt::LyricFontPercent) / 100.0));
  LyricFont = UserFont(MainOpt::LyricFontKind, 1, MainOpt::LyricUserFont, QStringLiteral("Liberation Sans"), lyricH);
  if (MainOptions.GetByte(MainOpt::LyricFontKind) != 1) LyricFont.setWeight(QFont::Medium);
  // Note-name labels (Liberation Serif for "Times"): one character large,
  // longer labels regular, one character in a hollow head small.
  const int32_t nameH = std::max(4, Round(StaffHeight / 5.0));
  const int32_t largeH = Round(nameH * 1.6);
  for (QFont& f : NoteNameFont) f = QFont(QStringLiteral("Liberation Serif"));
  NoteNameFont[0].setPixelSize(largeH);
  NoteNameFont[1].setPixelSize(nameH);
  NoteNameFont[2].setPixelSize(std::max(4, Round(largeH * 0.65)));
  TheTabTextFont = QFont(QStringLiteral("Liberation Serif"));
  TheTabTextFont.setPixelSize(std::max(6, Round(NoteDistance * 5)));
  // The slash percent: 0 is stored back as 100.
  if (MainOptions.GetInt32(MainOpt::SlashFontPercent) == 0) MainOptions.SetInt32(MainOpt::SlashFontPercent, 100);
  const int32_t slashH = std::max(6, Round(Round(3.7 * NoteDistance * 2) * FontPercentOption(MainOpt::SlashFontPercent) / 100.0));
  StaffSlashFont = UserFont(MainOpt::SlashFontKind, 3, MainOpt::SlashUserFont, QStringLiteral("Liberation Sans"), slashH);
  if (MainOptions.GetByte(MainOpt::SlashFontKind) != 3) {
    StaffSlashFont.setBold(true);
    StaffSlashFont.setItalic(true);
  }
  // The boxed section letters' face.
  KVTextUtilityFont = QFont(QStringLiteral("Liberation Sans"));
  KVTextUtilityFont.setBold(true);
  KVTextUtilityFont.setPixelSize(std::max(6, BoxedLetterFontHeight()));
  TabFont = QFont(QStringLiteral("Liberation Sans"));
  TabFont.setBold(true);
  TabFont.setPixelSize(std::max(6, Round(NoteDistance * 3 * 1.1)));

  // Pens.
  StaveLinePenWidth = PercentWidth(PercentOption(MainOpt::StaveLinePercent), StemPenWidth);
  BarLinePenWidth = PercentWidth(PercentOption(MainOpt::BarLinePercent), StemPenWidth);
  FatBarLinePenWidth = std::max(2, Round(target.DotsPerInch * 0.03 * scale));
  HalfOfStemPenWidth = std::max(1, Round(StemPenWidth / 2.0));
  TiePenWidth = PercentWidth(PercentOption(MainOpt::TiePercent), 2 * StemPenWidth);
  SlurPenWidth = PercentWidth(PercentOption(MainOpt::SlurPercent), 2 * StemPenWidth);
  BeamThickness = std::max(2, Round(NoteDistance / 1.5 * 1.5));

  // Widths of the line and ticks.
  NoteWindowWidth = std::max(1, target.Width);
  SignatureWidth = 0;
  if (!Printing && !NotationSet.ShowKeySig) SignatureWidth = 0;
  else SignatureWidth = DrawKeySignature(nullptr, 1, HalfofNoteWidth + NumWidth + TrebleClefWidth, false);
  SignatureWidth = HalfofNoteWidth + TrebleClefWidth + SignatureWidth + 4 * NumWidth;
  const int32_t ppq = PPQ();
  if (!Printing) {
    TicksPerScreen = ppq * std::max<int>(NotationSet.QuarterNotesPerScreen, 1);
    ExtraMeasureWidth = HalfofNoteWidth;
  } else {
    TicksPerScreen = ppq * 4 * std::clamp<int>(PrintSet.PrintBarsPerLine, 1, 8);
    ExtraMeasureWidth = 0;
  }
  NoteRollWidth = std::max(1, NoteWindowWidth - SignatureWidth - ExtraMeasureWidth);
  CurrentNoteRollWidth = NoteRollWidth;
  TotalTicksPerScreen = Round(static_cast<double>(NoteRollWidth + ExtraMeasureWidth) / NoteRollWidth * TicksPerScreen);
  TicksPerWindow = TotalTicksPerWindow = TicksPerScreen;
  QNotesPerWindow = std::max<uint8_t>(NotationSet.QuarterNotesPerScreen, 1);
  return FontsOk;
}

// ---------------------------------------------------------------- notes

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
  const bool treble = noteIsTreble;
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
      if (fsnValue == 3) accidentalOffset = Trunc(accW / 2.0);
      else if (collides) accidentalOffset = 1;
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
  const uint16_t code = RestCode(restType);
  if (!code || !Music || !dc) return;
  const double ss = StaffSpace;
  int32_t x = xPos;
  if (adjustXPos) x -= Round(Music->CodeWidth(code) * ss / 2);
  const int32_t mid = StaffTop[staff - 1] + StaffHeight / 2;
  dc->setPen(isHardRest ? QColor(0, 0, 255) : QColor(0, 0, 0));
  const int32_t w = Round(Music->CodeWidth('q') * ss);
  for (int i = 1; i <= numDots; ++i) Music->DrawCode(*dc, '.', x + (w + 2) * i, mid - Round(NoteDistance), ss);
  if (!DrawSlashBar(dc, staff, restType)) Music->DrawCode(*dc, code, x, mid, ss);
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

// ---------------------------------------------------------------- groups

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
    NoteStemDir[NumberOfNotes] = it.Value == nvWhole ? int8_t{0} : stemDir;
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
  const int32_t beat = BarBeatTicks_ > 0 ? (time - BarStart_) / BarBeatTicks_ + 1 : 1;
  const bool shown = !ChordTextOfBeat(slot).empty() || (beat > 1 && !ChordTextOfBeat(slot - 1).empty()) ||
                     (beat < std::max<int32_t>(BarBeats_, 1) && !ChordTextOfBeat(slot + 1).empty());
  return shown ? ChordYPosition : INT32_MIN;
}

void StaffWinObj2::DrawItems(std::vector<TDrawItem>& items, uint8_t tuplet, uint8_t variant) {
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
    const int8_t dir = (hi - 4) >= (4 - lo) ? -1 : 1;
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
    for (int level = 1; level < 5; ++level) {
      for (size_t k : run) {
        if (BeamsOfValue(items[k].Value) <= level) continue;
        const bool left = k > i && beamsOf(k - 1) > level && !(split && level == 1 && k - 1 == splitAfter);
        const bool right = k < j && beamsOf(k + 1) > level && !(split && level == 1 && k == splitAfter);
        if (right) drawBeam(sxOf(k), sxOf(k + 1), level);
        else if (!left) {
          const int32_t hook = NoteCharWidth;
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
  const int32_t yB = groupTopY_ - Round(StaffHeight / 4.8);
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

void StaffWinObj2::SettleGraceAndBeams(std::vector<TDrawItem>& items) {
  int beamed = 0;
  for (TDrawItem& it : items) {
    if (it.Grace) it.Beamed = false;  // drawn as grace heads whatever the slot's length
    beamed += it.Beamed && it.Value < nvRest && !it.Hidden;
  }
  if (beamed < 2)
    for (TDrawItem& it : items) it.Beamed = false;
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

// ---------------------------------------------------------------- spacing

bool StaffWinObj2::EngraverSpacingApplies() const {
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  return NotationSet.EngraverSpacing && !NotationVars.EditableNotationMode && (!playing || NotationSet.EngraverDuringPlayback);
}

int32_t StaffWinObj2::SpacingSizeToPixels(int32_t size) const {
  const int32_t dpi = std::max(1, Round(target_.DotsPerInch));
  // The notation's own scale, as the music font takes it (unset = 100).
  const int32_t zoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  const int32_t scale = zoom >= 10 && zoom <= 1000 ? zoom : 100;
  double px = (size * dpi / (PrintVal == 1 ? 72 : 96)) * (scale / 100.0);
  // On the screen the sizes grow with the width of the drawing.
  if (PrintVal != 1 && !Printing) px *= std::max(1.0, NoteWindowWidth / 640.0);
  return Round(px);
}

void StaffWinObj2::CalcEngraverSpacing(TSpacingWork& work, int32_t scalePercent) const {
  (void)scalePercent;
  const int used = std::clamp(work.SlotCount > 0 ? work.SlotCount : 4 * work.BeatsPerBar, 0, kMaxBarSlots);
  for (int s = 0; s < kMaxBarSlots; ++s) work.SlotPercents[s] = DefaultSlotPosition(s);
  if (used <= 0) return;
  std::vector<int32_t> w(static_cast<size_t>(std::max(used, 16)) + 1, 0);
  const int32_t head = SpacingSizeToPixels(spNoteHead);
  for (int s = 0; s < used; ++s) {
    switch (work.SlotKinds[s]) {
      case 1: w[s] += head; break;
      case 2: w[s] += head + SpacingSizeToPixels(spAccidental); break;
      case 3: w[s] += SpacingSizeToPixels(spRest); break;
      case 4: w[s] += SpacingSizeToPixels(spContinuedHead); break;
      case 5: w[s] += SpacingSizeToPixels(spContinuedHead) + SpacingSizeToPixels(spContinuedAccidental); break;
      default: break;
    }
    // Room after the slot for what stands right of its head.
    if (work.SlotDisplacedRight[s]) w[s + 1] += SpacingSizeToPixels(spDisplacedRight);
    else if (work.SlotFlagsUp[s]) w[s + 1] += SpacingSizeToPixels(spFlag);
    else if (work.SlotDots[s]) w[s + 1] += SpacingSizeToPixels(spDot);
    if (work.SlotDisplacedLeft[s] == 1) w[s] += SpacingSizeToPixels(spDisplacedLeft);
    else if (work.SlotDisplacedLeft[s] == 2) w[s] += SpacingSizeToPixels(spAccidental);
  }
  w[0] += SpacingSizeToPixels(spLeftPad);
  w[std::max(used, 16)] += SpacingSizeToPixels(spRightPad);
  // The bar spans 25 hundredths a quarter.
  const int32_t scale = static_cast<int32_t>(used * 0.0625 * 100);
  // A beat whose micro notes need more room than its slots give is widened:
  // the shortfall goes an eighth before the beat's first slot, a quarter to
  // each of its other three and an eighth after it.
  for (int k = 1; k <= 4 && 4 * k <= used; ++k) {
    if (work.BeatNeed[k] == 0 || scale <= 0) continue;
    const int32_t f = Round(static_cast<double>(work.BeatNeed[k]) / scale * work.AvailableWidth);
    const int first = 4 * (k - 1);
    const int32_t g = w[first] + w[first + 1] + w[first + 2] + w[first + 3];
    if (g < 0 || g >= f) continue;
    const int32_t d = f - g;
    w[first] += Round(d * 0.125);
    for (int i = 1; i <= 3; ++i) w[first + i] += Round(d * 0.25);
    w[first + 4] += Round(d * 0.125);
  }
  int32_t total = 0;
  for (int32_t v : w) total += v;
  // Free room goes to the empty slots, at most a head's width each.
  int empties = 0;
  for (int s = 0; s < used; ++s) empties += work.SlotKinds[s] == 0;
  if (total < work.AvailableWidth && empties > 0) {
    const int32_t share = std::min(head, (work.AvailableWidth - total) / empties);
    for (int s = 0; s < used; ++s)
      if (work.SlotKinds[s] == 0) w[s] += share;
    total += share * empties;
  }
  if (total <= 0) return;
  int32_t sum = 0;
  for (int i = 0; i < std::max(used, 16); ++i) {
    sum += w[i];
    work.SlotPercents[i] = std::clamp(Round(static_cast<double>(sum) * scale / total), 0, std::max(scale, 100));
  }
}

void StaffWinObj2::FillSpacingWork(int32_t keyChangeWidth, int32_t lineEndRoom) {
  SpacingWork = TSpacingWork{};
  SpacingWork.BeatsPerBar = (BarSlots_ + 3) / 4;
  SpacingWork.SlotCount = BarSlots_;
  SpacingWork.AvailableWidth = std::max(1, BarW_ - keyChangeWidth - lineEndRoom);
  const int32_t key = CurrentKeySig();
  auto mark = [&](int slot, uint8_t kind) {
    if (slot < 0 || slot >= BarSlots_) return;
    uint8_t& k = SpacingWork.SlotKinds[slot];
    // A sounding head outweighs a rest; an accidental outweighs none.
    if (k == 0 || k == 3 || (kind == 2 && k == 1) || (kind == 5 && k == 4) || ((kind == 1 || kind == 2) && k >= 4))
      k = kind;
  };
  for (const TBarGroup& g : barGroups_) {
    for (const TDrawItem& it : g.Items) {
      if (it.Hidden) continue;
      const int slot = g.Micro ? (g.Beat - 1) * 4 + std::min(3, it.Slot * 4 / std::max(g.Divisions, 1)) : it.Slot;
      if (it.Value >= nvRest) {
        mark(slot, 3);
        continue;
      }
      bool accidental = false;
      int lo = 100, hi = -100, prev = -1000;
      bool second = false;
      for (const auto& [n, e] : it.Notes) {
        const int acc = AccidentalOfNote(n, g.Chord, e, key);
        if (acc != KeySigAccidentalOfNote(n, key) || GetForcedAccidental(e) == faNatural) accidental = true;
        const int st = StaffPositionOfNote(n, g.Chord, e, key);
        second |= st - prev == 1;
        prev = st;
        lo = std::min(lo, st);
        hi = std::max(hi, st);
      }
      mark(slot, it.Tied ? (accidental ? 5 : 4) : (accidental ? 2 : 1));
      if (slot < 0 || slot >= BarSlots_) continue;
      const int local = g.Treble ? 4 : -8;  // the middle line's step
      const bool up = (hi - local) < (local - lo);
      if (it.Dots) SpacingWork.SlotDots[slot] = true;
      if (!it.Beamed && BeamsOfValue(it.Value) > 0 && up) SpacingWork.SlotFlagsUp[slot] = true;
      if (second && up) SpacingWork.SlotDisplacedRight[slot] = true;
      if (second && !up) SpacingWork.SlotDisplacedLeft[slot] = accidental ? 2 : 1;
    }
  }
}

void StaffWinObj2::DrawBarGroups(int32_t keyChangeWidth, int32_t lineEndRoom) {
  const bool spaced = EngraverSpacingApplies();
  if (!spaced) lineEndRoom = 0;
  if (spaced) {
    FillSpacingWork(keyChangeWidth, lineEndRoom);
    MeasureMicroBeats();
    CalcEngraverSpacing(SpacingWork, MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent));
  }
  const double quarters = BarSlots_ / 4.0;
  const int32_t span = std::max(100, static_cast<int32_t>(BarSlots_ * 0.0625 * 100));
  barSlotPos_.assign(static_cast<size_t>(std::max(BarSlots_, kSlotsPerBar)), 0);
  for (int i = 0; i < static_cast<int>(barSlotPos_.size()); ++i)
    barSlotPos_[i] = i < kSlotsPerBar ? NotationEng.SlotPositions[i] : DefaultSlotPosition(i);
  if (spaced || keyChangeWidth > 0) {
    // A key change at the bar's start pushes the slots right by its width;
    // room kept at the bar's end draws them together.
    const int32_t available = std::max(1, BarW_ - keyChangeWidth - lineEndRoom);
    const int32_t mw = std::max(BarW_ * BarSlots_ / 16, 2);
    const int32_t shift = keyChangeWidth > 0 ? Round((HalfofNoteWidth + keyChangeWidth) * 100.0 / mw) : 0;
    for (int i = 0; i < static_cast<int>(barSlotPos_.size()); ++i) {
      int32_t p = spaced ? SpacingWork.SlotPercents[i] : DefaultSlotPosition(i);
      if (keyChangeWidth > 0 || lineEndRoom > 0) p = Round(static_cast<double>(available) / BarW_ * p) + (shift >= 1 ? shift : 0);
      barSlotPos_[i] = std::clamp(p, 0, span);
      if (i < kSlotsPerBar) NotationEng.SlotPositions[i] = static_cast<uint8_t>(std::clamp(p, 0, 100));
    }
  }
  const double unit = BarW_ / (quarters * 25.0);
  // The upper staff's micro pegs by beat (with their divisions): a lower
  // staff beat of the same resolution takes them, so notes struck together
  // stand one above the other.
  std::map<int32_t, std::pair<int32_t, std::array<double, kMicroSlots>>> upperPegs;
  const bool upperShown = !(Printing && OneClef() && !FNIncludeTrebleClef());
  microPegs_[0].clear();
  microPegs_[1].clear();
  for (int staff = 0; staff < 2; ++staff) {
    const bool treble = staff == 0;
    for (TBarGroup& g : barGroups_) {
      if (g.Treble != treble) continue;
      if (g.Micro) {
        // The beat spans its first slot's place up to the next beat's.
        const double beatX0 = BarX_ + barSlotPos_[(g.Beat - 1) * 4] * unit;
        const double beatX1 = g.Beat * 4 < BarSlots_ ? BarX_ + barSlotPos_[g.Beat * 4] * unit : BarX_ + BarW_ - lineEndRoom - HalfofNoteWidth;
        double pegs[kMicroSlots] = {};
        for (int i = 0; i < kMicroSlots; ++i) pegs[i] = static_cast<double>(i) / g.Divisions;
        const auto upper = upperPegs.find(g.Beat);
        if (!treble && upper != upperPegs.end() && upper->second.first == g.Divisions) {
          std::copy(upper->second.second.begin(), upper->second.second.end(), pegs);
        } else if (spaced) {
          MicroPegSpacing(g, Round(beatX1 - beatX0), pegs);
        }
        if (treble && upperShown) {
          auto& kept = upperPegs[g.Beat];
          kept.first = g.Divisions;
          std::copy(pegs, pegs + kMicroSlots, kept.second.begin());
        }
        for (TDrawItem& it : g.Items)
          it.X = Round(beatX0 + (beatX1 - beatX0) * pegs[std::clamp(it.Slot, 0, kMicroSlots - 1)]) - HalfofNoteWidth;
        // The beat's pegs, where a click puts a note in this beat.
        TMicroPegs& mp = microPegs_[staff][g.Beat];
        mp.Divisions = std::clamp<int32_t>(g.Divisions, 1, kMicroSlots);
        for (int i = 0; i < mp.Divisions; ++i) mp.X[i] = Round(beatX0 + (beatX1 - beatX0) * pegs[i]);
      } else {
        for (TDrawItem& it : g.Items)
          it.X = BarX_ + Round(barSlotPos_[std::clamp(it.Slot, 0, static_cast<int32_t>(barSlotPos_.size()) - 1)] * unit) - HalfofNoteWidth;
      }
    }
  }
  // The pegs (and in the editable mode their lines) go under the notes.
  AddBarPegs();
  for (int staff = 0; staff < 2; ++staff) {
    const bool treble = staff == 0;
    std::fill(std::begin(FlatSharpArray), std::end(FlatSharpArray), 0);
    Notation->IsTreble = treble;
    for (TBarGroup& g : barGroups_) {
      if (g.Treble != treble) continue;
      CurrentChordSymbol = g.Chord;
      DrawItems(g.Items, g.Tuplet, g.Variant);
    }
  }
  barGroups_.clear();
  if (spaced) PreviousSlotPositions = barSlotPos_;
  std::memcpy(NotationEng.SlotPositions, kSlotPositionsDefault, sizeof NotationEng.SlotPositions);
}

void StaffWinObj2::FillMicroESInfo(const TBarGroup& g, int32_t beatWidth, TMicroESInfo& e, bool merge) {
  if (!merge) e = TMicroESInfo{};
  e.PixelWidthOfThisBeat = std::max(beatWidth, 1);
  e.Resolution = std::clamp(g.Divisions, 1, static_cast<int32_t>(kMicroSlots));
  e.BeatNumber = g.Beat;
  e.BeatsPerBar = std::clamp<int32_t>(BarBeats_, 1, 4);
  e.PixelsPerInch = target_.DotsPerInch;
  const int32_t key = CurrentKeySig();
  const int local = g.Treble ? 4 : -8;  // the middle line's step
  for (const TDrawItem& it : g.Items) {
    const int s = it.Slot;
    if (s < 0 || s >= kMicroSlots || it.Hidden) continue;
    if (it.Value >= nvRest) {
      if (it.Value != nvRest + nvWhole && e.PegsUsed[s] == 0) e.PegsUsed[s] = 3;
      continue;
    }
    bool accidental = false;
    int lo = 100, hi = -100, prev = -1000;
    bool second = false;
    for (const auto& [n, ev] : it.Notes) {
      const int acc = AccidentalOfNote(n, g.Chord, ev, key);
      if (acc != KeySigAccidentalOfNote(n, key) || GetForcedAccidental(ev) == faNatural) accidental = true;
      const int st = StaffPositionOfNote(n, g.Chord, ev, key);
      second |= st - prev == 1;
      prev = st;
      lo = std::min(lo, st);
      hi = std::max(hi, st);
    }
    uint8_t used = accidental ? 2 : 1;
    if (it.Grace) used += 3;
    e.PegsUsed[s] = std::max(e.PegsUsed[s], used);
    if (it.Dots) e.NoteIsDotted[s] = it.Dots;
    const bool up = (hi - local) < (local - lo);
    if (!it.Beamed && BeamsOfValue(it.Value) > 0 && up) e.StemUpFlagPresent[s] = 1;
    if (second && up) e.CloseVoicingToTheRight[s] = 1;
    if (second && !up) e.CloseVoicingToTheLeft[s] = e.PegsUsed[s];
  }
}

void StaffWinObj2::MeasureMicroBeats() {
  // Each micro beat is measured at the bar's even beat width; a lower staff
  // beat of the upper's resolution adds to the upper's record, as its notes
  // stand one above the other.
  const int beats = std::max(1, (BarSlots_ + 3) / 4);
  const int32_t beatWidth = Round(static_cast<double>(BarW_) / beats);
  uint8_t need[5], start[5];
  std::memcpy(need, NotationEng.BeatNeed, sizeof need);
  std::memcpy(start, NotationEng.BeatStart, sizeof start);
  std::fill(std::begin(NotationEng.BeatNeed), std::end(NotationEng.BeatNeed), 0);
  std::map<int32_t, std::pair<int32_t, TMicroESInfo>> upper;  // beat -> (divisions, record)
  double x[kMicroSlots] = {};
  for (int staff = 0; staff < 2; ++staff) {
    for (const TBarGroup& g : barGroups_) {
      if (!g.Micro || g.Treble != (staff == 0)) continue;
      TMicroESInfo e;
      const auto u = upper.find(g.Beat);
      const bool merge = staff == 1 && u != upper.end() && u->second.first == g.Divisions;
      if (merge) e = u->second.second;
      FillMicroESInfo(g, beatWidth, e, merge);
      ComputeMicroPegSpacing(e, x, false);
      if (staff == 0) upper[g.Beat] = {g.Divisions, e};
    }
  }
  for (int b = 1; b <= 4; ++b) SpacingWork.BeatNeed[b] = NotationEng.BeatNeed[b];
  std::memcpy(NotationEng.BeatNeed, need, sizeof need);
  std::memcpy(NotationEng.BeatStart, start, sizeof start);
}

void StaffWinObj2::MicroPegSpacing(const TBarGroup& g, int32_t beatWidth, double* pegs) {
  TMicroESInfo e;
  FillMicroESInfo(g, beatWidth, e, false);
  // The measuring run gives the beat's need, the final run spreads the pegs
  // over it; the engine's records of the beat are left as they were.
  const int b = e.BeatNumber;
  const uint8_t need = NotationEng.BeatNeed[b], start = NotationEng.BeatStart[b];
  double x[kMicroSlots] = {};
  NotationEng.BeatNeed[b] = 0;
  ComputeMicroPegSpacing(e, x, false);
  NotationEng.BeatStart[b] = static_cast<uint8_t>(25 * (b - 1));
  ComputeMicroPegSpacing(e, x, true);
  const double end = NotationEng.BeatStart[b] + NotationEng.BeatNeed[b];
  NotationEng.BeatNeed[b] = need;
  NotationEng.BeatStart[b] = start;
  // The first peg stands at the beat's first slot, the beat ends at the next one.
  if (end - x[0] <= 0) return;
  for (int i = 0; i < e.Resolution; ++i) pegs[i] = std::clamp((x[i] - x[0]) / (end - x[0]), 0.0, 1.0);
}

void StaffWinObj2::AddBarPegs() {
  // The insertion grid: four pegs a quarter at the slot positions in force,
  // and in a finely divided beat one peg a division where its notes stand.
  const double unit = BarW_ / (BarSlots_ / 4.0 * 25.0);
  // In the editable mode each peg shows as a dotted grey line down its staff.
  const bool lines = dc_ && !Printing && NotationVars.EditableNotationMode;
  const int32_t gap = Round((StaffDistance - StaffHeight) * 0.5);
  if (lines) {
    dc_->save();
    dc_->setRenderHint(QPainter::Antialiasing, false);
    dc_->setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine, Qt::FlatCap));
  }
  const auto add = [&](int clef, int32_t x, int32_t time) {
    if (GridArrayCounter[clef] >= kMaxPegsPerClef || x < SignatureWidth) return;
    const int i = ++GridArrayCounter[clef];
    GridArray[clef][i] = x;
    GridArrayTime[clef][i] = time;
    GridArrayAdjustedPeg[clef][i] = i;
    if (!lines || ClefIsTablature(clef)) return;
    if (clef == 0) {
      const int32_t bottom = ClefIsTablature(1) ? StaffTop[1] + Round(StaffHeight * TabHeightRatio()) : StaffTop[1] - gap;
      dc_->drawLine(x, StaffTop[0], x, bottom);
    } else {
      dc_->drawLine(x, StaffTop[1] - gap, x, StaffTop[1] + StaffHeight - 1);
    }
  };
  for (int clef = 0; clef < 2; ++clef) {
    for (int s = 0; s < BarSlots_ && s < static_cast<int>(barSlotPos_.size()); ++s) {
      const int32_t beatStart = BarStart_ + (s / 4) * BarBeatTicks_;
      const auto micro = microPegs_[clef].find(s / 4 + 1);
      if (micro != microPegs_[clef].end()) {
        if (s % 4 != 0) continue;
        const TMicroPegs& mp = micro->second;
        for (int k = 0; k < mp.Divisions; ++k) add(clef, mp.X[k], beatStart + Round(static_cast<double>(k) * BarBeatTicks_ / mp.Divisions));
        continue;
      }
      // In triplet feel a beat has three slots.
      if (NotationEng.SlotDivisionsPerBeat == 3 && s % 4 == 3) continue;
      add(clef, BarX_ + Round(barSlotPos_[s] * unit), SlotTime(s));
    }
  }
  if (lines) dc_->restore();
}

// ---------------------------------------------------------------- keys

int StaffWinObj2::KeySigStep(bool flat, int i, int staffNum) {
  const int s = flat ? kFlatSteps[std::clamp(i, 1, 7)] : kSharpSteps[std::clamp(i, 1, 7)];
  return staffNum == 2 ? s - 2 : s;
}

int32_t StaffWinObj2::DrawKeySignature(QPainter* dc, int staffNum, int32_t xPos, bool draw) {
  const int32_t key = std::clamp<int32_t>(CurrentKeySig(), -7, 7);
  if (key == 0 || !Music) return 0;
  const bool flat = key < 0;
  const uint16_t code = flat ? 'b' : '#';
  const double ss = StaffSpace;
  int32_t x = xPos;
  const int32_t bottom = StaffTop[staffNum - 1] + StaffHeight;
  for (int i = 1; i <= std::abs(key); ++i) {
    if (draw && dc) Music->DrawCode(*dc, code, x, bottom - Round(KeySigStep(flat, i, staffNum) * NoteDistance), ss);
    x += Round(Music->CodeWidth(code) * ss);
  }
  return x - xPos;
}

bool StaffWinObj2::KeySigChangeThisBar(int32_t bar) const { return KeySigOfBar(bar) != KeySigOfBar(bar - 1); }

int32_t StaffWinObj2::DrawKeySignatureChange(QPainter* dc, int staffNum, int32_t xPos, bool draw, int32_t bar,
                                             bool naturals) {
  const int32_t k = std::clamp<int32_t>(KeySigOfBar(bar), -7, 7);
  const int32_t p = std::clamp<int32_t>(KeySigOfBar(bar - 1), -7, 7);
  if (k == p || !Music) return 0;
  const double ss = StaffSpace;
  const int32_t bottom = StaffTop[staffNum - 1] + StaffHeight;
  int32_t x = xPos;
  const bool flat = k < 0;
  for (int i = 1; i <= std::abs(k); ++i) {
    const uint16_t c = flat ? 'b' : '#';
    if (draw && dc) Music->DrawCode(*dc, c, x, bottom - Round(KeySigStep(flat, i, staffNum) * NoteDistance), ss);
    x += Round(Music->CodeWidth(c) * ss);
  }
  if (naturals && bar > 1) {
    int from = 0, to = -1;
    bool flats = false;
    if (k >= 0 && k < p) from = k + 1, to = p;
    else if (k <= 0 && p < k) from = -k + 1, to = -p, flats = true;
    for (int i = from; i <= to; ++i) {
      if (draw && dc) Music->DrawCode(*dc, 'n', x, bottom - Round(KeySigStep(flats, i, staffNum) * NoteDistance), ss);
      x += Round(Music->CodeWidth('n') * ss);
    }
  }
  return x - xPos;
}

// ---------------------------------------------------------------- time

uint16_t StaffWinObj2::CurrentMeasureNumber(int32_t time) {
  NChaseMeter(time);
  if (!NMeterPTR || NTicksPerBeat <= 0) return 1;
  return static_cast<uint16_t>(NMeterPTR->Measure + (time - NMeterPTR->Time) / (NMeterPTR->Numerator * NTicksPerBeat));
}

int32_t StaffWinObj2::CurrentMeasureStart(int32_t time) {
  NChaseMeter(time);
  if (!NMeterPTR || NTicksPerBeat <= 0) return 0;
  const int32_t len = NMeterPTR->Numerator * NTicksPerBeat;
  return NMeterPTR->Time + (time - NMeterPTR->Time) / len * len;
}

uint8_t StaffWinObj2::CurrentBeatInMeasure(int32_t time) {
  const int32_t start = CurrentMeasureStart(time);
  const int32_t tpb = std::max(TicksPerBeatAtTick(time), 1);
  return static_cast<uint8_t>((time - start) / tpb + 1);
}

int32_t StaffWinObj2::SnapToOddBeat(int32_t time) {
  if (CurrentBeatInMeasure(time) % 2 != 0) return time;
  const int32_t next = time - CurrentMeasureStart(time);
  const int32_t tpb = std::max(TicksPerBeatAtTick(time), 1);
  const int32_t nextBeat = CurrentMeasureStart(time) + (next / tpb + 1) * tpb;
  return nextBeat - time <= 20 ? nextBeat : time;
}

void StaffWinObj2::MoveNowToNextOrLastBeat(int32_t& currentTime, int8_t direction) {
  const int32_t old = currentTime;
  const int32_t beat = std::max(TickToBeatNumber(currentTime) + direction, 0);
  currentTime = BeatNumberToTick(beat);
  if (direction == 2 && CurrentMeasureNumber(currentTime) != CurrentMeasureNumber(old) &&
      CurrentBeatInMeasure(currentTime) % 2 == 0)
    currentTime -= TicksPerBeatAtTick(currentTime);
}

int32_t StaffWinObj2::TicksToXPos(int32_t ticks) const {
  const int32_t tps = TicksPerScreen > 0 ? TicksPerScreen : 1;
  return Round(static_cast<double>(IncludedTicksFromLineStart(ticks)) / tps * NoteRollWidth) + SignatureWidth;
}

void StaffWinObj2::AdjustToMeasureBoundary(int32_t theNow) {
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  if (!playing) {
    MostRecentChasedTime = 0;
    MostRecentBarsPerLineController = 0;
  }
  const int32_t ppq = PPQ();
  HPos = std::max(theNow, 0) / ppq;
  FirstQNote = HPos + 1;
  FirstQNoteTime = HPos * ppq;
  const int32_t startTime = CurrentMeasureStart(FirstQNoteTime);
  const int32_t m = CurrentMeasureNumber(FirstQNoteTime);
  int32_t r = NotationSet.OptionsBarsPerLine;
  if (playing) {
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = CurrentDivisionsPerBeat;
    const int32_t a = LookForBarsPerLineMarker(startTime, true, bpl, res, div);
    const int32_t b = LookForBarsPerLineMarker(startTime, false, bpl, res, div);
    CurrentDivisionsPerBeat = div;
    MostRecentChasedTime = startTime + ppq - 1;
    if (b) r = b;
    else if (a) r = a;
    else r = MostRecentBarsPerLineController ? MostRecentBarsPerLineController : NotationSet.OptionsBarsPerLine;
  } else {
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = CurrentDivisionsPerBeat;
    if (const int32_t a = LookForBarsPerLineMarker(startTime, true, bpl, res, div)) r = a;
  }
  if (r != 0) {
    MostRecentBarsPerLineController = static_cast<uint8_t>(r);
    CalcTicksPerScreen(m, r, false);
    MostRecentChasedTime = startTime + TicksPerScreen - 1;
    TheQNotesPerScreen = static_cast<uint8_t>(std::clamp(Round(static_cast<double>(TicksPerScreen) / ppq), 1, 255));
  } else {
    const int qn = playing ? 4 : std::max<int>(NotationSet.QuarterNotesPerScreen, 1);
    TicksPerScreen = ppq * qn;
    TotalTicksPerScreen = Round(static_cast<double>(NoteRollWidth + ExtraMeasureWidth) / std::max(NoteRollWidth, 1) * TicksPerScreen);
    TheQNotesPerScreen = static_cast<uint8_t>(qn);
  }
  ReComputeWindowSizeParameters();
  HPos = startTime / ppq;
  FirstQNote = HPos + 1;
  FirstQNoteTime = startTime;
}

bool StaffWinObj2::FollowPosition(int32_t now, bool playing) {
  if (TicksPerScreen <= 0) return false;
  NChaseMeter(FirstQNoteTime);
  Now = now;
  int32_t span = TicksPerWindow;
  if (NotationSet.ScrollAheadEnabled && playing) span = TicksPerScreen;
  if (playing && NMeterPTR) span = std::max(span, NMeterPTR->Numerator * NTicksPerBeat);
  if (Now < FirstQNoteTime || Now >= FirstQNoteTime + span) {
    AdjustToMeasureBoundary(Now);
    LineXOffset = 0;
    ScrollAheadOccurred = false;
    return true;
  }
  return false;
}

bool StaffWinObj2::ScrollAheadDue(bool playing) const {
  if (!NotationSet.ScrollAheadEnabled || !playing || ScrollAheadOccurred || LineXOffset == 0) return false;
  return LineXOffset - SignatureWidth >= NotationSet.ScrollAheadTriggerAt / 100.0 * NoteRollWidth;
}

int32_t StaffWinObj2::ScrollAheadSeam(int32_t width) const {
  const int32_t right = width - ExtraMeasureWidth;
  return Round(NotationSet.ScrollAheadAmount / 100.0 * (right - SignatureWidth + 1) + SignatureWidth);
}

void StaffWinObj2::DrawCurrentTimeIndicator(QPainter* dc) {
  const int32_t h = std::max(2, Round(HeaderH / 3.5));
  // The old marker goes back to the header's background.
  if (LineXOffset != 0 && dc) dc->fillRect(QRect(LineXOffset - 2, HeaderH - h, 3, h - 1), HeaderColour);
  if (Now < FirstQNoteTime || Now > FirstQNoteTime + TotalTicksPerScreen) {
    LineXOffset = 0;
    return;
  }
  LineXOffset = Round(static_cast<double>(Now - FirstQNoteTime) / std::max(TicksPerScreen, 1) * NoteRollWidth) + SignatureWidth;
  if (dc) dc->fillRect(QRect(LineXOffset - 2, HeaderH - h, 3, h - 1), Qt::black);
}

bool StaffWinObj2::BarIsDrawable(int32_t bar) {
  NChaseMeterMeasure(bar);
  return NMeterPTR && NMeterPTR->Numerator >= 1 && NMeterPTR->Denominator >= 1;
}

int32_t StaffWinObj2::SongEndTick() const {
  int32_t end = 0;
  for (EvPntr e = FirstTrackPointer; e; e = e->next) {
    end = std::max<int32_t>(end, e->TimeStamp + (IsNoteOnEvent(e) ? e->Dur : 0));
    if (e == LastTrackPointer) break;
  }
  return end;
}

// ---------------------------------------------------------------- the line

void StaffWinObj2::DrawClefsAndSignatures(QPainter* dc) {
  const double ss = StaffSpace;
  const int32_t x = HalfofNoteWidth;
  // Clefs: G on the second line, F on the fourth; a tablature staff says "Tab".
  const bool tab[2] = {ClefIsTablature(0), ClefIsTablature(1)};
  if (DrawsClefs && !tab[0]) Music->DrawCode(*dc, '&', x, StaffTop[0] + StaffHeight - Round(2 * NoteDistance), ss);
  if (DrawsClefs && !tab[1]) Music->DrawCode(*dc, '?', x, StaffTop[1] + StaffHeight - Round(6 * NoteDistance), ss);
  for (int staff = 0; staff < 2; ++staff) {
    if (!DrawsClefs || !tab[staff]) continue;
    dc->save();
    dc->setFont(TheTabTextFont);
    const QFontMetrics fm(TheTabTextFont);
    const int32_t mid = StaffTop[staff] + Round(StaffHeight * TabHeightRatio() / 2);
    dc->setPen(Qt::black);
    dc->drawText(x, mid - fm.height() / 2 + fm.ascent(), QString::fromStdString(PS(1466)));
    dc->restore();
  }
  CurrentMeasure = CurrentMeasureNumber(FirstQNoteTime);
  // Without the clefs the key follows a small gap; without the key the meter follows the clefs.
  const int32_t kx = x + (DrawsClefs ? TrebleClefWidth : 0) + NumWidth / 2;
  KeySigX[1] = KeySigX[2] = kx;
  int32_t kw = 0;
  if (DrawsKeySignature) {
    kw = DrawKeySignature(tab[0] ? nullptr : dc, 1, kx, !tab[0]);
    if (!tab[1]) DrawKeySignature(dc, 2, kx, true);
  }
  // Time signature at the song's start and where the meter changes; a pickup
  // bar shows the meter of the bars after it.
  TimeSigX = 0;
  NChaseMeter(FirstQNoteTime);
  if (NMeterPTR && ShownMeterStartsAt(CurrentMeasure)) {
    const MeterRec* shown = ShownMeter(NMeterPTR);
    TimeSigX = kx + kw + NumWidth / 2;
    DrawTimeSignature(dc, TimeSigX, shown->Numerator, shown->Denominator);
  }
}

int32_t StaffWinObj2::DrawTimeSignature(QPainter* dc, int32_t x, int numerator, int denominator) {
  const std::string num = std::to_string(numerator);
  const std::string den = std::to_string(denominator);
  const int32_t w = static_cast<int32_t>(std::max(num.size(), den.size())) * NumWidth;
  if (!dc || !Music) return w;
  const double ss = StaffSpace;
  for (int staff = 0; staff < 2; ++staff) {
    if (ClefIsTablature(staff)) continue;
    const int32_t bottom = StaffTop[staff] + StaffHeight;
    int32_t tx = x;
    for (char c : num) Music->DrawCode(*dc, static_cast<uint16_t>(c), tx, bottom - Round(4 * NoteDistance), ss), tx += NumWidth;
    tx = x;
    for (char c : den) Music->DrawCode(*dc, static_cast<uint16_t>(c), tx, bottom, ss), tx += NumWidth;
    Texts.push_back({14, num + "/" + den, QRect(x, StaffTop[staff], w, StaffHeight)});
  }
  return w;
}

namespace {

bool BarHasPartMarker(int32_t bar) { return bar >= 1 && bar <= kPartMarkerCount && PartMarkers[bar - 1] != 0; }

}  // namespace

int32_t StaffWinObj2::LineSignatureWidth() {
  int32_t w = HalfofNoteWidth;
  if (DrawsClefs) w += TrebleClefWidth;
  if (DrawsKeySignature) w += DrawKeySignature(nullptr, 1, HalfofNoteWidth + NumWidth + TrebleClefWidth, false);
  // The meter's room at the song's start and at a meter change; a bare line
  // keeps a note head's gap before its first note.
  const int32_t measure = CurrentMeasureNumber(FirstQNoteTime);
  NChaseMeter(FirstQNoteTime);
  const bool meter = NMeterPTR && ShownMeterStartsAt(measure);
  return w + (DrawsClefs || DrawsKeySignature || meter ? 4 * NumWidth : NumWidth);
}

namespace {

bool IsFirstPartMarkerBar(int32_t bar) {
  if (!BarHasPartMarker(bar)) return false;
  for (int32_t b = 1; b < bar; ++b)
    if (PartMarkers[b - 1] != 0) return false;
  return true;
}

}  // namespace

void StaffWinObj2::DrawBarLinesAndNumbers(QPainter* dc, int32_t firstBar, int32_t lastBar) {
  // A printed line of one clef has bar lines across its own staff only.
  const bool oneStaff = Printing && ShowsEngravedNotation && OneClef();
  const bool onlyTreble = oneStaff && FNIncludeTrebleClef();
  const bool onlyBass = oneStaff && !FNIncludeTrebleClef();
  const auto staffBottom = [&](int staff) {
    return StaffTop[staff] + (ClefIsTablature(staff) ? Round(StaffHeight * TabHeightRatio()) : StaffHeight);
  };
  const int32_t top = onlyBass ? StaffTop[1] : StaffTop[0];
  const int32_t bottom = onlyTreble ? staffBottom(0) : staffBottom(1);
  const int32_t songEnd = SongEndTick();
  const int32_t gap = Round(FatBarLinePenWidth * 1.6);
  const auto thin = [&](int32_t x) { dc->fillRect(QRect(x - BarLinePenWidth, top, BarLinePenWidth, bottom - top), Qt::black); };
  const auto fat = [&](int32_t x) { dc->fillRect(QRect(x, top, FatBarLinePenWidth, bottom - top), Qt::black); };
  // Repeat dots in the second and third spaces of each note staff.
  const auto dots = [&](int32_t x) {
    if (!Music) return;
    for (int staff = 0; staff < 2; ++staff) {
      if (ClefIsTablature(staff)) continue;
      const int32_t b = StaffTop[staff] + StaffHeight;
      Music->DrawGlyph(*dc, "dots.dot", x, b - Round(3 * NoteDistance), StaffSpace);
      Music->DrawGlyph(*dc, "dots.dot", x, b - Round(5 * NoteDistance), StaffSpace);
    }
  };
  const int32_t dotW = Round(0.5 * StaffSpace);
  // A repeat section starting with the line: thick-thin lines and dots after the signatures.
  if (GetBarChange(firstBar).RepeatNumBars > 0) {
    const int32_t x = TicksToXPos(MeasureToTick(firstBar));
    fat(x);
    thin(x + gap + BarLinePenWidth);
    dots(x + gap + BarLinePenWidth + dotW);
    BarLines.push_back({firstBar - 1, x, 3});
  }
  for (int32_t bar = firstBar; bar <= lastBar; ++bar) {
    const int32_t end = MeasureToTick(bar + 1);
    if (end > FirstQNoteTime + TicksPerScreen) break;
    const int32_t x = TicksToXPos(end);
    const int32_t m = bar + 1;  // the bar the line starts
    const bool lineEnd = end - FirstQNoteTime + 60 > TicksPerScreen;
    const bool leadIn = Printing && NotationVars.PrintFirstBarIsLeadIn && m == 2;
    const bool repeatStart = GetBarChange(m).RepeatNumBars > 0;
    const bool dbl = leadIn || (Printing && !NotationVars.PrintFirstBarIsLeadIn && BarHasPartMarker(m)) || repeatStart;
    const bool heavy = IsFirstPartMarkerBar(m) || NotationVars.PrintFirstBarIsLeadIn || repeatStart;
    // A printed line whose next line starts with a key change ends with the
    // courtesy key signature: the double bar line moves left to make room.
    const int32_t preview = KeySigPreviewBarLineOffset(m, end);
    TBarLineRec rec{bar, x, 0};
    if (end >= songEnd && MeasureToTick(bar) < songEnd) rec.Kind = 2;
    else if (IsRepeatEndBar(bar) && !dbl) rec.Kind = 4;
    else if (dbl && !lineEnd) rec.Kind = heavy ? 3 : 1;
    else if (dbl && !(IsFirstPartMarkerBar(m) || NotationVars.PrintFirstBarIsLeadIn)) rec.Kind = 1;
    else if (KeySigChangeThisBar(m)) rec.Kind = 1;
    switch (rec.Kind) {
      case 2:  // final: thin-thick, the thick line ending at the bar
      case 4:  // end of a repeat section: the same with dots before
        fat(x - FatBarLinePenWidth);
        thin(x - FatBarLinePenWidth - 2 * BarLinePenWidth - 1);
        if (rec.Kind == 4) dots(x - FatBarLinePenWidth - 4 * BarLinePenWidth - 2 * dotW);
        break;
      case 3:  // thick-thin: a lead-in, the first part marker, a repeat start
        fat(x);
        thin(x + gap + BarLinePenWidth);
        if (repeatStart) dots(x + gap + BarLinePenWidth + dotW);
        break;
      case 1:  // thin-thin: into the bar it starts, or to the left at the line end and at a key change
        if (preview != 0) {
          rec.X = x + preview;
          thin(x + preview);
          thin(x + preview - gap);
          for (int staff = 1; staff <= 2; ++staff)
            if (!ClefIsTablature(staff - 1)) DrawKeySignatureChange(dc, staff, x + preview + BarLinePenWidth, true, m, true);
          break;
        }
        thin(x);
        if (dbl && !lineEnd) thin(x + gap);
        else if (dbl) thin(x - gap);
        else thin(x - 3 * BarLinePenWidth - 1);
        break;
      default:
        thin(x);
        break;
    }
    BarLines.push_back(rec);
    // The end of a repeat section says how often it is played, over the top staff.
    if (rec.Kind == 4 && !ClefIsTablature(0)) {
      dc->setFont(BarNumFont);
      const QFontMetrics fm(BarNumFont);
      const QString t = QStringLiteral(" %1X ").arg(RepeatCountAtEndBar(bar) + 1);
      const QRect box(x - fm.horizontalAdvance(t), StaffTop[0] - fm.height(), fm.horizontalAdvance(t), fm.height());
      dc->setPen(Qt::black);
      dc->drawText(box.left(), box.top() + fm.ascent(), t);
      Texts.push_back({10, t.trimmed().toStdString(), box});
    }
  }
  DrawBarTexts(dc, firstBar, lastBar);
}

int32_t StaffWinObj2::KeySigPreviewBarLineOffset(int32_t bar, int32_t barTick) {
  if (!Printing || bar < 2 || barTick < FirstQNoteTime + TicksPerScreen || !KeySigChangeThisBar(bar) || !NotationSet.ShowKeySig ||
      !NotationSet.EngraverSpacing || NotationVars.EditableNotationMode)
    return 0;
  return -DrawKeySignatureChange(nullptr, 1, 0, false, bar, true) - BarLinePenWidth;
}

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
  const int32_t base = StaffTop[0] + StaffHeight - Round(NoteDistance) * (NotationSet.ChordVerticalPosition + 6);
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
    // Clear of the highest note under the chord.
    if (const int32_t n = HighestNoteNearChordSlot(TrackNumber, s, FnBassTrebleClefSplitAt(), true); n > 0)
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
  const int32_t staveWidth = NoteWindowWidth;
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
      int32_t x = tagged ? TicksToXPos(e->TimeStamp) : LyricXOfTime(e->TimeStamp);
      if (x - SignatureWidth < staveWidth && !t.isEmpty()) {
        if (std::abs(y - prevY) >= h / 2) prev = -32000;  // a new row: no overlap chain
        // A syllable that would run into the one before is pushed right of
        // it; after a syllable ending in "-" it may touch it.
        x = std::max(x, prev + Round(w / 2.0) + (joined ? 0 : space));
        // One whose right half would pass the line's end goes a row lower, ending at the end.
        if (!tagged && x + Round(w / 2.0) > staveWidth) {
          extra += h;
          x = staveWidth - Round(w / 2.0);
        }
        const int32_t left = tagged ? x : x - Round(w / 2.0);
        placed.push_back({t, QRect(left, y + extra, fm.horizontalAdvance(t), h), w, tagged, tagKind});
        prev = (tagged ? left + w : x + Round(w / 2.0)) - 1;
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
    // Over two or more notes the slur ends on the last of them; from a single
    // note it runs to its end peg, and without notes it arches a staff height
    // over the staff from its start peg to its end peg.
    const int32_t endX = span.size() >= 2 ? span.back()->X : GridArray[clef][v];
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

void StaffWinObj2::DrawStaves(QPainter* dc) {
  dc_ = dc;
  BarLines.clear();
  Texts.clear();
  Symbols.clear();
  Rests.clear();
  TupletBrackets.clear();
  Beams.clear();
  Ties.clear();
  NumberOfNotes = 0;
  std::fill(std::begin(NoteStemDir), std::end(NoteStemDir), int8_t{0});
  GridArrayCounter[0] = GridArrayCounter[1] = 0;
  if (!dc || !Music) return;
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing, true);
  const double ss = StaffSpace;
  // Five lines per staff across the line; a tablature staff has a grey line a string.
  for (int staff = 0; staff < 2; ++staff) {
    if (ClefIsTablature(staff)) {
      for (int32_t i = 1; i <= NumGtrStrings(); ++i)
        dc->fillRect(QRect(0, TabStringY(i) - StemPenWidth / 2, NoteWindowWidth, StemPenWidth), QColor(192, 192, 192));
      continue;
    }
    const int32_t bottom = StaffTop[staff] + StaffHeight;
    for (int i = 0; i < 5; ++i)
      dc->fillRect(QRect(0, bottom - Round(i * 2 * NoteDistance) - StaveLinePenWidth / 2, NoteWindowWidth, StaveLinePenWidth), Qt::black);
  }
  (void)ss;
  dc->setPen(Qt::black);
  DrawClefsAndSignatures(dc);

  // The chord line (the bottom of the chord symbols), which beams keep below.
  ChordYPosition = StaffTop[0] + StaffHeight - Round(NoteDistance) * (NotationSet.ChordVerticalPosition + 6);
  // Engrave the bars of the line, treble staff then bass staff.
  const int32_t firstBar = CurrentMeasureNumber(FirstQNoteTime);
  int32_t bar = firstBar;
  MeasureFlatSharpArray[0] = 0;
  std::memset(lineFlatSharp_, 0, sizeof lineFlatSharp_);
  // Every line starts afresh: nothing carried from the line drawn before (it
  // may be another page, and an edit since may have freed its events) ...
  Notation->ClearCarriedNotes();
  Notation->ClearSavedCarriedNotes();
  OldTime = 0;
  // ... and the bar before it is engraved unseen, so that a note tied into
  // the first bar shown is carried.
  if (firstBar > 1 && DrawsNotes && BarIsDrawable(firstBar - 1)) {
    const int32_t start = MeasureToTick(firstBar - 1);
    NEChaseTime(std::max(start - PPQ(), 0));
    BarX_ = TicksToXPos(start);
    BarW_ = TicksToXPos(MeasureToTick(firstBar)) - BarX_;
    BarBeats_ = NMeterPTR->Numerator;
    BarSlots_ = TNotation::SlotsOfMeter(NMeterPTR->Numerator, NMeterPTR->Denominator);
    CurrentMeasure = static_cast<uint16_t>(firstBar - 1);
    BarStart_ = start;
    BarBeatTicks_ = PPQ();
    barGroups_.clear();
    for (int staff = 0; staff < 2; ++staff) {
      if (ClefIsTablature(staff)) continue;
      std::fill(std::begin(FlatSharpArray), std::end(FlatSharpArray), 0);
      NChaseMeterMeasure(firstBar - 1);
      Notation->ResetBeatPositions = staff == 0;
      Notation->NotateMeasure(staff == 0, NMeterPTR->Numerator, NMeterPTR->Denominator, CurrentDivisionsPerBeat);
    }
    barGroups_.clear();
    std::memcpy(NotationEng.SlotPositions, kSlotPositionsDefault, sizeof NotationEng.SlotPositions);
  } else {
    NEChaseTime(std::max(FirstQNoteTime - PPQ(), 0));
  }
  while (MeasureToTick(bar) < FirstQNoteTime + TicksPerScreen) {
    const int32_t start = MeasureToTick(bar);
    const int32_t end = MeasureToTick(bar + 1);
    BarX_ = TicksToXPos(start);
    BarW_ = TicksToXPos(end) - BarX_;
    if (BarIsDrawable(bar)) {
      BarBeats_ = NMeterPTR->Numerator;
      BarSlots_ = TNotation::SlotsOfMeter(NMeterPTR->Numerator, NMeterPTR->Denominator);
      CurrentMeasure = static_cast<uint16_t>(bar);
      // A key change at this bar (not at the line's start) stands just after the bar line.
      if (bar != firstBar && KeySigChangeThisBar(bar)) {
        if (!ClefIsTablature(0)) DrawKeySignatureChange(dc, 1, BarX_ + 2, true, bar, true);
        if (!ClefIsTablature(1)) DrawKeySignatureChange(dc, 2, BarX_ + 2, true, bar, true);
      }
      int32_t keyChangeWidth = 0;
      if (bar != firstBar && KeySigChangeThisBar(bar)) keyChangeWidth = DrawKeySignatureChange(nullptr, 1, BarX_ + 2, false, bar, true);
      // So does a meter change, after the key.
      NChaseMeterMeasure(bar);
      if (bar != firstBar && ShownMeterStartsAt(bar)) {
        const int32_t gap = NumWidth / 2;
        keyChangeWidth += gap + DrawTimeSignature(dc, BarX_ + 2 + keyChangeWidth + gap, NMeterPTR->Numerator,
                                                  NMeterPTR->Denominator);
      }
      BarStart_ = start;
      BarBeatTicks_ = PPQ();  // the slot grid's beats are quarters
      barGroups_.clear();
      for (int staff = 0; staff < 2 && DrawsNotes; ++staff) {
        if (ClefIsTablature(staff)) continue;  // the tablature staff shows the notes' frets only
        std::fill(std::begin(FlatSharpArray), std::end(FlatSharpArray), 0);
        NChaseMeterMeasure(bar);
        Notation->ResetBeatPositions = staff == 0;
        Notation->NotateMeasure(staff == 0, NMeterPTR->Numerator, NMeterPTR->Denominator, CurrentDivisionsPerBeat);
      }
      // On a printed page a part marker's double bar line stands inside the
      // bar it opens, or, for the bar opening the next line, just left of
      // this line's end: the notes make room for it.
      int32_t lineEndRoom = 0;
      if (Printing && EngraverSpacingApplies()) {
        const int32_t gap = Round(FatBarLinePenWidth * 1.6);
        if (BarHasPartMarker(bar)) keyChangeWidth += gap;
        if (BarHasPartMarker(bar + 1) && end - FirstQNoteTime + 60 >= TicksPerScreen) lineEndRoom = 5 * gap;
      }
      if (DrawsNotes) DrawBarGroups(keyChangeWidth, lineEndRoom);
      PossiblyDrawBarSectionLetter(dc, bar);
    }
    LastDrawnBar = bar;
    ++bar;
    if (bar > 32000) break;
  }
  DrawBarLinesAndNumbers(dc, firstBar, LastDrawnBar);
  if (!Printing) DrawClickTrackBeats(dc);
  DrawSlurs(dc);
  CollectChordHeightAdjustments();
  if (DrawsChordSymbols) DrawChordSymbols(dc);
  DrawSymbolGroups(dc);
  DrawLyrics(dc);
  LineXOffset = 0;
  DrawCurrentTimeIndicator(dc);
  dc->restore();
  dc_ = nullptr;
}

void StaffWinObj2::DrawClickTrackBeats(QPainter* dc) {
  const int track = GetClickTrack();
  if (track < 1 || track > kTrackSlotCount || !MainOptions.GetBool(MainOpt::ShowClickTrackLines) || !Song.TrackVars ||
      Song.TrackVars->TrackType[track] != 1 || !Song.TrackEventHeads[track])
    return;
  // Each click note on the screen is a line down the whole window: a definite
  // bar click in the duration lines' colour, an inferred one yellow, a beat
  // click blue; each says its bar and beat.
  const QColor durColour = NotationSet.DurLineColor ? QColor(0, 0, 255) : QColor(0, 255, 0);
  const QFontMetrics fm(LyricFont);
  dc->setFont(LyricFont);
  const int32_t end = FirstQNoteTime + TicksPerScreen;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
    if (e->TimeStamp > end) break;
    if (e->TimeStamp < FirstQNoteTime || !IsNoteOnEvent(e)) continue;
    const QColor colour = IsDefiniteBarClick(e) ? durColour : IsInferredBarClick(e) ? QColor(255, 255, 0) : QColor(0, 0, 255);
    const int32_t x = TicksToXPos(e->TimeStamp);
    dc->fillRect(QRect(x - DurLineThickNess / 2, 0, std::max(1, DurLineThickNess), 10000), colour);
    int32_t bar = 0, beat = 0;
    ClickTrackBarAndBeatAt(track, e->TimeStamp, bar, beat);
    const QString label = QStringLiteral("%1,%2").arg(bar).arg(beat);
    const int32_t y = HeaderH + VPos + 20;
    dc->setPen(Qt::black);
    dc->drawText(x, y + fm.ascent(), label);
    Texts.push_back({13, label.toStdString(), QRect(x, y, fm.horizontalAdvance(label), fm.height())});
  }
}

void StaffWinObj2::DrawStaffRollBeatLines(QPainter* dc) {
  // Light grey lines on the beats (solid) and their divisions (dotted) from
  // the top of the upper staff to the bottom of the lower one, each with a
  // small tick on the bottom line; every bar, beat and division is a peg of
  // both staves' insertion grids.
  GridArrayCounter[0] = GridArrayCounter[1] = 0;
  const auto peg = [&](int32_t x, int32_t time) {
    for (int clef = 0; clef < 2; ++clef) {
      if (GridArrayCounter[clef] >= kMaxPegsPerClef) continue;
      const int i = ++GridArrayCounter[clef];
      GridArray[clef][i] = x;
      GridArrayTime[clef][i] = time;
      GridArrayAdjustedPeg[clef][i] = i;
    }
  };
  const QColor grey(192, 192, 192);
  const int32_t w = std::max(1, Round(BarLinePenWidth / 2.0));
  const int32_t top = StaffTop[0];
  const int32_t bottom = StaffTop[1] + StaffHeight;
  const auto line = [&](int32_t x, bool dotted) {
    dc->setPen(QPen(grey, w, dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap));
    dc->drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, bottom - w));
    dc->fillRect(QRect(x, bottom - Round(NoteDistance / 2), 1, Round(NoteDistance / 2)), grey);
  };
  const int32_t lineEnd = FirstQNoteTime + TicksPerScreen;
  int32_t t = FirstQNoteTime;
  while (t <= lineEnd) {
    NChaseMeter(t);
    if (!NMeterPTR || NTicksPerBeat <= 0) break;
    const int32_t b = NTicksPerBeat;
    t = NMeterPTR->Time + (t - NMeterPTR->Time) / b * b;
    const int32_t x = TicksToXPos(t);
    const bool barStart = (t - NMeterPTR->Time) % (b * std::max<int>(NMeterPTR->Numerator, 1)) == 0;
    if (t >= FirstQNoteTime) {
      if (!barStart) line(x, false);
      peg(x, t);
    }
    const int32_t d = CurrentDivisionsPerBeat;
    const int32_t step = d >= 2 ? Round(static_cast<double>(b) / d) : 0;
    if (d >= 2 && t + step <= lineEnd) {
      for (int32_t k = 1; k < d; ++k) {
        const int32_t st = t + k * step;
        if (st < FirstQNoteTime || st > lineEnd) continue;
        line(TicksToXPos(st), true);
        peg(TicksToXPos(st), st);
      }
    }
    t += b;
  }
}

void StaffWinObj2::DrawStaffRoll(QPainter* dc) {
  dc_ = dc;
  BarLines.clear();
  Texts.clear();
  Symbols.clear();
  if (!dc || !Music) return;
  dc->save();
  dc->setRenderHint(QPainter::Antialiasing, true);
  for (int staff = 0; staff < 2; ++staff) {
    const int32_t bottom = StaffTop[staff] + StaffHeight;
    for (int i = 0; i < 5; ++i)
      dc->fillRect(QRect(HalfofNoteWidth, bottom - Round(i * 2 * NoteDistance) - StaveLinePenWidth / 2, NoteWindowWidth - HalfofNoteWidth,
                         StaveLinePenWidth),
                   Qt::black);
  }
  dc->setPen(Qt::black);
  DrawClefsAndSignatures(dc);
  NoteRollWidth = std::max(1, NoteWindowWidth - SignatureWidth - ExtraMeasureWidth);
  FillNoteArray();
  if (NotationSet.ShowBarLines) {
    DrawStaffRollBeatLines(dc);
    const int32_t firstBar = CurrentMeasureNumber(FirstQNoteTime);
    int32_t last = firstBar;
    while (MeasureToTick(last + 1) <= FirstQNoteTime + TicksPerScreen && last < 32000) ++last;
    DrawBarLinesAndNumbers(dc, firstBar, last);
  }
  if (!Printing) DrawClickTrackBeats(dc);
  if (DrawsChordSymbols) DrawChordSymbols(dc);
  DrawLyrics(dc);
  const QColor lineColour = NotationSet.DurLineColor ? QColor(0, 0, 255) : QColor(0, 255, 0);
  const int32_t split = FnBassTrebleClefSplitAt();
  const int32_t tps = std::max(TicksPerScreen, 1);
  if (!DrawsNotes) NumberOfNotes = 0;
  const int32_t kept = NumberOfNotes;
  for (int32_t i = 1; i <= kept; ++i) {
    NoteRec& n = NoteArray[i];
    if (!n.SeqPtr) continue;
    CurrentChordSymbol = n.ChordSymbol;
    const bool treble = n.NoteNumber >= split;
    // The head only: DrawNote registers nothing here (the fill made the entry).
    NumberOfNotes = kNoteArraySize;
    int32_t y = DrawNote(dc, static_cast<uint8_t>(n.NoteNumber), 100, n.XPosition - HalfofNoteWidth, n.Status, n.FSNValue,
                         n.StaffPosition, 0, false, treble, 0, 0, false, n.SeqPtr, -1000000);
    if (y == 0) y = StepY(n.StaffPosition, treble);  // a lit note in a colour mode answers 0
    NumberOfNotes = kept;
    n.YPosition = y;
    n.NoteIsTreble = treble;
    n.GridXPos = n.XPosition - SignatureWidth;
    n.GridTime = n.SeqPtr->TimeStamp;
    if (NotationSet.ShowDurLines) {
      const int32_t len = Round(static_cast<double>(n.SeqPtr->Dur) / tps * NoteRollWidth);
      dc->fillRect(QRect(n.XPosition + HalfofNoteWidth, y - DurLineThickNess / 2, std::max(0, len - HalfofNoteWidth), DurLineThickNess),
                   lineColour);
    }
    if (NotationSet.ShowVelLines) {
      const int32_t h = Round(n.Vel / 127.0 * Round(NoteDistance * 8));
      dc->fillRect(QRect(n.XPosition - DurLineThickNess / 2, y - h, DurLineThickNess, h), lineColour);
    }
  }
  CurrentChordSymbol = 0;
  LineXOffset = 0;
  DrawCurrentTimeIndicator(dc);
  dc->restore();
  dc_ = nullptr;
}

}  // namespace vx
