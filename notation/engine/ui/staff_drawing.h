#pragma once
// StaffWinObj2: the drawing layer of a staff window. One drawing code paints
// engraved music onto any QPainter device (a window's back buffer, a printed
// or previewed page, a page bitmap): fonts, pens and metrics for the device
// (InitStaffVars), note placement and drawing, rests, note groups with their
// stems, beams, ties and tuplets, bar lines and numbers, clefs, key and time
// signatures, chord symbols, articulations, hairpins, slurs, lyrics, and the
// measure arithmetic that aligns the line to a bar and follows playback.
#include <QColor>
#include <QFont>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

#include "notation/engine/staff_fill.h"
#include "notation/engine/ui/music_glyphs.h"

class QPainter;

namespace vx {

// Engraver spacing of one bar: what each of its sixteen slots holds, and the
// slot positions (percent of a four-beat bar) computed from it.
struct TSpacingWork {
  uint8_t SlotKinds[16] = {};  // 0 empty, 1 note, 2 note with accidental, 3 rest, 4 continued, 5 continued with accidental
  uint8_t SlotPercents[16] = {};
  int32_t AvailableWidth = 0;  // pixels of the bar
  int32_t BeatsPerBar = 0;
  bool SlotDots[16] = {};
  bool SlotFlagsUp[16] = {};          // an unbeamed eighth or shorter with its stem up
  bool SlotDisplacedRight[16] = {};   // a head right of its stem (a second, stem up)
  uint8_t SlotDisplacedLeft[16] = {}; // the kind of a slot whose head sits left of its stem
};

// Nominal sizes of the spacing, in points.
enum : uint8_t {
  spLeftPad = 0,
  spRightPad = 12,
  spNoteHead = 12,
  spAccidental = 8,
  spRest = 12,
  spFlag = 8,
  spDisplacedRight = 8,
  spDisplacedLeft = 8,
  spDot = 5,
  spContinuedHead = 8,
  spContinuedAccidental = 6
};

// Where a staff drawing goes.
struct TStaffTarget {
  int Width = 800;          // pixels of the drawing area
  int Height = 600;         // pixels of the page (printing) or the screen (for the staff size)
  double DotsPerInch = 96;  // of the device
  bool Printing = false;    // a paper or preview page rather than the screen
};

// One bar line drawn, for the window's hit tests and the tests.
struct TBarLineRec {
  int32_t Bar = 0;  // the bar that the line ends
  int32_t X = 0;
  uint8_t Kind = 0;  // 0 single, 1 double, 2 final
};

// One text drawn (bar numbers, chords, lyrics, staff texts).
struct TDrawnText {
  uint8_t Kind = 0;  // 1 bar number, 2 chord, 3 lyric, 4 section text, 5 section letter
  std::string Text;
  QRect Box;
};

// One notation symbol drawn from the track's symbol groups.
struct TDrawnSymbol {
  uint8_t Type = 0;  // nsSlur .. nsSectionLetter
  QRect Box;
};

class StaffWinObj2 : public StaffWinObj1 {
 public:
  StaffWinObj2();

  // Builds the fonts, pens and metrics for a device; false when the music
  // font is missing (message 444 has then been shown through the error box).
  bool InitStaffVars(QPainter* dc, const TStaffTarget& target);

  // Metrics (pixels; NoteDistance is the height of one staff step).
  QPainter* GDC = nullptr;
  const TMusicFont* Music = nullptr;
  double ARatio = 1.0;
  double StaffSpace = 8;
  int32_t CurrentFontHeight = 80;
  int32_t MusicFontHeight = 73;
  int32_t OriginalStaffHeight = 32;
  double NoteDistance = 4;
  int32_t StaffYPos[3] = {};  // [1] treble, [2] bass: glyph origin line
  int32_t StaffYDistance = 0;
  int32_t StaffDistance = 0;
  int32_t StaffYPosAdjust = 0;
  int32_t NoteCharWidth = 10;
  int32_t HalfofNoteWidth = 5;
  double RealHalfOfNoteWidth = 5;
  int32_t StemPenWidth = 1;
  int32_t HalfOfStemPenWidth = 1;
  int32_t BarLinePenWidth = 1;
  int32_t FatBarLinePenWidth = 3;
  int32_t StaveLinePenWidth = 1;
  int32_t TiePenWidth = 2;
  int32_t SlurPenWidth = 2;
  int32_t BeamThickness = 3;
  int32_t DurLineThickNess = 1;
  int32_t NumWidth = 10;
  int32_t TrebleClefWidth = 20;
  int32_t LedgerLineWidth = 16;
  int32_t LedgerOffset = 3;
  int32_t HeaderH = 20;
  int32_t LineXOffset = 0;  // x of the current-time marker, 0 = not drawn
  QColor HeaderColour = Qt::white;  // the strip the marker runs in
  int32_t Now = 0;
  int32_t RecentStemDirection = 0;
  QFont BarNumFont, ChordFont, LyricFont, NumberFont, TabFont;
  bool FontsOk = false;

  // What the last DrawStaves drew.
  std::vector<TBarLineRec> BarLines;
  std::vector<TDrawnText> Texts;
  std::vector<TDrawnSymbol> Symbols;
  int32_t KeySigX[3] = {};    // x of the first key-signature accidental per staff
  int32_t TimeSigX = 0;       // x of the time signature, 0 when none
  int32_t LastDrawnBar = 0;
  bool FirstLine = true;  // the line is the first of its page (the screen's only line)

