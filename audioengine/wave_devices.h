#pragma once
// The MME output side of the audio engine: the state that playback start,
// the block cycle and the completion handling share, the audio I/O thread
// that takes the devices' completions, and the stop of output.
//
// Threads: the main thread starts and stops output; the audio thread runs
// the completion handling and the refill. Values both read are atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/base/wave_file.h"
#include "platform/devices/audio.h"

namespace vx {

constexpr int kAudioPorts = 16;
constexpr uint32_t kWaveHeaderSize = 32;  // the header size the calls pass

// Closes PlayFile once, whichever thread gets there first; the main thread
// first waits for a block being produced from it.
void ClosePlayFile();

// Repeat and loop jumps in the MME output stream, for the clock following.
// The block cycle notes each jump it splices in (device position where it is
// heard, counted from the device's start; the section start's song ms and
// tick); the following takes them in order as the device plays past them.
// One producer (the block cycle) and one consumer (port 1's completions).
void NoteDeviceJump(int64_t devicePos, int32_t sectionMs, int32_t sectionTick);

// Song ms less a device's ms at `deviceBytes`: where the device's position 0
// lies in the song (0 when the device is ahead).
int32_t SongMsLessDeviceMs(int64_t deviceBytes);
// Empties the queue and the pass counts (playback start, devices stopped).
void ClearDeviceJumps();

extern int64_t WaveDataSize;

struct TWaveDevices {
  // Port n is index n - 1.
  std::array<std::atomic<HWAVEOUT>, kAudioPorts> WaveOutHandles{};
  std::array<std::atomic<uint16_t>, kAudioPorts> OutputBuffersPending{};
  uint16_t PrimeBufferCount = 2;
  std::atomic<int64_t> PlayBytesRemaining{0};
  std::atomic<uint8_t> StoppingAudio{0};
  std::atomic<bool> AudioOutputActive{false};
  std::atomic<bool> AudioRecording{false};
  int32_t StreamStartMs = -1;
  std::atomic<std::FILE*> PlayFile{nullptr};
  int64_t LoopDeviceOffset = 0;  // device position of the last jump heard

  // Clock following.
  bool UseDMAPosition = false;
  double LatencyAdjustMs = 0;
  int32_t DMAFormatSlot = 1;  // 1..18
  int32_t DMABufferMs = 0;
  int32_t DMAInputLatencyMs = 0;
  int32_t DMAOutputLatencyMs = 0;

  // The block cycle.
  int32_t MMEHalfBlockBytes = 1024;
  int64_t StartDeviceByte = 0;
  std::atomic<bool> WaveFilePlayMode{false};
  bool WaveFilePending = false;
  std::string WaveFileToPlay{};
  int32_t WaveFileChannelCount = 0;  // channels of a file of 3 or more, else 0
  WaveFileInfoRec PlayWaveInfo{};
  int32_t CurrentBlockFileBytes = 0;
  bool DiskTestRunning = false;
  std::atomic<int> FillsInProgress{0};  // blocks being produced now
};
extern TWaveDevices WaveDev;

// Completions: MM_WOM_DONE for port (header user field; 1 when no header).
void WaveOutDone(HWAVEOUT device, WAVEHDR* header);

// Stops and closes MME output on every port in use.
void StopAudioOutput();

// The box for a failed wave-out open: the device-in-use advice for code 4,
// else the device layer's own text for the code; then the code itself.
void ShowWaveOutError(uint32_t code);

// Header and data block of one output block (nullptr when memory runs out).
WAVEHDR* NewWaveBlock(uint32_t bytes);
void FreeWaveBlock(WAVEHDR* h);
// Tests: the next count blocks are made, every later one fails as an
// exhausted memory would (-1: never fail).
void SetWaveBlockFailAfter(long count);

}  // namespace vx
