/*
 * Estimates a pitch period at a fixed interval from a ring of recent samples.
 * rpl_SPACE_RawPitchNew joins a chain of blocks by pointers into the record's own buffers, so data
 * passes from one block to the next without arguments, and the order of calls in
 * rpl_SPACE_RawPitchProcess is the data path. Each call stores one input frame. When the countdown
 * has run out, the call also windows the last 160 samples, takes their cepstrum, weights its
 * peaks, picks candidates and classifies them into one output value. Input and output pointers
 * must be set before the first Process call, which also checks the settings against each other.
 */
#include "harmony/raw_pitch.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

namespace {

// Lower and upper limits of the three features, handed to the normaliser with the target range -1
// to 1. Their order must match the order in which the extractor writes the features.
const double kFeatureMin[3] = {0.0001, 0.0, 0.0};
const double kFeatureMax[3] = {1.0, 0.5592, 0.5505};

// One constant for each of the four classes, in the same class order as the rows of kClassMeans
// and the blocks of kClassInvCov.
const double kClassConstants[4] = {-1.924992996, -1.197553175, -2.730431305, 1.217882357};
const double kClassMeans[12] = {
    -0.6718722243, -0.8851853638, -0.9033268019,  //
    -0.04651019909, -0.4623735614, -0.7544961488,  //
    -0.3594458896, -0.8641760972, -0.8710397811,  //
    -0.8896300628, -0.4015096189, -0.4225312156};
// Four symmetric 3 by 3 matrices, one after another, so class k starts at entry 9 * k. They apply
// to normalised features, because the normaliser overwrites Features before the distance block
// reads it. New feature limits would therefore need new tables.
const double kClassInvCov[36] = {
    27.5541840460038, -6.209804297515, 4.13279313964611,  //
    -6.209804297515, 120.525777937122, 0.286744655784233,  //
    4.13279313964611, 0.286744655784234, 24.8528958439114,  //
    40.5292529329845, 29.7804259999969, 32.9645944495401,  //
    29.7804259999969, 41.5392719973199, 18.2155195450666,  //
    32.9645944495401, 18.2155195450666, 69.3345004510689,  //
    24.589796830086, 10.2091984054365, -13.1606900120878,  //
    10.2091984054365, 190.398118812996, -23.121443866548,  //
    -13.1606900120878, -23.121443866548, 189.338736612061,  //
    174.782049247632, 2.9124317371892, 4.16966305290927,  //
    2.9124317371892, 10.3662786776091, 9.44937342680698,  //
    4.16966305290927, 9.44937342680698, 11.7920559722698};

// Sums the power series of the modified Bessel function I0, getting term k from the one before by
// multiplying with (x * x / 4) / (k * k). For x = 2 the terms are 1, 1, 0.25, 0.0278 and so on,
// nearing 2.2796. For x = 0 the first new term is 0, so the loop stops at once and returns 1.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 60; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Turns a setter's result code into a bool for the failed |= lines. Unlike ||, that form still
// runs the later setters after one has failed.
bool Check(int r) { return r != 0; }

}  // namespace

void rpl_RawPitchKaiserWindow(double* out) {
  const double beta = 4.5;
  const double norm = BesselI0(beta);
  for (int32_t n = 0; n < RPL_RAWPITCH_FRAME; ++n) {
    // t runs from -1 at the first sample to exactly 1 at the last, so the square root below never
    // gets a negative value. At both ends it is 0 and the window is 1 / I0(4.5), about 0.057. With
    // an even length no sample falls on t = 0, so the largest values stay just below 1.
    const double t = 2.0 * n / (RPL_RAWPITCH_FRAME - 1) - 1.0;
    out[n] = BesselI0(beta * std::sqrt(1.0 - t * t)) / norm;
  }
}

