/*
 * Carries a marker jump through in a fixed order: stop if playing, find the target tick, store it,
 * chase the tracks, refresh the displays, restart.
 */
#include "mainwindow/marker_jump.h"

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"

namespace vx {

void JumpToMarker(bool next) {
  if (!Song.TimeVars) return;
  const bool running = Song.Switches && Song.Switches->ClockRunning.load();
  if (running) {
    if (Song.Switches->Recording.load() || Song.Switches->SyncMode.load() != 1) return;
    StopPlayback(false);
  }
  // Markers count from 1: an index above Count means none follows, 0 or less none precedes.
  const int32_t i = FindMarkerBeforeOrAfter(next, Song.TimeVars->CurrentTick.load());
  int32_t tick = 0;
  if (i > MarkerList.Count)
    tick = Song.TimeVars->EndTick;
  else if (i > 0)
    tick = MarkerTick(i);
  Song.TimeVars->CurrentTick.store(tick);
  ChaseAllTracks(tick);
  UpdatePositionDisplays(0, false);
  if (running) StartPlayback();
}

}  // namespace vx
