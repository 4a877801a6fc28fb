#pragma once
// ASIO-style audio drivers: a driver object with the operations the program
// calls, double buffers per channel, and a buffer-switch callback on the
// driver's own thread. The driver here runs on JACK (listed as "JACK"): its
// Init opens our own client and never starts a server.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

using ASIOError = int32_t;
constexpr ASIOError ASE_OK = 0;
constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;
constexpr ASIOError ASE_NotPresent = -1000;
constexpr ASIOError ASE_HWMalfunction = -999;
constexpr ASIOError ASE_InvalidParameter = -998;
constexpr ASIOError ASE_InvalidMode = -997;
constexpr ASIOError ASE_NoClock = -995;
constexpr ASIOError ASE_NoMemory = -994;

// Sample types.
constexpr int32_t ASIOSTInt16LSB = 16;
constexpr int32_t ASIOSTInt24LSB = 17;
constexpr int32_t ASIOSTInt32LSB = 18;
constexpr int32_t ASIOSTFloat32LSB = 19;

// Driver messages (the message callback's selector).
constexpr int32_t kAsioSelectorSupported = 1;
constexpr int32_t kAsioEngineVersion = 2;
constexpr int32_t kAsioResetRequest = 3;
constexpr int32_t kAsioBufferSizeChange = 4;
constexpr int32_t kAsioResyncRequest = 5;
constexpr int32_t kAsioLatenciesChanged = 6;
constexpr int32_t kAsioSupportsTimeInfo = 7;
constexpr int32_t kAsioSupportsTimeCode = 8;
constexpr int32_t kAsioOverload = 12;  // an xrun

struct TASIOInt64 {
  uint32_t hi = 0;
  uint32_t lo = 0;
};
inline int64_t AsioInt64Value(const TASIOInt64& v) { return (static_cast<int64_t>(v.hi) << 32) | v.lo; }

#pragma pack(push, 1)
struct TAsioTimeInfo {
  double speed;
  TASIOInt64 systemTime;
  TASIOInt64 samplePosition;
  double sampleRate;
  uint32_t flags;
  uint8_t reserved[12];
};
struct TASIOTimeCode {
  double speed;
  TASIOInt64 timecodeSamples;
  uint32_t flags;
  uint8_t future[64];
};
struct TASIOTime {
  uint8_t reserved[16];
  TAsioTimeInfo timeInfo;
  TASIOTimeCode timeCode;
};
#pragma pack(pop)
static_assert(sizeof(TAsioTimeInfo) == 48);
static_assert(sizeof(TASIOTimeCode) == 84);
static_assert(sizeof(TASIOTime) == 148);

struct TAsioBufferInfo {
  int32_t isInput = 0;
  int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};
};

struct TAsioChannelInfo {
  int32_t channel = 0;
  int32_t isInput = 0;
  int32_t isActive = 0;
  int32_t channelGroup = 0;
  int32_t type = 0;
  char name[32] = {};
};

// Called on the driver's thread (bufferSwitch, bufferSwitchTimeInfo) or any
// thread (the others).
struct TAsioCallbacks {
  void (*bufferSwitch)(int32_t doubleBufferIndex, bool directProcess) = nullptr;
  void (*sampleRateDidChange)(double rate) = nullptr;
  int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt) = nullptr;
  TASIOTime* (*bufferSwitchTimeInfo)(TASIOTime* params, int32_t doubleBufferIndex, bool directProcess) = nullptr;
};

class IASIO {
 public:
  virtual ~IASIO() = default;
  virtual ASIOError Init(uintptr_t sysHandle) = 0;
  virtual void GetDriverName(char name[32]) = 0;
  virtual int32_t GetDriverVersion() = 0;
  virtual void GetErrorMessage(char text[124]) = 0;
  virtual ASIOError Start() = 0;
  virtual ASIOError Stop() = 0;
  virtual ASIOError GetChannels(int32_t& numInputs, int32_t& numOutputs) = 0;
  virtual ASIOError GetLatencies(int32_t& input, int32_t& output) = 0;
  virtual ASIOError GetBufferSize(int32_t& minSize, int32_t& maxSize, int32_t& preferred, int32_t& granularity) = 0;
  virtual ASIOError CanSampleRate(double rate) = 0;
  virtual ASIOError GetSampleRate(double& rate) = 0;
  virtual ASIOError SetSampleRate(double rate) = 0;
  virtual ASIOError GetClockSources(void* clocks, int32_t& numSources) = 0;
  virtual ASIOError SetClockSource(int32_t reference) = 0;
  virtual ASIOError GetSamplePosition(TASIOInt64& samplePosition, TASIOInt64& timeStamp) = 0;
  virtual ASIOError GetChannelInfo(TAsioChannelInfo& info) = 0;
  virtual ASIOError CreateBuffers(TAsioBufferInfo* infos, int32_t numChannels, int32_t bufferSize,
                                  const TAsioCallbacks* callbacks) = 0;
  virtual ASIOError DisposeBuffers() = 0;
  virtual ASIOError ControlPanel() = 0;
  virtual ASIOError Future(int32_t selector, void* opt) = 0;
  virtual ASIOError OutputReady() = 0;
};

// The drivers this machine offers, by name; "JACK" when built with JACK.
std::vector<std::string> AsioPlatformDriverNames();
// Whether the named driver could open now (for "JACK": a server answers; none
// is started to find out).
bool AsioPlatformDriverAnswers(const std::string& name);
// A new driver object for the name; nullptr for an unknown name.
std::unique_ptr<IASIO> CreateAsioDriver(const std::string& name);
// JACK driver statistics: xruns seen since Init.
uint64_t AsioJackXruns(IASIO* driver);

}  // namespace vx
