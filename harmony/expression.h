/*
 * Declares three independent records, each with New, Free, setters and Process functions in the
 * same pattern. The caller sets Interval and attaches input and output pointers before the first
 * Process call, then updates the inputs between steps. The records do not own what those pointers
 * refer to; Free releases only the memory that New allocated.
 */
#pragma once
// Expression of a harmony voice, run once per control step: the stability
// detector (has the sung pitch settled?), the vibrato (pitch and level) and
// the scoop (a bend at the start of a phrase).
#include <cstdint>

namespace vx {

constexpr int32_t RPL_VIBRATO_STYLES = 51;
constexpr int32_t RPL_SCOOP_STYLES = 11;

struct rpl_StabilityDetector {
  const double* InputNote;
  const int32_t* Voiced;
  int32_t* Stable;
  double Interval;  // ms, -1 until set
  // Largest smoothed note change per step, not per second, so its effect depends on Interval.
  double DecisionLimit;
  double TimeToStable;
  double LastInput;
  double* Ring;  // 9 note differences
  // Slot of the newest difference in Ring.
  int32_t Position;
  int32_t StableCount;
  int32_t StepCount;
};

rpl_StabilityDetector* rpl_StabilityDetectorNew();
void rpl_StabilityDetectorFree(rpl_StabilityDetector* s);
int rpl_StabilityDetectorInitDefinedParameters(rpl_StabilityDetector* s);
int rpl_StabilityDetectorSetInputNotePointer(rpl_StabilityDetector* s, const double* note);
int rpl_StabilityDetectorSetVoicedPointer(rpl_StabilityDetector* s, const int32_t* voiced);
int rpl_StabilityDetectorSetStablePointer(rpl_StabilityDetector* s, int32_t* stable);
int rpl_StabilityDetectorSetInterval(rpl_StabilityDetector* s, double ms);
int rpl_StabilityDetectorSetDecisionLimit(rpl_StabilityDetector* s, double limit);
int rpl_StabilityDetectorSetTimeToStable(rpl_StabilityDetector* s, double ms);
int rpl_StabilityDetectorProcess(rpl_StabilityDetector* s);

// One vibrato style: 24 values (s23, the gain phase type, is an integer).
struct rpl_VibratoStyle {
  // Most entries are pairs of bounds for one random draw: s[0..1] period, s[2..3] pitch depth,
  // s[8..9] onset delay, s[17..18] gain depth.
  double s[23];
  int64_t GainPhaseType;
};
// Holds the row at 24 eight-byte values with no padding.
static_assert(sizeof(rpl_VibratoStyle) == 24 * 8);
const rpl_VibratoStyle& rpl_VibratoStyleAt(int32_t index);

struct rpl_VibratoParams {
  // Times are in ms, AngularRate in radians per second and OffsetPercent in percent of Depth. Most
  // are redrawn at each onset.
  double Period, AngularRate, Depth, Ramp, Phase, Attack, Release, Fade, OffsetPercent, RateDecay, LongestPeriod,
      Duration, OnsetDelay;
};
struct rpl_VibratoGainParams {
  int32_t Enabled;
  double Depth;
  int32_t PhaseType;
  double PhaseOffset, ShapeMix, OffsetPercent;
};

struct rpl_vibrato {
  const double* Amount;
  const int32_t* Gate;
  double* PitchOut;
  double* GainOut;  // dB
  double Interval;  // ms, -1 until set
  double Seed;
  int32_t StyleIndex;
  // 0 idle, 1 onset delay, 2 rise or hold, 3 release, 4 fade.
  int32_t State;
  double TimeInState;
  rpl_VibratoStyle* Style;
  rpl_VibratoParams* Params;
  rpl_VibratoGainParams* Gain;
  int64_t StepCount;
};

rpl_vibrato* rpl_vibratoNew();
void rpl_vibratoFree(rpl_vibrato* v);
int rpl_vibratoInitDefinedParameters(rpl_vibrato* v);
int rpl_vibratoSetVibratoInterval(rpl_vibrato* v, double ms);
int rpl_VibratoSetSeed(rpl_vibrato* v, double seed);
int rpl_vibratoSetStyle(rpl_vibrato* v, int32_t index);
int rpl_vibratoSetAmountPointer(rpl_vibrato* v, const double* amount);
int rpl_vibratoSetGatePointer(rpl_vibrato* v, const int32_t* gate);
int rpl_vibratoSetOutputPointers(rpl_vibrato* v, double* pitch, double* gainDb);
int rpl_vibratoProcess(rpl_vibrato* v);

struct rpl_ScoopStyle {
  int64_t Shape;  // 0 dip, 1 decay
  // Four pairs of bounds, then the minimum gap in ms.
  double c[9];
};
static_assert(sizeof(rpl_ScoopStyle) == 10 * 8);
const rpl_ScoopStyle& rpl_ScoopStyleAt(int32_t index);

struct rpl_scoop {
  const double* Amount;
  const int32_t* Voiced;
  double* PitchOut;
  int32_t* ActiveOut;
  double Interval;  // ms, -1 until set
  double Seed;
  int32_t StyleIndex;
  rpl_ScoopStyle* Style;
  int32_t Active;
  int32_t PrevVoiced;
  // Lengths in ms of the current voiced run and of the gap before it.
  double VoicedTime, UnvoicedTime;
  // Drawn at the start of a scoop and kept until the next.
  double Depth, TurningTime, Duration, Gain;
  int64_t StepCount;
};

rpl_scoop* rpl_scoopNew();
void rpl_scoopFree(rpl_scoop* s);
int rpl_scoopInitDefinedParameters(rpl_scoop* s);
int rpl_scoopSetScoopInterval(rpl_scoop* s, double ms);
int rpl_ScoopSetSeed(rpl_scoop* s, double seed);
int rpl_scoopSetStyle(rpl_scoop* s, int32_t index);
int rpl_scoopSetAmountPointer(rpl_scoop* s, const double* amount);
int rpl_scoopSetVoicedPointer(rpl_scoop* s, const int32_t* voiced);
int rpl_scoopSetOutputPointers(rpl_scoop* s, double* pitch, int32_t* active);
int rpl_scoopProcess(rpl_scoop* s);

}  // namespace vx
