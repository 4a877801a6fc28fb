/*
 * Doubles or halves the sample rate of float blocks in place, with one TReSampleMono2X stage per
 * channel keeping the state between blocks. Reset picks the filters from quality, order and
 * direction, and the process calls then choose their path by which filter pointers are set. Going
 * up, a block is zero-stuffed, given a tiny offset, interpolated by a half-sample all-pass and
 * filtered; going down, it gets the offset, is filtered and halved. Stereo calls share passes
 * between channels whose stages are alike, on AVX2 kernels where possible, and otherwise make two
 * mono calls. Lengths are in bytes.
 */
#include "audio/dsp/resample_2x.h"

#include <algorithm>
#include <cstring>

#include "audio/dsp/half_band_pairs.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include "audio/dsp/sample_conversion.h"

namespace vx {

// Works from the end down, so OutFloatPtr may be InFloatPtr as long as the buffer holds twice the
// input. Sample k lands at index 2k + 1 with a zero before it, and InputNumBytes comes back
// doubled. With 6 samples the scalar loop moves samples 5 and 4 to indices 11 and 9, then one
// vector step spreads samples 0 to 3 over indices 0 to 7.
void ZeroStuffMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes) {
  typedef float TFloat4 __attribute__((vector_size(16)));
  const int32_t count = InputNumBytes / 4;
  int32_t k = count;
  for (; k % 4; --k) {
    const float s = InFloatPtr[k - 1];
    OutFloatPtr[2 * k - 1] = s;
    OutFloatPtr[2 * k - 2] = 0.0f;
  }
  // Four at a time, each read before anything is written over it.
  const TFloat4 zero{};
  // Writes start at 2k, never below k, so the samples still to be read stay intact. With fewer
  // than 4 samples the scalar loop has left k at 0 and this loop does not run.
  for (k -= 4; k >= 0; k -= 4) {
    TFloat4 s;
    std::memcpy(&s, InFloatPtr + k, sizeof s);
    // Indices 0 to 3 pick from zero and 4 to 7 from s: lo is 0, s0, 0, s1 and hi is 0, s2, 0, s3.
    const TFloat4 lo = __builtin_shufflevector(zero, s, 0, 4, 1, 5), hi = __builtin_shufflevector(zero, s, 2, 6, 3, 7);
    std::memcpy(OutFloatPtr + 2 * k, &lo, sizeof lo);
    std::memcpy(OutFloatPtr + 2 * k + 4, &hi, sizeof hi);
  }
  InputNumBytes = count * 8;
}

// y(k) = s(k-1) + (1/3)(s(k) - y(k-1)) is s delayed by half a sample: it lands
// between s(k-1) and s(k).
void FracDelayInterpolateMonoFloatBuf(float* Buf, double& LastAPIn, double& LastAPOut, double& LastValForAvg,
                                      bool Average, int32_t& InputNumBytes) {
  // The length is the doubled one, 8 bytes to a zero-stuffed pair. Only the odd slot is read as
  // input; whatever the even slot holds is replaced.
  const int32_t pairs = InputNumBytes / 8;
  double in1 = LastAPIn, out1 = LastAPOut, prev = LastValForAvg;
  for (int32_t k = 0; k < pairs; ++k) {
    const double s = Buf[2 * k + 1];
    // From a cleared state, a first s of 1 gives y = 1/3; a second 1 gives 1 + (1 - 1/3) / 3 =
    // 1.222, and the error then shrinks by a factor of -1/3 a step.
    const double y = in1 + HalfSampleDelayMul * (s - out1);
    in1 = s, out1 = y;
    // Averaging takes the means of neighbours in the run prev, y, s. From a cleared state with s =
    // 1 the pair becomes 1/6 and 2/3. Without averaging the odd slot keeps s untouched.
    if (Average) {
      Buf[2 * k] = float(0.5 * (prev + y));
      Buf[2 * k + 1] = float(0.5 * (y + s));
    } else {
      Buf[2 * k] = float(y);
    }
    prev = s;
  }
  LastAPIn = in1, LastAPOut = out1, LastValForAvg = prev;
}

// Turns each pair into its mean, or into its second sample when Average is false. HeldSample and
// Phase carry an unpaired last sample into the next block: 5 samples from phase 0 give 2 outputs
// and hold the fifth, and the next 5 give 3. Since written never passes i, the output may
// overwrite the input.
void Decimate2XMonoFloatBuf(const float* InFloatPtr, float* OutFloatPtr, double& HeldSample, int32_t& Phase,
                            bool Average, int32_t& InputNumBytes) {
  const int32_t count = InputNumBytes / 4;
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double x = InFloatPtr[i];
    if (Phase == 0) {
      HeldSample = x;
      Phase = 1;
    } else {
      OutFloatPtr[written++] = Average ? float(0.5 * (HeldSample + x)) : float(x);
      Phase = 0;
    }
  }
  InputNumBytes = written * 4;
}

