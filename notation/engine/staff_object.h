#pragma once
// The staff object: the state of one notation or lead-sheet window showing
// one track (or, when printing, several selected tracks), and the services
// every stage of laying out notation uses: walking the track to a time with
// the meter and tempo in force there, the key of a bar, the chord of a time,
// the staff's visual transposition, the note at which the staves split,
// the notation time offset and the glitch filter; with the clef, tablature
// and tuning rules. It is a plain object: the notation window joins it to a
// widget. The engraving engine calls back into it through TNotationHost.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/shared_records.h"
#include "notation/engine/notation_engine.h"
#include "notation/engine/notation_model.h"

namespace vx {

class StaffWinObj : public TNotationHost {
 public:
  StaffWinObj();
  ~StaffWinObj() override;
  StaffWinObj(const StaffWinObj&) = delete;
  StaffWinObj& operator=(const StaffWinObj&) = delete;

  // Grids of the screen (pegs indexed from 1; element 0 unused).
  uint8_t MicroResolutionsofScreen[2][kScreenQNoteEntries] = {};
  int32_t GridArray[2][kMaxPegsPerClef + 1] = {};
  int32_t GridArrayAdjustedPeg[2][kMaxPegsPerClef + 1] = {};
  int32_t GridArrayTime[2][kMaxPegsPerClef + 1] = {};
  GridInfoRec GridArrayInfo[2][kMaxPegsPerClef + 1] = {};
  uint16_t GridArrayCounter[2] = {};
  // Notes and lyrics of the screen (indexed from 1).
  NoteRec NoteArray[kNoteArraySize + 1] = {};
  LyricRec LyricArray[kLyricArraySize + 1] = {};
  int32_t NumberOfNotes = 0;
  int32_t NumberOfLyrics = 0;
  // Accidentals in force per staff step -40..40 (index + 40).
  int8_t FlatSharpArray[kFlatSharpHigh - kFlatSharpLow + 1] = {};
  int8_t MeasureFlatSharpArray[kFlatSharpHigh - kFlatSharpLow + 1] = {};
  int8_t& FlatSharpAt(int step) { return FlatSharpArray[step - kFlatSharpLow]; }
  // Chord codes per quarter note of the line, -4..100 (index + 4).
  uint16_t ChordsOfScreen[kChordsOfScreenHigh - kChordsOfScreenLow + 1] = {};
  uint16_t CurrentChordSymbol = 0;
  uint8_t MinNoteInCurMicroChord = 127;
  uint8_t MaxNoteInCurMicroChord = 0;
  int32_t LastBeatMicroChordEndTime = 0;

  // Geometry the fills and line arithmetic use.
  int32_t NoteRollWidth = 1;
  int32_t NoteWindowWidth = 1;
  int32_t CurrentNoteRollWidth = 1;
  int32_t ExtraMeasureWidth = 0;
  int32_t SignatureWidth = 0;
  int32_t SavedMeterWidth = 0;
  double WidthRatio = 1.0;
  int32_t StaffHeight = 56;
  int32_t StaffTop[2] = {0, 0};

  // Time and position.
  int32_t TicksPerScreen = 0;
  int32_t TicksPerWindow = 0;
  int32_t TotalTicksPerScreen = 0;
  int32_t TotalTicksPerWindow = 0;
  uint8_t QNotesPerWindow = 0;
  uint8_t TheQNotesPerScreen = 0;
  uint8_t CurrentDivisionsPerBeat = 4;
  int32_t FirstQNote = 1;
  int32_t FirstQNoteTime = 0;
  uint16_t CurrentMeasure = 1;
  int32_t CurrentMeasureTime = 0;
  int32_t PreviousMeasure = 0;
  int32_t OldTime = 0;
  int32_t MostRecentChasedTime = 0;
  uint8_t MostRecentBarsPerLineController = 0;
  uint8_t CurrentClef = 0;
  int32_t HPos = 0;

  // Track walking and maps.
  int32_t TrackNumber = 1;
  EvPntr TrackPointer = nullptr;
  EvPntr FirstTrackPointer = nullptr;
  EvPntr LastTrackPointer = nullptr;
  bool BeforeEnd = false;
  MeterRec* NMeterPTR = nullptr;
  int32_t NTicksPerBeat = 0;
  TempoRec* NTempoPointer = nullptr;

  // Printing.
  bool Printing = false;
  bool OneClefv = false;
  int32_t PrintVal = 0;
  uint8_t NumTracksSelected = 0;
  int32_t TrackArray[8] = {};
  bool IsLeadSheet = false;

  // The window's engraving engine (nil when it could not be created).
  std::unique_ptr<TNotation> Notation;

  // Track pointers from the song's per-slot arrays, and the recognition of
  // MIDI guitar and chart tracks; after every edit.
  void UpdateStaffTrackPointers();
  bool TrackIsMidiGuitar = false;
  bool TrackIsChart = false;

