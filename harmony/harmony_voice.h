#pragma once
// One harmony voice: every 32-sample block it shifts the sung input to its
// target note through the expression chain, delays it by a slowly wandering
// random amount and applies its gain and note envelope.
#include <cstdint>

#include "harmony/pitch_fx.h"
#include "harmony/pitch_shifter.h"
#include "harmony/utility_components.h"

namespace vx {

constexpr int32_t RPL_VOICE_STYLES = 39;

struct rpl_HarmonyVoice {
  // ports
  const double* Input;
  int32_t InputLength;
  const double* PeriodMs;
  const int32_t* Voicing;
  const double* TargetNote;
  const int32_t* Active;
  const double* Formant;
  const double* Humanize;
  const double* Detune;
  const double* TimingSpread;
  const double* Transposition;
  const double* Portamento;
  double* Output;
  const int32_t* Style;
  // parameters
  double SampleRate;
  double PitchInterval;  // blocks per control step
  double Seed;
  int32_t TimingDecoupleType;
  // parts
  rpl_PitchShifter* Shifter;
  rpl_PitchFx* PitchFx;
  rpl_LookupTable* Lookup;
  rpl_FilteredRandom* Random;
  // state
  double Shift;
  double SparePitch;
  double Ratio, PrevRatio;
  double LookupValue, PrevLookup;
  double Aux[2];  // interpolated ratio and lookup value, read by the shifter as a pair
  double RandomValue;
  double RandomDelay;
  double GainDb;
  double Gain, PrevGain;
  int32_t NoteOn;
  double Envelope;
  int32_t Counter;
  int32_t CurrentStyle;
  double HumanizeComplement;
  double VibratoAmount, ScoopAmount;
  int32_t VibratoStyle, ScoopStyle;
};

rpl_HarmonyVoice* rpl_HarmonyVoiceNew();
void rpl_HarmonyVoiceFree(rpl_HarmonyVoice* v);
int rpl_HarmonyVoiceInitDefinedParameters(rpl_HarmonyVoice* v);
int rpl_HarmonyVoiceSetAudioInputPointer(rpl_HarmonyVoice* v, const double* input, int32_t length);
int rpl_HarmonyVoiceSetPitchPointer(rpl_HarmonyVoice* v, const double* periodMs);
int rpl_HarmonyVoiceSetVoicingPointer(rpl_HarmonyVoice* v, const int32_t* voicing);
int rpl_HarmonyVoiceSetTargetNotePointer(rpl_HarmonyVoice* v, const double* note);
int rpl_HarmonyVoiceSetActivePointer(rpl_HarmonyVoice* v, const int32_t* active);
int rpl_HarmonyVoiceSetFormantPointer(rpl_HarmonyVoice* v, const double* factor);
int rpl_HarmonyVoiceSetHumanizePointer(rpl_HarmonyVoice* v, const double* amount);
int rpl_HarmonyVoiceSetDetunePointer(rpl_HarmonyVoice* v, const double* detune);
int rpl_HarmonyVoiceSetTimingSpreadPointer(rpl_HarmonyVoice* v, const double* amount);
int rpl_HarmonyVoiceSetTranspositionPointer(rpl_HarmonyVoice* v, const double* semitones);
int rpl_HarmonyVoiceSetPortamentoPointer(rpl_HarmonyVoice* v, const double* ms);
int rpl_HarmonyVoiceSetOutputPointer(rpl_HarmonyVoice* v, double* output);
int rpl_HarmonyVoiceSetStylePointer(rpl_HarmonyVoice* v, const int32_t* style);
int rpl_HarmonyVoiceSetSeed(rpl_HarmonyVoice* v, double seed);
int rpl_HarmonyVoiceSetSampleRate(rpl_HarmonyVoice* v, double fs);
int rpl_HarmonyVoiceSetPitchInterval(rpl_HarmonyVoice* v, double blocks);
int rpl_HarmonyVoiceSetTimingDecoupleType(rpl_HarmonyVoice* v, int8_t type);
int rpl_HarmonyVoiceProcess(rpl_HarmonyVoice* v);

}  // namespace vx
