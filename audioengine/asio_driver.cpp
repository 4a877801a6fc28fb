/*
 * Loads one ASIO driver by name, takes it down again, and turns the option bytes of enabled stereo
 * pairs into channel numbers and port names. The driver list, the selected index and the loaded
 * driver are shared through AsioDrv. The list must be filled before a load can find a name, and
 * port names need a loaded driver to ask about its channels. Teardown keeps one order: stop
 * streaming, dispose the buffers, destroy the driver. Latencies are worked out from the buffer
 * length in AsioBufs and the driver's rate.
 */
#include "audioengine/asio_driver.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/base/audio_messages.h"
#include "audio/base/audio_module.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/audio_playback.h"
#include "audioengine/wave_devices.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAsioDriverState AsioDrv;
namespace {

constexpr uint32_t kAsioAlwaysOn = MainOpt::AsioOption944;
constexpr uint32_t kPreloadBufferMs = 6222;  // int16: the preload track buffer length
// Pairs count from 1, so pair 1 is the byte after the base option.
uint32_t PairByte(bool input, int pair) {
  return (input ? MainOpt::AsioInputPairs : MainOpt::AsioOutputPairs) + static_cast<uint32_t>(pair);
}

bool PairOn(bool input, int pair) { return MainOptions.GetBool(PairByte(input, pair)); }

// Maps a position among the enabled channels to the driver's 0-based channel. With pairs 1 and 3
// on, index 2 skips pair 2 and gives 4, and index 3 gives 5. An index past the enabled channels
// gives 0.
int32_t PairChannel(bool input, int32_t index) {
  int32_t pos = 0;
  for (int j = 1; j <= 16; ++j) {
    if (!PairOn(input, j)) continue;
    if (pos == index) return 2 * j - 2;
    if (pos + 1 == index) return 2 * j - 1;
    pos += 2;
  }
  return 0;
}

std::string Cut64(const std::string& s) { return s.substr(0, 64); }

}  // namespace

void ListAsioDrivers(TAsioDriverList& list) {
  list.clear();
  for (const std::string& name : AsioPlatformDriverNames()) list.push_back({name, "libjack"});
}

// Matches the name without regard to case. A name that is not listed returns false and leaves the
// loaded driver in place, though a playing song has been asked to stop by then.
bool LoadAsioDriver(const std::string& driverName) {
  bool result = false;
  if (Song.Switches && Song.Switches->SongPlaying.load()) RequestTransportStop(false);
  for (size_t i = 0; i < AsioDrv.AsioDriverList.size(); ++i) {
    if (strcasecmp(AsioDrv.AsioDriverList[i].name.c_str(), driverName.c_str()) != 0) continue;
    AsioDrv.SelectedAsioDriverIndex = static_cast<int32_t>(i);
    // The old driver goes before the new one is created, and its buffers go while it still exists.
    if (AsioDrv.AsioDriver) {
      if (AsioDrv.AsioRunning.load()) StopAsio();
      DisposeAsioBuffers();
      AsioDrv.AsioDriver.reset();
    }
    AsioDrv.AsioDriver = CreateAsioDriver(AsioDrv.AsioDriverList[i].name);
    if (AsioDrv.AsioDriver && AsioDrv.AsioDriver->Init(0) >= 0) {
      result = true;
      // One port each way until BuildAsioPortNames stores the number of enabled pairs.
      AudioMod.AudioOutputPortCount = 1;
      AudioMod.AudioInputPortCount = 1;
    } else {
      AsioDrv.AsioDriver.reset();
    }
  }
  return result;
}

bool AsioDriversInstalled() { return !AsioDrv.AsioDriverList.empty(); }

bool AsioDriverAnswers() {
  for (const TAsioDriverDesc& d : AsioDrv.AsioDriverList)
    if (AsioPlatformDriverAnswers(d.name)) return true;
  return false;
}

int32_t GetAsioSampleRate() {
  double rate = 0;
  if (AsioDrv.AsioDriver && AsioDrv.AsioDriver->GetSampleRate(rate) == ASE_OK) return static_cast<int32_t>(std::lround(rate));
  ShowAudioErrorBox("can't get ASIO sampling rate since the driver hasn't been inited");
  return SongSampleRate;
}

// Length of one buffer half, or 0 when nothing runs or the rate is unknown: 512 frames at 48,000
// Hz give 11.
int32_t AsioBufferMs() {
  double rate = 0;
  if (!AsioDrv.AsioRunning.load() || !AsioDrv.AsioDriver || AsioDrv.AsioDriver->GetSampleRate(rate) != ASE_OK || rate <= 0) return 0;
  return static_cast<int32_t>(std::lround(AsioBufs.AsioBufferFrames / rate * 1000));
}

// Two buffer halves, but no less than the preload option. 1,024 frames at 44,100 Hz round to 23
// ms, so the result is 46 unless the option is larger.
uint16_t AsioOutputLatencyMs() {
  const int32_t l = MainOptions.GetSmallInt(kPreloadBufferMs);
  if (AsioBufs.AsioBufferFrames > 0)
    return static_cast<uint16_t>(std::max<int32_t>(
        l, 2 * static_cast<int32_t>(std::lround(static_cast<double>(AsioBufs.AsioBufferFrames) / GetAsioSampleRate() * 1000))));
  return static_cast<uint16_t>(l);
}

int32_t GetAudioLatencyMs(int32_t, int32_t dflt) {
  switch (MainOptions.GetByte(MainOpt::AudioDriver)) {
    case 0: return MainOptions.GetWord(MainOpt::AudioOutputBufferMs);
    case 1: return AsioOutputLatencyMs();
    default: return dflt;
  }
}

