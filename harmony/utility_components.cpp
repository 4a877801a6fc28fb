/*
 * Provides three building blocks for sample processing: a piecewise linear lookup table, a
 * shift-register noise source followed by a biquad filter, and a stereo mixer that uses such a
 * noise source for its dither. Each is made by its New function, given pointers and parameters
 * through setters, run block by block with Process and released with Free. Inputs, outputs, gains
 * and pans are the caller's memory, kept as bare pointers, so they must stay valid as long as
 * Process is called. Process does not check the component pointer itself.
 */
#include "harmony/utility_components.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

// ---- lookup table ----

rpl_LookupTable* rpl_LookupTableSetNew() {
  rpl_LookupTable* t = rpl_AllocRecord<rpl_LookupTable>();
  if (!t) {
    rpl_ReportError("rpl_LookupTableSetNew", "Error allocating memory for rpl_LookupTable component structure.");
    return nullptr;
  }
  rpl_LookupTableInitDefinedParameters(t);
  return t;
}

// Releases the three arrays the table allocated itself; Input and Output belong to the caller and
// are left alone.
void rpl_LookupTableFree(rpl_LookupTable* t) {
  if (!t) return;
  rpl_FreeArray(t->X);
  rpl_FreeArray(t->Y);
  rpl_FreeArray(t->Slope);
  delete t;
}

int rpl_LookupTableInitDefinedParameters(rpl_LookupTable* t) {
  if (!t) return rpl_ReportNullDefaults("rpl_LookupTableInitDefinedParameters");
  t->EndMode = 0;
  return 0;
}

int rpl_LookupTableSetInputPortPointer(rpl_LookupTable* t, const double* values, int32_t count) {
  // The count is checked before the table pointer, so a bad count is reported even for a null
  // table.
  int bad = count <= 0 ? rpl_ReportError("rpl_LookupTableSetInputPortPointer", "Input vector size must be >0") : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->Input = values;
  t->Count = count;
  return 0;
}

int rpl_LookupTableSetOutputPortPointer(rpl_LookupTable* t, double* values) {
  if (t) t->Output = values;
  return 0;
}

// Copies the points and works out one slope per segment, so Process needs no division. The points
// are checked before the old arrays are freed, so refused points leave the previous table in use.
int rpl_LookupTableSetBreakpoints(rpl_LookupTable* t, const double* x, const double* y, int32_t n) {
  const char* op = "rpl_LookupTableSetBreakpoints";
  int bad = 0;
  if (n < 2 || !x || !y) {
    bad = rpl_ReportError(op, "iNumBreakpoints must be >= 2.");
  } else {
    // Equal neighbours would make the slope below divide by zero. The negated test also refuses
    // NaN.
    for (int32_t j = 0; j + 1 < n && !bad; ++j)
      if (!(x[j + 1] > x[j])) bad = rpl_ReportError(op, "Breakpoint X values must be strictly increasing");
  }
  if (!t || bad) return rpl_SetOutcome(t, bad);
  rpl_FreeArray(t->X);
  rpl_FreeArray(t->Y);
  rpl_FreeArray(t->Slope);
  // Stays 0 until all three arrays are filled. If an allocation fails, Process then sees no points
  // and outputs 0.
  t->NumBreakpoints = 0;
  if (!(t->X = rpl_AllocArray<double>(n))) return rpl_ReportError(op, "Can't allocate memory for BreakpointsX");
  if (!(t->Y = rpl_AllocArray<double>(n))) return rpl_ReportError(op, "Can't allocate memory for BreakpointsY");
  if (!(t->Slope = rpl_AllocArray<double>(n))) return rpl_ReportError(op, "Can't allocate memory for BreakpointsSlope");
  for (int32_t j = 0; j < n; ++j) {
    t->X[j] = x[j];
    t->Y[j] = y[j];
  }
  for (int32_t j = 0; j + 1 < n; ++j) t->Slope[j] = (y[j + 1] - y[j]) / (x[j + 1] - x[j]);
  // The last slope serves inputs beyond the last point. With points (0,0) and (2,4), input 3 gives
  // 6 in mode 0, which extends the line, and 4 in mode 1, which holds the end value.
  t->Slope[n - 1] = t->EndMode == 0 ? t->Slope[n - 2] : 0.0;
  t->NumBreakpoints = n;
  return 0;
}

