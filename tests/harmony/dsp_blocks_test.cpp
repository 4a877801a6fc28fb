/*
 * Tests the signal blocks beneath the pitch code: biquad filter, real FFT, ring buffer, peak
 * interpolation, range scaling, class distances and peak search. Each block but the peak search is
 * a record that is created, given buffers and sizes, processed and freed. Buffers belong to the
 * test and may be shared between input and output where a case checks work in place. Expected
 * values come from a direct calculation, a small hand-worked example or a signal whose values give
 * away their index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "harmony/biquad_fft.h"
#include "harmony/component_base.h"
#include "harmony/feature_blocks.h"
#include "harmony/ring_buffer.h"

namespace vx {
namespace {

constexpr double kPi = std::numbers::pi;

// Steady-state gain of a biquad at a frequency, measured on a sine.
double MeasuredGain(const double b[3], const double a[2], double freq, double rate) {
  rpl_Biquad* f = rpl_BiquadNew();
  rpl_BiquadSetCoefficients(f, b, a);
  const int n = 44100;
  std::vector<double> in(n), out(n);
  for (int i = 0; i < n; ++i) in[i] = std::sin(2 * kPi * freq * i / rate);
  // The whole signal goes through as one block, so no state has to be carried between calls here.
  rpl_BiquadSetLength(f, n);
  rpl_BiquadSetInputPointer(f, in.data());
  rpl_BiquadSetOutputPointer(f, out.data());
  rpl_BiquadProcess(f);
  rpl_BiquadFree(f);
  double peak = 0;
  // The first half is skipped so that the start-up transient has died away. The input has
  // amplitude 1, so the largest output is the gain itself.
  for (int i = n / 2; i < n; ++i) peak = std::max(peak, std::fabs(out[i]));
  return peak;
}

TEST(HarmonyBiquad, IdentitySectionCopiesInputInPlaceOrNot) {
  // A new filter has a length of 32 and passes samples through unchanged until coefficients are
  // set.
  rpl_Biquad* b = rpl_BiquadNew();
  double in[32], out[32];
  for (int i = 0; i < 32; ++i) in[i] = std::sin(i * 0.3) + i;
  rpl_BiquadSetInputPointer(b, in);
  rpl_BiquadSetOutputPointer(b, out);
  EXPECT_EQ(rpl_BiquadProcess(b), 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], in[i]);
  rpl_BiquadFree(b);
}

TEST(HarmonyBiquad, DirectFormOneInPlaceMatchesSeparateBuffers) {
  const double bc[3] = {0.2, 0.3, 0.1}, ac[2] = {-0.5, 0.25};
  rpl_Biquad* x = rpl_BiquadNew();
  rpl_Biquad* y = rpl_BiquadNew();
  rpl_BiquadSetCoefficients(x, bc, ac);
  rpl_BiquadSetCoefficients(y, bc, ac);
  double in[32], out[32], inPlace[32];
  // Three blocks are needed to show that the filter history survives from one call to the next.
  for (int block = 0; block < 3; ++block) {
    for (int i = 0; i < 32; ++i) inPlace[i] = in[i] = std::cos(block * 32 + i);
    rpl_BiquadSetInputPointer(x, in);
    rpl_BiquadSetOutputPointer(x, out);
    rpl_BiquadSetInputPointer(y, inPlace);
    // Input and output are the same array here, so the filter must save each input sample before
    // it overwrites it; later outputs still depend on it.
    rpl_BiquadSetOutputPointer(y, inPlace);
    rpl_BiquadProcess(x);
    rpl_BiquadProcess(y);
    for (int i = 0; i < 32; ++i) EXPECT_DOUBLE_EQ(out[i], inPlace[i]);
  }
  rpl_BiquadFree(x);
  rpl_BiquadFree(y);
}

TEST(HarmonyBiquad, AnalysisFilterResponses) {
  // The detector's low cut: -3 dB near 100 Hz at 22,050 Hz, passes 1 kHz.
  const double lcaB[3] = {0.9740359789, -1.948309565, 0.9742736154}, lcaA[2] = {-1.947914029, 0.9487051254};
  const double lcbB[3] = {0.9891342881, -1.978027286, 0.9888930269}, lcbA[2] = {-1.977625722, 0.9784288844};
  // The two sections run in series, so their gains multiply. The square root of 0.5 is the -3 dB
  // point.
  const double cut100 = MeasuredGain(lcaB, lcaA, 100, 22050) * MeasuredGain(lcbB, lcbA, 100, 22050);
  EXPECT_NEAR(cut100, std::sqrt(0.5), 0.08);
  EXPECT_NEAR(MeasuredGain(lcaB, lcaA, 1000, 22050) * MeasuredGain(lcbB, lcbA, 1000, 22050), 1.0, 0.05);
  EXPECT_LT(MeasuredGain(lcaB, lcaA, 30, 22050) * MeasuredGain(lcbB, lcbA, 30, 22050), 0.1);
  // The low-pass pair: gain 0.944 at DC, -3 dB near 0.2258 of the rate.
  const double lpaB[3] = {0.09740521144, 0.2261842052, 0.1348015981}, lpaA[2] = {-0.8395603827, 0.2979513975};
  const double lpbB[3] = {0.3716433594, 0.6235820572, 0.2685428104}, lpbA[2] = {-0.3767396173, 0.7155529452};
  // At DC a section's gain is the sum of b over 1 plus the sum of a, with the feedback terms
  // subtracted in the recurrence. The first section gives 0.458391 / 0.458391 = 1 and the second
  // 1.263768 / 1.338813 = 0.944.
  const double dc = (lpaB[0] + lpaB[1] + lpaB[2]) / (1 + lpaA[0] + lpaA[1]) * (lpbB[0] + lpbB[1] + lpbB[2]) /
                    (1 + lpbA[0] + lpbA[1]);
  EXPECT_NEAR(dc, 0.944, 0.002);
  // 4978 / 22050 = 0.2258. The -3 dB is relative to the DC gain of 0.944, hence the factor.
  const double edge = MeasuredGain(lpaB, lpaA, 4978, 22050) * MeasuredGain(lpbB, lpbA, 4978, 22050);
  EXPECT_NEAR(edge, std::sqrt(0.5) * 0.944, 0.06);
  EXPECT_LT(MeasuredGain(lpaB, lpaA, 8000, 22050) * MeasuredGain(lpbB, lpbA, 8000, 22050), 0.1);
}

TEST(HarmonyRealFFT, LengthMustBeAPositivePowerOfTwo) {
  rpl_RealFFT* f = rpl_RealFFTNew();
  // 384 is positive, so it passes the first check and fails on the power of two; 0 fails the first
  // check and gets its own message.
  EXPECT_NE(rpl_RealFFTSetLength(f, 384), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_RealFFTSetLength: Length of input and output vectors must be a power of 2");
  EXPECT_NE(rpl_RealFFTSetLength(f, 0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_RealFFTSetLength: Length must be > 0.");
  EXPECT_EQ(rpl_RealFFTSetLength(f, 512), 0);
  EXPECT_EQ(f->Length, 512);
  rpl_RealFFTFree(f);
}

class HarmonyRealFFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(HarmonyRealFFTSizes, ForwardMatchesDftInPackedLayoutAndInverseRestores) {
  const int n = GetParam();
  std::vector<double> x(n), out(n);
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i) + 0.5 * std::cos(1.9 * i * i) + (i == 1 ? 2.0 : 0.0);
  rpl_RealFFT* f = rpl_RealFFTNew();
  ASSERT_EQ(rpl_RealFFTSetLength(f, n), 0);
  rpl_RealFFTSetInputPointer(f, x.data());
  rpl_RealFFTSetOutputPointer(f, out.data());
  rpl_RealFFTSetMode(f, rpl_FFT_Forward);
  ASSERT_EQ(rpl_RealFFTProcess(f), 0);
  // A direct sum with a negative exponent and no scaling serves as the reference.
  auto dft = [&](int k) {
    std::complex<double> s = 0;
    for (int t = 0; t < n; ++t) s += x[t] * std::polar(1.0, -2 * kPi * k * t / n);
    return s;
  };
  // For real input the DC and half-rate bins have no imaginary part, so the half-rate value takes
  // the slot beside DC. The packed spectrum then fits in n values.
  EXPECT_NEAR(out[0], dft(0).real(), 1e-9);
  // A length of 1 has no half-rate bin and no second slot to read.
  if (n >= 2) {
    EXPECT_NEAR(out[1], dft(n / 2).real(), 1e-9);
  }
  // The other bins are pairs of real and imaginary parts. Bins above n / 2 are mirror images and
  // are not stored.
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(out[2 * k], dft(k).real(), 1e-9) << k;
    EXPECT_NEAR(out[2 * k + 1], dft(k).imag(), 1e-9) << k;
  }
  // Inverse in place on the same data gives the samples back.
  rpl_RealFFTSetInputPointer(f, out.data());
  // The forward pass is unscaled, so getting the samples back means that the inverse divides by n.
  rpl_RealFFTSetMode(f, rpl_FFT_Inverse);
  ASSERT_EQ(rpl_RealFFTProcess(f), 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], x[i], 1e-12);
  // Power mode.
  rpl_RealFFTSetInputPointer(f, x.data());
  rpl_RealFFTSetMode(f, rpl_FFT_Power);
  rpl_RealFFTProcess(f);
  EXPECT_NEAR(out[0], std::norm(dft(0)), 1e-8);
  if (n >= 2) {
    // Power mode keeps the packed layout: slot 1 holds the half-rate power, while the other odd
    // slots are zero.
    EXPECT_NEAR(out[1], std::norm(dft(n / 2)), 1e-8);
  }
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(out[2 * k], std::norm(dft(k)), 1e-8);
    EXPECT_EQ(out[2 * k + 1], 0.0);
  }
  rpl_RealFFTFree(f);
}

// Length 1 has a DC bin alone, and length 2 adds the half-rate bin but still has no complex pair.
INSTANTIATE_TEST_SUITE_P(Sizes, HarmonyRealFFTSizes, ::testing::Values(1, 2, 4, 8, 64, 256, 512));

TEST(HarmonyRingBuffer, NearestReadWrapsBehindTheWriteIndex) {
  std::vector<double> ring(512);
  rpl_CB_Write* w = rpl_CB_WriteNew();
  int32_t write = 0;
  rpl_CB_WriteSetRing(w, ring.data(), 512);
  rpl_CB_WriteSetWriteIndexPointer(w, &write);
  // Each slot holds its own index, so a value read back names the slot it came from.
  for (int i = 0; i < 512; ++i) ring[i] = i;
  // The write index is the next slot to fill, so the newest sample is in slot 2.
  write = 3;
  rpl_CB_Read* r = rpl_CB_ReadNew();
  const double delays[3] = {5, 0, 2.6};
  double out[3];
  rpl_CB_ReadSetRing(r, ring.data(), 512);
  rpl_CB_ReadSetDelaysPointer(r, delays);
  rpl_CB_ReadSetOutputPointer(r, out);
  rpl_CB_ReadSetWriteIndexPointer(r, &write);
  rpl_CB_ReadSetNumDelays(r, 3);
  ASSERT_EQ(rpl_CB_ReadProcess(r), 0);
  // 3 - 5 - 1 = -3, which wraps to 512 - 3 = 509.
  EXPECT_EQ(out[0], 509);
  EXPECT_EQ(out[1], 2);  // delay 0 is the newest sample
  EXPECT_EQ(out[2], 511);  // floor(3 - 2.6 - 1 + 0.5) = -1 wraps to 511
  rpl_CB_ReadSetMode(r, rpl_CB_Linear);
  const double lin[1] = {0.25};
  rpl_CB_ReadSetDelaysPointer(r, lin);
  rpl_CB_ReadSetNumDelays(r, 1);
  rpl_CB_ReadProcess(r);
  // The position is 3 - 0.25 - 1 = 1.75, between slots 1 and 2, and the nearer slot gets the
  // larger weight.
  EXPECT_DOUBLE_EQ(out[0], 0.25 * 1 + 0.75 * 2);  // h = 1.75
  const double negative[1] = {-1};
  rpl_CB_ReadSetDelaysPointer(r, negative);
  // A negative delay would ask for a sample not yet written.
  EXPECT_NE(rpl_CB_ReadProcess(r), 0);
  rpl_CB_ReadFree(r);
  rpl_CB_WriteFree(w);
}

TEST(HarmonyRingBuffer, WriterWrapsAndGetDataReturnsOldestFirst) {
  std::vector<double> ring(8);
  int32_t write = 0;
  rpl_CB_Write* w = rpl_CB_WriteNew();
  rpl_CB_WriteSetRing(w, ring.data(), 8);
  rpl_CB_WriteSetWriteIndexPointer(w, &write);
  double frame[3];
  rpl_CB_WriteSetInputPointer(w, frame);
  rpl_CB_WriteSetFrameLength(w, 3);
  // The third frame starts at slot 6 and splits over the end of the ring: slots 6 and 7, then 0.
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < 3; ++i) frame[i] = f * 3 + i;
    ASSERT_EQ(rpl_CB_WriteProcess(w), 0);
  }
  // 12 modulo 8 leaves the write index at 4.
  EXPECT_EQ(write, 4);  // 12 samples into a ring of 8
  double out[4];
  // Both ends of the delay range count, so 0 to 3 returns four samples, the oldest first: 8, 9,
  // 10, 11.
  ASSERT_EQ(rpl_CB_WriteGetData(w, 0, 3, out), 0);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[3], 11);
  EXPECT_NE(rpl_CB_WriteGetData(w, 2, 1, out), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_CB_WriteGetData: delayEnd must be >= delayStart.");
  // The ring holds delays 0 to 7, so 8 is the first one out of reach.
  EXPECT_NE(rpl_CB_WriteGetData(w, 0, 8, out), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_CB_WriteGetData: delayEnd must be < circular buffer length.");
  rpl_CB_WriteSetFrameLength(w, 9);  // longer than the ring
  // A frame of 9 would overwrite its own first sample within one call, so it is refused.
  EXPECT_NE(rpl_CB_WriteProcess(w), 0);
  rpl_CB_WriteFree(w);
}

TEST(HarmonyParabolicPeakInterp, VertexOfParabolaQuantisedToOversample) {
  // y = 5 - (x - 10.3)^2 sampled: the vertex lies at 10.3 with value 5.
  std::vector<double> y(20);
  // A parabola fits these samples exactly, so the interpolated height should have no error beyond
  // rounding.
  for (int i = 0; i < 20; ++i) y[i] = 5 - (i - 10.3) * (i - 10.3);
  const int32_t idx[2] = {10, 0};
  int32_t count = 2;
  double pos[3], mag[3];
  rpl_ParabolicPeakInterp* p = rpl_ParabolicPeakInterpNew();
  rpl_ParabolicPeakInterpSetInputPointer(p, y.data());
  rpl_ParabolicPeakInterpSetInputLength(p, 20);
  rpl_ParabolicPeakInterpSetPeakIndexPointer(p, idx);
  rpl_ParabolicPeakInterpSetIndexLength(p, 2);
  rpl_ParabolicPeakInterpSetPeakCountPointer(p, &count);
  rpl_ParabolicPeakInterpSetOutputPointers(p, pos, mag);
  rpl_ParabolicPeakInterpSetOutputLength(p, 3);
  ASSERT_EQ(rpl_ParabolicPeakInterpSetOversample(p, 8), 0);
  ASSERT_EQ(rpl_ParabolicPeakInterpProcess(p), 0);
  // 10.3 x 8 + 0.5 = 82.9, cut to 82, and 82 / 8 = 10.25: the position is rounded to the nearest
  // eighth.
  EXPECT_DOUBLE_EQ(pos[0], std::trunc(10.3 * 8 + 0.5) / 8);
  // The height is that of the true vertex, not of the rounded position, where the curve is at
  // 4.9975.
  EXPECT_NEAR(mag[0], 5.0, 1e-12);
  // Two peaks are given but the output has three slots, and the spare one must not keep old data.
  EXPECT_EQ(pos[2], 0.0);  // cleared beyond the peak count
  // A flat top stays at its index.
  std::vector<double> flat = {0, 1, 1, 1, 0};
  const int32_t mid[1] = {2};
  count = 1;
  rpl_ParabolicPeakInterpSetInputPointer(p, flat.data());
  rpl_ParabolicPeakInterpSetInputLength(p, 5);
  rpl_ParabolicPeakInterpSetPeakIndexPointer(p, mid);
  // Three equal samples have no curvature, and the vertex formula would divide by zero, so this
  // case needs its own path.
  rpl_ParabolicPeakInterpProcess(p);
  EXPECT_EQ(pos[0], 2.0);
  EXPECT_EQ(mag[0], 1.0);
  EXPECT_NE(rpl_ParabolicPeakInterpSetOversample(p, 0.5), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_ParabolicPeakInterpSetOversample: Oversample parameter must be > 1.");
  rpl_ParabolicPeakInterpFree(p);
}

TEST(HarmonyNormMinMax, MapsRowsOntoOutputRangeAndRefusesFlatRange) {
  rpl_NormMinMax* n = rpl_NormMinMaxNew();
  // One minimum and maximum per row: row 0 spans 0 to 4 and row 1 spans -10 to 10, both mapped
  // onto -1 to 1.
  const double mn[2] = {0, -10}, mx[2] = {4, 10};
  ASSERT_EQ(rpl_NormMinMaxSetMinMax(n, mn, mx, 2, -1, 1), 0);
  int32_t rows = 2, cols = 2;
  double m[4] = {0, -10, 2, 20};  // column after column
  rpl_NormMinMaxSetInputPointer(n, m);
  // Input and output are the same array, so this also covers scaling in place.
  rpl_NormMinMaxSetOutputPointer(n, m);
  rpl_NormMinMaxSetRowsPointer(n, &rows);
  rpl_NormMinMaxSetColumnsPointer(n, &cols);
  ASSERT_EQ(rpl_NormMinMaxProcess(n), 0);
  EXPECT_DOUBLE_EQ(m[0], -1);
  EXPECT_DOUBLE_EQ(m[1], -1);
  EXPECT_DOUBLE_EQ(m[2], 0);
  // 20 lies above the maximum of 10: -1 + 2 x (20 + 10) / 20 = 2, outside the target range.
  EXPECT_DOUBLE_EQ(m[3], 2);  // no clipping by default
  const double sameMax[2] = {4, -10};
  // The second row has -10 as both minimum and maximum, so its slope would divide by zero.
  EXPECT_NE(rpl_NormMinMaxSetMinMax(n, mn, sameMax, 2, -1, 1), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_NormMinMaxSetMinMax: Minimum and maximum values can't be the same (infinte slope).");
  rpl_NormMinMaxFree(n);

  rpl_NormMinMax* bad = rpl_NormMinMaxNew();
  rpl_NormMinMaxSetMinMax(bad, mn, mx, 2, -1, 1);
  // The scaling tables cover 2 rows. With 3 rows there is no table entry for the last, and 3 x 2
  // values would run past the 4 in the array.
  int32_t three = 3;
  rpl_NormMinMaxSetInputPointer(bad, m);
  rpl_NormMinMaxSetOutputPointer(bad, m);
  rpl_NormMinMaxSetRowsPointer(bad, &three);
  rpl_NormMinMaxSetColumnsPointer(bad, &cols);
  EXPECT_NE(rpl_NormMinMaxProcess(bad), 0);
  rpl_NormMinMaxFree(bad);
}

TEST(HarmonyBayesianDistance, HalfMahalanobisPlusConstantPerClass) {
  rpl_BayesianDistance* b = rpl_BayesianDistanceNew();
  ASSERT_EQ(rpl_BayesianDistanceSetDimensions(b, 2, 2), 0);
  // Two 2 x 2 inverse covariance matrices follow one another, one per class; the means are stored
  // in the same class order.
  const double inv[8] = {2, 0, 0, 4, 1, 0.5, 0.5, 1};
  const double means[4] = {0, 0, 1, 1};
  const double consts[2] = {0.5, -1};
  const double x[4] = {1, 2, 1, 1};
  int32_t vectors = 2;
  double out[4];
  rpl_BayesianDistanceSetInputPointer(b, x);
  rpl_BayesianDistanceSetVectorCountPointer(b, &vectors);
  rpl_BayesianDistanceSetOutputPointer(b, out);
  rpl_BayesianDistanceSetClassTables(b, inv, means, consts);
  ASSERT_EQ(rpl_BayesianDistanceProcess(b), 0);
  // The results keep all classes of one vector together. Here 0.5 x (2 + 16) = 9, and the class
  // constant makes it 9.5.
  EXPECT_DOUBLE_EQ(out[0], 0.5 + 0.5 * (2 * 1 + 4 * 4));        // vector 0, class 0
  // The off-diagonal 0.5 terms drop out because the first difference is 0, leaving -1 + 0.5 =
  // -0.5. Distances can therefore be negative.
  EXPECT_DOUBLE_EQ(out[1], -1 + 0.5 * (0 + 1 * 1));             // vector 0, class 1: d = (0, 1)
  EXPECT_DOUBLE_EQ(out[2], 0.5 + 0.5 * (2 + 4));                // vector 1, class 0
  EXPECT_DOUBLE_EQ(out[3], -1.0);                               // vector 1 sits on the mean of class 1
  EXPECT_NE(rpl_BayesianDistanceSetDimensions(b, 0, 2), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_BayesianDistanceSetDimensions: Number of features per vector must be > 0.");
  rpl_BayesianDistanceFree(b);
}

TEST(HarmonyPeakSearch, LobePeaksOnFallingCrossingsAndStopsWhenFull) {
  // Positive lobes lie at indices 1 to 3, 6 to 7 and 9 to 10. The last never falls back below
  // zero, so it is the one that the end index decides.
  const double s[] = {0, 1, 3, 2, -1, -2, 0.5, 4, -1, 2, 5};
  int32_t idx[4];
  double val[4];
  ASSERT_EQ(rpl_PositivePeakSearch(s, 1, 10, 1, 10, 4, idx, val), 2);  // last lobe ends on the last index
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(val[0], 3);
  EXPECT_EQ(idx[1], 7);
  EXPECT_EQ(rpl_PositivePeakSearch(s, 1, 10, 1, 99, 4, idx, val), 3);  // not the last index: recorded
  EXPECT_EQ(idx[2], 10);
  // With room for one peak the search ends after the first lobe and returns 1, so the output
  // arrays are not overrun.
  EXPECT_EQ(rpl_PositivePeakSearch(s, 1, 10, 1, 99, 1, idx, val), 1);
  // The negative lobes, 4 to 5 and 8, are both closed by a rise inside the range, so the end index
  // does not affect them.
  ASSERT_EQ(rpl_NegativePeakSearch(s, 1, 10, 1, 10, 4, idx, val), 2);
  EXPECT_EQ(idx[0], 5);
  EXPECT_EQ(val[0], -2);
  EXPECT_EQ(idx[1], 8);
}

}  // namespace
}  // namespace vx
