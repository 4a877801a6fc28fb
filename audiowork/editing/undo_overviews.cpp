/*
 * Frees and restores the overview blocks of an undo level's audio regions, and loads a single
 * region's overview as a byte string. The first two share a walk over the level's slots and differ
 * only in what they do to a region. What freeing leaves in OvuSize and FileOffset is what
 * reloading starts from.
 */
#include "audiowork/editing/undo_overviews.h"

#include <climits>

#include "audio/formats/ovu_file.h"
#include "core/file_paths.h"
#include "core/memory.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/wave_event.h"

namespace vx {

namespace {

// Visits slots of kind 2 or 3 that have a list. The walk includes the tail and stops there even if
// its next pointer leads on; events without a wave event are skipped.
template <typename F>
void ForEachLevelRegion(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds, F f) {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if ((kinds[s] != 2 && kinds[s] != 3) || !heads[s]) continue;
    for (EvPntr e = heads[s]; e; e = e == tails[s] ? nullptr : e->next)
      if (e->EventType == kAudioEventType)
        if (TWaveEvent* w = GetWaveEvent(e)) f(*w);
  }
}

}  // namespace

void FreeUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds) {
  ForEachLevelRegion(heads, tails, kinds, [](TWaveEvent& w) {
    if (w.OvuSize <= 0 || !w.OvuPtr) return;
    GlobalFreeRec(w.OvuPtr);
    w.OvuPtr = nullptr;
    // A region with a file of its own starts its reload from size 0.
    if (w.FileOffset == 0) w.OvuSize = 0;
  });
}

void ReloadUndoLevelOverviews(EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds) {
  ForEachLevelRegion(heads, tails, kinds, [](TWaveEvent& w) {
    // Regions that still have their block are left alone, so nothing is loaded twice.
    if (w.OvuSize != 0 && w.OvuPtr) return;
    int32_t size = w.OvuSize;
    // The overview follows the region's image: offset 1000 and size 5000 give 6000. 0 stands for a
    // file of its own.
    const int32_t at = w.FileOffset != 0 ? w.FileOffset + w.FileSize : 0;
    uint8_t* block = LoadOrBuildOvuFile(PathNoExt(w.TempFileName), size, at);
    if (block) ReduceOvuBuffer(size, size, block);
    w.OvuPtr = block;
    w.OvuSize = block ? size : 0;
  });
}

bool LoadRegionOverview(const std::string& file, int64_t ovuOffset, int32_t ovuSize, std::string& overview) {
  overview.clear();
  uint8_t* block = nullptr;
  int32_t size = ovuSize;
  if (ovuOffset != 0) {
    // A region inside a bigger file keeps its overview right behind its image.
    if (ovuOffset < 0 || ovuOffset > INT32_MAX || ovuSize <= 0 ||
        !ReadOvuData(file, block, size, int32_t(ovuOffset)))
      return false;
  } else {
    block = LoadOrBuildOvuFile(PathNoExt(file), size, 0);
  }
  if (!block) return false;
  ReduceOvuBuffer(size, size, block);
  // The bytes are copied into the string, so the block can be freed right after.
  if (size > 0) overview.assign(reinterpret_cast<const char*>(block), size_t(size));
  GlobalFreeRec(block);
  return !overview.empty();
}

}  // namespace vx
