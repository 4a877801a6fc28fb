#pragma once
// Second-order IIR filter after the Audio EQ Cookbook formulas (low-pass,
// band-pass, high-pass, notch, all-pass, peaking, low and high shelf). It
// keeps its own two-sample history, so one instance serves one channel of
// one stream on one thread. Lengths of the buffer variants are in bytes.
#include <cstdint>

namespace vx {

constexpr int32_t RBJLowPass = 1;
constexpr int32_t RBJBandPass = 2;  // 0 dB peak gain
constexpr int32_t RBJHighPass = 3;
constexpr int32_t RBJNotch = 4;
constexpr int32_t RBJAllPass = 5;
constexpr int32_t RBJPeaking = 6;
constexpr int32_t RBJLowShelf = 7;
constexpr int32_t RBJHighShelf = 8;

constexpr double RBJMaxFcRatio = 0.47619;  // Fc is at most Fs times this
constexpr double RBJMinQ = 0.5;
constexpr double RBJMaxQ = 100.0;

class TRBJFilt {
 public:
  TRBJFilt();  // low-pass mode, history cleared, pass-through coefficients

  // Sets everything and recalculates; Fc and Q are clamped.
  void SetFilter(int32_t NewSampleRate, double NewFc, double NewQ, double NewOutGain, int32_t NewFilterMode);
  // Each sets one value with the same limits and recalculates when Recalc is
  // true; a new rate also lowers Fc to the new limit.
  void SetSampleRate(int32_t NewSampleRate, bool Recalc);
  void SetFc(double NewFc, bool Recalc);
  void SetQ(double NewQ, bool Recalc);
  void SetOutGain(double NewOutGain, bool Recalc);
  void SetFilterMode(int32_t NewFilterMode, bool Recalc);
  void CalcInternalVars();
  void InitDelays();  // clears the history, keeps the coefficients

  double Filter(double InSample);
  // In place allowed. Modes 6 to 8 at a gain of exactly 1 leave the buffer
  // alone (not even a copy).
  void FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes);
  // Results are rounded half to even and clipped to -32768..32767.
  void FilterMonoShortBuf(const int16_t* InShortPtr, int16_t* OutShortPtr, int32_t InputNumBytes);
  // Filter only the left (even) or right (odd) samples of interleaved stereo;
  // the other channel's samples are left as they are in OutFloatPtr.
  void FilterStereoFloatBufLeft(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes);
  void FilterStereoFloatBufRight(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes);

  double Fs = 44100.0;
  double Fc = 1000.0;
  double Q = 0.707;
  double GainMult = 1.0;  // output gain of modes 1-5, boost or cut of modes 6-8
  double B0 = 1.0, B1 = 0.0, B2 = 0.0, A0 = 1.0, A1 = 0.0, A2 = 0.0;
  double B0_Div_A0 = 1.0, B1_Div_A0 = 0.0, B2_Div_A0 = 0.0, A1_Div_A0 = 0.0, A2_Div_A0 = 0.0;
  double LastInSample1 = 0.0, LastInSample2 = 0.0;
  double LastOutSample1 = 0.0, LastOutSample2 = 0.0;  // before the output gain
  int32_t FilterMode = RBJLowPass;
  int32_t SampleRate = 44100;

 private:
  void FilterStrided(const float* in, float* out, int32_t count, int32_t stride);
  bool Transparent() const { return FilterMode >= RBJPeaking && GainMult == 1.0; }
};

}  // namespace vx
