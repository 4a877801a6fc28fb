/*
 * Decides whether a sung note has settled and generates two ornaments: a vibrato with matching
 * level changes, and a pitch bend at phrase starts. Each block is a heap record: New fills in
 * defaults, the setters store caller-owned pointers, and Process advances it by one step of
 * Interval milliseconds. Until Interval is set, Process reports an error and leaves the outputs
 * untouched. Vibrato and scoop copy a style row and draw random values from its ranges at each
 * onset, so those values hold until the next onset.
 */
#include "harmony/expression.h"

#include <cmath>
#include <numbers>

#include "harmony/component_base.h"

namespace vx {

namespace {

constexpr double kPi = std::numbers::pi;
// Symmetric taps that sum to about 1, so a steady glide passes at full size once it fills all nine
// ring slots: 0.1 per step settles at about 0.1.
const double kStabilityTaps[9] = {0.0172077, 0.0475656, 0.122129, 0.198133, 0.229929,
                                  0.198133,  0.122129,  0.0475656, 0.0172077};

// Interpolates from x to y: a random value of 0 gives x and 32767 gives y. The bounds may come in
// either order, as they do in some style rows, and equal bounds still consume one random number.
double Draw(double x, double y) { return x + rpl_Random() / 32767.0 * (y - x); }

// The vibrato styles. Rows 0, 7, 47 and 49 are the program's reference shapes;
// the other rows are chosen here as variations of row 0: the period range
// spreads over 150..215 ms and the pitch and gain depths over 0.2..0.55
// semitones and 0.6..1.6 dB, by a fixed pattern of the row number.
struct VibratoTable {
  rpl_VibratoStyle rows[RPL_VIBRATO_STYLES];
  // The loop writes every row, so the reference rows must be stored after it or they would be
  // overwritten.
  VibratoTable() {
    const rpl_VibratoStyle row0 = {{180.859375, 183.203125, 0.421875, 0.28125, -7.8125, -10.9375, 0, 100, 281.25,
                                    281.25, 101.5625, 210.9375, 9921.875, 9921.875, 2976.5625, 2976.5625,
                                    104.489795918367, 1.5, 0.796875, -68.75, -40.625, 0.101563, -0.785398},
                                   0};
    for (int i = 0; i < RPL_VIBRATO_STYLES; ++i) {
      rpl_VibratoStyle r = row0;
      // The remainders reach at most 12, 10 and 6, so a, b and c stay within 0..1. Row 1 has a =
      // 7/12 and b = c = 0.5, which gives a period of 185..190 ms, a pitch depth of 0.28..0.4 and
      // a gain depth of 0.66..1.1 dB.
      const double a = (i * 7 % 13) / 12.0, b = (i * 5 % 11) / 10.0, c = (i * 3 % 7) / 6.0;
      r.s[0] = 150.0 + 60.0 * a;
      r.s[1] = r.s[0] + 5.0;
      r.s[2] = 0.25 + 0.3 * b;
      r.s[3] = r.s[2] * 0.7;
      r.s[4] = -12.0 * c;
      r.s[5] = r.s[4] - 3.0;
      r.s[8] = 250.0 + 300.0 * c;
      r.s[9] = r.s[8];
      r.s[17] = 0.6 + 1.0 * b;
      r.s[18] = r.s[17] * 0.6;
      rows[i] = r;
    }
    rows[0] = row0;
    rows[7] = {{150.390625, 155.078125, 0.28125, 0.28125, 14.0625, 17.1875, 0, 100, 796.875, 609.375, 242.1875, 250,
                9921.875, 9921.875, 2976.5625, 2976.5625, 104.489795918367, 1.40625, 1.21875, 87.5, 78.125, 0,
                -0.392699},
               0};
    // All pitch and gain depths are 0 here, so this row produces no audible change.
    // rpl_vibratoInitDefinedParameters selects it, which leaves a new vibrato without effect until
    // another style is set.
    rows[47] = {{180.859406, 183.203094, 0, 0, 0, 0, 0, 100, 281.25, 281.25, 101.5625, 210.9375, 9921.875, 9921.875,
                 2976.5625, 2976.5625, 104.489795918367, 0, 0, 0, 0, 0.10156, -0.7854},
                0};
    // The only row with a non-zero s[6], so the only vibrato that slows down as it runs, towards
    // the period in s[7].
    rows[49] = {{163.28125, 185.546875, 3, 1.96875, -65.625, -60.9375, 0.049087, 238.28125, 500, 296.875, 398.4375,
                 593.75, 1015.625, 1015.625, 1992.1875, 2976.5625, 104.489795918367, 3, 1.96875, -146.875, -146.875,
                 0.296875, 0},
                2};
  }
};

// After the shape come pairs of bounds: c[0..1] depth, c[2..3] turning point as a fraction of the
// duration, c[4..5] duration in ms, c[6..7] gain. c[8] is the unvoiced time that must be exceeded
// before a scoop may start. Row 0 has zero duration, so its scoop ends in the step that starts it.
const rpl_ScoopStyle kScoopStyles[RPL_SCOOP_STYLES] = {
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0, {0.21875, 0.14063, 0.85938, 0.59375, 1812.5, 1218.75, 0.5625, -0.5625, 0}},
    {1, {0.99219, 0.99219, 0.5, 0.5, 593.75, 312.5, 6.5625, 3.5625, 0}},
    {1, {0.99219, 0.99219, 0.5, 0.5, 609.375, 328.125, -3, -7.125, 0}},
    {1, {0.05, 0, 0.9999999, 0.7, 300, 150, -4, -1, 0}},
    {0, {0.05, 0, 0.9999999, 0.7, 300, 150, -4, -1, 0}},
    {0, {0.9921875, 0.4765625, 0.15625, 0.2265625, 468.75, 500, -6.375, -6.9375, 50}},
    {1, {0, 0, 0.9921875, 0.9921875, 593.75, 390.625, -6.9375, -9, 500}},
    {1, {0, 0, 0.9921875, 0.9921875, 300.75, 50.625, -6.9375, -9, 10}},
    {1, {0.99219, 0.99219, 0.5, 0.5, 593.75, 312.5, 6.5625, 3.5625, 0}},
    {0, {0.1, 0.1, 0.95, 0.95, 593.75, 312.5, 5.5625, 1.5625, 0}},
};

// fmod keeps the sign of x, so a negative remainder is lifted by one turn: -pi/2 becomes 3*pi/2.
double Mod2Pi(double x) {
  double f = std::fmod(x, 2 * kPi);
  return f < 0 ? f + 2 * kPi : f;
}

}  // namespace