namespace {

// Runs add on each channel from the same point of the offset pattern; the
// pattern ends where one channel's pass leaves it.
template <typename Fn>
void EachChannelFromOneDCPoint(Fn&& add) {
  // The offset generator's state is global and moves on as it is used. Without putting it back
  // before the second channel, left and right would get different offsets, and identical channels
  // would no longer stay identical.
  const double dc = TINY_DC_DBL;
  const uint32_t mask = TINY_PATTERN_MASK;
  add(0);
  TINY_DC_DBL = dc;
  TINY_PATTERN_MASK = mask;
  add(1);
}

// The mono recurrence with left in lane 0 and right in lane 1, so both channels advance in one
// step. The length is the doubled one, as zero-stuffing leaves it, and is not changed.
void FracDelayInterpolateStereoFloatBufs(float* Lt, float* Rt, TReSampleMono2X& L, TReSampleMono2X& R, bool Average,
                                         int32_t InputNumBytes) {
  typedef double TPair __attribute__((vector_size(16)));
  const int32_t pairs = InputNumBytes / 8;
  const TPair mul{HalfSampleDelayMul, HalfSampleDelayMul}, half{0.5, 0.5};
  TPair in1{L.LastAPIn, R.LastAPIn}, out1{L.LastAPOut, R.LastAPOut}, prev{L.LastValForAvg, R.LastValForAvg};
  for (int32_t k = 0; k < pairs; ++k) {
    const TPair s{Lt[2 * k + 1], Rt[2 * k + 1]};
    const TPair y = in1 + mul * (s - out1);
    in1 = s, out1 = y;
    if (Average) {
      const TPair even = half * (prev + y), odd = half * (y + s);
      Lt[2 * k] = float(even[0]), Rt[2 * k] = float(even[1]);
      Lt[2 * k + 1] = float(odd[0]), Rt[2 * k + 1] = float(odd[1]);
    } else {
      Lt[2 * k] = float(y[0]), Rt[2 * k] = float(y[1]);
    }
    prev = s;
  }
  L.LastAPIn = in1[0], L.LastAPOut = out1[0], L.LastValForAvg = prev[0];
  R.LastAPIn = in1[1], R.LastAPOut = out1[1], R.LastValForAvg = prev[1];
}

// The half-sample all-pass of a zero-stuffed pair k fed straight into the
// half-band filter, pair by pair, as FracDelayInterpolateMonoFloatBuf and
// the filter's block call give in two passes (the filter sees the
// interpolated samples rounded to float, as it would read them back).
template <int C, bool Average>
struct TFracDelayFeed {
  float* const* bufs;
  double in1[C], out1[C], prev[C];
  TFracDelayFeed(TReSampleMono2X* const* st, float* const* b) : bufs(b) {
    for (int c = 0; c < C; ++c) in1[c] = st[c]->LastAPIn, out1[c] = st[c]->LastAPOut, prev[c] = st[c]->LastValForAvg;
  }
  // Each call advances channel c's state, so the pairs must be asked for once each, in rising k.
  // Only the odd slot of pair k is read, which lets the caller store the filtered pair over it
  // afterwards.
  pairs::TPair operator()(int c, int32_t k) {
    const double s = bufs[c][2 * k + 1];
    const double y = in1[c] + HalfSampleDelayMul * (s - out1[c]);
    in1[c] = s, out1[c] = y;
    // Built as two pairs, the averaged case is (prev + y) / 2 and (y + s) / 2, the same two values
    // the block version writes.
    const pairs::TPair v = Average ? pairs::Splat(0.5) * (pairs::TPair{prev[c], y} + pairs::TPair{y, s})
                                   : pairs::TPair{y, s};
    prev[c] = s;
    return pairs::RoundToFloats(v);
  }
  // During the pass the state lives in this object only. Leaving this call out would start the
  // next block from the state before this one, with a jump at the boundary.
  void Save(TReSampleMono2X* const* st) const {
    for (int c = 0; c < C; ++c) st[c]->LastAPIn = in1[c], st[c]->LastAPOut = out1[c], st[c]->LastValForAvg = prev[c];
  }
};

// Kernels with both channels of a stereo block in one vector of four doubles
// (left pair, right pair): the very arithmetic of the two-lane kernels, lane
// by lane (no fused multiply-add), in half the instructions, where
// WideVectorKernels(). Only functions compiled for AVX2 pass these vectors.
bool WideKernels() { return WideVectorKernels(); }

#if defined(__x86_64__) && defined(__GNUC__)
// Says only that the wide kernels are compiled in. Callers must still ask WideKernels() at run
// time, because the processor may lack AVX2.
#define VX_WIDE_KERNELS 1
typedef double TQuad4 __attribute__((vector_size(32)));
typedef float TFloat4x __attribute__((vector_size(16)));

// Four doubles to floats and back, one instruction each way (as float(x)
// and double(f) round, lane by lane).
__attribute__((target("avx2"), always_inline)) inline TFloat4x ToFloats4(TQuad4 d) {
  return TFloat4x(_mm256_cvtpd_ps(__m256d(d)));
}
__attribute__((target("avx2"), always_inline)) inline TQuad4 ToDoubles4(TFloat4x f) {
  return TQuad4(_mm256_cvtps_pd(__m128(f)));
}
__attribute__((target("avx2"), always_inline)) inline TQuad4 RoundToFloats4(TQuad4 d) {
  return ToDoubles4(ToFloats4(d));
}

// The first up stage of quality 4 on a stereo block: the half-sample
// all-pass of TFracDelayFeed (without averaging) feeding HalfBand12thPairs.
__attribute__((target("avx2"))) void InterpolateAndFilter12thWide(TReSampleMono2X* const* st, float* const* bufs,
                                                                  int32_t pairCount) {
  typedef TQuad4 TQuad;
  typedef TFloat4x TFloat4;
  THalfBand12thOrderFilter& fl = *st[0]->HalfBand12thOrderFilt;
  THalfBand12thOrderFilter& fr = *st[1]->HalfBand12thOrderFilt;
  float* const lt = bufs[0];
  float* const rt = bufs[1];
  pairs::TPair in1{st[0]->LastAPIn, st[1]->LastAPIn}, out1{st[0]->LastAPOut, st[1]->LastAPOut};
  pairs::TPair prev{st[0]->LastValForAvg, st[1]->LastValForAvg};
  const pairs::TPair mul = pairs::Splat(HalfSampleDelayMul);
  TQuad ca[6], cb[6], sa[6], sb[6];
  for (int k = 0; k < 6; ++k) {
    ca[k] = TQuad{HalfBand12thCoefsA[k], HalfBand12thCoefsA[k], HalfBand12thCoefsA[k], HalfBand12thCoefsA[k]};
    cb[k] = TQuad{HalfBand12thCoefsB[k], HalfBand12thCoefsB[k], HalfBand12thCoefsB[k], HalfBand12thCoefsB[k]};
    // Each vector holds a section's outputs at n-2 and n-1, left channel first, then right. A
    // section reaches back exactly two samples, so both samples of a new pair depend on the
    // previous pair and not on each other, and can be computed together.
    sa[k] = TQuad{fl.CY2[k], fl.CY1[k], fr.CY2[k], fr.CY1[k]};
    sb[k] = TQuad{fl.LY2[k], fl.LY1[k], fr.LY2[k], fr.LY1[k]};
  }
  // xd is the last input pair. bd is the pair one sample earlier, the input history of the second
  // branch, which runs on the signal delayed by one sample.
  TQuad xd{fl.X2_0, fl.X1_0, fr.X2_0, fr.X1_0}, bd{fl.X3_0, fl.X2_0, fr.X3_0, fr.X2_0};
  const TQuad g{fl.fGain, fl.fGain, fr.fGain, fr.fGain};
  for (int32_t p = 0; p < pairCount; ++p) {
    const pairs::TPair sv{lt[2 * p + 1], rt[2 * p + 1]};
    const pairs::TPair y = in1 + mul * (sv - out1);
    in1 = sv, out1 = y, prev = sv;
    // Puts each channel's y before its s, since y lies between the previous sample and s in time.
    const TQuad x = RoundToFloats4(__builtin_shufflevector(y, sv, 0, 2, 1, 3));
    // Delays the input by one sample: the last value of the old pair, then the first of the new
    // one, for each channel.
    const TQuad bx = __builtin_shufflevector(xd, x, 1, 4, 3, 6);
    TQuad a = x, ad = xd, b = bx, bdd = bd;
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
      // Each section computes y(n) = x(n-2) + c (x(n) - y(n-2)). Its old output pair is also the
      // next section's x(n-2), so ad must take sa[k] before ya replaces it. This is why no
      // separate input history is loaded for the later sections.
      const TQuad ya = ad + ca[k] * (a - sa[k]);
      ad = sa[k], sa[k] = ya, a = ya;
      const TQuad yb = bdd + cb[k] * (b - sb[k]);
      bdd = sb[k], sb[k] = yb, b = yb;
    }
    xd = x, bd = bx;
    const TFloat4 out = ToFloats4(g * (a + b));
    // The low 8 bytes are the left pair and the high 8 the right. Both go over the pair just read,
    // so no later input is lost.
    std::memcpy(lt + 2 * p, &out, 8);
    std::memcpy(rt + 2 * p, reinterpret_cast<const char*>(&out) + 8, 8);
  }
  THalfBand12thOrderFilter* f[2] = {&fl, &fr};
  for (int c = 0; c < 2; ++c) {
    f[c]->X1_0 = xd[2 * c + 1], f[c]->X2_0 = xd[2 * c], f[c]->X3_0 = bd[2 * c];
    for (int k = 0; k < 6; ++k) {
      f[c]->CY1[k] = sa[k][2 * c + 1], f[c]->CY2[k] = sa[k][2 * c];
      f[c]->LY1[k] = sb[k][2 * c + 1], f[c]->LY2[k] = sb[k][2 * c];
      // A later section's input is the output of the one before, so its input history is copied
      // from there. This keeps the filter object's fields consistent for code that steps it in
      // another way.
      if (k > 0) {
        f[c]->CX1[k] = f[c]->CY1[k - 1], f[c]->CX2[k] = f[c]->CY2[k - 1];
        f[c]->LX1[k] = f[c]->LY1[k - 1], f[c]->LX2[k] = f[c]->LY2[k - 1];
      }
    }
    st[c]->LastAPIn = in1[c], st[c]->LastAPOut = out1[c], st[c]->LastValForAvg = prev[c];
  }
}

