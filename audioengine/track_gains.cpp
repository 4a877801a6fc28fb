/*
 * Turns mixer settings into linear gains, adds track, soft-synth and aux audio to float stereo
 * buses with them, and converts between floats and device samples. PrepareAuxBuses has to run
 * before a mix: it fills the aux levels in TrackGainVars that ComputeTrackGains reads and the song
 * settings' port copy that PortHasAudio and AuxReturnPort read. MixTrackIntoBuses then takes the
 * gains for one slot and adds its block to the dry bus and to the aux buses its sends point at. A
 * slot above 48 is the right half of a stereo track, whose settings sit 48 lower.
 */
#include "audioengine/track_gains.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/live_level_hooks.h"
#include "audioengine/wave_devices.h"
#include "audio/dsp/sample_conversion.h"
#include "song/shared_globals.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTrackGainVars TrackGainVars;
namespace {
constexpr uint32_t kPortVolumeBase = 474;   // MainOptions: + p the volume of output port p
constexpr uint32_t kSongMonoOutputByte = 6476;  // SongSettings
}  // namespace

void LoadOutputPortVolumes() {
  // The stored byte can hold up to 255, so it is capped at 127, the top of the level range.
  for (uint32_t p = 1; p <= 16; ++p) TrackGainVars.AudioPortVolume[p] = std::min<uint8_t>(MainOptions.GetByte(kPortVolumeBase + p), 127);
}

bool SongMonoOutput() { return SongSettings.GetByte(kSongMonoOutputByte) != 0; }

// The block mix owns the buses; these point into its storage.
extern float* AuxBusStorage[9];

namespace {

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

uint8_t TrackTypeOf(int slot) { return Song.TrackVars ? Song.TrackVars->TrackType[TrackOfSlot(slot)] : 0; }

// Aux settings in the main options: send, return and output port of aux 1..8.
uint8_t AuxSendValue(int aux) {
  // Aux 1 and 2 have bytes of their own; aux 3..8 lie in a row at 1528..1533, just below their
  // returns at 1534..1539.
  return MainOptions.GetByte(aux == 1 ? 439 : aux == 2 ? 441 : 1525 + static_cast<uint32_t>(aux));
}

uint8_t SendLevel(int send, int slot) {
  switch (send) {
    case 1: return Song.MixerTable.ReverbOrAux1Send[slot];
    case 2: return Song.MixerTable.ChorusOrAux2Send[slot];
    case 3: return Song.MixerTable.ModulationOrAux3Send[slot];
    default: return Song.MixerTable.ExpressionOrAux4Send[slot];
  }
}

}  // namespace

// Type 2 has a real pan. The halves of other tracks sit hard left (0) and hard right (127), unless
// useTrackPan lets the right slot take the track's own pan.
uint8_t TrackPanPosition(int track, bool useTrackPan) {
  if (TrackTypeOf(track) == 2) return Song.MixerTable.Pan[track];
  if (track <= 48) return 0;
  return useTrackPan ? Song.MixerTable.Pan[track - 48] : 127;
}

// For a stereo track the pan works as a balance, lowering only the half it moves away from. Pan
// 100 scales the left slot by 27 steps (63 - 36) and leaves the right alone; pan 65 and pan 63
// both give 62 steps to the weaker side. With raw the volume comes back without this.
uint8_t TrackVolumeLevel(int track, bool raw) {
  const int t2 = TrackOfSlot(track);
  const uint8_t v = TrackGainVars.TrackPlayVolume[t2];
  if (raw || TrackTypeOf(track) == 2) return v;
  const int p = Song.MixerTable.Pan[t2];
  if (track <= 48) return p > 64 ? static_cast<uint8_t>(RoundHalfEven(v * (63 - (p - 64)) * PanLawScale)) : v;
  return p < 64 ? static_cast<uint8_t>(RoundHalfEven(v * std::max(p - 1, 0) * PanLawScale)) : v;
}

