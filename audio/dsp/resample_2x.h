#pragma once
// The 2x stage every resampler is built from: doubles or halves the rate of a
// mono float block in place, with an anti-imaging or anti-aliasing filter
// chosen by quality and by the stage's depth in the stack. Allocates only in
// a full Reset. Lengths are in bytes.
#include <cstdint>
#include <memory>

#include "audio/dsp/biquad_filter.h"
#include "audio/dsp/half_band_filters.h"

namespace vx {

// Each input sample s(k) becomes the pair 0, s(k), written back to front so
// that OutFloatPtr may be InFloatPtr (holding twice the input). The length
// doubles.
void ZeroStuffMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes);
constexpr double HalfSampleDelayMul = 1.0 / 3.0;
// Fills the even slots of a zero-stuffed buffer through a half-sample-delay
// all-pass; with Average each output becomes the mean of two neighbours.
// LastAPIn, LastAPOut and LastValForAvg carry over to the next block.
void FracDelayInterpolateMonoFloatBuf(float* Buf, double& LastAPIn, double& LastAPOut, double& LastValForAvg,
                                      bool Average, int32_t& InputNumBytes);
// Keeps every second sample (or, with Average, the mean of each pair); the
// held sample and the phase carry over. InputNumBytes becomes the bytes written.
void Decimate2XMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, double& HeldSample, int32_t& Phase,
                            bool Average, int32_t& InputNumBytes);

class TReSampleMono2X {
 public:
  // Quality 1..4 (clamped); order 0 is the stage whose band edge is the
  // signal's own Nyquist frequency; direction > 0 doubles, < 0 halves, 0
  // passes the block untouched.
  TReSampleMono2X(int32_t NewSRCQuality, int32_t ResampleOrder, int32_t ResampleDirection, double FilterScale);
  // A full reset rebuilds the filters; ResetOnly only clears their state.
  void Reset(int32_t NewSRCQuality, int32_t ResampleOrder, int32_t ResampleDirection, double FilterScale,
             bool ResetOnly);
  // In place; when doubling the buffer must hold twice the input. The length
  // doubles, halves or stays.
  void ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes);
  // This stage on the left channel and Rt (a stage made alike) on the right,
  // giving what ProcessMonoBuffer gives on each, with both channels in one
  // pass through the filters. Each channel takes the anti-underflow offset
  // from the same point of its pattern.
  void ProcessStereoBuffers(TReSampleMono2X& Rt, float* LtBuf, float* RtBuf, int32_t& InputNumBytes);

  std::unique_ptr<THalfBand2ndOrderFilter> HalfBand2ndOrderFilt;
  std::unique_ptr<THalfBand12thOrderFilter> HalfBand12thOrderFilt;
  std::unique_ptr<TDownSampleFilter> DownSampleFilter;
  std::unique_ptr<TRBJFilt> RBJLopassFilt1, RBJLopassFilt2, RBJLopassFilt3, RBJLopassFilt4;
  std::unique_ptr<TRBJFilt> RBJNotchFilt;
  double LPFiltScale = 1.0;
  int32_t SRCQuality = 4;
  int32_t fResampleOrder = 0;
  int32_t fResampleDirection = 0;
  int32_t DownPhase = 0;
  double LastValForAvg = 0;
  double LastAPIn = 0, LastAPOut = 0;
};

}  // namespace vx
