#include "audio/converter/converter_resampler.h"

#include <cmath>

#include "audio/dsp/resampler_new.h"

namespace vx::conv {

namespace {

// The tools' resampler is the newer resampler, block by block.
class TNewResampler : public TConvResampler {
 public:
  TNewResampler(int32_t inRate, int32_t outRate, bool stereo, int32_t blockFrames, int32_t pitchCents,
                int32_t stretchMode, double durationRatio, int32_t quality)
      : r_(inRate, outRate, quality, durationRatio, stretchMode, pitchCents, blockFrames, stereo),
        stereo_(stereo),
        block_(blockFrames) {}

  int32_t BlockFrames() const override { return block_; }

  bool Usable() { return r_.SettingsUsable && r_.GetInputFramesNeeded(block_) > 0; }

  int32_t InputFramesNeeded(int32_t outFrames) override { return r_.GetInputFramesNeeded(outFrames); }

  int32_t Process(float* buf, int32_t frames) override {
    int32_t bytes = frames * 4 * (stereo_ ? 2 : 1);
    const int32_t rc = stereo_ ? r_.ProcessInterleavedStereoBuffer(buf, bytes) : r_.ProcessMonoBuffer(buf, bytes);
    if (rc == RESAMPLER_ERR_PROCESS_FAILED) return -1;
    // Nothing to do: the block passes unchanged.
    if (rc == RESAMPLER_ERR_PROCESSING_NOT_NECESSARY) return frames;
    return bytes / (4 * (stereo_ ? 2 : 1));
  }

  int32_t FinalOverflow(float* buf) override {
    int32_t bytes = 0;
    const bool more = stereo_ ? r_.GetFinalOverflowInterleavedStereo(buf, bytes) : r_.GetFinalOverflowMono(buf, bytes);
    return more ? bytes / (4 * (stereo_ ? 2 : 1)) : 0;
  }

 private:
  TReSamplerNew r_;
  bool stereo_;
  int32_t block_;
};

}  // namespace

std::unique_ptr<TConvResampler> TConvResampler::Create(int32_t inRate, int32_t outRate, bool stereo,
                                                       int32_t blockFrames, int32_t pitchCents, int32_t stretchMode,
                                                       double durationRatio, int32_t quality) {
  if (inRate <= 0 || outRate <= 0 || !std::isfinite(durationRatio)) return nullptr;
  auto r = std::make_unique<TNewResampler>(inRate, outRate, stereo, blockFrames, pitchCents, stretchMode,
                                           durationRatio, quality);
  if (!r->Usable()) return nullptr;
  return r;
}

}  // namespace vx::conv
