/*
 * Turns a voice's measured pitch period and target note into a pitch shift in semitones, one
 * control step per call of rpl_PitchFxProcess. The parent record owns five stages, and
 * rpl_PitchFxNew wires them to fields of the parent, so a stage sees what an earlier one wrote in
 * the same step and the call order matters. Caller data passes through pointers that must stay
 * valid while they are set. The step time has to be set before the first step, since the
 * portamento stage only follows its note when that time is positive.
 */
#include "harmony/pitch_fx.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

// ---- legato and note extension ----

rpl_LegatoAndExtendNotes* rpl_LegatoAndExtendNotesNew() {
  rpl_LegatoAndExtendNotes* l = rpl_AllocRecord<rpl_LegatoAndExtendNotes>();
  if (!l) {
    rpl_ReportError("rpl_LegatoAndExtendNotesNew",
                    "Error allocating memory for rpl_LegatoAndExtendNotes component structure.");
    return nullptr;
  }
  rpl_LegatoAndExtendNotesInitDefinedParameters(l);
  return l;
}

void rpl_LegatoAndExtendNotesFree(rpl_LegatoAndExtendNotes* l) { delete l; }

// The hold time counts control steps, not milliseconds. rpl_GetTargetPitchNew replaces the 10 set
// here with 862.
int rpl_LegatoAndExtendNotesInitDefinedParameters(rpl_LegatoAndExtendNotes* l) {
  if (!l) return rpl_ReportNullDefaults("rpl_LegatoAndExtendNotesInitDefinedParameters");
  l->HoldTime = 10;
  l->Legato = 1;
  return 0;
}

// The range check runs before the null check, so a negative value is reported even without a
// record. A rejected value leaves HoldTime as it was.
int rpl_LegatoAndExtendNotesSetHoldTime(rpl_LegatoAndExtendNotes* l, int32_t steps) {
  int bad = steps < 0 ? rpl_ReportError("rpl_LegatoAndExtendNotesSetHoldTime", "Hold time must be >= 0") : 0;
  if (!l || bad) return rpl_SetOutcome(l, bad);
  l->HoldTime = steps;
  return 0;
}

int rpl_LegatoAndExtendNotesSetLegato(rpl_LegatoAndExtendNotes* l, int32_t on) {
  if (l) l->Legato = on;
  return 0;
}

// Decides whether the note counts as on and which note is held. VoiceActive is stretched by
// HoldTime, and legato can stretch it further while the input stays voiced. The record must exist,
// but each pointer in it may be null.
int rpl_LegatoAndExtendNotesProcess(rpl_LegatoAndExtendNotes* l) {
  const int32_t active = l->VoiceActive ? *l->VoiceActive : 0;
  const bool voiced = l->Voiced && *l->Voiced;
  // The target is latched only while the voice is active, so the extended tail keeps the last
  // active note even if TargetNote changes after the release.
  if (active && l->TargetNote) l->LatchedTarget = *l->TargetNote;
  if (active) {
    l->ExtendedOn = active;
    l->StepsSinceEnd = 0;
  } else {
    // The count stops at HoldTime, so a long silence cannot overflow it. The note ends on the step
    // that reaches the limit: with HoldTime 3, two inactive steps stay on and the third is off,
    // and with 0 the first one is already off.
    if (l->StepsSinceEnd < l->HoldTime) ++l->StepsSinceEnd;
    if (l->StepsSinceEnd >= l->HoldTime) l->ExtendedOn = 0;
  }
  // PrevNoteOn holds the previous result, legato included, so legato keeps itself going until the
  // input turns unvoiced. It cannot start a note, because the previous step must already have been
  // on.
  const int32_t on = (l->Legato && voiced && l->PrevNoteOn) ? 1 : l->ExtendedOn;
  l->PrevNoteOn = on;
  if (l->NoteOn) *l->NoteOn = on;
  // With the note off the held note is the input note itself, so the target follows the input and
  // no correction builds up.
  if (l->HeldNote) *l->HeldNote = on ? l->LatchedTarget : (l->InputNote ? *l->InputNote : 0.0);
  return 0;
}

// ---- portamento ----

rpl_Portamento* rpl_PortamentoSetNew() {
  rpl_Portamento* p = rpl_AllocRecord<rpl_Portamento>();
  if (!p) {
    rpl_ReportError("rpl_PortamentoSetNew", "Error allocating memory for rpl_Portamento component structure.");
    return nullptr;
  }
  rpl_PortamentoInitDefinedParameters(p);
  return p;
}

