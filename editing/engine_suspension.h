#pragma once
// Edits that unlink, free or rewrite events while the song may play. The
// engine library walks the lists of slots 1..48 on its timer thread; before
// the program touches them it clears the engine-active switch in Switches and
// waits until no timer tick that saw the switch set is still walking. Without
// the engine's wait (before the transport installs it) a running clock is
// stopped instead, so the engine never follows a freed node.
//
// Main thread only. Suspensions nest: only the outermost one waits and restores.
#include <cstdint>

namespace vx {

struct TEngineEditHooks {
  // The engine library's wait: returns once no tick that saw the engine
  // active is still running.
  void (*WaitForEngineIdle)() = nullptr;
  // The transport's stop (the take handling runs when afterRecord is set).
  void (*StopPlayback)(bool afterRecord) = nullptr;
  // Hands the play cursors, first and last events of tracks 1..48 to the
  // engine again after the lists changed under it.
  void (*AssignAllTrackPointers)() = nullptr;
};
extern TEngineEditHooks EngineEditHooks;

class TEngineOffLists {
 public:
  TEngineOffLists();
  ~TEngineOffLists();
  TEngineOffLists(const TEngineOffLists&) = delete;
  TEngineOffLists& operator=(const TEngineOffLists&) = delete;
};

// How deep the suspensions are nested now (0: the engine may walk).
int32_t EngineSuspensionDepth();

}  // namespace vx