// The log-spectrum smoothing curve: a monotone cubic (Fritsch-Carlson) through
// the rows given every 8 bins. Chosen here; only those rows are fixed.
void rpl_RawPitchSmoothingWindow(double* out) {
  // Row i is the curve's value at bin 8 * i, so the 17 rows span bins 0 to 128, which makes the
  // 129 outputs.
  static const double rows[17] = {1,         0.993745,  0.972955,  0.932617,  0.86746,    0.775157,
                                  0.658612,  0.52637,   0.390954,  0.265797,  0.161899,   0.0853694,
                                  0.0365615, 0.0108897, 0.000883867, 0.00124553, 0.00125284};
  double delta[16], slope[17];
  for (int i = 0; i < 16; ++i) delta[i] = (rows[i + 1] - rows[i]) / 8.0;
  slope[0] = delta[0];
  slope[16] = delta[15];
  // An inner slope is the harmonic mean of the two neighbouring secants, or 0 where they differ in
  // sign or one is flat. This keeps the cubic from overshooting the rows. At row 14 the curve
  // stops falling and starts to rise, so its slope is 0.
  for (int i = 1; i < 16; ++i)
    slope[i] = (delta[i - 1] * delta[i] <= 0.0) ? 0.0 : 2.0 / (1.0 / delta[i - 1] + 1.0 / delta[i]);
  for (int k = 0; k < RPL_RAWPITCH_SMOOTHING; ++k) {
    // Bin 128 would give interval 16, which doesn't exist, so it is taken as the end of interval
    // 15: t = (128 - 120) / 8 = 1, and the result is exactly rows[16].
    const int i = k / 8 < 16 ? k / 8 : 15;
    const double t = (k - 8.0 * i) / 8.0;
    const double h00 = (1 + 2 * t) * (1 - t) * (1 - t), h10 = t * (1 - t) * (1 - t);
    const double h01 = t * t * (3 - 2 * t), h11 = t * t * (t - 1);
    // The slopes are per bin while t spans a whole interval of 8 bins, hence the factor 8.0 on
    // both slope terms.
    out[k] = h00 * rows[i] + h10 * 8.0 * slope[i] + h01 * rows[i + 1] + h11 * 8.0 * slope[i + 1];
  }
}

// A straight line that favours longer periods: about 1.0 at period 44 and about 4.0 at period 662.
double rpl_RawPitchPeriodWeight(int32_t period) { return 11.0 / 14.0 + 5.0 * period / 1029.0; }

