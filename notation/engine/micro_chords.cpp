// Micro chords: notes of a beat whose starts lie within a few milliseconds of
// each other are gathered into chords; a beat with no more chords than slots
// gets each chord on its own slot (collisions moved to free slots), a beat
// with more gets an automatic micro resolution equal to the chord count.
#include <algorithm>
#include <climits>
#include <cstring>

#include "song/tempo_map.h"
#include "core/time_rounding.h"
#include "notation/engine/staff_fill.h"
#include "notation/engine/notation_settings.h"
#include "platform/static_init.h"

namespace vx {

// Carries the gathering from one NotationAdvanceGroup call to the next: the last note and rest
// taken, so that the next call does not take them again, and the start and latest time of the
// chord being built. FindChordsOfBar clears the two pointers for each beat.
VX_CONSTINIT TStaffFill StaffFillVars;
namespace {
// A bound on the gathering calls of one beat, so that no input can keep the search going.
constexpr int kMaxGatherCalls = 4096;
}  // namespace

// Rounds a time to the nearest of the beat's equal parts. With PPQ 120 and 4 divisions a part is
// 30 ticks: 40 gives 1, -20 gives -1 and 110 gives 4. Results below 0, or equal to divisions and
// above, lie in a neighbouring beat, and callers must allow for them.
int32_t StaffWinObj1::SlotOfTime(int32_t beatStart, int32_t time, int32_t divisions) const {
  const long double x = (static_cast<long double>(time) - beatStart) / (static_cast<long double>(PPQ()) / divisions);
  if (x == -0.5L) return 0;
  if (divisions == 3 && x == 2.5L) return 3;
  return static_cast<int32_t>(RoundHalfEven(x));
}

// The largest gap between neighbouring starts in one chord, converted at the song's starting tempo
// even where the tempo differs later. It is at least 1 tick; halved, a 1 rounds to 0, so that only
// equal starts still join.
int32_t StaffWinObj1::ChordNoteSeparationTicks(bool shorter) const {
  int32_t t = std::max(MsToTicksAt(ChordNoteSeparationMS, PPQ(), SongStartTempo()), 1);
  return shorter ? static_cast<int32_t>(RoundHalfEven(t / 2.0L)) : t;
}

int32_t StaffWinObj1::ChordTotalSeparationTicks(bool shorter) const {
  int32_t t = std::max(MsToTicksAt(ChordTotalSeparationMS, PPQ(), SongStartTempo()), 1);
  return shorter ? static_cast<int32_t>(RoundHalfEven(t / 2.0L)) : t;
}

// Gives the micro resolution of the beat before the one holding currentPeg. From the second beat
// on it looks in this bar's tables, where 0 means not micro; the first beat takes the value kept
// in LastBeatMicroRes.
uint8_t StaffWinObj1::TheLastBeatMicroRes(int32_t currentPeg) const {
  if (!Notation) return 0;
  const int c = Notation->ClefIndex;
  const int32_t b = std::min(BeatOfPeg(currentPeg), 5);
  if (b > 1) return Notation->BeatIsMicro[c][b - 1] ? Notation->BeatMicroRes[c][b - 1] : 0;
  return Notation->LastBeatMicroRes[c];
}

// Also sets LastBeatMicroChordEndTime, which the callers compare note times with. That value
// counts only after a true return; on false it may be left over from an earlier call.
bool StaffWinObj1::TheLastBeatUsedMicroChords(int32_t currentPeg) {
  if (!Notation) return false;
  const int c = Notation->ClefIndex;
  const int32_t b = std::min(BeatOfPeg(currentPeg), 5);
  if (b > 1) {
    if (!Notation->BeatHasMicroChords[b - 1]) return false;
    LastBeatMicroChordEndTime = Notation->MicroChords->MicroChordEndTime[b - 1];
    return true;
  }
  if (Notation->LastBarMicroChordEndTime[c] != 0) {
    LastBeatMicroChordEndTime = Notation->LastBarMicroChordEndTime[c];
    return Notation->LastBarUsedMicroChords[c];
  }
  return false;
}

int StaffWinObj1::ClefToUseForMicroEngraving(int32_t beat) const {
  if (!Notation || beat < 1 || beat > 4) return CurrentClef;
  if (!OneClef() && Notation->BeatIsMicro[0][beat] && Notation->BeatIsMicro[1][beat] &&
      Notation->BeatMicroRes[0][beat] == Notation->BeatMicroRes[1][beat])
    return 0;
  return CurrentClef;
}

// Returns the 1-based index of the closest grid time, 0 when there are none. A clef with an empty
// grid first takes over the other clef's times and count, and keeps them.
int32_t StaffWinObj1::NearestPegToTime(int32_t time, int clef) {
  clef &= 1;
  if (GridArrayCounter[clef] == 0) {
    const int other = 1 - clef;
    std::memcpy(GridArrayTime[clef], GridArrayTime[other], sizeof GridArrayTime[clef]);
    GridArrayCounter[clef] = GridArrayCounter[other];
  }
  const int n = std::min<int>(GridArrayCounter[clef], kMaxPegsPerClef);
  int best = 0;
  int64_t bestDist = 0;
  for (int i = 1; i <= n; ++i) {
    const int64_t d = std::llabs(static_cast<int64_t>(GridArrayTime[clef][i]) - time);
    // The <= lets the later peg win a tie: between times 0 and 120, time 60 picks the second.
    if (best == 0 || d <= bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

int32_t StaffWinObj1::PegSlotOfTime(int32_t beatStart, int32_t time) const {
  const int32_t ppq = PPQ();
  const int32_t g = NotationEng.SlotDivisionsPerBeat;
  if (g == 3) {
    long double x = (static_cast<long double>(time) - beatStart) / RoundHalfEven(ppq / 3.0L);
    if (x == -0.5L) x = -0.4L;
    if (x == 2.5L) x = 2.51L;
    // A beat has four pegs but only three triplet slots, so the added term skips one peg per whole
    // beat: at PPQ 120, 80 ticks give 2, and 120 ticks give 3 + 1 = 4, the next beat's first peg.
    return static_cast<int32_t>(RoundHalfEven(x + TruncInt64(RoundHalfEven(x) / 3.0L)));
  }
  long double x = (static_cast<long double>(time) - beatStart) / RoundHalfEven(ppq / 4.0L);
  if (x == -0.5L) x = -0.4L;
  return static_cast<int32_t>(RoundHalfEven(x / RoundHalfEven(4.0L / g)));
}

void StaffWinObj1::FindChordsOfBar() {
  if (!Notation) return;
  TMicroChordTables& t = *Notation->MicroChords;
  // The tables are emptied before the early return below, so a bar without detection shows no
  // chords from an earlier one.
  std::memset(t.MicroChordNotes, 0, sizeof t.MicroChordNotes);
  std::memset(t.MicroChordIsRest, 0, sizeof t.MicroChordIsRest);
  std::memset(t.MicroChordCount, 0, sizeof t.MicroChordCount);
  std::memset(t.SavedMicroChordCount, 0, sizeof t.SavedMicroChordCount);
  for (bool& b : Notation->BeatHasMicroChords) b = false;
  if (!FirstTrackPointer || NotationVars.EditableNotationMode || !NotationSet.AutoDetectMicroChords || !Notation->BarAllowsMicro()) return;
  const EvPntr entry = TrackPointer;
  NChaseMeterMeasure(CurrentMeasure);
  if (!NMeterPTR) return;
  const int c = Notation->ClefIndex;
  const int32_t ppq = PPQ();
  const int32_t numerator = NMeterPTR->Numerator;
  // NMeterPTR gives the start of its own measure, and the bars since then are added: a 4-beat
  // meter at measure 3, time 960, with 120 ticks per beat puts measure 5 at 960 + 2 * 4 * 120 =
  // 1920. CurrentMeasureTime then hands the result to the other methods.
  const int32_t barStart = NMeterPTR->Time + (CurrentMeasure - NMeterPTR->Measure) * numerator * NTicksPerBeat;
  CurrentMeasureTime = barStart;
  // Bars of more than four beats get no detection past beat 4.
  const int32_t beats = std::min<int32_t>(numerator, kMicroChordBeats);
  for (int32_t b = 1; b <= beats; ++b) {
    const EvPntr beatPointer = TrackPointer;
    StaffFillVars.LastMicroChordNote = StaffFillVars.LastMicroChordRest = nullptr;
    std::memset(t.MicroChordNoteCount[b], 0, sizeof t.MicroChordNoteCount[b]);
    std::memset(t.SavedMicroChordNoteCount[b], 0, sizeof t.SavedMicroChordNoteCount[b]);
    t.MicroChordCount[b] = 0;
    // Quarter beats: the chases below may leave the meter of an earlier bar in NMeterPTR.
    const int32_t beatStart = barStart + (b - 1) * ppq;
    const int32_t searchTime = b == 1 && CurrentMeasure == 1 ? beatStart : std::max(beatStart - ppq, 0);
    ForwardChaseTime(searchTime);
    bool useShorter = false;
    // Each pass gathers at most one chord; a true result from NotationAdvanceGroup means the beat
    // or the track is exhausted.
    for (int calls = 0; calls < kMaxGatherCalls; ++calls) {
      const EvPntr cursor = TrackPointer;
      const EvPntr lastNote = StaffFillVars.LastMicroChordNote;
      const uint8_t countBefore = t.MicroChordCount[b];
      MinNoteInCurMicroChord = 127;
      MaxNoteInCurMicroChord = 0;
      if (NotationAdvanceGroup(0, searchTime, useShorter, b, beatStart + ppq - 1)) break;
      if (useShorter) {
        useShorter = false;
      } else {
        const uint8_t k = t.MicroChordCount[b];
        // Notes 60 and 62 span 2 and are gathered again with half the separations; 60 and 63 stay
        // together. The k > countBefore test spares a gathering that was merged into the last
        // chord because the limit was reached.
        if (k > countBefore && t.MicroChordNoteCount[b][k] > 1 && MaxNoteInCurMicroChord - MinNoteInCurMicroChord < 3) {
          // A cluster of seconds is more likely two chords played close together.
          TrackPointer = cursor;
          StaffFillVars.LastMicroChordNote = lastNote;
          // The repeat appends to this chord's entry, so its count has to go back to 0 first.
          t.MicroChordNoteCount[b][k] = 0;
          t.MicroChordIsRest[b][k] = 0;
          --t.MicroChordCount[b];
          useShorter = true;
        }
      }
    }
    // The Saved tables serve the placement on regular pegs. The plain count survives below only
    // when this beat turns micro, and AddInMicroChordsOfBeat reads it.
    t.SavedMicroChordCount[b] = t.MicroChordCount[b];
    std::memcpy(t.SavedMicroChordNoteCount[b], t.MicroChordNoteCount[b], sizeof t.MicroChordNoteCount[b]);
    // With 4 divisions, 5 chords give the beat a micro resolution of 5, while 4 chords stay on the
    // regular slots. A beat that is already micro keeps its resolution.
    if (t.MicroChordCount[b] > CurrentDivisionsPerBeat && !Notation->BeatIsMicro[c][b]) {
      Notation->BeatIsMicro[c][b] = true;
      Notation->BeatMicroRes[c][b] = t.MicroChordCount[b];
      Notation->BeatMicroVariant[c][b] = 0;
      Notation->BeatHasMicroChords[b] = true;
    } else {
      t.MicroChordCount[b] = 0;
    }
    // Runs after the micro decision, because it spreads colliding chords only in beats that stayed
    // regular.
    PossiblyAdjustPegsOfMicroChords(b);
    TrackPointer = beatPointer;
  }
  TrackPointer = entry;
}

// Gathers the next chord of the beat, walking on from TrackPointer. A chord opens with the first
// acceptable note or hard rest and closes when the next event would break the allowed gap or total
// span. It then returns false, as more chords may follow; it returns true once the end limit or
// the end of the track is reached.
bool StaffWinObj1::NotationAdvanceGroup(int32_t, int32_t searchStartTime, bool useShorterChordDistance,
                                        int32_t currentBeat, int32_t endTime) {
  TMicroChordTables& t = *Notation->MicroChords;
  const int32_t b = std::clamp(currentBeat, 1, kMicroChordBeats);
  const int clef = Notation->ClefIndex;
  NChaseTempo(searchStartTime);
  const int32_t ppq = PPQ();
  const int32_t g = std::max(NotationEng.SlotDivisionsPerBeat, 1);
  const int32_t off = static_cast<int32_t>(std::min<int64_t>(0, RoundHalfEven(ppq / 120.0L * TickOffset)));
  const int32_t beatStart = CurrentMeasureTime + (b - 1) * ppq;
  const int32_t halfSlot = static_cast<int32_t>(RoundHalfEven(120.0L / (2 * g) * ppq / 120.0L));
  const int32_t t10 = static_cast<int32_t>(RoundHalfEven(ppq / 120.0L * 10));
  // Starts shortly before the next beat are left to that beat. The margin is 10 of 120 parts of a
  // beat, widened by a negative TickOffset but never beyond half a slot: at PPQ 480 with 4 slots
  // that is 40 ticks, and 60 at most.
  const int32_t endLimit = std::max(endTime + 1 - t10 + off, endTime + 1 - halfSlot);
  int32_t startLimit = std::max(beatStart - t10 + off, beatStart - halfSlot);
  // Begins one tick after the preceding beat's end limit, so that no start time lies within both.
  if (startLimit < beatStart) ++startLimit;
  const int32_t M = ChordNoteSeparationTicks(useShorterChordDistance);
  const int32_t N = ChordTotalSeparationTicks(useShorterChordDistance);
  // Chords past the limit are merged into the last one. Without MicroEngravingActive, 4 divisions
  // allow at most 4 chords, so the count cannot pass the divisions and FindChordsOfBar does not
  // turn the beat micro.
  const int limit = NotationVars.MicroEngravingActive ? kMicroChordsPerBeat : std::clamp<int>(CurrentDivisionsPerBeat, 1, kMicroChordsPerBeat);
  const int32_t peg = (b - 1) * 4;
  const bool prevUsedMicroChords = TheLastBeatUsedMicroChords(peg);
  const uint8_t prevRes = TheLastBeatMicroRes(peg);

  StaffFillVars.MicroChordStart = -1;
  if (!FirstTrackPointer) return false;
  int takenNotes = 0;
  bool takenRest = false;
  bool finished = false;
  EvPntr e = TrackPointer ? TrackPointer : FirstTrackPointer;
  // Here a places the start among 32 parts of the beat and s among its g slots. A start before the
  // beat is lifted to slot 0 when the preceding beat does not claim it: at PPQ 120 with g = 4, 20
  // ticks early gives s = -1, but a preceding resolution of 2 rounds 100 / 60 to 2, past its last
  // slot, so s becomes 0.
  const auto adjustedSlots = [&](int32_t O, int32_t& a, int32_t& s) {
    a = SlotOfTime(beatStart, O, 32);
    s = SlotOfTime(beatStart, O, g);
    if (s < 0 && beatStart != 0) {
      if (prevUsedMicroChords && LastBeatMicroChordEndTime < O) s = 0;
      else if (!prevUsedMicroChords && prevRes != 0 && prevRes < g &&
               RoundHalfEven((static_cast<long double>(O) - beatStart + ppq) / (static_cast<long double>(ppq) / prevRes)) >= prevRes)
        s = 0;
    }
  };
  while (true) {
    const int32_t O = DisplayTime(e);
    if (O > endLimit) {
      finished = true;
      break;
    }
    if (IsNoteOnEvent(e) && O >= searchStartTime && NoteBelongsToClef(e, clef)) {
      int32_t a, s;
      adjustedSlots(O, a, s);
      // A note near the beat's start may already belong to the preceding beat. With a resolution
      // of 6 there and PPQ 120, a start 12 ticks early gives 108 / 20, slot 5, and stays there; 8
      // ticks early gives 6 and is free for this beat.
      bool belongsPrev = false;
      if (prevUsedMicroChords) belongsPrev = O <= LastBeatMicroChordEndTime;
      else if (a <= 1 && prevRes != 0)
        belongsPrev = RoundHalfEven((static_cast<long double>(O) - (beatStart - ppq)) / (static_cast<long double>(ppq) / prevRes)) <=
                      prevRes - 1;
      const bool take = ((a >= 0 && a <= 31) || (s == 0 && (O >= startLimit || !prevUsedMicroChords))) &&
                        e != StaffFillVars.LastMicroChordNote && !belongsPrev && (StaffFillVars.MicroChordStart == -1 || O - StaffFillVars.MicroChordStart <= N) &&
                        (takenNotes == 0 || O - StaffFillVars.LastMicroChordNoteTime <= M) &&
                        !IsGlitchNote(e->ByteC, e->Dur, SongStartTempo());
      if (take) {
        if (StaffFillVars.MicroChordStart == -1) StaffFillVars.MicroChordStart = O;
        if (takenNotes == 0) t.MicroChordCount[b] = static_cast<uint8_t>(std::min<int>(t.MicroChordCount[b] + 1, limit));
        const int k = t.MicroChordCount[b];
        MinNoteInCurMicroChord = std::min<uint8_t>(MinNoteInCurMicroChord, e->ByteB);
        MaxNoteInCurMicroChord = std::max<uint8_t>(MaxNoteInCurMicroChord, e->ByteB);
        StaffFillVars.LastMicroChordNote = e;
        // A full chord stores no further notes, but they still move its end time and the place
        // where the next call resumes.
        if (t.MicroChordNoteCount[b][k] < kNotesPerMicroChord) t.MicroChordNotes[b][k][++t.MicroChordNoteCount[b][k]] = e;
        StaffFillVars.LastMicroChordNoteTime = O;
        ++takenNotes;
      }
    } else if (IsControllerEvent(e, ResolutionControllerOfClef(clef)) && e->ByteC == kHardRestValue &&
               O >= searchStartTime) {
      int32_t a, s;
      adjustedSlots(O, a, s);
      if ((takenNotes == 0 || O - StaffFillVars.LastMicroChordNoteTime <= M) && e != StaffFillVars.LastMicroChordRest &&
          (StaffFillVars.MicroChordStart == -1 || O - StaffFillVars.MicroChordStart <= N) && ((a >= 0 && a <= 31) || (s == 0 && !prevUsedMicroChords))) {
        StaffFillVars.LastMicroChordNoteTime = O;
        StaffFillVars.LastMicroChordRest = e;
        takenRest = true;
      }
    }
    if (e == LastTrackPointer || !e->next) {
      finished = true;
      break;
    }
    if (takenNotes > 0 || takenRest) {
      const int32_t next = DisplayTime(e->next);
      if (next - StaffFillVars.LastMicroChordNoteTime > M) break;
      if (StaffFillVars.MicroChordStart != -1 && next - StaffFillVars.MicroChordStart > N) break;
    }
    e = e->next;
  }
  if (takenNotes > 0) {
    // The next call starts on this note again and passes over it by comparing with
    // LastMicroChordNote.
    TrackPointer = StaffFillVars.LastMicroChordNote;
    const int k = t.MicroChordCount[b];
    if (takenRest) t.MicroChordIsRest[b][k] = 1;
    t.MicroChordEndTime[b] = StaffFillVars.LastMicroChordNoteTime;
  } else if (takenRest) {
    t.MicroChordCount[b] = static_cast<uint8_t>(std::min<int>(t.MicroChordCount[b] + 1, limit));
    const int k = t.MicroChordCount[b];
    t.MicroChordIsRest[b][k] = 1;
    t.MicroChordEndTime[b] = StaffFillVars.LastMicroChordNoteTime;
    // The rest event is stored like a note so that its time can give the chord a peg.
    if (t.MicroChordNoteCount[b][k] < kNotesPerMicroChord) t.MicroChordNotes[b][k][++t.MicroChordNoteCount[b][k]] = StaffFillVars.LastMicroChordRest;
  }
  return finished;
}

void StaffWinObj1::PossiblyAdjustPegsOfMicroChords(int32_t beat) {
  TMicroChordTables& t = *Notation->MicroChords;
  const int32_t b = beat;
  const int c = t.SavedMicroChordCount[b];
  if (c == 0) return;
  const int clef = Notation->ClefIndex;
  const int32_t g = std::max(NotationEng.SlotDivisionsPerBeat, 1);
  const int32_t ppq = PPQ();
  const int32_t beatStart = CurrentMeasureTime + (b - 1) * ppq;
  const int32_t peg0 = (b - 1) * 4;
  const bool prevUsed = TheLastBeatUsedMicroChords(peg0);
  const uint8_t prevRes = TheLastBeatMicroRes(peg0);
  int peg[kMicroChordsPerBeat + 1] = {};
  for (int i = 1; i <= c; ++i) {
    int32_t earliest = INT32_MAX;
    int kept = 0;
    const int n = t.SavedMicroChordNoteCount[b][i];
    for (int k = 1; k <= n; ++k) {
      EvPntr e = t.MicroChordNotes[b][i][k];
      const int32_t time = DisplayTime(e);
      int32_t p = PegSlotOfTime(beatStart, time);
      if (p < 0 && beatStart != 0) {
        if (prevUsed && LastBeatMicroChordEndTime < time) p = 0;
        else if (!prevUsed && prevRes != 0 && prevRes < g &&
                 RoundHalfEven((static_cast<long double>(time) - beatStart + ppq) / (static_cast<long double>(ppq) / prevRes)) >= prevRes)
          p = 0;
      }
      if (p < 0 || p > g - 1) continue;  // dropped from the chord
      t.MicroChordNotes[b][i][++kept] = e;
      if (time < earliest) {
        earliest = time;
        peg[i] = p;
      }
    }
    for (int k = kept + 1; k <= n; ++k) t.MicroChordNotes[b][i][k] = nullptr;
    t.SavedMicroChordNoteCount[b][i] = static_cast<uint8_t>(kept);
  }
  if (!Notation->BeatIsMicro[clef][b]) {
    bool used[kMicroChordsPerBeat] = {};
    int prevChord = 0;
    for (int i = 1; i <= c; ++i) {
      if (t.SavedMicroChordNoteCount[b][i] == 0) continue;
      int p = std::clamp(peg[i], 0, g - 1);
      int chosen = -1;
      if (prevChord == 0 || !used[p]) {
        chosen = p;
      } else if (p + 1 < g && !used[p + 1]) {
        chosen = p + 1;
      } else {
        for (int k = p + 2; k < g; ++k)
          if (!used[k]) {
            chosen = k;
            break;
          }
        if (chosen < 0) {
          for (int k = peg[prevChord]; k >= 0; --k)
            if (!used[k]) {
              // No slot is free to the right, so earlier chords move left into the gap at k. For
              // slots 0, 2, 3, 3 with g = 4, k is 1: the chords on 2 and 3 go to 1 and 2, and the
              // new one takes 3.
              for (int j = k; j <= p; ++j) used[j] = true;
              for (int j = 1; j < i; ++j)
                if (t.SavedMicroChordNoteCount[b][j] != 0 && peg[j] > k) --peg[j];
              chosen = peg[prevChord] + 1 <= g - 1 ? peg[prevChord] + 1 : g - 1;
              break;
            }
        }
        if (chosen < 0) chosen = g - 1;
      }
      peg[i] = chosen;
      used[chosen] = true;
      prevChord = i;
    }
  }
  // Pegs are numbered through the bar, four to a beat. With g = 2, slot 1 is the third of the
  // four, so in beat 2 it becomes 4 + 2 = 6.
  for (int i = 1; i <= kMicroChordsPerBeat; ++i)
    t.MicroChordPeg[b][i] = static_cast<uint8_t>((b - 1) * 4 + std::clamp(peg[i] * (g == 2 ? 2 : 1), 0, 3));
}

void StaffWinObj1::AddInMicroChordsToRegularPegs() {
  if (NotationVars.EditableNotationMode || !Notation) return;
  TNotation& n = *Notation;
  TMicroChordTables& t = *n.MicroChords;
  const int32_t ppq = PPQ();
  const int32_t g = std::max(NotationEng.SlotDivisionsPerBeat, 1);
  // A chord on the beat's second slot that starts before this limit is pulled back to the beat: at
  // PPQ 480 with g = 4 it is 4 * (30 - 5) = 100 ticks of a 120-tick slot. A start at 90 rounds to
  // slot 1, then moves to 0 if no note stands there.
  const int32_t lim = static_cast<int32_t>(RoundHalfEven(ppq / 120.0L * (RoundHalfEven(120.0L / g) - 5)));
  for (int b = 1; b <= kMicroChordBeats; ++b) {
    const int c = t.SavedMicroChordCount[b];
    if (c == 0) continue;
    const int32_t beatStart = CurrentMeasureTime + (b - 1) * ppq;
    const int32_t peg0 = (b - 1) * 4;
    const bool prevUsed = TheLastBeatUsedMicroChords(peg0);
    const uint8_t prevRes = TheLastBeatMicroRes(peg0);
    for (int i = 1; i <= c; ++i) {
      int slot = t.MicroChordPeg[b][i];
      // A rest wins over notes gathered with it: the slot is taken and the notes are skipped.
      if (t.MicroChordIsRest[b][i]) {
        n.TakeSlot(slot);
        continue;
      }
      const int count = t.SavedMicroChordNoteCount[b][i];
      if (count == 0) continue;
      int32_t first = INT32_MAX;
      for (int k = 1; k <= count; ++k) first = std::min(first, DisplayTime(t.MicroChordNotes[b][i][k]));
      if (slot % 4 == 1 && first - beatStart < lim && !n.SlotHasNote(slot - 1)) --slot;
      for (int k = 1; k <= count; ++k) {
        EvPntr e = t.MicroChordNotes[b][i][k];
        if (!IsNoteOnEvent(e)) continue;
        const int32_t O = DisplayTime(e);
        const int32_t a = SlotOfTime(beatStart, O, 32);
        bool belongsPrev = false;
        if (prevUsed) belongsPrev = O <= LastBeatMicroChordEndTime;
        else if (a <= 1 && prevRes != 0)
          belongsPrev = RoundHalfEven((static_cast<long double>(O) - (beatStart - ppq)) / (static_cast<long double>(ppq) / prevRes)) <=
                        prevRes - 1;
        if (belongsPrev) continue;
        const bool oneSlot = NoteTypeOf(e, LastTrackPointer) == kNoteTypeOneSlot;
        // The length in quarter-beat slots, rounded up: at PPQ 480, 120 ticks give 1 and 121 give
        // 2.
        const int32_t len = oneSlot ? 1 : static_cast<int32_t>(TruncInt64(std::max(e->Dur - 1, 0) / (ppq / 4.0L))) + 1;
        if (!n.SlotTaken[slot]) n.StoreSlotNote(slot, EngravedNoteNumber(e->ByteB), e, oneSlot, len);
      }
    }
  }
}

// Fills the micro structure for the beat that holds CurrentSlot, one micro slot per chord.
// FindChordsOfBar leaves MicroChordCount above 0 only for beats it turned micro itself, so for
// other beats nothing is added here.
void StaffWinObj1::AddInMicroChordsOfBeat() {
  TNotation& n = *Notation;
  TMicroChordTables& t = *n.MicroChords;
  TMicroStructure& m = *n.Micro;
  const int b = std::min(n.CurrentSlot, 15) / 4 + 1;
  const int c = std::min<int>(t.MicroChordCount[b], kMicroSlots);
  const long double div = static_cast<long double>(PPQ()) / std::max(c, 1);
  for (int i = 1; i <= c; ++i) {
    const int p = i - 1;
    if (t.MicroChordIsRest[b][i]) {
      m.MicroTaken[p] = true;
      m.MicroDuration[p] = 0;
      std::memset(m.MicroNotes[p], 0, sizeof m.MicroNotes[p]);
      m.MicroLowest[p] = 127;
      m.MicroHighest[p] = 0;
      continue;
    }
    for (int k = 1; k <= t.MicroChordNoteCount[b][i]; ++k) {
      EvPntr e = t.MicroChordNotes[b][i][k];
      if (!IsNoteOnEvent(e)) continue;
      const int key = EngravedNoteNumber(e->ByteB);
      const bool oneSlot = NoteTypeOf(e, LastTrackPointer) == kNoteTypeOneSlot;
      m.MicroNotes[p][key] = e;
      if (oneSlot) m.MicroNoteFlags[p][key] = kNoteTypeOneSlot;
      m.MicroLowest[p] = static_cast<uint8_t>(std::min<int>(m.MicroLowest[p], key));
      m.MicroHighest[p] = static_cast<uint8_t>(std::max<int>(m.MicroHighest[p], key));
      const int32_t len = oneSlot ? 1 : static_cast<int32_t>(TruncInt64(std::max(e->Dur - 1, 0) / div)) + 1;
      // The longest note sets the chord's duration: five chords at PPQ 480 make slots of 96 ticks,
      // and a note of 200 ticks covers 3.
      m.MicroDuration[p] = std::max(m.MicroDuration[p], len);
    }
  }
}

}  // namespace vx
