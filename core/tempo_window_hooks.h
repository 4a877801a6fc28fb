#pragma once
// What the Tempo Map window reaches above its own folder: the undo history,
// the tempo dialogs, the main window's tempo update and the audio stretch.
// The program installs them at start-up.
#include <cstdint>
#include <string>

namespace vx {

struct TTempoWindowHooks {
  // Opens an undo level with a caption; false when the history refuses.
  bool (*AddUndoLevel)(uint8_t command, int32_t track, const std::string& text) = nullptr;
  // The "Tempo Event" dialog for a new change (time into DialogFrom) or a
  // change of the selected one; false on Cancel.
  bool (*RunTempoChangeDialog)(bool newEvent, double& tempo, bool& stretchAudio, bool& adjustAll) = nullptr;
  // The "Fill Tempo Changes" dialog; false on Cancel.
  bool (*RunFillTempoDialog)(int32_t& from, int32_t& thru, int32_t& startTempo, int32_t& endTempo) = nullptr;
  // Sets the tempo in force at the current position (the main window's).
  void (*UpdateTheTempo)(bool fromPanel, double bpm) = nullptr;
  // Time-stretches the audio tracks by a duration ratio.
  void (*TimeStretchAudioTracks)(double ratio) = nullptr;
};
extern TTempoWindowHooks TempoWindowHooks;

}  // namespace vx
