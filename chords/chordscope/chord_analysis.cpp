/*
 * Finds beats, bars, chords, key and tempo in a mono recording. Features turns the signal into
 * onset strength, pitch-class content and energy, all indexed by hop, and the later steps read
 * these instead of the samples. Bars come either from the caller's grid or from tracked beats,
 * whose downbeats are placed where the harmony changes. Each beat then gets a chord by template
 * match and Viterbi smoothing, and the key comes from the summed pitch classes. Positions stay in
 * hops until the result is written in milliseconds. MonoAtAnalysisRate prepares the signal, which
 * must be at kAnalysisRate.
 */
#include "chords/chordscope/chord_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "harmony/biquad_fft.h"

namespace vx::chordscope {

namespace {

constexpr int kHop = 256;           // 11.6 ms
constexpr int kOnsetSize = 1024;    // onset spectra
constexpr int kChromaSize = 4096;   // pitch-class spectra (5.4 Hz bins)
constexpr int kChromaStep = 2;      // a pitch-class spectrum every second hop
constexpr double kMinBpm = 60, kMaxBpm = 200;
constexpr int kChordStates = 48;    // 12 roots x 4 qualities; state 48: no chord
constexpr double kPi = 3.14159265358979323846;

using TChroma = std::array<double, 12>;

// A power spectrum of a Hann-windowed frame centred on a sample.
class TSpectrum {
 public:
  // The transform is given the addresses of in_ and out_ once, so these vectors must not be
  // resized afterwards, and copying the object is ruled out.
  explicit TSpectrum(int n) : n_(n), in_(n), out_(n), window_(n) {
    for (int i = 0; i < n; ++i) window_[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    fft_ = rpl_RealFFTNew();
    rpl_RealFFTSetLength(fft_, n);
    rpl_RealFFTSetMode(fft_, rpl_FFT_Power);
    rpl_RealFFTSetInputPointer(fft_, in_.data());
    rpl_RealFFTSetOutputPointer(fft_, out_.data());
  }
  ~TSpectrum() { rpl_RealFFTFree(fft_); }
  TSpectrum(const TSpectrum&) = delete;
  TSpectrum& operator=(const TSpectrum&) = delete;

  // Power of bin k (1 .. n/2 - 1) is at Power()[2k].
  const std::vector<double>& Take(const std::vector<float>& s, int64_t centre) {
    const int64_t first = centre - n_ / 2;
    for (int i = 0; i < n_; ++i) {
      const int64_t at = first + i;
      // Samples before the start or past the end count as zero, so a frame can be centred on
      // either edge of the signal.
      in_[i] = at >= 0 && at < static_cast<int64_t>(s.size()) ? s[static_cast<size_t>(at)] * window_[i] : 0.0;
    }
    rpl_RealFFTProcess(fft_);
    // The reference points to the object's own buffer, which the next Take overwrites.
    return out_;
  }
  int Size() const { return n_; }

 private:
  int n_;
  std::vector<double> in_, out_, window_;
  rpl_RealFFT* fft_ = nullptr;
};

double Norm(const TChroma& c) {
  double s = 0;
  for (double v : c) s += v * v;
  return std::sqrt(s);
}

double Cosine(const TChroma& a, const TChroma& b) {
  const double na = Norm(a), nb = Norm(b);
  // A zero vector has no direction; 0 is returned instead of dividing by zero.
  if (na <= 0 || nb <= 0) return 0;
  double s = 0;
  for (int i = 0; i < 12; ++i) s += a[i] * b[i];
  return s / (na * nb);
}

// Semitones above the root for the major triad, minor triad, dominant seventh and minor seventh;
// -1 marks an unused fourth note. The row order must match TQuality, because a row number is cast
// to it.
const int kIntervals[4][4] = {{0, 4, 7, -1}, {0, 3, 7, -1}, {0, 4, 7, 10}, {0, 3, 7, 10}};

std::array<TChroma, kChordStates> ChordTemplates() {
  std::array<TChroma, kChordStates> t{};
  for (int q = 0; q < 4; ++q)
    for (int r = 0; r < 12; ++r) {
      TChroma c{};
      for (int i : kIntervals[q])
        if (i >= 0) c[(r + i) % 12] = 1.0;
      // The state number is quality * 12 + root, which ChordsOfBeats takes apart with / and %: A
      // minor is 1 * 12 + 9 = 21.
      t[static_cast<size_t>(q * 12 + r)] = c;
    }
  return t;
}

struct TFeatures {
  std::vector<double> Onset;     // per hop
  std::vector<TChroma> Chroma;   // per hop
  std::vector<double> Energy;    // per hop, mean square
};

// Computes the three features hop by hop, then flattens and scales the onset curve once all hops
// are known.
TFeatures Features(const std::vector<float>& s) {
  TFeatures f;
  const int64_t frames = static_cast<int64_t>(s.size()) / kHop + 1;
  f.Onset.assign(static_cast<size_t>(frames), 0.0);
  f.Chroma.assign(static_cast<size_t>(frames), TChroma{});
  f.Energy.assign(static_cast<size_t>(frames), 0.0);
  TSpectrum onset(kOnsetSize), chroma(kChromaSize);
  const int onsetBins = std::min(kOnsetSize / 2 - 1, static_cast<int>(8000.0 * kOnsetSize / kAnalysisRate));
  std::vector<double> previous(static_cast<size_t>(onsetBins + 1), 0.0), current(previous.size());
  // Pitch class and weight of each chroma bin from 55 Hz to 5 kHz.
  std::vector<int> pcOfBin(kChromaSize / 2, -1);
  // Each bin is tied to a pitch class, 0 being C: 440 Hz is MIDI note 69, and 69 % 12 = 9. At 55
  // Hz a semitone spans only about 3.3 Hz, less than one bin, so some low notes get no bin of
  // their own.
  for (int k = 1; k < kChromaSize / 2; ++k) {
    const double hz = static_cast<double>(k) * kAnalysisRate / kChromaSize;
    if (hz < 55 || hz > 5000) continue;
    const double midi = 69 + 12 * std::log2(hz / 440.0);
    const double nearest = std::round(midi);
    if (std::fabs(midi - nearest) > 0.4) continue;  // between two semitones
    pcOfBin[static_cast<size_t>(k)] = static_cast<int>((static_cast<int64_t>(nearest) % 12 + 12) % 12);
  }
  for (int64_t t = 0; t < frames; ++t) {
    const int64_t centre = t * kHop;
    const std::vector<double>& p = onset.Take(s, centre);
    double flux = 0;
    for (int k = 1; k <= onsetBins; ++k) {
      // The square root turns power into magnitude, and the logarithm keeps loud bins from
      // drowning the onsets of soft ones.
      current[static_cast<size_t>(k)] = std::log1p(100.0 * std::sqrt(p[static_cast<size_t>(2 * k)]));
      // Only rises count; a decaying note adds nothing to the onset strength.
      flux += std::max(0.0, current[static_cast<size_t>(k)] - previous[static_cast<size_t>(k)]);
    }
    // The swap makes this frame the next one's reference; the old buffer is overwritten from bin 1
    // on.
    std::swap(previous, current);
    f.Onset[static_cast<size_t>(t)] = flux;
    double e = 0;
    int n = 0;
    // The energy window is one hop wide and is cut at the signal's edges; n counts the samples
    // really used, so edge frames are averaged correctly.
    for (int64_t i = std::max<int64_t>(0, centre - kHop / 2);
         i < std::min<int64_t>(static_cast<int64_t>(s.size()), centre + kHop / 2); ++i, ++n)
      e += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    f.Energy[static_cast<size_t>(t)] = n ? e / n : 0.0;
    if (t % kChromaStep == 0) {
      const std::vector<double>& q = chroma.Take(s, centre);
      TChroma c{};
      for (int k = 1; k < kChromaSize / 2; ++k)
        if (pcOfBin[static_cast<size_t>(k)] >= 0)
          c[static_cast<size_t>(pcOfBin[static_cast<size_t>(k)])] += std::sqrt(q[static_cast<size_t>(2 * k)]);
      f.Chroma[static_cast<size_t>(t)] = c;
    } else {
      // Hop 0 is computed, so an odd hop has a spectrum before it to repeat.
      f.Chroma[static_cast<size_t>(t)] = f.Chroma[static_cast<size_t>(t - 1)];
    }
  }
  // The onset envelope without its slow part, scaled to unit deviation.
  const size_t n = f.Onset.size();
  std::vector<double> local(n);
  const int half = 16;
  double run = 0;
  std::vector<double> prefix(n + 1, 0.0);
  // Prefix sums give the mean of any window with one subtraction. The window is 33 hops, about
  // 0.38 s, and is shorter at the ends, hence the division by b - a.
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + f.Onset[i];
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i >= static_cast<size_t>(half) ? i - half : 0, b = std::min(n, i + half + 1);
    local[i] = (prefix[b] - prefix[a]) / static_cast<double>(b - a);
  }
  (void)run;
  double sq = 0;
  for (size_t i = 0; i < n; ++i) {
    f.Onset[i] = std::max(0.0, f.Onset[i] - local[i]);
    sq += f.Onset[i] * f.Onset[i];
  }
  // Unit deviation gives the fixed tightness in TrackBeats the same weight for quiet and loud
  // recordings. A flat curve has deviation 0 and stays all zero.
  const double sd = n ? std::sqrt(sq / static_cast<double>(n)) : 0.0;
  if (sd > 0)
    for (double& v : f.Onset) v /= sd;
  return f;
}

// The beat period in hops: the autocorrelation peak of the onset envelope
// within 60-200 BPM, weighted towards 120 BPM and refined between lags.
double BeatPeriod(const std::vector<double>& onset) {
  // Tempo and lag are inverse: 120 BPM is a lag of about 43 hops, so the fastest tempo gives the
  // smallest lag.
  const double hopsPerMinute = 60.0 * kAnalysisRate / kHop;
  const int lagMin = static_cast<int>(std::floor(hopsPerMinute / kMaxBpm));
  const int lagMax = static_cast<int>(std::ceil(hopsPerMinute / kMinBpm));
  const int n = static_cast<int>(onset.size());
  // Too short to compare at the longest lag; 120 BPM is assumed.
  if (n < 2 * lagMax) return hopsPerMinute / 120.0;
  std::vector<double> r(static_cast<size_t>(lagMax + 2), 0.0);
  // One lag more on each side of the range is computed, because the refinement below reads both
  // neighbours of the best lag.
  for (int lag = lagMin - 1; lag <= lagMax + 1; ++lag) {
    double s = 0;
    for (int t = 0; t + lag < n; ++t) s += onset[static_cast<size_t>(t)] * onset[static_cast<size_t>(t + lag)];
    // Dividing by the number of products keeps long lags, which overlap less, comparable with
    // short ones.
    r[static_cast<size_t>(lag)] = s / (n - lag);
  }
  int best = lagMin;
  double bestScore = -1e300;
  for (int lag = lagMin; lag <= lagMax; ++lag) {
    const double bpm = hopsPerMinute / lag;
    // The weight is 1 at 120 BPM and about 0.54 at 60, an octave lower, which settles many choices
    // between a tempo and its half or double.
    const double w = std::exp(-0.5 * std::pow(std::log2(bpm / 120.0) / 0.9, 2));
    const double score = r[static_cast<size_t>(lag)] * w;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  const double a = r[static_cast<size_t>(best - 1)], b = r[static_cast<size_t>(best)], c = r[static_cast<size_t>(best + 1)];
  const double d = a - 2 * b + c;
  // The top of a parabola through the three points: values 8, 10, 9 give d = -3 and a shift of
  // 0.17 hops. Without a true peak (d not negative) the whole lag stands.
  const double shift = d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
  return best + shift;
}

// Beat positions in hops by dynamic programming: each beat adds its onset
// strength and pays for a distance to the previous beat other than the period.
std::vector<int> TrackBeats(const std::vector<double>& onset, double period) {
  const int n = static_cast<int>(onset.size());
  std::vector<double> score(static_cast<size_t>(n));
  std::vector<int> back(static_cast<size_t>(n), -1);
  // The cost grows with the squared logarithm of the distance: a gap 10% too long costs about 0.9,
  // a doubled one about 48.
  const double tightness = 100;
  // The lower bound of 1 keeps t - prev positive for the logarithm.
  const int lo = std::max(1, static_cast<int>(std::round(period / 2))), hi = static_cast<int>(std::round(2 * period));
  for (int t = 0; t < n; ++t) {
    double best = 0;
    int from = -1;
    for (int prev = t - hi; prev <= t - lo; ++prev) {
      if (prev < 0) continue;
      const double x = std::log((t - prev) / period);
      const double s = score[static_cast<size_t>(prev)] - tightness * x * x;
      if (from < 0 || s > best) {
        best = s;
        from = prev;
      }
    }
    // A predecessor whose score does not outweigh its cost is dropped, and the chain starts afresh
    // at t with a back link of -1.
    score[static_cast<size_t>(t)] = onset[static_cast<size_t>(t)] + (from >= 0 ? std::max(best, 0.0) : 0.0);
    back[static_cast<size_t>(t)] = from >= 0 && best > 0 ? from : -1;
  }
  int end = std::max(0, n - 1);
  // The final beat is the best-scoring hop within the last period, so the chain reaches the end of
  // the recording.
  for (int t = std::max(0, n - static_cast<int>(period)); t < n; ++t)
    if (score[static_cast<size_t>(t)] > score[static_cast<size_t>(end)]) end = t;
  std::vector<int> beats;
  for (int t = end; t >= 0; t = back[static_cast<size_t>(t)]) beats.push_back(t);
  std::reverse(beats.begin(), beats.end());
  // The track may begin late (a quiet start): extend it back by the period.
  while (!beats.empty() && beats.front() - period > -period * 0.25)
    beats.insert(beats.begin(), std::max(0, static_cast<int>(std::lround(beats.front() - period))));
  return beats;
}

// Adds the hops up without dividing. Cosine and the peak scaling ignore the overall size, but in
// the key total a longer beat weighs more.
TChroma MeanChroma(const TFeatures& f, double fromHop, double toHop) {
  TChroma c{};
  const int a = std::max(0, static_cast<int>(std::floor(fromHop)));
  const int b = std::min(static_cast<int>(f.Chroma.size()), static_cast<int>(std::ceil(toHop)));
  for (int t = a; t < b; ++t)
    for (int i = 0; i < 12; ++i) c[static_cast<size_t>(i)] += f.Chroma[static_cast<size_t>(t)][static_cast<size_t>(i)];
  return c;
}

// Hops outside the recording are cut off; an empty range has energy 0.
double MeanEnergy(const TFeatures& f, double fromHop, double toHop) {
  const int a = std::max(0, static_cast<int>(std::floor(fromHop)));
  const int b = std::min(static_cast<int>(f.Energy.size()), static_cast<int>(std::ceil(toHop)));
  if (b <= a) return 0;
  double e = 0;
  for (int t = a; t < b; ++t) e += f.Energy[static_cast<size_t>(t)];
  return e / (b - a);
}

// Chord per beat: template match smoothed by Viterbi; a change costs less on
// a downbeat.
std::vector<TBeatChord> ChordsOfBeats(const std::vector<TChroma>& chroma, const std::vector<double>& energy,
                                      const std::vector<bool>& downbeat) {
  static const std::array<TChroma, kChordStates> templates = ChordTemplates();
  const size_t n = chroma.size();
  const int states = kChordStates + 1;
  double loudest = 0;
  for (double e : energy) loudest = std::max(loudest, e);
  std::vector<std::vector<double>> emit(n, std::vector<double>(static_cast<size_t>(states)));
  for (size_t i = 0; i < n; ++i) {
    // Silence is relative: less than a thousandth of the loudest beat's energy.
    const bool silent = energy[i] < loudest * 1e-3;
    for (int s = 0; s < kChordStates; ++s) {
      double c = Cosine(chroma[i], templates[static_cast<size_t>(s)]);
      if (s >= 24) c -= 0.045;  // a seventh must be heard, not guessed from overtones
      emit[i][static_cast<size_t>(s)] = silent ? 0.0 : 10.0 * c;
    }
    // On the scale of 10 times the cosine, 4.0 means that a template matching below 0.4 loses to
    // "no chord" on that beat. In silence only "no chord" scores.
    emit[i][kChordStates] = silent ? 10.0 : 4.0;
  }
  std::vector<std::vector<int>> from(n, std::vector<int>(static_cast<size_t>(states), 0));
  std::vector<double> score(static_cast<size_t>(states)), next(static_cast<size_t>(states));
  for (int s = 0; s < states; ++s) score[static_cast<size_t>(s)] = n ? emit[0][static_cast<size_t>(s)] : 0;
  for (size_t i = 1; i < n; ++i) {
    // A change costs a little less on a downbeat, but not so much more
    // elsewhere that a chord played on beat 3 is moved to the next bar line.
    const double change = downbeat[i] ? 0.8 : 1.0;
    // The cost of a change does not depend on the target chord, so the best previous state is
    // found once per beat instead of once per pair of states.
    int bestPrev = 0;
    for (int s = 1; s < states; ++s)
      if (score[static_cast<size_t>(s)] > score[static_cast<size_t>(bestPrev)]) bestPrev = s;
    for (int s = 0; s < states; ++s) {
      const double stay = score[static_cast<size_t>(s)];
      const double move = score[static_cast<size_t>(bestPrev)] - change;
      // A tie keeps the chord, and the best state has nothing better to move from.
      if (stay >= move || bestPrev == s) {
        next[static_cast<size_t>(s)] = stay + emit[i][static_cast<size_t>(s)];
        from[i][static_cast<size_t>(s)] = s;
      } else {
        next[static_cast<size_t>(s)] = move + emit[i][static_cast<size_t>(s)];
        from[i][static_cast<size_t>(s)] = bestPrev;
      }
    }
    std::swap(score, next);
  }
  std::vector<TBeatChord> out(n);
  if (n == 0) return out;
  int s = 0;
  for (int k = 1; k < states; ++k)
    if (score[static_cast<size_t>(k)] > score[static_cast<size_t>(s)]) s = k;
  // Walks the links back from the best final state. State 48 leaves the beat's chord at its
  // default value.
  for (size_t i = n; i-- > 0;) {
    if (s < kChordStates) out[i] = TBeatChord{s % 12, static_cast<TQuality>(s / 12)};
    s = from[i][static_cast<size_t>(s)];
  }
  return out;
}

// Key by correlation with the major and minor key profiles.
void FindKey(const TChroma& total, int& pc, bool& minor) {
  static const double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static const double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  double best = -2;
  pc = 0;
  minor = false;
  for (int m = 0; m < 2; ++m)
    for (int k = 0; k < 12; ++k) {
      // The profile is rotated so that its first value falls on the candidate tonic k.
      TChroma profile{};
      for (int i = 0; i < 12; ++i) profile[static_cast<size_t>((k + i) % 12)] = m ? kMinor[i] : kMajor[i];
      TChroma a = total, b = profile;
      // With the means removed, the cosine becomes a correlation, so an even level across all
      // twelve classes does not count.
      const double ma = std::accumulate(a.begin(), a.end(), 0.0) / 12, mb = std::accumulate(b.begin(), b.end(), 0.0) / 12;
      for (int i = 0; i < 12; ++i) {
        a[static_cast<size_t>(i)] -= ma;
        b[static_cast<size_t>(i)] -= mb;
      }
      const double c = Cosine(a, b);
      // The strict comparison lets the first candidate win a tie: a total of all zeros yields C
      // major.
      if (c > best) {
        best = c;
        pc = k;
        minor = m == 1;
      }
    }
}

}  // namespace

// Mixes to one channel, filters when the rate goes down, and resamples by linear interpolation. A
// channel count or rate that is not positive gives an empty signal.
std::vector<float> MonoAtAnalysisRate(const std::vector<int16_t>& interleaved, int channels, int sampleRate) {
  std::vector<float> mono;
  if (channels <= 0 || sampleRate <= 0) return mono;
  // Samples of an incomplete last frame are ignored.
  const size_t frames = interleaved.size() / static_cast<size_t>(channels);
  mono.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    float s = 0;
    for (int c = 0; c < channels; ++c) s += interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono[i] = s / (32768.0f * static_cast<float>(channels));
  }
  if (sampleRate == kAnalysisRate) return mono;
  // Filtering has to come before the resampling: content above half the new rate would otherwise
  // fold back as false pitches.
  if (sampleRate > kAnalysisRate) {
    // Two Butterworth low-pass sections below the new Nyquist frequency.
    const double fc = 0.45 * kAnalysisRate / sampleRate;
    const double k = std::tan(kPi * fc), q = 1 / std::sqrt(2.0), norm = 1 / (1 + k / q + k * k);
    const double b0 = k * k * norm, b1 = 2 * b0, b2 = b0, a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass is a filter of its own and starts from zero history.
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (float& v : mono) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = static_cast<float>(y);
      }
    }
  }
  const double step = static_cast<double>(sampleRate) / kAnalysisRate;
  // Rounding down keeps the read position inside the input; the last sample stands in for its
  // missing right neighbour below.
  const size_t outFrames = static_cast<size_t>(static_cast<double>(frames) / step);
  std::vector<float> out(outFrames);
  for (size_t i = 0; i < outFrames; ++i) {
    const double at = static_cast<double>(i) * step;
    const size_t a = static_cast<size_t>(at);
    const double f = at - static_cast<double>(a);
    const float x = mono[a], y = a + 1 < frames ? mono[a + 1] : mono[a];
    out[i] = static_cast<float>(x + (y - x) * f);
  }
  return out;
}

