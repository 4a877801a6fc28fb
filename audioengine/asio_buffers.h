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

#include "platform/devices/asio.h"

namespace vx {

int32_t MsSinceAsioBufferSwitch();

// The driver's message callback: answers a selector (and whether one is
// supported) and notes the requests the main window's timer carries out.
int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
// The main window's message for the driver's requests (posted by the driver's
// threads; the 10 ms timer also looks): reload after a reset, a buffer-size or
// a rate change, new latencies.
constexpr uint32_t WM_PM_ASIO = 0x0400 + 1652;
void HandleAsioRequests();

// Block geometry. A buffer half is mixed in passes of at most 65,536
// interleaved samples; while resampling, the passes fixed when the buffers
// were made (AsioFixedPasses) count instead.
int32_t AsioPassSamples(bool inputSide);
int32_t AsioMixPasses();
// Fixes the passes of a resampled buffer half and the float bytes of song
// one pass takes (AsioResampleInBytes): with the newer resampler (speed or
// pitch) passes of at most 1,024 frames, an even count above one; with the
// older (rate alone) the plain passes, or more when one pass would take
// over 262,145 bytes. Returns the passes.
int32_t ChooseAsioFixedPasses(bool newerResampler, int32_t songRate, int32_t driverRate);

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

// The MIDI clock follows what the driver plays: the buffer switch notes the
// song tick of the block it mixes from the rings and the moment it did
// (MicroTime), and the 10 ms timer re-bases the engine on it. Through a
// resampler (another rate or speed) the block's tick runs ahead of what is
// heard by what the resampler holds: the switch then also gives the driver
// frames of song delivered before the block (deliveredFrames, else -1), and
// the heard song counts from the first block's tick at the playback speed.
void NoteAsioSongAnchor(int32_t tick, int64_t us, int64_t deliveredFrames = -1);
void ForgetAsioSongAnchor();

struct TAsioBuffers {
  std::atomic<bool> AsioStarted{false};
  int32_t AsioBufferFrames = 0;
  int32_t AsioSampleType = ASIOSTFloat32LSB;
  uint8_t AsioBytesPerSample = 2;
  std::atomic<int32_t> AsioSwitchCount{0};
  // When the running driver last called the buffer switch (MicroTime), and the
  // milliseconds since then (0 before the first switch).
  std::atomic<int64_t> AsioSwitchUs{0};
  // Passes per buffer half fixed while resampling (0: the plain passes), and
  // the interleaved float bytes of song one resampled pass takes.
  int32_t AsioFixedPasses = 0;
  int32_t AsioResampleInBytes = 0;
  std::atomic<uint8_t> AsioErrorCode{0};
  // The last result a resampler of the output ports gave (told with a failure).
  std::atomic<int32_t> AsioResamplerResult{0};
  std::atomic<bool> InputMonitorActive{false};
  bool AsioInputsOn = false;
  // Input frames the switch has seen since the buffers were made, and the
  // buffers at their start whose input is not queued (the driver's first
  // buffer holds nothing it captured for us).
  int64_t AsioInputFrameCount = 0;
  uint8_t InputSkipBlocks = 1;
  TASIOTime AsioTimeInfo{};
  std::mutex LimiterLock{};

  // What the driver told us between switches, for the main window's timer.
  std::atomic<int32_t> AsioPendingMessage{0};  // kAsioResetRequest, kAsioBufferSizeChange, 0 none
  std::atomic<double> AsioChangedRate{0};      // 0 none
  std::atomic<uint64_t> AsioOverloads{0};
  // The driver's rate as its last start found it (main thread).
  int32_t AsioStreamRate = 0;
};
extern TAsioBuffers AsioBufs;

// Main thread: the tick heard at nowUs (the block plays one driver buffer
// after it was mixed) becomes the engine's, unless the engine and the heard
// song are apart by more than a moment (a repeat or loop jump one side has
// made before the other: the engine keeps its own clock until both have).
// Through a resampler nothing is re-based while repeats or a loop are
// spliced into the stream. False when nothing was re-based.
bool RebaseMidiOnAsioFrames(int64_t nowUs);

}  // namespace vx
