/*
 * Keeps the song's fixed marker array in time order through insertion, deletion, searches and a
 * sort, and moves ranges of markers to and from a clipboard. Callers number markers from 1 while
 * the array starts at 0. The searches leave their result in CurrentMarkerIndex, which copying uses
 * as its starting place. Clipboard times are relative to ClipboardFrom, and a paste takes its
 * length from ClipboardFrom and ClipboardThru, so both must still describe the last copy or cut.
 */
#include "song/marker_edit.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/text_helpers.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"

namespace vx {

TMarkerRec* MarkerCopies[kMarkerCopyLevels] = {};
int32_t MarkerCopyCounts[kMarkerCopyLevels] = {};
bool MarkerCopyOwned[kMarkerCopyLevels] = {};
TMarkerRec* MarkerClipboard = nullptr;
int32_t CurrentMarkerIndex = 0;

namespace {

// A stored count outside 0..kMaxMarkers is pinned, so loops bounded by it stay inside the array.
int32_t Count() {
  return MarkerList.Count < 0 ? 0 : (MarkerList.Count > kMaxMarkers ? kMaxMarkers : MarkerList.Count);
}

// Makes no range check; callers keep index within 1..Count().
TMarkerRec& At(int32_t index) { return MarkerList.Markers[index - 1]; }

// Clearing all 32 bytes and then copying at most 31 keeps the closing zero, and leaves no rest of
// a longer old name.
void SetName(TMarkerRec& m, const std::string& name) {
  std::memset(m.Name, 0, sizeof m.Name);
  std::memcpy(m.Name, name.data(), name.size() < kMaxMarkerNameLength ? name.size() : kMaxMarkerNameLength);
}

std::string NameOf(const TMarkerRec& m) { return std::string(m.Name, strnlen(m.Name, kMaxMarkerNameLength)); }

}  // namespace

void InitMarkerCopies() {
  if (!MarkerClipboard) MarkerClipboard = new (std::nothrow) TMarkerRec[kMaxMarkers]();
  MarkerCopies[0] = MarkerClipboard;
}

void ClearMarkers() { std::memset(&MarkerList, 0, sizeof MarkerList); }

// Moves later markers up one place from the end and stops at an equal tick, so a new marker at 480
// lands after those already at 480.
bool AddMarker(int32_t tick, const std::string& name) {
  if (MarkerList.Count < 0 || MarkerList.Count >= kMaxMarkers) return false;
  int at = MarkerList.Count;
  while (at > 0 && MarkerList.Markers[at - 1].Tick > tick) {
    MarkerList.Markers[at] = MarkerList.Markers[at - 1];
    --at;
  }
  TMarkerRec& m = MarkerList.Markers[at];
  m.Tick = tick;
  SetName(m, name);
  ++MarkerList.Count;
  return true;
}

bool InsertMarker(const std::string& name, int32_t tick, bool refuseDuplicate) {
  const int32_t n = Count();
  if (n >= kMaxMarkers) return false;
  int32_t at = 0;  // 0-based place of the first marker at or after tick
  while (at < n && MarkerList.Markers[at].Tick < tick) ++at;
  // at is the first marker not before tick, so in a sorted list this one comparison finds any
  // duplicate.
  if (refuseDuplicate && at < n && MarkerList.Markers[at].Tick == tick) return false;
  std::memmove(&MarkerList.Markers[at + 1], &MarkerList.Markers[at], sizeof(TMarkerRec) * (n - at));
  MarkerList.Markers[at].Tick = tick;
  SetName(MarkerList.Markers[at], name);
  MarkerList.Count = n + 1;
  return true;
}

void DeleteMarker(int32_t index) {
  const int32_t n = Count();
  if (index < 1 || index > n) return;
  std::memmove(&MarkerList.Markers[index - 1], &MarkerList.Markers[index], sizeof(TMarkerRec) * (n - index));
  std::memset(&MarkerList.Markers[n - 1], 0, sizeof(TMarkerRec));
  MarkerList.Count = n - 1;
}

void SortMarkers() {
  const int32_t n = Count();
  // With 10 markers the gaps are 5, 2 and 1. Each gap repeats until a pass exchanges nothing, and
  // the last gap of 1 leaves all neighbours in order.
  for (int32_t gap = n / 2; gap >= 1; gap /= 2) {
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (int32_t j = 1; j <= n - gap; ++j)
        if (At(j + gap).Tick < At(j).Tick) {
          std::swap(At(j), At(j + gap));
          exchanged = true;
        }
    }
  }
}