  // Chasing.
  void NEChaseTime(int32_t searchTime);
  void ForwardChaseTime(int32_t searchTime);
  void NEChaseRecentTime(int32_t searchTime);
  EvPntr ReturnLast() const;
  void NChaseMeter(int32_t searchTime);
  void NChaseMeterMeasure(int32_t measure);
  void NChaseTempo(int32_t searchTime);
  bool TimeSigChangeThisMeasure(int32_t measure);

  // Keys and chords.
  int32_t KeySigOfBar(int32_t bar) const;
  int32_t CurrentKeySig() const;
  int32_t CurrentKeySigBasedOnKeySign() const;
  uint16_t ChordSymbolOfTime(int32_t time) const;
  void CalcCurrentChordSymbolOfNote(const EvRec* e, int32_t noteNum, int32_t minTime);
  int32_t BeatOfTime(int32_t time) const;
  int32_t IncludedTicksFromLineStart(int32_t ticks) const { return ticks - FirstQNoteTime; }

  // Chord text of a quarter note of the line (1-based), empty when the beat
  // shows no chord; the highest engraved note near a chord slot (0 when none).
  std::string ChordTextOfBeat(int32_t beat) const;
  int32_t HighestNoteNearChordSlot(int32_t track, int32_t chordSlot, int32_t limit, bool useLimit) const;
  // The chord a beat of the line shows (0 = none); the chord drawing refines it.
  virtual uint16_t FnNotChords(int32_t beat) const;

  // Transposition and clef split.
  int32_t StaffTranspose() const;
  int32_t Transpose(int32_t note) const;
  int32_t EngravedNoteNumber(int32_t note) const;
  int32_t FnBassTrebleClefSplitAt() const;

  // Time helpers of the fills.
  int32_t NotationTickOffset(int32_t time) const;
  int32_t TickInBeat(int32_t time) const;
  bool IsGlitchNote(int32_t velocity, int32_t length, double tempo) const;

  // Pitch under a y position of the staff-roll view; -1 when none.
  int32_t YHalfStepPosToNoteNum(int32_t yPos) const;

  // Clefs and tablature.
  bool PerTrackPrinting() const;
  bool PlainView() const;
  uint8_t FnTablatureType() const;
  bool FNShowTablature() const;
  bool FnShowBassTablature() const;
  bool ClefIsTablature(int clef) const;
  int FnTabClef() const;
  int FnNonTabClef() const;
  int32_t NumGtrStrings() const;
  bool OneClef() const;
  bool FNIncludeTrebleClef() const;
  bool FNIncludeBassClef() const;
  bool FnShowGuitarDiagrams() const;
  int8_t CapoSetting() const;
  // The sounding note of a note as shown (the staff transposition undone).
  int32_t TransposeVisualToActual(int32_t note) const;
  // String and fret of a note shown on the tablature staff: the highest string
  // whose fret is at least the hand position (the guitar window's, -1 when
  // none), or the one string of a one-channel-per-string note; the capo is
  // taken off the fret. False when no string can take the note. The text the
  // drawing writes is the fret, a NUL, a blank and the string number.
  bool TabFretOfNote(int32_t note, uint8_t stringChannel, int32_t handPosition, int32_t& fret, int32_t& string) const;
  std::string TabNoteText(int32_t note, uint8_t stringChannel, int32_t handPosition) const;
  bool CanShowNotation() const { return ShowsEngravedNotation; }
  // Whether the window shows engraved notation (set by the window).
  bool ShowsEngravedNotation = true;

  // Engraving callbacks; the window overrides the drawing ones.
  void FillTheNotationBarStructureWithNotesAndDurations() override {}
  void DrawTheNoteGroup() override {}
  void FillMicroPegStructureWithNotesAndDurations() override {}
  void DrawTheMicroNoteGroup() override {}

  // The track this window currently reads (the first selected track when printing several).
  int32_t PPQ() const;
};

// Tablature types 0..18 (18 and above: the user's tuning).
constexpr int kTablatureTypeCount = 18;
extern const uint8_t TablatureStringCounts[kTablatureTypeCount];
extern const uint8_t TablatureTunings[kTablatureTypeCount][6];
// Message ids of the tablature list captions, type 0..18.
extern const uint16_t TablatureCaptionIds[kTablatureTypeCount + 1];
// Tuning note of a string (from 1) of a tablature type.
int32_t TuningNoteOfString(uint8_t type, int32_t string);

bool IsMidiGuitarTrack(int32_t track);
bool IsChartTrack(int32_t track);

// The guitar window's hand position: -1 "All" or a fret 0..24. Tablature
// puts a note on the highest string where its fret is at least this.
extern int32_t GuitarPosition;

// Main options of the notation read from the options record.
int8_t GuitarCapo();
uint8_t TablatureType();
uint8_t TrackTablatureType(int32_t track);
bool TrackIncludeTreble(int32_t track);
bool TrackIncludeBass(int32_t track);
uint8_t UserTuningNote(int32_t string);
// Strings of the user-defined tuning (1..6; 6 when none is set).
int32_t UserStringCount();
// Tempo of the song's first tempo record.
double SongStartTempo();

}  // namespace vx
