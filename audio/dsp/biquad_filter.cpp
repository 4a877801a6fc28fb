/*
 * Computes and runs second-order recursive filters. The setters store the parameters, and
 * CalcInternalVars turns them into coefficients divided by A0; the filter methods then combine
 * each input with the two previous inputs and outputs. That history stays in the object between
 * calls, so one object serves one channel of one stream.
 */
#include "audio/dsp/biquad_filter.h"

#include <cmath>
#include <numbers>

#include "audio/dsp/sample_conversion.h"

namespace vx {

TRBJFilt::TRBJFilt() { InitDelays(); }

void TRBJFilt::SetFilter(int32_t NewSampleRate, double NewFc, double NewQ, double NewOutGain,
                         int32_t NewFilterMode) {
  // The rate comes first because SetFc limits the cutoff by it. The setters skip recalculation so
  // that the coefficients are worked out once, at the end.
  SetSampleRate(NewSampleRate, false);
  SetFc(NewFc, false);
  SetQ(NewQ, false);
  SetOutGain(NewOutGain, false);
  SetFilterMode(NewFilterMode, false);
  CalcInternalVars();
}

void TRBJFilt::SetSampleRate(int32_t NewSampleRate, bool Recalc) {
  SampleRate = NewSampleRate;
  Fs = NewSampleRate;
  // Applies the limit again for the new rate. A cutoff lowered here stays lowered when the rate
  // later goes up.
  SetFc(Fc, Recalc);
}

void TRBJFilt::SetFc(double NewFc, bool Recalc) {
  const double limit = Fs * RBJMaxFcRatio;
  Fc = NewFc > limit ? limit : NewFc;
  if (Recalc) CalcInternalVars();
}

void TRBJFilt::SetQ(double NewQ, bool Recalc) {
  Q = NewQ < RBJMinQ ? RBJMinQ : (NewQ > RBJMaxQ ? RBJMaxQ : NewQ);
  if (Recalc) CalcInternalVars();
}

void TRBJFilt::SetOutGain(double NewOutGain, bool Recalc) {
  GainMult = NewOutGain;
  if (Recalc) CalcInternalVars();
}

void TRBJFilt::SetFilterMode(int32_t NewFilterMode, bool Recalc) {
  FilterMode = NewFilterMode;
  if (Recalc) CalcInternalVars();
}

void TRBJFilt::CalcInternalVars() {
  if (FilterMode > RBJHighShelf) FilterMode = RBJLowPass;
  const double A = SCPow(GainMult, 0.5);
  const double w0 = 2.0 * std::numbers::pi * Fc / Fs;
  const double sn = std::sin(w0);
  const double c = std::cos(w0);
  const double alpha = sn / (2.0 * Q);
  // The root simplifies to the square root of 2A: for A = 4, 16 + 1 - 9 = 8.
  const double beta = sn * std::sqrt(A * A + 1.0 - (A - 1.0) * (A - 1.0));
  switch (FilterMode) {
    case RBJLowPass:
      // At a quarter of the sample rate c is 0 and sn is 1, so Q 0.707 gives alpha 0.707 and B0 /
      // A0 = 0.5 / 1.707, about 0.293. At zero frequency the B sum equals the A sum, giving gain
      // 1.
      B0 = (1.0 - c) / 2.0, B1 = 1.0 - c, B2 = (1.0 - c) / 2.0;
      A0 = 1.0 + alpha, A1 = -2.0 * c, A2 = 1.0 - alpha;
      break;
    case RBJBandPass:
      B0 = alpha, B1 = 0.0, B2 = -alpha;
      A0 = 1.0 + alpha, A1 = -2.0 * c, A2 = 1.0 - alpha;
      break;
    case RBJHighPass:
      B0 = (1.0 + c) / 2.0, B1 = -(1.0 + c), B2 = (1.0 + c) / 2.0;
      A0 = 1.0 + alpha, A1 = -2.0 * c, A2 = 1.0 - alpha;
      break;
    case RBJNotch:
      B0 = 1.0, B1 = -2.0 * c, B2 = 1.0;
      A0 = 1.0 + alpha, A1 = -2.0 * c, A2 = 1.0 - alpha;
      break;
    case RBJAllPass:
      B0 = 1.0 - alpha, B1 = -2.0 * c, B2 = 1.0 + alpha;
      A0 = 1.0 + alpha, A1 = -2.0 * c, A2 = 1.0 - alpha;
      break;
    case RBJPeaking:
      // At the centre frequency the gain is A * A, so the peak or dip comes from the coefficients
      // and not from an output multiplier.
      B0 = 1.0 + alpha * A, B1 = -2.0 * c, B2 = 1.0 - alpha * A;
      A0 = 1.0 + alpha / A, A1 = -2.0 * c, A2 = 1.0 - alpha / A;
      break;
    case RBJLowShelf:
      B0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
      B1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
      B2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
      A0 = (A + 1.0) + (A - 1.0) * c + beta;
      A1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
      A2 = (A + 1.0) + (A - 1.0) * c - beta;
      break;
    case RBJHighShelf:
      B0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
      B1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
      B2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
      A0 = (A + 1.0) - (A - 1.0) * c + beta;
      A1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
      A2 = (A + 1.0) - (A - 1.0) * c - beta;
      break;
    default:  // below 1: the previous coefficients stay
      break;
  }
  B0_Div_A0 = B0 / A0;
  B1_Div_A0 = B1 / A0;
  B2_Div_A0 = B2 / A0;
  A1_Div_A0 = A1 / A0;
  A2_Div_A0 = A2 / A0;
}

void TRBJFilt::InitDelays() {
  LastInSample1 = LastInSample2 = 0.0;
  LastOutSample1 = LastOutSample2 = 0.0;
}

double TRBJFilt::Filter(double InSample) {
  const double y = B0_Div_A0 * InSample + B1_Div_A0 * LastInSample1 + B2_Div_A0 * LastInSample2 -
                   A1_Div_A0 * LastOutSample1 - A2_Div_A0 * LastOutSample2;
  // The stored output is y before the output gain, so that multiplier does not feed back into the
  // recursion.
  LastInSample2 = LastInSample1;
  LastInSample1 = InSample;
  LastOutSample2 = LastOutSample1;
  LastOutSample1 = y;
  return FilterMode <= RBJAllPass ? GainMult * y : y;
}

// The coefficients and history live in locals for the whole loop.
void TRBJFilt::FilterStrided(const float* in, float* out, int32_t count, int32_t stride) {
  const double b0 = B0_Div_A0, b1 = B1_Div_A0, b2 = B2_Div_A0, a1 = A1_Div_A0, a2 = A2_Div_A0;
  const double gain = FilterMode <= RBJAllPass ? GainMult : 1.0;
  double x1 = LastInSample1, x2 = LastInSample2, y1 = LastOutSample1, y2 = LastOutSample2;
  for (int32_t i = 0; i < count; ++i) {
    // Read before out is written at the same index, so in and out may be the same buffer.
    const double x = in[i * stride];
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    out[i * stride] = float(gain * y);
  }
  LastInSample1 = x1, LastInSample2 = x2, LastOutSample1 = y1, LastOutSample2 = y2;
}

void TRBJFilt::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  // A transparent filter writes nothing, so a separate output buffer keeps its old contents, and
  // the history does not advance.
  if (Transparent()) return;
  FilterStrided(InFloatPtr, OutFloatPtr, InputNumBytes / 4, 1);
}

