/*
 * Turns one bar of one staff into drawable note groups on a grid of sixteenth slots. NotateMeasure
 * sets the meter, clears the grid, has the host window fill it, adjusts the durations, and then
 * walks the beat groups. Quarter runs are matched against pattern tables and other beats are split
 * by note length; each result goes to the host through the shared NoteGroup record. A note too
 * long for its group is cut and continues in a later slot, tied back to where it came from. What
 * crosses the bar line is kept per clef, so bars of a staff must be engraved in order, or the
 * carried state cleared first.
 */
#include "notation/engine/notation_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/time_rounding.h"
#include "notation/engine/group_tables.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TNotationEngineState NotationEng;
// Each quarter spans 25 hundredths with its first slot 5 in, so slot 4 lies at 25 + 5 = 30.
// ClearCarriedNotes copies this table back into NotationEng.
const uint8_t kSlotPositionsDefault[kSlotsPerBar] = {5, 10, 15, 20, 30, 35, 40, 45, 55, 60, 65, 70, 80, 85, 90, 95};

namespace {

// Used both to allocate the buffers in Create and to clear them in ResetBar; the two must agree.
constexpr size_t kSavedBufferBytes = 1140;

// Falls back to 120 without tempo data or with a resolution of zero or less, so callers can divide
// by the result.
int32_t SongPPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

}  // namespace

// Sorts the chord's notes by start time, then drops a short note when a close neighbour in number
// follows it within a few ticks. Dropped entries become null in the caller's array.
void CleanModeChord(EvPntr* notes, uint8_t& lowest, uint8_t& highest) {
  // An empty slot is marked 127/0 and a single note has equal bounds; neither has a pair to
  // compare. A bound above 127 would index past the note array.
  if (lowest >= highest || highest > 127) return;
  struct Listed {
    int m;
    EvPntr e;
  };
  Listed list[20];
  int n = 0;
  for (int m = lowest; m <= highest && n < 20; ++m) {
    if (!notes[m]) continue;
    // A later-listed note with an earlier tick goes before the first one with a later tick.
    int at = n;
    for (int k = 0; k < n; ++k)
      if (list[k].e->TimeStamp > notes[m]->TimeStamp) {
        at = k;
        break;
      }
    // Shifts later notes up to open the place. Since only a strictly later tick is passed over,
    // notes on the same tick stay in ascending number order.
    for (int k = n; k > at; --k) list[k] = list[k - 1];
    list[at] = {m, notes[m]};
    ++n;
  }
  const int32_t ppq = SongPPQ();
  const auto gap = [&](int a, int b) {
    // Measures the gap in 1/120 of a quarter whatever the song's resolution: at 480 ticks per
    // quarter, 40 ticks give 10.
    return RoundHalfEven(120.0L / ppq * (static_cast<long double>(list[b].e->TimeStamp) - list[a].e->TimeStamp));
  };
  // A third of a quarter in ticks, for example 160 at 480 ticks per quarter.
  const long double shortLimit = ppq / 120.0L * 40;
  bool removedAny = false;
  bool removed[20] = {};
  for (int i = 0; i + 1 < n; ++i) {
    const int64_t h = gap(i, i + 1);
    // Gaps of 0 to 3 count as struck together and gaps above 15 as separate playing, so only 4 to
    // 15 go on.
    if (!(h > 3 && h <= 15)) continue;
    int64_t prevGap = h;
    for (int j = i + 1; j < n; ++j) {
      const int d = list[j].m - list[i].m;
      // The neighbour must lie one or two numbers above or one below. It need not be the very next
      // note, as the inner loop follows the run of quick notes further.
      if (list[i].e->Dur < shortLimit && (d == 1 || d == 2 || d == -1)) {
        notes[list[i].m] = nullptr;
        removed[i] = true;
        removedAny = true;
        break;
      }
      if (j + 1 >= n) break;
      const int64_t g = gap(j, j + 1);
      // The run goes on only while gaps stay at 15 or less and do not grow. With gaps 10, 8, 12,
      // the first note is compared with the second and third, then 12 > 8 ends the search.
      if (g > 15 || g > prevGap) break;
      prevGap = g;
    }
  }
  if (!removedAny) return;
  // The bounds must be rebuilt because SlotHasNote looks up the entry at the lowest number; a
  // bound left on a dropped note would make the slot look empty. The last listed note is never a
  // candidate, so at least one remains.
  lowest = 127;
  highest = 0;
  for (int i = 0; i < n; ++i) {
    if (removed[i]) continue;
    lowest = static_cast<uint8_t>(std::min<int>(lowest, list[i].m));
    highest = static_cast<uint8_t>(std::max<int>(highest, list[i].m));
  }
}

