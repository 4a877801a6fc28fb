/*
 * Refines a rough pitch period by measuring distances between matching level crossings in filtered
 * audio. Each frame passes through a hum notch and a low-pass into a ring that is stored twice,
 * and every few frames the engine examines the latest 1280 samples as one contiguous window. The
 * engine finds strong peaks, walks back from them to crossings at fixed levels, and averages the
 * crossing distances that agree with the rough period, or returns the rough period when none do.
 * The component owns the filters, ring and engine, while input, rough period, voicing and output
 * remain the caller's. Input, rough period and output pointers must be set before processing.
 */
#include "harmony/precise_pitch.h"

#include <initializer_list>

#include "harmony/component_base.h"
#include "harmony/feature_blocks.h"

namespace vx {

namespace {

// These coefficients are fixed numbers, so the filter frequencies scale with the real sample rate;
// the sample rate setters only change the engine's conversion to milliseconds.
const double kHumNotchB[3] = {0.9925, -1.9849, 0.9925};
const double kHumNotchA[2] = {-1.9849, 0.985};
const double kLowPassB[3] = {0.0008, 0.0016, 0.0008};
const double kLowPassA[2] = {-1.9194, 0.9226};

int CheckThresholds(const char* op, double positive, double negative) {
  // Written as a negated range test so that NaN is refused too; 0 is refused and 1 is allowed.
  if (!(positive > 0.0 && positive <= 1.0)) return rpl_ReportError(op, "Positive threshold must be 0..1");
  if (!(negative > 0.0 && negative <= 1.0)) return rpl_ReportError(op, "Negative threshold must be 0..1");
  return 0;
}

// Walks back from m while m > 0 to the first m where the pair (s[m-1], s[m]) crosses
// the level upward (rising) or downward; returns -1 when none is found.
int32_t WalkBack(const double* s, int32_t m, double level, bool rising) {
  // The result is the later sample of the crossing pair. For samples 0.2, 0.8, 1.5, 2.0, level 1.0
  // and a start at 3, the rising walk returns 2. Stopping at m = 0 keeps s[m - 1] inside the
  // window.
  for (; m > 0; --m) {
    if (rising ? (s[m - 1] < level && s[m] >= level) : (s[m - 1] > level && s[m] <= level)) return m;
  }
  return -1;
}

// Ignores a failed walk (-1) and silently drops crossings once the list is full.
void Record(rpl_PrecisePitchEngine* e, int list, int32_t m) {
  if (m >= 0 && e->CrossingCounts[list] < RPL_PRECISE_MAX_CROSSINGS) e->Crossings[list][e->CrossingCounts[list]++] = m;
}

// Threshold from the peak values of three parts of the window: the smallest of the
// parts' largest values (positive), or the largest of the parts' most negative values.
double PartThreshold(const int32_t* indices, const double* values, int32_t count, bool positive) {
  double part[3] = {0.0, 0.0, 0.0};
  bool seen[3] = {false, false, false};
  for (int32_t i = 0; i < count; ++i) {
    // The limits split the full 1280-sample window into thirds and do not follow a shorter
    // AudioLength.
    const int p = indices[i] <= 426 ? 0 : (indices[i] <= 852 ? 1 : 2);
    // The first value of a part is taken whatever its sign; later ones must be more extreme. A
    // part without peaks stays at 0, which pulls the positive threshold to 0 or below and the
    // negative one to 0 or above.
    if (!seen[p] || (positive ? values[i] > part[p] : values[i] < part[p])) part[p] = values[i];
    seen[p] = true;
  }
  double t = part[0];
  for (int p = 1; p < 3; ++p)
    if (positive ? part[p] < t : part[p] > t) t = part[p];
  return t;
}

}  // namespace

// ---- engine ----

rpl_PrecisePitchEngine* rpl_PrecisePitchEngineSetNew() {
  rpl_PrecisePitchEngine* e = rpl_AllocRecord<rpl_PrecisePitchEngine>();
  if (!e) {
    rpl_ReportError("rpl_PrecisePitchEngineSetNew",
                    "Error allocating memory for rpl_PrecisePitchEngine component structure.");
    return nullptr;
  }
  e->PitchTolerance = 0.9;
  rpl_PrecisePitchEngineInitDefinedParameters(e);
  return e;
}

void rpl_PrecisePitchEngineFree(rpl_PrecisePitchEngine* e) { delete e; }

// Resets length, thresholds, sample rate and tolerance together, so custom values have to be set
// after this call.
int rpl_PrecisePitchEngineInitDefinedParameters(rpl_PrecisePitchEngine* e) {
  if (!e) return rpl_ReportNullDefaults("rpl_PrecisePitchEngineInitDefinedParameters");
  e->AudioLength = RPL_PRECISE_RING;
  e->PositiveThreshold = e->NegativeThreshold = 0.75;
  e->SampleRate = 44100.0;
  e->PitchTolerance = 1.2;
  return 0;
}

int rpl_PrecisePitchEngineSetAudioLength(rpl_PrecisePitchEngine* e, int32_t n) {
  const char* op = "rpl_PrecisePitchEngineSetAudioLength";
  int bad = 0;
  if (n <= 0)
    bad = rpl_ReportError(op, "Length must be > 0.");
  else if (n > RPL_PRECISE_RING)  // the window is the 1,280-sample ring
    bad = rpl_ReportError(op, "Length must be <= 1280.");
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->AudioLength = n;
  return 0;
}

int rpl_PrecisePitchEngineSetThresholds(rpl_PrecisePitchEngine* e, double positive, double negative) {
  int bad = CheckThresholds("rpl_PrecisePitchEngineSetThresholds", positive, negative);
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->PositiveThreshold = positive;
  e->NegativeThreshold = negative;
  return 0;
}

int rpl_PrecisePitchEngineSetFs(rpl_PrecisePitchEngine* e, double rate) {
  int bad = rate <= 0.0 ? rpl_ReportError("rpl_PrecisePitchEngineSetFs", "Sample rate must be >0") : 0;
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->SampleRate = rate;
  return 0;
}

// The ratio spans the accepted range on both sides of the rough period. At exactly 1 the range is
// empty, so the engine just passes the rough period on.
int rpl_PrecisePitchEngineSetPitchToler(rpl_PrecisePitchEngine* e, double ratio) {
  int bad = ratio < 1.0 ? rpl_ReportError("rpl_PrecisePitchEngineSetPitchToler", "Tolerance must be >= 1") : 0;
  if (!e || bad) return rpl_SetOutcome(e, bad);
  e->PitchTolerance = ratio;
  return 0;
}

int rpl_PrecisePitchEngineSetWindowPointer(rpl_PrecisePitchEngine* e, const double* window) {
  if (e) e->Window = window;
  return 0;
}

int rpl_PrecisePitchEngineSetRoughPeriodPointer(rpl_PrecisePitchEngine* e, const double* rough) {
  if (e) e->RoughPeriod = rough;
  return 0;
}

int rpl_PrecisePitchEngineSetVoicingPointer(rpl_PrecisePitchEngine* e, const int32_t* voicing) {
  if (e) e->Voicing = voicing;
  return 0;
}

int rpl_PrecisePitchEngineSetOutputPointer(rpl_PrecisePitchEngine* e, double* output) {
  if (e) e->Output = output;
  return 0;
}

// Works in three stages: peaks and thresholds, six lists of crossings, then distances filtered
// against the rough period. Results go to Output in the rough period's unit, milliseconds.
int rpl_PrecisePitchEngineProcess(rpl_PrecisePitchEngine* e) {
  if (!e->Window || !e->RoughPeriod || !e->Output)
    return rpl_ReportError("rpl_PrecisePitchEngineProcess", "Window, rough period or output pointer not set.");
  const double* s = e->Window;
  const int32_t last = e->AudioLength - 1;
  const int32_t np = rpl_PositivePeakSearch(s, 4, last, 4, last, RPL_PRECISE_MAX_PEAKS, e->PosPeakIndices,
                                            e->PosPeakValues);
  const int32_t nn = rpl_NegativePeakSearch(s, 4, last, 4, last, RPL_PRECISE_MAX_PEAKS, e->NegPeakIndices,
                                            e->NegPeakValues);
  const double tPos = e->PositiveThreshold * PartThreshold(e->PosPeakIndices, e->PosPeakValues, np, true);
  const double tNeg = e->NegativeThreshold * PartThreshold(e->NegPeakIndices, e->NegPeakValues, nn, false);
  // Quarter levels sit on the steep flank, where a crossing is located more sharply than the flat
  // top of a peak.
  const double qPos = tPos / 4.0, qNeg = tNeg / 4.0;

  for (int l = 0; l < 6; ++l) e->CrossingCounts[l] = 0;
  // Each strong positive peak is followed back down its rising flank through qPos, zero and qNeg.
  // Each walk starts where the last one ended, so one steep step may give the same index for two
  // levels. A failed walk ends the chain, since the lower levels have no starting point.
  for (int32_t i = 0; i < np; ++i) {
    if (e->PosPeakValues[i] < tPos) continue;
    int32_t m = WalkBack(s, e->PosPeakIndices[i], qPos, true);
    Record(e, 0, m);
    if (m < 0) continue;
    m = WalkBack(s, m, 0.0, true);
    Record(e, 1, m);
    if (m < 0) continue;
    Record(e, 2, WalkBack(s, m, qNeg, true));
  }
  // Mirror image for negative peaks: the falling flank is followed back through qNeg, zero and
  // qPos into lists 3 to 5.
  for (int32_t i = 0; i < nn; ++i) {
    if (e->NegPeakValues[i] > tNeg) continue;
    int32_t m = WalkBack(s, e->NegPeakIndices[i], qNeg, false);
    Record(e, 3, m);
    if (m < 0) continue;
    m = WalkBack(s, m, 0.0, false);
    Record(e, 4, m);
    if (m < 0) continue;
    Record(e, 5, WalkBack(s, m, qPos, false));
  }

  const double rough = *e->RoughPeriod;
  // With a rough period of 10 ms and tolerance 1.2, distances between 8.33 and 12 ms are accepted,
  // both ends excluded. A rough period of 0 accepts nothing and is returned as it is.
  const double lower = rough / e->PitchTolerance, upper = rough * e->PitchTolerance;
  const double msPerSample = 1000.0 / e->SampleRate;
  e->CandidateCount = 0;
  // Distances are taken only within one list, because crossings of different levels or directions
  // sit at different points of the cycle.
  for (int l = 0; l < 6; ++l) {
    const int32_t* list = e->Crossings[l];
    const int32_t n = e->CrossingCounts[l];
    const int32_t start = e->CandidateCount;
    bool overflow = false;
    for (int32_t j = 1; j < n && !overflow; ++j) {
      const double d1 = (list[j] - list[j - 1]) * msPerSample;
      // Skipping one crossing finds the period when a cycle has two strong peaks. At 44100 Hz,
      // crossings at 100, 300 and 541 give 4.5 and 5.5 ms between neighbours but 10 ms across
      // both.
      const double d2 = j >= 2 ? (list[j] - list[j - 2]) * msPerSample : 0.0;
      for (double d : {d1, d2}) {
        // The lower bound also removes the zero distance that arises when two peaks lead back to
        // the same crossing.
        if (!(d > lower && d < upper)) continue;
        if (e->CandidateCount >= RPL_PRECISE_MAX_CANDS) {
          overflow = true;
          break;
        }
        e->Candidates[e->CandidateCount++] = d;
      }
    }
    if (overflow) {
      rpl_ReportError("UpdatePitchCands", "Too many pitch candidates");
      // Rolls back the whole list that overflowed, so the average is not biased to its early part.
      // Candidates of earlier lists stay, and the call still succeeds.
      e->CandidateCount = start;
    }
  }
  if (e->CandidateCount == 0) {
    *e->Output = rough;
  } else {
    double sum = 0.0;
    for (int32_t i = 0; i < e->CandidateCount; ++i) sum += e->Candidates[i];
    *e->Output = sum / e->CandidateCount;
  }
  return 0;
}

// ---- refinement component ----

rpl_PrecisePitch* rpl_PrecisePitchSetNew(int32_t frameLength) {
  rpl_PrecisePitch* p = rpl_AllocRecord<rpl_PrecisePitch>();
  if (!p) {
    rpl_ReportError("rpl_PrecisePitchSetNew", "Error allocating memory for rpl_PrecisePitch component structure.");
    return nullptr;
  }
  // The frame must divide the ring so that frames never straddle its end.
  if (frameLength <= 0 || RPL_PRECISE_RING % frameLength != 0) {
    rpl_ReportError("rpl_PrecisePitchSetNew", "Frame length must divide 1280.");
    // Nothing but the record has been allocated yet, so a plain delete is enough; later failures
    // go through rpl_PrecisePitchFree.
    delete p;
    return nullptr;
  }
  p->FrameLength = p->SectionLength = frameLength;
  p->BufferOverlap = 512;
  // Makes the first processed frame run the engine, so an output value exists from the start.
  p->Countdown = 1;
  p->FrameBuffer = rpl_AllocArray<double>(frameLength);
  // Twice the ring size, because each sample is also stored 1280 places further on.
  p->Ring = rpl_AllocArray<double>(2 * RPL_PRECISE_RING);
  p->HumNotch = rpl_BiquadNew();
  p->LowPass = rpl_BiquadNew();
  p->Engine = rpl_PrecisePitchEngineSetNew();
  if (!p->FrameBuffer || !p->Ring || !p->HumNotch || !p->LowPass || !p->Engine) {
    rpl_PrecisePitchFree(p);
    return nullptr;
  }
  int failed = rpl_BiquadSetLength(p->HumNotch, frameLength);
  failed |= rpl_BiquadSetLength(p->LowPass, frameLength);
  failed |= rpl_BiquadSetCoefficients(p->HumNotch, kHumNotchB, kHumNotchA);
  failed |= rpl_BiquadSetCoefficients(p->LowPass, kLowPassB, kLowPassA);
  // The notch writes the buffer that the low-pass reads. The low-pass output is not fixed here
  // because it moves through the ring with each frame.
  failed |= rpl_BiquadSetOutputPointer(p->HumNotch, p->FrameBuffer);
  failed |= rpl_BiquadSetInputPointer(p->LowPass, p->FrameBuffer);
  failed |= rpl_PrecisePitchEngineSetAudioLength(p->Engine, RPL_PRECISE_RING);
  failed |= rpl_PrecisePitchEngineSetThresholds(p->Engine, 0.75, 0.75);
  failed |= rpl_PrecisePitchEngineSetFs(p->Engine, 44100.0);
  failed |= rpl_PrecisePitchEngineSetPitchToler(p->Engine, 1.2);
  failed |= rpl_PrecisePitchEngineSetWindowPointer(p->Engine, p->Ring);
  if (failed) {
    rpl_PrecisePitchFree(p);
    return nullptr;
  }
  return p;
}

void rpl_PrecisePitchFree(rpl_PrecisePitch* p) {
  if (!p) return;
  rpl_BiquadFree(p->HumNotch);
  rpl_BiquadFree(p->LowPass);
  rpl_PrecisePitchEngineFree(p->Engine);
  rpl_FreeArray(p->FrameBuffer);
  rpl_FreeArray(p->Ring);
  delete p;
}

int rpl_PrecisePitchInitDefinedParameters(rpl_PrecisePitch* p) {
  if (!p) return rpl_ReportNullDefaults("rpl_PrecisePitchInitDefinedParameters");
  p->BufferOverlap = 512;
  if (p->SectionLength == 32) p->FrameLength = 32;
  // Also returns the engine to 44100 Hz and its default thresholds and tolerance, so call this
  // before the specific setters.
  return rpl_PrecisePitchEngineInitDefinedParameters(p->Engine);
}

int rpl_PrecisePitchSetInputPointer(rpl_PrecisePitch* p, const double* input) {
  if (!p) return 0;
  // Kept beside the filter's own pointer so that the process call can check that an input was set.
  p->Input = input;
  return rpl_BiquadSetInputPointer(p->HumNotch, input);
}

int rpl_PrecisePitchSetRoughPeriodPointer(rpl_PrecisePitch* p, const double* rough) {
  if (!p) return 0;
  p->RoughPeriod = rough;
  return rpl_PrecisePitchEngineSetRoughPeriodPointer(p->Engine, rough);
}

int rpl_PrecisePitchSetVoicingPointer(rpl_PrecisePitch* p, const int32_t* voicing) {
  if (!p) return 0;
  p->Voicing = voicing;
  return rpl_PrecisePitchEngineSetVoicingPointer(p->Engine, voicing);
}

int rpl_PrecisePitchSetOutputPointer(rpl_PrecisePitch* p, double* output) {
  if (!p) return 0;
  p->Output = output;
  return rpl_PrecisePitchEngineSetOutputPointer(p->Engine, output);
}

int rpl_PrecisePitchSetAudioLength(rpl_PrecisePitch* p, int32_t n) {
  const char* op = "rpl_PrecisePitchSetAudioLength";
  int bad = 0;
  if (n <= 0)
    bad = rpl_ReportError(op, "Length must be > 0.");
  // The sections and the frame buffer were made for the creation length.
  else if (p && n != p->SectionLength)
    bad = rpl_ReportError(op, "Length must equal the frame length given at creation.");
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->FrameLength = n;
  return 0;
}

int rpl_PrecisePitchSetThresholds(rpl_PrecisePitch* p, double positive, double negative) {
  int bad = CheckThresholds("rpl_PrecisePitchSetThresholds", positive, negative);
  if (!p || bad) return rpl_SetOutcome(p, bad);
  return rpl_PrecisePitchEngineSetThresholds(p->Engine, positive, negative);
}

int rpl_PrecisePitchSetFs(rpl_PrecisePitch* p, double rate) {
  int bad = rate <= 0.0 ? rpl_ReportError("rpl_PrecisePitchSetFs", "Sample rate must be >0") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  return rpl_PrecisePitchEngineSetFs(p->Engine, rate);
}

int rpl_PrecisePitchSetPitchToler(rpl_PrecisePitch* p, double ratio) {
  int bad = ratio < 1.0 ? rpl_ReportError("rpl_PrecisePitchSetPitchToler", "Tolerance must be >= 1") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  return rpl_PrecisePitchEngineSetPitchToler(p->Engine, ratio);
}

// Sets how many samples consecutive engine windows share. The new spacing applies from the next
// engine run, when the countdown is reloaded.
int rpl_PrecisePitchSetBufferOverlap(rpl_PrecisePitch* p, int32_t n) {
  const char* op = "rpl_PrecisePitchSetBufferOverlap";
  int bad = 0;
  if (n < 0)
    bad = rpl_ReportError(op, "iAudioBufferOverlap must be >= 0");
  else if (n >= RPL_PRECISE_RING)  // the engine must run at least once per ring
    bad = rpl_ReportError(op, "iAudioBufferOverlap must be < 1280");
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->BufferOverlap = n;
  return 0;
}

// Filters one frame into the ring and runs the engine only when the countdown expires; on other
// frames Output keeps its previous value.
int rpl_PrecisePitchProcess(rpl_PrecisePitch* p) {
  if (!p->Input || !p->RoughPeriod || !p->Output)
    return rpl_ReportError("rpl_PrecisePitchProcess", "Input, rough period or output pointer not set.");
  const int32_t n = p->FrameLength;
  if (int e = rpl_BiquadProcess(p->HumNotch)) return e;
  double* at = p->Ring + p->WritePosition;
  // Has to precede the low-pass run, since the write position moved after the last frame.
  rpl_BiquadSetOutputPointer(p->LowPass, at);
  if (int e = rpl_BiquadProcess(p->LowPass)) return e;
  // The copy lets a 1280-sample window start at any frame without wrapping: from position 64 it
  // reads 64 to 1343.
  for (int32_t i = 0; i < n; ++i) at[RPL_PRECISE_RING + i] = at[i];
  p->WritePosition += n;
  if (p->WritePosition >= RPL_PRECISE_RING) p->WritePosition = 0;
  // Advances in step with the write position, so after the update it points at the oldest sample
  // and the window runs from oldest to newest.
  p->ReadPosition += n;
  if (p->ReadPosition >= RPL_PRECISE_RING) p->ReadPosition = 0;
  if (--p->Countdown <= 0) {
    // With an overlap of 512 and frames of 32 the engine runs every (1280 - 512) / 32 = 24 frames.
    // A frame of 1280 would give 0, hence the floor of 1.
    p->Countdown = (RPL_PRECISE_RING - p->BufferOverlap) / n;
    if (p->Countdown < 1) p->Countdown = 1;
    rpl_PrecisePitchEngineSetWindowPointer(p->Engine, p->Ring + p->ReadPosition);
    return rpl_PrecisePitchEngineProcess(p->Engine);
  }
  return 0;
}

}  // namespace vx