bool AsioAlwaysOn() { return DriverIsAsio() && MainOptions.GetBool(kAsioAlwaysOn); }

int32_t AsioOutputChannel(int32_t index) { return PairChannel(false, index); }
int32_t AsioInputChannel(int32_t index) { return PairChannel(true, index); }

// The numbers in a label are positions among the enabled channels, while the names come from the
// driver's own channels. With pairs 1 and 3 on, port 2 reads "(2,3)" but names channels 4 and 5.
void BuildAsioPortNames() {
  if (!AsioDrv.AsioDriver || AsioDrv.SelectedAsioDriverIndex == -1) return;
  for (bool input : {false, true}) {
    int count = 0;
    for (int j = 1; j <= 16; ++j) count += PairOn(input, j) ? 1 : 0;
    (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).store(count);
    auto& names = input ? AsioDrv.AudioInputPortNames : AsioDrv.AudioOutputPortNames;
    for (int a = 1; a <= count; ++a) {
      // Port a is the a-th enabled pair: its first channel is enabled channel 2(a - 1).
      const int32_t c = input ? AsioInputChannel(2 * (a - 1)) : AsioOutputChannel(2 * (a - 1));
      TAsioChannelInfo first, second;
      first.channel = c;
      first.isInput = input;
      second.channel = c + 1;
      second.isInput = input;
      AsioDrv.AsioDriver->GetChannelInfo(first);
      AsioDrv.AsioDriver->GetChannelInfo(second);
      names[static_cast<size_t>(a - 1)] = Cut64("ASIO: (" + std::to_string(2 * a - 2) + "," + std::to_string(2 * a - 1) +
                                                ") " + first.name + " + " + second.name);
    }
    // Ports past the last enabled pair repeat its name in parentheses. With no pair on there is no
    // name to repeat, and the old names stay.
    if (count >= 1 && count <= 15)
      for (int a = count + 1; a <= 16; ++a)
        names[static_cast<size_t>(a - 1)] = Cut64("(" + names[static_cast<size_t>(count - 1)] + ")");
  }
}

void StopAsio() {
  if (AsioDrv.AsioRunning.load()) {
    // Set before AsioRunning drops, so a thread that sees the driver stopped can already tell that
    // the program did it.
    AsioDrv.AsioStoppedByProgram.store(true);
    AsioDrv.AsioRunning.store(false);
    if (AsioDrv.AsioDriver) AsioDrv.AsioDriver->Stop();
    AsioDrv.AsioStopTime = static_cast<int64_t>(timeGetTime());
  }
  StopIdlePluginStreaming();
  // The buffer switch runs on the driver's thread, so the buffers are kept for another 100 ms
  // after the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DisposeAsioBuffers();
  WaveDev.PlayBytesRemaining.store(0);
}

void UnloadAsioDriver() {
  if (AsioDrv.AsioDriver) {
    if (AsioDrv.AsioRunning.load()) StopAsio();
    // Covers buffers that were made but never started, which the running check above passes over.
    DisposeAsioBuffers();
  }
  AsioDrv.AsioDriver.reset();
  AsioDrv.SelectedAsioDriverIndex = -1;
}

std::string AsioSampleTypeName(int32_t sampleType) {
  switch (sampleType) {
    case 0: return "Int16MSB";
    case 1: return "Int24MSB";
    case 2: return "Int32MSB";
    case 3: return "Float32MSB";
    case 4: return "Float64MSB";
    case 8: return "Int32MSB16";
    case 9: return "Int32MSB18";
    case 10: return "Int32MSB20";
    case 11: return "Int32MSB24";
    case 16: return "Int16LSB";
    case 17: return "Int24LSB";
    case 18: return "Int32LSB";
    case 19: return "Float32LSB";
    case 20: return "Float64LSB";
    case 24: return "Int32LSB16";
    case 25: return "Int32LSB18";
    case 26: return "Int32LSB20";
    case 27: return "Int32LSB24";
    default: return "Unknown Format: " + std::to_string(sampleType);
  }
}

const uint32_t kAsioPreloadMsOption = kPreloadBufferMs;
const uint32_t kAsioResamplerQualityOption = 943;
// Stretching takes 4 whatever the option says; otherwise a stored value outside 1 to 4, such as 0,
// becomes 4.
int32_t DriverResamplerQuality(bool stretching) {
  if (stretching) return 4;
  const int q = MainOptions.GetByte(kAsioResamplerQualityOption);
  return q >= 1 && q <= 4 ? q : 4;
}
bool AsioPairOn(bool input, int pair) { return pair >= 1 && pair <= 16 && PairOn(input, pair); }
// A pair outside 1 to 16 is ignored, since its offset would land on some other option's byte.
void SetAsioPairOn(bool input, int pair, bool on) {
  if (pair >= 1 && pair <= 16)
    MainOptions.SetBool(PairByte(input, pair), on);
}

// Unlike UnloadAsioDriver this also empties the list, so no driver counts as installed or can be
// loaded until it is filled again.
void ReleaseAsioDriver() {
  if (AsioDrv.AsioDriver) {
    if (AsioDrv.AsioRunning.load()) StopAsio();
    DisposeAsioBuffers();
  }
  AsioDrv.AsioDriver.reset();
  AsioDrv.SelectedAsioDriverIndex = -1;
  AsioDrv.AsioDriverList.clear();
}

}  // namespace vx
