/*
 * Shifts pitch by replaying short windowed grains from a ring of recent input, with two faders
 * taking turns so that one grain fades in while the other fades out. For each block the shifter
 * writes the input to the ring, lets the control fill a delay and a window phase per sample for
 * each fader, reads the ring at those delays and sums the weighted results. The control starts
 * grains one output period apart, at marks found by stepping through the input period by period.
 * Its positions are delays counted back from the end of the newest block, so they grow with every
 * block.
 */
#include "harmony/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "harmony/component_base.h"

namespace vx {

struct rpl_ShifterCheck {
  double value;
  int flag;  // 0: acceptable
};

// The rules that differ between normal running and holding, when a grain can use only what is
// already in the ring. Catchup takes rate and block length, Check takes delay, time, span, rate,
// catch-up and block length, Placement takes time, span and rate, and Span takes the period and
// the grain period.
struct rpl_ShifterCallbacks {
  double (*Catchup)(double a, double b);
  rpl_ShifterCheck (*Check)(double a, double b, double c, double d, double e, double f);
  double (*Placement)(double a, double b, double c);
  double (*Span)(double a, double b);
  bool RereadAux;
};

namespace {

constexpr double kTiny = 2.2e-16;

// Inverse of the samples a reader gains on the input per block. At a rate of 1 it gains none, so a
// large constant avoids the division by zero.
double NormalCatchup(double a, double b) { return std::fabs(a - 1) <= kTiny ? 1000000.0 : 1.0 / ((a - 1) * b); }
double HoldCatchup(double, double) { return 0.0; }

rpl_ShifterCheck NormalCheck(double a, double b, double c, double d, double e, double f) {
  // The part of the span that is read before the block ends. If it exceeds the delay, the grain
  // would run past the newest sample and is refused.
  const double g = std::min(b * d, c);
  if (a - g < 0) return {a, 1};
  if (d > 1) {
    // A reader faster than the input uses up its lead, and each block it lasts adds f samples.
    // With delay 300, time 10, span 400, rate 1.5 and blocks of 64, g is 15, the lead of 285 lasts
    // 9 blocks, and v = 300 + 576 = 876 covers the span.
    const double v = g + (a - g) + f * std::ceil(e * (a - g));
    return {v, c > v ? 1 : 0};
  }
  return {c, 0};
}
// While holding, no new input is counted on, so the delay itself must cover the whole span.
rpl_ShifterCheck HoldCheck(double a, double, double c, double, double, double) { return {a, a < c ? 1 : 0}; }
rpl_ShifterCheck HoldCheckType2(double, double, double c, double, double, double) { return {c, 0}; }

// Smallest delay at which the grain does not outrun the input. With time 10, span 200 and rate 2,
// the grain lasts 100 samples and gains 100, so it starts at 110; the full span is the upper
// limit.
double NormalPlacement(double a, double b, double c) { return c <= 1 ? c * a : std::min(b, (c - 1) * b / c + a); }
double HoldPlacement(double, double b, double) { return b; }
double HoldPlacementType2(double, double, double) { return 0.0; }

// A grain reads two grain periods, matching a window phase that runs from 0 to 2.
double Span(double, double b) { return 2 * b; }

const rpl_ShifterCallbacks kNormal = {NormalCatchup, NormalCheck, NormalPlacement, Span, false};
const rpl_ShifterCallbacks kHold = {HoldCatchup, HoldCheck, HoldPlacement, Span, true};
const rpl_ShifterCallbacks kHoldType2 = {HoldCatchup, HoldCheckType2, HoldPlacementType2, Span, true};

// History entries counted back from the newest block; older than the history: voiced, default period.
bool UnvoicedAt(const rpl_HybridShifterControl* c, int64_t back) {
  if (back < 0 || back >= c->HistoryLength) return false;
  // The length is a power of two, so the mask wraps negative indices as well: with length 8,
  // newest block 2 and back 5, -3 becomes entry 5.
  return c->UnvoicedHistory[(c->NewestBlock - back) & c->HistoryMask] != 0;
}

// Analysis period, inverse ratio and grain rate of the block `back` blocks old (ControlDataRead).
void ReadBlock(const rpl_HybridShifterControl* c, int64_t back, double& period, double& w, double& r) {
  if (back < 0 || back >= c->HistoryLength || UnvoicedAt(c, back)) {
    period = c->DefaultPeriod;
    w = r = 1.0;
    return;
  }
  const int64_t i = (c->NewestBlock - back) & c->HistoryMask;
  period = c->PeriodHistory[i];
  const double ratio = c->AuxHistory[2 * i];
  const double coupling = c->AuxHistory[2 * i + 1];
  w = ratio > 0 ? 1.0 / ratio : 1.0;
  const double formant = c->FormantFactor && *c->FormantFactor > 0 ? *c->FormantFactor : 1.0;
  // The second auxiliary value sets how far the grain rate follows the pitch ratio. For a ratio of
  // 0.5, w is 2; a coupling of 0 keeps the rate at 1 and a coupling of 1 makes it 2, before the
  // formant factor divides it.
  r = std::pow(w, coupling) / formant;
}

// Fills delays and phases from where the fader last stopped up to upTo, so the calls within one
// block join without gaps or overlaps.
void RunFader(rpl_HybridShifterControl* c, int f, int32_t upTo) {
  rpl_ShifterFader& d = c->Faders[f];
  double* delays = c->FaderDelays[f];
  double* phases = c->FaderPhases[f];
  for (int32_t k = d.Stopped; k < upTo; ++k) {
    if (d.Active) {
      delays[k] = d.Delay + d.BaseOffset;
      phases[k] = d.Phase;
      d.Delay -= d.Rate;
      d.Phase += d.PhaseInc;
      // The window ends at phase 2. The small margin keeps rounding from stretching the grain by
      // one more sample.
      if (d.Phase + 2e-12 >= 2.0) d.Active = 0;
    } else {
      delays[k] = d.BaseOffset;
      // Phase 0 picks the zero end of the window, so an idle fader adds silence whatever its
      // reader fetches.
      phases[k] = 0.0;
    }
  }
  if (upTo > d.Stopped) d.Stopped = upTo;
}

// Sets the mark and all the values derived from it together, so that a grain never mixes data from
// two marks.
void TakeMark(rpl_HybridShifterControl* c, double position, double p, double r, double w, double x, double g,
              double o, int32_t unvoiced) {
  c->MarkPosition = position;
  c->MarkPeriod = p;
  c->MarkRate = r;
  c->MarkRateExp = w;
  c->MarkCatchup = x;
  c->GrainPeriod = g;
  c->OutputPeriod = o;
  c->MarkUnvoiced = unvoiced;
}

// Moves the mark to the pitch period nearest to delay T, stepping in whole periods from the old
// mark so that successive grains stay in phase with the input.
void MarkSearch(rpl_HybridShifterControl* c, double T, bool triggerUnvoiced) {
  const rpl_ShifterCallbacks& cb = *c->Callbacks;
  const double bl = c->BlockLength;
  const double B = c->BaseDelay, dmin = c->LowestDelay;
  const double frac = c->Time - std::floor(c->Time);
  if (triggerUnvoiced) {
    // Unvoiced input has no period to align with, so the grain is placed freely, at the default
    // period and unit rate.
    const double p = c->DefaultPeriod;
    const double x = cb.Catchup(1.0, bl);
    TakeMark(c, std::max(cb.Placement(c->Time, 2 * p, 1.0) - B, T), p, 1.0, 1.0, x, p, p, 1);
    return;
  }
  // Kept from before the walk, because each accepted step overwrites the flag.
  const bool wasUnvoiced = c->MarkUnvoiced != 0;
  const double step = T > c->MarkPosition ? 1.0 : -1.0;
  // Each accepted step moves the mark one period nearer T; the count bounds the walk over the ring.
  for (int guard = 0; guard < 100000; ++guard) {
    double C = c->MarkPosition + step * c->MarkPeriod;
    // Stops once another step would leave the allowed delays or no longer bring the mark closer to
    // T.
    if (C < dmin || std::fabs(T - C) >= std::fabs(T - c->MarkPosition)) break;
    const int64_t F = static_cast<int64_t>(std::floor(C / bl));
    double p, w, r;
    ReadBlock(c, F, p, w, r);
    const int32_t unvoiced = UnvoicedAt(c, F) ? 1 : 0;
    // At unit rate and ratio the mark gets the same fraction as Time. With a fraction of 0.25,
    // 130.6 becomes 130.25, and Trigger then subtracts 0.25, so the grain reads at the whole delay
    // 130.
    if (std::fabs(r - 1) < kTiny && std::fabs(w - 1) < kTiny) C = std::max(std::floor(C - frac + 0.5), dmin) + frac;
    const double o = p / w;
    // The grain period is at most o * r, so a grain lasts at most two output periods and two
    // faders are enough. With p = 200, w = 2 and r = 1, grains start every 100 samples and last
    // 200.
    const double g = std::min(p, o * r);
    const double x = cb.Catchup(r, bl);
    const double span = cb.Span(p, g);
    if (cb.Check(C + B, c->Time, span, r, x, bl).flag == 0) {
      TakeMark(c, C, p, r, w, x, g, o, unvoiced);
      continue;
    }
    // A step that lacks input ends the walk. After an unvoiced mark there is no phase to keep and
    // the grain may go anywhere that fits; after a voiced one only the place one period older is
    // tried, and if that fails too, the last accepted mark stays.
    if (wasUnvoiced) {
      TakeMark(c, std::max(cb.Placement(c->Time, span, r) - B, 0.0), p, r, w, x, g, o, unvoiced);
    } else if (cb.Check(C + p + B, c->Time, span, r, x, bl).flag == 0) {
      TakeMark(c, C + p, p, r, w, x, g, o, unvoiced);
    }
    break;
  }
}

// Refits the rest of the older grain when a new one starts, so that it fades out within one output
// period and frees its fader for the next trigger.
void Retime(rpl_HybridShifterControl* c, rpl_ShifterFader& o) {
  const rpl_ShifterCallbacks& cb = *c->Callbacks;
  const double bl = c->BlockLength;
  const double xp = c->Time - std::floor(c->Time);
  // The stored phase belongs to the first sample after the trigger. Going back by the fraction xp
  // gives the phase at the trigger itself, and q is what remains up to 2.
  const double q = 2.0 - (o.Phase - xp * o.PhaseInc);
  if (q <= 1e-9) return;
  double g = c->GrainPeriod * q;
  const double a = o.Delay + c->BaseDelay + xp * o.Rate;
  const rpl_ShifterCheck first = cb.Check(a, c->Time, g, c->MarkRate, c->MarkCatchup, bl);
  double rp = c->MarkRate;
  // If the new grain's rate would run out of input, the grain keeps its own rate; if that fails as
  // well, the rest is cut to the length the check reports.
  if (first.flag != 0) {
    rp = o.Rate;
    const rpl_ShifterCheck own = cb.Check(a, c->Time, g, o.Rate, cb.Catchup(o.Rate, bl), bl);
    if (own.flag != 0) g = own.value;
  }
  // Limits the rest to one output period. With a grain period of 100, q = 1, rate 1 and an output
  // period of 80, g falls from 100 to 80 and the phase then advances by 1/80 per sample.
  g = std::min(c->OutputPeriod * rp, g);
  if (g <= 0) return;
  const double gp = g / q;
  // Delay and phase are moved forward again by xp, now at the new rate, so the reading position at
  // the trigger does not jump.
  o.Delay += (o.Rate - rp) * xp;
  o.Phase += -xp * o.PhaseInc + rp * xp / gp;
  o.PhaseInc = rp / gp;
  o.Rate = rp;
}

void Trigger(rpl_HybridShifterControl* c) {
  const double bl = c->BlockLength;
  const double T = c->CurrentRandomDelay + c->Time;
  MarkSearch(c, T, UnvoicedAt(c, static_cast<int64_t>(std::floor(T / bl))));
  // The mark is older than the ring allows, so no grain starts; the caller still moves on by one
  // output period.
  if (c->MarkPosition > c->Limit) return;
  int f = !c->Faders[0].Active ? 0 : (!c->Faders[1].Active ? 1 : -1);
  // Both still running (rounding at a window's end): the older grain gives way.
  if (f < 0) f = c->Faders[0].Phase >= c->Faders[1].Phase ? 0 : 1;
  rpl_ShifterFader& d = c->Faders[f];
  // The trigger falls between two samples, so the grain begins already advanced by that fraction.
  const double x = (c->Time - std::floor(c->Time)) * c->MarkRate;
  d.Delay = c->MarkPosition - x;
  d.Phase = x / c->GrainPeriod;
  d.PhaseInc = c->MarkRate / c->GrainPeriod;
  d.Rate = c->MarkRate;
  d.Active = 1;
  d.MarkUnvoiced = c->MarkUnvoiced;
  d.MarkPeriod = c->MarkPeriod;
  d.MarkRateExp = c->MarkRateExp;
  rpl_ShifterFader& other = c->Faders[1 - f];
  // Must follow the search, because the old grain is refitted to the new mark's rate and periods.
  if (other.Active) Retime(c, other);
}

void FreeHistories(rpl_HybridShifterControl* c) {
  rpl_FreeArray(c->PeriodHistory);
  rpl_FreeArray(c->UnvoicedHistory);
  rpl_FreeArray(c->AuxHistory);
}

}  // namespace

rpl_HybridShifterControl* rpl_HybridShifterControlNew() {
  rpl_HybridShifterControl* c = rpl_AllocRecord<rpl_HybridShifterControl>();
  if (!c)
    rpl_ReportError("rpl_HybridShifterControlNew",
                    "Error allocating memory for rpl_HybridShifterControl component structure.");
  else
    c->Callbacks = &kNormal;
  return c;
}

void rpl_HybridShifterControlFree(rpl_HybridShifterControl* c) {
  if (!c) return;
  FreeHistories(c);
  delete c;
}

// Builds the per-block histories and resets all running state, so grains in progress are dropped.
// The auxiliary width must be 2 because the history stores pairs.
int rpl_HybridShifterControlSetSizeParameters(rpl_HybridShifterControl* c, int32_t blockLength, int32_t ringLength,
                                              int32_t auxWidth, int32_t halfWidth, double defaultPeriod,
                                              double latencySamples, int32_t shifterType) {
  const char* op = "rpl_HybridShifterControlSetSizeParameters";
  if (!c) return 0;
  if (blockLength <= 0 || ringLength <= blockLength || auxWidth != 2 || halfWidth < 0 || defaultPeriod < 1 ||
      latencySamples < 0 || latencySamples >= ringLength || shifterType < 0 || shifterType > 2)
    return rpl_ReportError(op, "Error allocating buffers");
  FreeHistories(c);
  // Blocks needed to cover the ring, rounded up to a power of two for the mask. A ring of 22819
  // with blocks of 128 needs 179 entries and gets 256.
  const int32_t blocks = (ringLength + blockLength - 1) / blockLength;
  int32_t n = 1;
  while (n < blocks) n <<= 1;
  c->PeriodHistory = rpl_AllocArray<double>(n);
  if (!c->PeriodHistory) return rpl_ReportError("CreateCircBuffData", "Error allocating Pitch buffer");
  c->UnvoicedHistory = rpl_AllocArray<int32_t>(n);
  if (!c->UnvoicedHistory) return rpl_ReportError("CreateCircBuffData", "Error allocating Unvoiced buffer");
  c->AuxHistory = rpl_AllocArray<double>(2 * static_cast<int64_t>(n));
  if (!c->AuxHistory) return rpl_ReportError("CreateCircBuffData", "Error allocating Auxiliary buffer");
  for (int32_t i = 0; i < n; ++i) {
    c->PeriodHistory[i] = defaultPeriod;
    c->AuxHistory[2 * i] = 1.0;
  }
  c->HistoryLength = n;
  c->HistoryMask = n - 1;
  c->BlockLength = blockLength;
  c->RingLength = ringLength;
  c->AuxWidth = auxWidth;
  c->HalfWidth = halfWidth;
  c->DefaultPeriod = defaultPeriod;
  c->LatencySamples = latencySamples;
  c->ShifterType = shifterType;
  c->NewestBlock = 0;
  c->Time = 0;
  // With the defaults of rpl_PitchShifterNew this is 768 - 1 = 767 samples.
  c->BaseDelay = latencySamples - std::floor(halfWidth / 2.0);
  c->LowestDelay = 0;
  c->LargestDelay = c->Limit = ringLength;
  // The first mark counts as unvoiced, so the first voiced search is not tied to an earlier phase.
  TakeMark(c, 0.0, defaultPeriod, 1.0, 1.0, 1000000.0, defaultPeriod, defaultPeriod, 1);
  for (rpl_ShifterFader& f : c->Faders) {
    f = rpl_ShifterFader{};
    f.BaseOffset = latencySamples;
    f.Spare = 100.0;
  }
  c->State = shifterType == 0 ? rpl_Shifter_Normal : rpl_Shifter_Hold;
  c->Callbacks = shifterType == 0 ? &kNormal : (shifterType == 1 ? &kHold : &kHoldType2);
  return 0;
}

// Works out one block of delays and phases for both faders. It cannot run before the histories and
// the four fader buffers are in place.
int rpl_HybridShifterControlProcess(rpl_HybridShifterControl* c) {
  if (!c->PeriodHistory || !c->FaderDelays[0] || !c->FaderDelays[1] || !c->FaderPhases[0] || !c->FaderPhases[1])
    return rpl_ReportError("rpl_HybridShifterControlProcess", "Error running Fader0");
  const int32_t bl = c->BlockLength;
  const int32_t length = c->InputLength ? *c->InputLength : bl;
  // Blocks are always full here; a short block only switches the state.
  // The state carries its callback set with it.
  if (length < bl && c->State == rpl_Shifter_Normal) {
    c->State = rpl_Shifter_Hold;
    c->Callbacks = &kHold;
  } else if (length > bl && c->State == rpl_Shifter_Hold) {
    c->State = rpl_Shifter_Normal;
    c->Callbacks = &kNormal;
    c->Limit = c->LargestDelay;
  }
  c->Time += bl;
  c->CurrentRandomDelay = c->RandomDelay ? *c->RandomDelay : 0.0;
  // The end of the newest block is the zero point and has just moved, so everything kept as a
  // delay grows by a block.
  c->MarkPosition += bl;
  c->Limit = std::min(c->Limit + bl, c->LargestDelay);
  for (rpl_ShifterFader& f : c->Faders) {
    f.Delay += bl;
    f.EndDelay += bl;
    f.Stopped = 0;
  }
  ++c->NewestBlock;
  const int64_t i = c->NewestBlock & c->HistoryMask;
  double period = c->Period ? *c->Period : c->DefaultPeriod;
  // A period outside the ring's reach cannot be followed; it falls back to the default.
  if (!(period >= 1.0 && period < c->RingLength / 4.0)) period = c->DefaultPeriod;
  c->PeriodHistory[i] = period;
  // The same limit as in the pitch chain: levels 0 and 1 are unvoiced, and so is a missing
  // pointer.
  c->UnvoicedHistory[i] = (c->Voicing ? *c->Voicing : 0) < 2 ? 1 : 0;
  c->AuxHistory[2 * i] = c->Aux ? c->Aux[0] : 1.0;
  c->AuxHistory[2 * i + 1] = c->Aux ? c->Aux[1] : 0.0;
  // Alternates between running the faders up to the next trigger and starting a grain there. Each
  // pass takes at least 1 off Time, so the loop ends.
  for (int guard = 0; guard < 4 * bl + 8; ++guard) {
    int32_t upTo = bl;
    // Time is the distance from the trigger to the end of the block. With blocks of 64 and Time
    // 40.25 the new grain starts at sample 24; an output period of 30 leaves 10.25, so the next
    // one starts at sample 54.
    if (c->Time > 0) upTo = bl - static_cast<int32_t>(std::floor(c->Time));
    upTo = std::clamp(upTo, 0, bl);
    RunFader(c, 0, upTo);
    RunFader(c, 1, upTo);
    if (c->Time <= 0) break;
    Trigger(c);
    c->Time -= std::max(c->OutputPeriod, 1.0);
  }
  // Does nothing when the loop has already reached the end of the block.
  RunFader(c, 0, bl);
  RunFader(c, 1, bl);
  for (double* spare : c->SpareBlocks)
    if (spare)
      for (int32_t k = 0; k < bl; ++k) spare[k] = 0.0;
  return 0;
}

// ---- shifter ----

rpl_PitchShifter* rpl_PitchShifterNew(int32_t blockLength) {
  rpl_PitchShifter* s = rpl_AllocRecord<rpl_PitchShifter>();
  if (!s) return nullptr;
  s->Writer = rpl_CB_WriteNew();
  s->Readers[0] = rpl_CB_ReadNew();
  s->Readers[1] = rpl_CB_ReadNew();
  s->Control = rpl_HybridShifterControlNew();
  // The parameter call comes last because it writes into the writer, readers and control. It
  // returns nonzero on failure, and everything is then released.
  if (!s->Writer || !s->Readers[0] || !s->Readers[1] || !s->Control ||
      rpl_PitchShifterSetParameters(s, blockLength, 22819, 2, 3, 64, 17.414966, 0, 1, 1024, 44100.0)) {
    rpl_PitchShifterFree(s);
    return nullptr;
  }
  return s;
}

namespace {
void FreeBuffers(rpl_PitchShifter* s) {
  rpl_FreeArray(s->Ring);
  rpl_FreeArray(s->Window);
  for (int f = 0; f < 2; ++f) {
    rpl_FreeArray(s->Delays[f]);
    rpl_FreeArray(s->Phases[f]);
    rpl_FreeArray(s->Grains[f]);
  }
  for (double*& b : s->Spare) rpl_FreeArray(b);
}
}  // namespace

void rpl_PitchShifterFree(rpl_PitchShifter* s) {
  if (!s) return;
  rpl_CB_WriteFree(s->Writer);
  rpl_CB_ReadFree(s->Readers[0]);
  rpl_CB_ReadFree(s->Readers[1]);
  rpl_HybridShifterControlFree(s->Control);
  FreeBuffers(s);
  delete s;
}

int rpl_PitchShifterSetParameters(rpl_PitchShifter* s, int32_t blockLength, int32_t ringLength, int32_t auxWidth,
                                  int32_t halfWidth, double defaultPeriod, double latencyMs, int32_t shifterType,
                                  int32_t readerMode, int32_t windowLength, double sampleRate) {
  if (!s) return 1;
  // Checked before anything is freed, so values refused here leave the present buffers in use.
  if (blockLength <= 0 || ringLength <= blockLength || windowLength < 2 || sampleRate <= 0 || latencyMs < 0 ||
      (readerMode != 0 && readerMode != 1))
    return 1;
  FreeBuffers(s);
  s->Ring = rpl_AllocArray<double>(ringLength);
  // One extra point lets the interpolation read entry i + 1 and closes the window at zero.
  s->Window = rpl_AllocArray<double>(windowLength + 1);
  bool ok = s->Ring && s->Window;
  for (int f = 0; f < 2 && ok; ++f) {
    s->Delays[f] = rpl_AllocArray<double>(blockLength);
    s->Phases[f] = rpl_AllocArray<double>(blockLength);
    s->Grains[f] = rpl_AllocArray<double>(blockLength);
    ok = s->Delays[f] && s->Phases[f] && s->Grains[f];
  }
  for (double*& b : s->Spare) ok = ok && (b = rpl_AllocArray<double>(blockLength)) != nullptr;
  if (!ok) {
    FreeBuffers(s);
    return 1;
  }
  // Raised cosine whose halves add up to 1: at phases 0.5 and 1.5 both weights are 0.5, so two
  // grains one phase unit apart keep the level even.
  for (int32_t i = 0; i <= windowLength; ++i)
    s->Window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / windowLength);
  s->BlockLength = blockLength;
  s->RingLength = ringLength;
  s->AuxWidth = auxWidth;
  s->HalfWidth = halfWidth;
  s->DefaultPeriod = defaultPeriod;
  s->LatencyMs = latencyMs;
  s->ShifterType = shifterType;
  s->ReaderMode = readerMode;
  s->WindowLength = windowLength;
  s->SampleRate = sampleRate;
  s->OwnLength = blockLength;
  // A length pointer the caller has already set survives a change of parameters.
  if (!s->InputLengthPtr) s->InputLengthPtr = &s->OwnLength;
  // Rounded to whole samples: 17.414966 ms at 44100 Hz gives 768.
  const double latency = std::floor(latencyMs * 0.001 * sampleRate + 0.5);
  // The buffers are new, so the writer, both readers and the control must all be pointed at them
  // again.
  int r = rpl_CB_WriteSetRing(s->Writer, s->Ring, ringLength);
  r |= rpl_CB_WriteSetWriteIndexPointer(s->Writer, &s->WriteIndex);
  r |= rpl_CB_WriteSetFrameLengthPointer(s->Writer, const_cast<int32_t*>(s->InputLengthPtr));
  for (int f = 0; f < 2; ++f) {
    r |= rpl_CB_ReadSetRing(s->Readers[f], s->Ring, ringLength);
    r |= rpl_CB_ReadSetWriteIndexPointer(s->Readers[f], &s->WriteIndex);
    r |= rpl_CB_ReadSetDelaysPointer(s->Readers[f], s->Delays[f]);
    r |= rpl_CB_ReadSetOutputPointer(s->Readers[f], s->Grains[f]);
    r |= rpl_CB_ReadSetNumDelays(s->Readers[f], blockLength);
    r |= rpl_CB_ReadSetMode(s->Readers[f], readerMode);
    s->Control->FaderDelays[f] = s->Delays[f];
    s->Control->FaderPhases[f] = s->Phases[f];
  }
  for (int k = 0; k < 4; ++k) s->Control->SpareBlocks[k] = s->Spare[k];
  r |= rpl_HybridShifterControlSetSizeParameters(s->Control, blockLength, ringLength, auxWidth, halfWidth,
                                                 defaultPeriod, latency, shifterType);
  s->Control->Period = &s->PeriodSamples;
  s->Control->InputLength = s->InputLengthPtr;
  return r ? 1 : 0;
}

