/*
 * Low-passes float audio by sending it through two chains of all-pass sections and averaging them,
 * so that low frequencies add up and high ones cancel. The second- and twelfth-order filters give
 * one output per input: blocks go through the pair kernels of half_band_pairs.h and an odd last
 * sample through the Step functions, both working on the same state fields. The decimator gives
 * one output per two inputs and notes in Downphase which half of a pair comes next. State stays in
 * the filter objects between calls, so the blocks of a stream must arrive in order.
 */
#include "audio/dsp/half_band_filters.h"

#include "audio/dsp/half_band_pairs.h"

namespace vx {

namespace {
// A left/right pair of doubles; every operator works lane by lane with the
// rounding of the scalar operation.
typedef double TPair __attribute__((vector_size(16)));
inline TPair Splat(double v) { return TPair{v, v}; }
}  // namespace

// Element k belongs to section k. Each section feeds back -c times its output of two samples ago,
// so it is stable only while the coefficient's magnitude stays below 1.
const double HalfBand12thCoefsA[6] = {0.036681502163648017, 0.27463175937945411, 0.56109896978791951,
                                      0.76974183386226602,  0.89226081800387891, 0.96209454837808395};
const double HalfBand12thCoefsB[6] = {0.13654762463195771, 0.42313861743656667, 0.67754004997416162,
                                      0.83988962484963803, 0.9315419599631839,  0.98781637073289708};
const double DownSampleCoefsFirst[3] = {0.168088, 0.504486, 0.803781};
const double DownSampleCoefsSecond[4] = {0.0457281, 0.332501, 0.663202, 0.933856};

THalfBand2ndOrderFilter::THalfBand2ndOrderFilter(double Gain) { Reset(Gain, false); }

void THalfBand2ndOrderFilter::Reset(double Gain, bool ResetOnly) {
  // Each branch passes DC unchanged, so halving turns their sum into a mean: Gain 1 gives fGain
  // 0.5, and a steady input of 1 settles at 0.5 * (1 + 1) = 1. With ResetOnly the Gain argument is
  // ignored.
  if (!ResetOnly) fGain = Gain * 0.5;
  X1 = X2 = X3 = CY1 = CY2 = LY1 = LY2 = 0.0;
}

// Each branch is a second-order all-pass in z^-2: v = u(n-2) + c (u(n) - v(n-2)).
float StepHalfBand2nd(THalfBand2ndOrderFilter& f, float in) {
  const double x = in;
  const double a = f.X2 + HalfBand2ndCoefA * (x - f.CY2);
  const double b = f.X3 + HalfBand2ndCoefB * (f.X1 - f.LY2);
  f.CY2 = f.CY1, f.CY1 = a, f.LY2 = f.LY1, f.LY1 = b;
  // Shifted only after a and b have read the old history, and oldest first, so that no value is
  // overwritten before it has moved on.
  f.X3 = f.X2, f.X2 = f.X1, f.X1 = x;
  return float(f.fGain * (a + b));
}

void THalfBand2ndOrderFilter::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  THalfBand2ndOrderFilter* f[1] = {this};
  pairs::HalfBand2ndPairs<1>(
      f, count / 2, [&](int, int32_t p) { return pairs::LoadTwo(InFloatPtr + 2 * p); },
      [&](int, int32_t p, pairs::TPair y) { pairs::StoreTwo(OutFloatPtr + 2 * p, y); });
  // The kernel has written its state back by now, so this step carries on from the sample before.
  // With 20 bytes, count is 5: two pairs cover samples 0 to 3 and this line filters sample 4.
  if (count % 2) OutFloatPtr[count - 1] = StepHalfBand2nd(*this, InFloatPtr[count - 1]);
}

THalfBand12thOrderFilter::THalfBand12thOrderFilter(double Gain) { Reset(Gain, false); }

void THalfBand12thOrderFilter::Reset(double Gain, bool ResetOnly) {
  if (!ResetOnly) fGain = Gain * 0.5;
  X1_0 = X2_0 = X3_0 = 0.0;
  for (int k = 0; k < 6; ++k) CX1[k] = CX2[k] = LX1[k] = LX2[k] = CY1[k] = CY2[k] = LY1[k] = LY2[k] = 0.0;
}

float StepHalfBand12th(THalfBand12thOrderFilter& f, float in) {
  const double x = in;
  // Section 0 of both branches reads the shared input history.
  double a = f.X2_0 + HalfBand12thCoefsA[0] * (x - f.CY2[0]);
  double b = f.X3_0 + HalfBand12thCoefsB[0] * (f.X1_0 - f.LY2[0]);
  f.CY2[0] = f.CY1[0], f.CY1[0] = a, f.LY2[0] = f.LY1[0], f.LY1[0] = b;
  for (int k = 1; k < 6; ++k) {
    const double va = f.CX2[k] + HalfBand12thCoefsA[k] * (a - f.CY2[k]);
    // The input history of section k repeats the output history of section k-1. The pair kernel
    // relies on this: it loads only the CY and LY fields and rebuilds CX and LX from them at the
    // end, so code that changes one set must keep the other equal.
    f.CX2[k] = f.CX1[k], f.CX1[k] = a, f.CY2[k] = f.CY1[k], f.CY1[k] = va;
    a = va;
    const double vb = f.LX2[k] + HalfBand12thCoefsB[k] * (b - f.LY2[k]);
    f.LX2[k] = f.LX1[k], f.LX1[k] = b, f.LY2[k] = f.LY1[k], f.LY1[k] = vb;
    b = vb;
  }
  f.X3_0 = f.X2_0, f.X2_0 = f.X1_0, f.X1_0 = x;
  return float(f.fGain * (a + b));
}