TTrackGains ComputeTrackGains(int track, bool raw, double trim) {
  TTrackGains g;
  const int t2 = TrackOfSlot(track);
  const int pan = TrackPanPosition(track, raw);
  double vL = TrackVolumeLevel(track, raw), vR = vL;
  // The far side fades with the pan while the near side keeps its level: pan 127 silences the
  // left, pan 0 the right, and 64 changes neither.
  if (pan >= 65) vL = RoundHalfEven(vL * std::min(63, 127 - pan) * PanLawScale);
  if (pan < 64) vR = RoundHalfEven(vR * std::min(63, pan) * PanLawScale);
  // Levels are squared into gains, so half the level gives a quarter of the gain. The trim goes
  // into the dry gains only.
  g.DryL = trim * std::pow(vL * LevelScale, 2);
  g.DryR = trim * std::pow(vR * LevelScale, 2);
  for (int s = 1; s <= 4; ++s) {
    const int bus = Song.MixerTable.AuxSendBus[s - 1][t2 - 1];
    const double a = bus >= 1 && bus <= 8 ? TrackGainVars.AuxSendLevels[bus] : 0;
    const uint8_t raw8 = SendLevel(s, track);
    // Send 2 is read as a signed byte; the square below drops the sign, so -56 acts like 56.
    const double e = s == 2 ? static_cast<int8_t>(raw8) : raw8;
    if (s >= 3 && a == 0) continue;
    // The sends start from vL and vR, so they follow the track's volume and pan.
    g.SendL[s - 1] = std::pow(vL * (a * LevelScale) * (e * LevelScale) * LevelScale, 2);
    g.SendR[s - 1] = std::pow(vR * (a * LevelScale) * (e * LevelScale) * LevelScale, 2);
  }
  return g;
}

// Null when the send has no bus in 1..8; callers must test it before mixing.
float* AuxBusBuffer(int send, int track) {
  const int bus = Song.MixerTable.AuxSendBus[send - 1][TrackOfSlot(track) - 1];
  return bus >= 1 && bus <= 8 ? AuxBusStorage[bus] : nullptr;
}

namespace {

void AddBlock(const void* src, float* dest, int32_t bytes, bool srcIsFloat, double l, double r) {
  if (srcIsFloat) MixStereoFloatBuf(src, dest, bytes, l, r);
  else if (SongFileBits == 16) MixMonoShortToStereoFloatBuf(src, dest, bytes, l, r);
  else MixMonoTwentyFourBitToStereoFloatBuf(src, dest, bytes, l, r);
}

}  // namespace

void MixSoftSynthIntoBus(const float* src, float* dest, int32_t frames, double left, double right) {
  // A stereo float frame takes 8 bytes.
  MixStereoFloatBuf(src, dest, frames * 8, kSoftSynthHeadroom * left, kSoftSynthHeadroom * right);
}

TTracksLiveLevelHooks TracksLiveLevelHooks;

void MixTrackIntoBuses(const void* src, float* dest, int track, int32_t bytes, bool raw, bool srcIsFloat,
                       double trim, bool liveLevel) {
  const TTrackGains g = ComputeTrackGains(track, raw, trim);
  // bytes counts mono song samples, but a float source is stereo: 2048 bytes at 16 bits are 1024
  // frames, so 8192 bytes of floats. The max keeps the divisor from being 0.
  const int32_t n = srcIsFloat ? (bytes / std::max(1, SongFileBits / 8)) * 2 * 4 : bytes;
  AddBlock(src, dest, n, srcIsFloat, g.DryL, g.DryR);
  for (int s = 1; s <= 4; ++s) {
    if (g.SendL[s - 1] <= 0 && g.SendR[s - 1] <= 0) continue;
    if (float* aux = AuxBusBuffer(s, track)) AddBlock(src, aux, n, srcIsFloat, g.SendL[s - 1], g.SendR[s - 1]);
  }
  if (!liveLevel || !TracksLiveLevelHooks.AddAnAudioVULevel) return;
  // The Tracks window's meter: a mono track feeds both sides, a stereo
  // track's left slot the left and its partner slot the right.
  int32_t pl = 0, pr = 0;
  if (srcIsFloat) GetStereoFloatPeaks(src, n, pl, pr);
  else if (SongFileBits == 16) GetMonoShortPeak(src, n, pl), pr = pl;
  else GetMonoTwentyFourBitPeak(src, n, pl), pr = pl;
  // The peaks are scaled by the dry gains, so the meter shows the level after volume and pan.
  const int32_t l = static_cast<int32_t>(std::nearbyint(pl * g.DryL));
  const int32_t r = static_cast<int32_t>(std::nearbyint(pr * g.DryR));
  const int t = TrackOfSlot(track);
  const bool mono = TrackTypeOf(t) != 3;
  const bool left = mono || track <= 48 || (srcIsFloat && raw);
  const bool right = mono || track > 48;
  TracksLiveLevelHooks.AddAnAudioVULevel(t, l, r, left, right);
}

