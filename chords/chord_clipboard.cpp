/*
 * Moves ranges between the song's chord and part-marker arrays and the buffers owned by ChordClip.
 * Chord copy and cut share TakeChordRange, and paste walks the same SlotArrays table, so chords,
 * marks and flags shift by the same slots. Part markers have a separate buffer counted in bars.
 * Cuts and completed chord pastes refresh the last used slot, which the next insert relies on to
 * know what to move.
 */
#include "chords/chord_clipboard.h"

#include <algorithm>
#include <cstring>

#include "song/song_chords.h"
#include "core/error_box_hook.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/song_clipboard.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TChordClipboard ChordClip;
namespace {

// One of the three per-slot arrays seen as rows of bytes.
struct TSlotArray {
  uint8_t* song;
  int rowBytes;
  uint8_t** clip;
  int32_t* count;
};

// The entries hold the addresses of ChordClip's pointers and counts, not their values, so the
// table stays valid when buffers are freed and allocated anew.
TSlotArray SlotArrays[] = {
    {reinterpret_cast<uint8_t*>(SongChords), 2, reinterpret_cast<uint8_t**>(&ChordClip.ChordClipboardChords),
     &ChordClip.ChordClipboardCount},
    {&ChordMarks[0][0], kChordMarkBytes, &ChordClip.ChordClipboardMarks, &ChordClip.ChordClipboardMarkCount},
    {&ChordExceptions[0][0], kChordExceptionBytes, &ChordClip.ChordClipboardFlags, &ChordClip.ChordClipboardFlagCount},
};

// Copies n rows from song slot a into dst; slots past the last one read empty.
void CopyRowsOut(const TSlotArray& arr, int32_t a, int32_t n, uint8_t* dst) {
  std::memset(dst, 0, static_cast<size_t>(n) * arr.rowBytes);
  const int32_t avail = std::clamp(kChordSlotCount - a, 0, n);
  if (avail > 0) std::memcpy(dst, arr.song + static_cast<size_t>(a) * arr.rowBytes, static_cast<size_t>(avail) * arr.rowBytes);
}

// Writes n rows at song slot a; rows past the last slot are dropped.
void CopyRowsIn(const TSlotArray& arr, int32_t a, int32_t n, const uint8_t* src) {
  const int32_t avail = std::clamp(kChordSlotCount - a, 0, n);
  if (avail > 0) std::memcpy(arr.song + static_cast<size_t>(a) * arr.rowBytes, src, static_cast<size_t>(avail) * arr.rowBytes);
}

void ClearRows(const TSlotArray& arr, int32_t a, int32_t b) {
  a = std::max(a, 0);
  b = std::min(b, kLastChordSlotIndex);
  if (b >= a) std::memset(arr.song + static_cast<size_t>(a) * arr.rowBytes, 0, static_cast<size_t>(b - a + 1) * arr.rowBytes);
}

// Moves rows from..to (inclusive, within the array) by delta slots.
void MoveRows(const TSlotArray& arr, int32_t from, int32_t to, int32_t delta) {
  if (to < from) return;
  // Source and target overlap whenever the shift is smaller than the block, hence memmove. The
  // target is not checked here: callers must make sure from + delta and to + delta lie within the
  // array.
  std::memmove(arr.song + static_cast<size_t>(from + delta) * arr.rowBytes,
               arr.song + static_cast<size_t>(from) * arr.rowBytes, static_cast<size_t>(to - from + 1) * arr.rowBytes);
}

// Fills the three clipboard buffers from slots a..b, in the order chords,
// marks, flags; stops at a buffer that cannot be had. With clear the song's
// slots are emptied, and with closeGap the later slots move back over them.
void TakeChordRange(int32_t fromTick, int32_t thruTick, bool clear, bool closeGap) {
  // The old contents go before the range is checked, so an empty or too long range leaves an empty
  // clipboard, not the previous one.
  FreeChordClipboard();
  int32_t a = 0, b = 0;
  ChordSlotRange(fromTick, thruTick, a, b);
  const int32_t n = b - a + 1;
  if (b < a || n > kMaxClipboardChordSlots) return;
  for (TSlotArray& arr : SlotArrays) {
    auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) * arr.rowBytes));
    if (!buf) return;
    CopyRowsOut(arr, a, n, buf);
    *arr.clip = buf;
    if (clear) {
      ClearRows(arr, a, b);
      // Closing up after a cut of slots 4..6 (n = 3) moves slot 7 to 4, 8 to 5 and so on. The last
      // 3 slots still hold their old rows after the move and are cleared separately. When the cut
      // reaches the last slot, nothing follows to move.
      if (closeGap && a <= kLastChordSlotIndex && b < kLastChordSlotIndex) {
        MoveRows(arr, b + 1, kLastChordSlotIndex, -n);
        ClearRows(arr, kChordSlotCount - n, kLastChordSlotIndex);
      }
    }
    *arr.count = n;
  }
}

