#pragma once
// The per-track preload rings that feed the JACK driver's buffer switch: the
// main thread reads every playing audio track ahead of time into fixed slots
// (one slot = one mix pass of one track, mono samples at the file bit depth),
// and the driver's thread only takes the next slot of every track and has the
// block mix combine them, so the process callback never touches a file.
//
// Threads: sizing, allocation, the refill and the end run on the main thread;
// PossiblyGetMergedPreloadBuf and ReleaseMergedPreloadBuf on the driver's
// thread. The filled count is the only value both sides change (an atomic);
// the head and the slot contents are the refill's, the tail the consumer's.
#include <atomic>
#include <cstdint>
#include <vector>

namespace vx {

// How big the rings are for a driver buffer and a preload length.
struct TPreloadSizing {
  int32_t MaxBuffers = 0;      // slots in each ring
  int32_t BufferMultiple = 1;  // slots filled together as one merged read
  int32_t MergedBytes = 0;     // bytes of one merged read of one track
};

// bufferFrames: the driver's buffer, timed at sampleRate (the song's rate);
// passes: mix passes per buffer;
// latencyMs: the preload length; sampleAlignBytes: bytes of one mono sample.
// Small driver buffers are read from disk in merged blocks of at least 4,096
// frames; the ring always holds a whole number of merged blocks, at least two.
// With the newer resampler (speed or pitch) the ring is read one pass at a
// time and sized by the preload length, the speed ratio and two.
TPreloadSizing ComputePreloadSizing(int32_t bufferFrames, int32_t sampleRate, int32_t latencyMs, bool resampling,
                                    int32_t passes, int32_t sampleAlignBytes, bool newerResampler = false,
                                    double speedRatio = 1.0);

class TPreloadBufObj {
 public:
  // Empties the ring and allocates one ring per track that holds audio
  // (audioTrack[1..96]); false when memory runs out (nothing is kept).
  bool ReAllocPreloadBuffers(const TPreloadSizing& sizing, const bool audioTrack[97]);
  void Free();

  // Slot bufferIndex (1-based) of the track's ring; nullptr for a track
  // without a ring.
  uint8_t* GetTrackSavedWaveOutBuf(int32_t bufferIndex, int track);
  // numBytes of the track's ring from byte byteIndex (1-based); a range that
  // runs past the ring's end comes back unwrapped in the temporary buffer.
  uint8_t* GetTrackSavedWaveOutBufByteBased(int32_t byteIndex, int track, int32_t numBytes);

  // The consumer's next count bytes of the track (by slot or by byte) and the
  // song tick where they start.
  uint8_t* NextTrackBlock(int track, int32_t count);
  int32_t NextBlockTick() const;

  double FnNumFilledPreloadBuffers() const;
  int32_t FnNumFilledPreloadBuffersRoundedUp() const;
  // Slots the refill fills up to (latencyMs: the preload length).
  int32_t RefillTarget(int32_t latencyMs, bool shiftDown) const;
  int32_t SlotBytes() const { return SlotSize; }

  TPreloadSizing Sizing;
  int32_t SlotSize = 0;  // bytes of one slot of one track
  int32_t PreloadWaveOutHead = 1;
  int32_t PreloadWaveOutTail = 1;
  int32_t PreloadWaveOutTailByteBased = 1;
  bool PreloadByteBased = false;
  std::atomic<int32_t> NumFilledPreloadBuffers{0};
  std::atomic<int32_t> NumFilledPreloadBytes{0};
  std::atomic<bool> OkayToPlay{false};
  std::vector<int32_t> SlotTick;  // the song tick at each slot's first sample

 private:
  std::vector<uint8_t> Rings[97];
  std::vector<uint8_t> TempWaveOutBuf;
};

struct TPreloadVars {
  TPreloadBufObj PreloadBuffers{};
  int64_t PreloadFilePos = 0;  // mono file bytes of the next block the refill reads
  // Calls into the consumer while it was already running (reported by the
  // main thread, never shown from the driver's thread).
  std::atomic<int32_t> PreloadReentryCount{0};

  // Set when the last start could not allocate the rings (message 2750 was
  // shown): the transport then refuses the start.
  bool PreloadAllocationFailed = false;
};
extern TPreloadVars PreloadVars;

// Main thread: sizes and fills the rings for the playback that PrepareSongMix
// set up and lets the driver consume them (waitForClock: not yet, the output
// restart at the engine's clock start does); false (with the message) when
// the driver or memory is missing.
bool StartPreloadPlayback(bool waitForClock = false);
// The same for given ring sizes and the driver's rate (0: the song's),
// without touching the driver.
bool PreparePreloadRings(const TPreloadSizing& sizing, int32_t driverRate = 0, bool waitForClock = false);
// Main thread: tops the rings up (the 10 ms timer and the playback start).
void PossiblyAddToPreloadBuf();
// Main thread: the driver stops taking blocks; returns once it has left the
// mix, so the buffers may be freed.
void EndPreloadPlayback();
bool PreloadPlaybackActive();

// Driver's thread: mixes the next slot of every track (passFrames frames)
// into the port buses, resampled to the driver's rate when the song's
// differs (PreloadPortFloats); false when nothing is ready or the rings were
// sized for another pass. After true the caller reads
// the buses and then calls ReleaseMergedPreloadBuf.
bool PossiblyGetMergedPreloadBuf(int32_t passFrames);
void ReleaseMergedPreloadBuf();
// Port k's passFrames frames of interleaved stereo floats after a true
// PossiblyGetMergedPreloadBuf.
const float* PreloadPortFloats(int port);

}  // namespace vx
