/*
 * Computes a real cepstrum, selects candidate positions from a list of peaks, derives three
 * features per candidate and picks one candidate from class distances. The stages do not call each
 * other; each reads and writes through pointers given to its setters. Peak, candidate and class
 * counts are read through pointers when Process runs, so a producer can change them between frames
 * without rewiring. The selector's candidate array and count have the form that the feature and
 * chooser stages read. Each Process needs its pointers set first, and the cepstrum and the
 * selector also need their sizes.
 */
#include "harmony/cepstrum_parts.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

// ---- real cepstrum ----

rpl_RealCepstrum* rpl_RealCepstrumNew() {
  rpl_RealCepstrum* c = rpl_AllocRecord<rpl_RealCepstrum>();
  if (!c) {
    rpl_ReportError("rpl_RealCepstrumNew", "Error allocating memory for rpl_RealCepstrum component structure.");
    return nullptr;
  }
  // With this bias a bin of zero power still reaches the log threshold in Process and comes out as
  // -26, half of log2(2^-52).
  c->LogBias = kEpsilon52;
  c->Forward = rpl_RealFFTNew();
  c->Inverse = rpl_RealFFTNew();
  if (!c->Forward || !c->Inverse) {
    // The record began zero-filled and rpl_RealFFTFree accepts null, so a half-built record can be
    // released the same way as a full one.
    rpl_RealCepstrumFree(c);
    return nullptr;
  }
  // The modes are fixed here for the record's life. The transforms get their length from
  // rpl_RealCepstrumSetOutputLength, and until then Process refuses to run.
  rpl_RealFFTSetMode(c->Forward, rpl_FFT_Power);
  rpl_RealFFTSetMode(c->Inverse, rpl_FFT_Inverse);
  return c;
}

void rpl_RealCepstrumFree(rpl_RealCepstrum* c) {
  if (!c) return;
  rpl_RealFFTFree(c->Forward);
  rpl_RealFFTFree(c->Inverse);
  delete c;
}

int rpl_RealCepstrumSetInputLength(rpl_RealCepstrum* c, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_RealCepstrumSetInputLength", "Input vector length must be > 0.") : 0;
  if (!c || bad) return rpl_SetOutcome(c, bad);
  c->InputLength = n;
  return 0;
}

int rpl_RealCepstrumSetOutputLength(rpl_RealCepstrum* c, int32_t n) {
  const char* op = "rpl_RealCepstrumSetOutputLength";
  int bad = 0;
  if (n < 2)
    bad = rpl_ReportError(op, "Output vector length must be >= 2.");
  else if ((n & (n - 1)) != 0)
    bad = rpl_ReportError(op, "Length of output vector must be a power of 2");
  if (!c || bad) return rpl_SetOutcome(c, bad);
  // Both transforms work on the same buffer and need the same length. OutputLength is stored only
  // once both have accepted it.
  if (rpl_RealFFTSetLength(c->Forward, n) || rpl_RealFFTSetLength(c->Inverse, n)) return 1;
  c->OutputLength = n;
  return 0;
}

int rpl_RealCepstrumSetLogBias(rpl_RealCepstrum* c, double bias) {
  int bad = bias < 0.0 ? rpl_ReportError("rpl_RealCepstrumSetLogBias", "Log Bias must be >= 0.") : 0;
  if (!c || bad) return rpl_SetOutcome(c, bad);
  c->LogBias = bias;
  return 0;
}

int rpl_RealCepstrumSetSmoothingWindow(rpl_RealCepstrum* c, const double* window, int32_t length) {
  int bad = length < 0 ? rpl_ReportError("rpl_RealCepstrumSetSmoothingWindow", "Smoothing window length >= 0.") : 0;
  if (!c || bad) return rpl_SetOutcome(c, bad);
  // The window is borrowed, not copied, so it has to stay alive while Process uses it. A null
  // window or a length of 0 turns smoothing off.
  c->Window = window;
  c->WindowLength = window ? length : 0;
  return 0;
}

int rpl_RealCepstrumSetInputPointer(rpl_RealCepstrum* c, const double* input) {
  if (c) c->Input = input;
  return 0;
}

// Points both transforms at the output buffer, so the whole chain runs in place there. The buffer
// must hold OutputLength values, and its contents are overwritten from the first step on.
int rpl_RealCepstrumSetOutputPointer(rpl_RealCepstrum* c, double* output) {
  if (!c) return 0;
  c->Output = output;
  rpl_RealFFTSetInputPointer(c->Forward, output);
  rpl_RealFFTSetOutputPointer(c->Forward, output);
  rpl_RealFFTSetInputPointer(c->Inverse, output);
  rpl_RealFFTSetOutputPointer(c->Inverse, output);
  return 0;
}

