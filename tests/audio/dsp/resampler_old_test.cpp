#include "audio/dsp/resampler_old.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "audio/dsp/resampler_new.h"
#include "tests/audio/signal_test_helpers.h"

namespace vx {
namespace {

TEST(ResamplerOld, StagesClampsAndPitchFolding) {
  struct Case {
    int in, out, quality;
    double ratio;
    int cents;
    int up, dn;
    double inc;
    bool integral, prefilter, stretch;
    double wantRatio;
    int wantCents, wantOut;
  } cases[] = {
      {44100, 44100, 4, 1.0, 0, 0, 0, 1.0, true, false, false, 1.0, 0, 44100},
      {44100, 88200, 4, 1.0, 0, 1, 0, 0.5, true, false, false, 1.0, 0, 88200},
      {44100, 48000, 4, 1.0, 0, 2, 3, 0.459375, false, false, false, 1.0, 0, 48000},
      {48000, 44100, 1, 1.0, 0, 0, 1, 48000.0 / 44100 / 2, false, true, false, 1.0, 0, 44100},
      {44100, 44100, 4, 5.0, 0, 0, 0, 1.0, true, false, true, 4.0, 0, 44100},
      {44100, 44100, 4, 0.25, 0, 0, 0, 1.0, true, false, true, 0.5, 0, 44100},
      // +1,400 cents is +200: stretch by 2^(200/1200), then convert to the lowered rate
      {44100, 44100, 4, 1.0, 1400, 2, 3, 44100.0 * 4 / 39289 / 8, false, false, true, std::pow(2.0, 200 / 1200.0), 200,
       39289},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " q" << c.quality << " " << c.ratio << " "
                                    << c.cents);
    TResamplerOld r(c.in, c.out, c.quality, c.ratio, 4, c.cents);
    EXPECT_TRUE(r.SettingsUsable);
    EXPECT_EQ(r.PitchShiftCents, c.wantCents);
    EXPECT_EQ(r.OutSampRate, c.wantOut);
    EXPECT_NEAR(r.DurationRatio, c.wantRatio, 1e-12);
    EXPECT_EQ(r.TimeStretchOldEnabled, c.stretch);
    EXPECT_EQ(r.TimeStretchOld != nullptr, c.stretch);
    EXPECT_EQ(r.IntegralResample, c.integral);
    EXPECT_EQ(r.NumUpSamplers, c.up);
    EXPECT_EQ(r.NumDnSamplers, c.dn);
    EXPECT_NEAR(r.SampleInc, c.inc, 1e-9);
    EXPECT_EQ(r.FastHalfBand12thOrderFiltLt != nullptr, c.prefilter);
    EXPECT_EQ(r.FinalLatencyByteCount, TResamplerOld::kLatencyNotComputed);
    if (c.stretch) {
      EXPECT_GT(r.LatencySamps, 0);
      EXPECT_NEAR(r.LatencyMS, r.LatencySamps * 1000.0 / c.in, 1e-9);
    }
  }
}

TEST(ResamplerOld, UnusableSettingsLeaveBlocksAlone) {
  for (auto [in, out, ratio, cents] : {std::tuple{0, 48000, 1.0, 0}, std::tuple{44100, -1, 1.0, 0},
                                       std::tuple{44100, 48000, std::nan(""), 0},
                                       std::tuple{44100, 48000, 1.0, -2147483647}}) {
    SCOPED_TRACE(testing::Message() << in << " " << out << " " << ratio << " " << cents);
    TResamplerOld r(in, out, 4, ratio, 4, cents);
    EXPECT_FALSE(r.SettingsUsable);
    EXPECT_FALSE(r.SetInOutBufSizes(8192, 4096));
    std::vector<float> buf(1024, 0.25f);
    int32_t n = 4096;
    r.ProcessInterleavedStereoBuffer(buf.data(), n);
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(buf, std::vector<float>(1024, 0.25f));
  }
}

TEST(ResamplerOld, BlockSizesAndQueues) {
  TResamplerOld same(44100, 44100, 4, 1.0, 4, 0);
  ASSERT_TRUE(same.SetInOutBufSizes(same.MinInBufSize(4096), 4096));  // one frame more than the output
  auto tone = test::SineWave(1024, 1000.0, 44100);
  auto buf = tone;
  int32_t n = 4096;
  same.ProcessInterleavedStereoBuffer(buf.data(), n);
  EXPECT_EQ(n, 4096);
  EXPECT_EQ(buf, tone);

  TResamplerOld r(44100, 48000, 4, 1.0, 4, 0);
  const int32_t out = 4096;
  const int32_t min = r.MinInBufSize(out);
  EXPECT_EQ(min, (int32_t(out / 8.0 * 44100 / 48000) + 1) * 8);
  EXPECT_EQ(r.MinInBufSizePowerOfTwo(out), 4096);
  EXPECT_EQ(r.MaxOutBufSize(min), (int32_t(min / 8.0 * 48000 / 44100) - 1) * 8);
  ASSERT_TRUE(r.SetInOutBufSizes(min, out));
  const int32_t queue = r.OverflowBufSizeBytes;
  EXPECT_FALSE(r.SetInOutBufSizes(min - 8, out));
  EXPECT_EQ(r.OverflowBufSizeBytes, queue);
  EXPECT_EQ(r.fInbufSize, min);

  // Too little held: nothing; after more input than one block needs, a full block.
  ASSERT_TRUE(r.SetInOutBufSizes(2 * min, out));
  std::vector<float> b(8192, 0.0f);
  n = 0;
  EXPECT_FALSE(r.GetOverflowStereo(b.data(), n));
  EXPECT_EQ(n, 0);
  const auto src = test::SineWave(200000, 1000.0, 44100);
  size_t pos = 0;
  bool gotFull = false;
  for (int i = 0; i < 20 && !gotFull; ++i) {
    for (int32_t k = 0; k < 2 * min / 4; ++k) b[size_t(k)] = src[pos++];
    n = 2 * min;
    r.ProcessInterleavedStereoBuffer(b.data(), n);
    EXPECT_LE(n, out);
    if (r.NumBytesInOverflowBuf >= out / 2) {
      n = 0;
      EXPECT_TRUE(r.GetOverflowStereo(b.data(), n));
      EXPECT_EQ(n, out);
      gotFull = true;
    }
  }
  EXPECT_TRUE(gotFull);

  // Input larger than the agreed block whose output cannot fit: left alone.
  std::vector<float> big(65536, 0.5f);
  n = 65536 * 4;
  r.ProcessInterleavedStereoBuffer(big.data(), n);
  EXPECT_EQ(n, 65536 * 4);
  EXPECT_EQ(big[100], 0.5f);
}

// Streams interleaved stereo the way the ASIO output does: a held block
// first, else the agreed input block; then the end-of-stream drain.
std::vector<float> StreamOld(TResamplerOld& r, const std::vector<float>& l, const std::vector<float>& rt,
                             int32_t outBytes, bool* equal = nullptr, int* drainCalls = nullptr) {
  const int32_t in = r.MinInBufSize(outBytes);
  EXPECT_TRUE(r.SetInOutBufSizes(in, outBytes));
  std::vector<float> out, buf(size_t(std::max(in, outBytes)) / 4 + 16);
  bool same = true;
  auto take = [&](int32_t n) {
    for (int32_t i = 0; i < n / 8; ++i) {
      out.push_back(buf[size_t(2 * i)]);
      same = same && buf[size_t(2 * i)] == buf[size_t(2 * i + 1)];
    }
  };
  size_t pos = 0;
  const size_t frames = size_t(in / 8);
  while (pos + frames <= l.size()) {
    int32_t n = 0;
    if (r.GetOverflowStereo(buf.data(), n)) {
      take(n);
      continue;
    }
    for (size_t i = 0; i < frames; ++i) {
      buf[2 * i] = l[pos + i];
      buf[2 * i + 1] = rt[pos + i];
    }
    pos += frames;
    n = in;
    r.ProcessInterleavedStereoBuffer(buf.data(), n);
    take(n);
  }
  int calls = 0;
  for (int32_t n = 0; r.GetFinalOverflowStereo(buf.data(), n) && calls < 10000; ++calls) take(n);
  if (equal) *equal = same;
  if (drainCalls) *drainCalls = calls;
  return out;
}

TEST(ResamplerOld, ToneKeepsFrequencyLevelAndPurity) {
  for (auto [in, outRate] : {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{22050, 44100}}) {
    SCOPED_TRACE(testing::Message() << in << " -> " << outRate);
    const auto tone = test::SineWave(size_t(in) * 2, 1000.0, in, 0.5);
    TResamplerOld r(in, outRate, 4, 1.0, 4, 0);
    bool equal = false;
    const auto out = StreamOld(r, tone, tone, 8192, &equal);
    EXPECT_TRUE(equal);
    const double consumed = double(tone.size() / size_t(r.fInbufSize / 8) * size_t(r.fInbufSize / 8));
    EXPECT_NEAR(double(out.size()), consumed * outRate / in, 1024.0);
    const auto rep = test::AnalyseTone(out, out.size() / 4, 32768, outRate);
    EXPECT_NEAR(rep.hz, 1000.0, 0.5);
    EXPECT_NEAR(rep.levelDb, 20 * std::log10(0.5), 0.1);
    EXPECT_LT(rep.worstOtherDb, -60.0);
  }
}

// The newer resampler streamed as the preload rings use it: the input its
// next output block needs, then the drain; the left channel.
std::vector<float> StreamNew(TReSamplerNew& r, const std::vector<float>& l, int block) {
  std::vector<float> out, buf;
  size_t pos = 0;
  auto take = [&](int32_t n) {
    for (int32_t i = 0; i < n / 8; ++i) out.push_back(buf[size_t(2 * i)]);
  };
  while (pos < l.size()) {
    const size_t want = std::min(size_t(r.GetInputFramesNeeded(block)), l.size() - pos);
    buf.assign(std::max<size_t>(want, size_t(block)) * 2 + 16, 0.0f);
    for (size_t i = 0; i < want; ++i) buf[2 * i] = buf[2 * i + 1] = l[pos + i];
    int32_t n = int32_t(want * 8);
    r.ProcessInterleavedStereoBuffer(buf.data(), n);
    take(n);
    pos += want;
  }
  buf.assign(size_t(block) * 2, 0.0f);
  for (int32_t n = 0, calls = 0; r.GetFinalOverflowInterleavedStereo(buf.data(), n) && calls < 100000; ++calls) take(n);
  return out;
}

// The output path resamples a song at another rate than the driver's with
// the newer resampler, where the older one would serve a plain rate change:
// on tones across the band the newer one's level is as true and its spurious
// components no stronger.
TEST(ResamplerOld, NewerResamplerIsAtLeastAsCleanForAPlainRateChange) {
  for (auto [in, outRate] : {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{44100, 96000}}) {
    for (double hz : {100.0, 1000.0, 8000.0, 16000.0}) {
      SCOPED_TRACE(testing::Message() << in << " -> " << outRate << ", " << hz << " Hz");
      const auto tone = test::SineWave(size_t(in) * 2, hz, in, 0.5);
      TResamplerOld older(in, outRate, 4, 1.0, 4, 0);
      const auto a = StreamOld(older, tone, tone, 8192);
      TReSamplerNew newer(in, outRate, 4, 1.0, proc_mode_kProDefaultMode, 0, 1024, true);
      const auto b = StreamNew(newer, tone, 1024);
      ASSERT_GT(a.size(), size_t(32768 + outRate / 4));
      ASSERT_GT(b.size(), size_t(32768 + outRate / 4));
      const auto ra = test::AnalyseTone(a, size_t(outRate / 4), 32768, outRate);
      const auto rb = test::AnalyseTone(b, size_t(outRate / 4), 32768, outRate);
      EXPECT_NEAR(rb.hz, hz, 0.5);
      const double want = 20 * std::log10(0.5);
      EXPECT_LE(std::abs(rb.levelDb - want), std::abs(ra.levelDb - want) + 0.02) << "older " << ra.levelDb
                                                                                  << " dB, newer " << rb.levelDb;
      EXPECT_LE(rb.worstOtherDb, ra.worstOtherDb + 1.0) << "older " << ra.worstOtherDb << " dB, newer "
                                                        << rb.worstOtherDb;
    }
  }
}

// A stretched stream drains its held output and the stretcher's latency,
// returns false once and is then ready for the next stream.
TEST(ResamplerOld, StretchedStreamDrainsThenIsReadyAgain) {
  const auto tone = test::SineWave(44100, 440.0, 44100, 0.5);
  TResamplerOld r(44100, 48000, 4, 2.0, 3, 0);
  int calls = 0;
  const auto out = StreamOld(r, tone, tone, 4096, nullptr, &calls);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(r.FinalLatencyByteCount, TResamplerOld::kLatencyNotComputed);
  EXPECT_EQ(r.NumBytesInOverflowBuf, 0);
  const double consumed = double(tone.size() / size_t(r.fInbufSize / 8) * size_t(r.fInbufSize / 8));
  EXPECT_GE(double(out.size()), consumed * 2.0 * 48000 / 44100 - 1024);
  EXPECT_NEAR(test::AnalyseTone(out, out.size() / 4, 16384, 48000).hz, 440.0, 5.0);
  r.Reset(44100, 48000, 4, 2.0, 3, 0, true);
  std::vector<float> buf(4096);
  int32_t n = 0;
  EXPECT_TRUE(r.GetFinalOverflowStereo(buf.data(), n));  // the new stream's latency is pushed out again
  EXPECT_NE(r.FinalLatencyByteCount, TResamplerOld::kLatencyNotComputed);
}

// A driver's stream through the stretching resampler, one fixed output block
// a pass with held output first: over twenty seconds the output is the
// stretched and rate-changed length, and a marker every second is heard where
// speed and rate put it, within the longest period the stretcher repeats or
// skips (25 ms of input, at the pitch-shifted output rate) of where the first
// was: the stream neither drifts nor gains.
TEST(ResamplerOld, StretchedStreamKeepsItsPace) {
  struct Case {
    int in, out, srcQuality, stretchQuality, cents;
    double speed;
  } cases[] = {
      {44100, 48000, 4, 4, 0, 0.95}, {44100, 48000, 1, 1, 0, 1.25}, {48000, 44100, 3, 5, 0, 0.95},
      {44100, 48000, 2, 8, 100, 1.0}, {44100, 44100, 4, 3, -100, 0.8}, {44100, 48000, 4, 7, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " speed " << c.speed << " cents " << c.cents
                                    << " stretch quality " << c.stretchQuality);
    const double ratio = 1.0 / c.speed;
    TResamplerOld r(c.in, c.out, c.srcQuality, ratio, c.stretchQuality, c.cents);
    ASSERT_TRUE(r.TimeStretchOldEnabled);
    const int32_t pass = 256;
    const int32_t inBytes = r.MinInBufSize(pass * 8);
    ASSERT_TRUE(r.SetInOutBufSizes(inBytes, pass * 8));
    const int32_t inFrames = inBytes / 8;
    // A quiet tone with a loud 60 ms burst at the start of every second.
    const int seconds = 20;
    const size_t frames = size_t(c.in) * seconds;
    std::vector<float> block(size_t(2 * (inFrames + 4 * pass)));
    std::vector<float> left;
    size_t at = 0;
    while (at + size_t(inFrames) <= frames) {
      int32_t n = 0;
      if (!r.GetOverflowStereo(block.data(), n)) {
        for (int32_t k = 0; k < inFrames; ++k) {
          const size_t i = at + size_t(k);
          const double t = double(i) / c.in;
          const float v = float(i % size_t(c.in) < size_t(c.in) * 6 / 100 ? 0.8 * std::sin(2 * M_PI * 1000.0 * t)
                                                                           : 0.1 * std::sin(2 * M_PI * 220.0 * t));
          block[size_t(2 * k)] = block[size_t(2 * k + 1)] = v;
        }
        at += size_t(inFrames);
        n = inBytes;
        r.ProcessInterleavedStereoBuffer(block.data(), n);
      }
      ASSERT_GT(n, 0);
      for (int32_t k = 0; k < n / 8; ++k) left.push_back(block[size_t(2 * k)]);
    }
    const double perInFrame = ratio * c.out / c.in;
    EXPECT_NEAR(double(left.size()), double(at) * perInFrame, 2.0 * pass);
    std::vector<double> bursts;
    for (size_t f = 0; f < left.size(); ++f)
      if (std::fabs(left[f]) > 0.5f && (bursts.empty() || double(f) - bursts.back() > 0.5 * c.in * perInFrame))
        bursts.push_back(double(f));
    ASSERT_GE(bursts.size(), size_t(seconds - 1));
    for (size_t k = 1; k < bursts.size(); ++k)
      ASSERT_NEAR(bursts[k] - bursts[0], double(k) * c.in * perInFrame, 0.025 * c.in * r.OutVsInRateRatio + 8)
          << "burst " << k;
  }
}

}  // namespace
}  // namespace vx
