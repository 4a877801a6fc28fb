#pragma once
// ASIO-style drivers: the list of drivers this machine offers, the loaded
// driver behind the IASIO operations, and the small queries other parts ask
// of it. The one driver here is "JACK" (platform/devices/asio.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <array>

#include "platform/devices/asio.h"

namespace vx {

struct TAsioDriverDesc {
  std::string name;  // shown to the user and stored in the settings
  std::string path;  // what the driver runs on
};
using TAsioDriverList = std::vector<TAsioDriverDesc>;

void ListAsioDrivers(TAsioDriverList& list);
// Loads the named driver (stopping the transport first); false when there is
// no such driver or its Init fails (the caller reports).
bool LoadAsioDriver(const std::string& driverName);
bool AsioDriversInstalled();
// Some listed driver could open now (JACK: its server runs).
bool AsioDriverAnswers();
int32_t GetAsioSampleRate();
int32_t AsioBufferMs();
uint16_t AsioOutputLatencyMs();
int32_t GetAudioLatencyMs(int32_t any, int32_t dflt);
bool AsioAlwaysOn();
// The driver channel at position index of the enabled pairs' channels.
int32_t AsioOutputChannel(int32_t index);
int32_t AsioInputChannel(int32_t index);
// Writes "ASIO: (l,r) name + name" into the audio port-name tables.
void BuildAsioPortNames();

struct TAsioDriverState {
  TAsioDriverList AsioDriverList{};
  std::unique_ptr<IASIO> AsioDriver{};
  int32_t SelectedAsioDriverIndex = -1;

  std::atomic<bool> AsioRunning{false};
  std::atomic<bool> AsioStoppedByProgram{false};
  int64_t AsioStopTime = 0;
  std::array<std::string, 16> AudioOutputPortNames{};
  std::array<std::string, 16> AudioInputPortNames{};
};
extern TAsioDriverState AsioDrv;

// Stops a running driver and disposes its buffers.
void StopAsio();
// Stops and releases the loaded driver; no driver is selected afterwards.
void UnloadAsioDriver();
// The display name of an ASIO sample type ("Float32LSB", "Unknown Format: 5").
std::string AsioSampleTypeName(int32_t sampleType);
// The preload track buffer length (ms), the resampler quality (1..4) and the
// input and output pair switches (pair 1..16) of the stored options.
extern const uint32_t kAsioPreloadMsOption;
extern const uint32_t kAsioResamplerQualityOption;
bool AsioPairOn(bool input, int pair);
// The quality of a driver-output resampler: a change of speed or pitch takes
// the best; a rate change alone takes the stored resampler quality (1..4).
int32_t DriverResamplerQuality(bool stretching);
void SetAsioPairOn(bool input, int pair, bool on);
// Releases the driver (the module's end).
void ReleaseAsioDriver();

}  // namespace vx
