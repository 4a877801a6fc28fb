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

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "notation/engine/slur_curve.h"
#include "notation/engine/staff_fill.h"
#include "notation/engine/ui/music_glyphs.h"
#include "platform/messages.h"

class QPainter;

namespace vx {

// Engraver spacing of one bar: what each of its slots holds, and the slot
// positions (hundredths of a four-quarter bar) computed from it.
struct TSpacingWork {
  uint8_t SlotKinds[kMaxBarSlots] = {};  // 0 empty, 1 note, 2 note with accidental, 3 rest, 4 continued, 5 continued with accidental
  int32_t SlotPercents[kMaxBarSlots] = {};
  int32_t AvailableWidth = 0;  // pixels of the bar
  int32_t BeatsPerBar = 0;
  int32_t SlotCount = 0;  // slots of the bar
  bool SlotDots[kMaxBarSlots] = {};
  bool SlotFlagsUp[kMaxBarSlots] = {};          // an unbeamed eighth or shorter with its stem up
  bool SlotDisplacedRight[kMaxBarSlots] = {};   // a head right of its stem (a second, stem up)
  uint8_t SlotDisplacedLeft[kMaxBarSlots] = {}; // the kind of a slot whose head sits left of its stem
  uint8_t BeatNeed[5] = {};  // beats 1..4: the room its micro notes need, hundredths of a four-quarter bar (0 = free)
};

// Where slot s stands without engraver spacing, in hundredths of a
// four-quarter bar: four slots a quarter, 5 apart, from 5 after the beat.
inline int32_t DefaultSlotPosition(int32_t s) { return 25 * (s / 4) + 5 * (s % 4 + 1); }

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
  uint8_t Kind = 0;  // 0 single, 1 thin-thin, 2 final, 3 thick-thin (lead-in, first part, repeat start), 4 repeat end
};

// One text drawn (bar numbers, chords, lyrics, staff texts).
struct TDrawnText {
  uint8_t Kind = 0;  // 1 bar number, 2 chord, 3 lyric, 4 section text, 5 section letter, 6 note name, 7 beat slash, 8 fret number,
                     // 9 part letter, 10 repeat count, 11 patch name, 12 marker name, 13 click bar and beat,
                     // 14 time signature, 15 tuplet number, 16 bend mark ("B", "(", ")")
  std::string Text;
  QRect Box;
};

// One rest drawn (staff 1 treble, 2 bass; its value code; Hard: a rest put in
// by a hard-rest controller, drawn blue).
struct TDrawnRest {
  int Staff = 1;
  int32_t Value = 0;
  int32_t X = 0;
  bool Hard = false;
};

// The first beam of a beamed run, from its left to its right stem.
struct TDrawnBeam {
  QPoint Left;
  QPoint Right;
};

// One notation symbol drawn from the track's symbol groups.
struct TDrawnSymbol {
  uint8_t Type = 0;  // nsSlur .. nsSectionLetter
  QRect Box;
};

// Services a staff window's edits call outside the notation layer; each may be unset.
struct TStaffEditHooks {
  // Sends one event at once to the track's output (the engine's foreground send).
  void (*SendEvent)(int32_t track, const EvRec& e) = nullptr;
  // The program's event dialog for one event and its note type (1..4); 0
  // Cancel, 1 OK, 2 Delete.
  int (*RunEventDialog)(EvRec& e, uint8_t& noteType, int32_t track) = nullptr;
  // The From/Thru region changed: the main window's displays follow.
  void (*RegionChanged)() = nullptr;
  // A drag on the staff window `sender` cleared the track selections: the
  // windows that show them follow.
  void (*SelectionsCleared)(HWND sender) = nullptr;
  // Writes the settings file.
  void (*WriteSettings)() = nullptr;
  // A pause of the given ms without dispatching messages.
  void (*Wait)(int32_t ms) = nullptr;
};
extern TStaffEditHooks StaffEditHooks;

