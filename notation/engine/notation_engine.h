#pragma once
// TNotation, the engraving engine of a notation window: given one bar of one
// staff it has the window fill the bar structure (sixteen slots per bar),
// analyses and groups the slots into note groups (values, rests, dots, ties,
// beams, triplets) and hands each group to the window; beats with their own
// resolution go through the micro path (up to 32 micro slots per beat).
// The window's messages of the original design are the four calls of
// TNotationHost, made synchronously while the engine engraves.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/shared_records.h"

namespace vx {

class TNotationHost {
 public:
  virtual ~TNotationHost() = default;
  // Fill the bar structure for CurrentMeasure and the staff being engraved.
  virtual void FillTheNotationBarStructureWithNotesAndDurations() = 0;
  // Draw the group in the note group record.
  virtual void DrawTheNoteGroup() = 0;
  // Fill the micro structure of the beat of CurrentSlot.
  virtual void FillMicroPegStructureWithNotesAndDurations() = 0;
  // Draw the micro group record.
  virtual void DrawTheMicroNoteGroup() = 0;
};

// Slots (sixteenths) of a four-quarter bar; the slot tables of the spacing
// are laid out for it.
constexpr int kSlotsPerBar = 16;
// Slots of the longest bar the meter dialog accepts (99/1).
constexpr int kMaxBarSlots = 99 * 16;
// Items of one note group: a beat of three eighths holds up to six sixteenths.
constexpr int kMaxGroupItems = 8;
constexpr int kMicroSlots = 32;
constexpr uint8_t kNotTied = 99;         // of micro slots
constexpr uint16_t kNotTiedSlot = 0xFFFF;  // of bar slots
constexpr uint8_t kNoMicroOverflow = 100;

// Value codes of note groups: note values, rests are 100 + the note code.
enum : int32_t { nvWhole = 1, nvHalf = 2, nvQuarter = 4, nvEighth = 8, nvSixteenth = 16, nvThirtySecond = 32,
                 nvSixtyFourth = 64, nvHundredTwentyEighth = 65, nvRest = 100 };

struct TNoteGroupRec {
  uint8_t GroupCount = 0;
  uint16_t GroupLength = 0;
  uint8_t GroupTuplet = 0;
  uint16_t ItemSlot[kMaxGroupItems] = {};
  int32_t ItemValue[kMaxGroupItems] = {};
  uint8_t ItemDots[kMaxGroupItems] = {};
  bool ItemBeamed[kMaxGroupItems] = {};
};

// One beat group of a bar: the stretch of slots whose notes are grouped and
// beamed together. Quarter runs (1 to 4 quarters from a quarter) use the
// group tables; beats of three units (a dotted quarter of eighths, a dotted
// eighth of sixteenths) and short remainders are grouped by note lengths.
enum : uint8_t { bgQuarters = 0, bgThreeUnits = 1, bgShort = 2 };
struct TBeatGroup {
  int32_t Start = 0;
  int32_t Length = 0;
  uint8_t Kind = bgQuarters;
  int32_t Unit = 1;  // slots of one unit of a three-unit beat
};

// A note (chord) carried from one grid into the next: over the bar line, or
// between regular and micro beats. Remainder counts in the grid it leaves.
struct TCarriedNote {
  int32_t Remainder = 0;
  EvPntr Notes[128] = {};
  uint8_t Flags[128] = {};
  uint16_t Slot = 0;
  uint8_t Lowest = 127;
  uint8_t Highest = 0;
  void Clear() { *this = TCarriedNote{}; }
};

struct TBarStructure {
  EvPntr SlotNotes[kMaxBarSlots][128];
  uint8_t SlotNoteFlags[kMaxBarSlots][128];
  int32_t SlotDuration[kMaxBarSlots];
  uint16_t SlotTiedFrom[kMaxBarSlots];
  bool SlotTaken[kMaxBarSlots];
  uint8_t SlotLowest[kMaxBarSlots];
  uint8_t SlotHighest[kMaxBarSlots];
};

struct TMicroStructure {
  EvPntr MicroNotes[kMicroSlots][128];
  uint8_t MicroNoteFlags[kMicroSlots][128];
  int32_t MicroDuration[kMicroSlots];
  uint8_t MicroTiedFrom[kMicroSlots];
  bool MicroTaken[kMicroSlots];
  uint8_t MicroLowest[kMicroSlots];
  uint8_t MicroHighest[kMicroSlots];
  uint8_t MicroDivisions;
  uint8_t MicroLevel;
  uint8_t MicroOverflowIndex;
  uint8_t MicroOverflowAmount;
  uint8_t MicroBeat;
  bool HasNote(int i) const { return MicroNotes[i][MicroLowest[i]] != nullptr; }
};

struct TMicroGroupRec {
  uint8_t MicroItemCount;
  uint8_t MicroGroupDivisions;
  uint8_t MicroTuplet;
  uint8_t MicroItemSlot[kMicroSlots];
  int32_t MicroItemValue[kMicroSlots];
  uint8_t MicroItemDots[kMicroSlots];
  bool MicroItemBeamed[kMicroSlots];
};

// The spacing record of one micro beat, kept by the micro drawing.
struct TMicroESInfo {
  int32_t PixelWidthOfThisBeat = 0;
  int32_t Resolution = 0;
  int32_t BeatNumber = 1;
  int32_t BeatsPerBar = 4;
  double PixelsPerInch = 96;
  uint8_t PegsUsed[kMicroSlots] = {};
  uint8_t CloseVoicingToTheLeft[kMicroSlots] = {};
  uint8_t CloseVoicingToTheRight[kMicroSlots] = {};
  uint8_t StemUpFlagPresent[kMicroSlots] = {};
  uint8_t NoteIsDotted[kMicroSlots] = {};
};

// Micro-chord tables of the bar being engraved (beats 1..4, chords 1..32,
// notes 1..16; element 0 unused).
constexpr int kMicroChordBeats = 4;
constexpr int kMicroChordsPerBeat = 32;
constexpr int kNotesPerMicroChord = 16;
struct TMicroChordTables {
  EvPntr MicroChordNotes[kMicroChordBeats + 1][kMicroChordsPerBeat + 1][kNotesPerMicroChord + 1];
  uint8_t MicroChordNoteCount[kMicroChordBeats + 1][kMicroChordsPerBeat + 1];
  uint8_t SavedMicroChordNoteCount[kMicroChordBeats + 1][kMicroChordsPerBeat + 1];
  uint8_t MicroChordCount[kMicroChordBeats + 1];
  uint8_t SavedMicroChordCount[kMicroChordBeats + 1];
  uint8_t MicroChordIsRest[kMicroChordBeats + 1][kMicroChordsPerBeat + 1];
  uint8_t MicroChordPeg[kMicroChordBeats + 1][kMicroChordsPerBeat + 1];
  int32_t MicroChordEndTime[kMicroChordBeats + 1];
};

struct TNotationEngineState {
  // Slot resolution g shared by the fills and the grouping (4 sixteenths,
  // 3 triplet feel, 2 eighths, 1 quarters).
  int32_t SlotDivisionsPerBeat = 4;
  // Beat positions (hundredths of a four-beat bar) and widths, beats 1..4.
  uint8_t BeatStart[5] = {0, 0, 25, 50, 75};
  uint8_t BeatNeed[5] = {};
  // x positions of the slots in hundredths of a four-beat bar.
  uint8_t SlotPositions[kSlotsPerBar] = {5, 10, 15, 20, 30, 35, 40, 45, 55, 60, 65, 70, 80, 85, 90, 95};
};
extern TNotationEngineState NotationEng;

extern const uint8_t kSlotPositionsDefault[kSlotsPerBar];

class TNotation : public TBarStructure {
 public:
  // Nil when memory for a buffer is not available.
  static std::unique_ptr<TNotation> Create(TNotationHost* window);
  void FreeBuffers();