int rpl_LookupTableSetEndMode(rpl_LookupTable* t, int32_t mode) {
  int bad = (mode != 0 && mode != 1) ? rpl_ReportError("rpl_LookupTableSetEndMode", "End mode must be 0 or 1") : 0;
  if (!t || bad) return rpl_SetOutcome(t, bad);
  t->EndMode = mode;
  // Redoes the stored end slope, so the mode may be set before or after the breakpoints.
  if (t->NumBreakpoints >= 2)
    t->Slope[t->NumBreakpoints - 1] = mode == 0 ? t->Slope[t->NumBreakpoints - 2] : 0.0;
  return 0;
}

int rpl_LookupTableProcess(rpl_LookupTable* t) {
  if (!t->Input || !t->Output) return rpl_ReportError("rpl_LookupTableProcess", "Input or output pointer not set.");
  const int32_t n = t->NumBreakpoints;
  for (int32_t i = 0; i < t->Count; ++i) {
    const double x = t->Input[i];
    if (n <= 1) {
      t->Output[i] = 0.0;
    } else if (x >= t->X[0]) {
      // Searches down from the last point; it stops at 0 at the latest, because x is not below
      // X[0].
      int32_t j = n - 1;
      while (x < t->X[j]) --j;
      t->Output[i] = (x - t->X[j]) * t->Slope[j] + t->Y[j];
    } else {
      // Below the first point no stored end slope is used: mode 0 extends the first segment
      // backwards, mode 1 holds Y[0].
      t->Output[i] = t->EndMode == 0 ? (x - t->X[0]) * t->Slope[0] + t->Y[0] : t->Y[0];
    }
  }
  return 0;
}

// ---- filtered random generator ----

rpl_FilteredRandom* rpl_FilteredRandomNew(int32_t n) {
  const char* op = "rpl_FilteredRandomNew";
  rpl_FilteredRandom* r = rpl_AllocRecord<rpl_FilteredRandom>();
  if (!r) {
    rpl_ReportError(op, "Error allocating memory for rpl_FilteredRandom component structure.");
    return nullptr;
  }
  // A count below 1 becomes 1.
  r->Count = n > 0 ? n : 1;
  r->Raw = rpl_AllocArray<double>(r->Count);
  r->Filter = rpl_BiquadNew();
  if (!r->Raw || !r->Filter) {
    if (!r->Raw) rpl_ReportError(op, "Error allocating memory for rpl_FilteredRandom component structure.");
    rpl_FilteredRandomFree(r);
    return nullptr;
  }
  rpl_BiquadSetLength(r->Filter, r->Count);
  // The filter's input is always Raw; its output is wherever the caller later points it.
  rpl_BiquadSetInputPointer(r->Filter, r->Raw);
  rpl_FilteredRandomInitDefinedParameters(r);
  return r;
}

void rpl_FilteredRandomFree(rpl_FilteredRandom* r) {
  if (!r) return;
  rpl_BiquadFree(r->Filter);
  rpl_FreeArray(r->Raw);
  delete r;
}

int rpl_FilteredRandomInitDefinedParameters(rpl_FilteredRandom* r) {
  if (!r) return rpl_ReportNullDefaults("rpl_FilteredRandomInitDefinedParameters");
  r->Register = 42;
  r->Signed = 0;
  // Counter equal to factor makes the very first sample draw a new value.
  r->DecimationFactor = 1;
  r->DecimationCounter = 1;
  rpl_FilteredRandomSetBits(r, 10);
  // With b0 at 1 and the rest at 0 the filter passes the noise through unchanged.
  return rpl_FilteredRandomSetCoefficients(r, 1.0, 0.0, 0.0, 0.0, 0.0);
}

// The pointer is kept here only for the check in Process; the filter does the writing.
int rpl_FilteredRandomSetOutputPointer(rpl_FilteredRandom* r, double* output) {
  if (!r) return 0;
  r->Output = output;
  return rpl_BiquadSetOutputPointer(r->Filter, output);
}

int rpl_FilteredRandomSetCoefficients(rpl_FilteredRandom* r, double b0, double b1, double b2, double a1, double a2) {
  if (!r) return 0;
  const double b[3] = {b0, b1, b2};
  const double a[2] = {a1, a2};
  return rpl_BiquadSetCoefficients(r->Filter, b, a);
}

