#pragma once
// Polyphase IIR half-band filters made of all-pass sections, and the polyphase
// decimator. Double state, float samples, in place allowed (input and output
// may be the same buffer). Lengths are in bytes.
#include <cstdint>

namespace vx {

// Low-pass at a quarter of the rate, unit DC gain at Gain 1: one all-pass
// section per branch.
class THalfBand2ndOrderFilter {
 public:
  explicit THalfBand2ndOrderFilter(double Gain);
  void Reset(double Gain, bool ResetOnly);  // ResetOnly clears the state only
  void FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes);

  double fGain = 0.5;
  double X1 = 0, X2 = 0, X3 = 0;
  double CY1 = 0, CY2 = 0;  // branch fed with the current input
  double LY1 = 0, LY2 = 0;  // branch fed with the delayed input
};

// The same with six all-pass sections per branch (the first up stage).
class THalfBand12thOrderFilter {
 public:
  explicit THalfBand12thOrderFilter(double Gain);
  void Reset(double Gain, bool ResetOnly);
  void FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes);

  double fGain = 0.5;
  double X1_0 = 0, X2_0 = 0, X3_0 = 0;  // the last three inputs
  // Section k's last two inputs (k >= 1) and outputs, per branch (C: current
  // input, L: delayed input).
  double CX1[6] = {}, CX2[6] = {}, LX1[6] = {}, LX2[6] = {};
  double CY1[6] = {}, CY2[6] = {}, LY1[6] = {}, LY2[6] = {};
};

// Filters and halves: per pair of input samples one output. A block ending
// between the two samples of a pair carries the first into the next block.
class TDownSampleFilter {
 public:
  explicit TDownSampleFilter(double Gain);
  void Reset(double Gain, bool ResetOnly);
  // InputNumBytes becomes the bytes written.
  void FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes);

  double fGain = 0.5;
  double X0 = 0, X1 = 0;  // last input of each branch
  double Y0 = 0, Y1 = 0, Y2 = 0, Y3 = 0, Y4 = 0, Y5 = 0, Y6 = 0;
  double save_path_0 = 0, save_path_1 = 0;
  int32_t Downphase = 0;
};

// Both channels of a stereo block in one pass, each with its own filter:
// the same arithmetic as two FilterMonoFloatBuf calls (each lane of a pair of
// doubles is one channel), with the two channels' recursions side by side.
// In place.
void FilterStereoFloatBufs(THalfBand2ndOrderFilter& Lt, THalfBand2ndOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes);
void FilterStereoFloatBufs(THalfBand12thOrderFilter& Lt, THalfBand12thOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes);
// InputNumBytes becomes the bytes written per channel.
void FilterStereoFloatBufs(TDownSampleFilter& Lt, TDownSampleFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t& InputNumBytes);

// One sample through the filter: what the block calls do per sample (the
// odd sample the pair kernels of half_band_pairs.h leave).
float StepHalfBand2nd(THalfBand2ndOrderFilter& f, float in);
float StepHalfBand12th(THalfBand12thOrderFilter& f, float in);

// Branch coefficients (branch A filters the current input, branch B the
// input delayed by one sample).
extern const double HalfBand12thCoefsA[6];
extern const double HalfBand12thCoefsB[6];
constexpr double HalfBand2ndCoefA = 0.23647102099689224;
constexpr double HalfBand2ndCoefB = 0.71454214971260011;
extern const double DownSampleCoefsFirst[3];   // first sample of each pair
extern const double DownSampleCoefsSecond[4];  // second sample of each pair

}  // namespace vx