// Returns a result without bars when the signal is under a second, fewer than two beats are found
// or the grid has no usable bar. Otherwise it sets beats and bars first, then chords, key and
// tempo.
TAnalysis AnalyzeRecording(const std::vector<float>& signal, const TAnalysisRequest& request) {
  TAnalysis result;
  const int perBar = std::clamp(request.Numerator, 1, 12);
  const int denominator = request.Denominator > 0 ? request.Denominator : 4;
  const double msPerHop = 1000.0 * kHop / kAnalysisRate;
  const double audioMs = 1000.0 * static_cast<double>(signal.size()) / kAnalysisRate;
  if (signal.size() < static_cast<size_t>(kAnalysisRate)) return result;  // under a second: nothing to find
  const TFeatures f = Features(signal);

  std::vector<double> beatHops;   // beat starts
  std::vector<double> barStarts;  // in beats' indexes, filled below
  std::vector<size_t> barFirstBeat;
  double period = BeatPeriod(f.Onset);
  if (!request.GridBarMs.empty()) {
    // The song's own bars, each cut into equal beats.
    const std::vector<double>& g = request.GridBarMs;
    for (size_t b = 0; b < g.size(); ++b) {
      const double start = g[b];
      // The last grid bar has no successor, so it takes the length of the one before (2000 ms if
      // it is the only bar), cut at the audio's end. Bars at 0, 2000 and 4000 in 5000 ms of audio
      // give a last bar of 1000 ms.
      const double end = b + 1 < g.size() ? g[b + 1] : std::min(audioMs, start + (b > 0 ? g[b] - g[b - 1] : 2000.0));
      // Bars without length are skipped, so the bar count can be lower than the grid's.
      if (end <= start) continue;
      barFirstBeat.push_back(beatHops.size());
      for (int j = 0; j < perBar; ++j) beatHops.push_back((start + (end - start) * j / perBar) / msPerHop);
    }
    // The mean beat length over the grid; it sets the reported tempo and closes the last beat.
    if (g.size() >= 2) period = (g.back() - g.front()) / static_cast<double>(g.size() - 1) / perBar / msPerHop;
  } else {
    const std::vector<int> beats = TrackBeats(f.Onset, period);
    // Beats through the silence after the music are dropped.
    double loudest = 0;
    for (double e : f.Energy) loudest = std::max(loudest, e);
    // The last hop within 40 dB of the loudest one counts as the end of the music.
    int lastSound = 0;
    for (int t = 0; t < static_cast<int>(f.Energy.size()); ++t)
      if (f.Energy[static_cast<size_t>(t)] > loudest * 1e-4) lastSound = t;
    for (int b : beats)
      if (b <= lastSound) beatHops.push_back(b);
    if (beatHops.size() < 2) return result;
    // Per beat, how much the harmony moves from the beat before.
    std::vector<double> change(beatHops.size(), 0.0);
    for (size_t i = 1; i < beatHops.size(); ++i) {
      const double endPrev = beatHops[i];
      const double endThis = i + 1 < beatHops.size() ? beatHops[i + 1] : beatHops[i] + period;
      // 0 means the same harmony as on the previous beat, 1 nothing in common.
      change[i] = 1 - Cosine(MeanChroma(f, beatHops[i - 1], endPrev), MeanChroma(f, beatHops[i], endThis));
    }
    int phase = 0;
    double bestPhase = -1;
    // Each beat of the bar is tried as the downbeat. The score is a mean, so a phase that happens
    // to cover one beat more gains nothing; beat 0 is left out because it has no predecessor.
    for (int p = 0; p < perBar; ++p) {
      double s = 0;
      int n = 0;
      for (size_t i = static_cast<size_t>(p); i < change.size(); i += static_cast<size_t>(perBar))
        if (i > 0) {
          // The harmony's changes find the downbeat; the onset strength only
          // breaks ties (a bass on beats 1 and 3 is as loud on 3 as on 1).
          s += change[i] + 0.02 * f.Onset[static_cast<size_t>(beatHops[i])];
          ++n;
        }
      if (n && s / n > bestPhase) {
        bestPhase = s / n;
        phase = p;
      }
    }
    // Downbeats; a straight line through them when they keep one tempo.
    std::vector<double> down;
    for (size_t i = static_cast<size_t>(phase); i < beatHops.size(); i += static_cast<size_t>(perBar)) down.push_back(beatHops[i]);
    if (down.size() >= 3) {
      const double m = static_cast<double>(down.size());
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (size_t k = 0; k < down.size(); ++k) {
        sx += static_cast<double>(k);
        sy += down[k];
        sxx += static_cast<double>(k * k);
        sxy += static_cast<double>(k) * down[k];
      }
      // Least squares over bar number and downbeat position: the slope is the bar length in hops.
      const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx), icpt = (sy - slope * sx) / m;
      double worst = 0;
      for (size_t k = 0; k < down.size(); ++k) worst = std::max(worst, std::fabs(down[k] - (icpt + slope * static_cast<double>(k))));
      // The line replaces the downbeats only if each lies within 8% of a beat of it, about 40 ms
      // at 120 BPM. A recording with a drifting tempo keeps its tracked downbeats.
      if (worst < 0.08 * slope / perBar) {
        for (size_t k = 0; k < down.size(); ++k) down[k] = icpt + slope * static_cast<double>(k);
        period = slope / perBar;
      }
    }
    // Bars: a part bar before the first downbeat when it is long enough to
    // be heard, then whole bars of evenly spaced beats.
    beatHops.clear();
    if (down.front() >= 0.25 * period) {
      // A first downbeat at hop 90 with a period of 43 gives 2 beats, at hops 0 and 45.
      const int beatsBefore = std::max(1, static_cast<int>(std::lround(down.front() / period)));
      barFirstBeat.push_back(0);
      for (int j = 0; j < beatsBefore; ++j) beatHops.push_back(down.front() * j / beatsBefore);
    } else {
      // A shorter lead-in joins the first full bar, which then starts with the recording.
      down.front() = 0;
    }
    for (size_t k = 0; k < down.size(); ++k) {
      const double start = down[k];
      // After the last downbeat the bar's end is estimated from the period.
      const double end = k + 1 < down.size() ? down[k + 1] : start + perBar * period;
      if (start * msPerHop >= audioMs) break;
      barFirstBeat.push_back(beatHops.size());
      for (int j = 0; j < perBar; ++j) beatHops.push_back(start + (end - start) * j / perBar);
    }
  }
  if (barFirstBeat.empty()) return result;

  // Chords per beat.
  const size_t nb = beatHops.size();
  std::vector<TChroma> chroma(nb);
  std::vector<double> energy(nb);
  std::vector<bool> downbeat(nb, false);
  for (size_t b : barFirstBeat) downbeat[b] = true;
  TChroma total{};
  for (size_t i = 0; i < nb; ++i) {
    const double end = i + 1 < nb ? beatHops[i + 1] : beatHops[i] + period;
    chroma[i] = MeanChroma(f, beatHops[i], end);
    energy[i] = MeanEnergy(f, beatHops[i], end);
    // Summed before the compression below, so the key is judged on the uncompressed strengths.
    for (int k = 0; k < 12; ++k) total[static_cast<size_t>(k)] += chroma[i][static_cast<size_t>(k)];
    // Compressed, so that a softer chord note (a seventh) still counts
    // against the root and fifth that the bass and overtones make loud.
    const double peak = *std::max_element(chroma[i].begin(), chroma[i].end());
    if (peak > 0)
      for (double& v : chroma[i]) v = std::log1p(5.0 * v / peak);
  }
  const std::vector<TBeatChord> chords = ChordsOfBeats(chroma, energy, downbeat);
  FindKey(total, result.KeyPitchClass, result.KeyMinor);
  // 60000 ms divided by the beat length in ms: a beat of 500 ms is 120 BPM.
  result.Tempo = period > 0 ? 60000.0 / (period * msPerHop) : 0;

  // Trailing bars of near silence (a reverb tail) are not bars of the song.
  size_t barCount = barFirstBeat.size();
  // Bars from the caller's grid are kept even when silent.
  if (request.GridBarMs.empty()) {
    std::vector<double> barEnergy(barCount);
    for (size_t k = 0; k < barCount; ++k) {
      const size_t a = barFirstBeat[k], b = k + 1 < barCount ? barFirstBeat[k + 1] : nb;
      double e = 0;
      for (size_t i = a; i < b; ++i) e += energy[i];
      barEnergy[k] = e / static_cast<double>(std::max<size_t>(1, b - a));
    }
    std::vector<double> sorted = barEnergy;
    std::sort(sorted.begin(), sorted.end());
    // The median is hardly moved by a few loud or silent bars. Trailing bars below 5% of it are
    // cut, but one bar is left in any case.
    const double median = sorted[sorted.size() / 2];
    while (barCount > 1 && barEnergy[barCount - 1] < 0.05 * median) --barCount;
  }
  for (size_t k = 0; k < barCount; ++k) {
    // Compares with the full list, not barCount, so the last kept bar ends where the first dropped
    // one begins.
    const size_t a = barFirstBeat[k], b = k + 1 < barFirstBeat.size() ? barFirstBeat[k + 1] : nb;
    TDetectedBar bar;
    bar.StartMs = beatHops[a] * msPerHop;
    const double endHop = b < nb ? beatHops[b] : beatHops[b - 1] + period;
    bar.LengthMs = endHop * msPerHop - bar.StartMs;
    bar.Denominator = denominator;
    // A part bar at the start gets its own beat count as numerator.
    bar.Numerator = static_cast<int>(b - a);
    for (size_t i = a; i < b; ++i) {
      bar.BeatMs.push_back(beatHops[i] * msPerHop);
      bar.Chords.push_back(chords[i]);
    }
    if (!request.GridBarMs.empty()) bar.Numerator = perBar;
    result.Bars.push_back(std::move(bar));
  }
  return result;
}

}  // namespace vx::chordscope
