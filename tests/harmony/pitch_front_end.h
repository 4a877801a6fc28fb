#pragma once
// The sung-signal path in front of the pitch analysis, through the engine's
// top component: its three low-pass sections on 32-sample blocks at 44.1 kHz,
// every second sample, the DC cut, the pitch detector and the refinement.
// Shared by the pitch tests and the pitch benchmark.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "harmony/audio_subsystem.h"
#include "harmony/component_base.h"

namespace vx::test {

class PitchFrontEnd {
 public:
  static constexpr int kBlock = 32;

  PitchFrontEnd() {
    top_ = HNHF_AudioSubsystemSetNew(1, 0, 0.0);
    if (!top_) throw std::runtime_error(rpl_ErrorText());
    double* const outs[2] = {left_, right_};
    HNHF_AudioSubsystemSetAudioInputPointer(top_, input, kBlock);
    HNHF_AudioSubsystemSetOutputPointers(top_, outs);
    detector = top_->Detector;
    precise = top_->Precise;
  }
  ~PitchFrontEnd() { HNHF_AudioSubsystemFree(top_); }
  PitchFrontEnd(const PitchFrontEnd&) = delete;
  PitchFrontEnd& operator=(const PitchFrontEnd&) = delete;

  // Analyses the 32 samples in `input`; returns the first failing result.
  int Process() {
    if (int r = HNHF_AudioSubsystemProcess(top_)) return r;
    rawPeriod = top_->RawPeriod;
    voicing = top_->Voicing;
    rawPeriodMs = top_->RawPeriodMs;
    refinedMs = top_->RefinedPeriodMs;
    note = top_->DetectedNote;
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
  HNHF_AudioSubsystem* top_ = nullptr;
  double left_[kBlock] = {};
  double right_[kBlock] = {};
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