// HalfBand2ndPairs<2> with the two channels' pairs side by side.
template <typename In, typename Out>
__attribute__((target("avx2"))) void HalfBand2ndPairsWide(THalfBand2ndOrderFilter* const* f, int32_t pairCount,
                                                          In&& in, Out&& out) {
  // One all-pass section per branch, working on pairs as the 12th-order kernel does. in and out
  // pass only two-lane pairs, so callers not compiled for AVX2 can supply them; the four-lane
  // vectors stay inside this function. Both channels of pair p are read before either is written.
  typedef TQuad4 TQuad;
  const TQuad ca{HalfBand2ndCoefA, HalfBand2ndCoefA, HalfBand2ndCoefA, HalfBand2ndCoefA};
  const TQuad cb{HalfBand2ndCoefB, HalfBand2ndCoefB, HalfBand2ndCoefB, HalfBand2ndCoefB};
  const THalfBand2ndOrderFilter &l = *f[0], &r = *f[1];
  TQuad xd{l.X2, l.X1, r.X2, r.X1};  // x(n-2), x(n-1) of each channel
  TQuad bd{l.X3, l.X2, r.X3, r.X2};  // x(n-3), x(n-2)
  TQuad sa{l.CY2, l.CY1, r.CY2, r.CY1}, sb{l.LY2, l.LY1, r.LY2, r.LY1};
  const TQuad g{l.fGain, l.fGain, r.fGain, r.fGain};
  for (int32_t p = 0; p < pairCount; ++p) {
    const pairs::TPair xl = in(0, p), xr = in(1, p);
    const TQuad x = __builtin_shufflevector(xl, xr, 0, 1, 2, 3);
    const TQuad bx = __builtin_shufflevector(xd, x, 1, 4, 3, 6);
    const TQuad a = xd + ca * (x - sa);
    const TQuad b = bd + cb * (bx - sb);
    xd = x, bd = bx, sa = a, sb = b;
    const TQuad y = g * (a + b);
    out(0, p, pairs::TPair(__builtin_shufflevector(y, y, 0, 1)));
    out(1, p, pairs::TPair(__builtin_shufflevector(y, y, 2, 3)));
  }
  for (int c = 0; c < 2; ++c) {
    f[c]->X1 = xd[2 * c + 1], f[c]->X2 = xd[2 * c], f[c]->X3 = bd[2 * c];
    f[c]->CY1 = sa[2 * c + 1], f[c]->CY2 = sa[2 * c], f[c]->LY1 = sb[2 * c + 1], f[c]->LY2 = sb[2 * c];
  }
}