void THalfBand12thOrderFilter::FilterMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  pairs::HalfBand12thPairs(
      *this, count / 2, [&](int, int32_t p) { return pairs::LoadTwo(InFloatPtr + 2 * p); },
      [&](int, int32_t p, pairs::TPair y) { pairs::StoreTwo(OutFloatPtr + 2 * p, y); });
  if (count % 2) OutFloatPtr[count - 1] = StepHalfBand12th(*this, InFloatPtr[count - 1]);
}

TDownSampleFilter::TDownSampleFilter(double Gain) { Reset(Gain, false); }

void TDownSampleFilter::Reset(double Gain, bool ResetOnly) {
  if (!ResetOnly) fGain = Gain * 0.5;
  X0 = X1 = 0.0;
  Y0 = Y1 = Y2 = Y3 = Y4 = Y5 = Y6 = 0.0;
  save_path_0 = save_path_1 = 0.0;
  // The next sample counts as the first of a pair; a half pair still waiting is dropped.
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
      // Y1 is both the last output of the first section and the last input of the second, so it
      // may be replaced only after s3 has used the old value. The other Y fields follow the same
      // rule.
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
      // The write index never passes the read index, which is what makes filtering in place work.
      OutFloatPtr[written++] = float(fGain * (save_path_1 + save_path_0));
      Downphase = 0;
    }
  }
  // The output count depends on the phase carried in: 5 samples starting at phase 0 give 2 outputs
  // (8 bytes), and the next 5 start at phase 1 and give 3 (12 bytes).
  InputNumBytes = written * 4;
}

void FilterStereoFloatBufs(THalfBand2ndOrderFilter& Lt, THalfBand2ndOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  // Lt and Rt must be different objects, because the kernel loads both states at the start and
  // stores both at the end.
  THalfBand2ndOrderFilter* f[2] = {&Lt, &Rt};
  float* buf[2] = {LtBuf, RtBuf};
  pairs::HalfBand2ndPairs<2>(
      f, count / 2, [&](int c, int32_t p) { return pairs::LoadTwo(buf[c] + 2 * p); },
      [&](int c, int32_t p, pairs::TPair y) { pairs::StoreTwo(buf[c] + 2 * p, y); });
  if (count % 2) {
    LtBuf[count - 1] = StepHalfBand2nd(Lt, LtBuf[count - 1]);
    RtBuf[count - 1] = StepHalfBand2nd(Rt, RtBuf[count - 1]);
  }
}

// The twelfth-order filter has work enough in each channel to fill the
// pipeline; one channel after the other keeps its state in registers.
void FilterStereoFloatBufs(THalfBand12thOrderFilter& Lt, THalfBand12thOrderFilter& Rt, float* LtBuf, float* RtBuf,
                           int32_t InputNumBytes) {
  Lt.FilterMonoFloatBuf(LtBuf, LtBuf, InputNumBytes);
  Rt.FilterMonoFloatBuf(RtBuf, RtBuf, InputNumBytes);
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
  // Only the left phase is read, so both filters must be at the same point of a pair; mono calls
  // or a Reset on just one of them can break that.
  int32_t phase = Lt.Downphase, written = 0;
  const auto first = [&](TPair x) {
    const TPair s1 = x0 + c10 * (x - y1);
    x0 = x;
    const TPair s3 = y1 + c11 * (s1 - y3);
    y1 = s1;
    const TPair s5 = y3 + c12 * (s3 - y5);
    y3 = s3;
    y5 = s5;
    path1 = s5;
  };
  const auto second = [&](TPair x) {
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
  };
  // A pair cut by the last block end first, then whole pairs without a test
  // of the phase per sample, then a first sample left for the next block.
  int32_t i = 0;
  // The count test keeps an empty block from reading sample 0 and leaves the waiting half pair
  // untouched.
  if (phase == 1 && count > 0) {
    second(TPair{LtBuf[0], RtBuf[0]});
    phase = 0;
    i = 1;
  }
  for (; i + 1 < count; i += 2) {
    first(TPair{LtBuf[i], RtBuf[i]});
    second(TPair{LtBuf[i + 1], RtBuf[i + 1]});
  }
  // For example, 6 samples entered at phase 1 finish the old pair with sample 0, run pairs (1, 2)
  // and (3, 4), and leave sample 5 here: 3 outputs, phase 1 again.
  if (i < count) {
    first(TPair{LtBuf[i], RtBuf[i]});
    phase = 1;
  }
  // The loop worked on local copies, so every field goes back, path1 included: it holds the first
  // branch's result that the next block needs when a pair is cut.
  Lt.X0 = x0[0], Lt.X1 = x1[0], Rt.X0 = x0[1], Rt.X1 = x1[1];
  Lt.Y0 = y0[0], Lt.Y1 = y1[0], Lt.Y2 = y2[0], Lt.Y3 = y3[0], Lt.Y4 = y4[0], Lt.Y5 = y5[0], Lt.Y6 = y6[0];
  Rt.Y0 = y0[1], Rt.Y1 = y1[1], Rt.Y2 = y2[1], Rt.Y3 = y3[1], Rt.Y4 = y4[1], Rt.Y5 = y5[1], Rt.Y6 = y6[1];
  Lt.save_path_0 = path0[0], Lt.save_path_1 = path1[0], Rt.save_path_0 = path0[1], Rt.save_path_1 = path1[1];
  Lt.Downphase = Rt.Downphase = phase;
  InputNumBytes = written * 4;
}

}  // namespace vx
