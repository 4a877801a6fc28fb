#pragma once
// Pitch tracker: follows the raw period over time, holds back short jumps
// such as octave errors, and weights the estimator towards the followed period.
#include <cstdint>

namespace vx {

struct rpl_PitchTracker {
  const int32_t* Voiced;
  const double* RawPeriod;  // samples at the sample rate
  double* Output;           // milliseconds
  double* Weights;
  int32_t WeightsLength;
  double SampleRate;
  double SimilarityTolerance;
  double T1c, T2c, T1p, T2p;
  double PitchInterval;  // ms
  double WeightTolerance;
  double Weight;
  uint8_t FixMode;
  double Pc, Pp;
  int32_t Nc, Jc, Np, Jp;
};

rpl_PitchTracker* rpl_PitchTrackerNew();
void rpl_PitchTrackerFree(rpl_PitchTracker* t);
int rpl_PitchTrackerInitDefinedParameters(rpl_PitchTracker* t);
int rpl_PitchTrackerSetSampleRate(rpl_PitchTracker* t, double rate);
int rpl_PitchTrackerSetPitchSimilTol(rpl_PitchTracker* t, double x);
int rpl_PitchTrackerSetCepTrackTimes(rpl_PitchTracker* t, double t1, double t2);
int rpl_PitchTrackerSetPitchTrackTimes(rpl_PitchTracker* t, double t1, double t2);
int rpl_PitchTrackerSetPitchInterval(rpl_PitchTracker* t, double ms);
int rpl_PitchTrackerSetWeightTol(rpl_PitchTracker* t, double x);
int rpl_PitchTrackerSetWeight(rpl_PitchTracker* t, double x);
int rpl_PitchTrackerSetFixDiscontinMode(rpl_PitchTracker* t, int32_t mode);
int rpl_PitchTrackerSetVoicedPointer(rpl_PitchTracker* t, const int32_t* voiced);
int rpl_PitchTrackerSetRawPeriodPointer(rpl_PitchTracker* t, const double* period);
int rpl_PitchTrackerSetOutputPointer(rpl_PitchTracker* t, double* output);
int rpl_PitchTrackerSetWeightingPointer(rpl_PitchTracker* t, double* weights, int32_t length);
int rpl_PitchTrackerProcess(rpl_PitchTracker* t);

}  // namespace vx