void rpl_PortamentoFree(rpl_Portamento* p) { delete p; }

int rpl_PortamentoInitDefinedParameters(rpl_Portamento* p) {
  if (!p) return rpl_ReportNullDefaults("rpl_PortamentoInitDefinedParameters");
  p->MaxJump = 1.0;
  return 0;
}

// Zero is allowed and makes every difference glide, however small.
int rpl_PortamentoSetMaxJump(rpl_Portamento* p, double semitones) {
  int bad = semitones < 0 ? rpl_ReportError("rpl_PortamentoSetMaxJump", "Maximum jump must be >= 0") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->MaxJump = semitones;
  return 0;
}

// Moves Current towards HeldNote along a straight line. Without a held note, note state or step
// time it returns early and leaves its outputs untouched.
int rpl_PortamentoProcess(rpl_Portamento* p) {
  if (!p->HeldNote || !p->NoteOn || !p->SampleTime) return 0;
  const double a = *p->HeldNote;
  const double b = *p->SampleTime;
  const bool on = *p->NoteOn != 0;
  const bool enabled = p->Enable ? *p->Enable != 0 : true;
  const double time = p->PortamentoTime ? *p->PortamentoTime : 0.0;
  // A step time of zero or less freezes the glide, yet the outputs below are still written from
  // Current.
  if (b > 0) {
    // While the note is off, Current tracks the held note and State is cleared. The first step of
    // the next note therefore lands on its target at once, and only a change inside a running note
    // can glide.
    if (!on) {
      p->State = 0;
      p->Current = p->LastTarget = a;
    } else if (p->State == 0) {
      p->State = 1;
      p->Current = p->LastTarget = a;
    } else {
      const double d = a - p->Current;
      // Distances up to MaxJump are taken in one step. This also ends a glide, whose last MaxJump
      // semitones are jumped.
      if (std::fabs(d) > p->MaxJump && enabled) {
        // The slope is set once per new target, in semitones per millisecond, which keeps the
        // glide linear. From 60 to 64 in 100 ms it is 0.04, so a 2 ms step moves 0.08. Times below
        // 0.001 ms use a steep fixed slope instead of dividing by almost nothing.
        if (a != p->LastTarget) {
          p->LastTarget = a;
          p->Slope = time >= 0.001 ? (a - p->Current) / time : 1000.0 * (d < 0 ? -1 : 1);
        }
        // When the next step would pass the target, Current lands on it, so the glide never
        // overshoots.
        if (std::fabs(b * p->Slope) > std::fabs(d))
          p->Current = p->LastTarget = a;
        else
          p->Current += b * p->Slope;
      } else {
        p->Current = p->LastTarget = a;
      }
    }
  }
  if (p->Glided) *p->Glided = p->Current;
  // An exact comparison is enough, because a finished glide copies the target into Current rather
  // than adding up to it.
  if (p->GlideFlag) *p->GlideFlag = a != p->Current;
  return 0;
}

// ---- target pitch ----

rpl_GetTargetPitch* rpl_GetTargetPitchNew() {
  rpl_GetTargetPitch* g = rpl_AllocRecord<rpl_GetTargetPitch>();
  if (!g) {
    rpl_ReportError("rpl_GetTargetPitchNew", "Error allocating memory for rpl_GetTargetPitch component structure.");
    return nullptr;
  }
  g->Legato = rpl_LegatoAndExtendNotesNew();
  g->Drift = rpl_FilteredRandomNew(1);
  g->Portamento = rpl_PortamentoSetNew();
  // All three parts are requested before this test, so the free function finds each pointer either
  // valid or null.
  if (!g->Legato || !g->Drift || !g->Portamento) {
    rpl_GetTargetPitchFree(g);
    return nullptr;
  }
  g->Enable = 1;
  rpl_GetTargetPitchInitDefinedParameters(g);
  // Must follow the creation of the parts, whose own defaults (10 steps here, a jump of 1.0 for
  // the portamento) would otherwise win.
  rpl_LegatoAndExtendNotesSetHoldTime(g->Legato, 862);
  g->Legato->HeldNote = &g->HeldNote;
  rpl_FilteredRandomSetOutputPointer(g->Drift, &g->DriftValue);
  rpl_FilteredRandomSetDecimationFactor(g->Drift, 2);
  rpl_FilteredRandomSetBits(g->Drift, 4);
  rpl_FilteredRandomSetSigned(g->Drift, 1);
  rpl_FilteredRandomSetCoefficients(g->Drift, 0.0079048, 0.0158096, 0.0079048, -1.7664358, 0.7999286);
  // This equals what rpl_GetTargetPitchSetSeed derives from a seed of 0.1: 0.05 + 0.222.
  rpl_FilteredRandomSetSeed(g->Drift, 0.272);
  rpl_PortamentoSetMaxJump(g->Portamento, 0.4);
  // The same field that the legato stage writes, which is how the held note reaches the
  // portamento.
  g->Portamento->HeldNote = &g->HeldNote;
  g->Portamento->Enable = &g->Enable;
  g->Portamento->SampleTime = &g->SampleTime;
  g->Portamento->Glided = &g->Glided;
  return g;
}

