#include "audio/dsp/polyphase_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "audio/dsp/sample_conversion.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vx {

namespace {

// The filter: flat (within 1e-5 dB) to 91 % of the lower Nyquist frequency,
// 130 dB down from that frequency on.
constexpr double kPassEdge = 0.91;
constexpr double kStopDb = 130.0;
constexpr int32_t kMaxPhases = 2048;
constexpr int32_t kMaxTaps = 8192;
constexpr int64_t kMaxTable = int64_t(1) << 21;
// History kept in front of the next output's first tap before it is dropped.
constexpr int64_t kDropAfter = 16384;

struct TDesign {
  int32_t Phases = 0, Step = 0, Taps = 0;
  double Cutoff = 0;  // cycles per input sample
};

TDesign Design(int32_t InRate, int32_t OutRate) {
  TDesign d;
  if (InRate <= 0 || OutRate <= 0) return d;
  const int32_t g = std::gcd(InRate, OutRate);
  d.Phases = OutRate / g;
  d.Step = InRate / g;
  // The lower Nyquist frequency in cycles per input sample.
  const double nyq = 0.5 * std::min(1.0, double(OutRate) / InRate);
  const double width = (1.0 - kPassEdge) * nyq;
  d.Cutoff = 0.5 * (1.0 + kPassEdge) * nyq;
  // Kaiser's estimate of the length for the attenuation over that width.
  const double taps = (kStopDb - 7.95) / (2.285 * 2.0 * M_PI * width) + 1.0;
  d.Taps = taps > kMaxTaps ? kMaxTaps + 1 : (int32_t(std::ceil(taps)) + 31) / 32 * 32;
  return d;
}

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = 0.25 * x * x;
  for (int k = 1; k < 500 && term > 1e-17 * sum; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

// One output frame: the dot product of a coefficient row with each channel's
// history from its first tap.
void DotPlain(const float* c, const float* const* x, int channels, int32_t taps, float* out) {
  typedef float TFloat4 __attribute__((vector_size(16)));
  for (int ch = 0; ch < channels; ++ch) {
    TFloat4 a0{}, a1{}, a2{}, a3{};
    const float* s = x[ch];
    for (int32_t j = 0; j < taps; j += 16) {
      TFloat4 c0, c1, c2, c3, x0, x1, x2, x3;
      std::memcpy(&c0, c + j, 16), std::memcpy(&c1, c + j + 4, 16);
      std::memcpy(&c2, c + j + 8, 16), std::memcpy(&c3, c + j + 12, 16);
      std::memcpy(&x0, s + j, 16), std::memcpy(&x1, s + j + 4, 16);
      std::memcpy(&x2, s + j + 8, 16), std::memcpy(&x3, s + j + 12, 16);
      a0 += c0 * x0, a1 += c1 * x1, a2 += c2 * x2, a3 += c3 * x3;
    }
    const TFloat4 a = (a0 + a1) + (a2 + a3);
    out[ch] = (a[0] + a[1]) + (a[2] + a[3]);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) inline float Sum8(__m256 v) {
  const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
  return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// Four accumulators a channel, so that the multiply-add chains overlap; a
// stereo row loads each coefficient once for both channels.
__attribute__((target("avx2,fma"))) void DotWide(const float* c, const float* const* x, int channels, int32_t taps,
                                                float* out) {
  if (channels == 2) {
    const float* l = x[0];
    const float* r = x[1];
    __m256 l0 = _mm256_setzero_ps(), l1 = l0, l2 = l0, l3 = l0, r0 = l0, r1 = l0, r2 = l0, r3 = l0;
    for (int32_t j = 0; j < taps; j += 32) {
      const __m256 c0 = _mm256_loadu_ps(c + j), c1 = _mm256_loadu_ps(c + j + 8);
      const __m256 c2 = _mm256_loadu_ps(c + j + 16), c3 = _mm256_loadu_ps(c + j + 24);
      l0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(l + j), l0);
      r0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(r + j), r0);
      l1 = _mm256_fmadd_ps(c1, _mm256_loadu_ps(l + j + 8), l1);
      r1 = _mm256_fmadd_ps(c1, _mm256_loadu_ps(r + j + 8), r1);
      l2 = _mm256_fmadd_ps(c2, _mm256_loadu_ps(l + j + 16), l2);
      r2 = _mm256_fmadd_ps(c2, _mm256_loadu_ps(r + j + 16), r2);
      l3 = _mm256_fmadd_ps(c3, _mm256_loadu_ps(l + j + 24), l3);
      r3 = _mm256_fmadd_ps(c3, _mm256_loadu_ps(r + j + 24), r3);
    }
    out[0] = Sum8(_mm256_add_ps(_mm256_add_ps(l0, l1), _mm256_add_ps(l2, l3)));
    out[1] = Sum8(_mm256_add_ps(_mm256_add_ps(r0, r1), _mm256_add_ps(r2, r3)));
    return;
  }
  const float* s = x[0];
  __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
  for (int32_t j = 0; j < taps; j += 32) {
    a0 = _mm256_fmadd_ps(_mm256_loadu_ps(c + j), _mm256_loadu_ps(s + j), a0);
    a1 = _mm256_fmadd_ps(_mm256_loadu_ps(c + j + 8), _mm256_loadu_ps(s + j + 8), a1);
    a2 = _mm256_fmadd_ps(_mm256_loadu_ps(c + j + 16), _mm256_loadu_ps(s + j + 16), a2);
    a3 = _mm256_fmadd_ps(_mm256_loadu_ps(c + j + 24), _mm256_loadu_ps(s + j + 24), a3);
  }
  out[0] = Sum8(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
}

#endif

}  // namespace

bool TPolyphaseResampler::Supports(int32_t InRate, int32_t OutRate) {
  const TDesign d = Design(InRate, OutRate);
  return d.Phases > 0 && d.Phases <= kMaxPhases && d.Taps <= kMaxTaps && int64_t(d.Phases) * d.Taps <= kMaxTable;
}

TPolyphaseResampler::TPolyphaseResampler(int32_t InRate, int32_t OutRate, int Channels) {
  if (Channels < 1 || Channels > 2 || !Supports(InRate, OutRate)) return;
  const TDesign d = Design(InRate, OutRate);
  channels_ = Channels;
  phases_ = d.Phases;
  step_ = d.Step;
  half_ = d.Taps / 2;
  // Row p holds the taps of an output at fraction p / phases past an input
  // frame i, for the frames i - half + 1 .. i + half; each row sums to 1.
  const double beta = 0.1102 * (kStopDb - 8.7);
  const double norm = 1.0 / BesselI0(beta);
  std::vector<double> row(size_t(d.Taps));
  table_.resize(size_t(phases_) * size_t(d.Taps));
  for (int32_t p = 0; p < phases_; ++p) {
    double sum = 0;
    for (int32_t j = 0; j < d.Taps; ++j) {
      const double u = double(p) / phases_ + (half_ - 1 - j);
      const double w = u / half_;
      const double win = std::fabs(w) >= 1.0 ? 0.0 : BesselI0(beta * std::sqrt(1.0 - w * w)) * norm;
      const double a = 2.0 * M_PI * d.Cutoff * u;
      const double sinc = u == 0.0 ? 2.0 * d.Cutoff : std::sin(a) / (M_PI * u);
      row[size_t(j)] = sinc * win;
      sum += row[size_t(j)];
    }
    float* to = table_.data() + size_t(p) * size_t(d.Taps);
    for (int32_t j = 0; j < d.Taps; ++j) to[j] = float(row[size_t(j)] / sum);
  }
  for (int c = 0; c < channels_; ++c) hist_[c].assign(size_t(half_ - 1), 0.0f);
  histStart_ = -(half_ - 1);
  dot_ = DotPlain;
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectorKernels() && __builtin_cpu_supports("fma")) dot_ = DotWide;
#endif
  taps_ = d.Taps;
}

int32_t TPolyphaseResampler::InputFramesNeeded(int32_t OutFrames) const {
  if (!Usable() || OutFrames <= 0 || draining_) return 0;
  const int64_t need = CenterOf(next_ + OutFrames - 1) + half_ + 1 - inFrames_;
  return int32_t(std::clamp<int64_t>(need, 0, INT32_MAX));
}

void TPolyphaseResampler::DropUsed() {
  const int64_t first = nextCenter_ - half_ + 1;
  const int64_t drop = first - histStart_;
  if (drop < kDropAfter || drop * 2 < int64_t(hist_[0].size())) return;
  for (int c = 0; c < channels_; ++c) hist_[c].erase(hist_[c].begin(), hist_[c].begin() + drop);
  histStart_ = first;
}

void TPolyphaseResampler::Append(const float* In, int32_t Frames) {
  DropUsed();
  const size_t at = hist_[0].size();
  for (int c = 0; c < channels_; ++c) hist_[c].resize(at + size_t(Frames));
  if (channels_ == 1) {
    std::memcpy(hist_[0].data() + at, In, size_t(Frames) * sizeof(float));
    return;
  }
  int32_t n = Frames * 8;
  InterleavedStereoFloatToSplitStereoFloat(In, hist_[0].data() + at, hist_[1].data() + at, n);
}

// The outputs are made phase by phase: outputs a table's height apart share
// a row (their positions lie exactly `step` input frames apart), so each row
// comes into the cache once per call.
int32_t TPolyphaseResampler::MakeOutputs(float* Out, int32_t MaxOut, int64_t Limit) {
  // Outputs whose last tap has arrived: CenterOf(n) <= inFrames - half - 1.
  int64_t end = Limit;
  if (!draining_) {
    const int64_t lastCenter = inFrames_ - half_ - 1;
    end = lastCenter < 0 ? 0 : std::min(end, ((lastCenter + 1) * phases_ - 1) / step_ + 1);
  }
  const int64_t count = std::clamp<int64_t>(std::min<int64_t>(end - next_, MaxOut), 0, INT32_MAX);
  const int64_t stepWhole = step_ / phases_;
  const int32_t stepPart = step_ % phases_;
  const float* x[2] = {};
  int64_t center = nextCenter_;
  int32_t phase = nextPhase_;
  for (int64_t k = 0; k < std::min<int64_t>(count, phases_); ++k) {
    const float* row = table_.data() + size_t(phase) * size_t(taps_);
    int64_t first = center - half_ + 1 - histStart_;
    for (int64_t m = k; m < count; m += phases_, first += step_) {
      for (int c = 0; c < channels_; ++c) x[c] = hist_[c].data() + first;
      dot_(row, x, channels_, taps_, Out + size_t(m) * size_t(channels_));
    }
    center += stepWhole;
    phase += stepPart;
    if (phase >= phases_) {
      phase -= phases_;
      ++center;
    }
  }
  next_ += count;
  nextCenter_ = CenterOf(next_);
  nextPhase_ = int32_t(next_ * step_ % phases_);
  return int32_t(count);
}

int32_t TPolyphaseResampler::Process(const float* In, int32_t Frames, float* Out, int32_t MaxOut) {
  if (!Usable() || draining_ || Frames < 0 || MaxOut < 0) return -1;
  if (Frames > 0) {
    Append(In, Frames);
    inFrames_ += Frames;
  }
  return MakeOutputs(Out, MaxOut, INT64_MAX);
}

int32_t TPolyphaseResampler::Drain(float* Out, int32_t MaxOut) {
  if (!Usable() || MaxOut < 0) return -1;
  // Every output before the input's end: n x step < frames x phases.
  const int64_t total = (inFrames_ * phases_ + step_ - 1) / step_;
  if (!draining_) {
    draining_ = true;
    if (total > next_) {
      // Silence after the input for the last output's later taps.
      const int64_t end = CenterOf(total - 1) + half_ + 1;
      DropUsed();
      const int64_t have = histStart_ + int64_t(hist_[0].size());
      if (end > have)
        for (int c = 0; c < channels_; ++c) hist_[c].resize(hist_[c].size() + size_t(end - have), 0.0f);
    }
  }
  return MakeOutputs(Out, MaxOut, total);
}

}  // namespace vx
