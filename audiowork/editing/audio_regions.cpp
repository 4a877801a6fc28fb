/*
 * Finds where audio regions end under the tempo map and moves regions back to their stored
 * millisecond start after tempo changes, in the song and in the clipboard. Both realign paths use
 * one list routine, reset the slot's cursor when its order may have changed, and finish with the
 * same redraw and track chase. A separate pair of functions shows a wait cursor until a change
 * made during playback can be heard.
 */
#include "audiowork/editing/audio_regions.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_undo.h"
#include "audioengine/asio_driver.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx {

// The timeGetTime value at which the wait ends; 0 means that no wait is on.
int64_t AudioChangeAudibleAt = 0;

// Call with TempoLock held, since it moves the shared tempo segment. The length is added in bytes
// before converting back, so tempo changes inside the region count; without a wave event the size
// is 0.
int64_t RegionEndTickByBytes(const EvRec* region) {
  const TWaveEvent* w = GetWaveEvent(region);
  const int64_t size = w ? w->WaveDataSize : 0;
  ChaseTempoSegment(region->TimeStamp);
  return FileBytesToTicks64(false, SegmentTicksToFileBytes64(region->TimeStamp) + size);
}

// Both edges are outside: for a region from 960 to 1920, ticks 961 to 1919 find it, but 960 and
// 1920 do not. The list must be in time order, as the search stops at the first event at or after
// the tick.
EvPntr FindAudioEventAtTick(EvPntr first, EvPntr last, int32_t tick) {
  if (!first || !last) return nullptr;
  for (EvPntr e = first; e && e->TimeStamp < tick; e = e->next) {
    if (e->EventType == kAudioEventType) {
      int64_t end;
      {
        std::lock_guard<std::mutex> lock(TempoLock);
        end = RegionEndTickByBytes(e);
      }
      if (tick < end) return e;
    }
    if (e == last) break;
  }
  return nullptr;
}

namespace {

// Moves each region of the list head..tail to the tick of its millisecond
// start and puts the list back in time order; true when one moved.
bool RealignListToTempo(EvPntr& head, EvPntr& tail) {
  bool changed = false;
  std::vector<EvPntr> events;
  for (EvPntr e = head; e; e = e == tail ? nullptr : e->next) {
    events.push_back(e);
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    if (!w) continue;
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(e->TimeStamp);
    // Compares in milliseconds first, so a region already at its stored time is not shifted by
    // rounding in the conversion back to ticks.
    if (SegmentTicksToMs(e->TimeStamp) == w->MS) continue;
    const int32_t tick = MsToTicks(w->MS, false);
    if (tick != e->TimeStamp) {
      e->TimeStamp = tick;
      changed = true;
    }
  }
  if (!changed) return false;
  // Time order again; a moved region goes ahead of other events at its tick.
  std::stable_sort(events.begin(), events.end(), [](const EvRec* a, const EvRec* b) {
    if (a->TimeStamp != b->TimeStamp) return a->TimeStamp < b->TimeStamp;
    return a->EventType == kAudioEventType && b->EventType != kAudioEventType;
  });
  // Relinks the same events in sorted order; no event is copied, so pointers to them stay valid.
  for (size_t i = 0; i + 1 < events.size(); ++i) events[i]->next = events[i + 1];
  events.back()->next = nullptr;
  head = events.front();
  tail = events.back();
  return true;
}

void AfterRealign(bool moved) {
  if (moved) UpdateSongEnd();
  // The Bars and Tracks windows draw the audio at its new place.
  if (moved || AnyAudioTrackHasData()) {
    for (HWND w : {BarsWindowHandle, TracksWindowHandle})
      if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  // Runs even when nothing moved; after a move it takes the cursors from the list heads to the
  // current tick.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
}

}  // namespace

int32_t RealignAudioEventsToTempo() {
  bool moved = false;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if ((Song.TrackVars->TrackType[s] != 2 && Song.TrackVars->TrackType[s] != 3) || !Song.TrackEventHeads[s]) continue;
    if (!RealignListToTempo(Song.TrackEventHeads[s], Song.TrackEventTails[s])) continue;
    // The old cursor may sit anywhere in the new order, so it restarts at the head until
    // AfterRealign chases it.
    Song.TrackEventCursors[s] = Song.TrackEventHeads[s];
    moved = true;
  }
  AfterRealign(moved);
  return moved ? 1 : 0;
}

int32_t GetClipboardAudioEndTick() {
  int64_t end = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (EvPntr e = SongClipboard.First[s]; e; e = e == SongClipboard.Last[s] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      std::lock_guard<std::mutex> lock(TempoLock);
      // Takes the maximum over the regions, because a region that starts earlier can end later.
      end = std::max(end, RegionEndTickByBytes(e));
    }
  return int32_t(std::min<int64_t>(end, INT32_MAX));
}

int32_t RealignClipboardAudioToTempo() {
  if (ClipboardEventCount == 0) return 0;
  bool moved = false;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!SongClipboard.First[s]) continue;
    if (!RealignListToTempo(SongClipboard.First[s], SongClipboard.Last[s])) continue;
    SongClipboard.Cursor[s] = SongClipboard.First[s];
    // The range end only grows here; a region that moved earlier does not shorten it.
    ClipboardThru = std::max(ClipboardThru, SongClipboard.Last[s]->TimeStamp);
    moved = true;
  }
  // The clipboard's range covers its audio to the end.
  ClipboardThru = std::max(ClipboardThru, GetClipboardAudioEndTick());
  AfterRealign(moved);
  return moved ? 1 : 0;
}

void StartAudioLatencyWait() {
  if (!Song.Switches || !Song.TrackVars || !Song.Switches->ClockRunning.load() || !AudioPlayingFlag(*Song.TrackVars)) return;
  const int32_t latency = GetAudioLatencyMs(0, 0);
  // A latency of 250 ms or less shows no wait cursor.
  if (latency <= 250) return;
  SetWaitCursor(true);
  // Widened to 64 bits before adding, so the sum cannot wrap: 10,000 plus a latency of 400 gives
  // 10,400.
  AudioChangeAudibleAt = static_cast<int64_t>(timeGetTime()) + latency;
}

// Has to be called repeatedly, as nothing here schedules it; calls before the due time return
// without effect.
void EndAudioLatencyWaitIfDue() {
  if (AudioChangeAudibleAt == 0 || static_cast<int64_t>(timeGetTime()) < AudioChangeAudibleAt) return;
  AudioChangeAudibleAt = 0;
  SetWaitCursor(false);
}

}  // namespace vx
