#include "mainwindow/ui/transport_services.h"

#include "core/ui/message_boxes.h"
#include "editing/engine_suspension.h"
#include "engine/vxseq32.h"
#include "song/track_settings.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "songfiles/seq_writer.h"

namespace vx {

void InstallTransportServices() {
  EngineEditHooks.WaitForEngineIdle = [] { ::WaitForEngineIdle(); };
  EngineEditHooks.StopPlayback = [](bool afterRecord) { StopPlayback(afterRecord); };
  EngineEditHooks.AssignAllTrackPointers = [] { AssignAllTrackPointers(); };
  TakeHooks.SaveRecoverySong = [](const std::string& path) { return SaveSEQFile(path, false); };
  // After a looped recording: Yes keeps the take (split pass by pass when
  // loops go to separate tracks), No discards every pass.
  // A recorded click track becomes the song's click track.
  TakeHooks.SetClickTrack = [](int32_t track) { ClickTrack = track; };
  TakeHooks.AskKeepLoopedTake = [] {
    return YesNoMessageBox("Keep the take recorded in the loop? Yes keeps it, No discards every pass.");
  };
}

}  // namespace vx
