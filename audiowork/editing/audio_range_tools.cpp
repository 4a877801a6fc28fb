/*
 * Measures the audio in a tick range and cuts such a range out of a track. Measuring runs the
 * range copy per slot and reads its byte count from a global; the sums then add a disk margin.
 * Erasing builds replacement lists for the slots involved first and swaps them into the song only
 * when that succeeded, then refreshes the counts and end ticks.
 */
#include "audiowork/editing/audio_range_tools.h"

#include <vector>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/slot_rebuild.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int32_t kLastSongTick = 16777215;

// Adds the slot's measured audio to sum, then the margin when sum is above 0.
void AddMeasured(int32_t slot, int64_t& sum) {
  sum += MeasureSlotAudio(slot, FromValue, ThruValue);
  if (sum > 0) sum += sum / 512 + 1 + 200000;
}

int64_t SumOfSlots(bool selectedOnly) {
  int64_t sum = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (IsAudioSlot(s) && (!selectedOnly || IsTrackSelected(s))) sum += MeasureSlotAudio(s, FromValue, ThruValue);
  // A sum of 512,000 bytes becomes 512,000 + 1,000 + 1 + 200,000 = 713,001; a sum of 0 stays 0.
  if (sum > 0) sum += sum / 512 + 1 + 200000;
  return sum;
}

}  // namespace

bool AnyMidiTrackHasData() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackEventHeads[t]) return true;
  return false;
}

int64_t MeasureSlotAudio(int32_t slot, int32_t fromTick, int32_t thruTick) {
  if (!IsAudioSlot(slot) || !Song.TrackEventHeads[slot] || thruTick < fromTick) return 0;
  EvPntr first = Song.TrackEventHeads[slot], last = Song.TrackEventTails[slot];
  EvPntr cursor = FirstEventAtOrAfter(first, last, fromTick), made = nullptr, head = nullptr, tail = nullptr;
  // The count comes back in MeasuredAudioBytes, not as a return value, so read it directly after
  // this call.
  CopyTrackEventsInRange(cursor, first, last, made, head, tail, fromTick, thruTick, 0, false, false, false, slot, false,
                         true, false, true);
  return MeasuredAudioBytes;
}

int64_t AudioBytesInRangeOfSelectedTracks() { return SumOfSlots(true); }

int64_t AudioBytesInRangeOfAllTracks() { return SumOfSlots(false); }

int64_t AudioBytesInRangeOfTrack(int32_t track) {
  if (track < 1 || track > kSongTrackCount) return 0;
  int64_t sum = 0;
  AddMeasured(track, sum);
  if (Song.TrackVars->TrackType[track] == 3) AddMeasured(track + kSongTrackCount, sum);
  return sum;
}

int64_t AudioBytesInRangeOfCurrentTrack() { return AudioBytesInRangeOfTrack(Song.TrackVars->CurrentTrack); }

bool EraseAudioRangeFromTrack(int32_t fromTick, int32_t thruTick, int32_t track) {
  // A track number out of range or a MIDI track counts as success, since there is nothing to
  // erase.
  if (track < 1 || track > kSongTrackCount || Song.TrackVars->TrackType[track] == 1) return true;
  std::vector<int32_t> slots;
  for (int32_t s : {track, track + kSongTrackCount})
    if ((s == track || Song.TrackVars->TrackType[track] == 3) && IsAudioSlot(s) && Song.TrackEventHeads[s]) slots.push_back(s);
  if (slots.empty()) return true;
  // Nothing past the song's last tick follows the range.
  const int32_t afterFrom = thruTick < kLastSongTick ? thruTick + 1 : INT32_MAX - 1;
  std::vector<TSlotRebuild> rebuilds;
  // Keeps what ends by fromTick - 1 and what starts at afterFrom. The song's lists are still
  // untouched here, so a failure leaves both stereo slots as they were.
  if (!BuildAudioSlotRebuilds(slots, fromTick - 1, afterFrom, EditRangeEnd(thruTick), 0, false, 0, rebuilds))
    return false;
  for (auto& r : rebuilds) {
    // The old list belongs to the caller's undo level.
    TotalEventCount -= Song.TrackVars->EventCount[r.Slot];
    int32_t count = 0;
    EvPntr tail = ChainTail(r.Head, &count);
    // The cursor must move too, because it may still point into the detached old list.
    Song.TrackEventHeads[r.Slot] = Song.TrackEventCursors[r.Slot] = r.Head;
    Song.TrackEventTails[r.Slot] = tail;
    Song.TrackVars->EventCount[r.Slot] = count;
    TotalEventCount += count;
    // The song's slot holds this chain now, so the rebuild record gives up its pointer.
    r.Head = nullptr;
  }
  // These totals depend on the new lists and therefore wait until all slots are swapped.
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  return true;
}

}  // namespace vx