struct TStaffDrawing {
  // The event most recently inserted from a staff (the automatic duration
  // starts from it); cleared when events are deleted.
  EvPntr LastInsertedEvent = nullptr;
  // The pitch range of the From/Thru region (sounding notes; 255 = none).
  uint8_t FromThruHighNote = 255;
  uint8_t FromThruLowNote = 255;
  // The peg length in ticks of the notes last drawn (the region margin at a line's first peg).
  int32_t MicroTickLength = 30;
};
extern TStaffDrawing StaffDraw;

// A font height sized for a 480-pixel-high screen, grown with the height of
// the primary screen; a printer's height, and any height on a screen of at
// most 480 pixels, stays as it is.
int32_t ScaleFontHeightForScreen(int32_t height, bool forPrinter);

// The duration values of the insert-duration types 0..8 (5 = Auto).
extern const uint8_t DurTypeValues[9];

class StaffWinObj2 : public StaffWinObj1 {
 public:
  StaffWinObj2();
  ~StaffWinObj2() override;

  // ---- Geometry, zoom and line arithmetic of a window.
  int32_t WClient = 0;   // client pixels, kept while minimised
  int32_t HClient = 0;
  int32_t VPos = 0;      // vertical scroll, 0..VRange
  int32_t VRange = 480;
  int32_t CurY = 0;
  int32_t HRange = 0;    // horizontal range in quarter notes, at most 32766
  int32_t ScreenHeight = 600;  // pixels of the screen the window is on
  QRect InValidationRect, HeaderRect, TimeLineRect;
  bool Initialized = false;
  bool StaffShuttingDown = false;
  bool Minimised = false;
  // Answers the window's resize; true when the fonts were rebuilt.
  bool WMSize(int32_t clientWidth, int32_t clientHeight, bool minimised);
  void ComputeWindowSizeParameters();
  void AdjustVPosAndRange();
  // The horizontal range for the song's length.
  int32_t SongHRange() const;
  // The next zoom percent (zoom 1 in, 0 out, else unchanged), 10..1000 with 96..104 taken as 100.
  static int32_t NextZoomPercent(int32_t percent, int zoom);
  void ZoomInOrOut(int zoom);
  int32_t CalcCurrentMeasure();
  int32_t CalcCurrentMeasureTime();
  int32_t BarsPerLineOfTime(int32_t time);
  int32_t CalcTicksOfCurrentScreen(int32_t measure);
  int32_t TicksOfPriorScreen(int32_t measure);
  // Line offsets of a text placed at document y: section letters, lyrics and texts.
  int32_t YPosToLyricY(int32_t y) const;
  int32_t NewYPosToLyricY(int32_t y) const;

  // ---- Window services the methods below ask for (the window overrides them).
  virtual HWND StaffHandle() const { return NullWindow; }
  // Fonts and pens rebuilt for the screen (ReleaseResources, InitStaffVars).
  virtual void RebuildFonts() {}
  // WM_USER+1: refill the notes and repaint the note area.
  virtual void RepaintNoteArea() {}
  // Set while a note of NoteArray is drawn again (it is not added a second time).
  bool RedrawingNote = false;
  // A printed line leaves out its chord symbols (the lower tracks of a
  // multi-track system, unless chords stand above each track).
  bool DrawsChordSymbols = true;
  // A printed line leaves out the clefs and the key signature at its start
  // (only the first line of a printout, or every line when asked, has them),
  // and a printout may leave out the notes (a chart of chords and bars).
  bool DrawsClefs = true;
  bool DrawsKeySignature = true;
  bool DrawsNotes = true;
  // The room the clefs, key and meter at a line's start take (the line's
  // SignatureWidth) for the switches above.
  int32_t LineSignatureWidth();
  // Draws the head of note i of NoteArray again with a colour flag (1 lit, 0 plain).
  void RedrawNoteHead(QPainter* dc, int32_t index, uint8_t color);
  // Draws one note of NoteArray again with a colour flag (highlighting).
  virtual void PaintNote(int32_t index, uint8_t color) { (void)index; (void)color; }
  // Moves the window on to the page that holds the play position.
  virtual void UpdateLocation() {}
  // Draws the From/Thru region again.
  virtual void PaintRegion() {}
  // The bars-per-line button shows the setting again.
  virtual void RenewBarsPerLineCaption() {}
  // The note shown at a document y (-1 when none).
  virtual int32_t YPosToNoteNumber(int32_t docY) const { (void)docY; return -1; }

