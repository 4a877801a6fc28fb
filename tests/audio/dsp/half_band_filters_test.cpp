// The half-band filters and the decimator: responses measured from impulse
// responses against the responses computed from their coefficients.
#include "audio/dsp/half_band_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

using cd = std::complex<double>;
constexpr int kLen = 8192;

cd Dft(const std::vector<double>& h, double w) {
  cd sum = 0;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * double(n));
  return sum;
}

// First-order all-pass (c + z^-1) / (1 + c z^-1) evaluated at z = e^{jw}.
cd AllPass(double c, double w) {
  const cd zi = std::polar(1.0, -w);
  return (c + zi) / (1.0 + c * zi);
}

// Polyphase half-band: 0.5 (A(z^2) + z^-1 B(z^2)).
cd HalfBandResponse(const double* a, const double* b, int sections, double w) {
  cd ha = 1, hb = 1;
  for (int k = 0; k < sections; ++k) ha *= AllPass(a[k], 2 * w), hb *= AllPass(b[k], 2 * w);
  return 0.5 * (ha + std::polar(1.0, -w) * hb);
}

template <class Filter>
std::vector<double> Impulse(Filter& f) {
  std::vector<float> buf(kLen, 0.0f);
  buf[0] = 1.0f;
  f.FilterMonoFloatBuf(buf.data(), buf.data(), test::Bytes(buf.size()));
  return std::vector<double>(buf.begin(), buf.end());
}

double Frequency(int i, int steps) { return std::numbers::pi * double(i) / double(steps); }

TEST(HalfBandFilters, MeasuredResponsesMatchTheCoefficients) {
  THalfBand12thOrderFilter twelfth(1.0);
  THalfBand2ndOrderFilter second(1.0);
  const auto h12 = Impulse(twelfth), h2 = Impulse(second);
  const double a2[1] = {HalfBand2ndCoefA}, b2[1] = {HalfBand2ndCoefB};
  for (int i = 0; i <= 64; ++i) {
    const double w = Frequency(i, 64);
    EXPECT_LT(std::abs(Dft(h12, w) - HalfBandResponse(HalfBand12thCoefsA, HalfBand12thCoefsB, 6, w)), 2e-5) << w;
    EXPECT_LT(std::abs(Dft(h2, w) - HalfBandResponse(a2, b2, 1, w)), 2e-5) << w;
  }
  // The designs: unit DC gain, half power at a quarter of the rate, a deep
  // stop band for the twelfth order.
  EXPECT_NEAR(std::abs(Dft(h12, 0)), 1.0, 1e-5);
  EXPECT_NEAR(std::abs(Dft(h12, std::numbers::pi / 2)), std::sqrt(0.5), 1e-4);
  EXPECT_LT(std::abs(Dft(h12, std::numbers::pi * 0.6)), 1e-3);
  EXPECT_NEAR(std::abs(Dft(h2, 0)), 1.0, 1e-5);
}

// The decimator's full-rate equivalent g has g(2k+1) = 0.5 p1(k) from the
// first sample of a pair and g(2k) = 0.5 p2(k) from the second.
TEST(HalfBandFilters, DecimatorResponseMatchesItsCoefficients) {
  std::vector<double> g(kLen, 0.0);
  for (int phase = 0; phase < 2; ++phase) {
    TDownSampleFilter f(1.0);
    std::vector<float> buf(kLen, 0.0f);
    buf[size_t(phase)] = 1.0f;
    int32_t bytes = test::Bytes(buf.size());
    f.FilterMonoFloatBuf(buf.data(), buf.data(), bytes);
    ASSERT_EQ(bytes, kLen * 2);
    for (int k = 0; k < kLen / 2; ++k) g[size_t(2 * k + (phase == 0 ? 1 : 0))] = buf[size_t(k)];
  }
  for (int i = 0; i <= 64; ++i) {
    const double w = Frequency(i, 64);
    cd p1 = 1, p2 = 1;
    for (double c : DownSampleCoefsFirst) p1 *= AllPass(c, 2 * w);
    for (double c : DownSampleCoefsSecond) p2 *= AllPass(c, 2 * w);
    const cd want = 0.5 * (std::polar(1.0, -w) * p1 + p2);
    EXPECT_LT(std::abs(Dft(g, w) - want), 2e-5) << w;
  }
  EXPECT_NEAR(std::abs(Dft(g, 0)), 1.0, 1e-5);
  EXPECT_LT(std::abs(Dft(g, std::numbers::pi * 0.75)), 1e-2);
}

TEST(HalfBandFilters, StateOnlyResetKeepsTheGainAndClearsTheMemory) {
  const auto noise = test::Noise(1000, 0.5);
  THalfBand12thOrderFilter a(2.0), fresh(2.0);
  auto x = noise, y = noise;
  a.FilterMonoFloatBuf(x.data(), x.data(), test::Bytes(x.size()));
  a.Reset(0.0, true);
  EXPECT_EQ(a.fGain, 1.0);
  x = noise;
  a.FilterMonoFloatBuf(x.data(), x.data(), test::Bytes(x.size()));
  fresh.FilterMonoFloatBuf(y.data(), y.data(), test::Bytes(y.size()));
  EXPECT_EQ(x, y);

  TDownSampleFilter d(1.0), dfresh(1.0);
  auto odd = noise;
  int32_t bytes = 4 * 7;  // ends halfway through a pair
  d.FilterMonoFloatBuf(odd.data(), odd.data(), bytes);
  EXPECT_EQ(d.Downphase, 1);
  d.Reset(1.0, true);
  EXPECT_EQ(d.Downphase, 0);
  auto p = noise, q = noise;
  int32_t pb = 400, qb = 400;
  d.FilterMonoFloatBuf(p.data(), p.data(), pb);
  dfresh.FilterMonoFloatBuf(q.data(), q.data(), qb);
  EXPECT_EQ(p, q);
}

}  // namespace
}  // namespace vx
