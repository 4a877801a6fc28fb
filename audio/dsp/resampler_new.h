#pragma once
// The newer resampler: converts a float stream from one rate to another and
// can, in the same pass, time-stretch and pitch-shift it through the stretch
// wrapper (at the input rate, before the conversion). The caller asks how
// many input frames one output block needs, supplies them and receives one
// block (or what is held) back in the same buffer. Used by the audio output
// paths (one instance per output pair) and the converter.
#include <cstdint>
#include <memory>

#include "audio/dsp/resampler_core.h"
#include "audio/dsp/time_stretch_wrappers.h"

namespace vx {

class TReSamplerNew : public TReSamplerCore {
 public:
  // NewStretchQuality is the stretch mode (callers pass proc_mode_kProDefaultMode).
  TReSamplerNew(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, double NewDurationRatio,
                int32_t NewStretchQuality, int32_t NewPitchShiftCents, int32_t NewOutbufsizeSampFrames,
                bool NewIsStereo);
  // ResetOnly false rebuilds everything for the settings; true keeps the
  // structure, clears all signal state and hands the ratio and cents to the
  // stretcher (making one when they ask for stretching and there is none).
  void Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, double NewDurationRatio,
             int32_t NewStretchQuality, int32_t NewPitchShiftCents, int32_t NewOutbufsizeSampFrames,
             bool NewIsStereo, bool ResetOnly);
  void SimpleReset();
  // Changes stretch and pitch without clearing anything; makes the stretcher
  // when there is none. A ratio that is not finite is ignored.
  void SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents);

  double DurationRatio = 1.0;
  int32_t StretchQuality = proc_mode_kProDefaultMode;
  int32_t PitchShiftCents = 0;
  bool TimeStretchNewEnabled = false;
  std::unique_ptr<TElastiqueTimeStretch> TimeStretchNew;

 protected:
  bool Stretching() const override { return TimeStretchNewEnabled && TimeStretchNew; }
  double StretchRatio() const override { return DurationRatio; }
  int32_t StretchOutBytes() const override;
  int32_t StretcherInputFrames(int32_t frames) override;
  void StretchBlock(float* Lt, float* Rt, int32_t& Bytes) override;
  int32_t FlushStretcher(float* Lt, float* Rt) override;
  void PrepareFlush() override;

 private:
  void MakeStretcher();
};

}  // namespace vx
