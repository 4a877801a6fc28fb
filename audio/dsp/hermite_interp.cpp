#include "audio/dsp/hermite_interp.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

typedef double TPair __attribute__((vector_size(16)));

// One channel in a double, or the left and right channels in the two lanes
// of a pair; every operation rounds as the scalar one does.
template <int C>
struct TLanes;

template <>
struct TLanes<1> {
  using V = double;
  static V Load(const float* const* in, int64_t i) { return in[0][i]; }
  static V Splat(double v) { return v; }
  static void Store(float* const* out, int32_t i, V v) { out[0][i] = float(v); }
  static double Lane(V v, int) { return v; }
  static V Of(THermite4Interp* const* h, double THermite4Interp::*m) { return h[0]->*m; }
};

template <>
struct TLanes<2> {
  using V = TPair;
  static V Load(const float* const* in, int64_t i) { return V{in[0][i], in[1][i]}; }
  static V Splat(double v) { return V{v, v}; }
  static void Store(float* const* out, int32_t i, V v) {
    const __m128 f = _mm_cvtpd_ps(__m128d(v));  // both rounded as float(x) rounds
    _mm_store_ss(out[0] + i, f);
    _mm_store_ss(out[1] + i, _mm_shuffle_ps(f, f, 1));
  }
  static double Lane(V v, int c) { return v[c]; }
  static V Of(THermite4Interp* const* h, double THermite4Interp::*m) { return V{h[0]->*m, h[1]->*m}; }
};

// The cubic of the segment that starts at one input point: an output at
// fraction f is ((a f - b) f + c) f + p0. Every output read in the segment
// shares it, so it is worked out once per input point, a chunk at a time.
template <typename V>
struct TSegment {
  V a, b, c, p0;
};
constexpr int32_t kSegmentChunk = 256;

// The points of the stream: the three carried from the previous block, then
// the block (whose index 0 is the previous block's last sample).
template <int C>
struct TPoints {
  using L = TLanes<C>;
  typename L::V carried[3];
  const float* const* in;
  typename L::V operator[](int64_t m) const { return m < 3 ? carried[m] : L::Load(in, m - 3); }
};

