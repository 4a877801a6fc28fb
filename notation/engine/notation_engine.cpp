#include "notation/engine/notation_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/shared_globals.h"
#include "core/time_rounding.h"
#include "notation/engine/group_tables.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"

namespace vx {

int32_t SlotDivisionsPerBeat = 4;
uint8_t BeatStart[5] = {0, 0, 25, 50, 75};
uint8_t BeatNeed[5] = {};
const uint8_t kSlotPositionsDefault[kSlotsPerBar] = {5, 10, 15, 20, 30, 35, 40, 45, 55, 60, 65, 70, 80, 85, 90, 95};
uint8_t SlotPositions[kSlotsPerBar] = {5, 10, 15, 20, 30, 35, 40, 45, 55, 60, 65, 70, 80, 85, 90, 95};

namespace {

constexpr size_t kSavedBufferBytes = 1140;

int32_t SongPPQ() { return TempoVars && TempoVars->PPQ > 0 ? TempoVars->PPQ : 120; }

}  // namespace

void CleanModeChord(EvPntr* notes, uint8_t& lowest, uint8_t& highest) {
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
    for (int k = n; k > at; --k) list[k] = list[k - 1];
    list[at] = {m, notes[m]};
    ++n;
  }
  const int32_t ppq = SongPPQ();
  const auto gap = [&](int a, int b) {
    return RoundHalfEven(120.0L / ppq * (static_cast<long double>(list[b].e->TimeStamp) - list[a].e->TimeStamp));
  };
  const long double shortLimit = ppq / 120.0L * 40;
  bool removedAny = false;
  bool removed[20] = {};
  for (int i = 0; i + 1 < n; ++i) {
    const int64_t h = gap(i, i + 1);
    if (!(h > 3 && h <= 15)) continue;
    int64_t prevGap = h;
    for (int j = i + 1; j < n; ++j) {
      const int d = list[j].m - list[i].m;
      if (list[i].e->Dur < shortLimit && (d == 1 || d == 2 || d == -1)) {
        notes[list[i].m] = nullptr;
        removed[i] = true;
        removedAny = true;
        break;
      }
      if (j + 1 >= n) break;
      const int64_t g = gap(j, j + 1);
      if (g > 15 || g > prevGap) break;
      prevGap = g;
    }
  }
  if (!removedAny) return;
  lowest = 127;
  highest = 0;
  for (int i = 0; i < n; ++i) {
    if (removed[i]) continue;
    lowest = static_cast<uint8_t>(std::min<int>(lowest, list[i].m));
    highest = static_cast<uint8_t>(std::max<int>(highest, list[i].m));
  }
}

