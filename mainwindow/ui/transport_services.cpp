#include "mainwindow/ui/transport_services.h"

#include "editing/engine_suspension.h"
#include "engine/vxseq32.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "songfiles/seq_writer.h"

namespace vx {

void InstallTransportServices() {
  EngineEditHooks.WaitForEngineIdle = [] { ::WaitForEngineIdle(); };
  EngineEditHooks.StopPlayback = [](bool afterRecord) { StopPlayback(afterRecord); };
  EngineEditHooks.AssignAllTrackPointers = [] { AssignAllTrackPointers(); };
  TakeHooks.SaveRecoverySong = [](const std::string& path) { return SaveSEQFile(path, false); };
}

}  // namespace vx