void rpl_GetTargetPitchFree(rpl_GetTargetPitch* g) {
  if (!g) return;
  rpl_LegatoAndExtendNotesFree(g->Legato);
  rpl_FilteredRandomFree(g->Drift);
  rpl_PortamentoFree(g->Portamento);
  delete g;
}

int rpl_GetTargetPitchInitDefinedParameters(rpl_GetTargetPitch* g) {
  if (!g) return rpl_ReportNullDefaults("rpl_GetTargetPitchInitDefinedParameters");
  g->NaturalizeGain = 0.2284;
  return 0;
}

int rpl_GetTargetPitchSetSampleTime(rpl_GetTargetPitch* g, double ms) {
  int bad = ms <= 0 ? rpl_ReportError("rpl_GetTargetPitchSetSampleTime", "Sample Time must be > 0") : 0;
  if (!g || bad) return rpl_SetOutcome(g, bad);
  g->SampleTime = ms;
  return 0;
}

int rpl_GetTargetPitchSetNaturalizeGain(rpl_GetTargetPitch* g, double gain) {
  int bad = gain < 0 ? rpl_ReportError("rpl_GetTargetPitchSetNaturalizeGain", "Naturalize Gain must be >= 0") : 0;
  if (!g || bad) return rpl_SetOutcome(g, bad);
  g->NaturalizeGain = gain;
  return 0;
}

int rpl_GetTargetPitchSetSeed(rpl_GetTargetPitch* g, double seed) {
  // The negated range test also rejects NaN.
  int bad = !(seed >= 0 && seed <= 1) ? rpl_ReportError("rpl_GetTargetPitchSetSeed", "Seed must be between 0 and 1") : 0;
  if (!g || bad) return rpl_SetOutcome(g, bad);
  // Maps 0..1 onto 0.222..0.722. rpl_PitchFxSetSeed uses other offsets for vibrato and scoop, so
  // one seed gives the three generators different ones.
  return rpl_FilteredRandomSetSeed(g->Drift, 0.5 * seed + 0.222);
}

int rpl_GetTargetPitchProcess(rpl_GetTargetPitch* g) {
  rpl_LegatoAndExtendNotes* l = g->Legato;
  // The pointers are copied at every step, so one set on g after construction takes effect at the
  // next step without rewiring the parts.
  l->InputNote = g->InputNote;
  l->Voiced = g->Voiced;
  l->TargetNote = g->TargetNote;
  l->VoiceActive = g->VoiceActive;
  l->NoteOn = g->NoteOn;
  rpl_LegatoAndExtendNotesProcess(l);
  rpl_FilteredRandomProcess(g->Drift);
  // Runs after the legato stage, which has just written NoteOn and HeldNote, so the portamento
  // works on this step's note and not the last one.
  g->Portamento->NoteOn = g->NoteOn;
  g->Portamento->PortamentoTime = g->PortamentoTime;
  g->Portamento->GlideFlag = g->GlideFlag;
  rpl_PortamentoProcess(g->Portamento);
  const bool on = g->NoteOn && *g->NoteOn;
  // Drift vanishes when the note is off or Detune is missing. With Detune 0.5, gain 0.2284 and a
  // drift value of 1 it adds 0.1142 semitones.
  const double drift = (on && g->Detune ? *g->Detune : 0.0) * g->NaturalizeGain * g->DriftValue;
  const double target = drift + g->Glided;
  if (g->TargetPitch) *g->TargetPitch = target;
  const bool voiced = g->Voiced && *g->Voiced;
  if (g->Correction) *g->Correction = (voiced && on && g->InputNote) ? target - *g->InputNote : 0.0;
  return 0;
}

