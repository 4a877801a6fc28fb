#pragma once
// The sung-signal path in front of the pitch analysis, as the engine's top
// component wires it: three low-pass sections on 32-sample blocks at 44.1 kHz,
// every second sample, a DC cut, then the pitch detector and the refinement.
// Shared by the pitch tests and the pitch benchmark.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "harmony/biquad_fft.h"
#include "harmony/component_base.h"
#include "harmony/pitch_detector.h"
#include "harmony/precise_pitch.h"

namespace vx::test {

class PitchFrontEnd {
 public:
  static constexpr int kBlock = 32;

  PitchFrontEnd() {
    static const double lb[3][3] = {{1, 2, 1}, {1, 2, 1}, {0.0073, 0.0146, 0.0073}};
    static const double la[3][2] = {{-1.0753, 0.3742}, {-0.5909, 0.5918}, {-0.2121, 0.8583}};
    static const double db[3] = {0.995, -0.995, 0};
    static const double da[2] = {-0.995, 0};
    for (int i = 0; i < 3; ++i) {
      low_[i] = rpl_BiquadNew();
      rpl_BiquadSetCoefficients(low_[i], lb[i], la[i]);
      rpl_BiquadSetLength(low_[i], kBlock);
      rpl_BiquadSetInputPointer(low_[i], i == 0 ? input : filtered_);
      rpl_BiquadSetOutputPointer(low_[i], filtered_);
    }
    dc_ = rpl_BiquadNew();
    rpl_BiquadSetCoefficients(dc_, db, da);
    rpl_BiquadSetLength(dc_, 16);
    rpl_BiquadSetInputPointer(dc_, decimated_);
    rpl_BiquadSetOutputPointer(dc_, dcCut_);
    detector = rpl_SPACE_detectorSetNew();
    precise = rpl_PrecisePitchSetNew(kBlock);
    if (!detector || !precise) throw std::runtime_error(rpl_ErrorText());
    rpl_SPACE_detectorSetInputPortPtr(detector, dcCut_, 16);
    rpl_SPACE_detectorSetPitchOutput(detector, &rawPeriod);
    rpl_SPACE_detectorSetVoicingOutput(detector, &voicing);
    rpl_SPACE_detectorSetPitchInterval(detector, 128);
    rpl_PrecisePitchSetInputPointer(precise, input);
    rpl_PrecisePitchSetRoughPeriodPointer(precise, &rawPeriodMs);
    rpl_PrecisePitchSetVoicingPointer(precise, &voicing);
    rpl_PrecisePitchSetOutputPointer(precise, &refinedMs);
    rpl_PrecisePitchSetAudioLength(precise, kBlock);
    rpl_PrecisePitchSetThresholds(precise, 0.75, 0.75);
    rpl_PrecisePitchSetFs(precise, 44100.0);
    rpl_PrecisePitchSetPitchToler(precise, 1.059463);
    rpl_PrecisePitchSetBufferOverlap(precise, 1024);
  }
  ~PitchFrontEnd() {
    for (auto* b : low_) rpl_BiquadFree(b);
    rpl_BiquadFree(dc_);
    rpl_SPACE_detectorFree(detector);
    rpl_PrecisePitchFree(precise);
  }
  PitchFrontEnd(const PitchFrontEnd&) = delete;
  PitchFrontEnd& operator=(const PitchFrontEnd&) = delete;

  // Analyses the 32 samples in `input`; returns the first failing result.
  int Process() {
    for (auto* b : low_)
      if (int r = rpl_BiquadProcess(b)) return r;
    for (int i = 0; i < 16; ++i) decimated_[i] = filtered_[2 * i];
    if (int r = rpl_BiquadProcess(dc_)) return r;
    if (int r = rpl_SPACE_detectorProcess(detector)) return r;
    rawPeriodMs = rawPeriod * 1000.0 / 44100.0;
    if (int r = rpl_PrecisePitchProcess(precise)) return r;
    note = refinedMs >= 0.001 ? 69.0 - 12.0 * std::log2(0.44 * refinedMs) : 127.0;
    return 0;
  }

  double input[kBlock] = {};
  double rawPeriod = 0.0;  // samples at 44.1 kHz
  int32_t voicing = 0;
  double rawPeriodMs = 0.0;
  double refinedMs = 0.0;
  double note = 127.0;
  rpl_SPACE_detector* detector = nullptr;
  rpl_PrecisePitch* precise = nullptr;

 private:
  rpl_Biquad* low_[3] = {};
  rpl_Biquad* dc_ = nullptr;
  double filtered_[kBlock] = {};
  double decimated_[16] = {};
  double dcCut_[16] = {};
};

// A voice-like tone: harmonics with a falling spectrum, a slight vibrato.
inline double VoiceSample(double freq, int64_t n, double amplitude = 0.3, double vibratoCents = 0.0) {
  const double t = n / 44100.0;
  const double phase = 2.0 * std::numbers::pi * freq * (t + vibratoCents / 1200.0 * std::log(2.0) * std::sin(2.0 * std::numbers::pi * 5.5 * t) /
                                                    (2.0 * std::numbers::pi * 5.5));
  double s = 0.0;
  for (int h = 1; h <= 8; ++h) s += std::sin(h * phase) / h;
  return amplitude * s * 0.6;
}

}  // namespace vx::test