// Clamps the index, so -1 reads row 0 and 60 reads row 50. The table is built on the first call
// and lives until the program ends, so the reference stays valid.
const rpl_VibratoStyle& rpl_VibratoStyleAt(int32_t index) {
  static const VibratoTable table;
  return table.rows[index < 0 ? 0 : (index >= RPL_VIBRATO_STYLES ? RPL_VIBRATO_STYLES - 1 : index)];
}

const rpl_ScoopStyle& rpl_ScoopStyleAt(int32_t index) {
  // rpl_scoopSetStyle rejects bad indices before it gets here, so the clamp matters only to other
  // callers.
  return kScoopStyles[index < 0 ? 0 : (index >= RPL_SCOOP_STYLES ? RPL_SCOOP_STYLES - 1 : index)];
}

// ---- stability detector ----

rpl_StabilityDetector* rpl_StabilityDetectorNew() {
  // Position, StableCount and LastInput are not assigned here, so Process starts from the values
  // rpl_AllocRecord leaves in them.
  const char* op = "rpl_StabilityDetectorNew";
  rpl_StabilityDetector* s = rpl_AllocRecord<rpl_StabilityDetector>();
  if (!s) {
    rpl_ReportError(op, "Error allocating memory for rpl_StabilityDetector component structure.");
    return nullptr;
  }
  s->Ring = rpl_AllocArray<double>(9);
  if (!s->Ring) {
    rpl_ReportError(op, "Error allocating memory for Smoothing filter memory.");
    delete s;
    return nullptr;
  }
  s->Interval = -1.0;
  if (rpl_StabilityDetectorInitDefinedParameters(s)) {
    rpl_ReportError(op, "Problems setting default parameters for stability detector");
    rpl_StabilityDetectorFree(s);
    return nullptr;
  }
  return s;
}

