/*
 * Replaces the event lists of audio slots in two phases. Building copies the part after the edit
 * point with its shift, then the unshifted part before it, and merges both into one list per slot
 * while the song keeps its own lists. Committing swaps the new lists in and then refreshes the
 * figures that depend on them. Built lists must end in either a commit or a free, and both empty
 * the vector.
 */
#include "audiowork/editing/slot_rebuild.h"

#include <algorithm>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

std::vector<int32_t> AudioSlotsWithEvents(bool selectedOnly) {
  std::vector<int32_t> out;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (IsAudioSlot(s) && Song.TrackEventHeads[s] && (!selectedOnly || IsTrackSelected(s))) out.push_back(s);
  return out;
}

int32_t EditRangeEnd(int32_t thru) {
  // Adding in 64 bits and then capping keeps the result from wrapping: a largest value of
  // 2147483000 plus 5000 comes back as 2147483646.
  const int64_t e = std::max<int64_t>({int64_t(Song.TimeVars->EndTick), int64_t(Song.TimeVars->AudioEndTick),
                                       int64_t(GetAudioEndTick()), int64_t(thru)}) + 5000;
  return int32_t(std::min<int64_t>(e, INT32_MAX - 1));
}

bool BuildAudioSlotRebuilds(const std::vector<int32_t>& slots, int32_t beforeThru, int32_t afterFrom,
                            int32_t rangeEnd, int32_t shiftTicks, bool byMs, int32_t shiftMs,
                            std::vector<TSlotRebuild>& out) {
  out.clear();
  for (int32_t s : slots) {
    EvPntr first = Song.TrackEventHeads[s], last = Song.TrackEventTails[s];
    EvPntr made = nullptr, after = nullptr, afterTail = nullptr, before = nullptr, beforeTail = nullptr;
    EvPntr cursor = FirstEventAtOrAfter(first, last, afterFrom);
    if (byMs)
      CopyTrackEventsInRangeMs(cursor, first, last, made, after, afterTail, afterFrom, rangeEnd, shiftMs, false, true,
                               false, s, false);
    else
      CopyTrackEventsInRange(cursor, first, last, made, after, afterTail, afterFrom, rangeEnd, shiftTicks, false, true,
                             false, s, false, true, false, true);
    bool failed = RegionFileVars.CopyCameOutShort;
    if (!failed && beforeThru >= 0) {
      cursor = first;
      CopyTrackEventsInRange(cursor, first, last, made, before, beforeTail, 0, beforeThru, 0, false, true, false, s,
                             false, true, false, true);
      failed = RegionFileVars.CopyCameOutShort;
    }
    // Pushed before the failure test, so that freeing out also releases what was copied for this
    // slot.
    out.push_back({s, MergeChainsInTimeOrder(before, after)});
    if (failed || FileCopyCalledOff()) {
      FreeAudioSlotRebuilds(out);
      return false;
    }
  }
  return true;
}

void FreeAudioSlotRebuilds(std::vector<TSlotRebuild>& rebuilds) {
  for (auto& r : rebuilds) {
    EvPntr tail = ChainTail(r.Head);
    FreeCopiedChain(r.Head, tail);
  }
  rebuilds.clear();
}

void CommitAudioSlotRebuilds(std::vector<TSlotRebuild>& rebuilds, bool handToUndo) {
  for (auto& r : rebuilds) {
    const int s = r.Slot;
    // The old list is freed here only when undo did not take it; with handToUndo clear,
    // SaveSlotListToUndo is not even called.
    if (Song.TrackEventHeads[s] && !(handToUndo && SaveSlotListToUndo(s))) {
      EvPntr walk = nullptr;
      FreeEventRange(walk, Song.TrackEventHeads[s], Song.TrackEventTails[s], true);
    }
    // The old count must leave the total before it is overwritten: a list of 10 events replaced by
    // one of 12 raises TotalEventCount by 2.
    TotalEventCount -= Song.TrackVars->EventCount[s];
    int32_t count = 0;
    EvPntr tail = ChainTail(r.Head, &count);
    Song.TrackEventHeads[s] = Song.TrackEventCursors[s] = r.Head;
    Song.TrackEventTails[s] = tail;
    Song.TrackVars->EventCount[s] = count;
    TotalEventCount += count;
    // The song holds the chain from here on, so the rebuild entry lets go of it.
    r.Head = nullptr;
  }
  rebuilds.clear();
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
}

}  // namespace vx
