/*
 * Turns wave device product names into numbered audio ports and back into the device ids to open.
 * A port's name lives in the driver's name table, its id in AudioPortsVars and the number in use
 * in AudioMod, all under the same slot (port number less one). One helper serves both directions,
 * picked by an input flag, and the public functions only fix that flag. InstallAudioPorts must run
 * before the stored names are added, because the first stored name replaces the default it put in.
 * The open tests then try the resulting ids at the song's format.
 */
#include "audioengine/audio_ports.h"

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_driver.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAudioPortsVars AudioPortsVars;
namespace {

// The ports are the default ones until the settings file names its own.
bool g_defaultPorts[2] = {false, false};

std::string Cut64(const std::string& s) { return s.substr(0, 64); }

// A negative id stands for the wave mapper. A device that cannot be queried gives an empty name.
std::string DeviceName(bool input, int32_t id) {
  const UINT dev = id < 0 ? WAVE_MAPPER : static_cast<UINT>(id);
  if (input) {
    WAVEINCAPS caps{};
    if (waveInGetDevCaps(dev, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
    return caps.szPname;
  }
  WAVEOUTCAPS caps{};
  if (waveOutGetDevCaps(dev, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
  return caps.szPname;
}

// The mapper is not counted, so the real ids run from 0 to this number less one.
int32_t DeviceCount(bool input) { return static_cast<int32_t>(input ? waveInGetNumDevs() : waveOutGetNumDevs()); }

// Compares only the slots below the count, so the bracketed names AddPort writes past the last
// output port are never taken for ports.
bool IsPortName(bool input, const std::string& name) {
  const int32_t n = (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).load();
  const auto& names = input ? AsioDrv.AudioInputPortNames : AsioDrv.AudioOutputPortNames;
  for (int32_t i = 0; i < n && i < 16; ++i)
    if (names[static_cast<size_t>(i)] == name) return true;
  return false;
}

// Ports are unique by name, so the second of two devices sharing a product name cannot be added.
void AddPort(bool input, const std::string& deviceName) {
  auto& count = input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount;
  if (count.load() >= 16 || IsPortName(input, deviceName) || DeviceCount(input) == 0) return;
  auto& names = input ? AsioDrv.AudioInputPortNames : AsioDrv.AudioOutputPortNames;
  auto& ids = input ? AudioPortsVars.AudioInputDeviceIds : AudioPortsVars.AudioOutputDeviceIds;
  // The search begins at -1, so a name the mapper shares with a real device is stored as the
  // mapper. Among real devices the lowest id wins.
  for (int32_t id = -1; id < DeviceCount(input); ++id) {
    if (DeviceName(input, id) != deviceName) continue;
    // With two ports in use n becomes 3: name and id go into slot 2, and for outputs the ports 4
    // to 16 get the bracketed name.
    const int32_t n = count.load() + 1;
    count.store(n);
    names[static_cast<size_t>(n - 1)] = Cut64(deviceName);
    ids[static_cast<size_t>(n - 1)] = static_cast<int16_t>(id);
    // Output ports past the last chosen one name it in brackets.
    if (!input)
      for (int32_t k = n + 1; k <= 16; ++k) names[static_cast<size_t>(k - 1)] = Cut64("(" + deviceName + ")");
    return;
  }
}

// Decided by the name and not by the stored id.
bool IsDefault(bool input) {
  const int32_t n = (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).load();
  const auto& names = input ? AsioDrv.AudioInputPortNames : AsioDrv.AudioOutputPortNames;
  return n == 1 && names[0] == DeviceName(input, -1);
}

// An empty list means the default: with no stored name to add at the next start, the installed
// default port stays.
std::vector<std::string> NamesToSave(bool input) {
  std::vector<std::string> out;
  if (IsDefault(input)) return out;
  const int32_t n = (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).load();
  const auto& names = input ? AsioDrv.AudioInputPortNames : AsioDrv.AudioOutputPortNames;
  for (int32_t i = 0; i < n && i < 16; ++i) out.push_back(names[static_cast<size_t>(i)]);
  return out;
}

// Example for the fallback: with two ports in use, port 3 has no entry and opens device 2.
UINT DeviceIdOf(bool input, int32_t port) {
  const int32_t n = (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).load();
  const auto& ids = input ? AudioPortsVars.AudioInputDeviceIds : AudioPortsVars.AudioOutputDeviceIds;
  if (port >= 1 && port <= n && port <= 16) {
    const int16_t id = ids[static_cast<size_t>(port - 1)];
    return id < 0 ? WAVE_MAPPER : static_cast<UINT>(id);
  }
  // A port without an entry: the mapper for port 1, else device p - 1.
  return port <= 1 ? WAVE_MAPPER : static_cast<UINT>(port - 1);
}

WAVEFORMATEX TestFormat() { return MakePcmFormat(AudioClock.AudioChannels, static_cast<uint32_t>(SongSampleRate), IOBits); }

}  // namespace

std::string WaveOutDeviceName(int32_t id) { return DeviceName(false, id); }
std::string WaveInDeviceName(int32_t id) { return DeviceName(true, id); }
bool IsAudioOutputPortName(const std::string& name) { return IsPortName(false, name); }
bool IsAudioInputPortName(const std::string& name) { return IsPortName(true, name); }
void AddAudioOutputPort(const std::string& deviceName) { AddPort(false, deviceName); }
void AddAudioInputPort(const std::string& deviceName) { AddPort(true, deviceName); }

// The count goes to 0 first. Otherwise AddPort could find the name among the old ports and add
// nothing, or append it behind them. With no device present the count stays 0.
void SetDefaultAudioOutputPort() {
  AudioMod.AudioOutputPortCount.store(0);
  AddAudioOutputPort(WaveOutDeviceName(-1));
}

void SetDefaultAudioInputPort() {
  AudioMod.AudioInputPortCount.store(0);
  AddAudioInputPort(WaveInDeviceName(-1));
}

namespace {
// Only the first stored name of a direction finds the flag set and empties the list; later names
// are appended.
void AddPortByName(bool input, const std::string& name) {
  if (g_defaultPorts[input]) (input ? AudioMod.AudioInputPortCount : AudioMod.AudioOutputPortCount).store(0);
  g_defaultPorts[input] = false;
  AddPort(input, name);
}
}  // namespace

void AddStoredAudioOutputPort(const std::string& name) { AddPortByName(false, name); }
void AddStoredAudioInputPort(const std::string& name) { AddPortByName(true, name); }

bool OutputIsDefaultDevice() { return IsDefault(false); }
bool InputIsDefaultDevice() { return IsDefault(true); }
std::vector<std::string> AudioOutputPortNamesToSave() { return NamesToSave(false); }
std::vector<std::string> AudioInputPortNamesToSave() { return NamesToSave(true); }
UINT AudioOutputDeviceId(int32_t port) { return DeviceIdOf(false, port); }
UINT AudioInputDeviceId(int32_t port) { return DeviceIdOf(true, port); }

bool TestOpenWaveOutDevices(bool force) {
  const int32_t ports = AudioMod.AudioOutputPortCount.load();
  if (ports <= 0) return true;
  // Set even when the shortcut below skips the opening, so a call with at least one port leaves
  // the device sample size chosen for the song.
  IOBits = MMEForce16Bit() ? 16 : SongFileBits;
  // One 16-bit port at 44100 passes unopened, while 96000, 24 bits or a second port leads to real
  // opens.
  if (ports == 1 && IOBits == 16 && SongSampleRate <= 95999 && !force) return true;
  const WAVEFORMATEX fmt = TestFormat();
  bool all = true;
  for (int32_t p = 1; p <= ports && p <= 16; ++p) {
    HWAVEOUT h = 0;
    if (waveOutOpen(&h, AudioOutputDeviceId(p), &fmt, 0, 0, 0) != MMSYSERR_NOERROR) {
      all = false;
      continue;
    }
    // Closed at once, so the test does not hold the device when playback wants to open it.
    waveOutClose(h);
  }
  return all;
}

// Takes IOBits as it stands, unlike the output test, which sets it first.
bool TestOpenWaveInDevices() {
  const int32_t ports = AudioMod.AudioInputPortCount.load();
  if (ports <= 0 || (ports == 1 && IOBits == 16 && SongSampleRate <= 95999)) return true;
  const WAVEFORMATEX fmt = TestFormat();
  bool all = true;
  for (int32_t p = 1; p <= ports && p <= 16; ++p) {
    HWAVEIN h = 0;
    if (waveInOpen(&h, AudioInputDeviceId(p), &fmt, 0, 0, 0) != MMSYSERR_NOERROR) {
      all = false;
      continue;
    }
    waveInClose(h);
  }
  return all;
}

void InstallAudioPorts() {
  SetDefaultAudioOutputPort();
  SetDefaultAudioInputPort();
  // Marks both lists as replaceable by the first stored name.
  g_defaultPorts[0] = g_defaultPorts[1] = true;
}

}  // namespace vx