// Adds to dest; count is in floats, not frames.
void AddFloatBufWithLevel(const float* src, float* dest, bool enabled, uint8_t level, int32_t count) {
  if (!enabled || level == 0) return;
  const float g = static_cast<float>(std::pow(level * LevelScale, 2));
  for (int32_t i = 0; i < count; ++i) dest[i] += src[i] * g;
}

void FloatBufToDeviceSamples(const float* src, void* dest, int32_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  for (int32_t i = 0; i < count; ++i) {
    const double x = std::clamp(static_cast<double>(src[i]), -1.0, 1.0);
    if (IOBits == 16) {
      // 1.0 scales to 32768, one more than 16 bits hold, hence the cap; -1.0 fits exactly. The
      // 24-bit branch does the same.
      const int32_t v = std::min<int32_t>(static_cast<int32_t>(std::trunc(x * 32768)), 32767);
      const auto s = static_cast<int16_t>(v);
      std::memcpy(out + 2 * static_cast<size_t>(i), &s, 2);
    } else {
      const int32_t v = std::min<int32_t>(static_cast<int32_t>(std::trunc(x * 8388608)), 8388607);
      out[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
      out[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
      out[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    }
  }
}

void DeviceSamplesToFloatBuf(const void* src, float* dest, int32_t count) {
  const auto* in = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    if (IOBits == 16) {
      int16_t s;
      std::memcpy(&s, in + 2 * static_cast<size_t>(i), 2);
      dest[i] = static_cast<float>(s / 32768.0);
    } else {
      const uint8_t* b = in + 3 * static_cast<size_t>(i);
      int32_t v = b[0] | b[1] << 8 | b[2] << 16;
      // Sign extension of the 24-bit value: 0xFFFFFF becomes -1.
      if (v >= 0x800000) v -= 0x1000000;
      dest[i] = static_cast<float>(v / 8388608.0);
    }
  }
}

int32_t OutputPortCount() {
  return WaveDev.WaveFilePlayMode ? 1 : std::clamp(AudioMod.AudioOutputPortCount.load(), 1, kAudioPorts);
}

namespace {

bool SlotHasAudio(int slot) {
  return Song.TrackVars && Song.TrackVars->EventCount[slot] > 0 && (TrackTypeOf(slot) == 2 || TrackTypeOf(slot) == 3);
}

// Reads Song.TrackVars unchecked, so it must be set; the loops here call SlotHasAudio first. A
// stereo track's right slot uses the left slot's port.
int SlotPort(int slot) { return Song.TrackVars->Port[slot > 48 && TrackTypeOf(slot) == 3 ? slot - 48 : slot]; }

}  // namespace

// With ports as subgroups the highest port in use sets the count, whatever the device offers:
// tracks on ports 2 and 5 need 5 buses. The result is also kept in MixBusesInUse.
int32_t MixBusCount() {
  int32_t n;
  if (MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups)) {
    if (WaveDev.WaveFilePlayMode) {
      n = 1;
    } else {
      n = 1;
      for (int slot = 1; slot <= 96; ++slot)
        if (SlotHasAudio(slot)) n = std::max(n, SlotPort(slot));
      n = std::min(n, 16);
    }
  } else {
    n = OutputPortCount();
  }
  TrackGainVars.MixBusesInUse = n;
  return n;
}

int TrackOutputPort(int track) {
  const int port = std::clamp<int>(SlotPort(track), 1, 16);
  if (MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups)) return port;
  // Ports beyond the device's fold onto its last: port 6 with 2 outputs plays on 2.
  return std::min(OutputPortCount(), port);
}