  // ---- Editing from the staff. Each refuses while the song plays and takes
  // its own undo level first (nothing changes when the history refuses it).
  uint8_t BoxedLetterInsertionVal = 0;
  uint8_t CurrentDurType = 5;  // index of the duration menu, 5 = Auto
  bool RequestUndo();
  bool IsPlaying() const;
  // WM_USER+101 and WM_USER+10 (1, the window) to the main window; the song is changed.
  void NotifySongChanged();
  // Every pointer to the event of the window is dropped, then the event is
  // unlinked and freed (texts too); song end and the window's pointers follow.
  void RemoveTrackEvent(EvPntr e);
  // The song's data changed or the song was replaced: every pointer drawn
  // from it goes (notes of the screen, played and scrubbed notes, the track
  // cursors) until the next fill. A scrubbed note is ended first.
  void ForgetSongEvents();
  static int32_t InsertedNoteLength(uint8_t durType, int32_t ppq, uint8_t percent);
  bool InsertEvent(int32_t time, uint8_t noteNum, uint8_t channel, uint8_t noteType, bool play);
  void PossiblyShortenPriorNotes(int32_t time);
  bool DeleteEvent(EvPntr e, bool save);
  bool EditEvent(EvPntr e);
  void InsertAStaffNote(uint8_t noteNum, uint8_t channel);
  int32_t RemoveEvent(uint8_t eType, uint8_t byteBL, uint8_t byteBH, int32_t startTime, int32_t endTime,
                      uint8_t byteCL, uint8_t byteCH);
  EvPntr InsertController(int32_t time, uint8_t number, uint8_t value, bool lastAtTime);
  bool InsertHardRest(int32_t xPos, uint8_t cVal);
  bool DeleteHardRest(int32_t xPos, uint8_t cVal, bool redraw);
  // Whether the peg nearest xPos holds a hard rest of marker value cVal.
  bool HardRestAtPeg(int32_t xPos, uint8_t cVal);
  bool SearchForEvent(uint8_t eType, uint8_t byteBL, uint8_t byteBH, int32_t startTime, int32_t endTime,
                      uint8_t byteCL, uint8_t byteCH) const;
  int32_t NotesInThisRange(int32_t& startTime, int32_t& endTime, int clef, bool adjustTimes) const;
  EvPntr LastNoteInThisRange(int32_t startTime, int32_t endTime, int clef) const;
  void ChangeChannelOfOtherNotesInChord(uint8_t channel, EvPntr theEvent);
  // The micro resolution of the beat holding a tick in a clef (0 when none).
  uint8_t MicroResolutionOfTime(int32_t time, int clef) const;
  // The beat resolution dialog on the beat of a tick; the dialog is a hook so
  // tests and the window share one path.
  void BeatResDialog(int32_t time);
  bool BeatEditScreen();
  // "Choose Note To Edit" over entries 1..20 of editArray (NoteArray indexes,
  // 255 empty); the chosen row, or -1 after Cancel or when the chosen note
  // was deleted in the dialog (the notes are then refilled and repainted).
  int8_t NoteToEditScreen(uint8_t* editArray, int32_t helpId, int32_t trackNum, uint8_t action);

