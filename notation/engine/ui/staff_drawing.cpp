#include "notation/engine/ui/staff_drawing.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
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
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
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
    // Only a printout ends with the final bar, after its last bar (a line
    // printed without a page layout: after the song's last bar).
    const bool finalBar = Printing && !dbl &&
                          (PrintEndMeasure > 0 ? m == PrintEndMeasure + 1 : end >= songEnd && MeasureToTick(bar) < songEnd);
    if (finalBar) rec.Kind = 2;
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
  const int32_t tps = std::max(TicksPerScreen, 1);
  if (!DrawsNotes) NumberOfNotes = 0;
  const int32_t kept = NumberOfNotes;
  for (int32_t i = 1; i <= kept; ++i) {
    NoteRec& n = NoteArray[i];
    if (!n.SeqPtr) continue;
    CurrentChordSymbol = n.ChordSymbol;
    // C4 and above on the treble staff, whatever the split of the engraved view.
    const bool treble = n.StaffPosition >= -2;
    const int32_t y = StepY(n.StaffPosition, treble);
    // The duration line runs right from the head's centre, the velocity line
    // up from it (a staff height at 127), a sharp's a little higher and a
    // flat's lower; with names in the heads they go under the head.
    const auto lines = [&] {
      const int32_t xC = n.XPosition;
      const int acc = AccidentalOfNote(static_cast<uint8_t>(n.NoteNumber), CurrentChordSymbol, n.SeqPtr, CurrentKeySig());
      const int32_t yC = y - acc * Round(NoteDistance / 2.5);
      if (NotationSet.ShowDurLines && n.SeqPtr->Dur > 0) {
        const int32_t x2 = std::min(32766, xC + Round(static_cast<double>(n.SeqPtr->Dur) / tps * NoteRollWidth));
        dc->fillRect(QRect(xC, yC - DurLineThickNess / 2, std::max(0, x2 - xC), DurLineThickNess), lineColour);
      }
      if (NotationSet.ShowVelLines && n.Vel > 0) {
        const int32_t h = Round(n.Vel / 127.0 * NoteDistance * 8);
        dc->fillRect(QRect(xC - DurLineThickNess / 2, yC - h, DurLineThickNess, h), lineColour);
      }
    };
    if (NoteNamesMode != 0) lines();
    // The head only: DrawNote registers nothing here (the fill made the entry).
    NumberOfNotes = kNoteArraySize;
    DrawNote(dc, static_cast<uint8_t>(n.NoteNumber), 100, n.XPosition - HalfofNoteWidth, n.Status, n.FSNValue, n.StaffPosition, 0,
             false, treble, 0, 0, false, n.SeqPtr, -1000000);
    NumberOfNotes = kept;
    n.YPosition = y;
    n.NoteIsTreble = treble;
    n.GridXPos = n.XPosition - SignatureWidth;
    n.GridTime = n.SeqPtr->TimeStamp;
    if (NoteNamesMode == 0) lines();
  }
  CurrentChordSymbol = 0;
  LineXOffset = 0;
  DrawCurrentTimeIndicator(dc);
  dc->restore();
  dc_ = nullptr;
}

}  // namespace vx