// Builds the record in three steps: defaults, buffers and sub-blocks, then the wiring between
// them. Returns null if an allocation or a setter fails, after releasing what was already made.
// The caller must release a returned record with rpl_SPACE_RawPitchFree.
rpl_SPACE_RawPitch* rpl_SPACE_RawPitchNew() {
  rpl_SPACE_RawPitch* r = rpl_AllocRecord<rpl_SPACE_RawPitch>();
  if (!r) {
    rpl_ReportError("rpl_SPACE_RawPitchNew", "Error allocating memory for rpl_SPACE_RawPitch component structure.");
    return nullptr;
  }
  // These defaults fit together: an interval of 32 samples holds 8 input frames of 4. The input
  // and output pointers have no default, and Process reports an error until both are set.
  r->InputLength = 4;
  r->PitchInterval = 32;
  r->MinPeriod = 44;
  r->MaxPeriod = 662;
  r->InterpFactor = 8;
  r->NumFeatures = 3;
  r->ClassCount = 4;
  r->PitchClass = 1;

  r->Ring = rpl_AllocArray<double>(RPL_RAWPITCH_RING);
  r->ReadDelays = rpl_AllocArray<double>(RPL_RAWPITCH_FRAME);
  r->KaiserWindow = rpl_AllocArray<double>(RPL_RAWPITCH_FRAME);
  r->SmoothingWindow = rpl_AllocArray<double>(RPL_RAWPITCH_SMOOTHING);
  r->Frame = rpl_AllocArray<double>(RPL_RAWPITCH_FRAME);
  r->CepstrumOut = rpl_AllocArray<double>(RPL_RAWPITCH_CEPSTRUM);
  r->PeakIndices = rpl_AllocArray<int32_t>(RPL_RAWPITCH_MAX_PEAKS);
  r->PeakValues = rpl_AllocArray<double>(RPL_RAWPITCH_MAX_PEAKS);
  r->PeakMagnitudes = rpl_AllocArray<double>(RPL_RAWPITCH_MAX_PEAKS);
  r->WeightedMagnitudes = rpl_AllocArray<double>(RPL_RAWPITCH_MAX_PEAKS);
  r->PeakPositions = rpl_AllocArray<double>(RPL_RAWPITCH_MAX_PEAKS);
  r->Candidates = rpl_AllocArray<double>(RPL_RAWPITCH_MAX_CANDS);
  // Room for 3 features and, on the next line, 4 class distances for each of at most 5 candidates:
  // 15 and 20 values.
  r->Features = rpl_AllocArray<double>(3 * RPL_RAWPITCH_MAX_CANDS);
  r->ClassDistances = rpl_AllocArray<double>(4 * RPL_RAWPITCH_MAX_CANDS);
  r->Writer = rpl_CB_WriteNew();
  r->Reader = rpl_CB_ReadNew();
  r->Cepstrum = rpl_RealCepstrumNew();
  r->Interp = rpl_ParabolicPeakInterpNew();
  r->Selector = rpl_PitchCandSelectorNew();
  r->Extractor = rpl_ExtractFeaturesNew();
  r->Normaliser = rpl_NormMinMaxNew();
  r->Distance = rpl_BayesianDistanceNew();
  r->Classifier = rpl_PitchClassifierNew();
  // A single test after the whole run of allocations lets one path release everything, whichever
  // of them failed.
  if (!r->Ring || !r->ReadDelays || !r->KaiserWindow || !r->SmoothingWindow || !r->Frame || !r->CepstrumOut ||
      !r->PeakIndices || !r->PeakValues || !r->PeakMagnitudes || !r->WeightedMagnitudes || !r->PeakPositions ||
      !r->Candidates || !r->Features || !r->ClassDistances || !r->Writer || !r->Reader || !r->Cepstrum || !r->Interp ||
      !r->Selector || !r->Extractor || !r->Normaliser || !r->Distance || !r->Classifier) {
    rpl_ReportError("rpl_SPACE_RawPitchNew", "Error allocating memory for rpl_SPACE_RawPitch component structure.");
    rpl_SPACE_RawPitchFree(r);
    return nullptr;
  }
  rpl_RawPitchKaiserWindow(r->KaiserWindow);
  rpl_RawPitchSmoothingWindow(r->SmoothingWindow);
  // Delays fall from 159 to 0, so the reader fills Frame with the oldest sample first and the
  // newest last.
  for (int32_t i = 0; i < RPL_RAWPITCH_FRAME; ++i) r->ReadDelays[i] = RPL_RAWPITCH_FRAME - 1 - i;

  bool failed = false;
  failed |= Check(rpl_CB_WriteSetRing(r->Writer, r->Ring, RPL_RAWPITCH_RING));
  // The writer and the reader share this cell: the writer moves it on, and the reader counts its
  // delays back from it.
  failed |= Check(rpl_CB_WriteSetWriteIndexPointer(r->Writer, &r->WriteIndex));
  failed |= Check(rpl_CB_ReadSetRing(r->Reader, r->Ring, RPL_RAWPITCH_RING));
  failed |= Check(rpl_CB_ReadSetWriteIndexPointer(r->Reader, &r->WriteIndex));
  failed |= Check(rpl_CB_ReadSetDelaysPointer(r->Reader, r->ReadDelays));
  failed |= Check(rpl_CB_ReadSetNumDelays(r->Reader, RPL_RAWPITCH_FRAME));
  failed |= Check(rpl_CB_ReadSetMode(r->Reader, rpl_CB_Nearest));
  failed |= Check(rpl_CB_ReadSetOutputPointer(r->Reader, r->Frame));

  // The cepstrum reads the same Frame buffer that the ring reader fills, which lets Process apply
  // the window in place between the two steps.
  failed |= Check(rpl_RealCepstrumSetInputPointer(r->Cepstrum, r->Frame));
  failed |= Check(rpl_RealCepstrumSetInputLength(r->Cepstrum, RPL_RAWPITCH_FRAME));
  failed |= Check(rpl_RealCepstrumSetOutputLength(r->Cepstrum, RPL_RAWPITCH_CEPSTRUM));
  failed |= Check(rpl_RealCepstrumSetOutputPointer(r->Cepstrum, r->CepstrumOut));
  failed |= Check(rpl_RealCepstrumSetSmoothingWindow(r->Cepstrum, r->SmoothingWindow, RPL_RAWPITCH_SMOOTHING));
  failed |= Check(rpl_RealCepstrumSetLogBias(r->Cepstrum, 5.960464477539063e-08));

  failed |= Check(rpl_ParabolicPeakInterpSetInputPointer(r->Interp, r->CepstrumOut));
  failed |= Check(rpl_ParabolicPeakInterpSetInputLength(r->Interp, RPL_RAWPITCH_CEPSTRUM));
  failed |= Check(rpl_ParabolicPeakInterpSetPeakIndexPointer(r->Interp, r->PeakIndices));
  failed |= Check(rpl_ParabolicPeakInterpSetIndexLength(r->Interp, RPL_RAWPITCH_MAX_PEAKS));
  failed |= Check(rpl_ParabolicPeakInterpSetPeakCountPointer(r->Interp, &r->PeakCount));
  failed |= Check(rpl_ParabolicPeakInterpSetOutputPointers(r->Interp, r->PeakPositions, r->PeakMagnitudes));
  failed |= Check(rpl_ParabolicPeakInterpSetOutputLength(r->Interp, RPL_RAWPITCH_MAX_PEAKS));

  // The selector sees the weighted magnitudes, while the extractor below gets both the plain and
  // the weighted ones. The weights must therefore go to a buffer of their own.
  failed |= Check(rpl_PitchCandSelectorSetPeakPointers(r->Selector, r->PeakPositions, r->WeightedMagnitudes,
                                                       &r->PeakCount));
  failed |= Check(rpl_PitchCandSelectorSetOutputPointers(r->Selector, r->Candidates, &r->CandidateCount));
  failed |= Check(rpl_PitchCandSelectorSetNumPeaks(r->Selector, 3, 2));

  failed |= Check(rpl_ExtractFeaturesSetPeakPointers(r->Extractor, r->PeakPositions, r->PeakMagnitudes,
                                                     r->WeightedMagnitudes, &r->PeakCount));
  failed |= Check(rpl_ExtractFeaturesSetCandidatePointers(r->Extractor, r->Candidates, &r->CandidateCount));
  failed |= Check(rpl_ExtractFeaturesSetOutputPointer(r->Extractor, r->Features));
  failed |= Check(rpl_ExtractFeaturesSetTolerances(r->Extractor, 0.2, 0.2));
  failed |= Check(rpl_ExtractFeaturesSetMultipliers(r->Extractor, 2.0, 3.0));

  // Input and output are the same buffer, so the features are normalised in place.
  failed |= Check(rpl_NormMinMaxSetInputPointer(r->Normaliser, r->Features));
  failed |= Check(rpl_NormMinMaxSetOutputPointer(r->Normaliser, r->Features));
  failed |= Check(rpl_NormMinMaxSetRowsPointer(r->Normaliser, &r->NumFeatures));
  // The number of candidates changes from one estimate to the next, so the blocks get the address
  // of the count and not its value.
  failed |= Check(rpl_NormMinMaxSetColumnsPointer(r->Normaliser, &r->CandidateCount));
  failed |= Check(rpl_NormMinMaxSetOrientation(r->Normaliser, rpl_Norm_RowWise));
  failed |= Check(rpl_NormMinMaxSetMinMax(r->Normaliser, kFeatureMin, kFeatureMax, 3, -1.0, 1.0));

  failed |= Check(rpl_BayesianDistanceSetDimensions(r->Distance, 3, 4));
  failed |= Check(rpl_BayesianDistanceSetInputPointer(r->Distance, r->Features));
  failed |= Check(rpl_BayesianDistanceSetVectorCountPointer(r->Distance, &r->CandidateCount));
  failed |= Check(rpl_BayesianDistanceSetOutputPointer(r->Distance, r->ClassDistances));
  failed |= Check(rpl_BayesianDistanceSetClassTables(r->Distance, kClassInvCov, kClassMeans, kClassConstants));

  failed |= Check(rpl_PitchClassifierSetCandidatePointers(r->Classifier, r->Candidates, &r->CandidateCount));
  failed |= Check(rpl_PitchClassifierSetDistancePointers(r->Classifier, r->ClassDistances, &r->ClassCount,
                                                         &r->PitchClass));
  // Passes the range on to the interpolator and the selector, so it can run only once both exist.
  failed |= Check(rpl_SPACE_RawPitchSetPitchRange(r, 44, 662, 8));
  if (failed) {
    rpl_SPACE_RawPitchFree(r);
    return nullptr;
  }
  return r;
}