// ---- correction filter ----

rpl_FilterTargetPitch* rpl_FilterTargetPitchNew() {
  rpl_FilterTargetPitch* f = rpl_AllocRecord<rpl_FilterTargetPitch>();
  if (!f)
    rpl_ReportError("rpl_FilterTargetPitchNew", "Error allocating memory for rpl_FilterTargetPitch component structure.");
  return f;
}

void rpl_FilterTargetPitchFree(rpl_FilterTargetPitch* f) { delete f; }

// There are no defaults to set here; only a null record is reported.
int rpl_FilterTargetPitchInitDefinedParameters(rpl_FilterTargetPitch* f) {
  if (!f) return rpl_ReportNullDefaults("rpl_FilterTargetPitchInitDefinedParameters");
  return 0;
}

int rpl_FilterTargetPitchProcess(rpl_FilterTargetPitch* f) {
  const bool voiced = f->Voiced && *f->Voiced;
  const bool on = f->NoteOn && *f->NoteOn;
  const double input = f->InputNote ? *f->InputNote : 0.0;
  const double d = (voiced && on && f->TargetPitch) ? *f->TargetPitch - input : 0.0;
  // A missing amount counts as 1, which applies the full difference without smoothing.
  const double c = f->CorrectionAmount ? *f->CorrectionAmount : 1.0;
  double smoothed = 0.0;
  // The amount is the weight of the new difference: d = 2, c = 0.25 and Previous = 1 give 0.5 +
  // 0.75 = 1.25. A Previous of zero takes d directly, so a correction starting from rest is not
  // faded in. A zero d or c gives 0, which makes the next correction start afresh.
  if (d != 0 && c != 0) smoothed = (f->Previous != 0 && c != 1) ? c * d + (1 - c) * f->Previous : d;
  if (f->Smoothed) *f->Smoothed = smoothed;
  if (f->Corrected) *f->Corrected = input + smoothed;
  if (f->VoicedEcho) *f->VoicedEcho = voiced;
  f->Previous = smoothed;
  return 0;
}

// ---- the chain ----

rpl_PitchFx* rpl_PitchFxNew() {
  rpl_PitchFx* p = rpl_AllocRecord<rpl_PitchFx>();
  if (!p) {
    rpl_ReportError("rpl_PitchFxNew", "Error allocating memory for rpl_PitchFx component structure.");
    return nullptr;
  }
  p->Target = rpl_GetTargetPitchNew();
  p->Filter = rpl_FilterTargetPitchNew();
  p->Vibrato = rpl_vibratoNew();
  p->Scoop = rpl_scoopNew();
  p->Stability = rpl_StabilityDetectorNew();
  if (!p->Target || !p->Filter || !p->Vibrato || !p->Scoop || !p->Stability) {
    rpl_PitchFxFree(p);
    return nullptr;
  }
  rpl_PitchFxInitDefinedParameters(p);
  rpl_GetTargetPitch* g = p->Target;
  g->InputNote = &p->InputNote;
  g->Voiced = &p->Voiced;
  g->TargetPitch = &p->TargetPitch;
  g->Correction = &p->Correction;
  g->GlideFlag = &p->GlideFlag;
  // The note state goes to a field of the parent rather than to the caller's pointer, so the
  // filter has it even when the caller never asks for it. The gain is handled in the same way.
  g->NoteOn = &p->OwnNoteOn;
  rpl_FilterTargetPitch* f = p->Filter;
  f->InputNote = &p->InputNote;
  f->Voiced = &p->Voiced;
  f->TargetPitch = &p->TargetPitch;
  f->NoteOn = &p->OwnNoteOn;
  f->CorrectionAmount = &p->CorrectionAmount;
  f->Smoothed = &p->SmoothedCorrection;
  f->Corrected = &p->CorrectedPitch;
  f->VoicedEcho = &p->VoicedEcho;
  rpl_vibratoSetGatePointer(p->Vibrato, &p->VibratoGate);
  rpl_vibratoSetOutputPointers(p->Vibrato, &p->VibratoPitch, &p->OwnGainDb);
  rpl_scoopSetVoicedPointer(p->Scoop, &p->Voiced);
  rpl_scoopSetOutputPointers(p->Scoop, &p->ScoopPitch, &p->ScoopActive);
  rpl_StabilityDetectorSetInputNotePointer(p->Stability, &p->InputNote);
  rpl_StabilityDetectorSetVoicedPointer(p->Stability, &p->Voiced);
  rpl_StabilityDetectorSetStablePointer(p->Stability, &p->Stable);
  return p;
}