// The walk stops on the last marker without testing it, so the result can lie before tick: with
// markers at 0 and 480, a search for 960 gives 2.
int32_t FindMarkerAtOrAfter(int32_t tick) {
  const int32_t n = Count();
  int32_t i = 1;
  if (n > 0) {
    while (i < n && At(i).Tick < tick) ++i;
  }
  CurrentMarkerIndex = i;
  return i;
}

// Markers exactly at tick are skipped both ways: with markers at 0, 480 and 960 and tick 480, next
// gives 3 and the other direction 1.
int32_t FindMarkerBeforeOrAfter(bool next, int32_t tick) {
  const int32_t n = Count();
  int32_t i = 0;
  if (n > 0) {
    if (next) {
      i = 1;
      while (i <= n && At(i).Tick <= tick) ++i;
    } else {
      i = n;
      while (i >= 1 && At(i).Tick >= tick) --i;
    }
  }
  CurrentMarkerIndex = i;
  return i;
}

int32_t FindNthMarkerInBar(uint16_t bar, int32_t n) {
  int32_t found = -1, seen = 0;
  for (int32_t i = 1; i <= Count(); ++i) {
    const uint16_t m = TickToMeasure(At(i).Tick);
    // The list is in time order, so once a later bar appears no further marker can match.
    if (m > bar) break;
    if (m != bar) continue;
    found = i;
    if (++seen >= n) break;
  }
  return found;
}

int32_t CountMarkersInBar(uint16_t bar) {
  int32_t c = 0;
  for (int32_t i = 1; i <= Count(); ++i) {
    const uint16_t m = TickToMeasure(At(i).Tick);
    if (m > bar) break;
    if (m == bar) ++c;
  }
  return c;
}

// The share of the measure's ticks already passed, in percent: 480 ticks into a measure of 1,920
// give 25. A bad index or a measure without length gives 0.
int32_t MarkerPositionInBar(int32_t index) {
  if (index < 1 || index > Count()) return 0;
  const int32_t t = At(index).Tick;
  const uint16_t m = TickToMeasure(t);
  const int32_t start = MeasureToTick(m);
  const int32_t next = MeasureToTick(m + 1);
  if (next <= start) return 0;
  return static_cast<int32_t>(RoundHalfEven(100.0 * (t - start) / (next - start)));
}

int32_t MarkerTick(int32_t index) { return index >= 1 && index <= Count() ? At(index).Tick : 0; }

std::string MarkerName(int32_t index) { return index >= 1 && index <= Count() ? NameOf(At(index)) : std::string(); }

void SetMarkerName(int32_t index, const std::string& name) {
  if (index >= 1 && index <= Count()) SetName(At(index), name);
}

// Fills dest from its start but adds to the stored count, so the count must be cleared beforehand,
// as CopyMarkersToClipboard does. On return sourceIndex stands on the last marker copied, or is
// unchanged when the first one was out of range.
bool CopyMarkerRange(int kind, int32_t from, int32_t thru, int32_t sourceCount, int32_t& sourceIndex,
                     TMarkerRec* dest, const TMarkerRec* source, int undoLevel) {
  if (sourceCount <= 0) return false;
  if (!dest || !source || sourceIndex < 1 || sourceIndex > sourceCount) return true;
  auto inRange = [&](int32_t i) { return source[i - 1].Tick >= from && source[i - 1].Tick <= thru; };
  if (!inRange(sourceIndex)) return true;
  int32_t& count = MarkerCopyCounts[kind == 1 ? 0 : undoLevel];
  int32_t d = 0;
  for (;;) {
    if (count >= kMaxMarkers) break;
    ++count;
    dest[d] = source[sourceIndex - 1];
    if (kind == 1) dest[d].Tick -= from;
    ++d;
    // sourceIndex counts from 1, so source[sourceIndex] is already the following marker; the first
    // test keeps it from being read past the end.
    if (sourceIndex >= sourceCount || source[sourceIndex].Tick > thru) break;
    ++sourceIndex;
  }
  return true;
}