void rpl_StabilityDetectorFree(rpl_StabilityDetector* s) {
  if (!s) return;
  rpl_FreeArray(s->Ring);
  delete s;
}

int rpl_StabilityDetectorInitDefinedParameters(rpl_StabilityDetector* s) {
  if (!s) return rpl_ReportNullDefaults("rpl_StabilityDetectorInitDefinedParameters");
  s->DecisionLimit = 0.3;
  s->TimeToStable = 75.0;
  return 0;
}

int rpl_StabilityDetectorSetInputNotePointer(rpl_StabilityDetector* s, const double* note) {
  // Only the address is kept and Process reads through it on each step, so the variable must live
  // as long as the detector uses it.
  if (s) s->InputNote = note;
  return 0;
}
int rpl_StabilityDetectorSetVoicedPointer(rpl_StabilityDetector* s, const int32_t* voiced) {
  if (s) s->Voiced = voiced;
  return 0;
}
int rpl_StabilityDetectorSetStablePointer(rpl_StabilityDetector* s, int32_t* stable) {
  if (s) s->Stable = stable;
  return 0;
}

int rpl_StabilityDetectorSetInterval(rpl_StabilityDetector* s, double ms) {
  // The value is checked before the record, so a bad interval is reported even when s is null.
  int bad = ms <= 0 ? rpl_ReportError("rpl_StabilityDetectorSetInterval", "Stability detector interval must be > 0.")
                    : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->Interval = ms;
  return 0;
}

int rpl_StabilityDetectorSetDecisionLimit(rpl_StabilityDetector* s, double limit) {
  int bad = limit <= 0 ? rpl_ReportError("rpl_StabilityDetectorSetDecisionLimit",
                                         "Stability detector decision limit must be > 0.")
                       : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->DecisionLimit = limit;
  return 0;
}

int rpl_StabilityDetectorSetTimeToStable(rpl_StabilityDetector* s, double ms) {
  int bad = ms <= 0 ? rpl_ReportError("rpl_StabilityDetectorSetTimeToStable", "Time to stable must be > 0.") : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->TimeToStable = ms;
  return 0;
}

// Smooths the note's change per step over the last nine steps and counts how many steps in a row
// that change stays small while the voice is voiced. A missing pointer returns before any state
// changes.
int rpl_StabilityDetectorProcess(rpl_StabilityDetector* s) {
  if (s->Interval <= 0) {
    rpl_ReportError("rpl_StabilityDetectorProcess",
                    "Cannot process stability detector because the interval was not initialized via a setup call.");
    return 0;
  }
  if (!s->InputNote || !s->Voiced || !s->Stable) return 0;
  s->Position = (s->Position + 1) % 9;
  s->Ring[s->Position] = *s->InputNote - s->LastInput;
  s->LastInput = *s->InputNote;
  double y = 0;
  // Tap 0 meets the newest difference and tap 8 the oldest. Adding 9 keeps the index from going
  // negative: with Position 2 and k = 5 it reads slot 6.
  for (int k = 0; k < 9; ++k) y += kStabilityTaps[k] * s->Ring[(s->Position - k + 9) % 9];
  y = std::fabs(y);
  // One fast or unvoiced step restarts the count. The required time is rounded to whole steps: 75
  // ms at an interval of 5 ms needs 15 quiet steps in a row before Stable becomes 1.
  if (y >= s->DecisionLimit || !*s->Voiced)
    s->StableCount = 0;
  else
    ++s->StableCount;
  *s->Stable = s->StableCount >= std::floor(s->TimeToStable / s->Interval + 0.5) ? 1 : 0;
  ++s->StepCount;
  return 0;
}

// ---- vibrato ----

