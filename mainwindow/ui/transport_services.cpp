/*
 * Fills two tables of callbacks, EngineEditHooks and TransportServices, so that code holding only
 * those tables can reach the editing, audio, notation and main-window functions. The installer
 * keeps no state of its own; each entry is a captureless lambda or a plain function pointer. The
 * lambdas adapt argument lists, fix some arguments or read settings, and they look at globals when
 * called, not when installed. An entry must be installed before code calls it through its table.
 */
#include "mainwindow/ui/transport_services.h"

#include <QApplication>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/ui/message_boxes.h"
#include "editing/engine_suspension.h"
#include "editing/import/stereo_take.h"
#include "editing/take_merging.h"
#include "editing/track_operations.h"
#include "editing/volume_nodes.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/led_meters.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "setup/ui/position_panels.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "transport/transport.h"
#include "transport/transport_services.h"

namespace vx {

void InstallTransportServices() {
  // The leading :: picks the function of the global namespace.
  EngineEditHooks.WaitForEngineIdle = [] { ::WaitForEngineIdle(); };
  EngineEditHooks.StopPlayback = [](bool afterRecord) { StopPlayback(afterRecord); };
  EngineEditHooks.AssignAllTrackPointers = [] { AssignAllTrackPointers(); };

  // After a looped recording: Yes keeps the take (split pass by pass when
  // loops go to separate tracks), No discards every pass.
  TransportServices.AskKeepLoopedTake = [] {
    return YesNoMessageBox("Keep the take recorded in the loop? Yes keeps it, No discards every pass.");
  };
  TransportServices.AskAnswerable = [](const std::string& text) { return RemoteAnswerableYesNoBox(text, 0); };
  TransportServices.InsertBlankTrack = [](int32_t track) { return InsertBlankTrack(track, true); };
  TransportServices.MergeRecordedMixerMoves = &MergeRecordedTakeWithMixerMoves;
  TransportServices.ConvertVolumeEventsToNodes = [](int32_t track, int32_t from, int32_t thru) {
    ConvertVolumeEventsToNodes(track, from, thru);
  };
  // A take: the file becomes the region's file; keepFile names the take file
  // itself (renamed first), otherwise the file already has a temporary name.
  TransportServices.InsertWaveFileIntoTrack = [](int32_t tick, int32_t track, bool keepFile,
                                                 const std::string& path) {
    // Path and keepFile change places here: the service takes keepFile before the path, the called
    // function after it.
    return InsertRecordedTakeIntoTrack(tick, track, path, keepFile);
  };
  TransportServices.NewTempWaveFileName = [] { return NewTempWaveFileName(); };
  TransportServices.SplitStereoTake = &SplitStereoTake;
  TransportServices.ReframeWaveData = [](const std::string& path, int32_t dataStart, int32_t newStart,
                                         int32_t newLength) {
    return ShiftWaveDataStart(path, dataStart, newStart, newLength);
  };
  TransportServices.SaveAudioTrackUndo = [](int32_t track) { SaveAudioTrackUndo(track); };
  TransportServices.NotationRedrawsForPlayback = [] {
    // Either half is enough. Engraver spacing on with EngraverDuringPlayback off gives true; so
    // does editable notation mode with OptionsBarsPerLine at 4.
    return (NotationSet.EngraverSpacing && !NotationSet.EngraverDuringPlayback) || (NotationVars.EditableNotationMode && NotationSet.OptionsBarsPerLine != 0);
  };
  TransportServices.NotationKeepsLayoutAtStop = [] {
    // The bracket is the first half of the test above. Engraver spacing on with
    // EngraverDuringPlayback off therefore gives false here, even with scroll-ahead off.
    return !NotationSet.ScrollAheadEnabled && !(NotationSet.EngraverSpacing && !NotationSet.EngraverDuringPlayback);
  };
  TransportServices.EndJukeboxMode = &EndJukeboxMode;
  TransportServices.FloatingMeterOpen = [] { return Leds.VUWindowOpen; };
  // At a stop the mixer takes the volume envelope's level at the position.
  TransportServices.VolumeNodeLevelAt = [](int32_t track, int32_t tick) { return VolumeNodeLevelAt(track, tick, true); };
  TransportServices.AssignGainNodes = &AssignGainNodesForPlayback;
  TransportServices.SliderDragging = &PositionSliderDragging;
  // Qt returns null when none of this program's windows has the focus, so working in another
  // program gives false.
  TransportServices.ProgramIsForeground = [] { return QApplication::activeWindow() != nullptr; };
}

}  // namespace vx
