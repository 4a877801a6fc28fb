// The converter's table resampler: tones against the ideal resample (the same
// sine sampled at the output rate), what lies above the lower Nyquist
// frequency removed, exact lengths, the same output whatever the blocks, and
// the wide kernel against the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/dsp/polyphase_resampler.h"
#include "audio/dsp/sample_conversion.h"

namespace vx {
namespace {

constexpr double kAmp = 0.5;

std::vector<float> StereoTones(int rate, size_t frames, double hzLeft, double hzRight) {
  std::vector<float> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    v[2 * i] = float(kAmp * std::sin(2.0 * M_PI * hzLeft * double(i) / rate));
    v[2 * i + 1] = float(kAmp * std::sin(2.0 * M_PI * hzRight * double(i) / rate));
  }
  return v;
}

// The whole output of `in` (interleaved, `channels`), driven as the converter
// drives it: the input frames that `block` output frames need, then the drain.
// `sizes` cycles through the blocks asked for.
std::vector<float> Stream(TPolyphaseResampler& r, const std::vector<float>& in, int channels,
                          const std::vector<int32_t>& sizes) {
  std::vector<float> out, buf;
  const size_t frames = in.size() / size_t(channels);
  size_t pos = 0;
  for (size_t k = 0; pos < frames; ++k) {
    const int32_t block = sizes[k % sizes.size()];
    const int32_t want = std::min<int32_t>(r.InputFramesNeeded(block), int32_t(frames - pos));
    buf.assign(size_t(std::max(want, block)) * size_t(channels), 0.0f);
    std::copy_n(in.begin() + long(pos * size_t(channels)), size_t(want) * size_t(channels), buf.begin());
    pos += size_t(want);
    const int32_t got = r.Process(buf.data(), want, buf.data(), std::max(want, block));
    EXPECT_GE(got, 0);
    if (got < 0) return out;
    out.insert(out.end(), buf.begin(), buf.begin() + long(got) * channels);
  }
  buf.assign(size_t(sizes[0]) * size_t(channels), 0.0f);
  for (int32_t got; (got = r.Drain(buf.data(), sizes[0])) > 0;)
    out.insert(out.end(), buf.begin(), buf.begin() + long(got) * channels);
  return out;
}

// Error of channel c against the ideal sine at the output rate (level and
// phase fixed: the resampler has no delay), over the frames from `from` to
// `to`, in dB against the tone.
double ErrorAgainstIdeal(const std::vector<float>& out, int c, int rate, double hz, size_t from, size_t to) {
  double err = 0;
  for (size_t i = from; i < to; ++i) {
    const double d = out[2 * i + size_t(c)] - kAmp * std::sin(2.0 * M_PI * hz * double(i) / rate);
    err += d * d;
  }
  return 10 * std::log10(err / double(to - from) / (kAmp * kAmp / 2) + 1e-30);
}

double LevelDb(const std::vector<float>& out, int c, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(out[2 * i + size_t(c)]) * out[2 * i + size_t(c)];
  return 10 * std::log10(sum / double(to - from) / (kAmp * kAmp / 2) + 1e-30);
}

struct RateCase {
  int in, out;
};
const RateCase kRates[] = {{44100, 48000}, {48000, 44100}, {22050, 48000}, {96000, 44100},
                           {8000, 44100},  {44100, 22050}, {32000, 48000}, {48000, 96000}};

// A low tone and one at 90 % of the lower Nyquist frequency come out as the
// ideal resample within 120 dB (images of the high tone included), and the
// frame count is exactly ceil(frames x out / in).
TEST(PolyphaseResampler, TonesMatchTheIdealResample) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const double high = 0.9 * 0.5 * std::min(c.in, c.out);
    const size_t frames = size_t(c.in) + 77;
    TPolyphaseResampler r(c.in, c.out, 2);
    ASSERT_TRUE(r.Usable());
    const auto out = Stream(r, StereoTones(c.in, frames, 440.0, high), 2, {512});
    const size_t n = out.size() / 2;
    EXPECT_EQ(int64_t(n), (int64_t(frames) * c.out + c.in - 1) / c.in);
    // Away from the ends, where the source starts and stops abruptly.
    const size_t edge = size_t(r.Taps()) * size_t(c.out) / size_t(c.in) + 64;
    ASSERT_GT(n, 4 * edge);
    EXPECT_LT(ErrorAgainstIdeal(out, 0, c.out, 440.0, edge, n - edge), -120.0);
    EXPECT_LT(ErrorAgainstIdeal(out, 1, c.out, high, edge, n - edge), -120.0);
  }
}

// Tones between the lower Nyquist frequency and the input's own are gone
// (125 dB down) when the rate goes down.
TEST(PolyphaseResampler, NothingAboveTheOutputNyquistFrequencyAliases) {
  for (const RateCase& c : kRates) {
    if (c.out >= c.in) continue;
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const double nyq = 0.5 * c.out;
    const double left = nyq * 1.02, right = std::min(nyq * 1.6, 0.49 * c.in);
    ASSERT_GT(right, left);
    TPolyphaseResampler r(c.in, c.out, 2);
    const auto out = Stream(r, StereoTones(c.in, size_t(c.in), left, right), 2, {512});
    const size_t n = out.size() / 2, edge = size_t(r.Taps()) + 64;
    EXPECT_LT(LevelDb(out, 0, edge, n - edge), -125.0);
    EXPECT_LT(LevelDb(out, 1, edge, n - edge), -125.0);
  }
}