// The length pointer is held by the shifter, the writer and the control, and all three must agree.
// Without one, the shifter's own block length is used.
int rpl_PitchShifterSetInputPointer(rpl_PitchShifter* s, const double* input, const int32_t* length) {
  if (!s) return 0;
  s->Input = input;
  s->InputLengthPtr = length ? length : &s->OwnLength;
  rpl_CB_WriteSetInputPointer(s->Writer, input);
  rpl_CB_WriteSetFrameLengthPointer(s->Writer, const_cast<int32_t*>(s->InputLengthPtr));
  s->Control->InputLength = s->InputLengthPtr;
  return 0;
}
int rpl_PitchShifterSetPitchPointer(rpl_PitchShifter* s, const double* periodMs) {
  if (s) s->PeriodMs = periodMs;
  return 0;
}
int rpl_PitchShifterSetVoicingPointer(rpl_PitchShifter* s, const int32_t* voicing) {
  if (s) s->Voicing = s->Control->Voicing = voicing;
  return 0;
}
int rpl_PitchShifterSetDelayPointer(rpl_PitchShifter* s, const double* delay) {
  if (s) s->RandomDelay = s->Control->RandomDelay = delay;
  return 0;
}
int rpl_PitchShifterSetAuxPointer(rpl_PitchShifter* s, const double* aux) {
  if (s) s->Aux = s->Control->Aux = aux;
  return 0;
}
int rpl_PitchShifterSetFormantPointer(rpl_PitchShifter* s, const double* factor) {
  if (s) s->FormantFactor = s->Control->FormantFactor = factor;
  return 0;
}
int rpl_PitchShifterSetOutputPointer(rpl_PitchShifter* s, double* output) {
  if (s) s->Output = output;
  return 0;
}

