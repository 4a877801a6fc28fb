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

// Port n is index n - 1.
extern std::array<std::atomic<HWAVEOUT>, kAudioPorts> WaveOutHandles;
extern std::array<std::atomic<uint16_t>, kAudioPorts> OutputBuffersPending;
extern uint16_t PrimeBufferCount;
extern std::atomic<int64_t> PlayBytesRemaining;
extern std::atomic<uint8_t> StoppingAudio;
extern std::atomic<bool> AudioOutputActive;
extern std::atomic<bool> AudioRecording;
extern int32_t StreamStartMs;
extern int32_t OutputClockOffsetMs;
extern std::atomic<std::FILE*> PlayFile;
// Closes PlayFile once, whichever thread gets there first; the main thread
// first waits for a block being produced from it.
void ClosePlayFile();

// Repeat and loop jumps in the MME output stream, for the clock following.
// The block cycle notes each jump it splices in (device position where it is
// heard, counted from the device's start; the section start's song ms and
// tick); the following takes them in order as the device plays past them.
// One producer (the block cycle) and one consumer (port 1's completions).
void NoteDeviceJump(int64_t devicePos, int32_t sectionMs, int32_t sectionTick);
// Empties the queue and the pass counts (playback start, devices stopped).
void ClearDeviceJumps();
extern int64_t LoopDeviceOffset;  // device position of the last jump heard

// Clock following.
extern bool UseDMAPosition;
extern double LatencyAdjustMs;
extern int32_t DMAFormatSlot;  // 1..18
extern int32_t DMABufferMs;
extern int32_t DMAInputLatencyMs;
extern int32_t DMAOutputLatencyMs;

// The block cycle.
extern int32_t MMEHalfBlockBytes;
extern int64_t StartDeviceByte;
extern int64_t WaveDataSize;
extern std::atomic<bool> WaveFilePlayMode;
extern bool WaveFilePending;
extern std::string WaveFileToPlay;
extern int32_t WaveFileChannelCount;  // channels of a file of 3 or more, else 0
extern WaveFileInfoRec PlayWaveInfo;
extern int32_t CurrentBlockFileBytes;
extern int32_t RepeatTotalBytes;
extern bool DiskTestRunning;
extern std::atomic<int> FillsInProgress;  // blocks being produced now

// Completions: MM_WOM_DONE for port (header user field; 1 when no header).
void WaveOutDone(HWAVEOUT device, WAVEHDR* header);

// Stops and closes MME output on every port in use.
void StopAudioOutput();

// Header and data block of one output block (nullptr when memory runs out).
WAVEHDR* NewWaveBlock(uint32_t bytes);
void FreeWaveBlock(WAVEHDR* h);
// Tests: the next count blocks are made, every later one fails as an
// exhausted memory would (-1: never fail).
void SetWaveBlockFailAfter(long count);

}  // namespace vx
