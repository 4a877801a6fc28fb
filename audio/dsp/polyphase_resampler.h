#pragma once
// Rate conversion of whole files by an exact rational ratio: a Kaiser-windowed
// sinc low-pass, linear phase, with one precomputed coefficient row per output
// phase, so that each output frame is one dot product over the input around
// its position. Stopband from the lower Nyquist frequency on at 130 dB or
// more (nothing aliases), flat to 90 % of it. Output frame n lies at input
// position n x in / out with no delay: a source of F frames gives
// ceil(F x out / in) frames. For the converter's offline work, not real time
// (the constructor designs the table). Planar history, float arithmetic;
// AVX2 with fused multiply-add where the processor has it.
#include <cstdint>
#include <vector>

namespace vx {

class TPolyphaseResampler {
 public:
  // Rates whose reduced ratio out / in has few enough phases and taps for
  // a table; other ratios need another resampler.
  static bool Supports(int32_t InRate, int32_t OutRate);

  // Channels 1 or 2 (interleaved). Unusable settings leave Usable() false.
  TPolyphaseResampler(int32_t InRate, int32_t OutRate, int Channels);
  bool Usable() const { return taps_ > 0; }
  int32_t Taps() const { return taps_; }
  int32_t Phases() const { return phases_; }

  // Input frames that the next OutFrames output frames still need.
  int32_t InputFramesNeeded(int32_t OutFrames) const;
  // Takes Frames interleaved input frames, then writes up to MaxOut output
  // frames to Out (which may be In); returns the frames written. Output
  // that the input allows beyond MaxOut waits for the next call.
  int32_t Process(const float* In, int32_t Frames, float* Out, int32_t MaxOut);
  // After the last input: up to MaxOut more frames (the input taken as
  // followed by silence), 0 once the whole output has been given.
  int32_t Drain(float* Out, int32_t MaxOut);

 private:
  // Input index (absolute) of output frame n's position, rounded down.
  int64_t CenterOf(int64_t n) const { return n * step_ / phases_; }
  int32_t MakeOutputs(float* Out, int32_t MaxOut, int64_t Limit);
  void Append(const float* In, int32_t Frames);
  void DropUsed();

  int channels_ = 1;
  int32_t phases_ = 0;   // reduced out rate: the phases of the table
  int32_t step_ = 0;     // reduced in rate: phases an output advances
  int32_t taps_ = 0;     // a multiple of 16
  int32_t half_ = 0;     // taps / 2
  std::vector<float> table_;  // phases_ rows of taps_ coefficients
  std::vector<float> hist_[2];
  int64_t histStart_ = 0;     // input index of hist_[c][0]
  int64_t inFrames_ = 0;      // input frames taken
  int64_t next_ = 0;          // next output frame
  int64_t nextCenter_ = 0;    // CenterOf(next_)
  int32_t nextPhase_ = 0;     // (next_ x step_) mod phases_
  bool draining_ = false;
  using TDotFn = void (*)(const float* c, const float* const* x, int channels, int32_t taps, float* out);
  TDotFn dot_ = nullptr;
};

}  // namespace vx