std::unique_ptr<TNotation> TNotation::Create(TNotationHost* window) {
  try {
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
    std::memset(static_cast<TBarStructure*>(n.get()), 0, sizeof(TBarStructure));
    std::memset(n->Micro.get(), 0, sizeof(TMicroStructure));
    std::memset(n->MicroGroup.get(), 0, sizeof(TMicroGroupRec));
    std::memset(n->MicroChords.get(), 0, sizeof(TMicroChordTables));
    return n;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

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

void TNotation::ResetBar() {
  std::memset(SlotNotes, 0, sizeof SlotNotes);
  std::memset(SlotNoteFlags, 0, sizeof SlotNoteFlags);
  std::memset(SlotDuration, 0, sizeof SlotDuration);
  std::memset(SlotTiedFrom, kNotTied, sizeof SlotTiedFrom);
  std::memset(SlotTaken, 0, sizeof SlotTaken);
  std::memset(SlotLowest, 127, sizeof SlotLowest);
  std::memset(SlotHighest, 0, sizeof SlotHighest);
  std::memset(Micro->MicroTiedFrom, kNotTied, sizeof Micro->MicroTiedFrom);
  std::memset(Micro->MicroTaken, 0, sizeof Micro->MicroTaken);
  const int c = ClefIndex;
  for (auto& g : SavedGroups[c]) g = TNoteGroupRec{};
  std::memset(SavedBar[c].get(), 0, sizeof(TBarStructure));
  std::memset(SavedBuffer[c].get(), 0, kSavedBufferBytes);
  for (auto& m : SavedMicro[c]) std::memset(m.get(), 0, sizeof(TMicroStructure));
  for (int b = 0; b < 5; ++b) {
    BeatIsMicro[c][b] = false;
    BeatMicroVariant[c][b] = 0;
  }
}

void TNotation::StoreSlotNote(int slot, int m, EvPntr e, bool oneSlot, int32_t duration) {
  if (slot < 0 || slot >= kSlotsPerBar || m < 0 || m > 127) return;
  SlotNotes[slot][m] = e;
  if (oneSlot) SlotNoteFlags[slot][m] = kOneSlotNoteFlag;
  SlotLowest[slot] = static_cast<uint8_t>(std::min<int>(SlotLowest[slot], m));
  SlotHighest[slot] = static_cast<uint8_t>(std::max<int>(SlotHighest[slot], m));
  SlotDuration[slot] = std::max(SlotDuration[slot], duration);
}

void TNotation::TakeSlot(int slot) {
  if (slot < 0 || slot >= kSlotsPerBar) return;
  SlotTaken[slot] = true;
  SlotDuration[slot] = 0;
  std::memset(SlotNotes[slot], 0, sizeof SlotNotes[slot]);
  std::memset(SlotNoteFlags[slot], 0, sizeof SlotNoteFlags[slot]);
  SlotLowest[slot] = 127;
  SlotHighest[slot] = 0;
}

bool TNotation::NotateMeasure(bool isTreble, int32_t beats, int32_t divisions) {
  BeatsPerBar = std::clamp(beats, 1, 4);
  SlotCount = 4 * BeatsPerBar;
  IsTreble = isTreble;
  ClefIndex = isTreble ? 0 : 1;
  if (ResetBeatPositions) {
    for (int b = 1; b <= 4; ++b) {
      BeatStart[b] = static_cast<uint8_t>(25 * (b - 1));
      BeatNeed[b] = 0;
    }
  }
  ResetBar();
  CurrentSlot = 0;
  if (MicroEngravingActive)
    for (int i = 0; i < kMicroSlots; ++i) PegXByBeat(ClefIndex, 0, i) = LastMicroPegX[ClefIndex][i];
  for (bool& b : BeatHasMicroChords) b = false;
  SlotDivisionsPerBeat = std::clamp<int32_t>(std::min(4, divisions), 1, 4);
  if (OwnerWindow) OwnerWindow->FillTheNotationBarStructureWithNotesAndDurations();

  CarryIn();
  TripletAdjustment();
  if (CleanMode && !EditableNotationMode) CleanModeSlots();
  TrimDurations();
  if (MinimizeRests) MinimizeRestsSlots();

  CurrentSlot = 0;
  while (CurrentSlot <= SlotCount - 1) {
    const int free = FreeBeats();
    if (free != 0) MicroCarry[ClefIndex].Clear();
    if (TryWholeBar(free) || TryThreeBeats(free) || TryTwoBeats(free) || TryOneBeat(free)) continue;
    if (free == 0) EngraveMicroBeat();
    CurrentSlot += 4;
  }
  EndOfBar();
  return BeatHasMicroChords[BeatsPerBar];
}

void TNotation::CarryIn() {
  TCarriedNote& c = Carried[ClefIndex];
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
  c.Clear();
}

void TNotation::TripletAdjustment() {
  if (SlotDivisionsPerBeat != 3) return;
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
      const int e = (i + SlotDuration[i]) % 4;
      if (e != 0) SlotDuration[i] = SlotDuration[i] - e + 4;
    }
  }
}

