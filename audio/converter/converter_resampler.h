#pragma once
// The resampler of the converter's tools: rate conversion with optional time
// stretch and pitch shift, block by block, as the tools drive it: ask for the
// input frames of one output block, process them in place, and at the end
// take the held output block by block. A rate change alone runs the
// windowed-sinc table resampler where its ratio has a table, everything else
// the newer resampler's stage chain.
#include <cstdint>
#include <memory>

#include "audio/dsp/time_stretch_wrappers.h"

namespace vx::conv {

class TConvResampler {
 public:
  virtual ~TConvResampler() = default;
  // nullptr when the settings are refused (a rate of 0 or below, a ratio or
  // pitch that is not finite) or the work buffers cannot be allocated.
  static std::unique_ptr<TConvResampler> Create(int32_t inRate, int32_t outRate, bool stereo, int32_t blockFrames,
                                                int32_t pitchCents, int32_t stretchMode, double durationRatio,
                                                int32_t quality);
  // Frames of one output block.
  virtual int32_t BlockFrames() const = 0;
  virtual int32_t InputFramesNeeded(int32_t outFrames) = 0;
  // Processes `frames` frames (interleaved when stereo) in place; buf holds at
  // least max(frames, block) frames. Returns the frames written back, -1 on
  // failure.
  virtual int32_t Process(float* buf, int32_t frames) = 0;
  // One block of what is still held at the end of the stream; 0 when none,
  // -1 on failure.
  virtual int32_t FinalOverflow(float* buf) = 0;

  // A resampler that stretches the whole source offline (CreateOffline) must
  // study all of it, in order and mixed as for Process, before the first
  // Process call; `final` on the last block (a source of no frames: one call
  // with none).
  virtual bool NeedsStudy() const { return false; }
  virtual bool Study(const float* buf, int32_t frames, bool final) { return false; }

  // As Create, for a source of exactly `totalFrames` frames that is stretched
  // or pitch-shifted: the stretcher studies the whole source and runs offline
  // (its own threads, the exact stretched length), then the rate changes.
  static std::unique_ptr<TConvResampler> CreateOffline(int32_t inRate, int32_t outRate, bool stereo,
                                                       int32_t blockFrames, int32_t pitchCents, int32_t stretchMode,
                                                       double durationRatio, int32_t quality, int64_t totalFrames);
};

}  // namespace vx::conv
