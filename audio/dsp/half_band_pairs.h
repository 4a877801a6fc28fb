#pragma once
// Block kernels of the half-band filters that take two neighbouring samples
// at once. Each branch of these filters is an all-pass in z^-2: sample n
// reads only n-2 of its own branch, so samples n and n+1 go through side by
// side in the two lanes of a pair of doubles, with the very arithmetic of
// the sample-by-sample form (the results are equal bit for bit). Inputs and
// outputs go through functors so that the 2x stages can feed the filters
// straight from their interpolation and halve their outputs in the same
// pass. C channels (1 or 2) run in one loop; each has its own filter.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "audio/dsp/half_band_filters.h"

namespace vx::pairs {

typedef double TPair __attribute__((vector_size(16)));

inline TPair Splat(double v) { return TPair{v, v}; }
// Two neighbouring floats as doubles, and back (rounded as float(x) rounds).
inline TPair LoadTwo(const float* p) {
  double bits;
  std::memcpy(&bits, p, sizeof bits);
  return TPair(_mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(bits))));
}
inline __m128 ToFloats(TPair v) { return _mm_cvtpd_ps(__m128d(v)); }
inline TPair RoundToFloats(TPair v) { return TPair(_mm_cvtps_pd(ToFloats(v))); }
inline void StoreTwo(float* p, TPair v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), ToFloats(v)); }
// {a[1], b[0]}: the pair one sample earlier than b.
inline TPair Straddle(TPair a, TPair b) { return __builtin_shufflevector(a, b, 1, 2); }

// in(c, p) gives pair p of channel c (samples 2p and 2p+1); out(c, p, y)
// takes the filtered pair.
template <int C, typename In, typename Out>
void HalfBand2ndPairs(THalfBand2ndOrderFilter* const* f, int32_t pairs, In&& in, Out&& out) {
  const TPair ca = Splat(HalfBand2ndCoefA), cb = Splat(HalfBand2ndCoefB);
  TPair xd[C], bd[C], sa[C], sb[C], g[C];
  for (int c = 0; c < C; ++c) {
    xd[c] = TPair{f[c]->X2, f[c]->X1};  // x(n-2), x(n-1)
    bd[c] = TPair{f[c]->X3, f[c]->X2};  // x(n-3), x(n-2)
    sa[c] = TPair{f[c]->CY2, f[c]->CY1};
    sb[c] = TPair{f[c]->LY2, f[c]->LY1};
    g[c] = Splat(f[c]->fGain);
  }
  for (int32_t p = 0; p < pairs; ++p)
#pragma GCC unroll 2
    for (int c = 0; c < C; ++c) {
      const TPair x = in(c, p);
      const TPair bx = Straddle(xd[c], x);  // x(n-1), x(n)
      const TPair a = xd[c] + ca * (x - sa[c]);
      const TPair b = bd[c] + cb * (bx - sb[c]);
      xd[c] = x, bd[c] = bx, sa[c] = a, sb[c] = b;
      out(c, p, g[c] * (a + b));
    }
  for (int c = 0; c < C; ++c) {
    f[c]->X1 = xd[c][1], f[c]->X2 = xd[c][0], f[c]->X3 = bd[c][0];
    f[c]->CY1 = sa[c][1], f[c]->CY2 = sa[c][0], f[c]->LY1 = sb[c][1], f[c]->LY2 = sb[c][0];
  }
}

// One channel. Section k's input is section k-1's output, so its input
// history is the previous section's output history.
template <typename In, typename Out>
void HalfBand12thPairs(THalfBand12thOrderFilter& f, int32_t pairs, In&& in, Out&& out) {
  TPair ca[6], cb[6], sa[6], sb[6];
  for (int k = 0; k < 6; ++k) {
    ca[k] = Splat(HalfBand12thCoefsA[k]);
    cb[k] = Splat(HalfBand12thCoefsB[k]);
    sa[k] = TPair{f.CY2[k], f.CY1[k]};
    sb[k] = TPair{f.LY2[k], f.LY1[k]};
  }
  TPair xd{f.X2_0, f.X1_0}, bd{f.X3_0, f.X2_0};
  const TPair g = Splat(f.fGain);
  for (int32_t p = 0; p < pairs; ++p) {
    const TPair x = in(0, p);
    const TPair bx = Straddle(xd, x);
    TPair a = x, ad = xd, b = bx, bdd = bd;
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
      const TPair ya = ad + ca[k] * (a - sa[k]);
      ad = sa[k], sa[k] = ya, a = ya;
      const TPair yb = bdd + cb[k] * (b - sb[k]);
      bdd = sb[k], sb[k] = yb, b = yb;
    }
    xd = x, bd = bx;
    out(0, p, g * (a + b));
  }
  f.X1_0 = xd[1], f.X2_0 = xd[0], f.X3_0 = bd[0];
  for (int k = 0; k < 6; ++k) {
    f.CY1[k] = sa[k][1], f.CY2[k] = sa[k][0], f.LY1[k] = sb[k][1], f.LY2[k] = sb[k][0];
    if (k > 0) {
      f.CX1[k] = f.CY1[k - 1], f.CX2[k] = f.CY2[k - 1];
      f.LX1[k] = f.LY1[k - 1], f.LX2[k] = f.LY2[k - 1];
    }
  }
}

}  // namespace vx::pairs