void rpl_PitchFxFree(rpl_PitchFx* p) {
  if (!p) return;
  rpl_GetTargetPitchFree(p->Target);
  rpl_FilterTargetPitchFree(p->Filter);
  rpl_vibratoFree(p->Vibrato);
  rpl_scoopFree(p->Scoop);
  rpl_StabilityDetectorFree(p->Stability);
  delete p;
}

int rpl_PitchFxInitDefinedParameters(rpl_PitchFx* p) {
  if (!p) return rpl_ReportNullDefaults("rpl_PitchFxInitDefinedParameters");
  // Both limits apply per control step. At -0.05 the amount needs about 14 steps to fall from 1 to
  // 0.3, while 1.0 lets it climb back in one.
  p->RatePos = 1.0;
  p->RateNeg = -0.05;
  return 0;
}

// The signs are strict so that the amount can move in both directions. A rejected pair changes
// neither limit.
int rpl_PitchFxSetRateLimits(rpl_PitchFx* p, double pos, double neg) {
  const char* op = "rpl_PitchFxSetRateLimits";
  int bad = 0;
  if (pos <= 0)
    bad = rpl_ReportError(op, "CorrRatePos must be > 0");
  else if (neg >= 0)
    bad = rpl_ReportError(op, "CorrRateNeg must be < 0");
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->RatePos = pos;
  p->RateNeg = neg;
  return 0;
}

int rpl_PitchFxSetSampleTime(rpl_PitchFx* p, double ms) {
  int bad = ms <= 0 ? rpl_ReportError("rpl_PitchFxSetSampleTime", "PitchSampleTime must be > 0") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->SampleTime = ms;
  // The results are combined with OR, so each stage gets the new interval even if an earlier one
  // reports an error. The legato hold time is in steps and is not converted, so its length in
  // milliseconds changes with ms.
  int r = rpl_GetTargetPitchSetSampleTime(p->Target, ms);
  r |= rpl_vibratoSetVibratoInterval(p->Vibrato, ms);
  r |= rpl_scoopSetScoopInterval(p->Scoop, ms);
  r |= rpl_StabilityDetectorSetInterval(p->Stability, ms);
  return r;
}

int rpl_PitchFxSetSeed(rpl_PitchFx* p, double seed) {
  int bad = !(seed >= 0 && seed <= 1) ? rpl_ReportError("rpl_PitchFxSetSeed", "Seed must be between 0 and 1") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  int r = rpl_GetTargetPitchSetSeed(p->Target, seed);
  r |= rpl_VibratoSetSeed(p->Vibrato, 0.5 * seed + 0.123);
  r |= rpl_ScoopSetSeed(p->Scoop, 0.5 * seed + 0.343);
  return r;
}

