#pragma once
// Stereo brick-wall peak limiter for float blocks, in place and without added
// latency: it looks ahead only inside the block, by running the envelope
// backward over it before applying any gain. No sample leaves above the
// ceiling. Not locked: one stream on one thread (the owner's lock guards it).
#include <cstdint>
#include <vector>

namespace vx {

constexpr float PeakLimiterCeiling = 0.9717f;  // about -0.25 dBFS
constexpr float PeakLimiterFloor = 0.707f;     // initial level and envelope floor

class TPeakLimiter {
 public:
  TPeakLimiter(int32_t NewSampRate, int32_t TheExpectedBufSizeInSampFrames);

  // Sets the rate constants, reallocates the work buffer for the block size
  // and resets the envelopes.
  void ChangeSampRate(int32_t NewSampRate, int32_t TheExpectedBufSizeInSampFrames);
  // Envelopes back to the floor; the adapted release span stays.
  void Reset();
  // RtBuf may be null: LtBuf is then limited as a mono signal. A block longer
  // than the expected size runs in pieces of that size.
  void ProcBufSplitStereo(float* LtBuf, float* RtBuf, int32_t NumSampFrames);
  void ProcBufInterleavedStereo(float* Buf, int32_t NumSampFrames);

  float SampRate = 0.0f;
  float BackPeakEnv = PeakLimiterFloor;
  float FwdPeakEnv1 = PeakLimiterFloor;
  float FwdPeakEnv2 = PeakLimiterFloor;
  float VarEnv = PeakLimiterFloor;
  float PeakReleaseMul = 0.0f;
  float VarReleaseMul = 0.0f;
  float VarAttackMul = 0.0f;
  float MinReleaseSamps = 0.0f;
  float MaxReleaseSamps = 0.0f;
  float ReleaseSpanCount = 0.0f;
  int32_t ExpectedBufSizeInSampFrames = 0;
  std::vector<float> LookaheadBuf;  // one value per frame of the sized block
  int32_t LookaheadCrossfadeSpan = 0;
  float LookaheadCrossfadeInc = 0.0f;

 private:
  void ProcessPiece(float* left, float* right, int32_t stride, int32_t frames);
};

}  // namespace vx
