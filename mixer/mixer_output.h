#pragma once
// The MIDI the mixer sends for its table: per-track controllers, the master
// level walks, master tuning, Roland GS data sets, and the mixer moves
// recorded during a take. Main thread only.
#include <cstdint>

#include "audioengine/soft_synth_schedule.h"
#include "platform/devices/midi.h"
#include "song/song.h"

namespace vx {

// Change codes of the mixer's change notice (shared with the Tracks window).
enum TMixerChange : int {
  kMixPatch = 6,
  kMixSelection = 11,
  kMixCurrentTrack = 12,
  kMixReverb = 16,
  kMixChorus = 17,
  kMixAux1 = 18,
  kMixAux2 = 19,
  kMixVolume = 20,
  kMixPan = 21,
  kMixMute = 22,
  kMixEffects = 23,
  kMixAuxBus = 27,
  kMixModulation = 28,
  kMixExpression = 29,
  kMixAux3 = 30,
  kMixAux4 = 31,
  kMixSolo = 32,
};

// Channel code of the master controls: all tracks.
constexpr uint8_t kAllTracksChannel = 49;

struct TMixerMasterSettingsRec {
  bool GeneralMidiMode = false;
  uint8_t MasterVolume = 0;
  uint8_t MasterReverb = 0;
  uint8_t MasterChorus = 0;
  int8_t MasterPan = 0;  // -64..63
  uint8_t ReverbType = 0;
  uint8_t ChorusType = 0;
  uint8_t DeviceId = 0;  // 1-based; messages carry DeviceId - 1
  int32_t MasterTune = 0;
};

// The engine's system-exclusive buffer calls the GS data sets go through
// (the engine library's own unless a device stand-in replaces them).
struct TMixerSysexPort {
  MIDIHDR* (*Allocate)(uint8_t port, int32_t size) = nullptr;
  bool (*Send)(uint8_t port, MIDIHDR* header) = nullptr;
  void (*Delete)(MIDIHDR** header) = nullptr;
};
extern TMixerSysexPort MixerSysexPort;

// Posts a mixer value to the signed-in remote partner window (WM_USER+18
// volume, WM_USER+19 pan; track 0 is the all-track volume). Nothing when no
// partner is signed in.
void PostMixerValueToPartner(uint32_t msg, int track, int value);

// How long a system-exclusive sender waits for the driver's done flag
// before it frees the buffer and goes on.
constexpr int kSysexDoneWaitMs = 1000;

// Master settings as the defaults give them (the table itself: ResetMixerTableDefaults).
void ResetMixerMasterDefaults();

uint8_t TrackMidiChannel(int track, const TSong& song = Song);
bool TrackHasChannelOrEvents(int track, const TSong& song = Song);
bool TrackHoldsEvents(int track, const TSong& song = Song);
// GetTrackOutputPort: audioengine/soft_synth_schedule.h.

void SendMixerShortMsg(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2);
void SendTrackVolumeCC(uint8_t port, uint8_t channel, uint8_t value);
void SendTrackModulationCC(uint8_t port, uint8_t channel, uint8_t value);
void SendTrackExpressionCC(uint8_t port, uint8_t channel, uint8_t value);
void SendTrackReverb(uint8_t port, uint8_t channel, uint8_t value);
void SendTrackChorus(uint8_t port, uint8_t channel, uint8_t value);
void SendTrackPan(uint8_t port, uint8_t channel, int value);  // -64..63

void SendAllTracksVolume();
void SendAllTracksReverb();
void SendAllTracksChorus();
void SendAllTracksPan(int value);
void SendMasterVolume(uint8_t value);
void SendMasterTune(int value);
void SendMasterTuneRPN(int value);

// The 11-byte GS data set and its checksum.
uint8_t RolandChecksum(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data);
void SendGSDataSet(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data);
void SendEffectUnitDataSet(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data);
void SendReverbType(int type);
void SendChorusType(int type);
void SendAllMixerSettings();
void SendMixerKnobSliderSettings();

// Appends a (tag, move) pair to the recorded mixer moves while a take runs.
void RecordMixerMove(int track, uint8_t status, uint8_t controller, uint8_t value, TSong& song = Song);

// The sending, recording and modified-flag part of the change notice; the
// windows refresh their strips themselves.
void SendTrackMixerChange(int track, int code, TSong& song = Song);

// A controller that playback reported (notification record types 8 and 11):
// stored in the table without being sent or recorded. Returns the change code
// the shown strips must refresh with (0: nothing stored), and fills the
// tracks that took the value.
struct TIncomingResult {
  int Code = 0;
  bool Tracks[49] = {};
};
TIncomingResult UpdateControllerValues(uint8_t channel, uint8_t port, uint8_t playingTrack, uint8_t controller,
                                       uint8_t value);
TIncomingResult UpdateAudioTrackMixerSettings(uint8_t track, uint8_t controller, uint8_t value);

}  // namespace vx

namespace vx {

// The Mixer window as the other subsystems see it (the window sets
// NewMixerView when it is created and clears it when it goes).
class TMixerView {
 public:
  virtual ~TMixerView() = default;
  virtual void UpdateATrackGUISingleValue(int track, int code) = 0;
  virtual void UpdateATrackGUI(int track) = 0;
  // Off while values that playback reported are stored.
  virtual void SetOkayToRestart(bool) {}
  // The level bars of a track's strip (0..1 each), fed by the Tracks
  // window's meter code.
  virtual void DrawOneTrackVUMeters(int, float, float) {}
};

struct TMixerOutput {
  TMixerMasterSettingsRec MixerMasterSettings{};

  // Mixer moves are recorded only while this is true; the incoming-value
  // handler clears it while it stores what playback reported.
  bool SettingsChangedByProgram = true;
  int32_t LastMixerMoveTick = 0;
  // The song's "user mixer change": true except while values that playback
  // reported are stored, so that no latency wait follows from them.
  bool UserMixerChange = true;
  TMixerView* NewMixerView = nullptr;
};
extern TMixerOutput MixOut;

// A controller that playback reported (record types 8 and 11 of the
// notification ring): stored, then the shown strips follow. No MIDI is
// sent and no move recorded.
void MixerControllerReported(int32_t wParam, int32_t lParam);
void MixerAudioAutomationReported(int32_t wParam, int32_t lParam);

}  // namespace vx