// An up stage of the second-order kind on a stereo block: the all-pass of
// TFracDelayFeed (both channels in the lanes of one pair) feeding the filter.
template <bool Average>
__attribute__((target("avx2"))) void InterpolateAndFilter2ndWide(TReSampleMono2X* const* st, float* const* bufs,
                                                                 int32_t pairCount) {
  typedef TQuad4 TQuad;
  typedef TFloat4x TFloat4;
  float* const lt = bufs[0];
  float* const rt = bufs[1];
  pairs::TPair in1{st[0]->LastAPIn, st[1]->LastAPIn}, out1{st[0]->LastAPOut, st[1]->LastAPOut};
  pairs::TPair prev{st[0]->LastValForAvg, st[1]->LastValForAvg};
  const pairs::TPair mul = pairs::Splat(HalfSampleDelayMul);
  const TQuad half{0.5, 0.5, 0.5, 0.5};
  const TQuad ca{HalfBand2ndCoefA, HalfBand2ndCoefA, HalfBand2ndCoefA, HalfBand2ndCoefA};
  const TQuad cb{HalfBand2ndCoefB, HalfBand2ndCoefB, HalfBand2ndCoefB, HalfBand2ndCoefB};
  THalfBand2ndOrderFilter* f[2] = {st[0]->HalfBand2ndOrderFilt.get(), st[1]->HalfBand2ndOrderFilt.get()};
  const THalfBand2ndOrderFilter &l = *f[0], &r = *f[1];
  TQuad xd{l.X2, l.X1, r.X2, r.X1}, bd{l.X3, l.X2, r.X3, r.X2};
  TQuad sa{l.CY2, l.CY1, r.CY2, r.CY1}, sb{l.LY2, l.LY1, r.LY2, r.LY1};
  const TQuad g{l.fGain, l.fGain, r.fGain, r.fGain};
  for (int32_t p = 0; p < pairCount; ++p) {
    const pairs::TPair sv{lt[2 * p + 1], rt[2 * p + 1]};
    const pairs::TPair y = in1 + mul * (sv - out1);
    in1 = sv, out1 = y;
    TQuad v = __builtin_shufflevector(y, sv, 0, 2, 1, 3);  // y, s of each channel
    // Adds prev, y to y, s lane by lane and halves, giving (prev + y) / 2 and (y + s) / 2. prev
    // has to keep the previous sample until this is done, so it is updated only afterwards.
    if (Average) v = half * (__builtin_shufflevector(prev, y, 0, 2, 1, 3) + v);
    prev = sv;
    const TQuad x = RoundToFloats4(v);
    const TQuad bx = __builtin_shufflevector(xd, x, 1, 4, 3, 6);
    const TQuad a = xd + ca * (x - sa);
    const TQuad b = bd + cb * (bx - sb);
    xd = x, bd = bx, sa = a, sb = b;
    const TFloat4 out = ToFloats4(g * (a + b));
    std::memcpy(lt + 2 * p, &out, 8);
    std::memcpy(rt + 2 * p, reinterpret_cast<const char*>(&out) + 8, 8);
  }
  for (int c = 0; c < 2; ++c) {
    f[c]->X1 = xd[2 * c + 1], f[c]->X2 = xd[2 * c], f[c]->X3 = bd[2 * c];
    f[c]->CY1 = sa[2 * c + 1], f[c]->CY2 = sa[2 * c], f[c]->LY1 = sb[2 * c + 1], f[c]->LY2 = sb[2 * c];
    st[c]->LastAPIn = in1[c], st[c]->LastAPOut = out1[c], st[c]->LastValForAvg = prev[c];
  }
}