// A tick exactly on a bar line gives that bar; a tick inside bar 5 gives bar 6.
int32_t FirstBarAtOrAfter(int32_t tick) {
  int32_t bar = TickToMeasure(tick);
  if (MeasureToTick(bar) < tick) ++bar;
  return bar;
}

}  // namespace

void ChordSlotRange(int32_t fromTick, int32_t thruTick, int32_t& first, int32_t& last) {
  first = TickToBeatNumber(fromTick);
  last = TickToBeatRounded(thruTick);
  // Rounding can land on a beat that starts after thruTick, so step back one. With 480-tick beats
  // and thruTick 479, a result of 1 starts at 480 and becomes 0.
  if (BeatNumberToTick(last) > thruTick) --last;
  last = std::max(last, 0);
}

void FreeChordClipboard() {
  MemFree(ChordClip.ChordClipboardChords);
  MemFree(ChordClip.ChordClipboardMarks);
  MemFree(ChordClip.ChordClipboardFlags);
  // Pointers and counts are reset together, so a paste sees an empty clipboard and a later free
  // does not release the same blocks twice.
  ChordClip.ChordClipboardChords = nullptr;
  ChordClip.ChordClipboardMarks = nullptr;
  ChordClip.ChordClipboardFlags = nullptr;
  ChordClip.ChordClipboardCount = ChordClip.ChordClipboardMarkCount = ChordClip.ChordClipboardFlagCount = 0;
}

void CopyChordsToClipboard(int32_t fromTick, int32_t thruTick) { TakeChordRange(fromTick, thruTick, false, false); }

void CutChordsToClipboard(int32_t fromTick, int32_t thruTick, bool deleteTime) {
  TakeChordRange(fromTick, thruTick, true, deleteTime);
  UpdateLastChordSlot();
}

void PasteChordsFromClipboard(int32_t atTick, int32_t count, int32_t mode) {
  const int32_t n = ChordClip.ChordClipboardCount;
  if (n <= 0 || !ChordClip.ChordClipboardChords || count <= 0) return;
  int32_t s = TickToBeatRounded(atTick);
  // Inserting at the last chord's own slot moves that chord on too.
  if (mode == kPasteInsert && s <= LastChordSlot) {
    // Room is made for all repetitions at once, in 64 bits because count * n can exceed 32. With s
    // = 8, last chord slot 20, n = 4 and count = 3, d is 12: slots 8..20 move to 20..32, and the
    // copies fill 8..19. The limit is checked before anything moves, so a refused insert leaves
    // the song unchanged.
    const int64_t d = static_cast<int64_t>(count) * n;
    if (LastChordSlot + d > kLastChordSlotIndex) {
      ShowErrorBox(PS(3590), PS(28));
      return;
    }
    for (const TSlotArray& arr : SlotArrays) MoveRows(arr, s, LastChordSlot, static_cast<int32_t>(d));
  }
  for (int32_t i = 0; i < count; ++i) {
    if (static_cast<int64_t>(s) + n < kMaxClipboardChordSlots) {
      // An array whose buffer could not be allocated has count 0 and is skipped, which leaves its
      // song rows as they are.
      for (const TSlotArray& arr : SlotArrays)
        if (*arr.clip && *arr.count == n) CopyRowsIn(arr, s, n, *arr.clip);
    }
    s += n;
    if (s > kLastChordSlotIndex) break;
  }
  UpdateLastChordSlot();
}