// Goes from samples to power spectrum to log spectrum, applies the optional window and transforms
// back. The non-null record is the caller's duty.
int rpl_RealCepstrumProcess(rpl_RealCepstrum* c) {
  if (!c->Input || !c->Output || c->OutputLength < 2)
    return rpl_ReportError("rpl_RealCepstrumProcess", "Input, output or length not set.");
  const int32_t n = c->OutputLength;
  const int32_t half = n / 2;
  double* out = c->Output;
  // A frame longer than the transform is cut and a shorter one is padded with zeros. With 3
  // samples and n = 8, three are copied and five cleared.
  const int32_t copy = c->InputLength < n ? c->InputLength : n;
  for (int32_t i = 0; i < copy; ++i) out[i] = c->Input[i];
  for (int32_t i = copy; i < n; ++i) out[i] = 0.0;
  if (int r = rpl_RealFFTProcess(c->Forward)) return r;
  // log10(P + bias) x 1.66096... is log2 of the magnitude.
  auto logOf = [c](double p) {
    // A power of 16 gives about 2, the log2 of magnitude 4. Anything below the threshold, NaN
    // included, becomes -100, so no log of zero reaches the inverse transform.
    const double v = p + c->LogBias;
    return v >= kEpsilon52 ? std::log10(v) * 1.66096404744368 : -100.0;
  };
  // Bins 0 and n/2 share the first pair as two real values, so both need the log. In the other
  // pairs only the real part is converted; the imaginary part is already 0 from the power mode.
  out[0] = logOf(out[0]);
  out[1] = logOf(out[1]);
  for (int32_t k = 1; k < half; ++k) out[2 * k] = logOf(out[2 * k]);
  // The window weights the log spectrum by bin number, and bins beyond its end are zeroed. Bin n/2
  // sits in out[1], so covering every bin takes n/2 + 1 weights. With n = 8 and 3 weights, bins 0
  // to 2 are scaled while bins 3 and 4 become 0.
  if (c->Window && c->WindowLength > 0) {
    const int32_t l = c->WindowLength;
    const int32_t keep = half < l ? half : l;
    out[0] *= c->Window[0];
    for (int32_t k = 1; k < keep; ++k) out[2 * k] *= c->Window[k];
    for (int32_t k = keep; k < half; ++k) out[2 * k] = 0.0;
    out[1] = half < l ? out[1] * c->Window[half] : 0.0;
  }
  if (int r = rpl_RealFFTProcess(c->Inverse)) return r;
  // Counts completed runs only, as every failure returns earlier.
  ++c->ProcessCount;
  return 0;
}

// ---- candidate selector ----

rpl_PitchCandSelector* rpl_PitchCandSelectorNew() {
  // The peak numbers start at zero, so rpl_PitchCandSelectorSetNumPeaks has to be called before
  // Process.
  rpl_PitchCandSelector* s = rpl_AllocRecord<rpl_PitchCandSelector>();
  if (!s)
    rpl_ReportError("rpl_PitchCandSelectorNew", "Error allocating memory for rpl_PitchCandSelector component structure.");
  return s;
}

void rpl_PitchCandSelectorFree(rpl_PitchCandSelector* s) { delete s; }

int rpl_PitchCandSelectorSetMinMaxIndices(rpl_PitchCandSelector* s, int32_t min, int32_t max) {
  // Only negative limits are refused. A min above max is accepted and then selects nothing.
  int bad = (min < 0 || max < 0) ? rpl_ReportError("rpl_PitchCandSelectorSetMinMaxIndices", "Invalid Min or MaxIndex")
                                 : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->MinPosition = min;
  s->MaxPosition = max;
  return 0;
}

int rpl_PitchCandSelectorSetNumPeaks(rpl_PitchCandSelector* s, int32_t biggest, int32_t first) {
  const char* op = "rpl_PitchCandSelectorSetNumPeaks";
  // The sum is limited because Process can fill one list entry for each of the biggest and each of
  // the first peaks, and the lists have a fixed size.
  int bad = 0;
  if (biggest <= 0 || first <= 0)
    bad = rpl_ReportError(op, "Invalid NumBiggestPeaks or NumFirstPeaks (<= 0)");
  else if (biggest + first > RPL_PITCHCAND_MAX_LIST)
    bad = rpl_ReportError(op, "NumBiggestPeaks + NumFirstPeaks must be <= 40");
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->NumBiggest = biggest;
  s->NumFirst = first;
  return 0;
}