// This setter and those below keep the address, not the value, so the variable must outlive its
// use by the chain.
int rpl_PitchFxSetPeriodPointer(rpl_PitchFx* p, const double* period) {
  if (p) p->Period = period;
  return 0;
}
int rpl_PitchFxSetVoicingPointer(rpl_PitchFx* p, const int32_t* voicing) {
  if (p) p->Voicing = voicing;
  return 0;
}
// The target stage has its own copy of the pointer, which must change together with the parent's.
int rpl_PitchFxSetTargetNotePointer(rpl_PitchFx* p, const double* note) {
  if (p) p->TargetNote = p->Target->TargetNote = note;
  return 0;
}
int rpl_PitchFxSetVoiceActivePointer(rpl_PitchFx* p, const int32_t* active) {
  if (p) p->VoiceActive = p->Target->VoiceActive = active;
  return 0;
}
int rpl_PitchFxSetDetunePointer(rpl_PitchFx* p, const double* detune) {
  if (p) p->Detune = p->Target->Detune = detune;
  return 0;
}
int rpl_PitchFxSetHumanizeComplementPointer(rpl_PitchFx* p, const double* complement) {
  if (p) p->HumanizeComplement = complement;
  return 0;
}
int rpl_PitchFxSetPortamentoPointer(rpl_PitchFx* p, const double* ms) {
  if (p) p->PortamentoTime = p->Target->PortamentoTime = ms;
  return 0;
}
// The amount is linked by pointer, but the style index is read once here. A later change of the
// style variable needs rpl_PitchFxApplyStyles. The scoop setter works alike.
int rpl_PitchFxSetVibratoPointers(rpl_PitchFx* p, const double* amount, const int32_t* style) {
  if (!p) return 0;
  p->VibratoAmount = amount;
  p->VibratoStyle = style;
  rpl_vibratoSetAmountPointer(p->Vibrato, amount);
  return style ? rpl_vibratoSetStyle(p->Vibrato, *style) : 0;
}
int rpl_PitchFxSetScoopPointers(rpl_PitchFx* p, const double* amount, const int32_t* style) {
  if (!p) return 0;
  p->ScoopAmount = amount;
  p->ScoopStyle = style;
  rpl_scoopSetAmountPointer(p->Scoop, amount);
  return style ? rpl_scoopSetStyle(p->Scoop, *style) : 0;
}
int rpl_PitchFxSetShiftPointer(rpl_PitchFx* p, double* shift) {
  if (p) p->Shift = shift;
  return 0;
}
int rpl_PitchFxSetSparePitchPointer(rpl_PitchFx* p, double* pitch) {
  if (p) p->SpareAbsolutePitch = pitch;
  return 0;
}
int rpl_PitchFxSetNoteOnPointer(rpl_PitchFx* p, int32_t* noteOn) {
  if (p) p->NoteOn = noteOn;
  return 0;
}
int rpl_PitchFxSetGainPointer(rpl_PitchFx* p, double* gainDb) {
  if (p) p->GainDb = gainDb;
  return 0;
}

// The process call does not do this, so the caller runs it after changing a style variable. Unlike
// the setters, it needs a valid record.
int rpl_PitchFxApplyStyles(rpl_PitchFx* p) {
  int r = 0;
  if (p->VibratoStyle) r |= rpl_vibratoSetStyle(p->Vibrato, *p->VibratoStyle);
  if (p->ScoopStyle) r |= rpl_scoopSetStyle(p->Scoop, *p->ScoopStyle);
  return r;
}

int rpl_PitchFxProcess(rpl_PitchFx* p) {
  const double period = p->Period ? *p->Period : 0.0;
  // Converts a period in milliseconds to a MIDI note, 0.44 being 440 Hz in cycles per millisecond.
  // A period of 2.2727 ms gives note 69 and twice that gives 57. A missing or tiny period yields
  // 127, which keeps zero out of the logarithm.
  p->InputNote = period >= 0.000001 ? 69.0 - 12.0 * std::log2(0.44 * period) : 127.0;
  p->Voiced = (p->Voicing && *p->Voicing > 1) ? 1 : 0;
  // Unvoiced steps aim back at an amount of 1, whatever the humanize input says.
  const double target = p->Voiced ? (p->HumanizeComplement ? *p->HumanizeComplement : 1.0) : 1.0;
  double step = target - p->PrevCorrectionAmount;
  // The change is limited, not the target, so the amount drops gradually and can rise faster under
  // the default limits.
  step = step < p->RateNeg ? p->RateNeg : (step > p->RatePos ? p->RatePos : step);
  p->CorrectionAmount = p->PrevCorrectionAmount + step;
  p->PrevCorrectionAmount = p->CorrectionAmount;
  rpl_GetTargetPitchProcess(p->Target);
  rpl_FilterTargetPitchProcess(p->Filter);
  rpl_StabilityDetectorProcess(p->Stability);
  rpl_scoopProcess(p->Scoop);
  // Needs the results of both the stability and the scoop stage from this step, so vibrato has to
  // run last.
  p->VibratoGate = p->Stable && !p->ScoopActive;
  rpl_vibratoProcess(p->Vibrato);
  // CorrectedPitch already contains the input note, so this is an absolute note, while Shift below
  // is the same sum relative to the input.
  if (p->SpareAbsolutePitch) *p->SpareAbsolutePitch = p->CorrectedPitch + p->VibratoPitch + p->ScoopPitch;
  if (p->Shift) *p->Shift = p->SmoothedCorrection + p->VibratoPitch + p->ScoopPitch;
  if (p->NoteOn) *p->NoteOn = p->OwnNoteOn;
  if (p->GainDb) *p->GainDb = p->OwnGainDb;
  return 0;
}

}  // namespace vx
