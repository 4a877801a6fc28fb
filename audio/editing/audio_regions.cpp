#include "audio/editing/audio_regions.h"

#include <mutex>

#include "audio/engine/asio/asio_driver.h"
#include "audio/engine/audio_time.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/ui_services.h"
#include "platform/mmtime.h"
#include "song/wave_event.h"

namespace vx {

int64_t AudioChangeAudibleAt = 0;

int64_t RegionEndTickByBytes(const EvRec* region) {
  const TWaveEvent* w = GetWaveEvent(region);
  const int64_t size = w ? w->WaveDataSize : 0;
  ChaseTempoSegment(region->TimeStamp);
  return FileBytesToTicks64(false, SegmentTicksToFileBytes64(region->TimeStamp) + size);
}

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

void StartAudioLatencyWait() {
  if (!Switches || !TrackVars || !Switches->ClockRunning.load() || !TrackVars->AudioPlaying) return;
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