void TRBJFilt::FilterMonoShortBuf(const int16_t* InShortPtr, int16_t* OutShortPtr, int32_t InputNumBytes) {
  if (Transparent()) return;
  const double gain = FilterMode <= RBJAllPass ? GainMult : 1.0;
  const int32_t count = InputNumBytes / 2;
  for (int32_t i = 0; i < count; ++i) {
    const double x = InShortPtr[i];
    const double y = B0_Div_A0 * x + B1_Div_A0 * LastInSample1 + B2_Div_A0 * LastInSample2 -
                     A1_Div_A0 * LastOutSample1 - A2_Div_A0 * LastOutSample2;
    LastInSample2 = LastInSample1, LastInSample1 = x;
    LastOutSample2 = LastOutSample1, LastOutSample1 = y;
    // Clipped rather than wrapped round: a loud band must not turn into a click
    // of the opposite sign.
    const double r = std::nearbyint(gain * y);
    // NaN is tested first because converting it to int16_t is undefined. Clipping touches only the
    // output: 40000 is written as 32767, while the history keeps the full value.
    OutShortPtr[i] = std::isnan(r) ? int16_t(0) : r >= 32767.0 ? int16_t(32767) : (r <= -32768.0 ? int16_t(-32768) : int16_t(r));
  }
}

void TRBJFilt::FilterStereoFloatBufLeft(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  if (Transparent()) return;
  // One stereo frame is 8 bytes: 32 bytes give 4 frames, at indexes 0, 2, 4 and 6 here and 1, 3, 5
  // and 7 in the right-channel method. Both methods use the same history, so each channel needs
  // its own object.
  FilterStrided(InFloatPtr, OutFloatPtr, InputNumBytes / 8, 2);
}

void TRBJFilt::FilterStereoFloatBufRight(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  if (Transparent()) return;
  FilterStrided(InFloatPtr + 1, OutFloatPtr + 1, InputNumBytes / 8, 2);
}

}  // namespace vx
