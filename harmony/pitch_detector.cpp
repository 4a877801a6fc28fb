/*
 * Estimates the sung period and voicing class by running each input frame through a low cut, two
 * filter-and-halve stages, a raw pitch estimator and a voicing detector, with a pitch tracker run
 * once per pitch interval. The stages are joined by buffers and single-value cells inside the
 * detector record, wired once at construction, so the Process order decides which values each
 * stage sees. The input and both output pointers must be set before Process, which checks the
 * interval against the frame length on its first frame.
 */
#include "harmony/pitch_detector.h"

#include "harmony/component_base.h"

namespace vx {

namespace {

struct Coefficients {
  double b[3];
  double a[2];
};
// The b terms of each low cut section add up to nearly zero (about 3e-8), so a constant offset in
// the input is all but removed.
const Coefficients kLowCutA = {{0.9740359789, -1.948309565, 0.9742736154}, {-1.947914029, 0.9487051254}};
const Coefficients kLowCutB = {{0.9891342881, -1.978027286, 0.9888930269}, {-1.977625722, 0.9784288844}};
const Coefficients kLowPassA = {{0.09740521144, 0.2261842052, 0.1348015981}, {-0.8395603827, 0.2979513975}};
const Coefficients kLowPassB = {{0.3716433594, 0.6235820572, 0.2685428104}, {-0.3767396173, 0.7155529452}};

// Results are combined with OR so that one failing setter is not hidden by later ones. Passing the
// same buffer as in and out makes the section filter in place.
int Wire(rpl_Biquad* b, const Coefficients& c, const double* in, double* out) {
  int r = rpl_BiquadSetCoefficients(b, c.b, c.a);
  r |= rpl_BiquadSetInputPointer(b, in);
  r |= rpl_BiquadSetOutputPointer(b, out);
  return r;
}

}  // namespace

rpl_SPACE_detector* rpl_SPACE_detectorSetNew() {
  const char* op = "rpl_SPACE_detectorSetNew";
  rpl_SPACE_detector* d = rpl_AllocRecord<rpl_SPACE_detector>();
  if (!d) {
    rpl_ReportError(op, "Error allocating memory for rpl_SPACE_detector component structure.");
    return nullptr;
  }
  // Must come before the wiring, which passes these period limits on to RawPitch.
  rpl_SPACE_detectorInitDefinedParameters(d);
  d->FrameLength = RPL_SPACE_DETECTOR_MAX_FRAMELEN;
  d->PitchInterval = 128;
  d->LowCutA = rpl_BiquadNew();
  d->LowCutB = rpl_BiquadNew();
  d->LowPass1A = rpl_BiquadNew();
  d->LowPass1B = rpl_BiquadNew();
  d->LowPass2A = rpl_BiquadNew();
  d->LowPass2B = rpl_BiquadNew();
  d->RawPitch = rpl_SPACE_RawPitchNew();
  d->Voicing = rpl_SPACE_VoicingDetectorNew();
  d->Tracker = rpl_PitchTrackerNew();
  if (!d->LowCutA || !d->LowCutB || !d->LowPass1A || !d->LowPass1B || !d->LowPass2A || !d->LowPass2B || !d->RawPitch ||
      !d->Voicing || !d->Tracker) {
    // Free walks every member, so those not yet created must be null at this point.
    rpl_SPACE_detectorFree(d);
    return nullptr;
  }
  const char* bufferError = nullptr;
  // The sizes follow the largest frame: 16 samples at full rate, 8 after the first halving and 4
  // after the second.
  if (!(d->LowCutOut = rpl_AllocArray<double>(16)))
    bufferError = "Couldn't allocate the Low Cut output buffer.";
  else if (!(d->LowPass1Out = rpl_AllocArray<double>(16)))
    bufferError = "Couldn't allocate the first down by 2 output buffer.";
  else if (!(d->HalfRate = rpl_AllocArray<double>(8)))
    bufferError = "Couldn't allocate the 2nd down by 2 Input/Output buffer.";
  else if (!(d->QuarterRate = rpl_AllocArray<double>(4)))
    bufferError = "Couldn't allocate the 2nd down by 2 output buffer.";
  else if (!(d->TrackerWeights = rpl_AllocArray<double>(RPL_SPACE_DETECTOR_WEIGHTS)))
    bufferError = "Error allocating memory for rpl_SPACE_detector component structure.";
  if (bufferError) {
    rpl_ReportError(op, bufferError);
    rpl_SPACE_detectorFree(d);
    return nullptr;
  }
  // RawPitch and Tracker are given this same array, and RawPitch runs first in a frame, so the
  // weights need defined values before the tracker's first pass.
  for (int32_t i = 0; i < RPL_SPACE_DETECTOR_WEIGHTS; ++i) d->TrackerWeights[i] = 1.0;

  int failed = 0;
  // The input stays null until rpl_SPACE_detectorSetInputPortPtr supplies the real one; Process
  // refuses to run before that.
  failed |= Wire(d->LowCutA, kLowCutA, nullptr, d->LowCutOut);
  failed |= Wire(d->LowCutB, kLowCutB, d->LowCutOut, d->LowCutOut);
  failed |= Wire(d->LowPass1A, kLowPassA, d->LowCutOut, d->LowPass1Out);
  failed |= Wire(d->LowPass1B, kLowPassB, d->LowPass1Out, d->LowPass1Out);
  failed |= Wire(d->LowPass2A, kLowPassA, d->HalfRate, d->HalfRate);
  failed |= Wire(d->LowPass2B, kLowPassB, d->HalfRate, d->HalfRate);

  failed |= rpl_SPACE_RawPitchSetTrackerWeightPointer(d->RawPitch, d->TrackerWeights, RPL_SPACE_DETECTOR_WEIGHTS);
  // The parts hold addresses of cells inside this record, so the record must stay where it was
  // allocated and must not be copied.
  failed |= rpl_SPACE_RawPitchSetOutputPointer(d->RawPitch, &d->RawPitchCell);
  failed |= rpl_SPACE_RawPitchSetPitchRange(d->RawPitch, d->MinPeriod, d->MaxPeriod, d->InterpFactor);
  failed |= rpl_SPACE_VoicingDetectorSetPitchDelay(d->Voicing, 320);
  failed |= rpl_SPACE_VoicingDetectorSetPitchPtr(d->Voicing, &d->VoicingPitchCell);
  failed |= rpl_PitchTrackerSetVoicedPointer(d->Tracker, &d->VoicedFlagCell);
  failed |= rpl_PitchTrackerSetRawPeriodPointer(d->Tracker, &d->RawPitchCell);
  failed |= rpl_PitchTrackerSetOutputPointer(d->Tracker, &d->TrackerOutputCell);
  failed |= rpl_PitchTrackerSetWeightingPointer(d->Tracker, d->TrackerWeights, RPL_SPACE_DETECTOR_WEIGHTS);
  failed |= rpl_PitchTrackerSetCepTrackTimes(d->Tracker, 20.0, 26.0);
  failed |= rpl_PitchTrackerSetPitchTrackTimes(d->Tracker, 20.0, 26.0);
  failed |= rpl_PitchTrackerSetFixDiscontinMode(d->Tracker, 1);
  // Comes after the parts exist because the setter forwards the interval to three of them.
  failed |= rpl_SPACE_detectorSetPitchInterval(d, 128);
  if (failed) {
    rpl_SPACE_detectorFree(d);
    return nullptr;
  }
  return d;
}

// Releases the parts and buffers the detector created. The input and output pointers belong to the
// caller and are left alone.
void rpl_SPACE_detectorFree(rpl_SPACE_detector* d) {
  if (!d) return;
  rpl_BiquadFree(d->LowCutA);
  rpl_BiquadFree(d->LowCutB);
  rpl_BiquadFree(d->LowPass1A);
  rpl_BiquadFree(d->LowPass1B);
  rpl_BiquadFree(d->LowPass2A);
  rpl_BiquadFree(d->LowPass2B);
  rpl_SPACE_RawPitchFree(d->RawPitch);
  rpl_SPACE_VoicingDetectorFree(d->Voicing);
  rpl_PitchTrackerFree(d->Tracker);
  rpl_FreeArray(d->LowCutOut);
  rpl_FreeArray(d->LowPass1Out);
  rpl_FreeArray(d->HalfRate);
  rpl_FreeArray(d->QuarterRate);
  rpl_FreeArray(d->TrackerWeights);
  delete d;
}

int rpl_SPACE_detectorInitDefinedParameters(rpl_SPACE_detector* d) {
  if (!d) return rpl_ReportNullDefaults("rpl_SPACE_detectorInitDefinedParameters");
  d->SilenceThreshold = 0.00177827941003892;
  d->OutputFrameOffset = 0;
  // Periods are in samples at 44,100 Hz, so 44 to 662 spans roughly 1002 Hz down to 67 Hz.
  d->MinPeriod = 44;
  d->MaxPeriod = 662;
  d->InterpFactor = 8;
  return 0;
}

// Sets the frame length for the whole chain: a frame of 16 gives the second low-pass pair 8
// samples and the quarter-rate inputs 4. Only the pointer is kept, so the caller refills the same
// buffer before each Process call.
int rpl_SPACE_detectorSetInputPortPtr(rpl_SPACE_detector* d, const double* input, int32_t length) {
  const char* op = "rpl_SPACE_detectorSetInputPortPtr";
  int bad = 0;
  // A frame of 0 samples would divide by zero on the first frame; it is refused with the negative ones.
  if (length <= 0)
    bad = rpl_ReportError(op, "Input length must be > 0.");
  else if (length > RPL_SPACE_DETECTOR_MAX_FRAMELEN)
    bad = rpl_ReportError(op, "Input length must be <= RPL_SPACE_DETECTOR_MAX_FRAMELEN.");
  if (!d || bad) return rpl_SetOutcome(d, bad);
  d->Input = input;
  d->FrameLength = length;
  int r = rpl_BiquadSetInputPointer(d->LowCutA, input);
  r += rpl_BiquadSetLength(d->LowCutA, length);
  r += rpl_BiquadSetLength(d->LowCutB, length);
  r += rpl_BiquadSetLength(d->LowPass1A, length);
  r += rpl_BiquadSetLength(d->LowPass1B, length);
  // A one-sample frame has no half-rate samples, so the length is not passed on, and Process skips
  // this filter pair for the same reason.
  r += length / 2 > 0 ? rpl_BiquadSetLength(d->LowPass2A, length / 2) : 0;
  r += length / 2 > 0 ? rpl_BiquadSetLength(d->LowPass2B, length / 2) : 0;
  if (r) return r;
  if (int e = rpl_SPACE_RawPitchSetInputPortPointer(d->RawPitch, d->QuarterRate, length / 4)) return e;
  if (int e = rpl_SPACE_VoicingDetectorSetInputHiRatePtr(d->Voicing, d->LowCutOut, length)) return e;
  return rpl_SPACE_VoicingDetectorSetInputLoRatePtr(d->Voicing, d->QuarterRate, length / 4);
}

int rpl_SPACE_detectorSetPitchOutput(rpl_SPACE_detector* d, double* cell) {
  if (d) d->PitchOutput = cell;
  return 0;
}

int rpl_SPACE_detectorSetVoicingOutput(rpl_SPACE_detector* d, int32_t* cell) {
  if (!d) return 0;
  d->VoicingOutput = cell;
  // The voicing detector writes straight into the caller's cell, and Process reads the class back
  // from there for the tracker.
  return rpl_SPACE_VoicingDetectorSetOutputPtr(d->Voicing, cell);
}

int rpl_SPACE_detectorSetSilenceThresh(rpl_SPACE_detector* d, double value) {
  int bad = value < 0.0 ? rpl_ReportError("rpl_SPACE_detectorSetSilenceThresh", "Silence Threshold must be >= 0.") : 0;
  if (!d || bad) return rpl_SetOutcome(d, bad);
  d->SilenceThreshold = value;
  return 0;
}

// The interval is in input samples at 22,050 Hz and each part gets it in its own unit. For 128,
// RawPitch receives 32 quarter-rate samples, the voicing detector 128, and the tracker 128 * 2 *
// 1000 / 44100 = 5.8 ms.
int rpl_SPACE_detectorSetPitchInterval(rpl_SPACE_detector* d, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_detectorSetPitchInterval", "Pitch interval must be > 0.") : 0;
  if (!d || bad) return rpl_SetOutcome(d, bad);
  d->PitchInterval = n;
  if (n / 4 > 0)
    if (int e = rpl_SPACE_RawPitchSetPitchInterval(d->RawPitch, n / 4)) return e;
  if (int e = rpl_SPACE_VoicingDetectorSetClassInterval(d->Voicing, n)) return e;
  return rpl_PitchTrackerSetPitchInterval(d->Tracker, n * 2 * 1000.0 / 44100.0);
}

// Counted in frames and read only on the first frame. With offset 3 and 16-sample frames the
// countdown starts at 48, so the first period is written on the fourth call.
int rpl_SPACE_detectorSetOutputFrameOffset(rpl_SPACE_detector* d, int32_t n) {
  int bad =
      n < 0 ? rpl_ReportError("rpl_SPACE_detectorSetOutputFrameOffset", "Output frame offset must be > 0.") : 0;
  if (!d || bad) return rpl_SetOutcome(d, bad);
  d->OutputFrameOffset = n;
  return 0;
}

int rpl_SPACE_detectorSetPitchRange(rpl_SPACE_detector* d, int32_t min, int32_t max, int32_t interp) {
  const char* op = "rpl_SPACE_detectorSetPitchRange";
  int bad = rpl_CheckPitchRange(op, min, max, interp);
  if (!d || bad) return rpl_SetOutcome(d, bad);
  d->MinPeriod = min;
  d->MaxPeriod = max;
  d->InterpFactor = interp;
  return 0;
}

int rpl_SPACE_detectorProcess(rpl_SPACE_detector* d) {
  const char* op = "rpl_SPACE_detectorProcess";
  if (!d->Input || !d->PitchOutput || !d->VoicingOutput)
    return rpl_ReportError(op, "Input or output pointer not set.");
  // The countdown drops by whole frames and must land exactly on 0, hence the multiple. A refused
  // call leaves FrameCounter at 0, so the check runs again next time.
  if (d->FrameCounter == 0) {
    if (d->PitchInterval % d->FrameLength != 0)
      return rpl_ReportError(op, "Pitch interval must be an integer multiple of the input frame size.");
    d->FramesPerInterval = d->PitchInterval / d->FrameLength;
    d->Countdown = d->OutputFrameOffset * d->FrameLength;
  }
  if (rpl_BiquadProcess(d->LowCutA) || rpl_BiquadProcess(d->LowCutB))
    return rpl_ReportError(op, "Error executing Low Cut Filter");
  if (rpl_BiquadProcess(d->LowPass1A) || rpl_BiquadProcess(d->LowPass1B))
    return rpl_ReportError(op, "Error executing first Low Pass Filter");
  const int32_t half = d->FrameLength / 2, quarter = d->FrameLength / 4;
  // Every second sample is dropped only after low-pass filtering; otherwise the upper half of the
  // band would fold into the pitch range.
  for (int32_t i = 0; i < half; ++i) d->HalfRate[i] = d->LowPass1Out[2 * i];
  if (half > 0 && (rpl_BiquadProcess(d->LowPass2A) || rpl_BiquadProcess(d->LowPass2B)))
    return rpl_ReportError(op, "Error executing second Low Pass Filter");
  for (int32_t j = 0; j < quarter; ++j) d->QuarterRate[j] = d->HalfRate[2 * j];
  if (int e = rpl_SPACE_RawPitchProcess(d->RawPitch)) return e;
  // Converts a period counted at 44,100 Hz to the 22,050 Hz rate of the input frames: 200 becomes
  // 100. It must be set before the voicing detector runs.
  d->VoicingPitchCell = d->RawPitchCell * 0.5;
  if (int e = rpl_SPACE_VoicingDetectorProcess(d->Voicing)) return e;
  if (d->Countdown == 0) {
    // Classes from 2 up count as voiced for the tracker, which reads this flag and the raw period
    // through its wired pointers.
    d->VoicedFlagCell = *d->VoicingOutput >= 2 ? 1 : 0;
    rpl_PitchTrackerProcess(d->Tracker);
    // Milliseconds to samples at 44,100 Hz: 5 ms becomes 220.5. The limits then apply, so 20 ms
    // (882) is reported as 662 and even a zero comes out as 44; the voicing class, not the period,
    // tells whether there is a note.
    double period = d->TrackerOutputCell * 44.1;
    if (period > d->MaxPeriod) period = d->MaxPeriod;
    if (period < d->MinPeriod) period = d->MinPeriod;
    *d->PitchOutput = period;
    // Reloaded before the decrement below, so this frame counts towards the next interval: with
    // 128 and 16 the output changes every 8 frames and holds its value in between.
    d->Countdown = d->PitchInterval;
  }
  d->Countdown -= d->FrameLength;
  ++d->FrameCounter;
  return 0;
}

}  // namespace vx
