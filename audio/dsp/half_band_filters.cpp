#include "audio/dsp/half_band_filters.h"

namespace vx {

namespace {
// A left/right pair of doubles; every operator works lane by lane with the
// rounding of the scalar operation.
typedef double TPair __attribute__((vector_size(16)));
inline TPair Splat(double v) { return TPair{v, v}; }
}  // namespace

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

void FilterStereoFloatBufs(THalfBand2ndOrderFilter& Lt, THalfBand2ndOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  const TPair ca = Splat(HalfBand2ndCoefA), cb = Splat(HalfBand2ndCoefB), gain{Lt.fGain, Rt.fGain};
  TPair x1{Lt.X1, Rt.X1}, x2{Lt.X2, Rt.X2}, x3{Lt.X3, Rt.X3};
  TPair cy1{Lt.CY1, Rt.CY1}, cy2{Lt.CY2, Rt.CY2}, ly1{Lt.LY1, Rt.LY1}, ly2{Lt.LY2, Rt.LY2};
  for (int32_t i = 0; i < count; ++i) {
    const TPair x{LtBuf[i], RtBuf[i]};
    const TPair a = x2 + ca * (x - cy2);
    const TPair b = x3 + cb * (x1 - ly2);
    cy2 = cy1, cy1 = a, ly2 = ly1, ly1 = b;
    x3 = x2, x2 = x1, x1 = x;
    const TPair out = gain * (a + b);
    LtBuf[i] = float(out[0]);
    RtBuf[i] = float(out[1]);
  }
  Lt.X1 = x1[0], Lt.X2 = x2[0], Lt.X3 = x3[0], Lt.CY1 = cy1[0], Lt.CY2 = cy2[0], Lt.LY1 = ly1[0], Lt.LY2 = ly2[0];
  Rt.X1 = x1[1], Rt.X2 = x2[1], Rt.X3 = x3[1], Rt.CY1 = cy1[1], Rt.CY2 = cy2[1], Rt.LY1 = ly1[1], Rt.LY2 = ly2[1];
}

void FilterStereoFloatBufs(THalfBand12thOrderFilter& Lt, THalfBand12thOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  TPair ca[6], cb[6];
  TPair cx1[6], cx2[6], lx1[6], lx2[6], cy1[6], cy2[6], ly1[6], ly2[6];
  for (int k = 0; k < 6; ++k) {
    ca[k] = Splat(HalfBand12thCoefsA[k]);
    cb[k] = Splat(HalfBand12thCoefsB[k]);
    cx1[k] = TPair{Lt.CX1[k], Rt.CX1[k]}, cx2[k] = TPair{Lt.CX2[k], Rt.CX2[k]};
    lx1[k] = TPair{Lt.LX1[k], Rt.LX1[k]}, lx2[k] = TPair{Lt.LX2[k], Rt.LX2[k]};
    cy1[k] = TPair{Lt.CY1[k], Rt.CY1[k]}, cy2[k] = TPair{Lt.CY2[k], Rt.CY2[k]};
    ly1[k] = TPair{Lt.LY1[k], Rt.LY1[k]}, ly2[k] = TPair{Lt.LY2[k], Rt.LY2[k]};
  }
  TPair x1{Lt.X1_0, Rt.X1_0}, x2{Lt.X2_0, Rt.X2_0}, x3{Lt.X3_0, Rt.X3_0};
  const TPair gain{Lt.fGain, Rt.fGain};
  for (int32_t i = 0; i < count; ++i) {
    const TPair x{LtBuf[i], RtBuf[i]};
    TPair a = x2 + ca[0] * (x - cy2[0]);
    TPair b = x3 + cb[0] * (x1 - ly2[0]);
    cy2[0] = cy1[0], cy1[0] = a, ly2[0] = ly1[0], ly1[0] = b;
    for (int k = 1; k < 6; ++k) {
      const TPair va = cx2[k] + ca[k] * (a - cy2[k]);
      cx2[k] = cx1[k], cx1[k] = a, cy2[k] = cy1[k], cy1[k] = va;
      a = va;
      const TPair vb = lx2[k] + cb[k] * (b - ly2[k]);
      lx2[k] = lx1[k], lx1[k] = b, ly2[k] = ly1[k], ly1[k] = vb;
      b = vb;
    }
    x3 = x2, x2 = x1, x1 = x;
    const TPair out = gain * (a + b);
    LtBuf[i] = float(out[0]);
    RtBuf[i] = float(out[1]);
  }
  for (int k = 0; k < 6; ++k) {
    Lt.CX1[k] = cx1[k][0], Lt.CX2[k] = cx2[k][0], Lt.LX1[k] = lx1[k][0], Lt.LX2[k] = lx2[k][0];
    Lt.CY1[k] = cy1[k][0], Lt.CY2[k] = cy2[k][0], Lt.LY1[k] = ly1[k][0], Lt.LY2[k] = ly2[k][0];
    Rt.CX1[k] = cx1[k][1], Rt.CX2[k] = cx2[k][1], Rt.LX1[k] = lx1[k][1], Rt.LX2[k] = lx2[k][1];
    Rt.CY1[k] = cy1[k][1], Rt.CY2[k] = cy2[k][1], Rt.LY1[k] = ly1[k][1], Rt.LY2[k] = ly2[k][1];
  }
  Lt.X1_0 = x1[0], Lt.X2_0 = x2[0], Lt.X3_0 = x3[0];
  Rt.X1_0 = x1[1], Rt.X2_0 = x2[1], Rt.X3_0 = x3[1];
}

void FilterStereoFloatBufs(TDownSampleFilter& Lt, TDownSampleFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t& InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  const TPair c10 = Splat(DownSampleCoefsFirst[0]), c11 = Splat(DownSampleCoefsFirst[1]),
              c12 = Splat(DownSampleCoefsFirst[2]);
  const TPair c20 = Splat(DownSampleCoefsSecond[0]), c21 = Splat(DownSampleCoefsSecond[1]),
              c22 = Splat(DownSampleCoefsSecond[2]), c23 = Splat(DownSampleCoefsSecond[3]);
  const TPair gain{Lt.fGain, Rt.fGain};
  TPair x0{Lt.X0, Rt.X0}, x1{Lt.X1, Rt.X1};
  TPair y0{Lt.Y0, Rt.Y0}, y1{Lt.Y1, Rt.Y1}, y2{Lt.Y2, Rt.Y2}, y3{Lt.Y3, Rt.Y3}, y4{Lt.Y4, Rt.Y4},
      y5{Lt.Y5, Rt.Y5}, y6{Lt.Y6, Rt.Y6};
  TPair path0{Lt.save_path_0, Rt.save_path_0}, path1{Lt.save_path_1, Rt.save_path_1};
  int32_t phase = Lt.Downphase, written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TPair x{LtBuf[i], RtBuf[i]};
    if (phase == 0) {
      const TPair s1 = x0 + c10 * (x - y1);
      x0 = x;
      const TPair s3 = y1 + c11 * (s1 - y3);
      y1 = s1;
      const TPair s5 = y3 + c12 * (s3 - y5);
      y3 = s3;
      y5 = s5;
      path1 = s5;
      phase = 1;
    } else {
      const TPair s0 = x1 + c20 * (x - y0);
      x1 = x;
      const TPair s2 = y0 + c21 * (s0 - y2);
      y0 = s0;
      const TPair s4 = y2 + c22 * (s2 - y4);
      y2 = s2;
      const TPair s6 = y4 + c23 * (s4 - y6);
      y4 = s4;
      y6 = s6;
      path0 = s6;
      const TPair out = gain * (path1 + path0);
      LtBuf[written] = float(out[0]);
      RtBuf[written] = float(out[1]);
      ++written;
      phase = 0;
    }
  }
  Lt.X0 = x0[0], Lt.X1 = x1[0], Rt.X0 = x0[1], Rt.X1 = x1[1];
  Lt.Y0 = y0[0], Lt.Y1 = y1[0], Lt.Y2 = y2[0], Lt.Y3 = y3[0], Lt.Y4 = y4[0], Lt.Y5 = y5[0], Lt.Y6 = y6[0];
  Rt.Y0 = y0[1], Rt.Y1 = y1[1], Rt.Y2 = y2[1], Rt.Y3 = y3[1], Rt.Y4 = y4[1], Rt.Y5 = y5[1], Rt.Y6 = y6[1];
  Lt.save_path_0 = path0[0], Lt.save_path_1 = path1[0], Rt.save_path_0 = path0[1], Rt.save_path_1 = path1[1];
  Lt.Downphase = Rt.Downphase = phase;
  InputNumBytes = written * 4;
}

}  // namespace vx
