/*
 * Runs a second-order recursive filter and a power-of-two real FFT over buffers that the caller
 * owns. Both are records configured through setters and then run by a Process call, which can be
 * repeated without further setup. The filter carries its last two inputs and outputs from call to
 * call, so consecutive blocks join without a break. The FFT treats n reals as n/2 complex points,
 * and ForwardPacked and InversePacked convert between that half-size transform and the real
 * spectrum. rpl_RealFFTSetLength has to succeed before rpl_RealFFTProcess, because it builds the
 * tables.
 */
#include "harmony/biquad_fft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "harmony/component_base.h"

namespace vx {

rpl_Biquad* rpl_BiquadNew() {
  rpl_Biquad* b = rpl_AllocRecord<rpl_Biquad>();
  if (!b) {
    rpl_ReportError("rpl_BiquadNew", "Error allocating memory for rpl_Biquad component structure.");
    return nullptr;
  }
  rpl_BiquadInitDefinedParameters(b);
  return b;
}

void rpl_BiquadFree(rpl_Biquad* b) { delete b; }

// The defaults pass the signal through unchanged, since b0 = 1 with the other terms zero reduces
// the recursion to y = x. The two buffer pointers are left as they are.
int rpl_BiquadInitDefinedParameters(rpl_Biquad* b) {
  if (!b) return rpl_ReportNullDefaults("rpl_BiquadInitDefinedParameters");
  b->Length = 32;
  b->b0 = 1.0;
  b->b1 = b->b2 = b->a1 = b->a2 = 0.0;
  b->x1 = b->x2 = b->y1 = b->y2 = 0.0;
  return 0;
}

int rpl_BiquadSetLength(rpl_Biquad* b, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_BiquadSetLength", "Length must be > 0.") : 0;
  if (!b || bad) return rpl_SetOutcome(b, bad);
  b->Length = n;
  return 0;
}

int rpl_BiquadSetCoefficients(rpl_Biquad* b, const double bcoef[3], const double acoef[2]) {
  if (!b) return 0;
  b->b0 = bcoef[0];
  b->b1 = bcoef[1];
  b->b2 = bcoef[2];
  b->a1 = acoef[0];
  b->a2 = acoef[1];
  // The history belongs to the previous response, so new coefficients start from silence. A call
  // in mid-stream therefore drops the filter's memory.
  b->x1 = b->x2 = b->y1 = b->y2 = 0.0;
  return 0;
}

int rpl_BiquadSetInputPointer(rpl_Biquad* b, const double* input) {
  if (b) b->Input = input;
  return 0;
}

int rpl_BiquadSetOutputPointer(rpl_Biquad* b, double* output) {
  if (b) b->Output = output;
  return 0;
}

// Needs a non-null record, with Input and Output each covering Length samples.
int rpl_BiquadProcess(rpl_Biquad* b) {
  const double* in = b->Input;
  double* out = b->Output;
  double x1 = b->x1, x2 = b->x2, y1 = b->y1, y2 = b->y2;
  for (int32_t i = 0; i < b->Length; ++i) {
    const double x = in[i];
    // The a terms are subtracted, so the denominator is 1 + a1 z^-1 + a2 z^-2. With b0 = 1, a1 =
    // -0.5 and the rest 0, an impulse gives 1, 0.5, 0.25.
    const double y = b->b0 * x + b->b1 * x1 + b->b2 * x2 - b->a1 * y1 - b->a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    // The sample was read before this write, so Input and Output may be the same buffer.
    out[i] = y;
  }
  b->x1 = x1;
  b->x2 = x2;
  b->y1 = y1;
  b->y2 = y2;
  return 0;
}

// ---- real FFT ----

namespace {

void FreeTables(rpl_RealFFT* f) {
  rpl_FreeArray(f->TwiddleRe);
  rpl_FreeArray(f->TwiddleIm);
  rpl_FreeArray(f->BitReverse);
  // Zero matches no valid table size, so the next rpl_RealFFTSetLength rebuilds.
  f->TableLength = 0;
}

// In-place complex FFT of m interleaved points; the table holds e^(-2 pi i t / 2m).
void ComplexFFT(double* a, int32_t m, const rpl_RealFFT* f, bool inverse) {
  for (int32_t i = 0; i < m; ++i) {
    const int32_t j = f->BitReverse[i];
    // Each pair is swapped from its lower index only, as a second swap would undo the first. For m
    // = 8, points 1 and 4 trade places at i = 1 and are skipped at i = 4.
    if (j > i) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
  }
  // The inverse only conjugates the twiddles; InversePacked does the scaling.
  const double sign = inverse ? -1.0 : 1.0;
  for (int32_t len = 2; len <= m; len <<= 1) {
    const int32_t half = len / 2;
    // The table covers 2m points, so a stage of size len strides through it by 2m/len. For m = 8
    // and len = 4 the step is 4, and k = 1 reads entry 4 of 16, a quarter turn.
    const int32_t step = 2 * (m / len);
    for (int32_t start = 0; start < m; start += len) {
      double* lo = a + 2 * start;
      double* hi = a + 2 * (start + half);
      for (int32_t k = 0; k < half; ++k) {
        const double wr = f->TwiddleRe[k * step];
        const double wi = sign * f->TwiddleIm[k * step];
        const double vr = hi[2 * k] * wr - hi[2 * k + 1] * wi;
        const double vi = hi[2 * k] * wi + hi[2 * k + 1] * wr;
        const double ur = lo[2 * k], ui = lo[2 * k + 1];
        lo[2 * k] = ur + vr;
        lo[2 * k + 1] = ui + vi;
        hi[2 * k] = ur - vr;
        hi[2 * k + 1] = ui - vi;
      }
    }
  }
}

// Even samples act as real parts and odd samples as imaginary parts. The half-size result is split
// into the even spectrum Fe and odd spectrum Fo, then joined as X[k] = Fe[k] + W^k Fo[k]. Input
// (3, 1) gives (4, 2). A single sample is its own spectrum.
void ForwardPacked(const rpl_RealFFT* f, double* out) {
  const int32_t n = f->Length;
  if (n < 2) return;
  const int32_t m = n / 2;
  ComplexFFT(out, m, f, false);
  const double z0r = out[0], z0i = out[1];
  out[0] = z0r + z0i;
  out[1] = z0r - z0i;
  // Bins k and m-k are computed from each other, so both are read before either is written. For m
  // = 4, bin 1 pairs with 3, and bin 2 is its own partner and is written once.
  for (int32_t k = 1; k <= m / 2; ++k) {
    const int32_t mk = m - k;
    const double zkr = out[2 * k], zki = out[2 * k + 1];
    const double zmr = out[2 * mk], zmi = out[2 * mk + 1];
    const double fer = 0.5 * (zkr + zmr), fei = 0.5 * (zki - zmi);
    const double fOr = 0.5 * (zki + zmi), fOi = -0.5 * (zkr - zmr);
    const double wr = f->TwiddleRe[k], wi = f->TwiddleIm[k];
    const double tr = wr * fOr - wi * fOi, ti = wr * fOi + wi * fOr;
    out[2 * k] = fer + tr;
    out[2 * k + 1] = fei + ti;
    if (mk != k) {
      out[2 * mk] = fer - tr;
      // X[m-k] is the conjugate of Fe[k] - W^k Fo[k], hence the reversed sign.
      out[2 * mk + 1] = ti - fei;
    }
  }
}

// Undoes ForwardPacked by recovering Fe and Fo, rebuilding Z = Fe + i Fo and running the inverse
// transform. Input (4, 2) gives back (3, 1).
void InversePacked(const rpl_RealFFT* f, double* out) {
  const int32_t n = f->Length;
  if (n < 2) return;
  const int32_t m = n / 2;
  const double fe0 = 0.5 * (out[0] + out[1]), fo0 = 0.5 * (out[0] - out[1]);
  for (int32_t k = 1; k <= m / 2; ++k) {
    const int32_t mk = m - k;
    const double xkr = out[2 * k], xki = out[2 * k + 1];
    const double xmr = out[2 * mk], xmi = out[2 * mk + 1];
    const double fer = 0.5 * (xkr + xmr), fei = 0.5 * (xki - xmi);
    // This difference is W^k Fo[k]; multiplying by the conjugate twiddle leaves Fo[k].
    const double br = 0.5 * (xkr - xmr), bi = 0.5 * (xki + xmi);
    const double wr = f->TwiddleRe[k], wi = -f->TwiddleIm[k];
    const double fOr = br * wr - bi * wi, fOi = br * wi + bi * wr;
    out[2 * k] = fer - fOi;
    out[2 * k + 1] = fei + fOr;
    if (mk != k) {
      out[2 * mk] = fer + fOi;
      out[2 * mk + 1] = fOr - fei;
    }
  }
  out[0] = fe0;
  out[1] = fo0;
  ComplexFFT(out, m, f, true);
  // The factor is 1/m and not 1/n, because the halvings above already supply the other 2.
  const double scale = 1.0 / m;
  for (int32_t i = 0; i < n; ++i) out[i] *= scale;
}

}  // namespace

rpl_RealFFT* rpl_RealFFTNew() {
  rpl_RealFFT* f = rpl_AllocRecord<rpl_RealFFT>();
  if (!f) rpl_ReportError("rpl_RealFFTNew", "Error allocating memory for rpl_RealFFT component structure.");
  return f;
}

void rpl_RealFFTFree(rpl_RealFFT* f) {
  if (!f) return;
  FreeTables(f);
  delete f;
}

int rpl_RealFFTInitDefinedParameters(rpl_RealFFT* f) {
  if (!f) return rpl_ReportNullDefaults("rpl_RealFFTInitDefinedParameters");
  f->Mode = rpl_FFT_Forward;
  return rpl_RealFFTSetLength(f, 1);
}

int rpl_RealFFTSetLength(rpl_RealFFT* f, int32_t n) {
  int bad = 0;
  if (n <= 0)
    bad = rpl_ReportError("rpl_RealFFTSetLength", "Length must be > 0.");
  else if ((n & (n - 1)) != 0)
    bad = rpl_ReportError("rpl_RealFFTSetLength", "Length of input and output vectors must be a power of 2");
  if (!f || bad) return rpl_SetOutcome(f, bad);
  const int32_t m = n / 2 > 0 ? n / 2 : 1;
  // Lengths 1 and 2 share m = 1, and their only twiddle has angle 0 in both cases, so the same
  // tables serve either.
  if (f->TableLength != m) {
    FreeTables(f);
    f->TwiddleRe = rpl_AllocArray<double>(m);
    f->TwiddleIm = rpl_AllocArray<double>(m);
    f->BitReverse = rpl_AllocArray<int32_t>(m);
    if (!f->TwiddleRe || !f->TwiddleIm || !f->BitReverse) {
      // This leaves TwiddleRe null, so rpl_RealFFTProcess refuses to run although Length keeps its
      // former value.
      FreeTables(f);
      return rpl_ReportError("rpl_RealFFTSetLength", "Error allocating memory for the FFT tables.");
    }
    f->TableLength = m;
    for (int32_t k = 0; k < m; ++k) {
      const double angle = -2.0 * std::numbers::pi * k / n;
      f->TwiddleRe[k] = std::cos(angle);
      f->TwiddleIm[k] = std::sin(angle);
    }
    int32_t bits = 0;
    while ((1 << bits) < m) ++bits;
    // Mirrors the lowest bits of i. For m = 8 there are 3 bits, and i = 3 (011) becomes 6 (110).
    for (int32_t i = 0; i < m; ++i) {
      int32_t r = 0;
      for (int32_t b = 0; b < bits; ++b)
        if (i & (1 << b)) r |= 1 << (bits - 1 - b);
      f->BitReverse[i] = r;
    }
  }
  f->Length = n;
  return 0;
}

int rpl_RealFFTSetMode(rpl_RealFFT* f, uint8_t mode) {
  int bad = mode > rpl_FFT_Power ? rpl_ReportError("rpl_RealFFTSetMode", "Mode must be 0, 1 or 2.") : 0;
  if (!f || bad) return rpl_SetOutcome(f, bad);
  f->Mode = mode;
  return 0;
}

int rpl_RealFFTSetInputPointer(rpl_RealFFT* f, const double* input) {
  if (f) f->Input = input;
  return 0;
}

int rpl_RealFFTSetOutputPointer(rpl_RealFFT* f, double* output) {
  if (f) f->Output = output;
  return 0;
}

int rpl_RealFFTProcess(rpl_RealFFT* f) {
  if (!f->Input || !f->Output || f->Length <= 0 || !f->TwiddleRe)
    return rpl_ReportError("rpl_RealFFTProcess", "Input, output or length not set.");
  const int32_t n = f->Length;
  double* out = f->Output;
  if (f->Input != out)
    for (int32_t i = 0; i < n; ++i) out[i] = f->Input[i];
  if (f->Mode == rpl_FFT_Inverse) {
    InversePacked(f, out);
    return 0;
  }
  ForwardPacked(f, out);
  if (f->Mode == rpl_FFT_Power) {
    // The first two slots hold separate real bins, so each is squared alone; length 1 has no
    // second slot. The other bins become Re^2 + Im^2 with a zero imaginary part, which keeps the
    // packed layout valid as inverse input.
    out[0] *= out[0];
    if (n >= 2) out[1] *= out[1];
    for (int32_t k = 1; k < n / 2; ++k) {
      out[2 * k] = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];
      out[2 * k + 1] = 0.0;
    }
  }
  return 0;
}

}  // namespace vx