int rpl_PitchCandSelectorSetPeakPointers(rpl_PitchCandSelector* s, const double* positions, const double* magnitudes,
                                         const int32_t* count) {
  if (s) {
    s->Positions = positions;
    s->Magnitudes = magnitudes;
    s->PeakCountPtr = count;
  }
  return 0;
}

// The candidate array needs room for NumBiggest + NumFirst values, since Process clears that many
// even when it finds fewer.
int rpl_PitchCandSelectorSetOutputPointers(rpl_PitchCandSelector* s, double* candidates, int32_t* count) {
  if (s) {
    s->Candidates = candidates;
    s->CandidateCountPtr = count;
  }
  return 0;
}

// Builds a list of the strongest peaks within the limits, in falling magnitude, then appends those
// of the first input peaks that are not yet in it. With biggest = 2, first = 2 and in-range peaks
// at 10, 20, 30 of magnitude 1, 5, 4, the candidates are 20, 30, 10.
int rpl_PitchCandSelectorProcess(rpl_PitchCandSelector* s) {
  if (!s->Positions || !s->Magnitudes || !s->PeakCountPtr || !s->Candidates || !s->CandidateCountPtr)
    return rpl_ReportError("rpl_PitchCandSelectorProcess", "Input or output pointer not set.");
  const int32_t b = s->NumBiggest, f = s->NumFirst;
  const int32_t slots = b + f;
  const double lo = s->MinPosition, hi = s->MaxPosition;
  const int32_t n = *s->PeakCountPtr;
  *s->CandidateCountPtr = 0;
  // Clearing comes before the early returns, so a frame without usable peaks shows no candidates
  // from the previous one.
  for (int32_t k = 0; k < slots; ++k) s->Candidates[k] = 0.0;
  if (n <= 0) return 0;
  // The -1 marks a free slot, which any magnitude above -1 can claim.
  for (int32_t k = 0; k < b; ++k) s->ListPositions[k] = s->ListMagnitudes[k] = -1.0;
  int32_t firstInRange = -1;
  for (int32_t i = 0; i < n && firstInRange < 0; ++i)
    if (s->Positions[i] >= lo && s->Positions[i] <= hi) firstInRange = i;
  if (firstInRange < 0) return 0;
  s->ListPositions[0] = s->Positions[firstInRange];
  s->ListMagnitudes[0] = s->Magnitudes[firstInRange];
  int32_t used = 1;
  for (int32_t i = firstInRange + 1; i < n; ++i) {
    const double p = s->Positions[i], m = s->Magnitudes[i];
    if (!(p >= lo && p < hi)) continue;
    // Names the slot a newcomer must beat: the next free one while there is room, otherwise the
    // weakest kept peak.
    const int32_t last = (used + 1 < b ? used + 1 : b) - 1;
    if (!(m > s->ListMagnitudes[last])) continue;
    // Steps past entries that are at least as large, so equal magnitudes stay in input order. With
    // 5 and 3 kept and room for a third, a 4 goes to slot 1 and the 3 moves to slot 2.
    int32_t at = 0;
    while (at < used && !(s->ListMagnitudes[at] < m)) ++at;
    // When the list is full the shift stops at its last slot, which drops the weakest entry.
    const int32_t end = used < b ? used : b - 1;
    for (int32_t k = end; k > at; --k) {
      s->ListPositions[k] = s->ListPositions[k - 1];
      s->ListMagnitudes[k] = s->ListMagnitudes[k - 1];
    }
    s->ListPositions[at] = p;
    s->ListMagnitudes[at] = m;
    if (used < b) ++used;
  }
  // This counts input peaks, not accepted ones, so a peak outside the limits still uses up one of
  // the first f.
  const int32_t firsts = f < n ? f : n;
  for (int32_t i = 0; i < firsts; ++i) {
    const double p = s->Positions[i];
    if (!(p >= lo && p < hi)) continue;
    bool present = false;
    // Exact comparison works because the listed positions were copied unchanged from the same
    // array.
    for (int32_t k = 0; k < used && !present; ++k) present = s->ListPositions[k] == p;
    if (present) continue;
    s->ListPositions[used] = p;
    s->ListMagnitudes[used] = s->Magnitudes[i];
    ++used;
  }
  for (int32_t k = 0; k < used; ++k) s->Candidates[k] = s->ListPositions[k];
  *s->CandidateCountPtr = used;
  return 0;
}

// ---- candidate features ----