// Accepts null, and also a record that rpl_SPACE_RawPitchNew gave up on halfway. The input,
// tracker weights and output belong to the caller and are not released.
void rpl_SPACE_RawPitchFree(rpl_SPACE_RawPitch* r) {
  if (!r) return;
  rpl_CB_WriteFree(r->Writer);
  rpl_CB_ReadFree(r->Reader);
  rpl_RealCepstrumFree(r->Cepstrum);
  rpl_ParabolicPeakInterpFree(r->Interp);
  rpl_PitchCandSelectorFree(r->Selector);
  rpl_ExtractFeaturesFree(r->Extractor);
  rpl_NormMinMaxFree(r->Normaliser);
  rpl_BayesianDistanceFree(r->Distance);
  rpl_PitchClassifierFree(r->Classifier);
  rpl_FreeArray(r->Ring);
  rpl_FreeArray(r->ReadDelays);
  rpl_FreeArray(r->KaiserWindow);
  rpl_FreeArray(r->SmoothingWindow);
  rpl_FreeArray(r->Frame);
  rpl_FreeArray(r->CepstrumOut);
  rpl_FreeArray(r->PeakIndices);
  rpl_FreeArray(r->PeakValues);
  rpl_FreeArray(r->PeakMagnitudes);
  rpl_FreeArray(r->WeightedMagnitudes);
  rpl_FreeArray(r->PeakPositions);
  rpl_FreeArray(r->Candidates);
  rpl_FreeArray(r->Features);
  rpl_FreeArray(r->ClassDistances);
  delete r;
}

