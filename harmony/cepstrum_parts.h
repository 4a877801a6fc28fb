/*
 * Declares four plain records, each with functions to create, free, configure and run it. Input,
 * output and count pointers are borrowed from the caller and are not freed with the record. The
 * exceptions are the two transforms of the cepstrum and the multiplied-candidate array, which
 * their records own. Records should come from their New functions, which zero the fields and
 * allocate what is owned.
 */
#pragma once
// Parts of the cepstral raw pitch estimator: the real cepstrum, the candidate
// selector, the candidate features and the pitch-class chooser.
#include <cstdint>

#include "harmony/biquad_fft.h"

namespace vx {

struct rpl_RealCepstrum {
  const double* Input;
  // Independent of OutputLength; Process cuts or pads the frame to fit.
  int32_t InputLength;
  // Weights for the log spectrum, indexed by frequency bin and not by sample.
  const double* Window;
  int32_t WindowLength;
  // Also the working buffer of both transforms, so it holds spectra during Process and the
  // cepstrum afterwards.
  double* Output;
  // The transform size, a power of two of at least 2. Zero means not yet set.
  int32_t OutputLength;
  // Added to each power value before the logarithm; raising it lifts the floor of weak bins.
  double LogBias;
  rpl_RealFFT* Forward;  // power mode, in place on the output
  rpl_RealFFT* Inverse;  // inverse mode, in place on the output
  int32_t ProcessCount;
};

rpl_RealCepstrum* rpl_RealCepstrumNew();
void rpl_RealCepstrumFree(rpl_RealCepstrum* c);
int rpl_RealCepstrumSetInputLength(rpl_RealCepstrum* c, int32_t n);
int rpl_RealCepstrumSetOutputLength(rpl_RealCepstrum* c, int32_t n);
int rpl_RealCepstrumSetLogBias(rpl_RealCepstrum* c, double bias);
int rpl_RealCepstrumSetSmoothingWindow(rpl_RealCepstrum* c, const double* window, int32_t length);
int rpl_RealCepstrumSetInputPointer(rpl_RealCepstrum* c, const double* input);
int rpl_RealCepstrumSetOutputPointer(rpl_RealCepstrum* c, double* output);
int rpl_RealCepstrumProcess(rpl_RealCepstrum* c);

// Upper limit for NumBiggest + NumFirst, and so the size of the selector's working lists.
constexpr int32_t RPL_PITCHCAND_MAX_LIST = 40;

struct rpl_PitchCandSelector {
  const double* Positions;
  const double* Magnitudes;
  const int32_t* PeakCountPtr;
  double* Candidates;
  int32_t* CandidateCountPtr;
  // Parallel to ListPositions. Process rebuilds both on each frame that has peaks: strongest peaks
  // first in falling magnitude, then the appended early peaks in input order.
  double ListMagnitudes[RPL_PITCHCAND_MAX_LIST];
  double ListPositions[RPL_PITCHCAND_MAX_LIST];
  // Limits on peak positions, in the same unit as Positions.
  int32_t MinPosition, MaxPosition;
  int32_t NumBiggest, NumFirst;
};

rpl_PitchCandSelector* rpl_PitchCandSelectorNew();
void rpl_PitchCandSelectorFree(rpl_PitchCandSelector* s);
int rpl_PitchCandSelectorSetMinMaxIndices(rpl_PitchCandSelector* s, int32_t min, int32_t max);
int rpl_PitchCandSelectorSetNumPeaks(rpl_PitchCandSelector* s, int32_t biggest, int32_t first);
int rpl_PitchCandSelectorSetPeakPointers(rpl_PitchCandSelector* s, const double* positions, const double* magnitudes,
                                         const int32_t* count);
int rpl_PitchCandSelectorSetOutputPointers(rpl_PitchCandSelector* s, double* candidates, int32_t* count);
int rpl_PitchCandSelectorProcess(rpl_PitchCandSelector* s);

struct rpl_ExtractFeatures {
  const double* Positions;
  const double* Magnitudes;
  // Supplies the first feature and the normalising sum; Magnitudes supplies the other two.
  const double* WeightedMagnitudes;
  const int32_t* PeakCountPtr;
  const double* Candidates;
  const int32_t* CandidateCountPtr;
  double* Features;  // 3 per candidate
  // Search half-widths as fractions of the matching multiplied candidate, rounded to whole
  // positions.
  double Tolerance1, Tolerance2;
  double Multiplier1, Multiplier2;
  // Candidate i stores its two targets at 2i and 2i + 1, which limits Process to ten candidates.
  double* MultipliedCandidates;  // 20
};

rpl_ExtractFeatures* rpl_ExtractFeaturesNew();
void rpl_ExtractFeaturesFree(rpl_ExtractFeatures* e);
int rpl_ExtractFeaturesInitDefinedParameters(rpl_ExtractFeatures* e);
int rpl_ExtractFeaturesSetTolerances(rpl_ExtractFeatures* e, double t1, double t2);
int rpl_ExtractFeaturesSetMultipliers(rpl_ExtractFeatures* e, double m1, double m2);
int rpl_ExtractFeaturesSetPeakPointers(rpl_ExtractFeatures* e, const double* positions, const double* magnitudes,
                                       const double* weighted, const int32_t* count);
int rpl_ExtractFeaturesSetCandidatePointers(rpl_ExtractFeatures* e, const double* candidates, const int32_t* count);
int rpl_ExtractFeaturesSetOutputPointer(rpl_ExtractFeatures* e, double* features);
int rpl_ExtractFeaturesProcess(rpl_ExtractFeatures* e);

struct rpl_PitchClassifier {
  const double* Candidates;
  const int32_t* CandidateCountPtr;
  // Row by row: the distance of candidate i to class c is at i * classCount + c.
  const double* Distances;
  const int32_t* ClassCountPtr;
  const int32_t* PitchClassPtr;
  // Receives a single value, the chosen candidate.
  double* Output;
  int32_t ProcessCount;
};

rpl_PitchClassifier* rpl_PitchClassifierNew();
void rpl_PitchClassifierFree(rpl_PitchClassifier* p);
int rpl_PitchClassifierSetCandidatePointers(rpl_PitchClassifier* p, const double* candidates, const int32_t* count);
int rpl_PitchClassifierSetDistancePointers(rpl_PitchClassifier* p, const double* distances, const int32_t* classCount,
                                           const int32_t* pitchClass);
int rpl_PitchClassifierSetOutputPointer(rpl_PitchClassifier* p, double* output);
int rpl_PitchClassifierProcess(rpl_PitchClassifier* p);

}  // namespace vx