  // ---- Notation symbols (controller 89 groups with their controller 90 data).
  int32_t RightClickTime = 0;  // the tick of the last right click (section letters)
  // Removes a group: its controller 89 and every controller 90 directly after
  // it; returns the event that followed.
  EvPntr RemoveSymbolGroup(EvPntr group);
  // Inserts a group at a time, before or after the events already there; the first event.
  EvPntr InsertSymbolGroup(int32_t time, const std::vector<uint8_t>& values, bool beforeEqual);
  // The tick a symbol of a type code (1..10) belongs to: a point symbol up to
  // 120 ticks after a note of its staff takes the note's time.
  int32_t PossiblyAdjustedEventTime(EvPntr theEvent, int clef, uint8_t typeCode);
  // The staff a note is drawn on: 1 (bass) when its y lies below that of the
  // split note, else 0 (treble).
  int ClefOfNote(uint8_t noteNum, const EvRec* theEvent) const;
  // A note-on drawn on the staff of the clef.
  bool OnStaff(const EvRec* n, int clef) const;
  void DeleteNearestBoxedSectionLetterEventInThisRange(int32_t theNow, int32_t startTime, int32_t endTime);
  void DeleteNearestChordHeightAdjustMentEventInThisRange(int32_t theNow, int32_t startTime, int32_t endTime);
  int32_t ShortenNotationEventsInThisRange(int32_t startTime, int32_t endTime, int clef, uint8_t typeCode);
  int32_t DeleteNotationEventsInThisRange(int32_t startTime, int32_t endTime, int clef, uint8_t typeCode);
  bool IsEventOrphaned(EvPntr theEvent, int clef, uint8_t typeCode);
  // Removes the point symbols of a staff that stand at no note; the count.
  int32_t DeleteOrphanedNotationEvents(int clef, uint8_t typeCode);
  // Puts a symbol of a type (1..9 through the "Notation Event" dialog, 10 a
  // boxed section letter of BoxedLetterInsertionVal) on the staff at the
  // click's client y; true when the song changed.
  bool InsertDynamics(uint8_t eventType, int32_t theYLoc);
  // The tick of a peg of a clef, or the fallback when there is no such peg.
  int32_t PegTick(int clef, int32_t peg, int32_t fallback) const;

  // ---- Played notes and the From/Thru region.
  EvPntr SustainedNoteArray[kTrackSlotCount + 1][128] = {};
  bool HighlightFromPaint = false;
  // WM_USER+0: every sustained note of the window's track(s) drawn plain again.
  void UnHighlightNotes();
  // WM_USER+3: low byte of wParam the track, bit 8 set for a note that stopped.
  void HighlightNote(WPARAM wParam, EvPntr e);
  bool AdjustHighlightedNotes(uint8_t action);
  // Region drag.
  int32_t HighlightStartXLoc = 0, HighlightStartYLoc = 0, LastXLoc = 0, LastYLoc = 0;
  int32_t FromX = 0, ThruX = 0, FromY = 0, ThruY = 0;
  int32_t OriginalFromHighlightTime = 0, OriginalThruHighlightTime = 0;
  bool StartedHighlighting = false, CurrentlyHighlighting = false, FinishedVScrolling = false, MovedMouse = false;
  int32_t HDirectionBeyondClient = 0, VDirectionBeyondClient = 0;
  void PossiblyHighlightANewSection(int32_t x, int32_t y);
  // One step of the drag's auto-scroll while the pointer stays outside the
  // client area: a screen left or right (the region grows to the new
  // screen's edge), or a third of the height up or down. True when the view
  // moved. The window calls it on a timer with the drag's cadence.
  bool AutoScrollStep();
  // Moves the view (the window overrides these with its scrolling).
  virtual void ScrollScreenTo(int32_t hpos) { HPos = std::max(hpos, 0); }
  virtual void ScrollVerticallyTo(int32_t vpos) { VPos = std::clamp(vpos, 0, VRange); }
  void RecalcFromThruY();
  // The region rectangle in client pixels of the current screen; empty when none is shown.
  QRect FromThruRect() const;
  // Half of the gap before peg p of the upper staff (the edge margins).
  int32_t HalfGapBeforePeg(int32_t peg) const;

