/*
 * Declares the estimator's record, its buffer sizes and its functions. The record holds the
 * processing blocks, the buffers that link them and the counters that time the estimates. Call
 * New, set the input and output pointers, then call Process once per input frame.
 */
#pragma once
// Cepstral raw pitch estimator: once per pitch interval it estimates the sung
// period from the real cepstrum of the last 160 quarter-rate samples.
#include <cstdint>

#include "harmony/cepstrum_parts.h"
#include "harmony/feature_blocks.h"
#include "harmony/ring_buffer.h"

namespace vx {

// Must be at least RPL_RAWPITCH_FRAME, since the analysis reads that far back. It also limits the
// input frame, as the ring writer refuses a longer one.
constexpr int32_t RPL_RAWPITCH_RING = 512;
constexpr int32_t RPL_RAWPITCH_FRAME = 160;
constexpr int32_t RPL_RAWPITCH_CEPSTRUM = 256;
constexpr int32_t RPL_RAWPITCH_MAX_PEAKS = 40;
constexpr int32_t RPL_RAWPITCH_MAX_CANDS = 5;
// Bins 0 to 128, half of the 256 cepstrum points plus one.
constexpr int32_t RPL_RAWPITCH_SMOOTHING = 129;

struct rpl_SPACE_RawPitch {
  // The input, tracker weights and output are borrowed from the caller, while the blocks and
  // buffers further down belong to the record.
  const double* Input;
  int32_t InputLength;
  const double* TrackerWeights;
  int32_t TrackerWeightsLength;
  double* Output;
  int32_t PitchInterval;
  int32_t OutputFrameOffset;
  int32_t MinPeriod, MaxPeriod, InterpFactor;

  rpl_CB_Write* Writer;
  rpl_CB_Read* Reader;
  rpl_RealCepstrum* Cepstrum;
  rpl_ParabolicPeakInterp* Interp;
  rpl_PitchCandSelector* Selector;
  rpl_ExtractFeatures* Extractor;
  rpl_NormMinMax* Normaliser;
  rpl_BayesianDistance* Distance;
  rpl_PitchClassifier* Classifier;

  double* Ring;
  double* ReadDelays;
  double* KaiserWindow;
  double* SmoothingWindow;
  double* Frame;
  double* CepstrumOut;
  int32_t* PeakIndices;
  double* PeakValues;  // raw cepstrum values found by the peak search
  // Magnitudes from the interpolator. WeightedMagnitudes holds them after the period and tracker
  // weights, under the same peak index.
  double* PeakMagnitudes;
  double* WeightedMagnitudes;
  double* PeakPositions;
  double* Candidates;
  double* Features;
  double* ClassDistances;

  // The blocks hold the addresses of this and the next five cells, so the record must not be
  // copied or moved.
  int32_t WriteIndex;
  int32_t PeakCount;
  int32_t CandidateCount;
  int32_t NumFeatures;
  int32_t ClassCount;
  int32_t PitchClass;

  // Zero marks a first call that has yet to succeed, when Process checks the settings and starts
  // Countdown.
  int32_t FrameCounter;
  int32_t FramesPerInterval;
  // Input samples left until the next estimate, which is due at zero or below.
  int32_t Countdown;
};

rpl_SPACE_RawPitch* rpl_SPACE_RawPitchNew();
void rpl_SPACE_RawPitchFree(rpl_SPACE_RawPitch* r);
int rpl_SPACE_RawPitchSetInputPortPointer(rpl_SPACE_RawPitch* r, const double* input, int32_t n);
int rpl_SPACE_RawPitchSetTrackerWeightPointer(rpl_SPACE_RawPitch* r, const double* weights, int32_t n);
int rpl_SPACE_RawPitchSetOutputPointer(rpl_SPACE_RawPitch* r, double* output);
int rpl_SPACE_RawPitchSetPitchInterval(rpl_SPACE_RawPitch* r, int32_t n);
int rpl_SPACE_RawPitchSetOutputFrameOffset(rpl_SPACE_RawPitch* r, int32_t n);
int rpl_SPACE_RawPitchSetPitchRange(rpl_SPACE_RawPitch* r, int32_t min, int32_t max, int32_t interp);
int rpl_SPACE_RawPitchProcess(rpl_SPACE_RawPitch* r);

// Fixed tables of the estimator, exposed for tests.
void rpl_RawPitchKaiserWindow(double* out160);
void rpl_RawPitchSmoothingWindow(double* out129);
double rpl_RawPitchPeriodWeight(int32_t period);

}  // namespace vx