rpl_ExtractFeatures* rpl_ExtractFeaturesNew() {
  const char* op = "rpl_ExtractFeaturesNew";
  rpl_ExtractFeatures* e = rpl_AllocRecord<rpl_ExtractFeatures>();
  if (!e) {
    rpl_ReportError(op, "Error allocating memory for rpl_ExtractFeatures component structure.");
    return nullptr;
  }
  e->MultipliedCandidates = rpl_AllocArray<double>(20);
  if (!e->MultipliedCandidates) {
    rpl_ReportError(op, "Error allocating mem for MultipliedPeakIndices");
    rpl_ExtractFeaturesFree(e);
    return nullptr;
  }
  rpl_ExtractFeaturesInitDefinedParameters(e);
  return e;
}

void rpl_ExtractFeaturesFree(rpl_ExtractFeatures* e) {
  if (!e) return;
  rpl_FreeArray(e->MultipliedCandidates);
  delete e;
}

int rpl_ExtractFeaturesInitDefinedParameters(rpl_ExtractFeatures* e) {
  if (!e) return rpl_ReportNullDefaults("rpl_ExtractFeaturesInitDefinedParameters");
  // By default the features look near twice and three times the candidate, within 20 percent of
  // each target.
  e->Tolerance1 = e->Tolerance2 = 0.2;
  e->Multiplier1 = 2.0;
  e->Multiplier2 = 3.0;
  return 0;
}

// A tolerance is a fraction of the multiplied candidate. Zero is allowed and demands a peak
// exactly on the target.
int rpl_ExtractFeaturesSetTolerances(rpl_ExtractFeatures* e, double t1, double t2) {
  int bad = (t1 < 0.0 || t2 < 0.0)
                ? rpl_ReportError("rpl_ExtractFeaturesSetTolerances", "Invalid feature extraction tolerance")
                : 0;
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->Tolerance1 = t1;
  e->Tolerance2 = t2;
  return 0;
}

int rpl_ExtractFeaturesSetMultipliers(rpl_ExtractFeatures* e, double m1, double m2) {
  int bad = (m1 <= 0.0 || m2 <= 0.0)
                ? rpl_ReportError("rpl_ExtractFeaturesSetMultipliers", "Invalid pitch cand index multiplier")
                : 0;
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->Multiplier1 = m1;
  e->Multiplier2 = m2;
  return 0;
}

// The three arrays are parallel: entry p in each describes the same peak, and count gives their
// common length.
int rpl_ExtractFeaturesSetPeakPointers(rpl_ExtractFeatures* e, const double* positions, const double* magnitudes,
                                       const double* weighted, const int32_t* count) {
  if (e) {
    e->Positions = positions;
    e->Magnitudes = magnitudes;
    e->WeightedMagnitudes = weighted;
    e->PeakCountPtr = count;
  }
  return 0;
}

int rpl_ExtractFeaturesSetCandidatePointers(rpl_ExtractFeatures* e, const double* candidates, const int32_t* count) {
  if (e) {
    e->Candidates = candidates;
    e->CandidateCountPtr = count;
  }
  return 0;
}

int rpl_ExtractFeaturesSetOutputPointer(rpl_ExtractFeatures* e, double* features) {
  if (e) e->Features = features;
  return 0;
}