rpl_vibrato* rpl_vibratoNew() {
  const char* op = "rpl_vibratoNew";
  rpl_vibrato* v = rpl_AllocRecord<rpl_vibrato>();
  if (!v) {
    rpl_ReportError(op, "Error allocating memory for rpl_vibrato component structure.");
    return nullptr;
  }
  v->Gain = rpl_AllocRecord<rpl_VibratoGainParams>();
  v->Params = rpl_AllocRecord<rpl_VibratoParams>();
  v->Style = rpl_AllocRecord<rpl_VibratoStyle>();
  // All three allocations are tried before the test. rpl_vibratoFree copes with null members, so
  // one cleanup path serves every combination of failures.
  const char* missing = !v->Gain     ? "Error allocating memory for vibrato gain params structure."
                        : !v->Params ? "Error allocating memory for vibrato params structure."
                        : !v->Style  ? "Error allocating memory for vibrato style structure."
                                     : nullptr;
  if (missing) {
    rpl_ReportError(op, missing);
    rpl_vibratoFree(v);
    return nullptr;
  }
  v->Interval = -1.0;
  // Starting values only: the move from state 1 to state 2 in Process overwrites each of these
  // fields.
  rpl_VibratoParams& p = *v->Params;
  p.Period = 200;
  p.Ramp = 1;
  p.Attack = 100;
  p.Release = 500;
  p.Fade = 50;
  p.LongestPeriod = 200;
  p.Duration = 1000;
  v->Gain->Enabled = 1;
  v->Gain->PhaseType = 2;
  v->Gain->ShapeMix = 1;
  // Must follow the allocations, because setting the style copies a row into v->Style.
  rpl_vibratoInitDefinedParameters(v);
  return v;
}

void rpl_vibratoFree(rpl_vibrato* v) {
  if (!v) return;
  delete v->Gain;
  delete v->Params;
  delete v->Style;
  delete v;
}

int rpl_vibratoInitDefinedParameters(rpl_vibrato* v) {
  if (!v) return rpl_ReportNullDefaults("rpl_vibratoInitDefinedParameters");
  v->Seed = 0;
  return rpl_vibratoSetStyle(v, 47);
}

int rpl_vibratoSetVibratoInterval(rpl_vibrato* v, double ms) {
  int bad = ms <= 0 ? rpl_ReportError("rpl_vibratoSetVibratoInterval", "Vibrato interval must be > 0.") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->Interval = ms;
  return 0;
}

int rpl_VibratoSetSeed(rpl_vibrato* v, double seed) {
  // The negated range test also rejects NaN, which fails both comparisons.
  int bad = !(seed >= 0 && seed <= 1) ? rpl_ReportError("rpl_VibratoSetSeed", "Seed must be between 0 and 1") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->Seed = seed;
  return 0;
}

// Copies the row, but Process reads it only while waiting for an onset. A style set during a
// running vibrato therefore takes effect at the next one.
int rpl_vibratoSetStyle(rpl_vibrato* v, int32_t index) {
  int bad = (index < 0 || index >= RPL_VIBRATO_STYLES)
                ? rpl_ReportError("rpl_vibratoSetStyle", "Invalid style index.")
                : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  if (!v->Params || !v->Gain || !v->Style)
    return rpl_ReportError("rpl_vibratoSetStyle", "Vibrato and/or Gain parameter pointers were NULL.");
  v->StyleIndex = index;
  *v->Style = rpl_VibratoStyleAt(index);
  return 0;
}

int rpl_vibratoSetAmountPointer(rpl_vibrato* v, const double* amount) {
  if (v) v->Amount = amount;
  return 0;
}
int rpl_vibratoSetGatePointer(rpl_vibrato* v, const int32_t* gate) {
  // A null gate is ignored and the former pointer stays, whereas a null amount is stored and makes
  // Process use 0.
  if (v && gate) v->Gate = gate;
  return 0;
}
int rpl_vibratoSetOutputPointers(rpl_vibrato* v, double* pitch, double* gainDb) {
  if (v) {
    v->PitchOut = pitch;
    v->GainOut = gainDb;
  }
  return 0;
}