  // ---- Scrub mode and small routines.
  bool ScrubMode = false;
  bool MouseLBIsDown = false;
  int64_t ActivationTime = 0;
  EvPntr ScrubbedNoteOnArray[128] = {};
  void PossiblyPlayScrubbedNotes(int32_t theNow);
  void ShutOffScrubbedNotes();
  void AdjustNowToX(int32_t x);
  // One scrub step for the pointer at client (x, y); returns the page turn
  // asked for (-1 back, 1 on, 0 none).
  int ScrubModeRoutine(int32_t x, int32_t y);

  // Builds the fonts, pens and metrics for a device; false when the music
  // font is missing (message 444 has then been shown through the error box).
  bool InitStaffVars(QPainter* dc, const TStaffTarget& target);
  // The same for a window's drawing `width` pixels wide: the staff size
  // follows the screen's height, as on every notation window.
  bool InitStaffVarsForScreen(QPainter* dc, int width);

  // A text font: the user's font of a font kind at its user row (the LOGFONT
  // in the options), else the face; either at the given pixel height.
  static QFont UserFont(uint32_t kindOffset, uint8_t userKind, uint32_t fontOffset, const QString& face, int32_t pixelHeight);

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
  QFont KVTextUtilityFont;  // boxed section letters
  // The string line of the last fret number drawn (-30000: none).
  int32_t LastTabStringY = -30000;
  // Set while a note tied from an earlier one is drawn (it shows no fret number).
  bool DrawingTiedNote = false;
  // Note-name labels: [0] one character, [1] longer, [2] one character in a hollow head.
  QFont NoteNameFont[3];
  QFont StaffSlashFont;  // the beats of a slash bar
  bool FontsOk = false;

  // Colour and name modes: the palette index of a note (0 unless it is a
  // playable note-on and a colour mode is on) and its label (empty unless a
  // name mode is on).
  int32_t NoteColorIndex(uint8_t noteNum, const EvRec* e) const;
  std::string NoteLabel(uint8_t noteNum, const EvRec* e) const;

  // While NotationExportMode is on, the note groups and rests drawn with
  // times from XmlCaptureFrom up to XmlCaptureTo (the bars of the printed
  // line) go to the MusicXML capture; -1: nothing is captured.
  int32_t XmlCaptureFrom = -1, XmlCaptureTo = -1;

  // What the last DrawStaves drew.
  std::vector<TBarLineRec> BarLines;
  // The last bar of a printout (0 while not printing pages): the final bar
  // line closes it.
  int32_t PrintEndMeasure = 0;
  std::vector<TDrawnText> Texts;
  std::vector<TDrawnSymbol> Symbols;
  std::vector<TDrawnRest> Rests;
  std::vector<QRect> TupletBrackets;  // from the left end stroke to the right one
  std::vector<TDrawnBeam> Beams;     // the first beam of each beamed run
  std::vector<QRect> Ties;           // each tie's arc, from its left end to its right
  // The slur curves of the line (per pixel column), read by the chord symbols.
  TSlur TheSlur;
  // The y of the chord line (the text's baseline) of the last line drawn.
  int32_t ChordYPosition = 0;
  // Staff steps each beat's chord moves (chord-height symbols), by beat of
  // the line from 1; negative moves up.
  std::vector<int32_t> ChordYPosAdjustmentArray;
  // Stem direction of each note of NoteArray as drawn: 1 up, -1 down, 0 none.
  int8_t NoteStemDir[kNoteArraySize + 1] = {};
  // The y of a text at a lyric height (boxed section letters, lyrics).
  int32_t CalcYposOfLyricY(int32_t theLyricY, int32_t charHeight) const;
  // The chord text as the chord face writes it: the jazz chord face has its
  // flat sign at "!".
  static std::string ChordTextForFace(const std::string& text, bool jazzChordFace);
  // The chord face is the jazz chord face (kind 2, when installed).
  static bool JazzChordFaceInUse();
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
  // Tablature: the fret number of a note on the tablature staff, on the line
  // of the string chosen (the one string of a one-channel-per-string note,
  // else the highest string that takes it; channel 1..16, 0 none); dc may be
  // null (nothing drawn). Answers the fret, a NUL, a blank and the string
  // number, empty when no string can take the note.
  std::string DrawATabNote(QPainter* dc, int32_t xPos, uint8_t stringChannel, int32_t note, bool noteIsBend);
  // Height of the tablature staff relative to StaffHeight.
  double TabHeightRatio() const { return NumGtrStrings() / 6.0 * 1.35; }
  // y of string i (from 1) of the tablature staff.
  int32_t TabStringY(int32_t string) const;
  QFont TheTabTextFont;  // the "Tab" clef
  // With slash rests on, a rest that fills the bar on the slash staff is a
  // slash on every beat of the bar; true when the slashes were drawn.
  bool DrawSlashBar(QPainter* dc, int staff, int32_t restType);

