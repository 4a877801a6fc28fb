#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/dsp/resampler_new.h"
#include "audio/dsp/resampler_simple.h"
#include "audio/dsp/sample_conversion.h"
#include "tests/audio/signal_test_helpers.h"

namespace vx {
namespace {

// Stage counts, step and power-of-two test for rate pairs and qualities.
TEST(ReSamplerNew, StageCountsAndStepByRatesAndQuality) {
  struct Case {
    int in, out, quality, up, dn;
    double inc;
    bool integral;
    int direction;
    bool prefilter;
  } cases[] = {
      {44100, 48000, 4, 2, 3, 0.459375, false, 1, false},
      {44100, 48000, 3, 2, 3, 0.459375, false, 1, false},
      {44100, 48000, 2, 1, 2, 0.459375, false, 1, false},
      {44100, 48000, 1, 0, 1, 0.459375, false, 1, true},
      {48000, 44100, 4, 2, 3, 192000.0 / 44100 / 8, false, -1, false},
      {48000, 44100, 1, 0, 1, 48000.0 / 44100 / 2, false, -1, true},
      {22050, 44100, 4, 1, 0, 0.5, true, 1, false},
      {44100, 88200, 1, 1, 0, 0.5, true, 1, false},
      {48000, 24000, 4, 0, 1, 2.0, true, -1, false},
      {44100, 44100, 4, 0, 0, 1.0, true, 0, false},
      {1, 100000, 4, 11, 0, 1.31072 / 2, false, 1, false},  // 17 up, 1 down, cut back together
      {1, 4096, 4, 11, 0, 1.0 / 4096, true, 1, false},      // a power of two still fits the stage arrays
      {100000, 1, 4, 0, 11, 400000.0 / 1048576, false, -1, false},  // 20 down stages asked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " q" << c.quality);
    TReSamplerNew r(c.in, c.out, c.quality, 1.0, 0, 0, 512, true);
    EXPECT_EQ(r.NumUpSamplers, c.up);
    EXPECT_EQ(r.NumDnSamplers, c.dn);
    EXPECT_NEAR(r.SampleInc, c.inc, 1e-12);
    EXPECT_EQ(r.IntegralResample, c.integral);
    EXPECT_EQ(r.ResampleDirection, c.direction);
    EXPECT_EQ(r.FastHalfBand12thOrderFiltLt != nullptr, c.prefilter);
    for (int i = 0; i < kMaxResampleStages; ++i) {
      EXPECT_EQ(r.UpSamplerLt[i] != nullptr, i < c.up);
      EXPECT_EQ(r.DnSamplerRt[i] != nullptr, i < c.dn);
    }
    if (c.dn > 0) {
      EXPECT_EQ(r.DnSamplerLt[c.dn - 1]->fResampleOrder, 0);  // the last halving is order 0
    }
  }
}

// Bad settings are refused instead of dividing by zero or looping for ever.
TEST(ReSamplerNew, UnusableRatesAndRatiosAreRefused) {
  struct Case {
    int in, out;
    double ratio;
  } cases[] = {{0, 48000, 1.0}, {44100, 0, 1.0}, {-44100, 48000, 1.0}, {44100, 48000, NAN}, {44100, 48000, INFINITY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " " << c.out << " " << c.ratio);
    TReSamplerNew r(c.in, c.out, 4, c.ratio, 0, 0, 512, false);
    std::vector<float> buf(1024, 0.25f);
    int32_t n = 2048;
    EXPECT_EQ(r.ProcessMonoBuffer(buf.data(), n), RESAMPLER_ERR_PROCESS_FAILED);
    EXPECT_EQ(n, 2048);
    EXPECT_FALSE(r.SetOutBufSizeSamps(512));
    EXPECT_EQ(r.GetInputFramesNeeded(512), 0);
    EXPECT_FALSE(r.GetFinalOverflowMono(buf.data(), n));
    TReSamplerSimple s(c.in, c.out, 4, 512, false);
    if (std::isfinite(c.ratio)) {
      EXPECT_FALSE(s.SetOutBufSizeSamps(512));
      std::vector<int16_t> sh(512, 7);
      int32_t sn = 1024;
      EXPECT_EQ(s.ProcMonoShort_IO(sh.data(), sh.data(), sn), RESAMPLER_ERR_PROCESS_FAILED);
    }
  }
  TReSamplerNew ok(44100, 48000, 4, 1.0, 0, 0, 512, false);
  ok.SetStretchAndPitch(NAN, 0);
  EXPECT_EQ(ok.TimeStretchNew, nullptr);
  EXPECT_EQ(ok.DurationRatio, 1.0);
}

TEST(ReSamplerNew, StatusCodes) {
  const auto tone = test::SineWave(4096, 1000.0, 44100);
  {  // equal rates, no stretch: untouched
    TReSamplerNew r(44100, 44100, 4, 1.0, 0, 0, 512, true);
    EXPECT_EQ(r.GetInputFramesNeeded(512), 512);
    auto buf = tone;
    int32_t n = 4096;
    EXPECT_EQ(r.ProcessInterleavedStereoBuffer(buf.data(), n), RESAMPLER_ERR_PROCESSING_NOT_NECESSARY);
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(buf, tone);
  }
  TReSamplerNew r(44100, 48000, 4, 1.0, 0, 0, 512, true);
  auto buf = tone;
  int32_t n = 0;
  EXPECT_EQ(r.ProcessInterleavedStereoBuffer(buf.data(), n), RESAMPLER_ERR_PROCESSING_NOT_NECESSARY);
  n = 4096;
  EXPECT_EQ(r.ProcessMonoBuffer(buf.data(), n), RESAMPLER_ERR_PROCESS_FAILED);  // stereo instance
  EXPECT_EQ(n, 4096);
  EXPECT_EQ(buf, tone);
  EXPECT_FALSE(r.GetFinalOverflowMono(buf.data(), n));
  n = -8;
  EXPECT_EQ(r.ProcessInterleavedStereoBuffer(buf.data(), n), RESAMPLER_ERR_PROCESS_FAILED);
}

// Feeding what the resampler asks for gives full blocks or, when it falls
// short, everything held; the queue never overruns, and the end of the
// stream drains block by block.
TEST(ReSamplerNew, OverflowAndFinalOverflowSequences) {
  const int block = 512;
  TReSamplerNew r(44100, 48000, 4, 1.0, 0, 0, block, true);
  EXPECT_EQ(r.GetInputFramesNeeded(block), int32_t(512 * 44100.0 / 48000.0) + 1);
  const auto src = test::SineWave(200000, 1000.0, 44100);
  std::vector<float> buf(16384);
  int ready = 0, short_ = 0;
  size_t pos = 0;
  for (int i = 0; i < 100; ++i) {
    const int32_t want = r.GetInputFramesNeeded(block);
    for (int32_t k = 0; k < want; ++k) buf[size_t(2 * k)] = buf[size_t(2 * k + 1)] = src[pos + size_t(k)];
    pos += size_t(want);
    int32_t n = want * 8;
    const int32_t res = r.ProcessInterleavedStereoBuffer(buf.data(), n);
    if (res == RESAMPLER_ERR_BUFFER_IS_READY) {
      ++ready;
      EXPECT_EQ(n, block * 8);
    } else {
      ASSERT_EQ(res, RESAMPLER_ERR_NEED_MORE_DATA);
      ++short_;
      EXPECT_LT(n, block * 8);
      EXPECT_EQ(r.NumSampsInOverflowBuf, 0);
      EXPECT_EQ(r.GetInputFramesNeeded(block), int32_t(512 * 44100.0 / 48000.0) + 1);
    }
    EXPECT_LE(r.NumSampsInOverflowBuf, r.OverflowBufSizeSamps);
  }
  EXPECT_GT(ready, 80);

  // A block whose output cannot fit three blocks is refused untouched.
  std::vector<float> big(2 * 4000, 0.5f);
  const auto bigCopy = big;
  int32_t n = 4000 * 8;
  EXPECT_EQ(r.ProcessInterleavedStereoBuffer(big.data(), n), RESAMPLER_ERR_PROCESS_FAILED);
  EXPECT_EQ(n, 4000 * 8);
  EXPECT_EQ(big, bigCopy);

  // 1,300 input frames give about 1,415: one block now, then 512 and the
  // rest from the drain, then false with 0 bytes.
  while (r.NumSampsInOverflowBuf > 0) {
    int32_t m = 0;
    r.GetFinalOverflowInterleavedStereo(buf.data(), m);
  }
  n = 1300 * 8;
  for (int32_t k = 0; k < 2600; ++k) buf[size_t(k)] = 0.1f;
  EXPECT_EQ(r.ProcessInterleavedStereoBuffer(buf.data(), n), RESAMPLER_ERR_BUFFER_IS_READY);
  const int32_t held = r.NumSampsInOverflowBuf;
  EXPECT_NEAR(held + block, 1300 * 48000.0 / 44100.0, 3.0);
  int32_t m = 0;
  EXPECT_TRUE(r.GetFinalOverflowInterleavedStereo(buf.data(), m));
  EXPECT_EQ(m, block * 8);
  EXPECT_TRUE(r.GetFinalOverflowInterleavedStereo(buf.data(), m));
  EXPECT_EQ(m, (held - block) * 8);
  EXPECT_FALSE(r.GetFinalOverflowInterleavedStereo(buf.data(), m));
  EXPECT_EQ(m, 0);
}

struct SignalCase {
  int in, out;
};

// Streams a 1 kHz tone of amplitude 0.5 through a stereo resampler block by
// block, then drains it; returns the left channel.
template <class R>
std::vector<float> StreamStereo(R& r, const std::vector<float>& l, const std::vector<float>& rt, int block,
                                bool* channelsEqual = nullptr, int* drainCalls = nullptr) {
  std::vector<float> out, buf;
  size_t pos = 0;
  bool equal = true;
  auto take = [&](int32_t n) {
    for (int32_t i = 0; i < n / 8; ++i) {
      out.push_back(buf[size_t(2 * i)]);
      equal = equal && buf[size_t(2 * i)] == buf[size_t(2 * i + 1)];
    }
  };
  while (pos < l.size()) {
    const size_t want = std::min(size_t(r.GetInputFramesNeeded(block)), l.size() - pos);
    buf.assign(std::max<size_t>(want, size_t(block)) * 2 + 16, 0.0f);
    for (size_t i = 0; i < want; ++i) {
      buf[2 * i] = l[pos + i];
      buf[2 * i + 1] = rt[pos + i];
    }
    int32_t n = int32_t(want * 8);
    const int32_t res = r.ProcessInterleavedStereoBuffer(buf.data(), n);
    EXPECT_TRUE(res == RESAMPLER_ERR_BUFFER_IS_READY || res == RESAMPLER_ERR_NEED_MORE_DATA) << res;
    take(n);
    pos += want;
  }
  buf.assign(size_t(block) * 2, 0.0f);
  int calls = 0;
  for (int32_t n = 0; r.GetFinalOverflowInterleavedStereo(buf.data(), n) && calls < 100000; ++calls) take(n);
  if (channelsEqual) *channelsEqual = equal;
  if (drainCalls) *drainCalls = calls;
  return out;
}

// The signal checks: length in x ratio within one block; a 1 kHz tone keeps
// its frequency and level (0.1 dB) with everything else 60 dB below; equal
// channels stay equal.
TEST(ReSamplerNew, ToneKeepsFrequencyLevelAndPurity) {
  for (const SignalCase& c : {SignalCase{44100, 48000}, SignalCase{48000, 44100}, SignalCase{22050, 44100}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const int block = 1024;
    const auto tone = test::SineWave(size_t(c.in) * 2, 1000.0, c.in, 0.5);
    TReSamplerNew r(c.in, c.out, 4, 1.0, 0, 0, block, true);
    bool equal = false;
    const auto out = StreamStereo(r, tone, tone, block, &equal);
    EXPECT_TRUE(equal);
    EXPECT_NEAR(double(out.size()), tone.size() * double(c.out) / c.in, block);
    const auto rep = test::AnalyseTone(out, out.size() / 4, 32768, c.out);
    EXPECT_NEAR(rep.hz, 1000.0, 0.5);
    EXPECT_NEAR(rep.levelDb, 20 * std::log10(0.5), 0.1);
    EXPECT_LT(rep.worstOtherDb, -60.0);
  }
}

// Where the processor has AVX2 the stereo stages and the offset run four
// doubles to a vector; they give, bit for bit, what the two-double kernels
// give, and leave the offset pattern where those leave it. Two resamplers
// take the same blocks (odd sizes, so that pairs and offset groups are cut),
// one with the wide kernels and one without, each from the same pattern point.
TEST(ReSamplerNew, WideKernelsGiveTheNarrowKernelsOutput) {
  if (!WideVectorKernels()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Case {
    int in, out, quality;
  } cases[] = {{44100, 48000, 4}, {48000, 44100, 4}, {22050, 48000, 4}, {32000, 48000, 4}, {96000, 44100, 4},
               {44100, 96000, 4}, {22050, 44100, 4}, {96000, 48000, 4}, {44100, 48000, 2}, {48000, 32000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " q" << c.quality);
    const auto l = test::SineWave(20000, 1000.0, c.in, 0.5), rt = test::SineWave(20000, 300.0, c.in, 0.3);
    TReSamplerNew wide(c.in, c.out, c.quality, 1.0, 0, 0, 333, true);
    TReSamplerNew narrow(c.in, c.out, c.quality, 1.0, 0, 0, 333, true);
    std::vector<float> a, b;
    size_t pos = 0, blocks = 0;
    for (int block = 333; pos < l.size(); block = block * 7 % 901 + 3, ++blocks) {
      const size_t want = std::min(size_t(wide.GetInputFramesNeeded(block)), l.size() - pos);
      ASSERT_EQ(size_t(narrow.GetInputFramesNeeded(block)), size_t(wide.GetInputFramesNeeded(block)));
      a.assign(std::max<size_t>(want, size_t(block)) * 2 + 16, 0.0f);
      for (size_t i = 0; i < want; ++i) a[2 * i] = l[pos + i], a[2 * i + 1] = rt[pos + i];
      b = a;
      const double dc = TINY_DC_DBL;
      const uint32_t mask = TINY_PATTERN_MASK;
      int32_t na = int32_t(want * 8), nb = na;
      SetWideVectorKernels(true);
      const int32_t ra = wide.ProcessInterleavedStereoBuffer(a.data(), na);
      const double dcWide = TINY_DC_DBL;
      const uint32_t maskWide = TINY_PATTERN_MASK;
      TINY_DC_DBL = dc, TINY_PATTERN_MASK = mask;
      SetWideVectorKernels(false);
      const int32_t rb = narrow.ProcessInterleavedStereoBuffer(b.data(), nb);
      SetWideVectorKernels(true);
      ASSERT_EQ(ra, rb);
      ASSERT_EQ(na, nb);
      ASSERT_EQ(TINY_DC_DBL, dcWide);
      ASSERT_EQ(TINY_PATTERN_MASK, maskWide);
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + na / 4, b.begin())) << "block " << blocks;
      pos += want;
    }
    EXPECT_GT(blocks, 20u);
  }
}

// The simple resampler converts exactly as the newer one does.
TEST(ReSamplerSimple, MatchesTheNewerResampler) {
  for (const SignalCase& c : {SignalCase{44100, 48000}, SignalCase{48000, 44100}, SignalCase{22050, 44100}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const auto l = test::SineWave(30000, 1000.0, c.in, 0.5), rt = test::SineWave(30000, 300.0, c.in, 0.3);
    TReSamplerNew a(c.in, c.out, 4, 1.0, 0, 0, 700, true);
    TReSamplerSimple b(c.in, c.out, 4, 700, true);
    const auto x = StreamStereo(a, l, rt, 700), y = StreamStereo(b, l, rt, 700);
    ASSERT_EQ(x.size(), y.size());
    double worst = 0;  // apart from the anti-underflow offsets and float rounding
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, double(std::fabs(x[i] - y[i])));
    EXPECT_LT(worst, 1e-6);
  }
}

TEST(ReSamplerSimple, SixteenBitCalls) {
  {  // 48 to 44.1 kHz stereo, 4,096-byte blocks: 4 x (trunc(1,024 x 48,000 / 44,100) + 1) bytes
    TReSamplerSimple s(48000, 44100, 4, 1024, true);
    EXPECT_EQ(s.GetShortInputBytesNeeded(4096), 4460);
  }
  {  // equal rates: whole frames asked, input copied, nothing else done
    TReSamplerSimple s(44100, 44100, 4, 1024, true);
    EXPECT_EQ(s.GetShortInputBytesNeeded(4098), 4096);
    std::vector<int16_t> in = {-32768, 32767, 5, -5}, out(4, 0);
    int32_t n = 8;
    EXPECT_EQ(s.ProcInterleavedStereoBufShort_IO(in.data(), out.data(), n), RESAMPLER_ERR_PROCESSING_NOT_NECESSARY);
    EXPECT_EQ(out, in);
    EXPECT_EQ(n, 8);
    // mono call on a stereo instance leaves both buffers alone
    std::vector<int16_t> keep = out;
    EXPECT_EQ(s.ProcMonoShort_IO(in.data(), out.data(), n), RESAMPLER_ERR_PROCESS_FAILED);
    EXPECT_EQ(out, keep);
    n = 0;
    EXPECT_EQ(s.ProcInterleavedStereoBufShort_IO(in.data(), out.data(), n), RESAMPLER_ERR_PROCESSING_NOT_NECESSARY);
  }
  {  // -32,768 is -1.0 and back; above 32,767/32,768 clips to 32,767
    const int16_t s16[2] = {-32768, 32767};
    float f[2];
    int32_t n = 4;
    ShortToFloat(s16, f, n);
    EXPECT_EQ(f[0], -1.0f);
    int16_t back[2];
    f[1] = 0.99999f;
    FloatToShort(f, back, n);
    EXPECT_EQ(back[0], -32768);
    EXPECT_EQ(back[1], 32767);
  }
  {  // 16-bit stream at 22.05 to 44.1 kHz in place, then the drain
    TReSamplerSimple s(22050, 44100, 4, 512, true);
    const auto tone = test::SineWave(20000, 1000.0, 22050, 0.5);
    std::vector<int16_t> buf(4096);
    std::vector<float> out;
    size_t pos = 0;
    while (pos + 512 < tone.size()) {
      const int32_t bytes = s.GetShortInputBytesNeeded(512 * 4);
      const size_t frames = size_t(bytes / 4);
      for (size_t i = 0; i < frames; ++i) buf[2 * i] = buf[2 * i + 1] = int16_t(std::lrint(tone[pos + i] * 32767));
      int32_t n = bytes;
      const int32_t res = s.ProcInterleavedStereoBufShort_IO(buf.data(), buf.data(), n);
      ASSERT_TRUE(res == RESAMPLER_ERR_BUFFER_IS_READY || res == RESAMPLER_ERR_NEED_MORE_DATA);
      for (int32_t i = 0; i < n / 4; ++i) out.push_back(float(buf[size_t(2 * i)]) / 32768.0f);
      pos += frames;
    }
    const auto rep = test::AnalyseTone(out, 4096, 16384, 44100);
    EXPECT_NEAR(rep.hz, 1000.0, 0.5);
    EXPECT_NEAR(rep.levelDb, 20 * std::log10(0.5), 0.1);
    // Drain: hold some output first by feeding more than asked.
    int32_t n = 1000 * 4;
    s.ProcInterleavedStereoBufShort_IO(buf.data(), buf.data(), n);
    const int32_t held = s.NumSampsInOverflowBuf;
    ASSERT_GT(held, 0);
    EXPECT_TRUE(s.GetFinalOverflowInterleavedStereoShort(buf.data(), n));
    EXPECT_EQ(n, std::min(held, 512) * 4);
    while (s.GetFinalOverflowInterleavedStereoShort(buf.data(), n)) {
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.NumSampsInOverflowBuf, 0);
  }
  {  // a tiny input while the queue holds a block: the float buffer takes the whole block
    TReSamplerSimple s(22050, 44100, 4, 512, true);
    std::vector<int16_t> buf(4096, 1000);
    int32_t n = 600 * 4;
    s.ProcInterleavedStereoBufShort_IO(buf.data(), buf.data(), n);
    ASSERT_GE(s.NumSampsInOverflowBuf, 512);
    n = 4;
    EXPECT_EQ(s.ProcInterleavedStereoBufShort_IO(buf.data(), buf.data(), n), RESAMPLER_ERR_BUFFER_IS_READY);
    EXPECT_EQ(n, 512 * 4);
    EXPECT_GE(s.ShortToFloatBufSizeBytes, 512 * 8);
  }
}

// Stretching in the same pass: a stretcher appears on demand, the work
// buffers take its whole block even when the caller's block is small, and
// the stream's length follows ratio and rates.
TEST(ReSamplerNew, StretchingInTheSamePass) {
  TReSamplerNew plain(44100, 48000, 4, 1.0, 0, 0, 512, true);
  EXPECT_EQ(plain.TimeStretchNew, nullptr);
  plain.SetStretchAndPitch(1.0, 0);
  ASSERT_NE(plain.TimeStretchNew, nullptr);
  EXPECT_TRUE(plain.TimeStretchNewEnabled);
  EXPECT_GT(plain.GetInputFramesNeeded(512), 512);  // the stretcher primes itself
  TReSamplerNew restarted(44100, 48000, 4, 1.0, 0, 0, 512, true);
  restarted.Reset(44100, 48000, 4, 1.5, 0, 0, 512, true, true);  // a restart at a new speed
  ASSERT_NE(restarted.TimeStretchNew, nullptr);
  EXPECT_EQ(restarted.TimeStretchNew->DurationRatio, 1.5);

  // Pitch shift at ratio 1.0 and below with a short caller block: the
  // stretcher's 1,024 frames land in buffers big enough for them.
  for (double ratio : {1.0, 0.5}) {
    TReSamplerNew r(44100, 48000, 4, ratio, 0, 700, 1024, false);
    ASSERT_NE(r.TimeStretchNew, nullptr);
    std::vector<float> buf(8192, 0.0f);
    const auto tone = test::SineWave(64, 440.0, 44100);
    for (int i = 0; i < 40; ++i) {
      std::copy(tone.begin(), tone.end(), buf.begin());
      int32_t n = 64 * 4;
      r.GetInputFramesNeeded(1024);
      r.ProcessMonoBuffer(buf.data(), n);
      ASSERT_GE(int64_t(r.InterpolateBufLt.size()) * 4,
                (int64_t(r.TimeStretchNew->ElastiqueOutBufsizeSamps) * 4 << r.NumUpSamplers) + 4);
    }
  }

  {
    // When the stream ends while the queue holds a whole block, the last
    // block asked of the stretcher is one frame; the drain still takes its
    // tail in whole blocks.
    TReSamplerNew t(44100, 48000, 4, 1.25, proc_mode_kEfficientTransientMode, 0, 256, false);
    const auto src = test::SineWave(44100, 500.0, 44100, 0.5);
    std::vector<float> buf(65536);
    size_t pos = 0;
    for (int i = 0; i < 8; ++i) {
      int32_t want = t.GetInputFramesNeeded(256);
      if (i == 7) want = t.TimeStretchNew->GetInputFramesNeeded(600);  // one larger block at the end
      std::copy(src.begin() + long(pos), src.begin() + long(pos) + want, buf.begin());
      pos += size_t(want);
      int32_t n = want * 4;
      t.ProcessMonoBuffer(buf.data(), n);
    }
    const bool tiny = t.NumSampsInOverflowBuf >= 256;
    ASSERT_TRUE(tiny);
    t.GetInputFramesNeeded(256);
    EXPECT_EQ(t.TimeStretchNew->ElastiqueOutBufsizeSamps, 1);
    int calls = 0;
    for (int32_t n = 0; t.GetFinalOverflowMono(buf.data(), n) && calls < 100000; ++calls) {
    }
    EXPECT_LT(calls, 60);
  }

  const auto tone = test::SineWave(44100 * 2, 1000.0, 44100, 0.5);
  TReSamplerNew r(44100, 48000, 4, 2.0, proc_mode_kProDefaultMode, 0, 512, true);
  int drainCalls = 0;
  const auto out = StreamStereo(r, tone, tone, 512, nullptr, &drainCalls);
  EXPECT_LT(drainCalls, 40);  // the stretcher's tail comes in whole blocks
  const double expect = tone.size() * 2.0 * 48000.0 / 44100.0;
  EXPECT_NEAR(double(out.size()), expect, 512 + 0.001 * expect);
  EXPECT_NEAR(test::AnalyseTone(out, out.size() / 3, 32768, 48000).hz, 1000.0, 1.0);
}

}  // namespace
}  // namespace vx
