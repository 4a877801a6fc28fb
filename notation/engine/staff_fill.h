#pragma once
// StaffWinObj1: reading the window's track into the notation structures. In
// the staff-roll view a list of notes and lyrics with pixel positions; in the
// engraved views, one bar and one staff at a time, the engine's bar
// structure (sixteen slots) and, for beats with their own resolution, its
// micro structure. Also the notation controllers (per-beat resolutions,
// bars-per-line markers), the line arithmetic they affect, the peg lookups
// of editing, and the micro-chord detection that gathers played chords and
// fast runs into the beat grid.
#include <cstdint>

#include "notation/engine/staff_object.h"

namespace vx {

struct TStaffFill {
  // State of one micro-chord search (the beat being searched).
  int32_t MicroChordStart = -1;
  int32_t LastMicroChordNoteTime = 0;
  EvPntr LastMicroChordNote = nullptr;
  EvPntr LastMicroChordRest = nullptr;
};
extern TStaffFill StaffFillVars;

class StaffWinObj1 : public StaffWinObj {
 public:
  // Staff-roll view: NoteArray, LyricArray, ChordsOfScreen and FlatSharpArray of the line.
  void FillNoteArray();
  // The quarter note (from 1) of a horizontal scroll position (from 0).
  static int32_t XPositionToQNote(int32_t x) { return x + 1; }
  // ChordsOfScreen-layout table (105 entries) from the song's chords.
  static void FillChordsOfScreen(uint16_t* table, int32_t startTick, int32_t endTick, int32_t referenceTick);

  void FillTheNotationBarStructureWithNotesAndDurations() override;
  void FillMicroPegStructureWithNotesAndDurations() override;

  void FindControllers(int32_t searchTime, int32_t startTime, int32_t endTime);
  void ChaseRecentControllers();
  int32_t LookForBarsPerLineMarker(int32_t time, bool searchBack, EvPntr& bplPointer, EvPntr& songResPointer,
                                   uint8_t& divisionsPerBeat);
  int32_t CalcTicksPerScreen(int32_t measure, int32_t numBars, bool ignoreBPLMarkers);
  void ReComputeWindowSizeParameters();

  int32_t FindNearestPeg(int32_t x) const;
  int32_t BeatNumOfTime(int32_t tick) const;
  int32_t TotalPegsOfTIme(int32_t tick, int clef) const;
  // Moves a time one peg of the treble staff forward (+1) or back (-1): the
  // peg nearest to the time plus the step; one peg interval before the
  // first peg when the step leaves the line at its start. False, time kept,
  // when there is no such peg (past the last peg of the line, or before the
  // first one with fewer than two pegs to measure the interval).
  bool MoveNowToNextOrLastPeg(int32_t& currentTime, int8_t direction) const;

  // Micro chords.
  void FindChordsOfBar();
  bool NotationAdvanceGroup(int32_t groupDistance, int32_t searchStartTime, bool useShorterChordDistance,
                            int32_t currentBeat, int32_t endTime);
  void PossiblyAdjustPegsOfMicroChords(int32_t beat);
  void AddInMicroChordsToRegularPegs();
  void AddInMicroChordsOfBeat();
  uint8_t TheLastBeatMicroRes(int32_t currentPeg) const;
  bool TheLastBeatUsedMicroChords(int32_t currentPeg);
  int ClefToUseForMicroEngraving(int32_t beat) const;
  static int32_t BeatOfPeg(int32_t peg) { return peg / 4 + 1 > 1 ? peg / 4 + 1 : 1; }
  int32_t SlotOfTime(int32_t beatStart, int32_t time, int32_t divisions) const;
  int32_t NearestPegToTime(int32_t time, int clef);

  // Bar start of CurrentMeasure with the meter in force (set by the fills).
  int32_t MeasureStart = 0;

 protected:
  int32_t DisplayTime(const EvRec* e) const { return e->TimeStamp + NotationTickOffset(e->TimeStamp); }
  // Whether a note goes to the staff of the given clef (and is engraved at all).
  bool NoteBelongsToClef(const EvRec* e, int clef) const;
  int32_t XPositionOfTime(int32_t time) const;
  void AppendLyric(const EvRec* e);
  // Slot of a display time in the bar (before pulls); false when it maps to none.
  int32_t RawSlotOfTime(int32_t displayTime) const;
  bool BelongsToPreviousMicroBeat(int32_t slot, int32_t displayTime);
  int32_t NextBeatPull(int32_t slot, int32_t displayTime);
  int32_t ClefOfEngraving() const;
  // Slot in the beat at the regular resolution for micro-chord placement.
  int32_t PegSlotOfTime(int32_t beatStart, int32_t time) const;
  int32_t ChordNoteSeparationTicks(bool shorter) const;
  int32_t ChordTotalSeparationTicks(bool shorter) const;
  int32_t BarBeatStart(int32_t beat) const;
  // Ticks of bar CurrentMeasure in the meter in force (NMeterPTR chased to it).
  int32_t BarTicks() const { return NMeterPTR ? NMeterPTR->Numerator * NTicksPerBeat : 4 * PPQ(); }
};

}  // namespace vx