  int32_t CurrentSlot = 0;
  uint8_t ScanLengths[17] = {};
  uint8_t ScanCount = 0;
  int32_t ScanTotal = 0;
  int32_t OverflowAmount = 0;
  int32_t OverflowSlot = 0;
  int32_t BeatsPerBar = 4;  // quarter beats of the bar (rounded up)
  int32_t SlotCount = 16;
  int32_t PrevSlotCount = 16;
  int32_t Numerator = 4;  // the bar's meter
  int32_t Denominator = 4;
  std::vector<TBeatGroup> BeatGroups;  // of the bar being engraved
  TCarriedNote Carried[2];
  TCarriedNote MicroCarry[2];
  bool IsTreble = true;
  bool ResetBeatPositions = true;
  bool LastStaffPass = true;
  bool MeasuringPass = false;
  TNoteGroupRec NoteGroup;
  TNotationHost* OwnerWindow = nullptr;

  // Saved groups of the window per clef (the window's business; cleared per bar).
  TNoteGroupRec SavedGroups[2][kSlotsPerBar];
  std::unique_ptr<TBarStructure> SavedBar[2];
  std::unique_ptr<uint8_t[]> SavedBuffer[2];  // 1,140 bytes each
  uint8_t SavedDivisionsPerBeat = 0;
  std::unique_ptr<TMicroStructure> SavedMicro[2][4];