// Runs a state machine: 0 idle, 1 waiting out the onset delay, 2 rising or holding, 3 releasing
// after Duration, 4 fading because the gate closed. Ramp scales both outputs between 0 and 1.
// States 0 and 1 output zeros, and so does the step that enters state 2.
int rpl_vibratoProcess(rpl_vibrato* v) {
  if (v->StepCount == 0) {
    if (v->Interval <= 0) {
      rpl_ReportError("rpl_vibratoProcess",
                      "Cannot process vibrato because the interval was not initialized via a setup call.");
      return 0;
    }
    // Seeds once, on the first step that has a valid interval, so equal seeds start equal random
    // sequences. A seed of 0.5 becomes 16384.
    rpl_SeedRandom(static_cast<uint32_t>(std::floor(v->Seed * 32767 + 0.5)));
  }
  ++v->StepCount;
  const double dt = v->Interval;
  const bool gate = v->Gate && *v->Gate;
  const double amount = v->Amount ? *v->Amount : 0.0;
  const double* s = v->Style->s;
  rpl_VibratoParams& p = *v->Params;
  rpl_VibratoGainParams& g = *v->Gain;
  double pitch = 0, gainDb = 0;
  v->TimeInState += dt;
  bool compute = true;
  switch (v->State) {
    case 0:
      if (gate) {
        v->State = 1;
        v->TimeInState = 0;
        p.OnsetDelay = Draw(s[9], s[8]);
      }
      compute = false;
      break;
    case 1:
      if (!gate) {
        v->State = 0;
        v->TimeInState = 0;
      } else if (v->TimeInState >= p.OnsetDelay) {
        v->State = 2;
        v->TimeInState = 0;
        // The order of the draws decides which random number each parameter gets, so reordering
        // them changes the result for a given seed. Amount is sampled here too, and later changes
        // to it wait for the next onset.
        p.Period = Draw(s[0], s[1]);
        // Radians per second from a period in ms: 200 ms gives about 31.4, or 5 cycles per second.
        p.AngularRate = 2000 * kPi / p.Period;
        p.Depth = Draw(s[3], s[2]) * amount;
        p.Ramp = 0;
        p.Phase = 0;
        // The floor of 1 ms keeps the ramp divisions below away from zero.
        p.Attack = std::max(Draw(s[10], s[11]), 1.0);
        p.Release = std::max(Draw(s[14], s[15]), 1.0);
        p.Fade = std::max(s[16], 1.0);
        p.OffsetPercent = Draw(s[5], s[4]);
        p.RateDecay = s[6];
        p.LongestPeriod = s[7];
        p.Duration = Draw(s[13], s[12]);
        g.Depth = Draw(s[18], s[17]) * amount;
        g.PhaseType = static_cast<int32_t>(v->Style->GainPhaseType);
        g.PhaseOffset = s[22];
        g.ShapeMix = s[21];
        g.OffsetPercent = Draw(s[19], s[20]);
      }
      compute = false;
      break;
    case 2:
      // With an attack of 100 ms and steps of 5 ms, Ramp grows by 0.05 and is full after 20 steps.
      if (gate && v->TimeInState < p.Duration) {
        p.Ramp = std::min(p.Ramp + dt / p.Attack, 1.0);
      } else if (gate) {
        p.Ramp -= dt / p.Release;
        v->State = 3;
      } else {
        p.Ramp -= dt / p.Fade;
        v->State = 4;
      }
      break;
    case 3:
      // While the gate stays open, the state remains 3 even after Ramp reaches 0, so a held note
      // gets no second onset until the gate closes.
      if (gate) {
        p.Ramp -= dt / p.Release;
      } else {
        p.Ramp -= dt / p.Fade;
        v->State = p.Ramp > 0 ? 4 : 0;
      }
      break;
    default:
      // A gate that reopens during the fade climbs from the current Ramp over 500 ms, without a
      // jump or a new onset delay. TimeInState is not reset, so Duration still counts from the
      // original onset.
      if (gate) {
        p.Attack = 500;
        p.Ramp = std::min(p.Ramp + dt / 500, 1.0);
        v->State = 2;
      } else {
        p.Ramp -= dt / p.Fade;
        if (p.Ramp <= 0) v->State = 0;
      }
      break;
  }
  if (p.Ramp < 0) p.Ramp = 0;
  if (compute) {
    // The decay is subtracted per step, not per millisecond, until the rate of LongestPeriod is
    // reached. The zero test matters: rows without decay hold 100 ms there, and the max would
    // force them up to that faster rate.
    if (p.RateDecay != 0) p.AngularRate = std::max(p.AngularRate - p.RateDecay, 2000 * kPi / p.LongestPeriod);
    p.Phase += p.AngularRate * dt * 0.001;
    const double f = Mod2Pi(p.Phase);
    // The offset is a percentage of the depth: depth 0.4 with offset -10 swings from -0.44 to 0.36
    // at full ramp.
    pitch = std::sin(f) * p.Depth * p.Ramp + p.Ramp * p.Depth * p.OffsetPercent * 0.01;
    // asin is defined only from -1 to 1, so offsets beyond 100 percent are clamped to avoid NaN.
    const double off = std::asin(std::max(-1.0, std::min(1.0, p.OffsetPercent * 0.01)));
    const double a = g.PhaseType == 0 ? 0 : g.PhaseType == 1 ? kPi : g.PhaseType == 2 ? -(off + kPi / 2) : off + kPi / 2;
    const double gp = Mod2Pi(p.Phase + g.PhaseOffset + a);
    // val runs from 0 to 1. Its eighth power keeps the peaks but flattens the rest, turning 0.5
    // into about 0.004, and ShapeMix blends that form with the plain sine.
    const double val = 0.5 * std::sin(gp) + 0.5;
    const double w = g.ShapeMix * std::pow(val, 8) + (1 - g.ShapeMix) * val;
    gainDb = p.Ramp * 2 * g.Depth * (w - 0.5) + p.Ramp * g.Depth * g.OffsetPercent * 0.01;
  }
  if (v->PitchOut) *v->PitchOut = pitch;
  if (v->GainOut) *v->GainOut = gainDb;
  return 0;
}

