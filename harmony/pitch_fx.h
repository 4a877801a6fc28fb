/*
 * Declares the records of the pitch chain and the functions that work on them. A caller uses
 * rpl_PitchFx: create it, set the step time and the pointers, process once per step, then free it.
 * The stage records are open structs because the chain links them by storing addresses of one
 * record's fields in another. A record owns only the parts that its free function releases; the
 * data pointers are borrowed.
 */
#pragma once
// Pitch effects chain of a harmony voice, once per control step: target pitch
// (legato and note extension, drift, portamento), correction filter,
// stability, scoop and vibrato. Produces the shift in semitones.
#include <cstdint>

#include "harmony/expression.h"
#include "harmony/utility_components.h"

namespace vx {

// Keeps a note on past its end, either for a fixed number of steps or for as long as the input
// stays voiced.
struct rpl_LegatoAndExtendNotes {
  const double* InputNote;
  const int32_t* Voiced;
  const double* TargetNote;
  const int32_t* VoiceActive;
  double* HeldNote;
  int32_t* NoteOn;
  int32_t HoldTime;  // steps
  int32_t Legato;
  // Last target seen while the voice was active; it is used throughout the extended tail.
  double LatchedTarget;
  int32_t ExtendedOn;
  // Inactive steps since the voice ended, capped at HoldTime.
  int32_t StepsSinceEnd;
  // Result of the previous step including legato, which lets legato sustain itself.
  int32_t PrevNoteOn;
};

// Glides between held notes; a new note starts on its target without a glide.
struct rpl_Portamento {
  const double* HeldNote;
  const int32_t* NoteOn;
  const int32_t* Enable;
  const double* SampleTime;
  const double* PortamentoTime;  // ms
  double* Glided;
  int32_t* GlideFlag;
  // In semitones; distances up to this are jumped, not glided.
  double MaxJump;
  int32_t State;  // 0 idle, 1 following
  // LastTarget shows when the target changes, and only then is Slope, in semitones per
  // millisecond, computed again.
  double Current, LastTarget, Slope;
};

// Combines the legato, drift and portamento parts, which it owns, into one target note.
struct rpl_GetTargetPitch {
  const double* InputNote;
  const int32_t* Voiced;
  const double* TargetNote;
  const int32_t* VoiceActive;
  const double* Detune;
  const double* PortamentoTime;
  int32_t* NoteOn;
  double* TargetPitch;
  double* Correction;
  int32_t* GlideFlag;
  // In milliseconds and read by the portamento through a pointer, so the record must stay at its
  // address.
  double SampleTime;
  double NaturalizeGain;
  rpl_LegatoAndExtendNotes* Legato;
  rpl_FilteredRandom* Drift;
  rpl_Portamento* Portamento;
  double DriftValue;
  // Written by the legato part and read by the portamento.
  double HeldNote;
  double Glided;
  int32_t Enable;
};

// Smooths the distance between target and input note, using CorrectionAmount as the weight of the
// newest value.
struct rpl_FilterTargetPitch {
  const double* InputNote;
  const int32_t* Voiced;
  const double* TargetPitch;
  const int32_t* NoteOn;
  const double* CorrectionAmount;
  double* Smoothed;
  double* Corrected;
  int32_t* VoicedEcho;
  // Last smoothed correction; zero means that the next one starts without smoothing.
  double Previous;
};

// The stages hold addresses of fields in this record, so it must not be copied or moved once
// built.
struct rpl_PitchFx {
  // inputs
  const double* Period;  // ms
  // Values above 1 count as voiced.
  const int32_t* Voicing;
  const double* TargetNote;
  const int32_t* VoiceActive;
  const double* Detune;
  // Correction amount aimed at while voiced; 1 is used when the pointer is null.
  const double* HumanizeComplement;
  const double* PortamentoTime;
  const double* VibratoAmount;
  const int32_t* VibratoStyle;
  const double* ScoopAmount;
  const int32_t* ScoopStyle;
  // outputs
  double* Shift;
  double* SpareAbsolutePitch;
  int32_t* NoteOn;
  double* GainDb;
  // parameters
  double RatePos, RateNeg;
  // Milliseconds per control step.
  double SampleTime;
  // shared values
  double InputNote;
  int32_t Voiced;
  // The amount follows its goal within RateNeg and RatePos per step, starting from the previous
  // amount.
  double CorrectionAmount, PrevCorrectionAmount;
  double TargetPitch, Correction;
  int32_t GlideFlag;
  double SmoothedCorrection, CorrectedPitch;
  int32_t VoicedEcho;
  double VibratoPitch, ScoopPitch;
  int32_t Stable, ScoopActive, VibratoGate;
  // Written by the target stage and copied to the caller's NoteOn at the end of the step.
  int32_t OwnNoteOn;
  double OwnGainDb;
  // parts
  rpl_GetTargetPitch* Target;
  rpl_FilterTargetPitch* Filter;
  rpl_vibrato* Vibrato;
  rpl_scoop* Scoop;
  rpl_StabilityDetector* Stability;
};

rpl_LegatoAndExtendNotes* rpl_LegatoAndExtendNotesNew();
void rpl_LegatoAndExtendNotesFree(rpl_LegatoAndExtendNotes* l);
int rpl_LegatoAndExtendNotesInitDefinedParameters(rpl_LegatoAndExtendNotes* l);
int rpl_LegatoAndExtendNotesSetHoldTime(rpl_LegatoAndExtendNotes* l, int32_t steps);
int rpl_LegatoAndExtendNotesSetLegato(rpl_LegatoAndExtendNotes* l, int32_t on);
int rpl_LegatoAndExtendNotesProcess(rpl_LegatoAndExtendNotes* l);

rpl_Portamento* rpl_PortamentoSetNew();
void rpl_PortamentoFree(rpl_Portamento* p);
int rpl_PortamentoInitDefinedParameters(rpl_Portamento* p);
int rpl_PortamentoSetMaxJump(rpl_Portamento* p, double semitones);
int rpl_PortamentoProcess(rpl_Portamento* p);

rpl_GetTargetPitch* rpl_GetTargetPitchNew();
void rpl_GetTargetPitchFree(rpl_GetTargetPitch* g);
int rpl_GetTargetPitchInitDefinedParameters(rpl_GetTargetPitch* g);
int rpl_GetTargetPitchSetSampleTime(rpl_GetTargetPitch* g, double ms);
int rpl_GetTargetPitchSetNaturalizeGain(rpl_GetTargetPitch* g, double gain);
int rpl_GetTargetPitchSetSeed(rpl_GetTargetPitch* g, double seed);
int rpl_GetTargetPitchProcess(rpl_GetTargetPitch* g);

rpl_FilterTargetPitch* rpl_FilterTargetPitchNew();
void rpl_FilterTargetPitchFree(rpl_FilterTargetPitch* f);
int rpl_FilterTargetPitchInitDefinedParameters(rpl_FilterTargetPitch* f);
int rpl_FilterTargetPitchProcess(rpl_FilterTargetPitch* f);

rpl_PitchFx* rpl_PitchFxNew();
void rpl_PitchFxFree(rpl_PitchFx* p);
int rpl_PitchFxInitDefinedParameters(rpl_PitchFx* p);
// Requires pos above zero and neg below zero.
int rpl_PitchFxSetRateLimits(rpl_PitchFx* p, double pos, double neg);
int rpl_PitchFxSetSampleTime(rpl_PitchFx* p, double ms);
// Accepts 0 to 1 and spreads the value over the drift, vibrato and scoop generators.
int rpl_PitchFxSetSeed(rpl_PitchFx* p, double seed);
int rpl_PitchFxSetPeriodPointer(rpl_PitchFx* p, const double* period);
int rpl_PitchFxSetVoicingPointer(rpl_PitchFx* p, const int32_t* voicing);
int rpl_PitchFxSetTargetNotePointer(rpl_PitchFx* p, const double* note);
int rpl_PitchFxSetVoiceActivePointer(rpl_PitchFx* p, const int32_t* active);
int rpl_PitchFxSetDetunePointer(rpl_PitchFx* p, const double* detune);
int rpl_PitchFxSetHumanizeComplementPointer(rpl_PitchFx* p, const double* complement);
int rpl_PitchFxSetPortamentoPointer(rpl_PitchFx* p, const double* ms);
int rpl_PitchFxSetVibratoPointers(rpl_PitchFx* p, const double* amount, const int32_t* style);
int rpl_PitchFxSetScoopPointers(rpl_PitchFx* p, const double* amount, const int32_t* style);
int rpl_PitchFxSetShiftPointer(rpl_PitchFx* p, double* shift);
int rpl_PitchFxSetSparePitchPointer(rpl_PitchFx* p, double* pitch);
int rpl_PitchFxSetNoteOnPointer(rpl_PitchFx* p, int32_t* noteOn);
int rpl_PitchFxSetGainPointer(rpl_PitchFx* p, double* gainDb);
// Applies the style indices the style pointers hold now.
int rpl_PitchFxApplyStyles(rpl_PitchFx* p);
// Needs a valid record; inputs and outputs left null are skipped or replaced by defaults.
int rpl_PitchFxProcess(rpl_PitchFx* p);

}  // namespace vx