// Keeps the pointer, not the samples, so the buffer must hold the new frame at each Process call.
// Set the length before the first Process call: that is where it is tested against the pitch
// interval and used to start the countdown.
int rpl_SPACE_RawPitchSetInputPortPointer(rpl_SPACE_RawPitch* r, const double* input, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_RawPitchSetInputPortPointer", "Input Length must be > 0.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->Input = input;
  r->InputLength = n;
  rpl_CB_WriteSetInputPointer(r->Writer, input);
  return rpl_CB_WriteSetFrameLength(r->Writer, n);
}

// The weights are indexed by period and stay with the caller. Null switches weighting off and sets
// the length to 0, whatever n says.
int rpl_SPACE_RawPitchSetTrackerWeightPointer(rpl_SPACE_RawPitch* r, const double* weights, int32_t n) {
  int bad = n < 0 ? rpl_ReportError("rpl_SPACE_RawPitchSetTrackerWeightPointer",
                                    "Input tracker weighting function length must be >= 0.")
                  : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->TrackerWeights = weights;
  r->TrackerWeightsLength = weights ? n : 0;
  return 0;
}

// The pointer is stored twice because two places write the result: the classifier stores its
// choice, and Process then clamps it or writes the fallback.
int rpl_SPACE_RawPitchSetOutputPointer(rpl_SPACE_RawPitch* r, double* output) {
  if (!r) return 0;
  r->Output = output;
  return rpl_PitchClassifierSetOutputPointer(r->Classifier, output);
}

int rpl_SPACE_RawPitchSetPitchInterval(rpl_SPACE_RawPitch* r, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_RawPitchSetPitchInterval", "Pitch interval must be > 0.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->PitchInterval = n;
  return 0;
}

