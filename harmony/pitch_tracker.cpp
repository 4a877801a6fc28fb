/*
 * Follows the measured period with two independent trackers that share one pattern: count similar
 * frames, and once the track has been stable long enough, make a jump wait before it is accepted.
 * The first (Pc, Nc, Jc) steers the weight table, the second (Pp, Np, Jp) decides the output
 * period. Each process call handles one frame, so the state carries over between calls and counts
 * become times through PitchInterval. Input, output and weight buffers belong to the caller and
 * are only referenced here.
 */
#include "harmony/pitch_tracker.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

namespace {

// Table index equals period in samples. With a centre of 200 and tolerance 0.25 the entries 150 to
// 250 are multiplied by Weight. Both ends are clamped to the table, and a centre far beyond it
// leaves an empty loop.
void Boost(rpl_PitchTracker* t, double centre) {
  if (!t->Weights || t->WeightsLength <= 0) return;
  int64_t from = static_cast<int64_t>(std::floor((1.0 - t->WeightTolerance) * centre + 0.5));
  int64_t to = static_cast<int64_t>(std::floor((1.0 + t->WeightTolerance) * centre + 0.5));
  if (from < 0) from = 0;
  if (to > t->WeightsLength - 1) to = t->WeightsLength - 1;
  for (int64_t i = from; i <= to; ++i) t->Weights[i] *= t->Weight;
}

// Repairs a jump of the new period a against the followed track P.
double FixDiscontinuity(uint8_t mode, double a, double p, double tol) {
  // True when a lies near a whole multiple of p: with p = 100 and a = 210, k is 2 and the error
  // 10/200 = 0.05 is within a tolerance of 0.3. Requiring k >= 2 keeps ordinary drift from
  // counting as an octave error.
  auto subOctave = [&] {
    const double k = std::floor(a / p + 0.5);
    return k >= 2 && std::fabs(a - k * p) / (k * p) <= tol;
  };
  auto octaveUp = [&] {
    const double m = std::floor(p / a + 0.5);
    return m >= 2 && std::fabs(p - m * a) / a <= tol;
  };
  switch (mode) {
    case 0:
      return p;
    case 1:
      return subOctave() ? p : a;
    case 2:
      return octaveUp() ? p : a;
    case 3:
      return (subOctave() || octaveUp()) ? p : a;
    default:
      // Mode 4 looks only at the size of the jump: with tol 0.3 a ratio below 1.7 either way
      // passes, so from p = 100 a period of 150 is taken and 180 is replaced by 100.
      return (a / p < 2.0 - tol && p / a < 2.0 - tol) ? a : p;
  }
}

}  // namespace

rpl_PitchTracker* rpl_PitchTrackerNew() {
  rpl_PitchTracker* t = rpl_AllocRecord<rpl_PitchTracker>();
  if (!t) {
    rpl_ReportError("rpl_PitchTrackerNew", "Error allocating memory for rpl_PitchTracker component structure.");
    return nullptr;
  }
  rpl_PitchTrackerInitDefinedParameters(t);
  return t;
}

// Releases the record only; the attached buffers stay with the caller.
void rpl_PitchTrackerFree(rpl_PitchTracker* t) { delete t; }

// Leaves the track times, PitchInterval and FixMode alone; those come from their own setters.
int rpl_PitchTrackerInitDefinedParameters(rpl_PitchTracker* t) {
  if (!t) return rpl_ReportNullDefaults("rpl_PitchTrackerInitDefinedParameters");
  t->SampleRate = 44100.0;
  t->SimilarityTolerance = 0.3;
  t->WeightTolerance = 0.25;
  t->Weight = 2.25;
  return 0;
}

int rpl_PitchTrackerSetSampleRate(rpl_PitchTracker* t, double rate) {
  int bad = rate <= 0.0 ? rpl_ReportError("rpl_PitchTrackerSetSampleRate", "SampleRate must be > 0") : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->SampleRate = rate;
  return 0;
}

int rpl_PitchTrackerSetPitchSimilTol(rpl_PitchTracker* t, double x) {
  int bad = (x < 0.0 || x > 1.0)
                ? rpl_ReportError("rpl_PitchTrackerSetPitchSimilTol", "Pitch Simil Tolerance must be between 0 and 1")
                : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->SimilarityTolerance = x;
  return 0;
}

int rpl_PitchTrackerSetCepTrackTimes(rpl_PitchTracker* t, double t1, double t2) {
  int bad = (t1 < 0.0 || t2 < 0.0)
                ? rpl_ReportError("rpl_PitchTrackerSetCepTrackTimes", "Cepstrum Track times must be > 0")
                : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->T1c = t1;
  t->T2c = t2;
  return 0;
}

// Zero passes the check. With t1 = 0 the track counts as stable at once, so even the first jump
// has to wait out t2.
int rpl_PitchTrackerSetPitchTrackTimes(rpl_PitchTracker* t, double t1, double t2) {
  int bad = (t1 < 0.0 || t2 < 0.0)
                ? rpl_ReportError("rpl_PitchTrackerSetPitchTrackTimes", "Pitch Track times must be > 0")
                : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->T1p = t1;
  t->T2p = t2;
  return 0;
}

