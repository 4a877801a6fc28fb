/*
 * Counts nested scopes in g_depth; the first saves and clears EngineActive, the last to end puts
 * it back.
 */
#include "editing/engine_suspension.h"

#include "song/shared_globals.h"

namespace vx {

TEngineEditHooks EngineEditHooks;

namespace {
int32_t g_depth = 0;
bool g_wasActive = false;
}  // namespace

TEngineOffLists::TEngineOffLists() {
  // The count rises even without Switches, so the destructor's decrement stays balanced.
  if (g_depth++ > 0 || !Song.Switches) return;
  g_wasActive = Song.Switches->EngineActive.exchange(false);
  if (EngineEditHooks.WaitForEngineIdle)
    EngineEditHooks.WaitForEngineIdle();
  else if (Song.Switches->ClockRunning.load() && EngineEditHooks.StopPlayback)
    EngineEditHooks.StopPlayback(false);
}

TEngineOffLists::~TEngineOffLists() {
  if (--g_depth > 0 || !Song.Switches) return;
  // Must precede the store below, or a tick could walk from stale cursors.
  if (Song.Switches->ClockRunning.load() && EngineEditHooks.AssignAllTrackPointers)
    EngineEditHooks.AssignAllTrackPointers();
  Song.Switches->EngineActive.store(g_wasActive);
}

int32_t EngineSuspensionDepth() { return g_depth; }

}  // namespace vx