// Delays the first estimate by n input frames. With n = 2 and frames of 4 samples the countdown
// starts at 8, falls to 4 and 0 over two calls, and the third call makes the first estimate.
int rpl_SPACE_RawPitchSetOutputFrameOffset(rpl_SPACE_RawPitch* r, int32_t n) {
  int bad = n < 0 ? rpl_ReportError("rpl_SPACE_RawPitchSetOutputFrameOffset", "Output frame offset must be > 0.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->OutputFrameOffset = n;
  return 0;
}

// Stores the range and hands it to the two blocks that depend on it. A range that fails the check
// changes nothing in the record.
int rpl_SPACE_RawPitchSetPitchRange(rpl_SPACE_RawPitch* r, int32_t min, int32_t max, int32_t interp) {
  const char* op = "rpl_SPACE_RawPitchSetPitchRange";
  int bad = rpl_CheckPitchRange(op, min, max, interp);
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->MinPeriod = min;
  r->MaxPeriod = max;
  r->InterpFactor = interp;
  if (int e = rpl_ParabolicPeakInterpSetOversample(r->Interp, interp)) return e;
  return rpl_PitchCandSelectorSetMinMaxIndices(r->Selector, min, max);
}

int rpl_SPACE_RawPitchProcess(rpl_SPACE_RawPitch* r) {
  const char* op = "rpl_SPACE_RawPitchProcess";
  // The record itself isn't tested for null, so the caller must pass a valid one.
  if (!r->Input || !r->Output) return rpl_ReportError(op, "Input or output pointer not set.");
  // These checks belong to the first call. FrameCounter rises only at the end of a successful
  // call, so a call that fails here makes the next one check again.
  if (r->FrameCounter == 0) {
    if (r->PitchInterval % r->InputLength != 0)
      return rpl_ReportError(op, "Pitch interval must be an integer multiple of the input frame size.");
    // With the defaults 160 * 8 = 1280, well above the longest period of 662.
    if (RPL_RAWPITCH_FRAME * r->InterpFactor < r->MaxPeriod)
      return rpl_ReportError(op, "Maximum sample period must be <= cepstral buffer length times interpolation factor.");
    if (r->TrackerWeights && r->TrackerWeightsLength < r->MaxPeriod)
      return rpl_ReportError(op, "Input tracker weighting fcn must be as long as the maximum period.");
    r->FramesPerInterval = r->PitchInterval / r->InputLength;
    r->Countdown = r->OutputFrameOffset * r->InputLength;
  }
  // The new frame is stored before the analysis, so an estimate made in this call already includes
  // it.
  if (int e = rpl_CB_WriteProcess(r->Writer)) return e;
  if (r->Countdown <= 0) {
    if (int e = rpl_CB_ReadProcess(r->Reader)) return e;
    for (int32_t i = 0; i < RPL_RAWPITCH_FRAME; ++i) r->Frame[i] *= r->KaiserWindow[i];
    if (int e = rpl_RealCepstrumProcess(r->Cepstrum)) return e;

    // Integer division starts the search at or just below the shortest period: 44 / 8 = 5, and bin
    // 5 stands for period 40. The last bin, 127, stands for 1016, beyond the longest period, so
    // limiting the range is left to the selector and the final clamp.
    const int32_t first = r->MinPeriod / r->InterpFactor;
    const int32_t last = RPL_RAWPITCH_CEPSTRUM / 2 - 1;
    r->PeakCount = rpl_PositivePeakSearch(r->CepstrumOut, first, last, 1, last, RPL_RAWPITCH_MAX_PEAKS,
                                          r->PeakIndices, r->PeakValues);
    if (int e = rpl_ParabolicPeakInterpProcess(r->Interp)) return e;
    for (int32_t i = 0; i < r->PeakCount; ++i) {
      // Converts a position in cepstrum bins to the scale of the periods: bin 12.5 becomes 100
      // with a factor of 8.
      r->PeakPositions[i] *= r->InterpFactor;
      // Rounds to the nearest whole period, since the tracker weights are a table with one entry
      // per period.
      const int32_t d = static_cast<int32_t>(std::floor(r->PeakPositions[i] + 0.5));
      double w = r->PeakMagnitudes[i];
      if (r->TrackerWeights && d >= 0 && d < r->TrackerWeightsLength) w *= r->TrackerWeights[d];
      r->WeightedMagnitudes[i] = w * rpl_RawPitchPeriodWeight(d);
    }
    if (int e = rpl_PitchCandSelectorProcess(r->Selector)) return e;
    // Without a candidate there is nothing to classify, so the shortest period is given out and
    // PitchClass keeps its earlier value.
    if (r->CandidateCount == 0) {
      *r->Output = r->MinPeriod;
    } else {
      if (int e = rpl_ExtractFeaturesProcess(r->Extractor)) return e;
      if (int e = rpl_NormMinMaxProcess(r->Normaliser)) return e;
      if (int e = rpl_BayesianDistanceProcess(r->Distance)) return e;
      if (int e = rpl_PitchClassifierProcess(r->Classifier)) return e;
      if (*r->Output < r->MinPeriod) *r->Output = r->MinPeriod;
      if (*r->Output > r->MaxPeriod) *r->Output = r->MaxPeriod;
    }
    // The subtraction below takes off the current frame too. The countdown leaves this call at 32
    // - 4 = 28 and reaches 0 seven calls later, so there is an estimate on every eighth call.
    r->Countdown = r->PitchInterval;
  }
  r->Countdown -= r->InputLength;
  ++r->FrameCounter;
  return 0;
}

}  // namespace vx
