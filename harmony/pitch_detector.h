#pragma once
// Pitch detector: low cut, two low-pass and down-by-2 stages, the cepstral
// raw pitch estimator, the voicing detector and the pitch tracker. Fed with
// 16-sample frames at 22,050 Hz, it reports the sung period in samples at
// 44,100 Hz and the voicing class once every pitch interval.
#include <cstdint>

#include "harmony/biquad_fft.h"
#include "harmony/pitch_tracker.h"
#include "harmony/raw_pitch.h"
#include "harmony/voicing_detector.h"

namespace vx {

constexpr int32_t RPL_SPACE_DETECTOR_MAX_FRAMELEN = 16;
constexpr int32_t RPL_SPACE_DETECTOR_WEIGHTS = 1024;

struct rpl_SPACE_detector {
  const double* Input;
  int32_t FrameLength;
  double* PitchOutput;
  int32_t* VoicingOutput;
  int32_t PitchInterval;
  double SilenceThreshold;
  int32_t OutputFrameOffset;
  int32_t MinPeriod, MaxPeriod, InterpFactor;

  rpl_Biquad* LowCutA;
  rpl_Biquad* LowCutB;
  rpl_Biquad* LowPass1A;
  rpl_Biquad* LowPass1B;
  rpl_Biquad* LowPass2A;
  rpl_Biquad* LowPass2B;
  rpl_SPACE_RawPitch* RawPitch;
  rpl_SPACE_VoicingDetector* Voicing;
  rpl_PitchTracker* Tracker;

  double* LowCutOut;
  double* LowPass1Out;
  double* HalfRate;
  double* QuarterRate;
  double* TrackerWeights;

  double RawPitchCell;
  double VoicingPitchCell;
  int32_t VoicedFlagCell;
  double TrackerOutputCell;  // milliseconds

  int32_t FrameCounter;
  int32_t FramesPerInterval;
  int32_t Countdown;
};

rpl_SPACE_detector* rpl_SPACE_detectorSetNew();
void rpl_SPACE_detectorFree(rpl_SPACE_detector* d);
int rpl_SPACE_detectorInitDefinedParameters(rpl_SPACE_detector* d);
int rpl_SPACE_detectorSetInputPortPtr(rpl_SPACE_detector* d, const double* input, int32_t length);
int rpl_SPACE_detectorSetPitchOutput(rpl_SPACE_detector* d, double* cell);
int rpl_SPACE_detectorSetVoicingOutput(rpl_SPACE_detector* d, int32_t* cell);
int rpl_SPACE_detectorSetSilenceThresh(rpl_SPACE_detector* d, double value);
int rpl_SPACE_detectorSetPitchInterval(rpl_SPACE_detector* d, int32_t n);
int rpl_SPACE_detectorSetOutputFrameOffset(rpl_SPACE_detector* d, int32_t n);
int rpl_SPACE_detectorSetPitchRange(rpl_SPACE_detector* d, int32_t min, int32_t max, int32_t interp);
int rpl_SPACE_detectorProcess(rpl_SPACE_detector* d);

}  // namespace vx
