#pragma once
// The rate conversion shared by the newer resampler (TReSamplerNew) and the
// simple 16-bit one (TReSamplerSimple), whose stage chain the older
// resampler (TResamplerOld) runs too: a stack of 2x stages up, a 4-point
// Hermite interpolator for the fractional ratio, a stack of 2x stages down,
// per channel, with an overflow queue of three output blocks from which one
// block per call is delivered. Lengths are in bytes. Not thread-safe: one
// instance belongs to one audio path.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/dsp/half_band_filters.h"
#include "audio/dsp/hermite_interp.h"
#include "audio/dsp/resample_2x.h"

namespace vx {

// Results of the processing calls.
constexpr int32_t RESAMPLER_ERR_BUFFER_IS_READY = 0;          // a full block was written back
constexpr int32_t RESAMPLER_ERR_NEED_MORE_DATA = 1;           // less than a block (all that was held)
constexpr int32_t RESAMPLER_ERR_PROCESSING_NOT_NECESSARY = 2;  // nothing done, buffer untouched
constexpr int32_t RESAMPLER_ERR_PROCESS_FAILED = 3;           // wrong layout, no memory, bad settings,
                                                              // or output that would not fit the queue
constexpr int32_t RESAMPLER_SRCQuality_FAST = 1;
constexpr int32_t RESAMPLER_SRCQuality_GOOD = 2;
constexpr int32_t RESAMPLER_SRCQuality_BETTER = 3;
constexpr int32_t RESAMPLER_SRCQuality_BEST = 4;
constexpr int32_t kMaxResampleStages = 12;

// The stage plan of a rate conversion, shared by every resampler: the ratio,
// whether it is a power of two, the doubling and halving stage counts (at
// most 11 each, cut back together), the interpolator's step (at most two
// thirds of a sample) and the filter scales that put the anti-alias filters
// at the lower of the two Nyquist frequencies. Rates must be above 0.
struct TResamplePlan {
  double OutVsInRateRatio = 1.0, InVsOutRateRatio = 1.0;
  double SampleInc = 1.0;
  int32_t ResampleDirection = 0;
  bool IntegralResample = true;
  int32_t NumUpSamplers = 0, NumDnSamplers = 0;
  double UpFilterScale = 1.0, DnFilterScale = 1.0;
};
TResamplePlan PlanResampleStages(int32_t InSampRate, int32_t OutSampRate, int32_t SRCQuality);

// Grows a float buffer to hold at least Bytes (zero-filled, contents not
// kept); false when memory runs out or Bytes exceeds 1 GiB.
bool GrowFloatBuffer(std::vector<float>& v, int64_t Bytes);

// The conversion chain every resampler runs: 2x stages up, the Hermite
// interpolator (with the half-band prefilter at the fastest quality), 2x
// stages down, per channel, on the work buffers below. Stereo keeps both
// channels at one read position.
class TResampleStageChain {
 public:
  int32_t SRCQuality = RESAMPLER_SRCQuality_BEST;
  int32_t InSampRate = 0, OutSampRate = 0;
  double OutVsInRateRatio = 1.0;
  double SampleInc = 1.0;
  double FracDbl = 0.0;
  int32_t ResampleDirection = 0;
  bool IntegralResample = true;
  double LastValLt = 0.0, LastValRt = 0.0;
  std::vector<float> SRConvBufLt, SRConvBufRt;
  int32_t SRConvBufSizeBytes = 0;
  std::vector<float> InterpolateBufLt, InterpolateBufRt;
  int32_t InterpolateBufSizeBytes = 0;
  int32_t NumUpSamplers = 0, NumDnSamplers = 0;
  std::unique_ptr<TReSampleMono2X> UpSamplerLt[kMaxResampleStages], UpSamplerRt[kMaxResampleStages];
  std::unique_ptr<TReSampleMono2X> DnSamplerLt[kMaxResampleStages], DnSamplerRt[kMaxResampleStages];
  std::unique_ptr<THermite4Interp> HermiteLt, HermiteRt;
  std::unique_ptr<THalfBand12thOrderFilter> FastHalfBand12thOrderFiltLt, FastHalfBand12thOrderFiltRt;

