// The micro path of TNotation: beats with their own resolution of 1..32
// equal divisions, written as one group with values, dots, a tuplet number
// and beams; carries between regular and micro grids; micro peg spacing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/time_rounding.h"
#include "notation/engine/notation_engine.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"

namespace vx {

namespace {

// Lays one beat out on its own grid of r equal divisions and turns the notes found there into
// items ready for drawing. EngraveMicroBeat clears the shared Micro and MicroGroup records, lets
// the owner window fill them, takes in the staff's waiting carry, settles durations and lists
// notes and rests. What runs past the beat is kept as a carry and, where a regular slot is free,
// placed there too. ComputeMicroPegSpacing separately works out horizontal positions, first
// measuring a beat's need, then placing its pegs.
uint8_t MicroLevelOf(int r) {
  if (r <= 1) return 0;
  if (r <= 3) return 1;
  if (r <= 7) return 2;
  if (r <= 15) return 3;
  if (r <= 31) return 4;
  return 5;
}

// Value code and dots of an item n micro slots long in a beat of r divisions.
void MicroValueOf(int n, int r, int level, bool rest, int32_t& value, uint8_t& dots) {
  // The value of a single slot: level 2 gives 16, a sixteenth, for 4 to 7 divisions. Longer items
  // divide it down, so n = 3 of r = 4 becomes 16 / 2 = 8 with one dot.
  long double v = std::pow(2.0L, level + 2);
  dots = 0;
  if (n >= 2 && n <= 3) {
    v = RoundHalfEven(v / 2);
    if (n == 3) dots = 1;
  } else if (n >= 4 && n <= 7) {
    v = RoundHalfEven(v / 4);
    if (r >= 8) {
      if (n == 5 || n == 6) dots = 1;
      if (n == 7) dots = 2;
    }
  } else if (r >= 8 && n >= 8 && n <= 15) {
    v = RoundHalfEven(v / 8);
    if (n >= 9 && n <= 13) dots = 1;
    if (n >= 14) dots = 2;
  } else if (r >= 8 && n >= 16 && n <= 31) {
    v = RoundHalfEven(v / 16);
    if (n >= 17 && n <= 24) dots = 1;
    if (n >= 25) dots = 2;
  } else if (r >= 8 && n == 32) {
    v = RoundHalfEven(v / 32);
  }
  // An item filling the whole beat is a plain quarter in any division: n = 7 of r = 7 gives 16 / 4
  // = 4 without dots.
  if (n >= r) dots = 0;
  if (rest && n == 4 && r == 5) {
    v *= 2;
    ++dots;
  }
  value = v == 128 ? nvHundredTwentyEighth : static_cast<int32_t>(v);
  if (rest) value += nvRest;
}

}  // namespace

// Puts the staff's waiting carry into micro slot 0 if no note or taken mark is there. The carry is
// cleared either way, so a blocked one is not offered again later.
void TNotation::MicroCarryIn(int r) {
  TMicroStructure& m = *Micro;
  TCarriedNote& mc = MicroCarry[ClefIndex];
  if (!m.HasNote(0) && !m.MicroTaken[0] && mc.Remainder > 0 && r > 0) {
    std::memcpy(m.MicroNotes[0], mc.Notes, sizeof mc.Notes);
    std::memcpy(m.MicroNoteFlags[0], mc.Flags, sizeof mc.Flags);
    m.MicroLowest[0] = mc.Lowest;
    m.MicroHighest[0] = mc.Highest;
    int64_t remainder = mc.Remainder;
    int64_t slot = mc.Slot;
    const int prev = MicroResOfBeat();
    // Here 0 stands for the regular grid of four sixteenths: two sixteenths left over become 6 / 4
    // * 2 = 3 slots in a beat of 6. Between two micro grids only the remainder is rescaled, not
    // the slot.
    if (prev == 0) {
      slot = RoundHalfEven(r / 4.0L * (slot % 4));
      remainder = RoundHalfEven(r / 4.0L * remainder);
    } else if (prev != r) {
      remainder = RoundHalfEven(static_cast<long double>(r) / prev * remainder);
    }
    m.MicroDuration[0] = static_cast<int32_t>(std::clamp<int64_t>(remainder, 1, 255));
    m.MicroTiedFrom[0] = static_cast<uint8_t>(std::clamp<int64_t>(slot, 0, 98));
  }
  mc.Clear();
}

void TNotation::EngraveMicroBeat() {
  const int c = ClefIndex;
  const int b = std::min(CurrentSlot, 15) / 4 + 1;
  const int r = std::clamp<int>(BeatMicroRes[c][b], 1, kMicroSlots);
  TMicroStructure& m = *Micro;
  TMicroGroupRec& g = *MicroGroup;
  std::memset(&m, 0, sizeof m);
  std::memset(&g, 0, sizeof g);
  m.MicroLevel = MicroLevelOf(r);
  m.MicroBeat = static_cast<uint8_t>(b);
  m.MicroDivisions = static_cast<uint8_t>(r);
  std::memset(m.MicroLowest, 127, sizeof m.MicroLowest);
  std::memset(m.MicroTiedFrom, kNotTied, sizeof m.MicroTiedFrom);
  if (OwnerWindow) OwnerWindow->FillMicroPegStructureWithNotesAndDurations();
  MicroCarryIn(r);
  for (int i = 0; i < r; ++i) MicroPegX[i] = 25.0 / (r + 1) * (i + 1) + 25.0 * (b - 1);

  if (NotationSet.CleanMode && !NotationVars.EditableNotationMode) {
    // Same rule as for the bar's slots, on each micro slot.
    for (int i = 0; i < r; ++i) {
      if (m.MicroLowest[i] == m.MicroHighest[i]) continue;
      CleanModeChord(m.MicroNotes[i], m.MicroLowest[i], m.MicroHighest[i]);
    }
  }
  // Stretches or cuts each note before the last slot to meet the next note or taken slot. With
  // none ahead it reaches the beat's end, but a longer duration is kept so that it can still
  // overflow.
  if (NotationSet.MinimizeRests && r >= 2) {
    for (int i = 0; i < r - 1; ++i) {
      if (!m.HasNote(i)) continue;
      int next = -1;
      for (int j = i + 1; j < r; ++j)
        if (m.HasNote(j) || m.MicroTaken[j]) {
          next = j;
          break;
        }
      if (next >= 0) m.MicroDuration[i] = next - i;
      else if (m.MicroDuration[i] < r - i) m.MicroDuration[i] = r - i;
    }
  }

  int notes = 0, rests = 0, noteSum = 0, lastEnd = -1;
  bool restOpen = false;
  int items = 0;
  int singleNoteItem = -1, singleNoteLength = 0;
  const auto addItem = [&](int slot, int n, bool rest) {
    if (items >= kMicroSlots) return;
    g.MicroItemSlot[items] = static_cast<uint8_t>(slot);
    MicroValueOf(n, r, m.MicroLevel, rest, g.MicroItemValue[items], g.MicroItemDots[items]);
    ++items;
  };
  for (int i = 0; i < r; ++i) {
    if (m.HasNote(i)) {
      int d = std::max(m.MicroDuration[i], 1);
      if (i != r - 1)
        for (int j = i + 1; j <= std::min(i + d, r - 1); ++j)
          if (m.HasNote(j) || m.MicroTaken[j]) {
            d = j - i;
            break;
          }
      m.MicroOverflowIndex = kNoMicroOverflow;
      // Only the last note can get here, as earlier ones were cut at their successor. With r = 6,
      // a note at slot 4 lasting 5 is cut to 2 and overflows by 4 + 5 - 6 = 3.
      if (d > r - i) {
        m.MicroOverflowIndex = static_cast<uint8_t>(i);
        m.MicroOverflowAmount = static_cast<uint8_t>(std::min(i + d - r, 255));
        d = r - i;
      }
      m.MicroDuration[i] = d;
      lastEnd = i + d;
      noteSum += d;
      ++notes;
      restOpen = false;
      singleNoteItem = items;
      singleNoteLength = d;
      addItem(i, d, false);
    } else if (!restOpen && i >= lastEnd) {
      // One rest covers the run up to the next note or the beat's end. restOpen stops its later
      // slots from adding more, and lastEnd keeps slots under a held note from counting as
      // silence.
      int d = 1;
      if (i != r - 1) {
        d = r - i;
        for (int j = i + 1; j <= std::min(i + d, r - 1); ++j)
          if (m.HasNote(j)) {
            d = j - i;
            break;
          }
      }
      restOpen = true;
      ++rests;
      addItem(i, d, true);
    }
  }
  g.MicroItemCount = static_cast<uint8_t>(items);
  g.MicroGroupDivisions = static_cast<uint8_t>(r);
  // Set when every slot is its own item or the notes alone fill the beat, as lengths 2 and 1 do in
  // a beat of 3.
  g.MicroTuplet = items >= 2 && (items == r || noteSum == r) ? static_cast<uint8_t>(r) : 0;
  if (notes >= 2)
    for (int k = 0; k < items; ++k) g.MicroItemBeamed[k] = g.MicroItemValue[k] < nvRest;
  // MicroValueOf gave these lengths a plain quarter, 16 / 4 = 4. For a lone note, doubling to 8
  // and adding a dot makes a dotted eighth.
  if (notes == 1 && singleNoteItem >= 0 &&
      ((r == 5 && singleNoteLength == 4) || (r == 7 && (singleNoteLength == 5 || singleNoteLength == 6)))) {
    g.MicroItemValue[singleNoteItem] *= 2;
    ++g.MicroItemDots[singleNoteItem];
  }

  // Save the overflow as the staff's micro carry.
  const int amount = m.MicroOverflowIndex != kNoMicroOverflow ? m.MicroOverflowAmount : 0;
  const int index = m.MicroOverflowIndex;
  if (amount > 0) {
    TCarriedNote& mc = MicroCarry[c];
    mc.Remainder = amount;
    mc.Slot = static_cast<uint8_t>(index);
    std::memcpy(mc.Notes, m.MicroNotes[index], sizeof mc.Notes);
    std::memcpy(mc.Flags, m.MicroNoteFlags[index], sizeof mc.Flags);
    mc.Lowest = m.MicroLowest[index];
    mc.Highest = m.MicroHighest[index];
  }
  if (OwnerWindow) OwnerWindow->DrawTheMicroNoteGroup();
  const long double slotsPerSixteenth = r / 4.0L;
  // Overflow in sixteenths, never below one: 3 slots of a beat of 6 give 3 / 1.5 = 2, while 1 slot
  // of 32 gives 0.125 and is raised from 0 to 1.
  const int32_t regularAmount = amount > 0 ? static_cast<int32_t>(std::max<int64_t>(RoundHalfEven(amount / slotsPerSixteenth), 1)) : 0;
  if (b == BeatsPerBar && amount > 0) {
    TCarriedNote& cn = Carried[c];
    cn.Remainder = regularAmount;
    cn.Slot = static_cast<uint8_t>(SlotCount);
    std::memcpy(cn.Notes, m.MicroNotes[index], sizeof cn.Notes);
    std::memcpy(cn.Flags, m.MicroNoteFlags[index], sizeof cn.Flags);
    cn.Lowest = m.MicroLowest[index];
    cn.Highest = m.MicroHighest[index];
  }
  std::memset(m.MicroTiedFrom, kNotTied, sizeof m.MicroTiedFrom);
  std::memset(m.MicroTaken, 0, sizeof m.MicroTaken);
  if (amount > 0) {
    // The cut note ends with the beat, so p is the next beat's first sixteenth: in beat 2 with r =
    // 6, (6 + 6) / 1.5 = 8. An occupied or taken slot is left alone.
    const int64_t p = TruncInt64((index + m.MicroDuration[index] + static_cast<long double>(b - 1) * r) / slotsPerSixteenth);
    if (p >= 0 && p < SlotCount && !SlotHasNote(static_cast<int>(p)) && !SlotTaken[p]) {
      std::memcpy(SlotNotes[p], m.MicroNotes[index], sizeof SlotNotes[p]);
      std::memcpy(SlotNoteFlags[p], m.MicroNoteFlags[index], sizeof SlotNoteFlags[p]);
      SlotLowest[p] = m.MicroLowest[index];
      SlotHighest[p] = m.MicroHighest[index];
      SlotDuration[p] = regularAmount;
      m.MicroTiedFrom[0] = static_cast<uint8_t>(index);
      TrimDurations();
    }
  }
  // Must run before the next line overwrites LastMicroPegX. It files the earlier positions under b
  // - 1, which is index 0 for the first beat.
  for (int i = 0; i < kMicroSlots; ++i) PegXByBeat(c, b - 1, i) = LastMicroPegX[c][i];
  for (int i = 0; i < r; ++i) LastMicroPegX[c][i] = PegXByBeat(c, b, i) = MicroPegX[i];
}

// Works in percent of the beat's width and divides by 4 on output. The pass with final false
// raises BeatNeed and the pass with final true spends it as its budget, so measuring comes first.
// x needs room for the clamped Resolution.
void ComputeMicroPegSpacing(const TMicroESInfo& e, double* x, bool final) {
  const double W = e.PixelWidthOfThisBeat;
  const int n = std::clamp(e.Resolution, 1, kMicroSlots);
  const int b = std::clamp(e.BeatNumber, 1, 4);
  // Turns hundredths of an inch into whole pixels, then into percent of the beat: 12 at 96 pixels
  // per inch is 11.52, cut to 11, or 10 percent of a 110 pixel beat.
  const auto pct = [&](double h) {
    if (W == 0) return 0.0;
    return static_cast<double>(TruncInt64(h * e.PixelsPerInch / 100.0L)) / W * 100.0;
  };
  double s0 = 0;
  if (final) {
    const int need = b == 1 ? NotationEng.BeatNeed[b] : std::min<int>(NotationEng.BeatNeed[b], 25);
    s0 = static_cast<double>(RoundHalfEven(need / 5.0L * 4));
  }
  if (b == 1) s0 += pct(4);
  double used = (b == e.BeatsPerBar ? pct(8) : pct(4)) + s0;
  const double total = final ? NotationEng.BeatNeed[b] * 4.0 : 400.0;
  const double limit = final ? total : 100.0;
  const double a = static_cast<double>(TruncInt64(12 * e.PixelsPerInch / 100.0L));
  // Starting gap for a used slot: a fixed small width scaled to the free room, or an even share if
  // that width would not fit. The next line keeps at least two thirds of an even share, so 90 free
  // over 4 slots gives no less than 15.
  double g = a < static_cast<double>(RoundHalfEven(W / n)) && W != 0 ? (limit - used) * a / W : (limit - used) / n;
  g = std::max(g, (limit - used) / (1.5 * n));
  double gap[kMicroSlots] = {};
  for (int i = 0; i < n; ++i) {
    gap[i] = e.PegsUsed[i] != 0 && i > 0 ? g : std::min(pct(1), g);
    used += gap[i];
  }
  const auto grow = [&](double& target, double w) {
    const double add = std::max(0.0, std::min(w, total - used));
    target += add;
    used += add;
  };
  for (int i = 0; i < n && used < total; ++i) {
    const uint8_t u = e.PegsUsed[i];
    double w = 0;
    if (u >= 1 && u <= 3) w = pct(12);
    // Room on the left comes from the gap before the slot. The first slot has none, so it widens
    // the lead-in s0, which is why s0 is summed only at the end.
    if (u == 2) grow(i > 0 ? gap[i - 1] : s0, pct(10));
    if (e.CloseVoicingToTheLeft[i] != 0) grow(i > 0 ? gap[i - 1] : s0, pct(9));
    if ((u == 1 || u == 2) && e.CloseVoicingToTheRight[i] != 0) w += pct(9);
    if ((u == 1 || u == 2) && e.StemUpFlagPresent[i] != 0) w += pct(8);
    if (u == 4) w = pct(8);
    if (u == 5) w = pct(8 + 6);
    if (gap[i] < w) grow(gap[i], w - gap[i]);
  }
  for (int i = 0; i < n && used < total; ++i) grow(gap[i], e.NoteIsDotted[i] * pct(8));
  if (final && used < total && n > 1) {
    const double add = (total - used) / (n - 1);
    for (int i = 0; i + 1 < n; ++i) gap[i] += add;
  }
  if (!final) {
    // Keeps the larger of the old and new need, then adds a quarter as slack: used = 100 gives 25,
    // then 25 + 6 = 31. The caps keep it within a byte.
    NotationEng.BeatNeed[b] = static_cast<uint8_t>(std::clamp<int64_t>(std::max<int64_t>(RoundHalfEven(used / 4), NotationEng.BeatNeed[b]), 0, 255));
    NotationEng.BeatNeed[b] = static_cast<uint8_t>(std::min<int64_t>(NotationEng.BeatNeed[b] + RoundHalfEven(NotationEng.BeatNeed[b] / 4.0L), 255));
  }
  const double start = final ? NotationEng.BeatStart[b] : 25.0 * (b - 1);
  double sum = s0;
  for (int i = 0; i < n; ++i) {
    x[i] = start + sum / 4;
    sum += gap[i];
  }
}

}  // namespace vx