void TNotation::Scan(int w) {
  ScanCount = 0;
  ScanTotal = 0;
  OverflowAmount = 0;
  OverflowSlot = 0;
  std::memset(ScanLengths, 0, sizeof ScanLengths);
  while (ScanTotal < w && ScanCount < sizeof ScanLengths) {
    const int slot = CurrentSlot + ScanTotal;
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

bool TNotation::IsRestGroup(int w) const {
  for (int i = CurrentSlot; i < CurrentSlot + w && i < SlotCount; ++i)
    if (SlotDuration[i] != 0) return false;
  return true;
}

bool TNotation::MatchRows(const TGroupRow* rows, int count, int w) {
  Scan(w);
  const bool triplet = SlotDivisionsPerBeat == 3;
  for (int r = 0; r < count; ++r) {
    const TGroupRow& row = rows[r];
    if (row.Condition == grTripletFeelOnly && !triplet) continue;
    if (row.Condition == grOnlyThreeBeatBar && SlotCount != 12) continue;
    uint8_t lengths[17] = {};
    const int n = ParseScanText(row.Scan, lengths);
    if (n < 0) {
      if (!IsRestGroup(w)) continue;
    } else if (std::memcmp(lengths, ScanLengths, sizeof lengths) != 0) {
      continue;
    }
    // In the two-beat table a group at slot 4 may only be a single half note.
    if (w == 8 && CurrentSlot == 4 && std::strcmp(row.Scan, "8") != 0) continue;
    TParsedGroup g;
    ParseGroupText(triplet && row.TripletGroup ? row.TripletGroup : row.Group, g);
    NoteGroup = TNoteGroupRec{};
    NoteGroup.GroupCount = g.Count;
    NoteGroup.GroupLength = static_cast<uint8_t>(w);
    NoteGroup.GroupTuplet = g.Tuplet;
    for (int i = 0; i < g.Count; ++i) {
      NoteGroup.ItemSlot[i] = static_cast<uint8_t>(CurrentSlot + g.Offset[i]);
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
  if (CurrentSlot != 0 || SlotCount != 16 || free < 4) return false;
  return MatchRows(kWholeBarRows, kWholeBarRowCount, 16);
}

bool TNotation::TryThreeBeats(int free) {
  if (SlotCount < 12 || free < 3 || CurrentSlot > 4 || SlotCount - CurrentSlot < 12) return false;
  return MatchRows(kThreeBeatRows, kThreeBeatRowCount, 12);
}

bool TNotation::TryTwoBeats(int free) {
  if (free < 2 || SlotCount - CurrentSlot < 8) return false;
  return MatchRows(kTwoBeatRows, kTwoBeatRowCount, 8);
}

bool TNotation::TryOneBeat(int free) {
  if (free < 1) return false;
  return MatchRows(kOneBeatRows, kOneBeatRowCount, 4);
}

void TNotation::EmitGroup() {
  if (OverflowAmount > 0) {
    const int s = OverflowSlot;
    const int inside = SlotDuration[s] - OverflowAmount;
    if (inside >= 0 && s + inside < SlotCount) {
      const int t = s + inside;
      SlotDuration[s] = inside;
      SlotDuration[t] = OverflowAmount;
      SlotTiedFrom[t] = static_cast<uint8_t>(s);
      std::memcpy(SlotNotes[t], SlotNotes[s], sizeof SlotNotes[s]);
      std::memcpy(SlotNoteFlags[t], SlotNoteFlags[s], sizeof SlotNoteFlags[s]);
      SlotLowest[t] = SlotLowest[s];
      SlotHighest[t] = SlotHighest[s];
      // A note clipped by a group and continued in a later beat of a bar with micro beats.
      if (MicroEngravingActive && BarHasMicroBeats()) {
        Micro->MicroOverflowAmount = static_cast<uint8_t>(std::min(OverflowAmount, 255));
        Micro->MicroOverflowIndex = static_cast<uint8_t>(s);
        TCarriedNote& mc = MicroCarry[ClefIndex];
        mc.Remainder = OverflowAmount;
        mc.Slot = static_cast<uint8_t>(s);
        std::memcpy(mc.Notes, SlotNotes[s], sizeof mc.Notes);
        std::memcpy(mc.Flags, SlotNoteFlags[s], sizeof mc.Flags);
        mc.Lowest = SlotLowest[s];
        mc.Highest = SlotHighest[s];
      }
    }
  }
  if (OwnerWindow) OwnerWindow->DrawTheNoteGroup();
  CurrentSlot += NoteGroup.GroupLength;
}

void TNotation::EndOfBar() {
  const int c = ClefIndex;
  const int last = BeatsPerBar;
  const uint8_t a = BeatIsMicro[c][last] ? BeatMicroRes[c][last] : 0;
  for (int s = 0; s < SlotCount; ++s) {
    if (SlotDuration[s] <= 0 || s + SlotDuration[s] < SlotCount) continue;
    if (BeatIsMicro[c][s / 4 + 1]) continue;
    TCarriedNote& cn = Carried[c];
    cn.Remainder = s + SlotDuration[s] - SlotCount;
    cn.Slot = static_cast<uint8_t>(s);
    std::memcpy(cn.Notes, SlotNotes[s], sizeof cn.Notes);
    std::memcpy(cn.Flags, SlotNoteFlags[s], sizeof cn.Flags);
    cn.Lowest = SlotLowest[s];
    cn.Highest = SlotHighest[s];
    break;
  }
  if (a == 0) MicroCarry[c] = Carried[c];
  PrevLastBeatMicroRes[c] = LastBeatMicroRes[c];
  LastBeatMicroRes[c] = a;
  PrevBarUsedMicroChords[c] = LastBarUsedMicroChords[c];
  PrevBarMicroChordEndTime[c] = LastBarMicroChordEndTime[c];
  LastBarUsedMicroChords[c] = BeatHasMicroChords[last];
  LastBarMicroChordEndTime[c] = BeatHasMicroChords[last] ? MicroChords->MicroChordEndTime[last] : 0;
}

void TNotation::ClearCarriedNotes() {
  Carried[0].Clear();
  Carried[1].Clear();
  std::memcpy(SlotPositions, kSlotPositionsDefault, sizeof SlotPositions);
  CurrentSlot = 0;
}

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

int32_t TNotation::FreeBeats() const {
  if (!MicroEngravingActive) return 4;
  const int b = CurrentSlot / 4 + 1;
  for (int k = b; k <= 4; ++k)
    if (BeatIsMicro[ClefIndex][k]) return k - b;
  return 4;
}

uint8_t TNotation::MicroResOfBeat() const {
  if (!MicroEngravingActive) return 0;
  const int b = std::min(CurrentSlot, 15) / 4 + 1;
  if (b >= 2) return BeatIsMicro[ClefIndex][b - 1] ? BeatMicroRes[ClefIndex][b - 1] : 0;
  return LastBeatMicroRes[ClefIndex];
}

bool TNotation::BarHasMicroBeats() const {
  for (int b = 1; b <= BeatsPerBar; ++b)
    if (BeatIsMicro[ClefIndex][b]) return true;
  return false;
}

}  // namespace vx