// Maps a phase of 0 to 2 onto the table and interpolates linearly between neighbouring points.
double rpl_PitchShifterWindow(const rpl_PitchShifter* s, double phase) {
  double pos = phase * 0.5 * s->WindowLength;
  if (!(pos > 0)) return s->Window[0];
  // Stops at the last point, because the interpolation would otherwise read beyond the table.
  if (pos >= s->WindowLength) return s->Window[s->WindowLength];
  const int32_t i = static_cast<int32_t>(pos);
  const double a = pos - i;
  return (1 - a) * s->Window[i] + a * s->Window[i + 1];
}

// The order is fixed: the input must be in the ring before it is read, and the control must fill
// the delays before the readers use them. The first error ends the block.
int rpl_PitchShifterProcess(rpl_PitchShifter* s) {
  if (!s->Input || !s->Output) return rpl_ReportError("rpl_PitchShifterProcess", "Input or output pointer not set.");
  if (int e = rpl_CB_WriteProcess(s->Writer)) return e;
  // The control reads this field through its pointer. 10 ms at 44100 Hz is 441 samples; a missing
  // period gives 0, which the control replaces with its default.
  s->PeriodSamples = (s->PeriodMs ? *s->PeriodMs : 0.0) * 0.001 * s->SampleRate;
  if (int e = rpl_HybridShifterControlProcess(s->Control)) return e;
  if (int e = rpl_CB_ReadProcess(s->Readers[0])) return e;
  if (int e = rpl_CB_ReadProcess(s->Readers[1])) return e;
  for (int32_t k = 0; k < s->BlockLength; ++k)
    s->Output[k] = rpl_PitchShifterWindow(s, s->Phases[0][k]) * s->Grains[0][k] +
                   rpl_PitchShifterWindow(s, s->Phases[1][k]) * s->Grains[1][k];
  return 0;
}

}  // namespace vx