// ---- scoop ----

rpl_scoop* rpl_scoopNew() {
  const char* op = "rpl_scoopNew";
  rpl_scoop* s = rpl_AllocRecord<rpl_scoop>();
  if (!s) {
    rpl_ReportError(op, "Error allocating memory for rpl_scoop component structure.");
    return nullptr;
  }
  s->Style = rpl_AllocRecord<rpl_ScoopStyle>();
  if (!s->Style) {
    rpl_ReportError(op, "Error allocating memory for scoop style structure.");
    delete s;
    return nullptr;
  }
  s->Interval = -1.0;
  // Larger than c[8] in every style row, so the first voiced step can start a scoop without a
  // preceding gap.
  s->UnvoicedTime = 100000.0;
  s->TurningTime = 100;
  s->Duration = 100;
  s->Gain = 3.0;
  rpl_scoopInitDefinedParameters(s);
  return s;
}

void rpl_scoopFree(rpl_scoop* s) {
  if (!s) return;
  delete s->Style;
  delete s;
}

int rpl_scoopInitDefinedParameters(rpl_scoop* s) {
  if (!s) return rpl_ReportNullDefaults("rpl_scoopInitDefinedParameters");
  s->Seed = 0;
  return rpl_scoopSetStyle(s, 0);
}

int rpl_scoopSetScoopInterval(rpl_scoop* s, double ms) {
  int bad = ms <= 0 ? rpl_ReportError("rpl_scoopSetScoopInterval", "Scoop interval must be > 0.") : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->Interval = ms;
  return 0;
}

int rpl_ScoopSetSeed(rpl_scoop* s, double seed) {
  int bad = !(seed >= 0 && seed <= 1) ? rpl_ReportError("rpl_ScoopSetSeed", "Seed must be between 0 and 1") : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  s->Seed = seed;
  return 0;
}

// Process reads the shape on each step but the ranges only at an onset, so changing style during a
// scoop switches its curve while keeping the values already drawn.
int rpl_scoopSetStyle(rpl_scoop* s, int32_t index) {
  int bad = (index < 0 || index >= RPL_SCOOP_STYLES) ? rpl_ReportError("rpl_scoopSetStyle", "Invalid style index.") : 0;
  if (!s || bad) return rpl_SetOutcome(s, bad);
  if (!s->Style) return rpl_ReportError("rpl_scoopSetStyle", "Scoop Style pointer was NULL.");
  s->StyleIndex = index;
  *s->Style = rpl_ScoopStyleAt(index);
  return 0;
}

