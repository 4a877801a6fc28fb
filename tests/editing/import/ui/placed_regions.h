#pragma once
// The audio regions of the song: slot, start tick and file of each, slot by
// slot in time order.
#include <string>
#include <vector>

#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/wave_event.h"

namespace vx::test {

struct TPlacedRegion {
  int32_t Tick, Track;
  std::string File;
};

inline std::vector<TPlacedRegion> PlacedRegions() {
  std::vector<TPlacedRegion> list;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->EventType == 126)
        if (TWaveEvent* w = GetWaveEvent(e)) list.push_back({e->TimeStamp, t, w->TempFileName});
  return list;
}

}  // namespace vx::test