namespace {

// Largest value among the peaks whose position lies within centre +- halfWidth; 0 when none.
double LargestNear(const rpl_ExtractFeatures* e, const double* values, double centre, double halfWidth) {
  bool found = false;
  double best = 0.0;
  const int32_t n = *e->PeakCountPtr;
  for (int32_t p = 0; p < n; ++p) {
    const double pos = e->Positions[p];
    // The found flag lets the first match replace the initial 0, so a group of only negative
    // values still returns its largest.
    if (pos >= centre - halfWidth && pos <= centre + halfWidth && (!found || values[p] > best)) {
      best = values[p];
      found = true;
    }
  }
  return best;
}

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

// Works in two passes, because the sum of all first features must be known before any feature can
// be divided by it. Candidate i owns Features[3i] to Features[3i + 2]. Candidates past the tenth
// are ignored and their features are not written.
int rpl_ExtractFeaturesProcess(rpl_ExtractFeatures* e) {
  if (!e->Positions || !e->Magnitudes || !e->WeightedMagnitudes || !e->PeakCountPtr || !e->Candidates ||
      !e->CandidateCountPtr || !e->Features)
    return rpl_ReportError("rpl_ExtractFeaturesProcess", "Input or output pointer not set.");
  int32_t nc = *e->CandidateCountPtr;
  if (nc > 10) nc = 10;  // the multiplied-candidate array holds two per candidate
  double sum = 0.0;
  for (int32_t i = 0; i < nc; ++i) {
    const double c = e->Candidates[i];
    // The half-width works out to 0, so only a peak exactly at the candidate's position counts, as
    // when candidates were copied from the same peak list.
    const double f0 = LargestNear(e, e->WeightedMagnitudes, c, std::floor(0.0 * c + 0.5));
    e->Features[3 * i] = f0;
    sum += f0;
  }
  // Keeps the divisions below defined when no candidate matches a peak.
  if (sum < 1e-10) sum = 1e-10;
  for (int32_t i = 0; i < nc; ++i) {
    const double c = e->Candidates[i];
    // Turns the value into a share of the total: weighted magnitudes 3 and 1 become 0.75 and 0.25.
    e->Features[3 * i] /= sum;
    const double t1 = e->Multiplier1 * c, t2 = e->Multiplier2 * c;
    e->MultipliedCandidates[2 * i] = t1;
    e->MultipliedCandidates[2 * i + 1] = t2;
    // For a candidate of 50, multiplier 2 and tolerance 0.2, the target is 100, the half-width
    // floor(20.5) = 20 and the search covers 80 to 120. Plain magnitudes are divided by a weighted
    // sum here, so the ratio can pass 1 and is clamped.
    e->Features[3 * i + 1] = Clamp01(LargestNear(e, e->Magnitudes, t1, std::floor(e->Tolerance1 * t1 + 0.5)) / sum);
    e->Features[3 * i + 2] = Clamp01(LargestNear(e, e->Magnitudes, t2, std::floor(e->Tolerance2 * t2 + 0.5)) / sum);
  }
  return 0;
}

// ---- pitch-class chooser ----

rpl_PitchClassifier* rpl_PitchClassifierNew() {
  rpl_PitchClassifier* p = rpl_AllocRecord<rpl_PitchClassifier>();
  if (!p)
    rpl_ReportError("rpl_PitchClassifierNew", "Error allocating memory for rpl_PitchClassifier component structure.");
  return p;
}

void rpl_PitchClassifierFree(rpl_PitchClassifier* p) { delete p; }

int rpl_PitchClassifierSetCandidatePointers(rpl_PitchClassifier* p, const double* candidates, const int32_t* count) {
  if (p) {
    p->Candidates = candidates;
    p->CandidateCountPtr = count;
  }
  return 0;
}

// Distances holds one row per candidate with classCount entries each, and pitchClass gives the
// column of the wanted class.
int rpl_PitchClassifierSetDistancePointers(rpl_PitchClassifier* p, const double* distances, const int32_t* classCount,
                                           const int32_t* pitchClass) {
  if (p) {
    p->Distances = distances;
    p->ClassCountPtr = classCount;
    p->PitchClassPtr = pitchClass;
  }
  return 0;
}

int rpl_PitchClassifierSetOutputPointer(rpl_PitchClassifier* p, double* output) {
  if (p) p->Output = output;
  return 0;
}

// Scores a candidate by how much nearer it is to the pitch class than to its closest rival class.
// With pitch class 0 and distances 1, 4, 6 the score is 4 - 1 = 3. The highest score wins, even if
// it is negative.
int rpl_PitchClassifierProcess(rpl_PitchClassifier* p) {
  if (!p->Candidates || !p->CandidateCountPtr || !p->Distances || !p->ClassCountPtr || !p->PitchClassPtr || !p->Output)
    return rpl_ReportError("rpl_PitchClassifierProcess", "Input or output pointer not set.");
  const int32_t k = *p->ClassCountPtr, pc = *p->PitchClassPtr;
  // At least two classes are needed, or there would be no rival distance to compare with.
  if (k < 2 || pc < 0 || pc >= k) return rpl_ReportError("rpl_PitchClassifierProcess", "Invalid class count or pitch class.");
  double best = -1e10;
  int32_t chosen = -1;
  for (int32_t i = 0; i < *p->CandidateCountPtr; ++i) {
    // Widening before the multiplication keeps the row offset from overflowing 32 bits.
    const double* d = p->Distances + static_cast<int64_t>(k) * i;
    double other = 0.0;
    bool any = false;
    for (int32_t c = 0; c < k; ++c)
      if (c != pc && (!any || d[c] < other)) {
        other = d[c];
        any = true;
      }
    const double score = other - d[pc];
    // The strict comparison keeps the earlier candidate on a tie.
    if (score > best) {
      best = score;
      chosen = i;
    }
  }
  // With no candidates the output keeps its previous value, yet the run is still counted.
  if (chosen >= 0) *p->Output = p->Candidates[chosen];
  ++p->ProcessCount;
  return 0;
}

}  // namespace vx