#endif

// The second-order filter's pair kernel, wide where it can be.
template <int C, typename In, typename Out>
void HalfBand2ndPairsBest(THalfBand2ndOrderFilter* const* f, int32_t pairCount, In&& in, Out&& out) {
#ifdef VX_WIDE_KERNELS
  // Only stereo has two channels to fill four lanes. The compile-time test also keeps the wide
  // kernel, which reads f[1], from being built for a single channel.
  if constexpr (C == 2)
    if (WideKernels()) {
      HalfBand2ndPairsWide(f, pairCount, in, out);
      return;
    }
#endif
  pairs::HalfBand2ndPairs<C>(f, pairCount, in, out);
}

// Up stage of the half-band kinds after zero-stuffing and the offset: the
// all-pass interpolation and the filter in one pass. Bytes is the doubled length.
template <int C, bool Average>
void InterpolateAndFilter(TReSampleMono2X* const* st, float* const* bufs, int32_t Bytes) {
  const int32_t pairCount = Bytes / 8;
  const auto store = [bufs](int c, int32_t p, pairs::TPair y) { pairs::StoreTwo(bufs[c] + 2 * p, y); };
  // The first stage's filters decide for all C channels, so the caller must make sure that the
  // stages hold the same kind.
  if (st[0]->HalfBand12thOrderFilt) {
#ifdef VX_WIDE_KERNELS
    if constexpr (C == 2 && !Average)
      if (WideKernels()) {
        InterpolateAndFilter12thWide(st, bufs, pairCount);
        return;
      }
#endif
    // The 12th-order pair kernel takes one filter, so the channels run one after the other. Each
    // feed sees its channel as number 0, and the store lambda therefore ignores the index it is
    // given and uses c.
    for (int c = 0; c < C; ++c) {
      TFracDelayFeed<1, Average> feed(st + c, bufs + c);
      pairs::HalfBand12thPairs(*st[c]->HalfBand12thOrderFilt, pairCount, feed,
                               [&](int, int32_t p, pairs::TPair y) { store(c, p, y); });
      feed.Save(st + c);
    }
    return;
  }
#ifdef VX_WIDE_KERNELS
  if constexpr (C == 2)
    if (WideKernels()) {
      InterpolateAndFilter2ndWide<Average>(st, bufs, pairCount);
      return;
    }
#endif
  TFracDelayFeed<C, Average> feed(st, bufs);
  THalfBand2ndOrderFilter* f[C];
  for (int c = 0; c < C; ++c) f[c] = st[c]->HalfBand2ndOrderFilt.get();
  // feed is passed by reference. A copy would advance in its place, and the Save below would write
  // back the old state.
  HalfBand2ndPairsBest<C>(f, pairCount, feed, store);
  feed.Save(st);
}