 protected:
  TResampleStageChain() = default;
  ~TResampleStageChain() = default;
  // Frees every stage, interpolator and prefilter; ratio 1 (no conversion).
  void ClearStages();
  // Takes the plan and creates its stages, interpolators and (fastest
  // quality, no up stage, ratio not a power of two) prefilters; the right
  // channel's only when Stereo.
  void BuildStages(const TResamplePlan& Plan, bool Stereo);
  // Clears the signal state: stage and filter histories, the read position
  // and the carried samples.
  void ResetStageState();
  // Power-of-two ratio: runs the Bytes per channel in SRConvBufLt/Rt through
  // the stages in place; returns the bytes per channel that result.
  int32_t RunStages(int32_t Bytes, bool Stereo);
  // Other ratios: the Bytes per channel held in InterpolateBufLt/Rt from
  // element 1 go up, are read by the interpolator (element 0 carries the last
  // sample of the previous block) into SRConvBufLt/Rt and go down there.
  // Returns the bytes per channel that result.
  int32_t RunInterpolated(int32_t Bytes, bool Stereo);
};

class TReSamplerCore : public TResampleStageChain {
 public:
  virtual ~TReSamplerCore() = default;
  TReSamplerCore(const TReSamplerCore&) = delete;
  TReSamplerCore& operator=(const TReSamplerCore&) = delete;

  // Sets the block size and makes the overflow queues three empty blocks;
  // false when memory runs out or the settings are not usable.
  bool SetOutBufSizeSamps(int32_t OutSizeSamps);
  // Input frames to supply for the next output block (0 for unusable settings).
  int32_t GetInputFramesNeeded(int32_t OutBufNumFrames);
  // Makes the work buffers big enough for blocks of up to MaxInputFrames, so
  // that processing them allocates nothing (for real-time callers).
  bool ReserveWorkBuffers(int32_t MaxInputFrames);
  int32_t GetMonoInputBytesNeeded(int32_t OutBufNumBytes);
  int32_t GetSplitInputBytesNeeded(int32_t OutBufNumBytes);
  int32_t GetInterleavedInputBytesNeeded(int32_t OutBufInterleavedNumBytes);

  // In place: the buffer must hold the larger of the input and one output
  // block. InputNumBytes becomes the bytes delivered.
  int32_t ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes);
  int32_t ProcessInterleavedStereoBuffer(float* InFloatPtr, int32_t& InputNumBytes);
  // End of stream: one block (or what is left) per call, then false with 0 bytes.
  bool GetFinalOverflowMono(float* InFloatPtr, int32_t& InputNumBytes);
  bool GetFinalOverflowInterleavedStereo(float* InFloatPtr, int32_t& InputNumBytes);

  int32_t OutBufSizeSampFrames = 0, OutBufSizeMonoBytes = 0;
  bool IsStereo = false;
  double InVsOutRateRatio = 1.0;
  int32_t OverflowBufSizeSamps = 0, OverflowBufSizeMonoBytes = 0;
  int32_t NumSampsInOverflowBuf = 0, NumBytesInOverflowBuf = 0;
  std::vector<float> OverflowBufLt, OverflowBufRt;
  // False after a reset with a rate of 0 or below (or a ratio that is not
  // finite): every call is then refused.
  bool SettingsUsable = false;

 protected:
  TReSamplerCore() = default;
  // Builds the stages, interpolators and prefilters for the rates (a full
  // reset's conversion part); false for unusable rates.
  bool BuildConverter(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, bool NewIsStereo);
  // Clears every stage, the interpolators, prefilters, phase, last values and the queues.
  void ResetConverterState();

  // The stretch step of the newer resampler; the simple one has none.
  virtual bool Stretching() const { return false; }
  virtual double StretchRatio() const { return 1.0; }
  // Bytes per channel the stretcher writes for one block.
  virtual int32_t StretchOutBytes() const { return 0; }
  virtual int32_t StretcherInputFrames(int32_t frames) { return frames; }
  virtual void StretchBlock(float* Lt, float* Rt, int32_t& Bytes) {}
  virtual int32_t FlushStretcher(float* Lt, float* Rt) { return 0; }
  // Lets the stretcher flush up to a whole output block's worth per call.
  virtual void PrepareFlush() {}

 private:
  int32_t Process(float* Buf, int32_t& InputNumBytes, bool Stereo);
  bool FinalOverflow(float* Buf, int32_t& InputNumBytes, bool Stereo);
  // Work buffers for a block of BlockBytes per channel (StretchBytes the
  // stretcher's output, 0 without); false when memory runs out.
  bool EnsureWorkBuffers(int32_t BlockBytes, int32_t StretchBytes);
  // Runs the block of Bytes per channel held in SRConvBufLt/Rt through the
  // chain; the result is left there. Returns its bytes per channel.
  int32_t RunChain(int32_t Bytes, bool Stretch);
  // Upper bound of the frames a block of Frames input frames can give.
  int64_t OutputFramesBound(int64_t Frames) const;
  // Input frames whose output still fits the queue.
  int64_t MaxInputFramesThatFit() const;
  bool GrowOverflow(int32_t Samps, bool Keep);
  void Queue(int32_t Bytes);
  int32_t Deliver(float* Buf, int32_t& InputNumBytes, bool Stereo);
};

}  // namespace vx