// Near: every read position of the block is known to lie in [0, 2^31), so
// its integer part needs no range test. Wide (two channels, Near): two
// outputs at a time, their four lanes in one vector, while both read the
// segments held (the same arithmetic lane by lane).
template <int C, bool Near, bool Wide = false>
__attribute__((always_inline)) inline void ResampleBlock(THermite4Interp* const* h, const float* const* in,
                                                         float* const* out, double SampleInc, double& FracDbl,
                                                         int32_t& InputNumBytes) {
  using L = TLanes<C>;
  using V = typename L::V;
  const int32_t count = InputNumBytes / 4;
  if (!(SampleInc > 0.0) || !std::isfinite(SampleInc)) {
    InputNumBytes = 0;
    return;
  }
  const TPoints<C> pt{{L::Of(h, &THermite4Interp::x_m1), L::Of(h, &THermite4Interp::x_0),
                       L::Of(h, &THermite4Interp::x_1)},
                      in};
  const V half = L::Splat(0.5);
  float* o[C];  // kept out of memory: the stores cannot move them
  for (int ch = 0; ch < C; ++ch) o[ch] = out[ch];
  TSegment<V> seg[kSegmentChunk];
  int32_t base = 0, end = 0;  // the segments held: [base, end)
  double pos = std::isfinite(FracDbl) ? FracDbl : 0.0;
  int32_t written = 0, lastT = -1;
  for (;;) {
    if constexpr (Wide) {
      typedef double TQuad __attribute__((vector_size(32)));
      typedef float TFloat4 __attribute__((vector_size(16)));
      for (;;) {
        const double pos1 = pos + SampleInc;
        const int32_t k0 = int32_t(pos + SCTruncAdjust), k1 = int32_t(pos1 + SCTruncAdjust);
        // Positions never move back: k0 <= k1, and k0 (when not below 0) is
        // at least base.
        if (k1 >= count || k1 >= end || k0 < 0) break;
        const TSegment<V>& s0 = seg[k0 - base];
        const TSegment<V>& s1 = seg[k1 - base];
        const double f0 = pos - k0, f1 = pos1 - k1;
        const TQuad f{f0, f0, f1, f1};
        const TQuad a = __builtin_shufflevector(s0.a, s1.a, 0, 1, 2, 3);
        const TQuad b = __builtin_shufflevector(s0.b, s1.b, 0, 1, 2, 3);
        const TQuad c = __builtin_shufflevector(s0.c, s1.c, 0, 1, 2, 3);
        const TQuad p0 = __builtin_shufflevector(s0.p0, s1.p0, 0, 1, 2, 3);
        const TFloat4 y = __builtin_convertvector(((a * f - b) * f + c) * f + p0, TFloat4);
        // {left0, left1, right0, right1}
        const TFloat4 lr = __builtin_shufflevector(y, y, 0, 2, 1, 3);
        std::memcpy(o[0] + written, &lr, 8);
        std::memcpy(o[1] + written, reinterpret_cast<const char*>(&lr) + 8, 8);
        written += 2;
        lastT = k1;
        pos = pos1 + SampleInc;
      }
    }
    // The read position keeps its full range (blocks of 32,768 samples and more
    // occur after up-sampling); truncated by the rule of SCTruncToInteger.
    const int32_t k = Near || (pos >= 0.0 && pos < 2147483647.0) ? int32_t(pos + SCTruncAdjust) : SCTruncToInteger(pos);
    if (k >= count) break;
    const int32_t t = k > 0 ? k : 0;  // the points never move back
    if (t >= end) {
      base = t;
      end = count - t < kSegmentChunk ? count : t + kSegmentChunk;
      // The points roll along: one new point per segment, read straight
      // from the block (point s + 3 is the block's sample s).
      V pm1 = pt[base], p0 = pt[int64_t(base) + 1], p1 = pt[int64_t(base) + 2];
      for (int32_t s = base; s < end; ++s) {
        const V p2 = L::Load(in, s);
        const V c = (p1 - pm1) * half;
        const V v = p0 - p1;
        const V w = c + v;
        const V a = w + v + (p2 - p0) * half;
        seg[s - base] = TSegment<V>{a, w + a, c, p0};
        pm1 = p0, p0 = p1, p1 = p2;
      }
    }
    const TSegment<V>& s = seg[t - base];
    const V f = L::Splat(pos - k);
    L::Store(o, written++, ((s.a * f - s.b) * f + s.c) * f + s.p0);
    lastT = t;
    pos += SampleInc;
  }
  if (lastT >= 0) {
    const V pm1 = pt[lastT], p0 = pt[lastT + 1], p1 = pt[lastT + 2], p2 = pt[lastT + 3];
    const V c = (p1 - pm1) * half;
    const V v = p0 - p1;
    const V w = c + v;
    const V a = w + v + (p2 - p0) * half;
    const V b = w + a;
    for (int ch = 0; ch < C; ++ch) {
      h[ch]->c = L::Lane(c, ch), h[ch]->v = L::Lane(v, ch), h[ch]->w = L::Lane(w, ch);
      h[ch]->a = L::Lane(a, ch), h[ch]->b_neg = L::Lane(b, ch);
    }
  }
  const int32_t trunc = written > 0 ? SCTruncToInteger(pos - SampleInc) : h[0]->TmpTrunc;
  const V xm1 = pt[count], x0 = pt[int64_t(count) + 1], x1 = pt[int64_t(count) + 2], x2 = pt[int64_t(count) + 3];
  for (int ch = 0; ch < C; ++ch) {
    h[ch]->x_m1 = L::Lane(xm1, ch), h[ch]->x_0 = L::Lane(x0, ch), h[ch]->x_1 = L::Lane(x1, ch);
    h[ch]->x_2 = L::Lane(x2, ch);
    h[ch]->TmpTrunc = trunc;
    h[ch]->frac_pos = pos - count;
  }
  FracDbl = pos - count;
  InputNumBytes = written * 4;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VX_WIDE_HERMITE 1
__attribute__((target("avx2"))) void ResampleStereoWide(THermite4Interp* const* h, const float* const* in,
                                                        float* const* out, double SampleInc, double& FracDbl,
                                                        int32_t& InputNumBytes) {
  ResampleBlock<2, true, true>(h, in, out, SampleInc, FracDbl, InputNumBytes);
}
#endif

template <int C>
void Resample(THermite4Interp* const* h, const float* const* in, float* const* out, double SampleInc, double& FracDbl,
              int32_t& InputNumBytes) {
  // Positions start at FracDbl and rise by SampleInc until one reaches the
  // block's end: with both small they all stay far below 2^31.
  const double start = std::isfinite(FracDbl) ? FracDbl : 0.0;
  const bool near = start >= 0.0 && start < 1073741824.0 && SampleInc < 1048576.0 && InputNumBytes / 4 < 1073741824;
#ifdef VX_WIDE_HERMITE
  if constexpr (C == 2)
    if (near && WideVectorKernels()) {
      ResampleStereoWide(h, in, out, SampleInc, FracDbl, InputNumBytes);
      return;
    }
#endif
  if (near)
    ResampleBlock<C, true>(h, in, out, SampleInc, FracDbl, InputNumBytes);
  else
    ResampleBlock<C, false>(h, in, out, SampleInc, FracDbl, InputNumBytes);
}

}  // namespace

THermite4Interp::THermite4Interp() { Reset(); }

void THermite4Interp::Reset() { x_m1 = x_0 = x_1 = x_2 = 0.0; }

void THermite4Interp::ResampleMonoFloatBuf(const float* InBuf, float* OutBuf, double SampleInc, double& FracDbl,
                                           int32_t& InputNumBytes) {
  THermite4Interp* h[1] = {this};
  const float* in[1] = {InBuf};
  float* out[1] = {OutBuf};
  Resample<1>(h, in, out, SampleInc, FracDbl, InputNumBytes);
}

void THermite4Interp::ResampleStereoFloatBufs(THermite4Interp& Lt, THermite4Interp& Rt, const float* LtIn,
                                               const float* RtIn, float* LtOut, float* RtOut, double SampleInc,
                                               double& FracDbl, int32_t& InputNumBytes) {
  THermite4Interp* h[2] = {&Lt, &Rt};
  const float* in[2] = {LtIn, RtIn};
  float* out[2] = {LtOut, RtOut};
  Resample<2>(h, in, out, SampleInc, FracDbl, InputNumBytes);
}

}  // namespace vx
