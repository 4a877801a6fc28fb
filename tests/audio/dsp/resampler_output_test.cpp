// The converter's rate conversions give, bit for bit, the output they gave
// before their kernels were reworked for speed: each case's whole output
// (blocks as the converter drives them, then the drain) is hashed and held to
// the hash of the earlier kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/dsp/resampler_new.h"
#include "audio/dsp/sample_conversion.h"

namespace vx {
namespace {

// Two seconds of something like music, made without the maths library so
// that every machine makes the same samples: plucked notes with overtones
// (a rotating phasor per partial, decaying), a chord held under them, noise
// bursts on the beats like a drum, a little hiss; the right channel mixes
// the parts otherwise than the left.
void MusicLike(int rate, size_t frames, std::vector<float>& lt, std::vector<float>& rt) {
  lt.assign(frames, 0.0f);
  rt.assign(frames, 0.0f);
  struct TPartial {
    double re = 0, im = 0, cr = 1, ci = 0, decay = 1;
  };
  // cos and sin of 2 pi f / rate by a few doublings of a small-angle Taylor step.
  auto step = [rate](double hz, double& c, double& s) {
    double x = 2.0 * 3.14159265358979323846 * hz / rate / 256.0;
    c = 1.0 - x * x / 2.0 + x * x * x * x / 24.0;
    s = x - x * x * x / 6.0 + x * x * x * x * x / 120.0;
    for (int i = 0; i < 8; ++i) {
      const double c2 = c * c - s * s, s2 = 2.0 * s * c;
      c = c2, s = s2;
    }
  };
  const double notes[] = {220.0, 277.18, 329.63, 440.0, 392.0, 293.66, 493.88, 659.26};
  const double chord[] = {110.0, 164.81, 261.63};
  std::vector<TPartial> pluck, pad;
  for (double hz : chord) {
    TPartial p;
    step(hz, p.cr, p.ci);
    p.re = 0.08;
    pad.push_back(p);
  }
  uint32_t noise = 0x12345678u;
  auto rnd = [&noise]() {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    return double(int32_t(noise)) / 2147483648.0;
  };
  const size_t beat = size_t(rate) / 4;
  double drum = 0, drumLp = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (i % beat == 0) {
      pluck.clear();
      const double f = notes[(i / beat) % 8];
      for (int h = 1; h <= 6; ++h) {
        TPartial p;
        step(f * h, p.cr, p.ci);
        p.re = 0.25 / h;
        p.decay = 1.0 - 0.00004 * h * h;
        pluck.push_back(p);
      }
      drum = (i / beat) % 2 ? 0.5 : 0.3;
    }
    double a = 0, b = 0;
    for (size_t k = 0; k < pluck.size(); ++k) {
      TPartial& p = pluck[k];
      const double re = (p.re * p.cr - p.im * p.ci) * p.decay, im = (p.re * p.ci + p.im * p.cr) * p.decay;
      p.re = re, p.im = im;
      (k % 2 ? b : a) += re;
    }
    double held = 0;
    for (TPartial& p : pad) {
      const double re = p.re * p.cr - p.im * p.ci, im = p.re * p.ci + p.im * p.cr;
      p.re = re, p.im = im;
      held += re;
    }
    drumLp += 0.3 * (rnd() * drum - drumLp);
    drum *= 0.9995;
    const double hiss = 0.002 * rnd();
    lt[i] = float(a + 0.6 * b + held + drumLp + hiss);
    rt[i] = float(0.6 * a + b + 0.8 * held + 0.7 * drumLp - hiss);
  }
}

// Runs the source through a resampler in the converter's way: asks for the
// input of a 512-frame block, converts it in place, then drains the rest.
// Returns the FNV-1a hash of the output's bytes and counts its frames.
uint64_t ConvertAndHash(int in, int out, bool stereo, const std::vector<float>& lt, const std::vector<float>& rt,
                        size_t& frames) {
  const int block = 512, ch = stereo ? 2 : 1;
  TReSamplerNew r(in, out, 4, 1.0, 0, 0, block, stereo);
  uint64_t h = 14695981039346656037ull;
  frames = 0;
  std::vector<float> buf;
  auto take = [&](int32_t bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(buf.data());
    for (int32_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    frames += size_t(bytes / (4 * ch));
  };
  for (size_t pos = 0; pos < lt.size();) {
    const size_t want = std::min(size_t(r.GetInputFramesNeeded(block)), lt.size() - pos);
    buf.assign(std::max<size_t>(want, size_t(4 * block)) * size_t(ch), 0.0f);
    for (size_t i = 0; i < want; ++i) {
      if (stereo)
        buf[2 * i] = lt[pos + i], buf[2 * i + 1] = rt[pos + i];
      else
        buf[i] = lt[pos + i];
    }
    int32_t n = int32_t(want) * 4 * ch;
    const int32_t res = stereo ? r.ProcessInterleavedStereoBuffer(buf.data(), n) : r.ProcessMonoBuffer(buf.data(), n);
    EXPECT_TRUE(res == RESAMPLER_ERR_BUFFER_IS_READY || res == RESAMPLER_ERR_NEED_MORE_DATA) << res;
    take(n);
    pos += want;
  }
  buf.assign(size_t(4 * block * ch), 0.0f);
  auto drain = [&](int32_t& n) {
    return stereo ? r.GetFinalOverflowInterleavedStereo(buf.data(), n) : r.GetFinalOverflowMono(buf.data(), n);
  };
  for (int32_t n = 0; drain(n);) take(n);
  return h;
}

TEST(ReSamplerNew, ConverterRatesGiveTheEarlierKernelsOutput) {
  struct Case {
    int in, out;
    bool stereo;
    size_t frames;
    uint64_t hash;
  } cases[] = {
      {44100, 48000, true, 96000, 0x1fc39c7d52acff23ull}, {44100, 48000, false, 96000, 0xe2131add0564b814ull},
      {48000, 44100, true, 88200, 0x4b1c9d715fb9fb5eull}, {48000, 44100, false, 88200, 0x7647a0580d125ad7ull},
      {96000, 44100, true, 88200, 0x592a549f173e94f9ull}, {96000, 44100, false, 88200, 0x3cc65e249f374323ull},
  };
  const double dc = TINY_DC_DBL;
  const uint32_t mask = TINY_PATTERN_MASK;
  const bool wide = WideVectorKernels();
  for (const bool useWide : {true, false}) {
    SetWideVectorKernels(useWide);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << (c.stereo ? " stereo" : " mono")
                                      << (WideVectorKernels() ? ", wide kernels" : ""));
      std::vector<float> lt, rt;
      MusicLike(c.in, size_t(2 * c.in), lt, rt);
      // Every case from the offset pattern's starting point.
      TINY_DC_DBL = 1e-12;
      TINY_PATTERN_MASK = 0x868CC251u;
      size_t frames = 0;
      const uint64_t h = ConvertAndHash(c.in, c.out, c.stereo, lt, rt, frames);
      EXPECT_EQ(frames, c.frames);
      EXPECT_EQ(h, c.hash);
    }
  }
  SetWideVectorKernels(wide);
  TINY_DC_DBL = dc, TINY_PATTERN_MASK = mask;
}

}  // namespace
}  // namespace vx
