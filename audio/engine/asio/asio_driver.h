#pragma once
// ASIO-style drivers: the list of drivers this machine offers, the loaded
// driver behind the IASIO operations, and the small queries other parts ask
// of it. The one driver here is "JACK" (platform/asio_jack.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/asio.h"

namespace vx {

struct TAsioDriverDesc {
  std::string name;  // shown to the user and stored in the settings
  std::string path;  // what the driver runs on
};
using TAsioDriverList = std::vector<TAsioDriverDesc>;

extern TAsioDriverList AsioDriverList;
extern std::unique_ptr<IASIO> AsioDriver;
extern int32_t SelectedAsioDriverIndex;

extern std::atomic<bool> AsioRunning;
extern std::atomic<bool> AsioStoppedByProgram;
extern int64_t AsioStopTime;

void ListAsioDrivers(TAsioDriverList& list);
// Loads the named driver (stopping the transport first); false when there is
// no such driver or its Init fails (the caller reports).
bool LoadAsioDriver(const std::string& driverName);
bool AsioDriversInstalled();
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
extern std::array<std::string, 16> AudioOutputPortNames;
extern std::array<std::string, 16> AudioInputPortNames;

// Stops a running driver and disposes its buffers.
void StopAsio();
// Releases the driver (the module's end).
void ReleaseAsioDriver();

}  // namespace vx
