#pragma once
// The older stereo resampler of the ASIO-style output: converts float blocks
// from one rate to another, optionally time-stretching (older stretcher) and
// pitch-shifting on the way, and hands the result back in fixed-size output
// blocks, in place on the caller's buffer (which must hold the larger of its
// input and output block). Lengths are in bytes. One output stream, one
// thread, no locks.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/dsp/half_band_filters.h"
#include "audio/dsp/hermite_interp.h"
#include "audio/dsp/resample_2x.h"
#include "audio/dsp/resampler_core.h"
#include "audio/dsp/time_stretch_old.h"

namespace vx {

class TResamplerOld : public TResampleStageChain {
 public:
  TResamplerOld(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, double NewDurationRatio,
                int32_t NewStretchQuality, int32_t NewPitchShiftCents);
  // ResetOnly keeps the structure and the queued output and clears the
  // signal state.
  void Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, double NewDurationRatio,
             int32_t NewStretchQuality, int32_t NewPitchShiftCents, bool ResetOnly);
  int32_t MinInBufSize(int32_t RequiredOutbufSize) const;
  int32_t MinInBufSizePowerOfTwo(int32_t RequiredOutbufSize) const;
  int32_t MaxOutBufSize(int32_t RequiredInBufSize) const;
  // False for an input block too small for the output block, unusable
  // settings or no memory; the queues are then left as they were.
  bool SetInOutBufSizes(int32_t InSize, int32_t OutSize);
  // Grows the work buffers for stereo blocks of InSize bytes now, so that
  // processing such blocks allocates nothing; false when memory runs out.
  bool ReserveStereoWorkBuffers(int32_t InSize);
  // InputNumBytes becomes the interleaved bytes delivered (at most the output
  // block). A block that cannot be handled (no memory, or more output than
  // the queues hold) comes back unchanged.
  void ProcessInterleavedStereoBuffer(float* InFloatPtr, int32_t& InputNumBytes);
  bool GetOverflowStereo(float* InFloatPtr, int32_t& InputNumBytes);
  bool GetFinalOverflowStereo(float* InFloatPtr, int32_t& InputNumBytes);
  void ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes);
  bool GetOverflowMono(float* InFloatPtr, int32_t& InputNumBytes);
  bool GetFinalOverflowMono(float* InFloatPtr, int32_t& InputNumBytes);
  int32_t GetLatency(double& TheLatencyMS) const;

  static constexpr int32_t kLatencyNotComputed = -999999;

  double DurationRatio = 1.0;
  int32_t StretchQuality = 1;
  int32_t PitchShiftCents = 0;
  bool TimeStretchOldEnabled = false;
  std::vector<float> OverflowBufLt, OverflowBufRt;
  int32_t OverflowBufSizeBytes = 0;
  int32_t NumBytesInOverflowBuf = 0;
  int32_t fInbufSize = 0, fOutbufSize = 0;
  int32_t fHalfOutbufSizeBytes = 0;
  std::unique_ptr<TTimeStretchOld> TimeStretchOld;
  double PitchShiftMul = 1.0;
  int32_t LatencySamps = 0;
  int32_t FinalLatencyByteCount = kLatencyNotComputed;
  double LatencyMS = 0.0;
  // False after a reset with a rate of 0 or below or a ratio that is not
  // finite: processing then leaves every block alone.
  bool SettingsUsable = false;

 private:
  void Process(float* Buf, int32_t& InputNumBytes, bool Stereo);
  bool GrowWorkBuffers(int32_t n, bool Stereo);
  bool Deliver(float* Buf, int32_t& InputNumBytes, bool Stereo, bool FullOnly);
  bool FinalOverflow(float* Buf, int32_t& InputNumBytes, bool Stereo);
  int64_t OutputFramesBound(int64_t Frames) const;
};

}  // namespace vx