// Blocks of any size, output asked for in small pieces or big ones, give the
// one-call output bit for bit; mono gives the stereo left channel.
TEST(PolyphaseResampler, TheBlocksDoNotChangeTheOutput) {
  for (const RateCase& c : {RateCase{44100, 48000}, RateCase{96000, 44100}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const auto in = StereoTones(c.in, 20011, 1234.5, 5678.0);
    TPolyphaseResampler whole(c.in, c.out, 2);
    const auto once = Stream(whole, in, 2, {100000});
    TPolyphaseResampler blocks(c.in, c.out, 2);
    EXPECT_EQ(Stream(blocks, in, 2, {512, 1, 7, 3000, 64, 511}), once);
    std::vector<float> left(in.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = in[2 * i];
    TPolyphaseResampler mono(c.in, c.out, 1);
    const auto monoOut = Stream(mono, left, 1, {333});
    ASSERT_EQ(monoOut.size() * 2, once.size());
    for (size_t i = 0; i < monoOut.size(); ++i) ASSERT_EQ(monoOut[i], once[2 * i]) << i;
  }
}

// Output the input allows beyond what a call may write waits for the next
// call; a source shorter than the filter still gives its whole length.
TEST(PolyphaseResampler, HeldOutputAndShortSources) {
  TPolyphaseResampler r(44100, 48000, 1);
  std::vector<float> buf(4000, 0.25f);
  EXPECT_EQ(r.Process(buf.data(), 4000, buf.data(), 10), 10);
  EXPECT_EQ(r.InputFramesNeeded(10), 0) << "ten frames are waiting";
  EXPECT_EQ(r.Process(nullptr, 0, buf.data(), 10), 10);
  int64_t total = 20;
  for (int32_t got; (got = r.Process(nullptr, 0, buf.data(), 1000)) > 0;) total += got;
  for (int32_t got; (got = r.Drain(buf.data(), 1000)) > 0;) total += got;
  EXPECT_EQ(total, (4000 * 48000 + 44099) / 44100);
  EXPECT_EQ(r.Process(buf.data(), 1, buf.data(), 10), -1) << "no input after the drain";

  for (int frames : {0, 1, 5}) {
    TPolyphaseResampler s(22050, 48000, 2);
    std::vector<float> b(64, 0.5f);
    ASSERT_EQ(s.Process(b.data(), frames, b.data(), 32), 0);
    int64_t n = 0;
    for (int32_t got; (got = s.Drain(b.data(), 32)) > 0;) n += got;
    EXPECT_EQ(n, (int64_t(frames) * 48000 + 22049) / 22050) << frames;
  }
}

TEST(PolyphaseResampler, RatiosWithoutATableAreNotTaken) {
  EXPECT_TRUE(TPolyphaseResampler::Supports(44100, 48000));
  EXPECT_TRUE(TPolyphaseResampler::Supports(8000, 192000));
  EXPECT_FALSE(TPolyphaseResampler::Supports(44100, 47999)) << "47999 phases";
  EXPECT_FALSE(TPolyphaseResampler::Supports(0, 48000));
  EXPECT_FALSE(TPolyphaseResampler::Supports(44100, -1));
  EXPECT_FALSE(TPolyphaseResampler(44100, 47999, 2).Usable());
  EXPECT_FALSE(TPolyphaseResampler(44100, 48000, 3).Usable());
  TPolyphaseResampler unusable(0, 48000, 2);
  float b[8] = {};
  EXPECT_EQ(unusable.InputFramesNeeded(512), 0);
  EXPECT_EQ(unusable.Process(b, 1, b, 4), -1);
  EXPECT_EQ(unusable.Drain(b, 4), -1);
}

// The AVX2 kernel (fused multiply-add) and the plain one agree to float
// rounding.
TEST(PolyphaseResampler, WideKernelAgreesWithThePlainOne) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (!WideVectorKernels() || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA on this processor";
#else
  GTEST_SKIP() << "no AVX2 and FMA on this processor";
#endif
  const auto in = StereoTones(44100, 30000, 997.0, 15000.0);
  TPolyphaseResampler wide(44100, 48000, 2);
  SetWideVectorKernels(false);
  TPolyphaseResampler plain(44100, 48000, 2);
  SetWideVectorKernels(true);
  const auto a = Stream(wide, in, 2, {512});
  const auto b = Stream(plain, in, 2, {512});
  ASSERT_EQ(a.size(), b.size());
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
  EXPECT_LT(worst, 1e-6);
  EXPECT_NE(a, b) << "both ran the same kernel";
}

}  // namespace
}  // namespace vx
