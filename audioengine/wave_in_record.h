#pragma once
// Recording through the wave-in devices: the song's input ports are opened
// in monitor mode (only the level meters see the input) or record mode
// (every returned block is also written to the port's take file
// VXATMP<n>.WAV in the temporary folder), kept fed with buffers, and stopped
// and closed again; the closed take files are then placed by the transport's
// take handling. With the JACK driver the devices are not opened here: its
// input ring fills the same take files (asio_queues).
//
// Nothing recorded is lost while the program keeps up at all: the buffers
// cover "Input Buffer Seconds"; when the audio thread falls behind, the
// device captures into a reserve of the same size; beyond that the span is
// written as silence (the take stays in time), counted and reported after
// the stop. A failed take write or a failing device ends the recording on
// the main thread and keeps every take written so far, closed with correct
// sizes.
//
// Threads: StartWaveIn, StopWaveIn, StartAudioInput and WaveInTimerDuties on
// the main thread; WaveInData on the audio thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "audioengine/take_file.h"
#include "platform/devices/audio.h"

namespace vx {

extern std::array<TTakeFile, 16> TakeFiles;

struct TWaveInVars {
  // Port n is index n - 1.
  std::array<std::atomic<HWAVEIN>, 16> WaveInHandles{};
  std::array<std::atomic<int32_t>, 16> InputBuffersPending{};
  int32_t InputBufferCount = 0;
  bool TakeRecorded = false;
  // A take's audio files wait for the transport to keep or drop them.
  bool AudioTakePending = false;
  std::atomic<bool> InputSignalSeen{false};
  // Song ms at which the recorded input started (-1: not yet known); the
  // song position follows the input device from there while a take records.
  std::atomic<int32_t> InputStreamStartMs{-1};
  // Bytes of input written as silence because it was lost, this pass (all ports).
  std::atomic<uint64_t> InputLostBytes{0};
};
extern TWaveInVars WaveInVars;

// Bytes of one input buffer.
int32_t InputBufferBytes();
// Opens the input: mode 1 monitor, 0 record (take files). False after the
// failure's message.
bool StartWaveIn(int32_t mode);
// Stops and closes the input and closes the take files.
void StopWaveIn();
// Closes the take files without any device (the JACK driver's recording).
void CloseRecordingTakes();
// Starts the opened ports; without keepMonitoring the input is recorded.
void StartAudioInput(bool keepMonitoring);
bool WaveInDevicesOpen();
bool WaveInDeviceExists();
bool WaveInMonitorWanted();
// The driver's inputs are on and running.
bool AsioInputActive();
// The take's channel count this pass (1 or 2).
int32_t TakeChannels();

// A returned input buffer (audio thread).
void WaveInData(HWAVEIN device, WAVEHDR* header);
// Writes one block of recorded device samples (AudioChannels interleaved at
// IOBits) for the port: the channel for a mono take is kept, 16-bit samples
// are widened for a 24-bit song. False when the take write failed; the
// recording then ends on the main thread.
bool RecordInputBlock(int32_t port, char* data, uint32_t bytes);

// The main window's timer: a failed input device ends the recording.
void WaveInTimerDuties();
// Ends the recording after a failure (main thread): stops the transport (or
// the input), which closes and keeps the takes, then tells the user why.
void EndRecordingAfterFailure(const std::string& why);

// Fills the transport's wave-in and take slots.
void InstallWaveInRecording();

}  // namespace vx
