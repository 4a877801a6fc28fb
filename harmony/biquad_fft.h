#pragma once
// Biquad section (direct form I) and the packed real FFT of the harmony engine.
#include <cstdint>

namespace vx {

struct rpl_Biquad {
  const double* Input;
  double* Output;
  int32_t Length;
  double b0, b1, b2, a1, a2;
  double x1, x2, y1, y2;
};

rpl_Biquad* rpl_BiquadNew();
void rpl_BiquadFree(rpl_Biquad* b);
int rpl_BiquadInitDefinedParameters(rpl_Biquad* b);
int rpl_BiquadSetLength(rpl_Biquad* b, int32_t n);
int rpl_BiquadSetCoefficients(rpl_Biquad* b, const double bcoef[3], const double acoef[2]);
int rpl_BiquadSetInputPointer(rpl_Biquad* b, const double* input);
int rpl_BiquadSetOutputPointer(rpl_Biquad* b, double* output);
int rpl_BiquadProcess(rpl_Biquad* b);

// Packed layout: out[0] = X[0], out[1] = X[N/2], out[2k], out[2k+1] = Re, Im X[k].
enum : uint8_t { rpl_FFT_Forward = 0, rpl_FFT_Inverse = 1, rpl_FFT_Power = 2 };

struct rpl_RealFFT {
  const double* Input;
  double* Output;
  int32_t Length;
  uint8_t Mode;
  // Tables made by SetLength: e^(-2 pi i k / N) for k < N/2 and the bit reversal of N/2 points.
  double* TwiddleRe;
  double* TwiddleIm;
  int32_t* BitReverse;
  int32_t TableLength;
};

rpl_RealFFT* rpl_RealFFTNew();
void rpl_RealFFTFree(rpl_RealFFT* f);
int rpl_RealFFTInitDefinedParameters(rpl_RealFFT* f);
int rpl_RealFFTSetLength(rpl_RealFFT* f, int32_t n);
int rpl_RealFFTSetMode(rpl_RealFFT* f, uint8_t mode);
int rpl_RealFFTSetInputPointer(rpl_RealFFT* f, const double* input);
int rpl_RealFFTSetOutputPointer(rpl_RealFFT* f, double* output);
int rpl_RealFFTProcess(rpl_RealFFT* f);

}  // namespace vx
