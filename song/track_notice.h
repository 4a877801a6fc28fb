#pragma once
// The program's one track-change notice: whoever changes a track setting
// (name, type, patch, port, levels, mute, solo, selection, ...) calls
// NotifyArrangerThatTrkInfoChanged with the track and a change code. The
// Tracks window installs the handler at start-up; it refreshes its strip,
// forwards the change to the mixer and the other windows and sends MIDI where
// the change must be heard at once.
#include <cstdint>

namespace vx {

// Change codes (shared with the mixer's twin notice).
enum TTrackChange : int32_t {
  kTrkRowSpacing = 1,
  kTrkType = 2,
  kTrkName = 3,
  kTrkGeneral = 4,
  kTrkGeneralNoMixer = 5,
  kTrkPatch = 6,
  kTrkGeneral7 = 7,
  kTrkGeneral8 = 8,
  kTrkGeneral9 = 9,
  kTrkAudioCategory = 10,
  kTrkSelection = 11,
  kTrkCurrentTrack = 12,
  kTrkLoop = 13,
  kTrkTranspose = 14,
  kTrkVelocity = 15,
  kTrkReverb = 16,
  kTrkChorus = 17,
  kTrkAux1 = 18,
  kTrkAux2 = 19,
  kTrkVolume = 20,
  kTrkPan = 21,
  kTrkMute = 22,
  kTrkEffects = 23,
  kTrkOutputPort = 24,
  kTrkLoadCategoryFX = 25,
  kTrkNewAudioCategory = 26,
  kTrkRedraw = 27,
  kTrkModulation = 28,
  kTrkExpression = 29,
  kTrkAux3 = 30,
  kTrkAux4 = 31,
  kTrkSolo = 32,
};

// The Tracks window as other subsystems reach it (the main window's field
// ArrangerView; nil while the window does not exist).
class TArrangerView {
 public:
  virtual ~TArrangerView() = default;
  virtual void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code) = 0;
  virtual void UpdateATrackGUI(int32_t track) = 0;
  virtual void UpdateATrackGUISingleValue(int32_t track, int32_t code) = 0;
  virtual void UpdateLocation() = 0;
};
extern TArrangerView* ArrangerView;

struct TTrackNoticeHooks {
  void (*NotifyArrangerThatTrkInfoChanged)(int32_t track, int32_t code) = nullptr;
};
extern TTrackNoticeHooks TrackNoticeHooks;

// Calls the installed notice; a track outside 1..48 is ignored.
void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code);

}  // namespace vx
