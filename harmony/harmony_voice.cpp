/*
 * Produces one harmony voice by running the input block through a pitch shifter, with vibrato,
 * scoop, detune, timing and gain controls around it. The components are wired together by pointers
 * to fields of the voice record: one writes a field, the next reads it. Control values are
 * recomputed once every PitchInterval blocks, and ratio, lookup value and gain are ramped over the
 * blocks in between. Input and output must be bound before processing; changes to block length,
 * sample rate or interval also refresh the control period in PitchFx.
 */
#include "harmony/harmony_voice.h"

#include <algorithm>
#include <cmath>

#include "harmony/component_base.h"

namespace vx {

namespace {

// The style number and amount for vibrato and for scoop; the index in the table below is the voice
// style chosen by the caller.
struct VoiceStyle {
  int32_t vibrato, scoop;
  double vibratoAmount, scoopAmount;
};
const VoiceStyle kVoiceStyles[RPL_VOICE_STYLES] = {
    {0, 0, 0, 0},      {50, 8, 0.25, 0.4}, {45, 0, 0.5, 0},  {39, 0, 1.0, 0},  {44, 0, 0.7, 0},    {36, 0, 1.0, 0},
    {24, 0, 0.5, 0},   {41, 0, 0.5, 0},    {37, 0, 1.0, 0},  {7, 0, 1.0, 0},   {8, 0, 0.6, 0},     {33, 0, 0.5, 0},
    {43, 0, 1.0, 0},   {25, 0, 1.0, 0},    {32, 0, 0.5, 0},  {16, 0, 0.7, 0},  {11, 0, 1.0, 0},    {42, 0, 1.0, 0},
    {23, 0, 1.0, 0},   {14, 0, 1.0, 0},    {31, 0, 1.0, 0},  {40, 0, 0.5, 0},  {6, 0, 1.0, 0},     {38, 0, 1.0, 0},
    {35, 0, 1.0, 0},   {46, 0, 1.0, 0},    {9, 0, 1.0, 0},   {22, 0, 0.5, 0},  {49, 7, 0.36, 1.0}, {14, 6, 0.375, 1.0},
    {14, 9, 1.0, 3.0}, {2, 0, 1.0, 0},     {4, 0, 1.0, 0},   {1, 0, 1.0, 0},   {27, 0, 0.5, 0},    {26, 0, 1.0, 0},
    {3, 0, 1.0, 0},    {10, 0, 1.0, 0},    {28, 0, 0.5, 0}};

// A decimation factor and filter coefficients for the random generator. They form a set, so a row
// is loaded as a whole.
struct DecoupleRow {
  int32_t decimation;
  double b0, a1, a2;
};
const DecoupleRow kDecouple[4] = {{50, 0.0003453747, -1.9547428, 0.95620617},
                                  {40, 0.000536649128671652, -1.9432906581138, 0.945564448468434},
                                  {35, 0.000698147678380781, -1.93507921966087, 0.938037281777062},
                                  {30, 0.000945236401912608, -1.92409144474492, 0.928096425464515}};

// Breakpoints over the shift in semitones: 0.3 from -2 to 1, and 0 from 2 upwards. The result
// travels to the shifter as Aux[1].
const double kLookupX[6] = {-24, -2, -1, 1, 2, 24};
const double kLookupY[6] = {0, 0.3, 0.3, 0.3, 0, 0};

// The type indexes a four-row table without a check, so callers must keep it in 0 to 3. The
// numerator is b0, 2 * b0, b0, which is why the row holds only b0.
int LoadDecouple(rpl_HarmonyVoice* v, int type) {
  const DecoupleRow& row = kDecouple[type];
  int r = rpl_FilteredRandomSetDecimationFactor(v->Random, row.decimation);
  r |= rpl_FilteredRandomSetCoefficients(v->Random, row.b0, 2 * row.b0, row.b0, row.a1, row.a2);
  return r;
}

// Gives PitchFx the time between control updates in milliseconds: 8 blocks of 32 samples at 44100
// Hz make about 5.8 ms. It must run again whenever one of the three factors changes, and does
// nothing until they are positive.
void UpdateSampleTime(rpl_HarmonyVoice* v) {
  if (v->PitchInterval > 0 && v->InputLength > 0 && v->SampleRate > 0)
    rpl_PitchFxSetSampleTime(v->PitchFx, v->PitchInterval * v->InputLength / v->SampleRate * 1000.0);
}

}  // namespace

rpl_HarmonyVoice* rpl_HarmonyVoiceNew() {
  const char* op = "rpl_HarmonyVoiceNew";
  rpl_HarmonyVoice* v = rpl_AllocRecord<rpl_HarmonyVoice>();
  if (!v) {
    rpl_ReportError(op, "Error allocating memory for rpl_HarmonyVoice component structure.");
    return nullptr;
  }
  v->Random = rpl_FilteredRandomNew(1);
  v->Shifter = rpl_PitchShifterNew(32);
  v->PitchFx = rpl_PitchFxNew();
  v->Lookup = rpl_LookupTableSetNew();
  // A voice is only handed out with its four components present, so the other functions use them
  // without checking.
  if (!v->Random || !v->Shifter || !v->PitchFx || !v->Lookup) {
    if (!v->Shifter) rpl_ReportError(op, "Error initializing components");
    rpl_HarmonyVoiceFree(v);
    return nullptr;
  }
  // No valid style equals -1, so the first control update loads even style 0.
  v->CurrentStyle = -1;
  // Previous and current values start equal, so the first ramp begins at unity ratio and unity
  // gain.
  v->Ratio = v->PrevRatio = 1.0;
  v->Aux[0] = 1.0;
  v->Gain = v->PrevGain = 1.0;
  v->InputLength = 32;
  int r = LoadDecouple(v, 0);
  // Results are OR-ed together, so one test at the end catches a failure in any step.
  r |= rpl_FilteredRandomSetSigned(v->Random, 1);
  r |= rpl_FilteredRandomSetBits(v->Random, 4);
  // From here on the components hold addresses inside this record, so it must not be copied or
  // moved while they exist.
  r |= rpl_FilteredRandomSetOutputPointer(v->Random, &v->RandomValue);
  r |= rpl_LookupTableSetBreakpoints(v->Lookup, kLookupX, kLookupY, 6);
  r |= rpl_LookupTableSetInputPortPointer(v->Lookup, &v->Shift, 1);
  r |= rpl_LookupTableSetOutputPortPointer(v->Lookup, &v->LookupValue);
  r |= rpl_PitchFxSetShiftPointer(v->PitchFx, &v->Shift);
  r |= rpl_PitchFxSetSparePitchPointer(v->PitchFx, &v->SparePitch);
  r |= rpl_PitchFxSetNoteOnPointer(v->PitchFx, &v->NoteOn);
  r |= rpl_PitchFxSetGainPointer(v->PitchFx, &v->GainDb);
  r |= rpl_PitchFxSetHumanizeComplementPointer(v->PitchFx, &v->HumanizeComplement);
  r |= rpl_PitchFxSetVibratoPointers(v->PitchFx, &v->VibratoAmount, &v->VibratoStyle);
  r |= rpl_PitchFxSetScoopPointers(v->PitchFx, &v->ScoopAmount, &v->ScoopStyle);
  r |= rpl_PitchShifterSetDelayPointer(v->Shifter, &v->RandomDelay);
  r |= rpl_PitchShifterSetAuxPointer(v->Shifter, v->Aux);
  // Rate and interval must be set before the call below, which uses both.
  v->SampleRate = 44100.0;
  v->PitchInterval = 8.0;
  UpdateSampleTime(v);
  if (r) {
    rpl_ReportError(op, "Error initializing components");
    rpl_HarmonyVoiceFree(v);
    return nullptr;
  }
  return v;
}

// Components go first because they hold pointers into the record, which is deleted last.
void rpl_HarmonyVoiceFree(rpl_HarmonyVoice* v) {
  if (!v) return;
  rpl_FilteredRandomFree(v->Random);
  rpl_PitchShifterFree(v->Shifter);
  rpl_PitchFxFree(v->PitchFx);
  rpl_LookupTableFree(v->Lookup);
  delete v;
}

int rpl_HarmonyVoiceInitDefinedParameters(rpl_HarmonyVoice* v) {
  if (!v) return rpl_ReportNullDefaults("rpl_HarmonyVoiceInitDefinedParameters");
  return 0;
}

int rpl_HarmonyVoiceSetAudioInputPointer(rpl_HarmonyVoice* v, const double* input, int32_t length) {
  int bad = length <= 0
                ? rpl_ReportError("rpl_HarmonyVoiceSetAudioInputPointer", "Audio Input length must be >= 1")
                : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  // The shifter's blocks were made for 32 samples; a voice block must match them.
  if (length != v->Shifter->BlockLength)
    return rpl_ReportError("rpl_HarmonyVoiceSetAudioInputPointer", "Audio Input length must equal the block length");
  v->Input = input;
  v->InputLength = length;
  // The shifter gets the address of the record's own length, as the argument ceases to exist when
  // this call returns.
  rpl_PitchShifterSetInputPointer(v->Shifter, input, &v->InputLength);
  UpdateSampleTime(v);
  return 0;
}

// The binding functions keep the address and, where a component needs the value, pass the same
// address on; the period goes to both PitchFx and the shifter. The caller's variable must stay
// alive while the voice runs.
int rpl_HarmonyVoiceSetPitchPointer(rpl_HarmonyVoice* v, const double* periodMs) {
  if (!v) return 0;
  v->PeriodMs = periodMs;
  rpl_PitchFxSetPeriodPointer(v->PitchFx, periodMs);
  return rpl_PitchShifterSetPitchPointer(v->Shifter, periodMs);
}
int rpl_HarmonyVoiceSetVoicingPointer(rpl_HarmonyVoice* v, const int32_t* voicing) {
  if (!v) return 0;
  v->Voicing = voicing;
  rpl_PitchFxSetVoicingPointer(v->PitchFx, voicing);
  return rpl_PitchShifterSetVoicingPointer(v->Shifter, voicing);
}
int rpl_HarmonyVoiceSetTargetNotePointer(rpl_HarmonyVoice* v, const double* note) {
  if (!v) return 0;
  v->TargetNote = note;
  return rpl_PitchFxSetTargetNotePointer(v->PitchFx, note);
}
int rpl_HarmonyVoiceSetActivePointer(rpl_HarmonyVoice* v, const int32_t* active) {
  if (!v) return 0;
  v->Active = active;
  return rpl_PitchFxSetVoiceActivePointer(v->PitchFx, active);
}
int rpl_HarmonyVoiceSetFormantPointer(rpl_HarmonyVoice* v, const double* factor) {
  if (!v) return 0;
  v->Formant = factor;
  return rpl_PitchShifterSetFormantPointer(v->Shifter, factor);
}
// Humanize, timing spread and transposition are read during control updates, where an unbound
// pointer counts as 0.
int rpl_HarmonyVoiceSetHumanizePointer(rpl_HarmonyVoice* v, const double* amount) {
  if (v) v->Humanize = amount;
  return 0;
}
int rpl_HarmonyVoiceSetDetunePointer(rpl_HarmonyVoice* v, const double* detune) {
  if (!v) return 0;
  v->Detune = detune;
  return rpl_PitchFxSetDetunePointer(v->PitchFx, detune);
}
int rpl_HarmonyVoiceSetTimingSpreadPointer(rpl_HarmonyVoice* v, const double* amount) {
  if (v) v->TimingSpread = amount;
  return 0;
}
int rpl_HarmonyVoiceSetTranspositionPointer(rpl_HarmonyVoice* v, const double* semitones) {
  if (v) v->Transposition = semitones;
  return 0;
}
int rpl_HarmonyVoiceSetPortamentoPointer(rpl_HarmonyVoice* v, const double* ms) {
  if (!v) return 0;
  v->Portamento = ms;
  return rpl_PitchFxSetPortamentoPointer(v->PitchFx, ms);
}
int rpl_HarmonyVoiceSetOutputPointer(rpl_HarmonyVoice* v, double* output) {
  if (!v) return 0;
  v->Output = output;
  return rpl_PitchShifterSetOutputPointer(v->Shifter, output);
}
int rpl_HarmonyVoiceSetStylePointer(rpl_HarmonyVoice* v, const int32_t* style) {
  if (v) v->Style = style;
  return 0;
}

int rpl_HarmonyVoiceSetSeed(rpl_HarmonyVoice* v, double seed) {
  int bad = !(seed >= 0 && seed <= 1) ? rpl_ReportError("rpl_HarmonyVoiceSetSeed", "Seed must be between 0 and 1") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->Seed = seed;
  // One seed drives two components through different ranges, 0.455 to 0.955 here and 0.15 to 0.65
  // below, so they never get the same number: 0.5 gives 0.705 and 0.4.
  int r = rpl_PitchFxSetSeed(v->PitchFx, 0.5 * seed + 0.455);
  r |= rpl_FilteredRandomSetSeed(v->Random, 0.5 * seed + 0.15);
  return r;
}

int rpl_HarmonyVoiceSetSampleRate(rpl_HarmonyVoice* v, double fs) {
  int bad = fs <= 0 ? rpl_ReportError("rpl_HarmonyVoiceSetSampleRate", "SampleRate must be > 0") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->SampleRate = fs;
  UpdateSampleTime(v);
  return 0;
}

int rpl_HarmonyVoiceSetPitchInterval(rpl_HarmonyVoice* v, double blocks) {
  int bad = blocks <= 0 ? rpl_ReportError("rpl_HarmonyVoiceSetPitchInterval", "PitchInterval must be > 0") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->PitchInterval = blocks;
  UpdateSampleTime(v);
  return 0;
}

int rpl_HarmonyVoiceSetTimingDecoupleType(rpl_HarmonyVoice* v, int8_t type) {
  const char* op = "rpl_HarmonyVoiceSetTimingDecoupleType";
  int bad = type < 0 ? rpl_ReportError(op, "Timing decouple type must be > 0") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->TimingDecoupleType = type;
  // This test must stay ahead of LoadDecouple, which would otherwise index past its table.
  if (type > 3) return rpl_ReportError(op, "Timing decouple type in invalid");
  return LoadDecouple(v, type);
}

int rpl_HarmonyVoiceProcess(rpl_HarmonyVoice* v) {
  if (!v->Input || !v->Output) return rpl_ReportError("rpl_HarmonyVoiceProcess", "Input or output pointer not set.");
  // Counter 0 marks the control update; the other blocks only ramp towards the values found here.
  if (v->Counter == 0) {
    // An unbound, unchanged or out-of-range style keeps the current one.
    if (v->Style && *v->Style != v->CurrentStyle && *v->Style >= 0 && *v->Style < RPL_VOICE_STYLES) {
      v->CurrentStyle = *v->Style;
      const VoiceStyle& s = kVoiceStyles[v->CurrentStyle];
      v->VibratoStyle = s.vibrato;
      v->ScoopStyle = s.scoop;
      v->VibratoAmount = s.vibratoAmount;
      v->ScoopAmount = s.scoopAmount;
      // Called after the four fields are filled, since PitchFx holds pointers to them.
      rpl_PitchFxApplyStyles(v->PitchFx);
    }
    v->HumanizeComplement = 1.0 - (v->Humanize ? *v->Humanize : 0.0);
    rpl_PitchFxProcess(v->PitchFx);
    // Added after the PitchFx step and before the ratio and lookup, so both of those include the
    // transposition.
    v->Shift += v->Transposition ? *v->Transposition : 0.0;
    // Folds by a single octave: 26 becomes 14, but 40 only becomes 28, and the ratio clamp then
    // limits it.
    if (v->Shift < -24) v->Shift += 12;
    if (v->Shift > 24) v->Shift -= 12;
    v->PrevRatio = v->Ratio;
    // The ratio falls as pitch rises: +12 semitones give 0.5 and -12 give 2. The limits 0.25 and 4
    // correspond to 24 semitones up and down.
    v->Ratio = std::clamp(std::pow(2.0, -v->Shift / 12.0), 0.25, 4.0);
    // The old value must be saved first, because the lookup overwrites LookupValue.
    v->PrevLookup = v->LookupValue;
    rpl_LookupTableProcess(v->Lookup);
    rpl_FilteredRandomProcess(v->Random);
    const double r = std::clamp(0.5 * v->RandomValue + 0.5, 0.0, 1.0);
    // At most 0.3 seconds, in samples: 13230 at 44100 Hz with full spread and r = 1. The shifter
    // receives it through the pointer set at creation.
    v->RandomDelay = 0.3 * v->SampleRate * (v->TimingSpread ? *v->TimingSpread : 0.0) * r;
    v->PrevGain = v->Gain;
    v->Gain = std::pow(10.0, v->GainDb / 20.0);
  }
  // Runs from 1 / PitchInterval to 1, so the last block of a period lands on the new value. For a
  // ratio going from 1 to 0.5 over 8 blocks, the first uses 0.9375.
  const double f = (v->Counter + 1) / v->PitchInterval;
  v->Aux[0] = v->PrevRatio + (v->Ratio - v->PrevRatio) * f;
  v->Aux[1] = v->PrevLookup + (v->LookupValue - v->PrevLookup) * f;
  const double gain = v->PrevGain + (v->Gain - v->PrevGain) * f;
  // Aux has to be filled before this call, as the shifter holds a pointer to it. On an error,
  // envelope and counter stay as they were.
  if (int e = rpl_PitchShifterProcess(v->Shifter)) return e;
  const double target = v->NoteOn ? 1.0 : 0.0;
  // The rise is limited to a full fade-in over 58 ms: 32 samples at 44100 Hz allow about 0.0125
  // per block. A fall is at most -1, well within the -100 limit, so a released note closes within
  // one block.
  double step = std::min(target - v->Envelope, v->InputLength / v->SampleRate * 1000.0 / 58.0);
  step = std::max(step, -100.0);
  v->Envelope += step;
  // Envelope and gain are constant within a block and scale the shifter's output in place.
  for (int32_t k = 0; k < v->InputLength; ++k) v->Output[k] *= v->Envelope * gain;
  // Compared with >= because PitchInterval is a double and need not be whole.
  if (++v->Counter >= v->PitchInterval) v->Counter = 0;
  return 0;
}

}  // namespace vx