  // Note placement and drawing.
  int32_t NoteNumToYPos(uint8_t noteNum, const EvRec* theEvent) const;
  int32_t DrawNote(QPainter* dc, uint8_t noteNum, uint8_t noteType, int32_t xPos, uint8_t color, int16_t fsnValue,
                   int8_t noteOffset, uint8_t numDots, bool adjustXPos, bool noteIsTreble, int8_t stemDirection,
                   int32_t accidentalOffset, bool graceNote, EvPntr notePtr, int32_t aGridXPos);
  void DrawRest(QPainter* dc, int staff, int32_t restType, int32_t xPos, bool adjustXPos, uint8_t numDots,
                bool isHardRest);

  // Key signatures: width in pixels; nothing is drawn when draw is false.
  int32_t DrawKeySignature(QPainter* dc, int staffNum, int32_t xPos, bool draw);
  bool KeySigChangeThisBar(int32_t bar) const;
  int32_t DrawKeySignatureChange(QPainter* dc, int staffNum, int32_t xPos, bool draw, int32_t bar, bool naturals);
  // Steps above the bottom line of key-signature accidental i (1..7).
  static int KeySigStep(bool flat, int i, int staffNum);

  // Measure arithmetic and following playback.
  uint16_t CurrentMeasureNumber(int32_t time);
  int32_t CurrentMeasureStart(int32_t time);
  uint8_t CurrentBeatInMeasure(int32_t time);
  static int32_t XPositionToQNote(int32_t x) { return x + 1; }
  void MoveNowToNextOrLastBeat(int32_t& currentTime, int8_t direction);
  int32_t TicksToXPos(int32_t ticks) const;
  void AdjustToMeasureBoundary(int32_t theNow);
  // Moves the line to the song position; true when the page flipped (all
  // must be repainted), false when only the marker moved.
  bool FollowPosition(int32_t now, bool playing);
  void DrawCurrentTimeIndicator(QPainter* dc);
  // Once per run: message 461 when a meter outside 1/4..4/4 exists.
  void ScanTimeSignatures();

  // Line widths of the thickness percents.
  static int32_t PercentWidth(int32_t percent, int32_t width);

  // Paints the whole line: staves, clefs, signatures, the engraved bars of
  // the track, bar lines and numbers, chords, symbols, lyrics, marker.
  void DrawStaves(QPainter* dc);

  void DrawTheNoteGroup() override;
  void DrawTheMicroNoteGroup() override;

  // The staff-roll view: staves, clefs, key signatures, bar lines, and the
  // screen's notes as heads at their times with duration and velocity lines.
  void DrawStaffRoll(QPainter* dc);
  // Whether the bars of the next paint are spaced by their content.
  bool EngraverSpacingApplies() const;
  // Slot positions of a bar from what its slots hold.
  void CalcEngraverSpacing(TSpacingWork& work, int32_t scalePercent) const;
  int32_t SpacingSizeToPixels(int32_t size) const;
  // The slot positions of the last bar drawn with engraver spacing.
  uint8_t PreviousSlotPositions[16] = {};
  TSpacingWork SpacingWork;

 protected:
  struct TDrawItem {
    int32_t X = 0;
    int32_t Slot = 0;  // bar slot, or micro slot of a micro group
    int32_t Time = 0;  // tick of the slot
    int32_t Value = 0;
    uint8_t Dots = 0;
    bool Beamed = false;
    bool Tied = false;
    std::vector<std::pair<int, EvPntr>> Notes;  // engraved number, event
  };
  void DrawItems(std::vector<TDrawItem>& items, uint8_t tuplet);
  // A bar's groups are kept while both staves are notated, then spaced and drawn.
  struct TBarGroup {
    bool Treble = true;
    bool Micro = false;
    int32_t Beat = 1;
    int32_t Divisions = 4;
    uint8_t Tuplet = 0;
    uint16_t Chord = 0;
    std::vector<TDrawItem> Items;
  };
  std::vector<TBarGroup> barGroups_;
  int32_t BarStart_ = 0;
  int32_t BarBeatTicks_ = 0;
  void FillSpacingWork(int32_t keyChangeWidth);
  void DrawBarGroups(int32_t keyChangeWidth);
  void AddBarPegs();
  void DrawChordItem(TDrawItem& it, int8_t stemDir, int32_t stemEndY, bool underBeam);
  int16_t FsnOfNote(int note, EvPntr e, int step);
  int8_t LocalStep(int step, bool treble) const { return static_cast<int8_t>(treble ? step : step + 12); }
  int32_t StepY(int step, bool treble) const;
  void DrawTie(int32_t x1, int32_t x2, int32_t y, bool above);
  void DrawClefsAndSignatures(QPainter* dc);
  void DrawBarLinesAndNumbers(QPainter* dc, int32_t firstBar, int32_t lastBar);
  void DrawChordSymbols(QPainter* dc);
  // The chord a beat slot shows: its own, or the one in force when restated.
  uint16_t ChordOfSlot(int32_t slot, bool firstBeatOfLine);
  void DrawLyrics(QPainter* dc);
  void DrawSymbolGroups(QPainter* dc);
  int32_t SongEndTick() const;
  bool BarIsDrawable(int32_t bar);
  uint16_t RestCode(int32_t restType) const;
  QColor NoteColour(uint8_t noteNum, uint8_t color) const;

  int32_t BarX_ = 0;
  int32_t BarW_ = 0;
  int32_t BarBeats_ = 4;
  QPainter* dc_ = nullptr;
  TStaffTarget target_;
  bool fontMessageShown_ = false;
};

// Note colour palette and scale-degree labels of the colour and name modes.
extern const QRgb NoteColorPalette[12];

}  // namespace vx
