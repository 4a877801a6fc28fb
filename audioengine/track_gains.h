#pragma once
// The per-track step of the block mix: a track's volume and pan laws, its
// gains into its port's float bus and into the aux buses, which ports and
// aux buses are in use, and the final conversion of a bus into device samples.
//
// Slots 1..48 are the song's tracks; slot n + 48 is the right half of a
// stereo audio track n. The values are read on the mixing thread without a
// lock; the main thread sets them before playback starts.
#include <cstdint>

namespace vx {

void LoadOutputPortVolumes();
// The song's mono-output setting (the mixer's "Mono"), read at every block.
bool SongMonoOutput();

constexpr double LevelScale = 1.0 / 127;
constexpr double PanLawScale = 1.0 / 63;

// A soft synth renders each of its voices near full scale, and one synth
// plays every channel of its port: a song's tracks through it sum far past
// full scale. Its output joins the mix 14 dB down, the output gain of the
// built-in synthesizer, before the aux, master and port stages; the tracks'
// own volumes and pans reach it as controllers 7 and 10, the synth strip's
// trim and pan scale its output in the plug-in host.
constexpr double kSoftSynthHeadroom = 0.2;
// Adds a synth's rendered interleaved stereo floats into a bus with that
// headroom (and into an aux bus with its send gains on top).
void MixSoftSynthIntoBus(const float* src, float* dest, int32_t frames, double left = 1.0, double right = 1.0);

// The slot 1..48 a slot belongs to.
inline int TrackOfSlot(int slot) { return slot > 48 ? slot - 48 : slot; }

uint8_t TrackPanPosition(int track, bool useTrackPan);
uint8_t TrackVolumeLevel(int track, bool raw);

// The gains of one track for one block: dry into its port bus and per send
// into the aux bus that send feeds.
struct TTrackGains {
  double DryL = 0, DryR = 0;
  double SendL[4] = {}, SendR[4] = {};
};
// trim: the plug-in host's trim multiplier of the track (1.0 without host).
TTrackGains ComputeTrackGains(int track, bool raw, double trim);

// Bytes bytes of mono 16-bit (or packed 24-bit) samples, or interleaved
// stereo floats, added into dest and the track's aux buses; trim scales the
// track's amplitude (its gain-node envelope at the block). With liveLevel
// the block's peaks after the dry gains go to the Tracks window's meters.
void MixTrackIntoBuses(const void* src, float* dest, int track, int32_t bytes, bool raw, bool srcIsFloat,
                       double trim = 1.0, bool liveLevel = false);
// The float bus an aux send 1..4 of a track feeds; nil when no bus exists.
float* AuxBusBuffer(int send, int track);
// Adds src x (level / 127)^2 into dest for count floats.
void AddFloatBufWithLevel(const float* src, float* dest, bool enabled, uint8_t level, int32_t count);
// Count floats into device samples at IOBits: clipped to -1..1, truncated,
// capped at the positive limit (16-bit, or packed 24-bit).
void FloatBufToDeviceSamples(const float* src, void* dest, int32_t count);
// The way back: count device samples at IOBits as floats (x / 32,768 or
// x / 8,388,608).
void DeviceSamplesToFloatBuf(const void* src, float* dest, int32_t count);

int32_t OutputPortCount();
// Buses the block mix fills (also stored in MixBusesInUse).
int32_t MixBusCount();

struct TTrackGainVars {
  // The live volume of each track while playing (start: the mixer's volume;
  // volume controllers in the track change it). Index 1..48.
  uint8_t TrackPlayVolume[49] = {};
  // Aux buses 1..8 as PrepareAuxBuses left them.
  uint8_t AuxBusUsed[9] = {};
  uint8_t AuxSendLevels[9] = {};
  uint8_t AuxReturnLevels[9] = {};
  int32_t HighestActiveAux = 1;
  // The volume of each output port 1..16 (127 full) as the mix applies it: the
  // audio settings' value, taken at each playback start and kept in step by
  // the mixer's port strips.
  uint8_t AudioPortVolume[17] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
  int32_t MixBusesInUse = 1;
  // Set while the track merge renders its mix: the tracks' inserts and the
  // aux effects then play only with the merge's "Allow Insert + Aux F/X",
  // the outputs' effects only with its "Allow Master/FX".
  bool BounceInProgress = false;
};
extern TTrackGainVars TrackGainVars;

// Whether the tracks' inserts and aux effects, and the outputs' effects, may
// run in this mix (always outside a bounce).
bool BounceAllowsInsertAndAuxEffects();
bool BounceAllowsOutputEffects();

int TrackOutputPort(int track);
bool PortHasAudio(int port);
bool AnyTrackSolo();
bool TrackSoloFlag(int track);

// Copies each aux's output port into the song settings and finds the aux
// buses in use; without a plug-in host no aux carries signal.
void PrepareAuxBuses();
bool AuxBusActive(int aux);
// The plug-in group of aux 1..8 (49, 50, then 83..88).
int AuxPluginGroup(int aux);
// The settings' return level and the output port (0 counts as 1) aux 1..8
// returns into: as the playback start copied it into the song settings
// (the block mix), and as the mixer last set it (the synths while stopped).
uint8_t AuxReturnValue(int aux);
int AuxReturnPort(int aux);
int AuxReturnPortSetting(int aux);

}  // namespace vx