void ClearClipboardMarkers() { MarkerCopyCounts[0] = 0; }

// Level 0 is refused because its block is the lasting clipboard. A block that the level does not
// own is only forgotten, not freed.
void FreeMarkerCopy(int level) {
  if (level < 1 || level >= kMarkerCopyLevels) return;
  if (MarkerCopyOwned[level]) delete[] MarkerCopies[level];
  MarkerCopies[level] = nullptr;
  MarkerCopyCounts[level] = 0;
  MarkerCopyOwned[level] = false;
}

void CopyMarkersToClipboard(int32_t fromTick, int32_t thruTick) {
  InitMarkerCopies();
  FindMarkerAtOrAfter(fromTick);
  ClipboardFrom = fromTick;
  ClipboardThru = thruTick;
  ClearClipboardMarkers();
  if (Count() > 0) {
    CopyMarkerRange(1, fromTick, thruTick, Count(), CurrentMarkerIndex, MarkerClipboard, MarkerList.Markers);
    Song.SongModified = true;
  }
}

void CutMarkersToClipboard(int32_t fromTick, int32_t thruTick, bool closeGap, int32_t songEndTick) {
  InitMarkerCopies();
  ClipboardFrom = fromTick;
  ClipboardThru = thruTick;
  ClearClipboardMarkers();
  if (Count() > 0 && MarkerClipboard) {
    const int32_t i = FindMarkerAtOrAfter(fromTick);
    // i does not advance: DeleteMarker moves the next marker into the same place.
    while (i <= Count() && At(i).Tick >= fromTick && At(i).Tick <= thruTick) {
      TMarkerRec& c = MarkerClipboard[MarkerCopyCounts[0]++];
      c = At(i);
      c.Tick -= ClipboardFrom;
      DeleteMarker(i);
    }
  }
  // Both ends belong to the range: cutting 480..959 moves markers from 960 on back by 480.
  if (closeGap) ShiftMarkers(-(thruTick - fromTick + 1), thruTick + 1, songEndTick);
  Song.SongModified = true;
}

void ShiftMarkers(int32_t delta, int32_t from, int32_t thru) {
  for (int32_t i = 1; i <= Count(); ++i)
    if (At(i).Tick >= from && At(i).Tick <= thru) At(i).Tick += delta;
  // Markers pushed below the song's start are held at tick 0.
  for (int32_t i = 1; i <= Count(); ++i)
    if (At(i).Tick < 0) At(i).Tick = 0;
}

// The length counts both end ticks, so a clipboard of 480..959 is 480 long; three copies at 1920
// start at 1920, 2400 and 2880.
void PasteMarkersFromClipboard(int32_t at, uint16_t copies, int mode) {
  const int32_t length = ClipboardThru - ClipboardFrom + 1;
  const int32_t held = MarkerClipboard ? MarkerCopyCounts[0] : 0;
  // Room is made before anything is inserted, otherwise the pasted markers would be moved as well.
  if (mode == 3)
    for (int32_t i = 1; i <= Count(); ++i)
      if (At(i).Tick >= at) At(i).Tick += length * copies;
  auto insertAll = [&](int32_t start) {
    for (int32_t k = 0; k < held; ++k) InsertMarker(NameOf(MarkerClipboard[k]), MarkerClipboard[k].Tick + start);
  };
  if (copies >= 2 && held > 0)
    for (int32_t c = 1; c < copies; ++c) insertAll(at + length * c);
  if (held > 0) insertAll(at);
  Song.SongModified = true;
}

void GetMarkerSectionAt(int32_t tick, int32_t songEnd, int32_t audioEnd, int32_t& fromTick, int32_t& thruTick) {
  const int32_t end = songEnd > audioEnd ? songEnd : audioEnd;
  if (Count() == 0) {
    fromTick = 0;
    thruTick = end;
    return;
  }
  // The search looks strictly before its tick, so tick + 1 lets a marker exactly at tick begin the
  // section.
  const int32_t before = FindMarkerBeforeOrAfter(false, tick + 1);
  fromTick = before >= 1 ? At(before).Tick : 0;
  const int32_t j = FindMarkerBeforeOrAfter(true, fromTick);
  thruTick = j > Count() ? end : At(j).Tick - 1;
}

}  // namespace vx
