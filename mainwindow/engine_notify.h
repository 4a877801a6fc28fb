#pragma once
// Empties the engine's notification ring on the main thread: position
// notices become position-display updates, tempo changes the tempo caption,
// stop requests stop the transport. Called by the 10 ms main timer and by
// WM_USER+1. While the clock runs at most 25 records are handled per call,
// and each only once its due time has come, so displays keep step with the sound.
#include <cstdint>
#include <string>

namespace vx {

struct EvRec;

// Set once start-up has finished; until then the drain does nothing.
extern bool EngineDrainEnabled;
// The transport loops From..Thru: a stop request during playback is ignored.
extern bool LoopActive;

struct TEngineNotifyHooks {
  int64_t (*Now)() = nullptr;              // the ms clock of the due times (timeGetTime)
  bool (*ProgramIsForeground)() = nullptr;
  void (*PostPositionTick)() = nullptr;    // WM_USER+4 to the main window
  void (*ShowTempo)(const std::string& caption) = nullptr;
  void (*StopPlayback)(bool afterRecord) = nullptr;
  void (*StartPlayback)() = nullptr;
  void (*PostJukeboxAdvance)() = nullptr;  // WM_USER+8 to the main window
  void (*ShowWaitMessage)(bool show, int32_t text) = nullptr;
  bool (*JukeboxMode)() = nullptr;
  // A message from the control surface (status in the low byte).
  void (*SurfaceInput)(uint32_t message) = nullptr;
  // A note-on played on a track: the Tracks window's meters (when shown).
  void (*TracksMidiVULevel)(int32_t track, int32_t velocity) = nullptr;
  // A note-on recorded on a MIDI record track: the Tracks window's live display.
  void (*TracksRecordedNote)(int32_t note) = nullptr;
  // A note-on or note-off played on a track: the main window's keyboard.
  void (*KeyboardNote)(int32_t track, uint8_t status, uint8_t note, uint8_t velocity) = nullptr;
  // A queued note played (vel > 0) or ended (0): the first piano roll on the track.
  void (*PianoRollHighlightNote)(int32_t track, const EvRec* event, int32_t vel) = nullptr;
  // A note played or ended on a track (0: MIDI thru): the guitar fretboard.
  void (*GuitarNote)(int32_t track, uint8_t channel, uint8_t note, const EvRec* event, uint8_t vel) = nullptr;
  // MIDI input while step recording (status + data1 x 256 + data2 x 65536): the step record dialog.
  void (*StepRecordInput)(int32_t message) = nullptr;
  // A note from a MIDI input (status, note, velocity): the conductor window.
  void (*InputNote)(uint8_t status, uint8_t note, uint8_t velocity) = nullptr;
};
extern TEngineNotifyHooks EngineNotifyHooks;

// One pass over the ring; the number of records handled.
int EngineNotifyMsg();

// The tempo as the tool bar shows it: whole above 999, else three decimals.
std::string TempoCaption(double bpm);

// The real routines behind the hooks (main window not included).
void InstallEngineNotifyDefaults();

}  // namespace vx