// Turns the run-time flag into a template argument, so that the choice is made once per block and
// not for each pair.
template <int C>
void InterpolateAndFilter(TReSampleMono2X* const* st, float* const* bufs, bool average, int32_t Bytes) {
  if (average)
    InterpolateAndFilter<C, true>(st, bufs, Bytes);
  else
    InterpolateAndFilter<C, false>(st, bufs, Bytes);
}

// Down stage of the second-order kind after the offset: the filter and the
// halving (each output the mean of a pair) in one pass, with the sample held
// over a block end. The channels share their phase.
template <int C>
void FilterAndHalve(TReSampleMono2X* const* st, float* const* bufs, int32_t& Bytes) {
  // Example with 5 samples and DownPhase 0: two pairs give two outputs, the fifth sample is
  // filtered and held, and Bytes becomes 8. The next 5 samples start at phase 1: the first
  // completes the held pair, two more pairs follow, and Bytes becomes 12. Ten samples have then
  // given five.
  const int32_t count = Bytes / 4;
  int32_t i = 0, written = 0;
  // LastValForAvg holds the already filtered first half of a pair from the block before. It must
  // be completed before the pair loop, because the filter has to see the samples in order.
  if (count > 0 && st[0]->DownPhase == 1) {
    for (int c = 0; c < C; ++c) {
      const double x = StepHalfBand2nd(*st[c]->HalfBand2ndOrderFilt, bufs[c][0]);
      bufs[c][0] = float(0.5 * (st[c]->LastValForAvg + x));
      st[c]->DownPhase = 0;
    }
    i = written = 1;
  }
  const int32_t pairCount = (count - i) / 2;
  THalfBand2ndOrderFilter* f[C];
  for (int c = 0; c < C; ++c) f[c] = st[c]->HalfBand2ndOrderFilt.get();
  HalfBand2ndPairsBest<C>(
      f, pairCount, [&](int c, int32_t p) { return pairs::LoadTwo(bufs[c] + i + 2 * p); },
      [&](int c, int32_t p, pairs::TPair y) {
        const pairs::TPair r = pairs::RoundToFloats(y);
        // The output index written + p never passes the input index i + 2p, so halving in place
        // overwrites only samples already loaded.
        bufs[c][written + p] = float(0.5 * (r[0] + r[1]));
      });
  i += 2 * pairCount;
  written += pairCount;
  if (i < count) {
    for (int c = 0; c < C; ++c) {
      st[c]->LastValForAvg = StepHalfBand2nd(*st[c]->HalfBand2ndOrderFilt, bufs[c][i]);
      st[c]->DownPhase = 1;
    }
  }
  Bytes = written * 4;
}

}  // namespace

TReSampleMono2X::TReSampleMono2X(int32_t NewSRCQuality, int32_t ResampleOrder, int32_t ResampleDirection,
                                 double FilterScale) {
  Reset(NewSRCQuality, ResampleOrder, ResampleDirection, FilterScale, false);
}

namespace {

std::unique_ptr<TRBJFilt> MakeBiquad(double fc, double q, int32_t mode) {
  auto f = std::make_unique<TRBJFilt>();
  f->SetFilter(48000, fc, q, 1.0, mode);  // nominal rate: cutoffs are fractions of the stage's rate
  return f;
}

}  // namespace