  std::unique_ptr<TMicroStructure> Micro;  // MicroStructure
  std::unique_ptr<TMicroGroupRec> MicroGroup;
  std::unique_ptr<double[]> MicroPegX;  // 32
  double LastMicroPegX[2][kMicroSlots] = {};
  std::unique_ptr<double[]> MicroPegXByBeat;  // 2 x 5 x 32
  double& PegXByBeat(int clef, int beat, int i) { return MicroPegXByBeat[(clef * 5 + beat) * kMicroSlots + i]; }

  bool BeatIsMicro[2][5] = {};
  uint8_t BeatMicroRes[2][5] = {};
  uint8_t BeatMicroVariant[2][5] = {};
  uint8_t LastBeatMicroRes[2] = {};
  uint8_t PrevLastBeatMicroRes[2] = {};
  std::unique_ptr<TMicroChordTables> MicroChords;
  // Per clef, the last beat of the last bar (and one bar earlier): micro chords used and their end.
  bool LastBarUsedMicroChords[2] = {};
  int32_t LastBarMicroChordEndTime[2] = {};
  bool PrevBarUsedMicroChords[2] = {};
  int32_t PrevBarMicroChordEndTime[2] = {};
  bool BeatHasMicroChords[5] = {};
  uint8_t ClefIndex = 0;
  // The beat group being engraved (slots from the bar start).
  int32_t GroupStart = 0;
  int32_t GroupEnd = 16;

  // Engraves bar CurrentMeasure of the window for one staff in a meter of
  // beats/4; true when the bar's last beat was drawn as micro chords.
  bool NotateMeasure(bool isTreble, int32_t beats, int32_t divisions);
  // The same in any meter the meter map holds.
  bool NotateMeasure(bool isTreble, int32_t numerator, int32_t denominator, int32_t divisions);
  // Slots (sixteenths) of a bar of the meter: a bar of 32nds rounds up to
  // whole sixteenths; at least 1, at most kMaxBarSlots.
  static int32_t SlotsOfMeter(int32_t numerator, int32_t denominator);
  // How a bar of the meter is cut into beat groups (slots from the bar start).
  static std::vector<TBeatGroup> BeatGroupsOfMeter(int32_t numerator, int32_t denominator);
  // Per-beat resolutions and micro chords belong to bars of one to four
  // quarters; other meters are engraved on the regular grid alone.
  bool BarAllowsMicro() const { return Denominator == 4 && Numerator >= 1 && Numerator <= 4; }
  void ClearCarriedNotes();
  void ClearSavedCarriedNotes();

  int32_t FreeBeats() const;
  uint8_t MicroResOfBeat() const;
  bool BarHasMicroBeats() const;
  void EngraveMicroBeat();

  bool SlotHasNote(int i) const { return SlotNotes[i][SlotLowest[i]] != nullptr; }
  // Places a note (engraved number m) in a slot; duration in slots.
  void StoreSlotNote(int slot, int m, EvPntr e, bool oneSlot, int32_t duration);
  void TakeSlot(int slot);

 private:
  TNotation() = default;
  void ResetBar();
  void CarryIn();
  void TripletAdjustment();
  void CleanModeSlots();
  void TrimDurations();
  void MinimizeRestsSlots();
  void Scan(int w);
  bool IsRestGroup(int w) const;
  bool TryWholeBarOfMeter();
  void EngraveQuarterGroup(const TBeatGroup& g);
  void EngraveUnitGroup(const TBeatGroup& g);
  bool TryDottedHalfOfBeats(const TBeatGroup& g);
  void SplitSlot(int s, int inside);
  bool TryWholeBar(int free);
  bool TryThreeBeats(int free);
  bool TryTwoBeats(int free);
  bool TryOneBeat(int free);
  bool MatchRows(const struct TGroupRow* rows, int count, int w);
  void EmitGroup();
  void EndOfBar();
  void MicroCarryIn(int r);
  int32_t usedSlots_ = kMaxBarSlots;  // slots to clear at the next bar
  int32_t skipUntil_ = 0;             // a beat group already drawn with the one before
};

// The clean-mode rule on the notes of one slot (engraved number -> event):
// short notes played just before a neighbour one or two semitones away are
// taken out of the chord; lowest and highest are recomputed.
void CleanModeChord(EvPntr* notes, uint8_t& lowest, uint8_t& highest);

// Spacing of the micro pegs of a beat (final: after a measuring pass, with
// the beat's measured needs); X receives positions in hundredths of a bar.
void ComputeMicroPegSpacing(const TMicroESInfo& e, double* x, bool final);

}  // namespace vx
