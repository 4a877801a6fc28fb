#pragma once
// The wave-device port tables: which wave-out and wave-in device each of the
// 16 audio output and input ports uses (by product name and device id, -1
// being the wave mapper), the default ports, and the open tests that check
// every chosen device takes the song's format.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/audio.h"

namespace vx {

struct TAudioPortsVars {
  std::array<int16_t, 16> AudioOutputDeviceIds = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int16_t, 16> AudioInputDeviceIds = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
extern TAudioPortsVars AudioPortsVars;

// The product name of a wave-out (wave-in) device id, WAVE_MAPPER included; "" when none.
std::string WaveOutDeviceName(int32_t id);
std::string WaveInDeviceName(int32_t id);

bool IsAudioOutputPortName(const std::string& name);
bool IsAudioInputPortName(const std::string& name);
// Appends the device of that product name as the next port; nothing when 16
// ports exist, the name is already a port or no device has it.
void AddAudioOutputPort(const std::string& deviceName);
void AddAudioInputPort(const std::string& deviceName);
void SetDefaultAudioOutputPort();
void SetDefaultAudioInputPort();
// Exactly one port and it is the wave mapper's device.
bool OutputIsDefaultDevice();
bool InputIsDefaultDevice();
// The port names the settings file keeps (none for the single default port).
std::vector<std::string> AudioOutputPortNamesToSave();
std::vector<std::string> AudioInputPortNamesToSave();
// A port the settings file names: the first one replaces the default port.
void AddStoredAudioOutputPort(const std::string& name);
void AddStoredAudioInputPort(const std::string& name);

// The device id to open for port p (1..16).
UINT AudioOutputDeviceId(int32_t port);
UINT AudioInputDeviceId(int32_t port);

// Opens and closes every port's device at the song's format; false when any
// refuses. Without Force, one 16-bit port up to 95,999 Hz is not tested.
bool TestOpenWaveOutDevices(bool force);
bool TestOpenWaveInDevices();

// Each kind starts with the default device as its single port.
void InstallAudioPorts();

}  // namespace vx