// With ResetOnly set, only the histories and the pairing phase are cleared; the filters and
// settings stay and the other arguments are ignored. Otherwise the stage is rebuilt: quality is
// held to 1 to 4, a negative order becomes 0, and the direction's sign selects halving (below 0),
// doubling (above 0) or no processing (0).
void TReSampleMono2X::Reset(int32_t NewSRCQuality, int32_t ResampleOrder, int32_t ResampleDirection,
                            double FilterScale, bool ResetOnly) {
  DownPhase = 0;
  LastValForAvg = LastAPIn = LastAPOut = 0.0;
  if (ResetOnly) {
    if (HalfBand2ndOrderFilt) HalfBand2ndOrderFilt->Reset(1.0, true);
    if (HalfBand12thOrderFilt) HalfBand12thOrderFilt->Reset(1.0, true);
    if (DownSampleFilter) DownSampleFilter->Reset(1.0, true);
    for (auto* f : {RBJLopassFilt1.get(), RBJLopassFilt2.get(), RBJLopassFilt3.get(), RBJLopassFilt4.get(),
                    RBJNotchFilt.get()})
      if (f) f->InitDelays();
    return;
  }
  SRCQuality = std::clamp(NewSRCQuality, 1, 4);
  fResampleOrder = std::max(ResampleOrder, 0);
  fResampleDirection = ResampleDirection;
  LPFiltScale = FilterScale;
  // Every filter is dropped first, since a pointer left from earlier settings would send the
  // process calls down the wrong path.
  HalfBand2ndOrderFilt.reset();
  HalfBand12thOrderFilt.reset();
  DownSampleFilter.reset();
  RBJLopassFilt1.reset();
  RBJLopassFilt2.reset();
  RBJLopassFilt3.reset();
  RBJLopassFilt4.reset();
  RBJNotchFilt.reset();
  if (fResampleDirection == 0) return;

  double fc = 24000.0 * LPFiltScale;
  // Halves the cutoff order + 1 times. At scale 1, order 0 gives 12000, order 1 gives 6000 and
  // order 2 gives 3000, all against the nominal 48000.
  for (int32_t i = 0; i <= fResampleOrder && i < 30; ++i) fc *= 0.5;
  const bool halving = fResampleDirection < 0;
  if (fResampleOrder == 0) {
    if (halving) {
      DownSampleFilter = std::make_unique<TDownSampleFilter>(1.0);
    } else if (SRCQuality == 4) {
      HalfBand12thOrderFilt = std::make_unique<THalfBand12thOrderFilter>(1.0);
    } else {
      const bool q1 = SRCQuality == 1;
      const double soften = q1 ? 0.707 : 1.0;
      // These filters run after zero-stuffing, at the doubled rate. 12000 of 48000 is a quarter of
      // it, the input's Nyquist frequency, about which the zeros mirror the spectrum.
      RBJNotchFilt = MakeBiquad(12000.0, 0.5, RBJNotch);
      RBJLopassFilt4 = MakeBiquad(q1 ? fc * 0.707 : fc * 0.8, q1 ? 0.707 : 2.64, RBJLowPass);
      // At scale 1 and quality 2 or 3 the three cutoffs come to about 6128, 8906 and 10279;
      // quality 1 lowers each by a further 0.707.
      RBJLopassFilt1 = MakeBiquad(fc * 0.589 * 0.867 * soften, 0.6277, RBJLowPass);
      RBJLopassFilt2 = MakeBiquad(fc * 0.856 * 0.867 * soften, 1.2469, RBJLowPass);
      RBJLopassFilt3 = MakeBiquad(fc * 0.988 * 0.867 * soften, 3.937, RBJLowPass);
    }
  } else if (SRCQuality == 4) {
    // Later stages of quality 4 use this filter in both directions, so both process calls need an
    // up and a down path for it.
    HalfBand2ndOrderFilt = std::make_unique<THalfBand2ndOrderFilter>(1.0);
  } else if (SRCQuality == 1 && halving) {
    DownSampleFilter = std::make_unique<TDownSampleFilter>(1.0);
  } else {
    RBJLopassFilt1 = MakeBiquad(fc, 0.737, RBJLowPass);
  }
}

// InputNumBytes is cut to whole floats and comes back as the output's length. When doubling,
// InFloatPtr must have room for twice the input. Direction 0 leaves buffer and length alone.
void TReSampleMono2X::ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  if (fResampleDirection == 0) return;
  InputNumBytes &= ~3;
  TReSampleMono2X* st[1] = {this};
  float* bufs[1] = {InFloatPtr};
  if (fResampleDirection < 0) {
    AddTinyDCToFloatBuf(InFloatPtr, InputNumBytes);
    if (DownSampleFilter) {
      DownSampleFilter->FilterMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
      return;
    }
    if (HalfBand2ndOrderFilt) {
      FilterAndHalve<1>(st, bufs, InputNumBytes);
      return;
    }
    if (RBJLopassFilt1) RBJLopassFilt1->FilterMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
    Decimate2XMonoFloatBuf(InFloatPtr, InFloatPtr, LastValForAvg, DownPhase, true, InputNumBytes);
    return;
  }
  ZeroStuffMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
  AddTinyDCToFloatBuf(InFloatPtr, InputNumBytes);
  // Only the first stage of quality 4 goes without averaging; each other up stage averages its
  // interpolated pairs.
  const bool average = !(fResampleOrder == 0 && SRCQuality == 4);
  if (HalfBand12thOrderFilt || HalfBand2ndOrderFilt) {
    InterpolateAndFilter<1>(st, bufs, average, InputNumBytes);
    return;
  }
  FracDelayInterpolateMonoFloatBuf(InFloatPtr, LastAPIn, LastAPOut, LastValForAvg, average, InputNumBytes);
  // Runs whichever biquads Reset made. Order 0 has all five, while later orders have only
  // RBJLopassFilt1 and the null entries are skipped.
  for (TRBJFilt* f : {RBJNotchFilt.get(), RBJLopassFilt4.get(), RBJLopassFilt1.get(), RBJLopassFilt2.get(),
                      RBJLopassFilt3.get()})
    if (f) f->FilterMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
}