// Gives either a complete engine or null. If an allocation throws, the unique_ptr members already
// filled release their memory. The window pointer is stored without ownership.
std::unique_ptr<TNotation> TNotation::Create(TNotationHost* window) {
  try {
    // The constructor is private, so make_unique could not reach it.
    std::unique_ptr<TNotation> n(new TNotation());
    n->OwnerWindow = window;
    n->Micro = std::make_unique<TMicroStructure>();
    n->MicroGroup = std::make_unique<TMicroGroupRec>();
    n->MicroPegX = std::make_unique<double[]>(kMicroSlots);
    n->MicroChords = std::make_unique<TMicroChordTables>();
    for (auto& clef : n->SavedMicro)
      for (auto& m : clef) m = std::make_unique<TMicroStructure>();
    for (int c = 0; c < 2; ++c) {
      n->SavedBuffer[c] = std::make_unique<uint8_t[]>(kSavedBufferBytes);
      n->SavedBar[c] = std::make_unique<TBarStructure>();
    }
    n->MicroPegXByBeat = std::make_unique<double[]>(2 * 5 * kMicroSlots);
    // The cast limits the clearing to the slot arrays of the base; the engine's own members keep
    // their initial values.
    std::memset(static_cast<TBarStructure*>(n.get()), 0, sizeof(TBarStructure));
    std::memset(n->Micro.get(), 0, sizeof(TMicroStructure));
    std::memset(n->MicroGroup.get(), 0, sizeof(TMicroGroupRec));
    std::memset(n->MicroChords.get(), 0, sizeof(TMicroChordTables));
    return n;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Create is what allocates these buffers, and engraving dereferences them unchecked, so
// NotateMeasure must not be called after this.
void TNotation::FreeBuffers() {
  Micro.reset();
  MicroGroup.reset();
  MicroPegX.reset();
  MicroChords.reset();
  for (auto& clef : SavedMicro)
    for (auto& m : clef) m.reset();
  for (int c = 0; c < 2; ++c) {
    SavedBuffer[c].reset();
    SavedBar[c].reset();
  }
  MicroPegXByBeat.reset();
}

// Needs SlotCount and ClefIndex of the new bar. Saved data is cleared for the current clef only,
// so the other staff keeps its own, and the carried notes are left for CarryIn.
void TNotation::ResetBar() {
  // Only the slots a bar of this length or the longest bar before it used.
  const size_t n = static_cast<size_t>(std::max(SlotCount, usedSlots_));
  // The initial value is kMaxBarSlots, so the first call clears the full arrays. After that a
  // 16-slot bar following a 24-slot bar still clears 24.
  usedSlots_ = SlotCount;
  std::memset(SlotNotes, 0, n * sizeof SlotNotes[0]);
  std::memset(SlotNoteFlags, 0, n * sizeof SlotNoteFlags[0]);
  std::memset(SlotDuration, 0, n * sizeof SlotDuration[0]);
  // Filling with 0xFF bytes makes each 16-bit entry 0xFFFF, which is kNotTiedSlot.
  std::memset(SlotTiedFrom, 0xFF, n * sizeof SlotTiedFrom[0]);
  std::memset(SlotTaken, 0, n * sizeof SlotTaken[0]);
  // Lowest 127 with highest 0 marks an empty slot and lets the first stored note set both bounds
  // through min and max.
  std::memset(SlotLowest, 127, n * sizeof SlotLowest[0]);
  std::memset(SlotHighest, 0, n * sizeof SlotHighest[0]);
  std::memset(Micro->MicroTiedFrom, kNotTied, sizeof Micro->MicroTiedFrom);
  std::memset(Micro->MicroTaken, 0, sizeof Micro->MicroTaken);
  const int c = ClefIndex;
  for (auto& g : SavedGroups[c]) g = TNoteGroupRec{};
  TBarStructure& saved = *SavedBar[c];
  std::memset(saved.SlotNotes, 0, n * sizeof saved.SlotNotes[0]);
  std::memset(saved.SlotNoteFlags, 0, n * sizeof saved.SlotNoteFlags[0]);
  std::memset(saved.SlotDuration, 0, n * sizeof saved.SlotDuration[0]);
  std::memset(SavedBuffer[c].get(), 0, kSavedBufferBytes);
  for (auto& m : SavedMicro[c]) std::memset(m.get(), 0, sizeof(TMicroStructure));
  for (int b = 0; b < 5; ++b) {
    BeatIsMicro[c][b] = false;
    BeatMicroVariant[c][b] = 0;
  }
}

// Positions outside the bar or the note range are ignored. Notes of one slot form a chord sharing
// one duration, the longest: storing 2 and then 4 slots leaves 4. A second note with the same
// number replaces the first.
void TNotation::StoreSlotNote(int slot, int m, EvPntr e, bool oneSlot, int32_t duration) {
  if (slot < 0 || slot >= SlotCount || m < 0 || m > 127) return;
  SlotNotes[slot][m] = e;
  if (oneSlot) SlotNoteFlags[slot][m] = kOneSlotNoteFlag;
  SlotLowest[slot] = static_cast<uint8_t>(std::min<int>(SlotLowest[slot], m));
  SlotHighest[slot] = static_cast<uint8_t>(std::max<int>(SlotHighest[slot], m));
  SlotDuration[slot] = std::max(SlotDuration[slot], duration);
}

// Empties the slot but keeps it marked, so that TrimDurations and MinimizeRestsSlots still end
// earlier notes there, and CarryIn does not place a tied note in a taken first slot.
void TNotation::TakeSlot(int slot) {
  if (slot < 0 || slot >= SlotCount) return;
  SlotTaken[slot] = true;
  SlotDuration[slot] = 0;
  std::memset(SlotNotes[slot], 0, sizeof SlotNotes[slot]);
  std::memset(SlotNoteFlags[slot], 0, sizeof SlotNoteFlags[slot]);
  SlotLowest[slot] = 127;
  SlotHighest[slot] = 0;
}

bool TNotation::NotateMeasure(bool isTreble, int32_t beats, int32_t divisions) {
  return NotateMeasure(isTreble, std::clamp(beats, 1, 4), 4, divisions);
}

int32_t TNotation::SlotsOfMeter(int32_t numerator, int32_t denominator) {
  const int64_t num = std::max(numerator, 1), den = std::max(denominator, 1);
  // Rounds up to whole sixteenths: 5/32 gives (80 + 31) / 32 = 3 slots. The 64-bit product keeps a
  // large numerator from overflowing before the clamp.
  return static_cast<int32_t>(std::clamp<int64_t>((num * 16 + den - 1) / den, 1, kMaxBarSlots));
}

std::vector<TBeatGroup> TNotation::BeatGroupsOfMeter(int32_t numerator, int32_t denominator) {
  std::vector<TBeatGroup> groups;
  int32_t at = 0;
  // Starts each group where the last one ended, so the groups lie in order without gaps or
  // overlaps.
  const auto add = [&](int32_t length, uint8_t kind, int32_t unit) {
    groups.push_back({at, length, kind, unit});
    at += length;
  };
  // q quarters in runs of up to four: three-quarter runs when they divide
  // them evenly, else fours with a lone last quarter joined to the run
  // before it as 3 + 2.
  const auto quarters = [&](int32_t q, bool halves) {
    if (q <= 4) {
      if (q > 0) add(4 * q, bgQuarters, 4);
      return;
    }
    // Six quarters in 6/4 become two runs of three, while the six quarters of 3/2 skip this and
    // become four and two.
    if (!halves && q % 3 == 0) {
      for (int32_t i = 0; i < q / 3; ++i) add(12, bgQuarters, 4);
      return;
    }
    int32_t rest = q;
    while (rest > 0) {
      // Tested on what is left, not just on the whole count: 13 quarters give 4 + 4, then 5 left
      // as 3 + 2.
      if (rest == 5 && !halves) {
        add(12, bgQuarters, 4);
        add(8, bgQuarters, 4);
        break;
      }
      const int32_t run = std::min(rest, 4);
      add(4 * run, bgQuarters, 4);
      rest -= run;
    }
  };
  const int32_t num = std::max(numerator, 1);
  int32_t den = std::max(denominator, 1);
  const int32_t slots = SlotsOfMeter(numerator, denominator);
  if (den <= 4) {
    // Whole, half and quarter beats: quarter runs (a half-note meter keeps
    // its beats in pairs).
    quarters(slots / 4, den == 2 || den == 1);
  } else if (den == 8) {
    if (num % 3 == 0) {
      // Compound time: dotted-quarter beats of three eighths.
      for (int32_t i = 0; i < num / 3 && at + 6 <= slots; ++i) add(6, bgThreeUnits, 2);
    } else if (num == 1) {
      add(2, bgShort, 1);
    } else {
      // Eighths in pairs, an odd count ending with a beat of three.
      const bool odd = num % 2 == 1;
      // For 7/8 this makes (7 - 3) / 2 = 2 quarters, 8 slots, and the closing beat of three adds 6
      // for the bar's 14.
      quarters((odd ? num - 3 : num) / 2, false);
      if (odd) add(6, bgThreeUnits, 2);
    }
  } else {
    // Sixteenths (and shorter units, on the sixteenth grid).
    const int32_t n = slots;
    // 9/16 becomes three beats of three slots. 7/16 takes the other branch: one quarter, then a
    // beat of three.
    if (n % 3 == 0 && den == 16) {
      for (int32_t i = 0; i < n / 3; ++i) add(3, bgThreeUnits, 1);
    } else {
      quarters(n / 4, false);
      const int32_t r = n % 4;
      if (r == 3) add(3, bgThreeUnits, 1);
      else if (r > 0) add(r, bgShort, 1);
    }
  }
  // Covers slots the meter's rule left over. A 1/3 bar rounds up to 6 slots, one quarter takes 4,
  // and the last 2 become a short group.
  if (at < slots) add(slots - at, bgShort, 1);
  return groups;
}

// The order matters: meter and clef must be set before ResetBar, the grid cleared before the host
// fills it, and the carried note placed before the duration passes, so that it is adjusted like
// any other. EndOfBar comes last because it reads the final durations.
bool TNotation::NotateMeasure(bool isTreble, int32_t numerator, int32_t denominator, int32_t divisions) {
  Numerator = std::max(numerator, 1);
  Denominator = std::max(denominator, 1);
  SlotCount = SlotsOfMeter(Numerator, Denominator);
  BeatsPerBar = (SlotCount + 3) / 4;
  BeatGroups = BeatGroupsOfMeter(Numerator, Denominator);
  skipUntil_ = 0;
  IsTreble = isTreble;
  ClefIndex = isTreble ? 0 : 1;
  if (ResetBeatPositions) {
    for (int b = 1; b <= 4; ++b) {
      NotationEng.BeatStart[b] = static_cast<uint8_t>(25 * (b - 1));
      NotationEng.BeatNeed[b] = 0;
    }
  }
  ResetBar();
  CurrentSlot = 0;
  // Beat 0 stands for the beat before the bar, so it receives the peg positions kept from this
  // clef's last micro beat.
  if (NotationVars.MicroEngravingActive)
    for (int i = 0; i < kMicroSlots; ++i) PegXByBeat(ClefIndex, 0, i) = LastMicroPegX[ClefIndex][i];
  for (bool& b : BeatHasMicroChords) b = false;
  // A value of 3 selects the triplet feel in TripletAdjustment and MatchRows.
  NotationEng.SlotDivisionsPerBeat = std::clamp<int32_t>(std::min(4, divisions), 1, 4);
  if (OwnerWindow) OwnerWindow->FillTheNotationBarStructureWithNotesAndDurations();

  CarryIn();
  TripletAdjustment();
  if (NotationSet.CleanMode && !NotationVars.EditableNotationMode) CleanModeSlots();
  TrimDurations();
  if (NotationSet.MinimizeRests) MinimizeRestsSlots();

  CurrentSlot = 0;
  if (!TryWholeBarOfMeter()) {
    for (const TBeatGroup& g : BeatGroups) {
      CurrentSlot = g.Start;
      GroupStart = g.Start;
      GroupEnd = g.Start + g.Length;
      if (g.Kind == bgQuarters) EngraveQuarterGroup(g);
      else EngraveUnitGroup(g);
    }
  }
  CurrentSlot = SlotCount;
  EndOfBar();
  // The length test must come first, since BeatHasMicroChords has entries only up to beat 4.
  return BeatsPerBar <= 4 && BeatHasMicroChords[BeatsPerBar];
}

// Tries the widest grouping first. A match has already moved CurrentSlot through EmitGroup, so the
// loop then starts over with a fresh count of free beats.
void TNotation::EngraveQuarterGroup(const TBeatGroup& g) {
  while (CurrentSlot < g.Start + g.Length) {
    const int free = FreeBeats();
    // A regular beat comes next, so a note waiting to enter a micro beat no longer applies;
    // EmitGroup sets it again if it clips one.
    if (free != 0) MicroCarry[ClefIndex].Clear();
    if (TryWholeBar(free) || TryThreeBeats(free) || TryTwoBeats(free) || TryOneBeat(free)) continue;
    if (free == 0) EngraveMicroBeat();
    // Moves past the micro beat, and also past a beat for which no row matched, so the loop always
    // ends.
    CurrentSlot += 4;
  }
}

namespace {

// Value code and dots of a length in slots (sixteenths); 0 when no single
// note value has it.
int32_t ValueOfLength(int32_t slots, uint8_t& dots) {
  // Set on every call, so a dot count from an earlier length cannot leak into the next item.
  dots = 0;
  switch (slots) {
    case 1: return nvSixteenth;
    case 2: return nvEighth;
    case 3: dots = 1; return nvEighth;
    case 4: return nvQuarter;
    case 6: dots = 1; return nvQuarter;
    case 7: dots = 2; return nvQuarter;
    case 8: return nvHalf;
    case 12: dots = 1; return nvHalf;
    case 14: dots = 2; return nvHalf;
    case 16: return nvWhole;
    case 24: dots = 1; return nvWhole;
    default: return 0;
  }
}

}  // namespace

bool TNotation::TryWholeBarOfMeter() {
  // Bars of one to four quarters have their own whole-bar rows.
  if (Denominator == 4 && Numerator <= 4) return false;
  GroupStart = 0;
  GroupEnd = SlotCount;
  CurrentSlot = 0;
  NoteGroup = TNoteGroupRec{};
  if (IsRestGroup(SlotCount)) {
    // An empty bar shows one whole rest in its middle, in every meter.
    NoteGroup.GroupCount = 1;
    NoteGroup.GroupLength = static_cast<uint16_t>(SlotCount);
    NoteGroup.ItemValue[0] = nvRest + nvWhole;
  } else {
    uint8_t dots = 0;
    const int32_t value = ValueOfLength(SlotDuration[0], dots);
    // TrimDurations has already cut notes at the next one, so a duration equal to the bar means
    // nothing else sounds in it. In 6/8 a note of 12 slots becomes a dotted half; a 5/4 bar has 20
    // slots, which no single value covers, and goes to the beat groups.
    if (SlotDuration[0] != SlotCount || value == 0) return false;
    NoteGroup.GroupCount = 1;
    NoteGroup.GroupLength = static_cast<uint16_t>(SlotCount);
    NoteGroup.ItemValue[0] = value;
    NoteGroup.ItemDots[0] = dots;
  }
  // Clears what the last Scan may have left, or EmitGroup would split a slot that has nothing to
  // do with this group.
  OverflowAmount = 0;
  EmitGroup();
  return true;
}

// The caller makes sure the note is longer than the kept part and that the target slot lies in the
// bar. A duration of 5 split after 1 leaves 1 at s and 4 at the new slot. The remainder must be
// computed before the duration at s is overwritten.
void TNotation::SplitSlot(int s, int inside) {
  // The note at s keeps its first slots; the rest continues tied from s.
  const int t = s + inside;
  SlotDuration[t] = SlotDuration[s] - inside;
  SlotDuration[s] = inside;
  SlotTiedFrom[t] = static_cast<uint16_t>(s);
  std::memcpy(SlotNotes[t], SlotNotes[s], sizeof SlotNotes[s]);
  std::memcpy(SlotNoteFlags[t], SlotNoteFlags[s], sizeof SlotNoteFlags[s]);
  SlotLowest[t] = SlotLowest[s];
  SlotHighest[t] = SlotHighest[s];
}

bool TNotation::TryDottedHalfOfBeats(const TBeatGroup& g) {
  // Two beats of three eighths from an odd beat hold a dotted half, or its rest.
  if (g.Unit != 2 || (g.Start / 6) % 2 != 0 || g.Start + 12 > SlotCount) return false;
  // IsRestGroup reads from CurrentSlot, which NotateMeasure has set to the start of this group.
  const bool rest = IsRestGroup(12);
  if (!rest && SlotDuration[g.Start] != 12) return false;
  // A note reaching past the second beat is cut there and continues tied.
  for (int s = g.Start + 1; s < g.Start + 12; ++s)
    if (SlotDuration[s] != 0) return false;
  NoteGroup = TNoteGroupRec{};
  NoteGroup.GroupCount = 1;
  NoteGroup.GroupLength = 12;
  NoteGroup.ItemSlot[0] = static_cast<uint16_t>(g.Start);
  NoteGroup.ItemValue[0] = rest ? nvRest + nvHalf : nvHalf;
  NoteGroup.ItemDots[0] = 1;
  OverflowAmount = 0;
  // Drawn directly rather than through EmitGroup: nothing is clipped, and NotateMeasure sets
  // CurrentSlot itself for the next group.
  if (OwnerWindow) OwnerWindow->DrawTheNoteGroup();
  return true;
}

// Engraves a beat of three units or a short remainder without the pattern tables: joined with the
// next beat, as one value, or item by item from left to right.
void TNotation::EngraveUnitGroup(const TBeatGroup& g) {
  const int32_t end = g.Start + g.Length;
  if (skipUntil_ > g.Start) return;  // drawn with the beat before
  if (TryDottedHalfOfBeats(g)) {
    // With the group at slot 0 this is 12, so the beat at 6 returns at once and the one at 12 is
    // engraved normally.
    skipUntil_ = g.Start + 12;
    return;
  }
  NoteGroup = TNoteGroupRec{};
  NoteGroup.GroupLength = static_cast<uint16_t>(g.Length);
  const auto item = [&](int32_t slot, int32_t value, uint8_t dots) {
    if (NoteGroup.GroupCount >= kMaxGroupItems) return;
    const int i = NoteGroup.GroupCount++;
    NoteGroup.ItemSlot[i] = static_cast<uint16_t>(slot);
    NoteGroup.ItemValue[i] = value;
    NoteGroup.ItemDots[i] = dots;
  };
  uint8_t dots = 0;
  // The whole beat: one value, or its rest.
  const int32_t whole = ValueOfLength(g.Length, dots);
  if (whole != 0 && IsRestGroup(g.Length)) {
    item(g.Start, nvRest + whole, dots);
  } else if (whole != 0 && SlotDuration[g.Start] >= g.Length) {
    item(g.Start, whole, dots);
  } else {
    int32_t s = g.Start;
    while (s < end) {
      const int32_t p = s - g.Start;
      if (SlotDuration[s] > 0) {
        // A note: the longest value that fits in the beat, starting on a unit
        // unless it is shorter than one; the rest continues tied.
        const int32_t left = std::min(SlotDuration[s], end - s);
        int32_t len = 1;
        // Takes the longest value allowed at this position. With a unit of 2, a note of 5 slots at
        // position 1 gets only a sixteenth, since longer values must start on a unit; the split
        // then leaves 4 slots at position 2, which fit a quarter.
        for (int32_t v : {6, 4, 3, 2, 1})
          if (v <= left && (v < g.Unit || p % g.Unit == 0) && ValueOfLength(v, dots) != 0) {
            len = v;
            break;
          }
        const int32_t value = ValueOfLength(len, dots);
        // Inside the bar the note goes on from the next slot, tied; at the bar
        // end it is carried into the next bar.
        if (SlotDuration[s] > len && s + len < SlotCount) SplitSlot(s, len);
        item(s, value, dots);
        s += len;
      } else {
        // A rest up to the next note: unit rests, a shorter one up to a unit
        // boundary, a quarter rest on an even unit.
        int32_t run = 1;
        while (s + run < end && SlotDuration[s + run] == 0) ++run;
        int32_t len = 1;
        // Each rest must start on a multiple of its own length. With a unit of 2, five empty slots
        // from position 1 give a sixteenth rest, then two eighth rests at 2 and 4.
        for (int32_t v : {4, 2, 1})
          if (v <= run && p % v == 0 && (v < 4 || g.Unit == 2)) {
            len = v;
            break;
          }
        item(s, nvRest + ValueOfLength(len, dots), 0);
        s += len;
      }
    }
  }
  // Neighbouring eighths and shorter of the beat share a beam; a rest or a
  // longer note ends it.
  const auto beamable = [&](int i) { return NoteGroup.ItemValue[i] >= nvEighth && NoteGroup.ItemValue[i] < nvRest; };
  for (int i = 0; i < NoteGroup.GroupCount;) {
    int j = i;
    while (j < NoteGroup.GroupCount && beamable(j)) ++j;
    if (j - i >= 2)
      for (int k = i; k < j; ++k) NoteGroup.ItemBeamed[k] = true;
    // An item that cannot be beamed gives an empty run, so the index must step over it by hand.
    i = j == i ? i + 1 : j;
  }
  OverflowAmount = 0;
  if (OwnerWindow) OwnerWindow->DrawTheNoteGroup();
}

void TNotation::CarryIn() {
  TCarriedNote& c = Carried[ClefIndex];
  // A note starting on the first slot, or a taken slot, wins over the carried one. The tie source
  // is a slot number of the previous bar.
  if (!SlotHasNote(0) && !SlotTaken[0] && c.Remainder > 0) {
    SlotDuration[0] = c.Remainder;
    SlotTiedFrom[0] = c.Slot;
    std::memcpy(SlotNotes[0], c.Notes, sizeof c.Notes);
    std::memcpy(SlotNoteFlags[0], c.Flags, sizeof c.Flags);
    SlotLowest[0] = c.Lowest;
    SlotHighest[0] = c.Highest;
  }
  if (!BeatIsMicro[ClefIndex][1]) {
    std::memset(Micro->MicroDuration, 0, sizeof Micro->MicroDuration);
    if (LastBeatMicroRes[ClefIndex] != 0 && Micro->MicroDivisions != 0) MicroCarryIn(Micro->MicroDivisions);
  }
  // Cleared whether used or not, so a carried note can enter only the bar right after it.
  c.Clear();
}

// In triplet feel a beat uses three of its four slots. The fourth is silenced, and a note ending
// just before it is lengthened to the beat's end, so a one-slot note at slot 2 becomes two slots
// long.
void TNotation::TripletAdjustment() {
  if (NotationEng.SlotDivisionsPerBeat != 3) return;
  for (int i = 0; i < SlotCount; ++i) {
    if (i % 4 == 3) {
      SlotDuration[i] = 0;
    } else if (SlotDuration[i] > 0 && (i + SlotDuration[i]) % 4 == 3) {
      ++SlotDuration[i];
    }
  }
}

void TNotation::CleanModeSlots() {
  for (int i = 0; i < SlotCount; ++i)
    if (SlotLowest[i] != SlotHighest[i]) CleanModeChord(SlotNotes[i], SlotLowest[i], SlotHighest[i]);
}

// Cuts each note at the next occupied slot: 8 slots from slot 0 with a note at 4 become 4. A
// duration running past the bar line is left for EndOfBar to carry.
void TNotation::TrimDurations() {
  for (int i = 0; i < SlotCount - 1; ++i) {
    const int d = SlotDuration[i];
    if (d <= 1) continue;
    for (int j = 1; j < d && i + j < SlotCount; ++j)
      if (SlotHasNote(i + j) || SlotTaken[i + j]) {
        SlotDuration[i] = j;
        break;
      }
  }
}

void TNotation::MinimizeRestsSlots() {
  for (int i = 0; i < SlotCount - 1; ++i) {
    if (!SlotHasNote(i)) continue;
    int next = -1;
    for (int j = i + 1; j < SlotCount; ++j)
      if (SlotHasNote(j) || SlotTaken[j]) {
        next = j;
        break;
      }
    if (next >= 0) {
      SlotDuration[i] = next - i;
    } else {
      // The bar's last note reaches to the next quarter, or in a beat of
      // eighths or shorter units to the beat's end (so an eighth ending a
      // compound beat stays an eighth).
      const int end = i + SlotDuration[i];
      int to = end % 4 != 0 ? end - end % 4 + 4 : end;
      // In 6/8 an eighth at slot 4 ends at 6. Rounding to a quarter gives 8, but the beat from 0
      // to 6 brings the end back to 6.
      for (const TBeatGroup& g : BeatGroups)
        if (g.Kind != bgQuarters && end > g.Start && end <= g.Start + g.Length) to = g.Start + g.Length;
      SlotDuration[i] = to - i;
    }
  }
}

// Lists the next w slots as note lengths, with one 0 for each rest slot: a two-slot note, a rest
// and a one-slot note give 2, 0, 1. A note crossing the end is listed with its inner part only,
// and the excess is recorded: 6 slots starting at offset 2 of 4 give a length of 2 and an overflow
// of 4.
void TNotation::Scan(int w) {
  ScanCount = 0;
  ScanTotal = 0;
  OverflowAmount = 0;
  OverflowSlot = 0;
  std::memset(ScanLengths, 0, sizeof ScanLengths);
  while (ScanTotal < w && ScanCount < sizeof ScanLengths) {
    const int slot = CurrentSlot + ScanTotal;
    // Slots past the bar end read as rests.
    const int d = slot < SlotCount ? SlotDuration[slot] : 0;
    if (d > 0) {
      int len = d;
      if (ScanTotal + d > w) {
        OverflowSlot = slot;
        OverflowAmount = ScanTotal + d - w;
        len = w - ScanTotal;
      }
      ScanLengths[ScanCount++] = static_cast<uint8_t>(len);
      ScanTotal += len;
    } else {
      ScanLengths[ScanCount++] = 0;
      ScanTotal += 1;
    }
  }
}

// Only durations are tested, and the later slots of a held note also hold 0. A note continuing
// into the next group must therefore have been split before this is asked there.
bool TNotation::IsRestGroup(int w) const {
  for (int i = CurrentSlot; i < CurrentSlot + w && i < SlotCount; ++i)
    if (SlotDuration[i] != 0) return false;
  return true;
}

// The first matching row wins, so the order of a table matters. The scan is done once and its
// overflow must stay untouched until EmitGroup uses it.
bool TNotation::MatchRows(const TGroupRow* rows, int count, int w) {
  Scan(w);
  const bool triplet = NotationEng.SlotDivisionsPerBeat == 3;
  for (int r = 0; r < count; ++r) {
    const TGroupRow& row = rows[r];
    if (row.Condition == grTripletFeelOnly && !triplet) continue;
    if (row.Condition == grOnlyThreeBeatBar && (SlotCount != 12 || GroupEnd - GroupStart != 12)) continue;
    uint8_t lengths[17] = {};
    const int n = ParseScanText(row.Scan, lengths);
    if (n < 0) {
      // A negative parse result marks the row for a fully silent stretch.
      if (!IsRestGroup(w)) continue;
    } else if (std::memcmp(lengths, ScanLengths, sizeof lengths) != 0) {
      continue;
    }
    // In the two-beat table a group at slot 4 may only be a single half note.
    if (w == 8 && CurrentSlot - GroupStart == 4 && std::strcmp(row.Scan, "8") != 0) continue;
    TParsedGroup g;
    ParseGroupText(triplet && row.TripletGroup ? row.TripletGroup : row.Group, g);
    NoteGroup = TNoteGroupRec{};
    NoteGroup.GroupCount = g.Count;
    NoteGroup.GroupLength = static_cast<uint16_t>(w);
    NoteGroup.GroupTuplet = g.Tuplet;
    for (int i = 0; i < g.Count; ++i) {
      // Row offsets count from the start of the group and are turned into bar slots here.
      NoteGroup.ItemSlot[i] = static_cast<uint16_t>(CurrentSlot + g.Offset[i]);
      NoteGroup.ItemValue[i] = g.Value[i];
      NoteGroup.ItemDots[i] = g.Dots[i];
      NoteGroup.ItemBeamed[i] = g.Beamed[i];
    }
    EmitGroup();
    return true;
  }
  return false;
}

bool TNotation::TryWholeBar(int free) {
  if (CurrentSlot != GroupStart || GroupEnd - GroupStart != 16 || free < 4) return false;
  return MatchRows(kWholeBarRows, kWholeBarRowCount, 16);
}

// The free count stops at the next micro beat and the GroupEnd test at the end of the run; a match
// must fit within both.
bool TNotation::TryThreeBeats(int free) {
  if (GroupEnd - GroupStart < 12 || free < 3 || CurrentSlot - GroupStart > 4 || GroupEnd - CurrentSlot < 12) return false;
  return MatchRows(kThreeBeatRows, kThreeBeatRowCount, 12);
}

bool TNotation::TryTwoBeats(int free) {
  if (free < 2 || GroupEnd - CurrentSlot < 8) return false;
  return MatchRows(kTwoBeatRows, kTwoBeatRowCount, 8);
}

bool TNotation::TryOneBeat(int free) {
  if (free < 1 || GroupEnd - CurrentSlot < 4) return false;
  return MatchRows(kOneBeatRows, kOneBeatRowCount, 4);
}

// Splits a clipped note before drawing, so the host sees the shortened duration and the next group
// finds the tied rest. Six slots from slot 2 in a group ending at 4 leave 2 there and put 4 at
// slot 4.
void TNotation::EmitGroup() {
  if (OverflowAmount > 0) {
    const int s = OverflowSlot;
    const int inside = SlotDuration[s] - OverflowAmount;
    // When the cut falls on the bar line there is no slot to continue in; the long duration stays,
    // and EndOfBar carries it over.
    if (inside >= 0 && s + inside < SlotCount) {
      const int t = s + inside;
      SlotDuration[s] = inside;
      SlotDuration[t] = OverflowAmount;
      SlotTiedFrom[t] = static_cast<uint16_t>(s);
      std::memcpy(SlotNotes[t], SlotNotes[s], sizeof SlotNotes[s]);
      std::memcpy(SlotNoteFlags[t], SlotNoteFlags[s], sizeof SlotNoteFlags[s]);
      SlotLowest[t] = SlotLowest[s];
      SlotHighest[t] = SlotHighest[s];
      // A note clipped by a group and continued in a later beat of a bar with micro beats.
      if (NotationVars.MicroEngravingActive && BarHasMicroBeats()) {
        Micro->MicroOverflowAmount = static_cast<uint8_t>(std::min(OverflowAmount, 255));
        Micro->MicroOverflowIndex = static_cast<uint8_t>(std::min(s, 255));
        TCarriedNote& mc = MicroCarry[ClefIndex];
        mc.Remainder = OverflowAmount;
        mc.Slot = static_cast<uint16_t>(s);
        std::memcpy(mc.Notes, SlotNotes[s], sizeof mc.Notes);
        std::memcpy(mc.Flags, SlotNoteFlags[s], sizeof mc.Flags);
        mc.Lowest = SlotLowest[s];
        mc.Highest = SlotHighest[s];
      }
    }
  }
  if (OwnerWindow) OwnerWindow->DrawTheNoteGroup();
  // This is the step that moves the Try methods' caller forward.
  CurrentSlot += NoteGroup.GroupLength;
}

void TNotation::EndOfBar() {
  const int c = ClefIndex;
  const int last = BeatsPerBar;
  const uint8_t a = last <= 4 && BeatIsMicro[c][last] ? BeatMicroRes[c][last] : 0;
  for (int s = 0; s < SlotCount; ++s) {
    // Takes the first note that reaches the bar line: 8 slots from slot 12 of 16 carry 4 over. A
    // note ending exactly there stores a remainder of 0, which CarryIn ignores.
    if (SlotDuration[s] <= 0 || s + SlotDuration[s] < SlotCount) continue;
    if (s / 4 + 1 <= 4 && BeatIsMicro[c][s / 4 + 1]) continue;
    TCarriedNote& cn = Carried[c];
    cn.Remainder = s + SlotDuration[s] - SlotCount;
    cn.Slot = static_cast<uint16_t>(s);
    std::memcpy(cn.Notes, SlotNotes[s], sizeof cn.Notes);
    std::memcpy(cn.Flags, SlotNoteFlags[s], sizeof cn.Flags);
    cn.Lowest = SlotLowest[s];
    cn.Highest = SlotHighest[s];
    break;
  }
  // The last beat was regular, so the same carried note is also offered to a micro beat opening
  // the next bar.
  if (a == 0) MicroCarry[c] = Carried[c];
  // The older value must be saved before the next line overwrites it; the micro chord fields below
  // follow the same order.
  PrevLastBeatMicroRes[c] = LastBeatMicroRes[c];
  LastBeatMicroRes[c] = a;
  PrevBarUsedMicroChords[c] = LastBarUsedMicroChords[c];
  PrevBarMicroChordEndTime[c] = LastBarMicroChordEndTime[c];
  const bool chords = last <= 4 && BeatHasMicroChords[last];
  LastBarUsedMicroChords[c] = chords;
  LastBarMicroChordEndTime[c] = chords ? MicroChords->MicroChordEndTime[last] : 0;
}

void TNotation::ClearCarriedNotes() {
  Carried[0].Clear();
  Carried[1].Clear();
  std::memcpy(NotationEng.SlotPositions, kSlotPositionsDefault, sizeof NotationEng.SlotPositions);
  CurrentSlot = 0;
}

// Resets the micro history of both clefs but leaves Carried alone, which ClearCarriedNotes
// handles.
void TNotation::ClearSavedCarriedNotes() {
  for (int c = 0; c < 2; ++c) {
    LastBeatMicroRes[c] = PrevLastBeatMicroRes[c] = 0;
    LastBarUsedMicroChords[c] = PrevBarUsedMicroChords[c] = false;
    LastBarMicroChordEndTime[c] = PrevBarMicroChordEndTime[c] = 0;
    MicroCarry[c].Clear();
    for (bool& b : BeatIsMicro[c]) b = false;
  }
  CurrentSlot = 0;
}

// Counts the regular beats before the next micro beat: at slot 4 with beat 4 micro the result is 4
// - 2 = 2. It is 0 on a micro beat and 4 when none lies ahead.
int32_t TNotation::FreeBeats() const {
  if (!NotationVars.MicroEngravingActive) return 4;
  const int b = CurrentSlot / 4 + 1;
  for (int k = b; k <= 4; ++k)
    if (BeatIsMicro[ClefIndex][k]) return k - b;
  return 4;
}

// Returns the resolution of the beat before the current one, 0 if that beat was regular. For beat
// 1 that is the last beat of the previous bar, as EndOfBar stored it.
uint8_t TNotation::MicroResOfBeat() const {
  if (!NotationVars.MicroEngravingActive) return 0;
  const int b = std::min(CurrentSlot, 15) / 4 + 1;
  if (b >= 2) return BeatIsMicro[ClefIndex][b - 1] ? BeatMicroRes[ClefIndex][b - 1] : 0;
  return LastBeatMicroRes[ClefIndex];
}

bool TNotation::BarHasMicroBeats() const {
  for (int b = 1; b <= std::min(BeatsPerBar, 4); ++b)
    if (BeatIsMicro[ClefIndex][b]) return true;
  return false;
}

}  // namespace vx