int rpl_scoopSetAmountPointer(rpl_scoop* s, const double* amount) {
  if (s) s->Amount = amount;
  return 0;
}
int rpl_scoopSetVoicedPointer(rpl_scoop* s, const int32_t* voiced) {
  if (s && voiced) s->Voiced = voiced;
  return 0;
}
int rpl_scoopSetOutputPointers(rpl_scoop* s, double* pitch, int32_t* active) {
  if (s) {
    s->PitchOut = pitch;
    s->ActiveOut = active;
  }
  return 0;
}

// Starts a scoop when voicing begins after a long enough gap, then shapes the bend from the voiced
// time. The start falls through to the second block, so the first voiced step already outputs the
// curve at time 0.
int rpl_scoopProcess(rpl_scoop* s) {
  if (s->StepCount == 0) {
    if (s->Interval <= 0) {
      rpl_ReportError("rpl_scoopProcess",
                      "Cannot process scoop because the interval was not initialized via a setup call.");
      return 0;
    }
    rpl_SeedRandom(static_cast<uint32_t>(std::floor(s->Seed * 32767 + 0.5)));
  }
  ++s->StepCount;
  const double dt = s->Interval;
  const double amount = s->Amount ? *s->Amount : 0.0;
  const bool voiced = s->Voiced && *s->Voiced;
  const double* c = s->Style->c;
  double pitch = 0;
  auto phraseEnd = [s] {
    // A voiced run under 50 ms counts as part of the gap: 400 ms of silence plus a 20 ms blip
    // makes 420 ms. Only a longer run resets the gap to 0.
    if (s->VoicedTime >= 50)
      s->UnvoicedTime = 0;
    else
      s->UnvoicedTime += s->VoicedTime;
    s->VoicedTime = 0;
  };
  if (!s->Active) {
    if (!s->PrevVoiced && voiced) {
      s->VoicedTime = 0;
      if (s->UnvoicedTime > c[8]) {
        s->Active = 1;
        s->Depth = Draw(c[1], c[0]);
        const double turning = Draw(c[3], c[2]);
        s->Duration = Draw(c[5], c[4]);
        s->TurningTime = turning * s->Duration;
        s->Gain = Draw(c[7], c[6]);
      }
    } else if (s->PrevVoiced && voiced) {
      s->VoicedTime += dt;
    } else if (!s->PrevVoiced && !voiced) {
      s->UnvoicedTime += dt;
    } else {
      phraseEnd();
    }
  }
  if (s->Active) {
    if (!voiced || s->VoicedTime >= s->Duration) {
      s->Active = 0;
      pitch = 0;
      // The idle branch above was skipped in this step, and in the next one PrevVoiced will be
      // false, so the end of the voiced run has to be recorded here.
      if (s->PrevVoiced && !voiced) phraseEnd();
    } else {
      if (s->PrevVoiced) s->VoicedTime += dt;
      const double t = s->VoicedTime, T = s->TurningTime, D = s->Duration, depth = s->Depth;
      double shape;
      if (s->Style->Shape == 0) {
        // The dip goes from 1 at t = 0 down to -depth at T, then back to 0 at D, and both halves
        // meet at -depth. The second half needs t > T while t < D holds, so D - T is positive
        // there.
        if (t <= T)
          shape = T > 0 ? (1 - std::sin((t / T - 0.5) * kPi)) * (depth + 1) / 2 - depth : -depth;
        else
          shape = (std::sin(((t - T) / (D - T) + 0.5) * kPi) + 1) * (-depth / 2);
      } else {
        // Decays from 1 to about 0.007 at the end of the scoop, passing about 0.08 halfway.
        shape = D > 0 ? std::exp(-5 * t / D) : 0;
      }
      // Amount is read live, unlike in the vibrato. A negative gain starts the bend below the
      // note.
      pitch = s->Gain * amount * shape;
    }
  }
  // Must come after both blocks, which compare it with the current voicing to find the edges.
  s->PrevVoiced = voiced;
  if (s->PitchOut) *s->PitchOut = pitch;
  // With amount 0 the scoop keeps its timing internally but is reported as inactive.
  if (s->ActiveOut) *s->ActiveOut = amount > 0 ? s->Active : 0;
  return 0;
}

}  // namespace vx
