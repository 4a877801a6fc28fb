/*
 * Points three EngineEditHooks entries at the engine and transport functions, so callers of the
 * hooks reach them without naming them directly.
 */
#include "settings/ui/transport_services.h"

#include "editing/engine_suspension.h"
#include "engine/vxseq32.h"
#include "settings/transport.h"

namespace vx {

void InstallTransportServices() {
  EngineEditHooks.WaitForEngineIdle = [] { ::WaitForEngineIdle(); };
  EngineEditHooks.StopPlayback = [](bool afterRecord) { StopPlayback(afterRecord); };
  EngineEditHooks.AssignAllTrackPointers = [] { AssignAllTrackPointers(); };
}

}  // namespace vx
