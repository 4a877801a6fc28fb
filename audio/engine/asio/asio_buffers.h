#pragma once
// The loaded ASIO driver's double buffers and the buffer switch that fills
// one half of every output channel per call: monitored input (through the
// master peak limiter) or silence, converted to the driver's sample type.
//
// Threads: CreateAsioBuffers, DisposeAsioBuffers and UpdateAsioPeakLimiter
// run on the main thread; AsioBufferSwitch on the driver's thread, where it
// allocates nothing and takes LimiterLock only by try-lock.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/asio.h"

namespace vx {

extern std::atomic<bool> AsioStarted;
extern int32_t AsioBufferFrames;
extern int32_t AsioSampleType;
extern uint8_t AsioBytesPerSample;
extern std::atomic<int32_t> AsioSwitchCount;
extern std::atomic<uint8_t> AsioErrorCode;
extern std::atomic<bool> InputMonitorActive;
extern bool AsioInputsOn;
extern TASIOTime AsioTimeInfo;
extern std::mutex LimiterLock;

// What the driver told us between switches, for the main window's timer.
extern std::atomic<int32_t> AsioPendingMessage;  // kAsioResetRequest, kAsioBufferSizeChange, 0 none
extern std::atomic<double> AsioChangedRate;      // 0 none
extern std::atomic<uint64_t> AsioOverloads;

// Block geometry.
int32_t AsioPassSamples(bool inputSide);
int32_t AsioMixPasses();

bool CreateAsioBuffers();
void DisposeAsioBuffers();
void UpdateAsioPeakLimiter();
void AsioBufferSwitch(int32_t bufferIndex, bool play);
// Creates the buffers when needed and starts the driver streaming.
bool StartAsioDriver();
// The audio side's part of the main window's 10 ms timer: samples the wave
// positions while audio plays, acts on what the driver reported (a reset or
// new buffer size or rate reloads it and streams again; changed latencies are
// asked for) and reports a failed switch, restarting with "ASIO Always On".
void AudioTimerDuties();

}  // namespace vx