namespace {
// The output port of aux 1..8 in the main options (set by the mixer), and
// the song settings' copy the block mix reads (made at each playback start).
uint32_t AuxPortOption(int aux) { return aux == 1 ? 445 : aux == 2 ? 446 : 1537 + static_cast<uint32_t>(aux); }
uint32_t AuxPortSongSetting(int aux) { return kSongMonoOutputByte + static_cast<uint32_t>(aux); }
}  // namespace

bool PortHasAudio(int port) {
  for (int slot = 1; slot <= 96; ++slot)
    if (SlotHasAudio(slot) && SlotPort(slot) == port) return true;
  for (int aux = 1; aux <= TrackGainVars.HighestActiveAux; ++aux)
    if (TrackGainVars.AuxBusUsed[aux] && SongSettings.GetByte(AuxPortSongSetting(aux)) == port) return true;
  return false;
}

bool AnyTrackSolo() {
  if (!Song.TrackVars) return false;
  for (int t = 1; t <= 48; ++t)
    if (Song.TrackVars->Solo[t]) return true;
  return false;
}

bool TrackSoloFlag(int track) { return Song.TrackVars && Song.TrackVars->Solo[TrackOfSlot(track)]; }

uint8_t AuxReturnValue(int aux) {
  return MainOptions.GetByte(aux == 1 ? 440 : aux == 2 ? 442 : 1531 + static_cast<uint32_t>(aux));
}

// Reads the copy made by PrepareAuxBuses, while AuxReturnPortSetting reads the mixer's current
// option; in both, 0 counts as port 1.
int AuxReturnPort(int aux) { return std::max<int>(1, SongSettings.GetByte(AuxPortSongSetting(aux))); }
int AuxReturnPortSetting(int aux) { return std::max<int>(1, MainOptions.GetByte(AuxPortOption(aux))); }

// Aux 3..8 map to groups 83..88.
int AuxPluginGroup(int aux) { return aux == 1 ? 49 : aux == 2 ? 50 : 80 + aux; }

// Without a plug-in, a send level or a return level the bus would add nothing, so it counts as
// inactive; so does a host hook that is not installed.
bool AuxBusActive(int aux) {
  const int plugins = PluginHostHooks.TrackPluginCount ? PluginHostHooks.TrackPluginCount(AuxPluginGroup(aux)) : 0;
  return plugins > 0 && AuxSendValue(aux) > 0 && AuxReturnValue(aux) > 0;
}

bool BounceAllowsInsertAndAuxEffects() {
  return !TrackGainVars.BounceInProgress || MainOptions.GetBool(MainOpt::MergeAllowInsertAuxFX);
}

bool BounceAllowsOutputEffects() {
  return !TrackGainVars.BounceInProgress || MainOptions.GetBool(MainOpt::MergeAllowMasterFX);
}

void PrepareAuxBuses() {
  // Starts at 1, so loops up to this value still look at aux 1 when none is active.
  TrackGainVars.HighestActiveAux = 1;
  const bool effects = BounceAllowsInsertAndAuxEffects();
  for (int i = 1; i <= 8; ++i) {
    SongSettings.SetByte(AuxPortSongSetting(i), MainOptions.GetByte(AuxPortOption(i)));
    const bool active = effects && AuxBusActive(i);
    TrackGainVars.AuxBusUsed[i] = active ? 1 : 0;
    // A zero level for an inactive bus makes ComputeTrackGains yield zero sends, and
    // MixTrackIntoBuses then skips them.
    TrackGainVars.AuxSendLevels[i] = active ? AuxSendValue(i) : 0;
    TrackGainVars.AuxReturnLevels[i] = active ? AuxReturnValue(i) : 0;
    if (active) TrackGainVars.HighestActiveAux = i;
  }
}

}  // namespace vx
