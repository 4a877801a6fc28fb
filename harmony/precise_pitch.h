/*
 * Declares a component in two layers. rpl_PrecisePitchEngine holds the working arrays for one
 * analysis window, and rpl_PrecisePitch holds the sample ring, two filter sections and a
 * countdown, with a pointer to one engine. The thresholds, rate, tolerance and the rough period,
 * voicing and output pointers have setters on both layers under matching names.
 */
#pragma once
// Precise pitch refinement: measures the distances between like level
// crossings in front of strong waveform peaks of the last 1,280 full-rate
// samples and averages those near the detector's rough period.
#include <cstdint>

#include "harmony/biquad_fft.h"

namespace vx {

constexpr int32_t RPL_PRECISE_RING = 1280;
constexpr int32_t RPL_PRECISE_MAX_PEAKS = 200;
constexpr int32_t RPL_PRECISE_MAX_CROSSINGS = 203;
constexpr int32_t RPL_PRECISE_MAX_CANDS = 300;

// The peak, crossing and candidate tables lie inside the record, about 12 KB in all (the crossings
// alone take 6 * 203 * 4 = 4,872 bytes). Code that fills them must stop at the RPL_PRECISE_MAX_
// limits, since a longer run would write into the next field.
struct rpl_PrecisePitchEngine {
  const double* Window;
  const double* RoughPeriod;  // ms
  const int32_t* Voicing;     // handed on, not read
  double* Output;             // ms
  int32_t AudioLength;
  double PositiveThreshold, NegativeThreshold;
  double SampleRate;
  double PitchTolerance;
  double PosPeakValues[RPL_PRECISE_MAX_PEAKS];
  int32_t PosPeakIndices[RPL_PRECISE_MAX_PEAKS];
  double NegPeakValues[RPL_PRECISE_MAX_PEAKS];
  int32_t NegPeakIndices[RPL_PRECISE_MAX_PEAKS];
  int32_t Crossings[6][RPL_PRECISE_MAX_CROSSINGS];
  // One count for each of the six rows of Crossings.
  int32_t CrossingCounts[6];
  double Candidates[RPL_PRECISE_MAX_CANDS];
  int32_t CandidateCount;
};

rpl_PrecisePitchEngine* rpl_PrecisePitchEngineSetNew();
void rpl_PrecisePitchEngineFree(rpl_PrecisePitchEngine* e);
int rpl_PrecisePitchEngineInitDefinedParameters(rpl_PrecisePitchEngine* e);
int rpl_PrecisePitchEngineSetAudioLength(rpl_PrecisePitchEngine* e, int32_t n);
int rpl_PrecisePitchEngineSetThresholds(rpl_PrecisePitchEngine* e, double positive, double negative);
int rpl_PrecisePitchEngineSetFs(rpl_PrecisePitchEngine* e, double rate);
int rpl_PrecisePitchEngineSetPitchToler(rpl_PrecisePitchEngine* e, double ratio);
int rpl_PrecisePitchEngineSetWindowPointer(rpl_PrecisePitchEngine* e, const double* window);
int rpl_PrecisePitchEngineSetRoughPeriodPointer(rpl_PrecisePitchEngine* e, const double* rough);
int rpl_PrecisePitchEngineSetVoicingPointer(rpl_PrecisePitchEngine* e, const int32_t* voicing);
int rpl_PrecisePitchEngineSetOutputPointer(rpl_PrecisePitchEngine* e, double* output);
int rpl_PrecisePitchEngineProcess(rpl_PrecisePitchEngine* e);

struct rpl_PrecisePitch {
  const double* Input;
  const double* RoughPeriod;
  const int32_t* Voicing;
  double* Output;
  int32_t FrameLength;
  int32_t SectionLength;  // the block the sections were made for
  rpl_Biquad* HumNotch;
  rpl_Biquad* LowPass;
  double* FrameBuffer;
  // Holding two copies means a 1,280-sample window can be read without wrapping: from start 1000
  // it ends at 2279, inside the 2,560 values. For that to hold, a sample stored at slot i must
  // also be stored at i + 1280.
  double* Ring;  // two copies of the 1,280-sample ring, end to end
  int32_t WritePosition, ReadPosition;
  int32_t BufferOverlap;
  int32_t Countdown;
  rpl_PrecisePitchEngine* Engine;
};

rpl_PrecisePitch* rpl_PrecisePitchSetNew(int32_t frameLength);
void rpl_PrecisePitchFree(rpl_PrecisePitch* p);
int rpl_PrecisePitchInitDefinedParameters(rpl_PrecisePitch* p);
int rpl_PrecisePitchSetInputPointer(rpl_PrecisePitch* p, const double* input);
int rpl_PrecisePitchSetRoughPeriodPointer(rpl_PrecisePitch* p, const double* rough);
int rpl_PrecisePitchSetVoicingPointer(rpl_PrecisePitch* p, const int32_t* voicing);
int rpl_PrecisePitchSetOutputPointer(rpl_PrecisePitch* p, double* output);
int rpl_PrecisePitchSetAudioLength(rpl_PrecisePitch* p, int32_t n);
int rpl_PrecisePitchSetThresholds(rpl_PrecisePitch* p, double positive, double negative);
int rpl_PrecisePitchSetFs(rpl_PrecisePitch* p, double rate);
int rpl_PrecisePitchSetPitchToler(rpl_PrecisePitch* p, double ratio);
int rpl_PrecisePitchSetBufferOverlap(rpl_PrecisePitch* p, int32_t n);
int rpl_PrecisePitchProcess(rpl_PrecisePitch* p);

}  // namespace vx
