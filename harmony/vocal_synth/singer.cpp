// Singing the melody: espeak-ng says each syllable on a flat pitch, the pitch
// detector measures that pitch, Rubber Band moves it to the note and
// stretches it to the note's length, and the note is placed at its time.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include <espeak-ng/espeak_ng.h>
#include <rubberband/RubberBandStretcher.h>

#include "harmony/audio_subsystem.h"
#include "harmony/component_base.h"
#include "harmony/vocal_synth/vocal_synth.h"

namespace vx::vocal {

std::string VoiceNameFor(int language, int vocalist) {
  // Entries 1 and 5 are the English singers, 2 to 4 the Japanese ones; each
  // has its own espeak-ng variant.
  static const char* const variants[5] = {"f3", "f2", "f4", "m2", "m3"};
  const int v = std::clamp(vocalist, 1, 5);
  return std::string(language == 2 ? "ja" : "en") + "+" + variants[v - 1];
}

std::string DefaultSyllable(int language) { return language == 2 ? "a" : "ah"; }

namespace {

std::vector<short>* g_collect = nullptr;

int CollectSamples(short* wav, int n, espeak_EVENT*) {
  if (wav && n > 0 && g_collect) g_collect->insert(g_collect->end(), wav, wav + n);
  return 0;
}

// The speech library, started once per process.
bool StartSpeech(int& rate, std::string& error) {
  static int started = -1;
  static int sampleRate = 0;
  if (started < 0) {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    started = espeak_ng_Initialize(&context) == ENS_OK &&
              espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) == ENS_OK;
    if (context) espeak_ng_ClearErrorContext(&context);
    if (started) {
      espeak_SetSynthCallback(CollectSamples);
      sampleRate = espeak_ng_GetSampleRate();
    }
  }
  if (!started || sampleRate <= 0) {
    error = "the espeak-ng speech library cannot be started";
    return false;
  }
  rate = sampleRate;
  return true;
}

// Says the text on a flat pitch; the samples at 44,100 Hz.
std::vector<float> Say(const std::string& text, int rate) {
  std::vector<short> got;
  g_collect = &got;
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  g_collect = nullptr;
  std::vector<float> out;
  if (got.empty()) return out;
  const double step = double(rate) / kSampleRate;
  const size_t n = size_t((got.size() - 1) / step);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = i * step;
    const size_t k = size_t(x);
    const double f = x - k;
    out[i] = float(((1 - f) * got[k] + f * got[std::min(k + 1, got.size() - 1)]) / 32768.0);
  }
  // Leading and trailing silence off, so the syllable starts at the note.
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  const float floor = peak * 0.03f;
  size_t a = 0, b = out.size();
  while (a < b && std::fabs(out[a]) < floor) ++a;
  while (b > a && std::fabs(out[b - 1]) < floor) --b;
  return std::vector<float>(out.begin() + a, out.begin() + b);
}

// The sung frequency in Hz through the pitch detector: the median of the
// voiced frames' refined periods; 0 when nothing voiced was found.
double MeasurePitch(const std::vector<float>& x) {
  HNHF_AudioSubsystem* top = HNHF_AudioSubsystemSetNew(1, 0, 0.0);
  if (!top) return 0.0;
  double in[HNHF_BLOCK] = {}, left[HNHF_BLOCK] = {}, right[HNHF_BLOCK] = {};
  double* const outs[2] = {left, right};
  HNHF_AudioSubsystemSetAudioInputPointer(top, in, HNHF_BLOCK);
  HNHF_AudioSubsystemSetOutputPointers(top, outs);
  std::vector<double> periods;
  for (size_t at = 0; at + HNHF_BLOCK <= x.size(); at += HNHF_BLOCK) {
    for (int i = 0; i < HNHF_BLOCK; ++i) in[i] = x[at + i];
    if (HNHF_AudioSubsystemProcess(top)) break;
    if (top->Voicing >= 2 && top->RefinedPeriodMs > 0.8 && top->RefinedPeriodMs < 30.0)
      periods.push_back(top->RefinedPeriodMs);
  }
  HNHF_AudioSubsystemFree(top);
  if (periods.size() < 3) return 0.0;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
  return 1000.0 / periods[periods.size() / 2];
}

// Fallback when the detector found nothing voiced: the autocorrelation peak
// over the middle of the syllable.
double AutocorrelationPitch(const std::vector<float>& x) {
  const size_t len = std::min<size_t>(x.size() / 2, 4096);
  if (len < 1024) return 0.0;
  const size_t from = x.size() / 2 - len / 2;
  double best = 0.0;
  int bestLag = 0;
  for (int lag = kSampleRate / 1000; lag <= kSampleRate / 60 && size_t(lag) < len / 2; ++lag) {
    double s = 0;
    for (size_t i = 0; i + lag < len; ++i) s += double(x[from + i]) * x[from + i + lag];
    if (s > best) best = s, bestLag = lag;
  }
  return bestLag ? double(kSampleRate) / bestLag : 0.0;
}