  // The shift (<= 0) of a printed line's last bar line that leaves room for
  // the courtesy key signature of the bar starting the next line (at barTick).
  int32_t KeySigPreviewBarLineOffset(int32_t bar, int32_t barTick);
  // Whether a printed bar gets its number (the print options' bar-number mode).
  bool FnPrintThisBar(int32_t measure);
  // The patch a track sets in a bar (its table patch at the first bar shown
  // as 1), named from its patch list; empty when none.
  std::string PatchNameAtBar(int32_t track, int32_t bar);

  // Key signatures: width in pixels; nothing is drawn when draw is false.
  int32_t DrawKeySignature(QPainter* dc, int staffNum, int32_t xPos, bool draw);
  bool KeySigChangeThisBar(int32_t bar) const;
  int32_t DrawKeySignatureChange(QPainter* dc, int staffNum, int32_t xPos, bool draw, int32_t bar, bool naturals);
  // The meter's numerator over its denominator on both staves (not on
  // tablature); its width. Nothing is drawn without a painter.
  int32_t DrawTimeSignature(QPainter* dc, int32_t x, int numerator, int denominator);
  // Steps above the bottom line of key-signature accidental i (1..7).
  static int KeySigStep(bool flat, int i, int staffNum);

  // Measure arithmetic and following playback.
  uint16_t CurrentMeasureNumber(int32_t time);
  int32_t CurrentMeasureStart(int32_t time);
  uint8_t CurrentBeatInMeasure(int32_t time);
  // A time just before an odd beat (at most 20 ticks before it, in an even
  // beat) counts as that odd beat: chords typed there go to its pair.
  int32_t SnapToOddBeat(int32_t time);
  void MoveNowToNextOrLastBeat(int32_t& currentTime, int8_t direction);
  int32_t TicksToXPos(int32_t ticks) const;
  void AdjustToMeasureBoundary(int32_t theNow);
  // Moves the line to the song position; true when the page flipped (all
  // must be repainted), false when only the marker moved.
  bool FollowPosition(int32_t now, bool playing);
  void DrawCurrentTimeIndicator(QPainter* dc);
  // Scroll-ahead: once the marker passes the trigger percent of the music
  // width while playing, the left part of the staves already shows the next
  // page (ScrollAheadSeamX: where it ends); cleared by the next page flip.
  bool ScrollAheadOccurred = false;
  int32_t ScrollAheadSeamX = 0;
  // Due once the clock runs with the engine active and the position has
  // passed the trigger percent of the page's length.
  bool ScrollAheadDue(bool playing);
  // x where the next page's part ends, from the width of the drawing.
  int32_t ScrollAheadSeam(int32_t width) const;

  // Line widths of the thickness percents.
  static int32_t PercentWidth(int32_t percent, int32_t width);
  // Pixel height of the boxed section letters' font on the current target.
  int32_t BoxedLetterFontHeight() const;

  // Paints the whole line: staves, clefs, signatures, the engraved bars of
  // the track, bar lines and numbers, chords, symbols, lyrics, marker.
  void DrawStaves(QPainter* dc);

  void DrawTheNoteGroup() override;
  void DrawTheMicroNoteGroup() override;

