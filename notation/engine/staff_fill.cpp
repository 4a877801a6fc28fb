/*
 * Turns a track's event list into the arrays and slots that the staff views draw from.
 * FillNoteArray serves the staff roll; for notation, the bar fill puts notes, lyrics and hard
 * rests into the slots of one bar, and the micro fill does the same for a single beat on a finer
 * grid. The micro fill relies on MeasureStart and SlotDivisionsPerBeat, which the bar fill sets.
 * The walks share TrackPointer, OldTime and the meter pointer: they chase to a start time, step
 * through the events up to LastTrackPointer and put TrackPointer back. The remaining functions
 * handle line lengths, markers and the search for pegs.
 */
#include "notation/engine/staff_fill.h"

#include <algorithm>
#include <cstring>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/time_rounding.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/notation_settings.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"

namespace vx {

namespace {

// x with an exact -0.5 taken as -0.4, so that it rounds to 0.
long double NudgeHalf(long double x) { return x == -0.5L ? -0.4L : x; }

int32_t Round32(long double x) { return static_cast<int32_t>(RoundHalfEven(x)); }

}  // namespace

// The ticks from the line's start are scaled to the roll and moved past the signature: with
// FirstQNoteTime 960, 480 ticks per screen, a roll of 800 and a signature of 60, time 1080 gives
// 200 + 60 = 260. A TicksPerScreen of 0 is replaced by 1 to avoid dividing by zero.
int32_t StaffWinObj1::XPositionOfTime(int32_t time) const {
  const int32_t tps = TicksPerScreen > 0 ? TicksPerScreen : 1;
  return Round32(static_cast<long double>(time - FirstQNoteTime) / tps * NoteRollWidth) + SignatureWidth;
}

void StaffWinObj1::AppendLyric(const EvRec* e) {
  if (NumberOfLyrics >= kLyricArraySize) return;
  // Entries count from 1, so NumberOfLyrics is also the index of the last one. Lyrics beyond the
  // array's size are dropped.
  LyricRec& l = LyricArray[++NumberOfLyrics];
  l.XPosition = XPositionOfTime(e->TimeStamp);
  l.Num = e->Dur;
  l.Time = e->TimeStamp;
}

int32_t StaffWinObj1::ClefOfEngraving() const { return Notation && !Notation->IsTreble ? 1 : 0; }

bool StaffWinObj1::NoteBelongsToClef(const EvRec* e, int clef) const {
  // Grace notes are left out of both clefs unless the notation is being edited.
  if (NoteTypeOf(e, LastTrackPointer) == kNoteTypeGrace && !NotationVars.EditableNotationMode) return false;
  const int32_t m = EngravedNoteNumber(e->ByteB);
  int32_t split = FnBassTrebleClefSplitAt();
  // With a single clef printed the split is bounded, so notes under 36 stay off a lone treble clef
  // and notes from 84 up stay off a lone bass clef.
  if (Printing && OneClef()) split = FNIncludeTrebleClef() ? std::max(split, 36) : std::min(84, split);
  if (HandSplitting) {
    // The low nibble of the event type overrides the split. With 8, a note from 48 up goes to clef
    // 0 (note 50 makes the split 50) and a lower one to clef 1. With 7, a note up to 71 goes to
    // clef 1 (note 60 makes the split 61) and a higher one to clef 0.
    const int ch = e->EventType & 0x0F;
    if (ch == 8) split = std::max(m, 48);
    else if (ch == 7) split = std::min(72, m + 1);
  }
  return clef == 0 ? m >= split : m < split;
}

// ---------------------------------------------------------------------------
// Staff-roll view.

void StaffWinObj1::FillChordsOfScreen(uint16_t* table, int32_t startTick, int32_t, int32_t referenceTick) {
  std::memset(table, 0, sizeof(uint16_t) * (kChordsOfScreenHigh - kChordsOfScreenLow + 1));
  const int32_t startBeat = std::max(TickToBeatNumber(startTick), 0);
  uint16_t inForce = 0;
  // A zero slot means that no new chord starts there, so the chord in force at the first beat is
  // found by searching back to the nearest filled slot.
  for (int32_t s = std::min(kLastChordSlotIndex, startBeat); s >= 0; --s)
    if (SongChords[s] != 0) {
      inForce = SongChords[s];
      break;
    }
  int32_t songBeat = startBeat;
  // The table is indexed by beats from the reference tick, and beats below its low end are still
  // walked so that inForce is right when storing begins. Past the last chord slot, that last slot
  // is read again.
  for (int32_t i = startBeat - TickToBeatNumber(referenceTick); i <= kChordsOfScreenHigh; ++i, ++songBeat) {
    const uint16_t c = SongChords[std::min(songBeat, kLastChordSlotIndex)];
    if (c != 0) inForce = c;
    if (i >= kChordsOfScreenLow) table[i - kChordsOfScreenLow] = inForce;
  }
}

void StaffWinObj1::FillNoteArray() {
  std::memset(FlatSharpArray, 0, sizeof FlatSharpArray);
  if (CanShowNotation()) return;
  const int32_t ppq = PPQ();
  if (!Printing) {
    // The line starts at the quarter note of the horizontal scroll position.
    FirstQNote = XPositionToQNote(std::max(HPos, 0));
    // Quarter notes count from 1, so quarter 3 at 120 ticks starts at tick 240. When printing,
    // this is skipped and the FirstQNoteTime already set is used.
    FirstQNoteTime = (FirstQNote - 1) * ppq;
  }
  // OldTime holds the time of the previous chase and decides whether the search can go forward
  // from there.
  if (FirstQNoteTime > OldTime) ForwardChaseTime(FirstQNoteTime);
  else NEChaseTime(FirstQNoteTime);
  OldTime = FirstQNoteTime;
  std::memset(NoteArray, 0, sizeof NoteArray);
  NumberOfNotes = NumberOfLyrics = 0;
  if (!FirstTrackPointer || !BeforeEnd) return;
  // Passing the line's start as the reference too puts its first beat at table offset 0.
  FillChordsOfScreen(ChordsOfScreen, FirstQNoteTime, FirstQNoteTime + TotalTicksPerScreen - 1, FirstQNoteTime);
  const EvPntr saved = TrackPointer;
  const int32_t key = CurrentKeySig();
  // The walk stops at the first event past the screen, which relies on the list being in time
  // order.
  for (EvPntr e = TrackPointer; e && e->TimeStamp - FirstQNoteTime < TotalTicksPerScreen; e = e->next) {
    if (IsNoteOnEvent(e) && NumberOfNotes < kNoteArraySize) {
      NoteRec& n = NoteArray[++NumberOfNotes];
      n.XPosition = XPositionOfTime(e->TimeStamp);
      n.NoteNumber = Transpose(e->ByteB);
      n.TrNum = TrackNumber;
      n.Vel = e->ByteC;
      n.SeqPtr = e;
      n.TabYPos = -30000;  // no tablature number drawn yet
      n.ChordSymbol = TransposeChord(ChordSymbolOfTime(e->TimeStamp), StaffTranspose(), SongKeySig);
      CurrentChordSymbol = n.ChordSymbol;
      n.Status = 0;
      n.StaffPosition = StaffPositionOfNote(n.NoteNumber, n.ChordSymbol, e, key);
      // Positions outside the array share its edge entries instead of indexing past them.
      const int s = std::clamp<int>(n.StaffPosition, kFlatSharpLow, kFlatSharpHigh);
      const int acc = AccidentalOfNote(n.NoteNumber, n.ChordSymbol, e, key);
      n.FSNValue = 0;
      // FlatSharpAt remembers the last note on each staff position: 0 for none yet, 2 for one
      // without an accidental, otherwise the accidental. A note with accidental 1 followed by an
      // unaltered one on the same position gives the second an FSNValue of 2, and a further
      // altered note gets 2 as well. The memory lasts for the whole screen and is not reset at bar
      // lines.
      if (NoteUnalteredByKeySig(n.NoteNumber, key) == 1 && (FlatSharpAt(s) == -1 || FlatSharpAt(s) == 1)) n.FSNValue = 2;
      if (acc != 0 && FlatSharpAt(s) == 2) n.FSNValue = 2;
      FlatSharpAt(s) = static_cast<int8_t>(acc != 0 ? acc : 2);
    } else if (e->EventType == kTextEventType) {
      AppendLyric(e);
    }
    if (e == LastTrackPointer) break;
  }
  TrackPointer = saved;
}

// ---------------------------------------------------------------------------
// Controllers and line arithmetic.

void StaffWinObj1::FindControllers(int32_t searchTime, int32_t startTime, int32_t endTime) {
  // Clears what an earlier bar left for this clef, since the loop below sets only the beats that
  // have a controller.
  if (Notation) {
    const int c = CurrentClef & 1;
    for (int b = 1; b <= 4; ++b) {
      Notation->BeatIsMicro[c][b] = false;
      Notation->BeatMicroRes[c][b] = 0;
    }
  }
  if (searchTime > OldTime) ForwardChaseTime(searchTime);
  else NEChaseTime(searchTime);
  // OldTime follows the event the search landed on, and TrackPointer returns to that event at the
  // end, so the two still agree after the call.
  if (TrackPointer) OldTime = TrackPointer->TimeStamp;
  const EvPntr savedTrack = TrackPointer;
  MeterRec* const savedMeter = NMeterPTR;
  const int32_t ppq = PPQ();
  const int clef = CurrentClef & 1;
  for (EvPntr e = TrackPointer; e && e->TimeStamp <= endTime; e = e->next) {
    if (IsControllerEvent(e, ResolutionControllerOfClef(clef)) && NotationVars.MicroEngravingActive) {
      uint8_t variant = 0;
      const uint8_t res = ResolutionOfValue(e->ByteC, variant);
      if (res != 0 && Notation) {
        // Beats count from 1: an event 240 ticks after startTime at 120 per quarter is on beat 3.
        // One a whole beat early gives 0 and is not stored for the bar, while one past the end
        // counts for the last beat.
        const int64_t s = std::max<int64_t>(
            std::min<int64_t>(TruncInt64(static_cast<long double>(e->TimeStamp - startTime) / ppq) + 1,
                              Notation->BeatsPerBar),
            0);
        if (s >= 1 && s <= 4 && Notation->BarAllowsMicro()) {
          Notation->BeatIsMicro[clef][s] = true;
          Notation->BeatMicroRes[clef][s] = res;
          Notation->BeatMicroVariant[clef][s] = variant;
        }
        // The same controller is also noted by its quarter on the screen. Index 0 collects those a
        // quarter or more before the screen's start, and TotalPegsOfTIme reads that entry for its
        // tolerance.
        const int64_t idx =
            std::max<int64_t>(TruncInt64(static_cast<long double>(e->TimeStamp - FirstQNoteTime) / ppq) + 1, 0);
        if (idx < kScreenQNoteEntries) MicroResolutionsofScreen[clef][idx] = res;
      }
    } else if (IsControllerEvent(e, kBarsPerLineController) && e->ByteC == kSongResolutionMarker) {
      CurrentDivisionsPerBeat = kSongResolutionMarker;
    }
    if (e == LastTrackPointer) break;
  }
  TrackPointer = savedTrack;
  NMeterPTR = savedMeter;
}

// Searches for a bars-per-line marker and returns its bar count, or 0 with bplPointer left as it
// was. Forward, it looks through one quarter note from the given time and takes the first marker.
// Backward, it runs up to the given time and keeps the last one. A song resolution marker met on
// the way is reported through the other two references.
int32_t StaffWinObj1::LookForBarsPerLineMarker(int32_t time, bool searchBack, EvPntr& bplPointer,
                                               EvPntr& songResPointer, uint8_t& divisionsPerBeat) {
  int32_t track = TrackNumber;
  // In a multi-track printout the markers of the first selected track count for all, so the tracks
  // share their line breaks.
  if (Printing && NumTracksSelected > 1 && TrackArray[0] >= 1 && TrackArray[0] <= kSongTrackCount) track = TrackArray[0];
  const int32_t from = searchBack ? (Song.Switches && Song.Switches->SongPlaying.load() ? MostRecentChasedTime : 0) : time;
  const int32_t to = searchBack ? time : time + PPQ() - 1;
  int32_t result = 0;
  const EvRec* last = Song.TrackEventTails[track];
  for (EvPntr e = Song.TrackEventHeads[track]; e && e->TimeStamp <= to; e = e->next) {
    if (e->TimeStamp >= from && IsControllerEvent(e, kBarsPerLineController)) {
      if (e->ByteC == kSongResolutionMarker) {
        divisionsPerBeat = kSongResolutionMarker;
        songResPointer = e;
      } else if (const int32_t bars = BarsPerLineOfValue(e->ByteC); bars > 0) {
        result = bars;
        bplPointer = e;
        if (!searchBack) break;
      }
    }
    if (e == last) break;
  }
  // A lead-in bar is added to the count on the first printed line, so a marker for 4 bars gives 5
  // there.
  if (result > 0 && Printing && NotationVars.PrintFirstBarIsLeadIn && CurrentMeasure == NotationVars.PrintFromBar) ++result;
  return result;
}

void StaffWinObj1::ChaseRecentControllers() {
  if (Song.Switches && Song.Switches->SyncMode.load() == 1 && Song.TimeVars) {
    MostRecentChasedTime = Song.TimeVars->CurrentTick.load();
    EvPntr bpl = nullptr, res = nullptr;
    // Only the bar count and the division setting are kept; the event pointers are dropped.
    MostRecentBarsPerLineController =
        static_cast<uint8_t>(LookForBarsPerLineMarker(MostRecentChasedTime, true, bpl, res, CurrentDivisionsPerBeat));
  } else {
    MostRecentChasedTime = 0;
    MostRecentBarsPerLineController = 0;
  }
}

// Adds up the real length of each bar, so meter changes within the line count, and returns how
// many bars the line holds. When printing it also sets the roll width and the window's tick
// counts.
int32_t StaffWinObj1::CalcTicksPerScreen(int32_t measure, int32_t numBars, bool ignoreBPLMarkers) {
  int32_t e = 0;
  const int32_t lineStart = MeasureToTick(measure);
  for (int32_t m = measure; m <= measure + numBars - 1; ++m) {
    e += MeasureToTick(m + 1) - MeasureToTick(m);
    if (!ignoreBPLMarkers) {
      EvPntr bpl = nullptr, res = nullptr;
      uint8_t div = CurrentDivisionsPerBeat;
      // This looks at the start of the following bar, as a marker there begins a new line. From
      // bar 5 with 4 bars wanted, a marker at bar 7 is found after bar 6 and the line gets 2 bars.
      // The division goes into a local copy so that looking ahead does not change the current
      // setting.
      if (LookForBarsPerLineMarker(lineStart + e, false, bpl, res, div) > 0) {
        numBars = m - measure + 1;
        break;
      }
    }
  }
  if (Printing) {
    NoteRollWidth = std::max(NoteWindowWidth - SignatureWidth - ExtraMeasureWidth, 1);
    // The total includes the extra width at the same scale: a window of 1000 less 100 for the
    // signature and 100 extra leaves a roll of 800, and 1920 ticks become 900 / 800 * 1920 = 2160.
    TotalTicksPerScreen = Round32(static_cast<long double>(NoteRollWidth + ExtraMeasureWidth) / NoteRollWidth * e);
    TicksPerWindow = TotalTicksPerWindow = e;
  }
  TicksPerScreen = e;
  return numBars;
}

void StaffWinObj1::ReComputeWindowSizeParameters() {
  const int32_t nrw = std::max(NoteRollWidth, 1);
  // If the current roll leaves the extra width free, the screen covers just TicksPerScreen;
  // otherwise the extra width shows further ticks in proportion.
  if (CurrentNoteRollWidth <= RoundHalfEven(static_cast<long double>(NoteRollWidth) - ExtraMeasureWidth))
    TotalTicksPerScreen = TicksPerScreen;
  else
    TotalTicksPerScreen = Round32(static_cast<long double>(NoteRollWidth + ExtraMeasureWidth) / nrw * TicksPerScreen);
  // The window holds at least one quarter note, and the quarter count below is limited to 255
  // because it is stored in eight bits.
  TicksPerWindow = std::max(Round32(static_cast<long double>(TicksPerScreen) * WidthRatio), PPQ());
  QNotesPerWindow = static_cast<uint8_t>(std::clamp<int32_t>(TicksPerWindow / PPQ(), 1, 255));
  TotalTicksPerWindow = TotalTicksPerScreen + TicksPerWindow - TicksPerScreen;
}

// Compares pixel distances. The strict comparison gives a tie to the lower index, and 1 is
// returned even when the clef has no pegs. With tablature shown, the pegs of the other clef are
// used.
int32_t StaffWinObj1::FindNearestPeg(int32_t x) const {
  const int clef = FNShowTablature() ? FnNonTabClef() : (CurrentClef & 1);
  const int n = std::min<int>(GridArrayCounter[clef], kMaxPegsPerClef);
  int best = 1;
  int64_t bestDist = -1;
  for (int i = 1; i <= n; ++i) {
    const int64_t d = std::llabs(static_cast<int64_t>(x) - GridArray[clef][i]);
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int32_t StaffWinObj1::BeatNumOfTime(int32_t tick) const {
  // Beats count from 1 at the line's start: tick 1200 on a line from 960 at 120 per quarter is
  // beat 3. Earlier ticks give 1, and later ones stop one past the screen's quarters.
  const int64_t b = std::max<int64_t>(TruncInt64(static_cast<long double>(tick - FirstQNoteTime) / PPQ()) + 1, 1);
  return static_cast<int32_t>(std::min<int64_t>(b, TheQNotesPerScreen + 1));
}

int32_t StaffWinObj1::TotalPegsOfTIme(int32_t tick, int clef) const {
  clef &= 1;
  const int32_t ppq = PPQ();
  // The tolerance is half a grid step: at 120 ticks per quarter 15, or 20 in triplets. If entry 0
  // holds a micro resolution, half of its division is used, so 6 gives 10 ticks.
  int64_t tol = NotationEng.SlotDivisionsPerBeat == 3 ? RoundHalfEven(RoundHalfEven(ppq * 4 / 12.0L) / 2.0L)
                                          : RoundHalfEven(RoundHalfEven(ppq * 4 / 16.0L) / 2.0L);
  if (const uint8_t r = MicroResolutionsofScreen[clef][0]; r != 0) tol = RoundHalfEven(ppq / (2.0L * r));
  const int n = std::min<int>(GridArrayCounter[clef], kMaxPegsPerClef);
  int best = 0;
  int64_t bestDist = 0;
  for (int i = 1; i <= n; ++i) {
    const int64_t d = std::llabs(static_cast<int64_t>(GridArrayTime[clef][i]) - tick);
    // Of two equally near pegs the later one wins; 0 means that none is within the tolerance.
    if (d <= tol && (best == 0 || d <= bestDist)) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

// Steps along the pegs of clef 0. It returns false and leaves currentTime alone when there is no
// peg to go to.
bool StaffWinObj1::MoveNowToNextOrLastPeg(int32_t& currentTime, int8_t direction) const {
  const int n = std::min<int>(GridArrayCounter[0], kMaxPegsPerClef);
  const int nearest = TotalPegsOfTIme(currentTime, 0);
  if (nearest == 0) {
    // A time near no peg (a beat inside a long note, say) steps to the next
    // peg in the step's direction, never the other way.
    int found = 0;
    for (int i = 1; i <= n; ++i) {
      const int32_t pt = GridArrayTime[0][i];
      if (direction > 0 && pt > currentTime && (found == 0 || pt < GridArrayTime[0][found])) found = i;
      if (direction < 0 && pt < currentTime && (found == 0 || pt > GridArrayTime[0][found])) found = i;
    }
    if (found == 0) return false;
    currentTime = GridArrayTime[0][found];
    return true;
  }
  // From a known peg the step is a plain index change, and going past the last peg fails.
  const int index = nearest + direction;
  if (index >= 1) {
    if (index > n) return false;
    currentTime = GridArrayTime[0][index];
    return true;
  }
  if (index < 0 || n < 2) return false;
  const int32_t t1 = GridArrayTime[0][1], t2 = GridArrayTime[0][2];
  // Stepping back from the first peg has no stored target, so the first gap is repeated to the
  // left: pegs at 960 and 1020 give 900. This needs at least two pegs.
  currentTime = t1 - (t2 - t1);
  return true;
}

// ---------------------------------------------------------------------------
// The bar structure (engine callback).

int32_t StaffWinObj1::RawSlotOfTime(int32_t displayTime) const {
  const int32_t ppq = PPQ();
  const long double t = static_cast<long double>(std::max(displayTime, 0)) - MeasureStart;
  if (NotationEng.SlotDivisionsPerBeat == 3) {
    const long double x = NudgeHalf(t / RoundHalfEven(ppq * 4 / 12.0L));
    const int64_t n = RoundHalfEven(x);
    // Triplets use three of the four slots of each beat, so one slot is skipped per beat: at 120
    // ticks per quarter, ticks 0, 40, 80 and 120 give slots 0, 1, 2 and 4. The whole n is used for
    // the beat so that a slightly early note at x = 2.9 still counts as the next beat and rounds
    // to 4, not 3.
    return Round32(TruncInt64(n / 3.0L) + x);
  }
  const long double x = NudgeHalf(t / RoundHalfEven(ppq * 4 / 16.0L));
  const int64_t step = RoundHalfEven(4.0L / NotationEng.SlotDivisionsPerBeat);
  // Coarser grids keep four slots per beat and land on multiples of step. With 2 divisions the
  // step is 2, so tick 100 is 3.33 sixteenths and goes to slot 4. A time before the bar can give a
  // negative slot, which the callers reject.
  return static_cast<int32_t>(RoundHalfEven(x / step) * step);
}

// Beats of the slot grid are quarter notes whatever the meter.
int32_t StaffWinObj1::BarBeatStart(int32_t beat) const { return MeasureStart + (beat - 1) * PPQ(); }

bool StaffWinObj1::BelongsToPreviousMicroBeat(int32_t slot, int32_t displayTime) {
  // Only a note rounded onto the start of a beat can really belong to the beat before.
  if (slot % 4 != 0) return false;
  if (TheLastBeatUsedMicroChords(slot) && displayTime <= LastBeatMicroChordEndTime) return true;
  const uint8_t r = TheLastBeatMicroRes(slot);
  if (r == 0) return false;
  const int32_t ppq = PPQ();
  const int32_t beatStart = BarBeatStart(slot / 4 + 1);
  // The time is measured in the previous beat's own divisions. With r = 3 and 120 ticks per beat,
  // a note 75 ticks in gives 1.875, rounds to 2, the last division, and stays there; one at 110
  // ticks rounds to 3 and is free for the new beat.
  return RoundHalfEven((static_cast<long double>(displayTime) - (beatStart - ppq)) / (static_cast<long double>(ppq) / r)) <=
         r - 1;
}

// Moves a note just before a beat onto that beat when the previous beat's grid is too coarse to
// hold it. At tick 102 of a 120-tick beat the four-part grid says slot 3, but in three divisions
// 102 / 40 rounds to 3, beyond the last one (2), so the next beat's slot is returned. After micro
// chords, the end time of the last one decides instead.
int32_t StaffWinObj1::NextBeatPull(int32_t slot, int32_t displayTime) {
  const int32_t ppq = PPQ();
  const int64_t c = RoundHalfEven(static_cast<long double>(displayTime) / ppq) * ppq;
  const int64_t p = std::max<int64_t>(4 * RoundHalfEven(static_cast<long double>(c - MeasureStart) / ppq), 0);
  if (p < (Notation ? Notation->SlotCount : kSlotsPerBar) && c != 0 && displayTime < c) {
    if (TheLastBeatUsedMicroChords(static_cast<int32_t>(p))) {
      if (LastBeatMicroChordEndTime < displayTime) return static_cast<int32_t>(p);
    } else {
      const int32_t g = NotationEng.SlotDivisionsPerBeat;
      int32_t f = TheLastBeatMicroRes(static_cast<int32_t>(p));
      if (f == 0) f = g;
      if (f < g && RoundHalfEven((static_cast<long double>(displayTime) - c + ppq) / (static_cast<long double>(ppq) / f)) >= f)
        return static_cast<int32_t>(p);
    }
  }
  return slot;
}

// Works in two passes over the bar: controllers and chords come first because they settle the
// grid, then the notes, lyrics and hard rests are placed on it. CurrentMeasure must be set
// beforehand.
void StaffWinObj1::FillTheNotationBarStructureWithNotesAndDurations() {
  if (!Notation) return;
  TNotation& n = *Notation;
  const int clef = ClefOfEngraving();
  CurrentClef = static_cast<uint8_t>(clef);
  const int32_t ppq = PPQ();
  NChaseMeterMeasure(CurrentMeasure);
  // Counts bars from the meter record in force: one at bar 5, tick 1920, with 3 beats of 120 ticks
  // puts bar 7 at 2 * 360 + 1920 = 2640.
  MeasureStart = NMeterPTR ? (CurrentMeasure - NMeterPTR->Measure) * NTicksPerBeat * NMeterPTR->Numerator + NMeterPTR->Time : 0;
  CurrentMeasureTime = MeasureStart;
  const int32_t barEnd = MeasureStart + BarTicks();
  const int32_t tol = Round32(ppq / 120.0L * 15);
  // The walk begins a beat early, as an event just before the bar line can round onto slot 0. The
  // first bar has nothing before it.
  const int32_t prev = CurrentMeasure <= 1 ? 0 : ppq;
  if (!FirstTrackPointer) return;

  // Controllers and micro chords of the bar.
  const int32_t from = std::max(MeasureStart - tol - prev, 0);
  if (from > OldTime) ForwardChaseTime(from);
  else NEChaseTime(from);
  const EvPntr start = TrackPointer;
  // The controller search moves both TrackPointer and OldTime, so the note pass needs them saved.
  const int32_t savedOldTime = OldTime;
  NChaseMeterMeasure(CurrentMeasure);
  FindControllers(std::max(MeasureStart - ppq, 0), MeasureStart, barEnd - 1);
  // Read only after FindControllers, which may change CurrentDivisionsPerBeat. The cap of 4
  // matches the four slots of a beat.
  NotationEng.SlotDivisionsPerBeat = std::clamp<int32_t>(std::min<int32_t>(4, CurrentDivisionsPerBeat), 1, 4);
  FindChordsOfBar();
  // When this is true the loop below adds no notes of its own, only lyrics and hard rests.
  const bool microChordsPlaced = NotationSet.AutoDetectMicroChords && !NotationVars.EditableNotationMode && n.BarAllowsMicro();
  if (NotationSet.AutoDetectMicroChords) AddInMicroChordsToRegularPegs();
  TrackPointer = start;
  OldTime = savedOldTime;

  const int32_t g = NotationEng.SlotDivisionsPerBeat;
  const int32_t slotTick = Round32(ppq * 4 / 16.0L);
  const int64_t step = g == 3 ? 1 : RoundHalfEven(4.0L / g);
  // Both clefs walk the same track, so lyrics are taken on clef 0 alone unless a single clef is
  // printed.
  const bool lyricsHere = clef == 0 || (Printing && OneClef());
  // Starting beyond the tolerance makes a first note at tick 0 or later open a new chord.
  int32_t chordStart = -tol - 1;
  int32_t chordSlot = 0;
  for (EvPntr e = TrackPointer; e; e = e->next) {
    const int32_t dt = DisplayTime(e);
    if (dt >= barEnd && dt - chordStart > tol) break;
    if (IsNoteOnEvent(e) && dt < barEnd) {
      if (!microChordsPlaced && NoteBelongsToClef(e, clef)) {
        int32_t slot = NextBeatPull(RawSlotOfTime(dt), dt);
        // Notes within the tolerance of a chord's first note share its slot even where rounding
        // would part them: at 120 ticks per quarter, notes 40 and 50 ticks into the bar round to
        // slots 1 and 2, but both go to 1. chordStart stays at the first note, so a chord cannot
        // drift along a run.
        if (dt - chordStart > tol) {
          chordStart = dt;
          chordSlot = slot;
        } else {
          slot = chordSlot;
        }
        // A note slightly after the beat is drawn on the beat rather than a slot late. At 120
        // ticks per quarter, one 20 ticks late rounds to slot 1 but is under the limit of 25 and
        // moves to slot 0, unless the beat's slot already has a note.
        if (!NotationVars.EditableNotationMode && slot % 4 == 1) {
          const int32_t lim = Round32(ppq / 120.0L * (g == 3 ? 35 : 25));
          const int32_t beat = std::max((slot - 1) / 4 + 1, 1);
          if (dt - BarBeatStart(beat) < lim && !n.SlotHasNote(slot - 1)) --slot;
        }
        const bool valid = slot >= 0 && slot < n.SlotCount && !BelongsToPreviousMicroBeat(slot, dt) &&
                           !n.SlotTaken[slot] && !IsGlitchNote(e->ByteC, e->Dur, SongStartTempo());
        if (valid) {
          const bool oneSlot = NoteTypeOf(e, LastTrackPointer) == kNoteTypeOneSlot;
          // Lengths are rounded up to whole grid steps: with 30-tick slots, a Dur of 30 takes one
          // slot and 31 takes two. Subtracting 1 keeps an exact length from spilling over, and a
          // Dur of 0 still gets one step.
          int32_t d;
          if (oneSlot) d = 1;
          // In triplet feel the length is rounded up like the other grids, so that
          // a note of exactly n sixteenths takes n slots (not n + 1).
          else if (g == 3) d = static_cast<int32_t>(TruncInt64(std::max(e->Dur - 1, 0) / static_cast<long double>(slotTick))) + 1;
          else d = static_cast<int32_t>((TruncInt64(std::max(e->Dur - 1, 0) / static_cast<long double>(step * slotTick)) + 1) * step);
          n.StoreSlotNote(slot, EngravedNoteNumber(e->ByteB), e, oneSlot, d);
        }
      }
    } else if (e->EventType == kTextEventType && lyricsHere && dt >= MeasureStart && dt < barEnd) {
      const int32_t slot = RawSlotOfTime(dt);
      const int32_t beat = slot / 4 + 1;
      // Lyrics on a micro beat are left to the micro fill, or they would be added twice. A beat
      // with micro chords is handled here, because the micro fill returns early for it.
      if (slot >= 0 && slot < n.SlotCount && !BelongsToPreviousMicroBeat(slot, dt) &&
          (beat > 4 || !n.BeatIsMicro[clef][beat] || n.BeatHasMicroChords[beat]))
        AppendLyric(e);
    } else if (IsControllerEvent(e, ResolutionControllerOfClef(clef)) && e->ByteC == kHardRestValue &&
               dt >= MeasureStart && dt < barEnd) {
      // A hard rest uses the same slot arithmetic as a note, so it meets the slot a note at that
      // time would get.
      const int32_t slot = NextBeatPull(RawSlotOfTime(dt), dt);
      if (slot >= 0 && slot < n.SlotCount && !BelongsToPreviousMicroBeat(slot, dt)) n.TakeSlot(slot);
    }
    if (e == LastTrackPointer) break;
  }
  TrackPointer = start;
  NChaseMeterMeasure(CurrentMeasure);
}

// ---------------------------------------------------------------------------
// The micro structure of one beat (engine callback).

void StaffWinObj1::FillMicroPegStructureWithNotesAndDurations() {
  if (!Notation) return;
  TNotation& n = *Notation;
  TMicroStructure& m = *n.Micro;
  const int clef = ClefOfEngraving();
  // Gives a beat from 1 to 4, the range of the per-beat micro entries: slot 6 is on beat 2.
  const int32_t b = std::min(n.CurrentSlot, 15) / 4 + 1;
  if (n.BeatHasMicroChords[b]) {
    AddInMicroChordsOfBeat();
    return;
  }
  if (!FirstTrackPointer) return;
  const int32_t ppq = PPQ();
  // Keeps the divisor above zero and the slot index within the micro arrays.
  const int32_t r = std::clamp<int32_t>(m.MicroDivisions, 1, kMicroSlots);
  const int32_t beatStart = BarBeatStart(b);
  const int32_t barEnd = MeasureStart + BarTicks();
  // The chord tolerance shrinks as the divisions get finer: at 120 ticks per quarter, 6 divisions
  // give 10 ticks and 3 are capped at 15. Divisions that do not divide the quarter evenly use the
  // smaller base, so 7 gives 4.
  const int32_t microTol = ppq % r == 0 ? Round32(std::min<int64_t>(15, RoundHalfEven(4.0L / r * 15)) * ppq / 120.0L)
                                        : Round32(std::min<int64_t>(7, RoundHalfEven(4.0L / r * 7)) * ppq / 120.0L);
  const int32_t slot0 = (b - 1) * 4;
  int32_t prevRes = TheLastBeatMicroRes(slot0);
  if (prevRes == 0) prevRes = std::max<int32_t>(CurrentDivisionsPerBeat, 1);
  const int32_t division = Round32(static_cast<long double>(ppq) / prevRes);
  const int32_t prev = CurrentMeasure <= 1 ? 0 : ppq;
  // Starts early enough to meet notes that lie before the beat but may still be pulled into it.
  const int32_t from = std::max(beatStart - prev - std::max(division, microTol) - NotationTickOffset(beatStart), 0);
  if (from > OldTime) ForwardChaseTime(from);
  else NEChaseTime(from);
  const EvPntr start = TrackPointer;
  const long double divTicks = static_cast<long double>(ppq) / r;
  const bool lyricsHere = clef == 0 || (Printing && OneClef());
  int32_t chordStart = -microTol - 1;
  int32_t chordSlot = 0;
  for (EvPntr e = TrackPointer; e; e = e->next) {
    const int32_t dt = DisplayTime(e);
    if (dt >= beatStart + ppq && dt - chordStart > microTol) break;
    if (IsNoteOnEvent(e) && dt < barEnd && dt >= 0 && NoteBelongsToClef(e, clef)) {
      int32_t ms = Round32(NudgeHalf((std::max(dt, 0) - static_cast<long double>(beatStart)) / divTicks));
      if (dt - chordStart > microTol) {
        chordStart = dt;
        chordSlot = ms;
      } else {
        ms = chordSlot;
      }
      // A negative slot means the note came before the beat. It is kept, on slot 0, only if the
      // previous beat has no place for it: 18 ticks early, with three divisions there, 102 / 40
      // rounds to 3, past the last one. This is the counterpart of NextBeatPull.
      if (ms < 0) {
        if (TheLastBeatUsedMicroChords(slot0)) {
          if (LastBeatMicroChordEndTime < dt) ms = 0;
        } else {
          int32_t f = TheLastBeatMicroRes(slot0);
          if (f == 0) f = NotationEng.SlotDivisionsPerBeat;
          if (RoundHalfEven((static_cast<long double>(dt) - beatStart + ppq) / (static_cast<long double>(ppq) / f)) >= f) ms = 0;
        }
      }
      // The reverse case is refused too: a note that rounds to slot 0 but fits the previous beat's
      // last division stays with that beat.
      const bool valid = ms >= 0 && ms <= r - 1 && !(ms == 0 && BelongsToPreviousMicroBeat(slot0, dt)) &&
                         !m.MicroTaken[ms] && !IsGlitchNote(e->ByteC, e->Dur, SongStartTempo());
      if (valid) {
        const bool oneSlot = NoteTypeOf(e, LastTrackPointer) == kNoteTypeOneSlot;
        const int32_t key = EngravedNoteNumber(e->ByteB);
        // A later event on the same key and slot replaces the earlier one, while the slot's
        // duration below keeps the longest value.
        m.MicroNotes[ms][key] = e;
        if (oneSlot) m.MicroNoteFlags[ms][key] = kOneSlotNoteFlag;
        m.MicroLowest[ms] = static_cast<uint8_t>(std::min<int>(m.MicroLowest[ms], key));
        m.MicroHighest[ms] = static_cast<uint8_t>(std::max<int>(m.MicroHighest[ms], key));
        const int32_t d = oneSlot ? 1 : static_cast<int32_t>(TruncInt64(std::max(e->Dur - 1, 0) / divTicks)) + 1;
        m.MicroDuration[ms] = std::max(m.MicroDuration[ms], d);
      }
    } else if (e->EventType == kTextEventType && lyricsHere && dt >= MeasureStart && dt < barEnd) {
      const int32_t ms = Round32(NudgeHalf((static_cast<long double>(dt) - beatStart) / divTicks));
      if (ms >= 0 && ms <= r - 1) AppendLyric(e);
    } else if (IsControllerEvent(e, ResolutionControllerOfClef(clef)) && e->ByteC == kHardRestValue &&
               dt >= MeasureStart && dt < barEnd) {
      const int32_t ms = Round32(NudgeHalf((static_cast<long double>(dt) - beatStart) / divTicks));
      if (ms >= 0 && ms <= r - 1) {
        // A hard rest empties its slot and bars later notes from it. 127 and 0 are the bounds of
        // an empty slot, from which the minimum and maximum start.
        m.MicroTaken[ms] = true;
        m.MicroDuration[ms] = 0;
        std::memset(m.MicroNotes[ms], 0, sizeof m.MicroNotes[ms]);
        m.MicroLowest[ms] = 127;
        m.MicroHighest[ms] = 0;
      }
    }
    if (e == LastTrackPointer) break;
  }
  TrackPointer = start;
  NChaseMeterMeasure(CurrentMeasure);
}

}  // namespace vx
