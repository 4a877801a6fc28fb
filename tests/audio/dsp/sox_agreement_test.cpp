// The biquads against sox's filters on the same noise: sox's own cookbook
// effects for modes 1-8, and its raw biquad effect given our coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/dsp/biquad_filter.h"
#include "tests/audio/dsp/dsp_test_signals.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

constexpr int32_t kRate = 48000;
constexpr size_t kSamples = 48000;

// 17 significant digits let a double survive the trip through text, so sox parses the same value.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Copies the floats' bytes in the machine's own order, with no header.
std::string Raw(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// Runs sox over the samples (raw 32-bit float, mono, 48 kHz, no dither).
std::vector<float> RunSox(const std::vector<float>& in, const std::string& effect) {
  const std::string dir = test::MakeTempDir("sox");
  test::WriteFileBytes(dir + "in.raw", Raw(in));
  const std::string fmt = " -t raw -e floating-point -b 32 -r " + std::to_string(kRate) + " -c 1 ";
  // Raw files carry no header, so the format is spelled out twice, once before the input and once
  // before the output.
  const std::string cmd = "sox -V1 -D" + fmt + "'" + dir + "in.raw'" + fmt + "'" + dir + "out.raw' " + effect;
  // A failure here is recorded but does not stop the helper; an output of another length then
  // fails in MaxDiff.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string bytes = test::ReadFileBytes(dir + "out.raw");
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::vector<float> Filtered(const std::vector<float>& in, TRBJFilt& f) {
  auto out = in;
  // Filters the copy in place, leaving the caller's noise intact for sox. The filter is passed by
  // reference, so the tests make a new one per case and no earlier signal leaks in.
  f.FilterMonoFloatBuf(out.data(), out.data(), test::Bytes(out.size()));
  return out;
}

double MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
  // A length mismatch returns a difference far above any tolerance used here.
  if (a.size() != b.size()) return 1e9;
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
  return d;
}

struct SoxCase {
  int32_t mode;
  double fc, q, gain;
  const char* effect;  // sox's effect; %F frequency, %Q quality, %G gain in dB
};

std::string Expand(std::string s, const SoxCase& c) {
  const auto put = [&s](const std::string& key, const std::string& v) {
    // Repeats until the key is gone; this ends because the inserted numbers contain no % keys.
    for (size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), v);
  };
  put("%F", Num(c.fc));
  put("%Q", Num(c.q));
  // Gains in the table are linear factors, while sox wants decibels: 2.0 becomes about 6.02 and
  // 0.25 about -12.04.
  put("%G", Num(20.0 * std::log10(c.gain)));
  return s;
}

const SoxCase kCases[] = {
    {RBJLowPass, 1000.0, 0.707, 1.0, "lowpass -2 %F %Qq"},
    {RBJLowPass, 15000.0, 3.937, 1.0, "lowpass -2 %F %Qq"},
    {RBJBandPass, 2500.0, 1.5, 1.0, "bandpass %F %Qq"},
    {RBJHighPass, 300.0, 0.6277, 1.0, "highpass -2 %F %Qq"},
    {RBJNotch, 12000.0, 0.5, 1.0, "bandreject %F %Qq"},
    {RBJAllPass, 4000.0, 2.0, 1.0, "allpass %F %Qq"},
    {RBJPeaking, 1000.0, 1.0, 2.0, "equalizer %F %Qq %G"},
    {RBJPeaking, 6000.0, 4.0, 0.25, "equalizer %F %Qq %G"},
    {RBJLowShelf, 200.0, 0.707, 0.5, "bass %G %F 1s"},
    {RBJLowShelf, 500.0, 0.707, 1.8, "bass %G %F 1s"},
    {RBJHighShelf, 3000.0, 0.707, 1.5, "treble %G %F 1s"},
    {RBJHighShelf, 8000.0, 0.707, 0.3, "treble %G %F 1s"},
};

TEST(RBJFiltSox, EachModeMatchesSoxsCookbookEffect) {
  const auto noise = test::Noise(kSamples, 0.25, 11);
  for (const auto& c : kCases) {
    TRBJFilt f;
    // The same rate, frequency, quality and gain go to both sides, so this compares the
    // coefficient formulas as well as the filtering.
    f.SetFilter(kRate, c.fc, c.q, c.gain, c.mode);
    const std::string effect = Expand(c.effect, c);
    EXPECT_LT(MaxDiff(Filtered(noise, f), RunSox(noise, effect)), 1e-4) << effect;
  }
}

TEST(RBJFiltSox, RawCoefficientsMatchSoxsBiquadEffect) {
  const auto noise = test::Noise(kSamples, 0.25, 12);
  for (const auto& c : kCases) {
    TRBJFilt f;
    f.SetFilter(kRate, c.fc, c.q, c.gain, c.mode);
    // Sox takes the three b terms before the three a terms. Because it runs our own coefficients,
    // a mismatch here points at the filter loop, not at how the coefficients were derived.
    const std::string effect = "biquad " + Num(f.B0) + " " + Num(f.B1) + " " + Num(f.B2) + " " + Num(f.A0) + " " +
                               Num(f.A1) + " " + Num(f.A2);
    EXPECT_LT(MaxDiff(Filtered(noise, f), RunSox(noise, effect)), 1e-4) << "mode " << c.mode << ": " << effect;
  }
}

}  // namespace
}  // namespace vx