std::vector<float> Stretch(const std::vector<float>& x, double timeRatio, double pitchScale, double formant) {
  using RubberBand::RubberBandStretcher;
  RubberBandStretcher rb(kSampleRate, 1,
                         RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner |
                             RubberBandStretcher::OptionFormantPreserved,
                         timeRatio, pitchScale);
  rb.setFormantScale(formant);
  rb.setExpectedInputDuration(x.size());
  constexpr size_t kChunk = 2048;
  rb.setMaxProcessSize(kChunk);
  for (size_t at = 0; at < x.size(); at += kChunk) {
    const float* p = x.data() + at;
    rb.study(&p, std::min(kChunk, x.size() - at), at + kChunk >= x.size());
  }
  std::vector<float> out;
  std::vector<float> buf(8192);
  auto drain = [&] {
    for (int n; (n = rb.available()) > 0;) {
      float* q = buf.data();
      const size_t got = rb.retrieve(&q, std::min<size_t>(n, buf.size()));
      out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
  };
  for (size_t at = 0; at < x.size(); at += kChunk) {
    const float* p = x.data() + at;
    rb.process(&p, std::min(kChunk, x.size() - at), at + kChunk >= x.size());
    drain();
  }
  drain();
  return out;
}

// A slow sine of the pitch through a modulated delay: intensity 1 swings
// about 20 cents at 5.5 Hz.
void AddVibrato(std::vector<float>& x, double intensity) {
  if (intensity <= 0 || x.empty()) return;
  const double rate = 5.5, cents = 20.0 * intensity;
  const double depth = (std::pow(2.0, cents / 1200.0) - 1.0) / (2 * std::numbers::pi * rate) * kSampleRate;
  const std::vector<float> dry = x;
  for (size_t i = 0; i < x.size(); ++i) {
    const double d = depth * (1.0 - std::cos(2 * std::numbers::pi * rate * i / kSampleRate));
    const double at = double(i) - d;
    if (at < 0) continue;
    const size_t k = size_t(at);
    const double f = at - k;
    x[i] = float((1 - f) * dry[k] + f * dry[std::min(k + 1, dry.size() - 1)]);
  }
}

}  // namespace

bool SingMelody(const std::vector<TSungNote>& notes, const TVocalRequest& request, std::vector<float>& out,
                std::string& error, const std::atomic<bool>* cancel) {
  out.clear();
  int rate = 0;
  if (!StartSpeech(rate, error)) return false;
  const std::string voice = VoiceNameFor(request.Language, request.Vocalist);
  if (espeak_ng_SetVoiceByName(voice.c_str()) != ENS_OK) {
    error = "the espeak-ng voice " + voice + " is not installed";
    return false;
  }
  // A flat, slow reading: the pitch is set per note afterwards.
  espeak_SetParameter(espeakRANGE, 0, 0);
  espeak_SetParameter(espeakPITCH, 50, 0);
  espeak_SetParameter(espeakRATE, 120, 0);
  // GenderParam 0.55 keeps the singer's own formants; lower is darker.
  const double formant = std::pow(2.0, (request.GenderParam - 0.55) * 0.5);
  double end = 0;
  for (const TSungNote& n : notes) end = std::max(end, n.Start + n.Length);
  out.assign(size_t(end * kSampleRate) + kSampleRate / 2, 0.0f);
  // A syllable is said and measured once, however often it is sung.
  struct TSaid {
    std::vector<float> Samples;
    double F0 = 0;
  };
  std::map<std::string, TSaid> said;
  std::map<std::string, std::vector<float>> stretched;
  for (const TSungNote& n : notes) {
    if (cancel && *cancel) {
      error = "cancelled";
      return false;
    }
    const std::string text = n.Syllable.empty() ? DefaultSyllable(request.Language) : n.Syllable;
    auto found = said.find(text);
    if (found == said.end()) {
      TSaid s;
      s.Samples = Say(text, rate);
      if (s.Samples.size() < 256) s.Samples = Say(DefaultSyllable(request.Language), rate);
      s.F0 = MeasurePitch(s.Samples);
      if (s.F0 <= 0) s.F0 = AutocorrelationPitch(s.Samples);
      found = said.emplace(text, std::move(s)).first;
    }
    const std::vector<float>& syllable = found->second.Samples;
    const double f0 = found->second.F0;
    if (syllable.size() < 256) continue;
    const double target = 440.0 * std::pow(2.0, (n.Pitch + request.PitchShift - 69) / 12.0);
    const double scale = f0 > 0 ? target / f0 : 1.0;
    // A short breath before the next note keeps the onsets apart.
    const double sungLength = std::max(0.03, std::min(n.Length * 0.92, n.Length - 0.02));
    const size_t want = size_t(sungLength * kSampleRate);
    // Most of the time goes into the stretcher's resampling filters, built
    // for each pitch ratio: a note sung before (same syllable, pitch and
    // length, as repeated phrases are) is taken again.
    const std::string key = text + "\n" + std::to_string(n.Pitch) + "\n" + std::to_string(want);
    auto again = stretched.find(key);
    if (again == stretched.end()) {
      std::vector<float> fresh = Stretch(syllable, double(want) / syllable.size(), std::clamp(scale, 0.05, 20.0), formant);
      fresh.resize(want, 0.0f);
      again = stretched.emplace(key, std::move(fresh)).first;
    }
    std::vector<float> sung = again->second;
    AddVibrato(sung, request.VibratoIntensity);
    const size_t fadeIn = std::min<size_t>(want / 4, 88), fadeOut = std::min<size_t>(want / 4, 441);
    for (size_t i = 0; i < fadeIn; ++i) sung[i] *= float(i) / fadeIn;
    for (size_t i = 0; i < fadeOut; ++i) sung[want - 1 - i] *= float(i) / fadeOut;
    const size_t at = size_t(std::lround(n.Start * kSampleRate));
    for (size_t i = 0; i < want && at + i < out.size(); ++i) out[at + i] += sung[i];
  }
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  if (peak > 0) {
    const float gain = 0.8f / peak;
    for (float& s : out) s *= gain;
  }
  return true;
}

}  // namespace vx::vocal