int rpl_FilteredRandomSetBits(rpl_FilteredRandom* r, int32_t bits) {
  // The register holds 24 bits; a draw cannot use more.
  int bad = (bits < 1 || bits > 24) ? rpl_ReportError("rpl_FilteredRandomSetBits", "Bits must be 1..24.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->Bits = bits;
  // Ten bits give mask 1023 and scale 1/1023, so draws run from 0 to 1 with both ends included.
  r->Mask = (1u << bits) - 1u;
  r->Scale = 1.0 / r->Mask;
  return 0;
}

// Can only switch the signed range on; going back to 0..1 takes
// rpl_FilteredRandomInitDefinedParameters, which resets the other settings too.
int rpl_FilteredRandomSetSigned(rpl_FilteredRandom* r, int32_t value) {
  int bad = value <= 0 ? rpl_ReportError("rpl_FilteredRandomSetSigned", "bSigned must be > 0.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->Signed = 1;
  return 0;
}

int rpl_FilteredRandomSetDecimationFactor(rpl_FilteredRandom* r, int32_t d) {
  int bad = d <= 0 ? rpl_ReportError("rpl_FilteredRandomSetDecimationFactor", "iDecimationFactor must be > 0.") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  r->DecimationFactor = d;
  r->DecimationCounter = d;
  return 0;
}

int rpl_FilteredRandomSetSeed(rpl_FilteredRandom* r, double seed) {
  int bad = seed < 0.0 ? rpl_ReportError("rpl_FilteredRandomSetSeed", "Seed must be in the range 0..1") : 0;
  if (!r || bad) return rpl_SetOutcome(r, bad);
  // Spreads the seed over the 24-bit register: 0.5 gives 8388606, or 0x7FFFFE. The conversion is
  // signed because seed 0 gives -2, which the mask turns into 0xFFFFFE.
  const int64_t value = static_cast<int64_t>(seed * 16777216.0 - 2.0);
  r->Register = static_cast<uint32_t>(value) & 0xFFFFFFu;
  return 0;
}

// Fills Raw with noise and then filters the whole block into Output. The register and the
// decimation counter carry over between calls, so block borders do not disturb the sequence.
int rpl_FilteredRandomProcess(rpl_FilteredRandom* r) {
  if (!r->Output) return rpl_ReportError("rpl_FilteredRandomProcess", "Output pointer not set.");
  uint32_t reg = r->Register;
  for (int32_t i = 0; i < r->Count; ++i) {
    if (r->DecimationCounter >= r->DecimationFactor) {
      // One shift for each bit used. When a 1 leaves the top, 0x87 is mixed into the low bits:
      // 0x800001 becomes 0x000002 and then 0x000085.
      for (int32_t s = 0; s < r->Bits; ++s) {
        const bool out = (reg & 0x800000u) != 0;
        reg = (reg << 1) & 0xFFFFFFu;
        if (out) reg ^= 0x87u;
      }
      // With a factor of 3 the counter runs 1, 2, 3 over the following increments, so each draw is
      // held for three samples.
      r->DecimationCounter = 0;
    }
    double v = (reg & r->Mask) * r->Scale;
    // Signed output stretches 0..1 to -1..1.
    r->Raw[i] = r->Signed ? 2.0 * v - 1.0 : v;
    ++r->DecimationCounter;
  }
  r->Register = reg;
  rpl_BiquadProcess(r->Filter);
  ++r->CallCount;
  return 0;
}

// ---- stereo mixer ----

rpl_StereoMixer* rpl_StereoMixerNew() {
  rpl_StereoMixer* m = rpl_AllocRecord<rpl_StereoMixer>();
  if (!m) {
    rpl_ReportError("rpl_StereoMixerNew", "Error allocating memory for rpl_StereoMixer component structure.");
    return nullptr;
  }
  // Length 1, so each Process call on the generator yields a single dither value.
  m->Dither = rpl_FilteredRandomNew(1);
  if (!m->Dither) {
    rpl_StereoMixerFree(m);
    return nullptr;
  }
  // The generator writes into the mixer's own record, so that record must stay at its address.
  rpl_FilteredRandomSetOutputPointer(m->Dither, &m->DitherValue);
  rpl_StereoMixerInitDefinedParameters(m);
  return m;
}

void rpl_StereoMixerFree(rpl_StereoMixer* m) {
  if (!m) return;
  rpl_FilteredRandomFree(m->Dither);
  delete m;
}

int rpl_StereoMixerInitDefinedParameters(rpl_StereoMixer* m) {
  if (!m) return rpl_ReportNullDefaults("rpl_StereoMixerInitDefinedParameters");
  m->Clip = 0;
  return rpl_StereoMixerSetDitherBits(m, 16);
}

int rpl_StereoMixerSetAudioInputPointer(rpl_StereoMixer* m, int32_t slot, const double* block, int32_t count) {
  const char* op = "rpl_StereoMixerSetAudioInputPointer";
  int bad = 0;
  if (count <= 0)
    bad = rpl_ReportError(op, "NumSamples out of range");
  else if (slot < 0 || slot >= RPL_STEREOMIXER_MAX_INPUTS)
    bad = rpl_ReportError(op, "Input number out of range");
  if (!m || bad) return rpl_SetOutcome(m, bad);
  m->Inputs[slot] = block;
  // One block length serves all inputs, and the last call sets it; every input block must hold at
  // least that many samples.
  m->NumSamples = count;
  // Grows to the highest slot used and does not shrink: setting only slot 3 gives 4, and Process
  // skips empty slots.
  if (slot + 1 > m->NumInputs) m->NumInputs = slot + 1;
  return 0;
}

int rpl_StereoMixerSetGainInputPointer(rpl_StereoMixer* m, int32_t slot, const double* gain) {
  int bad = (slot < 0 || slot >= RPL_STEREOMIXER_MAX_INPUTS)
                ? rpl_ReportError("rpl_StereoMixerSetGainInputPointer", "Input number out of range")
                : 0;
  if (!m || bad) return rpl_SetOutcome(m, bad);
  // Only the address is kept. The value is read at the start of each block, so the caller can
  // change it between blocks without calling this again.
  m->Gains[slot] = gain;
  return 0;
}

int rpl_StereoMixerSetPanInputPointer(rpl_StereoMixer* m, int32_t slot, const double* pan) {
  int bad = (slot < 0 || slot >= RPL_STEREOMIXER_MAX_INPUTS)
                ? rpl_ReportError("rpl_StereoMixerSetPanInputPointer", "Input number out of range")
                : 0;
  if (!m || bad) return rpl_SetOutcome(m, bad);
  m->Pans[slot] = pan;
  return 0;
}

int rpl_StereoMixerSetOutputPointers(rpl_StereoMixer* m, double* left, double* right) {
  if (m) {
    m->Left = left;
    m->Right = right;
  }
  return 0;
}

int rpl_StereoMixerSetClip(rpl_StereoMixer* m, int32_t clip) {
  if (m) m->Clip = clip;
  return 0;
}

int rpl_StereoMixerSetDitherBits(rpl_StereoMixer* m, int32_t bits) {
  if (!m) return 0;
  m->DitherBits = bits;
  // The size of one step at that word length: 16 bits give 2^-15, about 0.00003. Fewer than 2 bits
  // switch dither off.
  m->DitherAmplitude = bits < 2 ? 0.0 : std::ldexp(1.0, 1 - bits);
  return 0;
}

int rpl_StereoMixerSetSpare(rpl_StereoMixer* m, int32_t value) {
  if (m) m->Spare = value;
  return 0;
}

int rpl_StereoMixerProcess(rpl_StereoMixer* m) {
  if (!m->Left || !m->Right) return rpl_ReportError("rpl_StereoMixerProcess", "Output pointers not set.");
  // An input without a gain or pan cell plays at unity gain in the centre.
  for (int32_t k = 0; k < m->NumInputs; ++k) {
    // Weights are worked out once per block, so a gain or pan change takes effect at the next
    // block, not within one.
    const double gain = m->Gains[k] ? *m->Gains[k] : 1.0;
    double p = m->Pans[k] ? *m->Pans[k] : 0.5;
    // Keeps both square roots below from getting a negative argument.
    p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
    // Equal-power panning: the squares of the two weights add up to the gain squared. Pan 0 is
    // fully left, and 0.5 gives each side 0.7071 of the gain.
    m->LeftWeight[k] = std::sqrt(1.0 - p) * gain;
    m->RightWeight[k] = std::sqrt(p) * gain;
  }
  for (int32_t j = 0; j < m->NumSamples; ++j) {
    double left = 0.0, right = 0.0;
    for (int32_t k = 0; k < m->NumInputs; ++k) {
      if (!m->Inputs[k]) continue;
      const double x = m->Inputs[k][j];
      left += x * m->LeftWeight[k];
      right += x * m->RightWeight[k];
    }
    // Run once per side, so left and right get successive noise values instead of the same one.
    rpl_FilteredRandomProcess(m->Dither);
    left += m->DitherValue * m->DitherAmplitude;
    rpl_FilteredRandomProcess(m->Dither);
    right += m->DitherValue * m->DitherAmplitude;
    // Limits after the dither is added, so dither cannot push a sample past the range. The upper
    // bound stays just under 1.0. With Clip at 0, louder sums pass through unchanged.
    if (m->Clip) {
      left = left < -1.0 ? -1.0 : (left > 0.9999999 ? 0.9999999 : left);
      right = right < -1.0 ? -1.0 : (right > 0.9999999 ? 0.9999999 : right);
    }
    m->Left[j] = left;
    m->Right[j] = right;
  }
  ++m->BlockCount;
  return 0;
}

}  // namespace vx
