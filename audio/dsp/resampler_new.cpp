/*
 * Puts a time stretch and pitch shift in front of the rate conversion inherited from
 * TReSamplerCore. Reset either rebuilds the converter and stretcher or just clears their state,
 * while SetStretchAndPitch changes the stretch alone. The base class reaches the stretcher through
 * the overrides here. Those that process or flush use TimeStretchNew without testing it, so they
 * may run only while Stretching() is true.
 */
#include "audio/dsp/resampler_new.h"

#include <cmath>

#include "audio/dsp/sample_conversion.h"

namespace vx {

TReSamplerNew::TReSamplerNew(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                             double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents,
                             int32_t NewOutbufsizeSampFrames, bool NewIsStereo) {
  Reset(NewInSampRate, NewOutSampRate, NewSRCQuality, NewDurationRatio, NewStretchQuality, NewPitchShiftCents,
        NewOutbufsizeSampFrames, NewIsStereo, false);
}

// Reads the stored settings, so Reset calls it only after they are set and BuildConverter has
// succeeded.
void TReSamplerNew::MakeStretcher() {
  TimeStretchNew = std::make_unique<TElastiqueTimeStretch>(StretchQuality, InSampRate, DurationRatio,
                                                           PitchShiftCents, IsStereo, OutBufSizeSampFrames);
  TimeStretchNewEnabled = true;
}

void TReSamplerNew::Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                          double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents,
                          int32_t NewOutbufsizeSampFrames, bool NewIsStereo, bool ResetOnly) {
  if (ResetOnly) {
    ResetConverterState();
    // A ratio that is not finite keeps the old one, but the new cents are still taken.
    if (std::isfinite(NewDurationRatio)) DurationRatio = NewDurationRatio;
    PitchShiftCents = NewPitchShiftCents;
    // An existing stretcher stays in use even at ratio 1.0 and 0 cents.
    if (TimeStretchNew)
      TimeStretchNew->Reset(DurationRatio, PitchShiftCents, true);
    else if (SettingsUsable && (DurationRatio != 1.0 || PitchShiftCents != 0))
      MakeStretcher();
    return;
  }
  StretchQuality = NewStretchQuality;
  PitchShiftCents = NewPitchShiftCents;
  DurationRatio = NewDurationRatio;
  OutBufSizeSampFrames = NewOutbufsizeSampFrames;
  TimeStretchNew.reset();
  TimeStretchNewEnabled = false;
  // NaN also compares unequal to 1.0, so this flag is what keeps a stretcher from being built on a
  // bad ratio.
  SettingsUsable = BuildConverter(NewInSampRate, NewOutSampRate, NewSRCQuality, NewIsStereo) &&
                   std::isfinite(NewDurationRatio);
  SetOutBufSizeSamps(NewOutbufsizeSampFrames);
  if (SettingsUsable && (DurationRatio != 1.0 || PitchShiftCents != 0)) MakeStretcher();
}

void TReSamplerNew::SimpleReset() {
  Reset(InSampRate, OutSampRate, SRCQuality, DurationRatio, StretchQuality, PitchShiftCents, OutBufSizeSampFrames,
        IsStereo, true);
}

void TReSamplerNew::SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents) {
  if (!std::isfinite(NewDurationRatio)) return;
  DurationRatio = NewDurationRatio;
  PitchShiftCents = NewPitchShiftCents;
  if (!TimeStretchNew)
    MakeStretcher();
  else
    TimeStretchNew->SetStretchAndPitch(DurationRatio, PitchShiftCents);
  TimeStretchNewEnabled = true;
}

int32_t TReSamplerNew::StretchOutBytes() const { return TimeStretchNew ? TimeStretchNew->ElastiqueOutBufsizeSamps * 4 : 0; }

int32_t TReSamplerNew::StretcherInputFrames(int32_t frames) { return TimeStretchNew->GetInputFramesNeeded(frames); }

void TReSamplerNew::StretchBlock(float* Lt, float* Rt, int32_t& Bytes) {
  if (IsStereo)
    TimeStretchNew->StretchSplitStereo(Lt, Rt, Bytes);
  else
    TimeStretchNew->StretchMono(Lt, Bytes);
}

int32_t TReSamplerNew::FlushStretcher(float* Lt, float* Rt) {
  return IsStereo ? TimeStretchNew->GetFinalOverflowSplitStereo(Lt, Rt) : TimeStretchNew->GetFinalOverflowMono(Lt);
}

// The last block asked for may have been tiny (the queue held most of it);
// the drain takes the stretcher's tail in blocks of the output block's size.
void TReSamplerNew::PrepareFlush() {
  // Called for its effect on the stretcher; the result is dropped. For 512 output frames and a
  // ratio of 0.91875, 470.4 is cut to 470 and the request is 471 frames.
  TimeStretchNew->GetInputFramesNeeded(SCTruncToInteger(OutBufSizeSampFrames * InVsOutRateRatio) + 1);
}

}  // namespace vx