// This object is the left channel and Rt the right. Both buffers hold InputNumBytes on entry, and
// the length handed back is the left channel's.
void TReSampleMono2X::ProcessStereoBuffers(TReSampleMono2X& Rt, float* LtBuf, float* RtBuf, int32_t& InputNumBytes) {
  // Shared passes need equal settings, the same kinds of filter and, for DownSampleFilter, the
  // same phase. Each !a == !b compares only whether both pointers are set. DownPhase is not part
  // of this test and is checked where it matters.
  const bool alike = Rt.fResampleDirection == fResampleDirection && Rt.fResampleOrder == fResampleOrder &&
                     Rt.SRCQuality == SRCQuality && !DownSampleFilter == !Rt.DownSampleFilter &&
                     !HalfBand2ndOrderFilt == !Rt.HalfBand2ndOrderFilt &&
                     !HalfBand12thOrderFilt == !Rt.HalfBand12thOrderFilt &&
                     (!DownSampleFilter || DownSampleFilter->Downphase == Rt.DownSampleFilter->Downphase);
  if (!alike) {
    int32_t rtBytes = InputNumBytes;
    // The mono call adds the offset itself, so the whole call is wrapped to start both channels
    // from one point. The right channel works on its own length, because the left call has already
    // rewritten InputNumBytes.
    EachChannelFromOneDCPoint([&](int ch) {
      if (ch == 0)
        ProcessMonoBuffer(LtBuf, InputNumBytes);
      else
        Rt.ProcessMonoBuffer(RtBuf, rtBytes);
    });
    return;
  }
  if (fResampleDirection == 0) return;
  InputNumBytes &= ~3;
  float* bufs[2] = {LtBuf, RtBuf};
  TReSampleMono2X* stages[2] = {this, &Rt};
  if (fResampleDirection < 0) {
    EachChannelFromOneDCPoint([&](int ch) { AddTinyDCToFloatBuf(bufs[ch], InputNumBytes); });
    if (DownSampleFilter) {
      FilterStereoFloatBufs(*DownSampleFilter, *Rt.DownSampleFilter, LtBuf, RtBuf, InputNumBytes);
      return;
    }
    // The one-pass version takes its phase from the left stage for both channels. With differing
    // phases, filtering and halving are done separately below, each channel with its own
    // DownPhase.
    if (HalfBand2ndOrderFilt && DownPhase == Rt.DownPhase) {
      FilterAndHalve<2>(stages, bufs, InputNumBytes);
      return;
    }
    if (HalfBand2ndOrderFilt) {
      FilterStereoFloatBufs(*HalfBand2ndOrderFilt, *Rt.HalfBand2ndOrderFilt, LtBuf, RtBuf, InputNumBytes);
    } else if (RBJLopassFilt1) {
      RBJLopassFilt1->FilterMonoFloatBuf(LtBuf, LtBuf, InputNumBytes);
      if (Rt.RBJLopassFilt1) Rt.RBJLopassFilt1->FilterMonoFloatBuf(RtBuf, RtBuf, InputNumBytes);
    }
    const int32_t bytes = InputNumBytes;
    for (int ch = 0; ch < 2; ++ch) {
      // The call rewrites its length, so each channel gets a fresh copy. Otherwise the right
      // channel would halve only the first half of its samples.
      int32_t b = bytes;
      Decimate2XMonoFloatBuf(bufs[ch], bufs[ch], stages[ch]->LastValForAvg, stages[ch]->DownPhase, true, b);
      if (ch == 0) InputNumBytes = b;
    }
    return;
  }
  const int32_t bytes = InputNumBytes;
  for (int ch = 0; ch < 2; ++ch) {
    int32_t b = bytes;
    ZeroStuffMonoFloatBuf(bufs[ch], bufs[ch], b);
    if (ch == 0) InputNumBytes = b;
  }
  // Must follow both zero-stuffings, as InputNumBytes is now the doubled length and the odd slots
  // hold the samples that the interpolation will read.
  EachChannelFromOneDCPoint([&](int ch) { AddTinyDCToFloatBuf(bufs[ch], InputNumBytes); });
  const bool average = !(fResampleOrder == 0 && SRCQuality == 4);
  if (HalfBand12thOrderFilt || HalfBand2ndOrderFilt) {
    InterpolateAndFilter<2>(stages, bufs, average, InputNumBytes);
  } else {
    FracDelayInterpolateStereoFloatBufs(LtBuf, RtBuf, *this, Rt, average, InputNumBytes);
    for (int ch = 0; ch < 2; ++ch)
      for (TRBJFilt* f : {stages[ch]->RBJNotchFilt.get(), stages[ch]->RBJLopassFilt4.get(),
                          stages[ch]->RBJLopassFilt1.get(), stages[ch]->RBJLopassFilt2.get(),
                          stages[ch]->RBJLopassFilt3.get()})
        if (f) f->FilterMonoFloatBuf(bufs[ch], bufs[ch], InputNumBytes);
  }
}

}  // namespace vx
