/*
 * Places audio regions in time and tracks how long an edit takes to be heard. A region's end comes
 * from its byte length through the tempo map, and after a tempo change its stored milliseconds,
 * not its tick, decide where it belongs. Both paths share the tempo segment cache, so they hold
 * TempoLock around each chase and the conversions that depend on it.
 */
#include "audio/editing/audio_regions.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "audio/engine/asio/asio_driver.h"
#include "audio/engine/audio_time.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "song/wave_event.h"

namespace vx {

// A timeGetTime value; 0 means no wait is pending.
int64_t AudioChangeAudibleAt = 0;

// The caller holds TempoLock, since the chase moves the shared cache. A region without a wave
// event counts as zero bytes long.
int64_t RegionEndTickByBytes(const EvRec* region) {
  const TWaveEvent* w = GetWaveEvent(region);
  const int64_t size = w ? w->WaveDataSize : 0;
  ChaseTempoSegment(region->TimeStamp);
  return FileBytesToTicks64(false, SegmentTicksToFileBytes64(region->TimeStamp) + size);
}

// Both ends are exclusive: a region from 480 to 960 is found for ticks 481 to 959. Where regions
// overlap, the first in list order wins.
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

int32_t RealignAudioEventsToTempo() {
  int32_t moved = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if ((TrackVars->TrackType[s] != 2 && TrackVars->TrackType[s] != 3) || !TrackEventHeads[s]) continue;
    bool changed = false;
    std::vector<EvPntr> events;
    for (EvPntr e = TrackEventHeads[s]; e; e = e == TrackEventTails[s] ? nullptr : e->next) {
      // Other events are collected too, because the whole track is relinked after the sort.
      events.push_back(e);
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      if (!w) continue;
      std::lock_guard<std::mutex> lock(TempoLock);
      ChaseTempoSegment(e->TimeStamp);
      // A tick that already gives the stored time stays put. At 1,920 ticks per second tick 1
      // rounds to 1 ms, yet 1 ms converts back to tick 2.
      if (SegmentTicksToMs(e->TimeStamp) == w->MS) continue;
      const int32_t tick = MsToTicks(w->MS, false);
      if (tick != e->TimeStamp) {
        e->TimeStamp = tick;
        changed = true;
      }
    }
    if (!changed) continue;
    moved = 1;
    // Time order again; a moved region goes ahead of other events at its tick.
    std::stable_sort(events.begin(), events.end(), [](const EvRec* a, const EvRec* b) {
      if (a->TimeStamp != b->TimeStamp) return a->TimeStamp < b->TimeStamp;
      return a->EventType == kAudioEventType && b->EventType != kAudioEventType;
    });
    for (size_t i = 0; i + 1 < events.size(); ++i) events[i]->next = events[i + 1];
    events.back()->next = nullptr;
    TrackEventHeads[s] = TrackEventCursors[s] = events.front();
    TrackEventTails[s] = events.back();
  }
  if (moved) {
    UpdateSongEnd();
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  ChaseAllTracks(TimeVars->CurrentTick.load());
  return moved;
}

void StartAudioLatencyWait() {
  if (!Switches || !TrackVars || !Switches->ClockRunning.load() || !AudioPlayingFlag(*TrackVars)) return;
  // Latencies up to 250 ms show no wait cursor.
  const int32_t latency = GetAudioLatencyMs(0, 0);
  if (latency <= 250) return;
  SetWaitCursor(true);
  AudioChangeAudibleAt = static_cast<int64_t>(timeGetTime()) + latency;
}

void EndAudioLatencyWaitIfDue() {
  if (AudioChangeAudibleAt == 0 || static_cast<int64_t>(timeGetTime()) < AudioChangeAudibleAt) return;
  AudioChangeAudibleAt = 0;
  SetWaitCursor(false);
}

}  // namespace vx
