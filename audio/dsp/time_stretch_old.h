#pragma once
// The older time-stretcher: changes the duration of a float stream without
// changing its pitch by repeating or skipping whole waveform periods inside a
// circular buffer, crossfading at every jump. TTimeStretchOldOne stretches
// one mono band; TTimeStretchOld puts up to eight of them behind a band
// splitter so that each frequency range loops with periods that suit it.
// Processing is in place: the caller's buffer must hold the stretched length.
// Positions in the circular buffer are sample indexes. One stream, one thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/dsp/band_splitter.h"
#include "audio/dsp/biquad_filter.h"

namespace vx {

class TTimeStretchOldOne {
 public:
  // NewLoopMethod 1: balanced-sum loop search at zero crossings; 2:
  // autocorrelation loop search.
  TTimeStretchOldOne(int32_t NewLoopMethod, int32_t NewSampRate, double NewDurationRatio, double NewLowerFreq,
                     double NewXFadeOverlap, int32_t NewAutoCorrGrain);
  void Reset(int32_t NewSampRate, double NewDurationRatio, double NewLowerFreq, bool ResetOnly);
  bool SetupBuffers(int32_t InputNumBytes);  // grows the input copy; false when memory runs out
  // In place; InputNumBytes becomes the output length. A block that cannot
  // be handled comes back unchanged.
  void StretchOneMono(float* InFloatPtr, int32_t& InputNumBytes);

  int32_t LoopMethod = 1;
  int32_t StretchLonger = 1;
  int32_t SampRate = 44100;
  double DurationRatio = 1.0;
  double LowerFreq = 40.0;
  double XFadeOverlap = 1.0;
  int32_t AutoCorrGrain = 8;
  int32_t LargestAllowedLoopSamps = 0, LargestAllowedLoopBytes = 0;
  int32_t SmallestAllowedLoopSamps = 0, SmallestAllowedLoopBytes = 0;
  int32_t MaxAutoCorrN = 0, MaxAutoCorrNBytes = 0;
  int32_t AutoCorrModAmt = 1;
  int32_t StretchBufSizeSamps = 0, StretchBufHalfSizeSamps = 0;
  int32_t StretchBufSizeBytes = 0, StretchBufHalfSizeBytes = 0;
  std::vector<float> PStretchBuf;
  int32_t PStretchBufWritePtr = 0;
  int32_t PStretchBufReadPtr = 0;
  int32_t PStretchBufXFadeReadPtr1 = 0;
  float XFadeMul1 = 1.0f, XFadeInc1 = 1.0f;
  int32_t PStretchBufXFadeReadPtr2 = 0;
  float XFadeMul2 = 1.0f, XFadeInc2 = 1.0f;
  int32_t InputBufSizeBytes = 0;
  std::vector<float> PInputBuf;
  int32_t DistanceFromWritePtr = 0;
  int32_t SmallestLoopFromWritePtr = 0;
  int32_t LargestLoopFromWritePtr = 0;
  double OutSampsToWrite = 0.0;
  float LastSampVal = 0.0f;
  // False when the rate, ratio or lower frequency leave no usable loop sizes.
  bool Usable = false;

 private:
  int32_t Wrap(int32_t i) const;
  float At(int32_t i) const { return PStretchBuf[size_t(Wrap(i))]; }
  int32_t SearchLimit() const;
  void LookForJumpBalancedSum();
  void LookForJumpAutoCorr();
  void Jump(int32_t LoopLen);
  void StartCrossfade(float Inc);
  void PlacePointers();
};

class TTimeStretchOld {
 public:
  TTimeStretchOld(int32_t NewStretchQuality, int32_t NewSampRate, double NewDurationRatio);
  void Reset(int32_t NewSampRate, double NewDurationRatio, bool ResetOnly);
  void StretchMono(float* InFloatPtr, int32_t& InputNumBytes);
  // Both channels come back holding the stretched mono sum.
  void StretchStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes);

  int32_t StretchQuality = 1;
  int32_t SampRate = 44100;
  double DurationRatio = 1.0;
  int32_t InBufSizeBytes = 0, OutBufSizeBytes = 0;
  std::unique_ptr<TTimeStretchOldOne> TimeStretchOldOneHi, TimeStretchOldOneHiMid, TimeStretchOldOneLoMid,
      TimeStretchOldOneLo, TimeStretchOldOneHi2, TimeStretchOldOneHiMid2, TimeStretchOldOneLoMid2,
      TimeStretchOldOneLo2;
  TRBJFilt HP40L_1, HP40L_2, HP40R_1, HP40R_2;
  std::unique_ptr<TBandSplitter> BandSplitterLt;
  std::unique_ptr<TEightBandSplitter> EightBandSplitterLt;
  std::vector<float> StereoToMonoBuf;
  int32_t LatencySamps = 0;

  // Input the latency measurement may feed before it gives up.
  static constexpr int32_t kLatencyProbeBlocks = 64;

 private:
  void Build();
  void MeasureLatency();
};

}  // namespace vx