  // The staff-roll view: staves, clefs, key signatures, bar lines, and the
  // screen's notes as heads at their times with duration and velocity lines.
  void DrawStaffRoll(QPainter* dc);
  // With the switch on, the click track's clicks on the screen as lines with their bar and beat.
  void DrawClickTrackBeats(QPainter* dc);
  // The staff-roll view's beat and division lines and its insertion pegs.
  void DrawStaffRollBeatLines(QPainter* dc);
  // Whether the bars of the next paint are spaced by their content.
  bool EngraverSpacingApplies() const;
  // Slot positions of a bar from what its slots hold.
  void CalcEngraverSpacing(TSpacingWork& work, int32_t scalePercent) const;
  int32_t SpacingSizeToPixels(int32_t size) const;
  // The slot positions of the last bar drawn with engraver spacing.
  std::vector<int32_t> PreviousSlotPositions;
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
    bool Grace = false;   // every note of the slot is a one-slot (grace) note: small heads, no beam
    bool Hidden = false;  // every note of the slot is invisible: nothing is drawn
    bool HardRest = false;  // a rest whose slot a hard-rest controller took
    std::vector<std::pair<int, EvPntr>> Notes;  // engraved number, event
  };
  // Grace items leave the beam; a group with fewer than two beamed notes has none.
  static void SettleGraceAndBeams(std::vector<TDrawItem>& items);
  // variant: how a beat of five divisions splits its sixteenths (2: two then
  // three, 3: three then two, written as a triplet and a duplet), else 0.
  void DrawItems(std::vector<TDrawItem>& items, uint8_t tuplet, uint8_t variant = 0, bool micro = false);
  // The stem direction of a finely divided beat's item (run: its notes
  // under one beam, or the item alone): 1 up, -1 down, 0 by the head's step.
  int8_t MicroStemDirection(const std::vector<TDrawItem>& items, const std::vector<size_t>& run, bool beamed) const;
  // The tick of a slot of the bar being drawn.
  int32_t SlotTime(int32_t slot) const;
  // The last item of the beamed run that begins at item i (i when none begins there).
  static size_t BeamRunEnd(const std::vector<TDrawItem>& items, size_t i);
  // The chord line a stems-up beam at this time stays below (INT32_MIN when no chord shows near it).
  int32_t BeamChordLimit(int32_t time);
  // The bracket over items first..last of a tuplet with its number.
  void DrawTupletBracket(const std::vector<TDrawItem>& items, size_t first, size_t last, uint8_t number);
  int32_t groupTopY_ = 0;  // the topmost ink of the group being drawn (heads, stems, rests)
  // Collects a slot's notes into an item (invisible ones left out) and marks grace items.
  void CollectItemNotes(TDrawItem& it, const EvPntr* notes, const uint8_t* flags, int lowest, int highest);
  // Hands a group's items, with their beams and tuplet bracket, to the MusicXML capture.
  void CaptureXmlItems(const std::vector<TDrawItem>& items, uint8_t tuplet);
  // A bar's groups are kept while both staves are notated, then spaced and drawn.
  struct TBarGroup {
    bool Treble = true;
    bool Micro = false;
    int32_t Beat = 1;
    int32_t Divisions = 4;
    uint8_t Tuplet = 0;
    uint8_t Variant = 0;  // five-division split of a micro beat (2 or 3), else 0
    uint16_t Chord = 0;
    std::vector<TDrawItem> Items;
  };
  std::vector<TBarGroup> barGroups_;
  int32_t BarStart_ = 0;
  int32_t BarBeatTicks_ = 0;
  // keyChangeWidth: room taken at the bar's start (key or meter change, a
  // printed part marker's double bar); lineEndRoom: room kept at its end.
  void FillSpacingWork(int32_t keyChangeWidth, int32_t lineEndRoom);
  void DrawBarGroups(int32_t keyChangeWidth, int32_t lineEndRoom = 0);
  void AddBarPegs();
  // The pegs of the bar's micro beats by staff and beat: screen x by division.
  struct TMicroPegs {
    int32_t Divisions = 0;
    std::array<int32_t, kMicroSlots> X{};
  };
  std::map<int32_t, TMicroPegs> microPegs_[2];
  // With engraver spacing, the places of a micro beat's pegs from what they
  // hold (fractions of the beat's width), else they stay evenly spaced.
  void MicroPegSpacing(const TBarGroup& g, int32_t beatWidth, double* pegs);
  // What each micro peg of the group holds, as the spacing weighs it.
  void FillMicroESInfo(const TBarGroup& g, int32_t beatWidth, TMicroESInfo& e, bool merge);
  // The room each micro beat of the bar needs, into SpacingWork.BeatNeed.
  void MeasureMicroBeats();
  void DrawChordItem(TDrawItem& it, int8_t stemDir, int32_t stemEndY, bool underBeam);
  int16_t FsnOfNote(int note, EvPntr e, int step);
  // The accidental last shown on each staff step in the line, by staff (0 upper).
  int8_t lineFlatSharp_[2][kFlatSharpHigh - kFlatSharpLow + 1] = {};
  int8_t LocalStep(int step, bool treble) const { return static_cast<int8_t>(treble ? step : step + 12); }
  int32_t StepY(int step, bool treble) const;
  void DrawTie(int32_t x1, int32_t x2, int32_t y, bool above);
  void DrawClefsAndSignatures(QPainter* dc);
  void DrawBarLinesAndNumbers(QPainter* dc, int32_t firstBar, int32_t lastBar);
  // The number of every bar of the line between the staves (printed bars by
  // the print settings), then its part letter, patch name and markers.
  void DrawBarTexts(QPainter* dc, int32_t firstBar, int32_t lastBar);
  void DrawChordSymbols(QPainter* dc);
  // The chord a beat slot shows: its own, or the one in force when restated.
  uint16_t ChordOfSlot(int32_t slot, bool firstBeatOfLine);
  // The chord a chord slot shows (ChordOfSlot; the line's first slot counts as its first beat).
  uint16_t FnNotChords(int32_t beat) const override;
  // Lyrics centred under their notes between the staves, tagged staff texts
  // at their heights (boxed for kind 2).
  void DrawLyrics(QPainter* dc);
  int32_t LyricXOfTime(int32_t time) const;
  void DrawSymbolGroups(QPainter* dc);
  // A boxed section letter (1..26 = A..Z) with its top-left corner at (left, top); its box.
  QRect DrawBoxedLetter(QPainter* dc, uint8_t letter, int32_t left, int32_t top);
  QRect BoxedLetterSize(uint8_t letter) const;
  // The section letter of a bar, boxed on the upper staff at the bar's start.
  void PossiblyDrawBarSectionLetter(QPainter* dc, int32_t bar);
  // The staff a bar's section letter stands on: 1 on a printed line of the bass staff alone.
  int SectionLetterStaff = 0;
  // The slurs of the line, lower staff first; the curves stay in TheSlur.
  void DrawSlurs(QPainter* dc);
  void DrawSlursOfClef(QPainter* dc, int clef);
  // Chord-height symbols of the line into ChordYPosAdjustmentArray.
  void CollectChordHeightAdjustments();
  int32_t SongEndTick() const;
  void DeleteNearestGroupOfType(uint8_t value, int32_t theNow, int32_t startTime, int32_t endTime);
  bool BarIsDrawable(int32_t bar);
  uint16_t RestCode(int32_t restType) const;

  int32_t BarX_ = 0;
  int32_t BarW_ = 0;
  int32_t BarBeats_ = 4;     // the meter's beats (slash rests)
  int32_t BarSlots_ = 16;    // sixteenth slots of the bar
  std::vector<int32_t> barSlotPos_;  // slot positions in force, hundredths of four quarters
  QPainter* dc_ = nullptr;
  TStaffTarget target_;
  bool fontMessageShown_ = false;
};

// Note colour palette and scale-degree labels of the colour and name modes.
extern const QRgb NoteColorPalette[12];

}  // namespace vx