int rpl_PitchTrackerSetPitchInterval(rpl_PitchTracker* t, double ms) {
  int bad = ms <= 0.0 ? rpl_ReportError("rpl_PitchTrackerSetPitchInterval", "Pitch Interval must be > 0") : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->PitchInterval = ms;
  return 0;
}

int rpl_PitchTrackerSetWeightTol(rpl_PitchTracker* t, double x) {
  int bad = (x < 0.0 || x > 1.0)
                ? rpl_ReportError("rpl_PitchTrackerSetWeightTol", "Weight tolerance must be between 0 and 1")
                : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->WeightTolerance = x;
  return 0;
}

int rpl_PitchTrackerSetWeight(rpl_PitchTracker* t, double x) {
  int bad = x < 0.0 ? rpl_ReportError("rpl_PitchTrackerSetWeight", "Weight must be > 0") : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->Weight = x;
  return 0;
}

int rpl_PitchTrackerSetFixDiscontinMode(rpl_PitchTracker* t, int32_t mode) {
  int bad = (mode < 0 || mode > 4)
                ? rpl_ReportError("rpl_PitchTrackerSetFixDiscontinMode", "FixDiscontin must be between 0 and 4")
                : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->FixMode = static_cast<uint8_t>(mode);
  return 0;
}

int rpl_PitchTrackerSetVoicedPointer(rpl_PitchTracker* t, const int32_t* voiced) {
  if (t) t->Voiced = voiced;
  return 0;
}

int rpl_PitchTrackerSetRawPeriodPointer(rpl_PitchTracker* t, const double* period) {
  if (t) t->RawPeriod = period;
  return 0;
}

int rpl_PitchTrackerSetOutputPointer(rpl_PitchTracker* t, double* output) {
  if (t) t->Output = output;
  return 0;
}

int rpl_PitchTrackerSetWeightingPointer(rpl_PitchTracker* t, double* weights, int32_t length) {
  if (t) {
    t->Weights = weights;
    // A null table forces length 0, which keeps the reset loop in the process call from touching
    // it.
    t->WeightsLength = weights && length > 0 ? length : 0;
  }
  return 0;
}

int rpl_PitchTrackerProcess(rpl_PitchTracker* t) {
  if (!t->Voiced || !t->RawPeriod || !t->Output) return 0;
  const double interval = t->PitchInterval;
  const double tol = t->SimilarityTolerance;
  const bool voiced = *t->Voiced != 0;
  const double raw = *t->RawPeriod;
  const double a = voiced ? raw : 0.0;
  // Weights restart from 1 each frame, so boosts do not build up from call to call.
  for (int32_t i = 0; i < t->WeightsLength; ++i) t->Weights[i] = 1.0;

  // An unvoiced frame or a zero period drops this track completely, and the next voiced period
  // starts a new one.
  if (a == 0.0) {
    t->Pc = 0.0;
    t->Nc = t->Jc = 0;
  } else if (t->Pc == 0.0) {
    t->Pc = a;
    t->Nc = t->Jc = 0;
  } else if (std::fabs(t->Pc - a) <= std::floor(tol * t->Pc + 0.5)) {
    ++t->Nc;
    if (t->Nc * interval >= t->T1c) {
      t->Jc = 0;
      Boost(t, a);
    }
    t->Pc = a;
  } else if (t->Nc * interval >= t->T1c) {
    ++t->Jc;
    if (t->Jc * interval >= t->T2c) {
      t->Nc = 0;
      t->Pc = a;
    } else {
      Boost(t, a);
    }
  } else {
    t->Pc = a;
    t->Nc = t->Jc = 0;
  }

  double o = a;
  if (a == 0.0) {
    // Unlike Pc, Pp survives unvoiced frames. With the counts cleared, a different period after
    // the pause is accepted at once unless T1p is 0.
    t->Np = t->Jp = 0;
  } else if (t->Pp == 0.0) {
    t->Pp = a;
    t->Np = t->Jp = 0;
  } else if (std::fabs(t->Pp - a) <= tol * t->Pp) {
    ++t->Np;
    if (t->Np * interval >= t->T1p) t->Jp = 0;
    t->Pp = a;
  } else if (t->Np * interval >= t->T1p) {
    ++t->Jp;
    // The jump has lasted T2p, so it is taken as real: with a 5 ms interval and T2p = 20, the
    // fourth jump frame switches the track and goes out unchanged.
    if (t->Jp * interval >= t->T2p) {
      t->Np = 0;
      t->Pp = a;
    } else {
      // Pp is not moved, so later frames are still compared with the old track. Both a and Pp are
      // nonzero here, which the divisions in the repair need.
      o = FixDiscontinuity(t->FixMode, a, t->Pp, tol);
    }
  } else {
    t->Np = t->Jp = 0;
    t->Pp = a;
  }
  *t->Output = (voiced ? o : raw) / (t->SampleRate * 0.001);
  return 0;
}

}  // namespace vx