void FreePartMarkerClipboard() {
  MemFree(ChordClip.PartMarkerClipboard);
  ChordClip.PartMarkerClipboard = nullptr;
  ChordClip.PartMarkerClipboardSize = 0;
}

void CopyPartMarkersToClipboard(int32_t fromTick, int32_t thruTick) {
  const int32_t f = TickToMeasure(fromTick);
  const int32_t t = TickToMeasure(thruTick);
  FreePartMarkerClipboard();
  if (t < f) return;
  const int32_t size = t - f + 1;
  ChordClip.PartMarkerClipboard = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
  if (!ChordClip.PartMarkerClipboard) {
    ShowErrorBox(PS(512), PS(28));
    return;
  }
  for (int32_t i = 0; i < size; ++i) {
    // Bars count from 1 and PartMarkers from 0, so bars 3..5 are read from indexes 2..4. Bars
    // outside the array are stored as 0.
    const int32_t index = f - 1 + i;
    ChordClip.PartMarkerClipboard[i] = index >= 0 && index < kPartMarkerCount ? PartMarkers[index] : 0;
  }
  // Set only once the buffer is filled; after a failed allocation the size stays 0 and paste does
  // nothing.
  ChordClip.PartMarkerClipboardSize = size;
}

void CutPartMarkersToClipboard(int32_t fromTick, int32_t thruTick, bool deleteTime) {
  CopyPartMarkersToClipboard(fromTick, thruTick);
  const int32_t f = TickToMeasure(fromTick);
  const int32_t t = TickToMeasure(thruTick);
  if (t < f) return;
  const int32_t first = std::max(f - 1, 0);
  const int32_t last = std::min(t - 1, kPartMarkerCount - 1);
  for (int32_t i = first; i <= last; ++i) PartMarkers[i] = 0;
  const int32_t oldLast = LastPartMarkerBar;
  if (deleteTime) {
    const int32_t gap = t - f + 1;
    // Index t is the bar just after the cut. Cutting bars 3..5 gives a gap of 3, so index 5 moves
    // to 2. Going upward is required, as each target lies below its source and has already been
    // read. Zeroing each source leaves the tail empty.
    for (int32_t i = t; i <= oldLast && i < kPartMarkerCount; ++i) {
      if (i - gap >= 0) PartMarkers[i - gap] = PartMarkers[i];
      PartMarkers[i] = 0;
    }
  }
  UpdateLastPartMarkerBar(std::max(oldLast, last));
}

void PastePartMarkersFromClipboard(int32_t atTick, int32_t count) {
  if (!ChordClip.PartMarkerClipboard || ChordClip.PartMarkerClipboardSize <= 0) return;
  int32_t bar = TickToMeasure(atTick);
  int64_t tick = atTick;
  const int64_t step = static_cast<int64_t>(ClipboardThru) - ClipboardFrom + 1;
  for (int32_t r = 0; r < count; ++r) {
    int32_t lastWritten = -1;
    for (int32_t i = 0; i < ChordClip.PartMarkerClipboardSize; ++i) {
      const int32_t index = bar - 1 + i;
      if (index < 0) continue;
      if (index >= kPartMarkerCount) break;
      PartMarkers[index] = ChordClip.PartMarkerClipboard[i];
      lastWritten = index;
    }
    LastPartMarkerBar = std::max(LastPartMarkerBar, lastWritten);
    // Repetitions advance by ticks, not by the number of copied bars, and each starts at the next
    // bar line. With 1920-tick bars, a step of 2400 and a paste at tick 0, the ticks 0, 2400 and
    // 4800 give bars 1, 3 and 4.
    tick += step;
    if (tick > 16777215 || tick < 0) break;
    bar = FirstBarAtOrAfter(static_cast<int32_t>(tick));
  }
}

}  // namespace vx
