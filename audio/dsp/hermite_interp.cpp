#include "audio/dsp/hermite_interp.h"

#include <cmath>

#include "audio/dsp/sample_conversion.h"

namespace vx {

THermite4Interp::THermite4Interp() { Reset(); }

void THermite4Interp::Reset() { x_m1 = x_0 = x_1 = x_2 = 0.0; }

void THermite4Interp::ResampleMonoFloatBuf(const float* InBuf, float* OutBuf, double SampleInc, double& FracDbl,
                                           int32_t& InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  if (!(SampleInc > 0.0) || !std::isfinite(SampleInc)) {
    InputNumBytes = 0;
    return;
  }
  double pm1 = x_m1, p0 = x_0, p1 = x_1, p2 = InBuf[0];
  int32_t taken = 0;  // index in InBuf of p2
  double pos = std::isfinite(FracDbl) ? FracDbl : 0.0;
  int32_t written = 0, k = TmpTrunc;
  double tc = c, tv = v, tw = w, ta = a, tb = b_neg;
  for (;;) {
    // The read position keeps its full range (blocks of 32,768 samples and more
    // occur after up-sampling); truncated by the rule of SCTruncToInteger.
    k = pos >= 0.0 && pos < 2147483647.0 ? int32_t(pos + SCTruncAdjust) : SCTruncToInteger(pos);
    if (k >= count) break;
    while (taken < k) {
      pm1 = p0, p0 = p1, p1 = p2;
      p2 = InBuf[++taken];
    }
    const double f = pos - k;
    tc = (p1 - pm1) * 0.5;
    tv = p0 - p1;
    tw = tc + tv;
    ta = tw + tv + (p2 - p0) * 0.5;
    tb = tw + ta;
    OutBuf[written++] = float(((ta * f - tb) * f + tc) * f + p0);
    pos += SampleInc;
  }
  c = tc, v = tv, w = tw, a = ta, b_neg = tb;
  TmpTrunc = written > 0 ? SCTruncToInteger(pos - SampleInc) : TmpTrunc;
  while (taken < count) {
    pm1 = p0, p0 = p1, p1 = p2;
    p2 = InBuf[++taken];
  }
  x_m1 = pm1, x_0 = p0, x_1 = p1, x_2 = p2;
  frac_pos = pos - count;
  FracDbl = frac_pos;
  InputNumBytes = written * 4;
}

void THermite4Interp::ResampleStereoFloatBufs(THermite4Interp& Lt, THermite4Interp& Rt, const float* LtIn,
                                               const float* RtIn, float* LtOut, float* RtOut, double SampleInc,
                                               double& FracDbl, int32_t& InputNumBytes) {
  typedef double TPair __attribute__((vector_size(16)));
  const int32_t count = InputNumBytes / 4;
  if (!(SampleInc > 0.0) || !std::isfinite(SampleInc)) {
    InputNumBytes = 0;
    return;
  }
  const TPair half{0.5, 0.5};
  TPair pm1{Lt.x_m1, Rt.x_m1}, p0{Lt.x_0, Rt.x_0}, p1{Lt.x_1, Rt.x_1}, p2{LtIn[0], RtIn[0]};
  int32_t taken = 0;
  double pos = std::isfinite(FracDbl) ? FracDbl : 0.0;
  int32_t written = 0, k = Lt.TmpTrunc;
  TPair tc{Lt.c, Rt.c}, tv{Lt.v, Rt.v}, tw{Lt.w, Rt.w}, ta{Lt.a, Rt.a}, tb{Lt.b_neg, Rt.b_neg};
  for (;;) {
    k = pos >= 0.0 && pos < 2147483647.0 ? int32_t(pos + SCTruncAdjust) : SCTruncToInteger(pos);
    if (k >= count) break;
    while (taken < k) {
      pm1 = p0, p0 = p1, p1 = p2;
      ++taken;
      p2 = TPair{LtIn[taken], RtIn[taken]};
    }
    const double fs = pos - k;
    const TPair f{fs, fs};
    tc = (p1 - pm1) * half;
    tv = p0 - p1;
    tw = tc + tv;
    ta = tw + tv + (p2 - p0) * half;
    tb = tw + ta;
    const TPair out = ((ta * f - tb) * f + tc) * f + p0;
    LtOut[written] = float(out[0]);
    RtOut[written] = float(out[1]);
    ++written;
    pos += SampleInc;
  }
  Lt.c = tc[0], Lt.v = tv[0], Lt.w = tw[0], Lt.a = ta[0], Lt.b_neg = tb[0];
  Rt.c = tc[1], Rt.v = tv[1], Rt.w = tw[1], Rt.a = ta[1], Rt.b_neg = tb[1];
  Lt.TmpTrunc = Rt.TmpTrunc = written > 0 ? SCTruncToInteger(pos - SampleInc) : Lt.TmpTrunc;
  while (taken < count) {
    pm1 = p0, p0 = p1, p1 = p2;
    ++taken;
    p2 = TPair{LtIn[taken], RtIn[taken]};
  }
  Lt.x_m1 = pm1[0], Lt.x_0 = p0[0], Lt.x_1 = p1[0], Lt.x_2 = p2[0];
  Rt.x_m1 = pm1[1], Rt.x_0 = p0[1], Rt.x_1 = p1[1], Rt.x_2 = p2[1];
  Lt.frac_pos = Rt.frac_pos = pos - count;
  FracDbl = pos - count;
  InputNumBytes = written * 4;
}

}  // namespace vx
