#include "audio/dsp/half_band_filters.h"

namespace vx {

const double HalfBand12thCoefsA[6] = {0.036681502163648017, 0.27463175937945411, 0.56109896978791951,
                                      0.76974183386226602,  0.89226081800387891, 0.96209454837808395};
const double HalfBand12thCoefsB[6] = {0.13654762463195771, 0.42313861743656667, 0.67754004997416162,
                                      0.83988962484963803, 0.9315419599631839,  0.98781637073289708};
const double DownSampleCoefsFirst[3] = {0.168088, 0.504486, 0.803781};
const double DownSampleCoefsSecond[4] = {0.0457281, 0.332501, 0.663202, 0.933856};

THalfBand2ndOrderFilter::THalfBand2ndOrderFilter(double Gain) { Reset(Gain, false); }

void THalfBand2ndOrderFilter::Reset(double Gain, bool ResetOnly) {
  if (!ResetOnly) fGain = Gain * 0.5;
  X1 = X2 = X3 = CY1 = CY2 = LY1 = LY2 = 0.0;
}

// Each branch is a second-order all-pass in z^-2: v = u(n-2) + c (u(n) - v(n-2)).
void THalfBand2ndOrderFilter::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  double x1 = X1, x2 = X2, x3 = X3, cy1 = CY1, cy2 = CY2, ly1 = LY1, ly2 = LY2;
  for (int32_t i = 0; i < count; ++i) {
    const double x = InFloatPtr[i];
    const double a = x2 + HalfBand2ndCoefA * (x - cy2);
    const double b = x3 + HalfBand2ndCoefB * (x1 - ly2);
    cy2 = cy1, cy1 = a, ly2 = ly1, ly1 = b;
    x3 = x2, x2 = x1, x1 = x;
    OutFloatPtr[i] = float(fGain * (a + b));
  }
  X1 = x1, X2 = x2, X3 = x3, CY1 = cy1, CY2 = cy2, LY1 = ly1, LY2 = ly2;
}

THalfBand12thOrderFilter::THalfBand12thOrderFilter(double Gain) { Reset(Gain, false); }

void THalfBand12thOrderFilter::Reset(double Gain, bool ResetOnly) {
  if (!ResetOnly) fGain = Gain * 0.5;
  X1_0 = X2_0 = X3_0 = 0.0;
  for (int k = 0; k < 6; ++k) CX1[k] = CX2[k] = LX1[k] = LX2[k] = CY1[k] = CY2[k] = LY1[k] = LY2[k] = 0.0;
}

void THalfBand12thOrderFilter::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  for (int32_t i = 0; i < count; ++i) {
    const double x = InFloatPtr[i];
    // Section 0 of both branches reads the shared input history.
    double a = X2_0 + HalfBand12thCoefsA[0] * (x - CY2[0]);
    double b = X3_0 + HalfBand12thCoefsB[0] * (X1_0 - LY2[0]);
    CY2[0] = CY1[0], CY1[0] = a, LY2[0] = LY1[0], LY1[0] = b;
    for (int k = 1; k < 6; ++k) {
      const double va = CX2[k] + HalfBand12thCoefsA[k] * (a - CY2[k]);
      CX2[k] = CX1[k], CX1[k] = a, CY2[k] = CY1[k], CY1[k] = va;
      a = va;
      const double vb = LX2[k] + HalfBand12thCoefsB[k] * (b - LY2[k]);
      LX2[k] = LX1[k], LX1[k] = b, LY2[k] = LY1[k], LY1[k] = vb;
      b = vb;
    }
    X3_0 = X2_0, X2_0 = X1_0, X1_0 = x;
    OutFloatPtr[i] = float(fGain * (a + b));
  }
}

TDownSampleFilter::TDownSampleFilter(double Gain) { Reset(Gain, false); }

void TDownSampleFilter::Reset(double Gain, bool ResetOnly) {
  if (!ResetOnly) fGain = Gain * 0.5;
  X0 = X1 = 0.0;
  Y0 = Y1 = Y2 = Y3 = Y4 = Y5 = Y6 = 0.0;
  save_path_0 = save_path_1 = 0.0;
  Downphase = 0;
}

// Per pair: the first sample runs through three first-order all-pass
// sections at the halved rate, the second through four; the output is the
// mean of the two branches. A pair cut by the block end resumes next block.
void TDownSampleFilter::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  const double* c1 = DownSampleCoefsFirst;
  const double* c2 = DownSampleCoefsSecond;
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double x = InFloatPtr[i];
    if (Downphase == 0) {
      const double s1 = X0 + c1[0] * (x - Y1);
      X0 = x;
      const double s3 = Y1 + c1[1] * (s1 - Y3);
      Y1 = s1;
      const double s5 = Y3 + c1[2] * (s3 - Y5);
      Y3 = s3;
      Y5 = s5;
      save_path_1 = s5;
      Downphase = 1;
    } else {
      const double s0 = X1 + c2[0] * (x - Y0);
      X1 = x;
      const double s2 = Y0 + c2[1] * (s0 - Y2);
      Y0 = s0;
      const double s4 = Y2 + c2[2] * (s2 - Y4);
      Y2 = s2;
      const double s6 = Y4 + c2[3] * (s4 - Y6);
      Y4 = s4;
      Y6 = s6;
      save_path_0 = s6;
      OutFloatPtr[written++] = float(fGain * (save_path_1 + save_path_0));
      Downphase = 0;
    }
  }
  InputNumBytes = written * 4;
}

}  // namespace vx
