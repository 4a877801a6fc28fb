#pragma once
// Inside the wave device layer: what a back end provides. Not for callers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/audio.h"

namespace vx::audio_detail {

// A PCM stream that one device thread drives. Transfer, Idle and Rewind are
// called on that thread only; FramesDone from any thread.
class TPcmStream {
 public:
  virtual ~TPcmStream() = default;
  // Plays (output) or fills (input) frames; returns when the device has taken
  // them, on the device's own pace. aheadFrames: frames already queued behind
  // these. False: the device failed.
  virtual bool Transfer(char* data, uint32_t frames, uint32_t aheadFrames) = 0;
  // An input that can take a whole buffer in one call and still answer a
  // request at once: fills up to frames, returning early with the frames
  // whose time has come once *urgent no longer equals seen; the frames
  // filled, or -1 when the device failed. Inputs without it (false from
  // LongInputSteps) are moved in short steps through Transfer.
  virtual bool LongInputSteps() const { return false; }
  virtual int64_t TransferUntilUrgent(char* data, uint32_t frames, uint32_t aheadFrames,
                                      const std::atomic<uint32_t>& urgent, uint32_t seen) {
    (void)urgent;
    (void)seen;
    return Transfer(data, frames, aheadFrames) ? frames : -1;
  }
  // No data to move for now (starved, paused, stopped): the next Transfer
  // starts a new run.
  virtual void Idle() = 0;
  // Back to position 0 with nothing pending (reset).
  virtual void Rewind() = 0;
  // Frames played or recorded since open or the last Rewind.
  virtual uint64_t FramesDone() const = 0;
  virtual int64_t FirstFrameTime() const { return 0; }
};

struct TAudioEntry {
  std::string Name;
  // Opens a stream in format fmt; with query only checks the format.
  // Answers MMSYSERR_NOERROR or the error, with why filled.
  std::function<MMRESULT(const WAVEFORMATEX& fmt, bool query, bool direct, std::unique_ptr<TPcmStream>& out,
                         std::string& why)>
      Open;
  std::function<uint32_t(uint32_t wanted)> NativeRate;
  // The device's own output level (waveOutGetVolume's layout); both empty
  // for a device without one. False: it could not be read or set.
  std::function<bool(DWORD& volume)> GetVolume;
  std::function<bool(DWORD volume)> SetVolume;
};

struct TAudioDeviceSet {
  std::string Backend;
  std::vector<TAudioEntry> Outs;
  std::vector<TAudioEntry> Ins;
};

void AddNullAudioDevices(TAudioDeviceSet& set);
void AddAlsaAudioDevices(TAudioDeviceSet& set);

// Whether fmt is a PCM layout the back ends take: 1..8 channels, 8/16/24/32
// bits (32 also float), block align and byte rate consistent.
bool FormatIsUsable(const WAVEFORMATEX& fmt);
bool FormatIsFloat(const WAVEFORMATEX& fmt);

}  // namespace vx::audio_detail
