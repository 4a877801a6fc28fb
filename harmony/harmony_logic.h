#pragma once
// Harmony logic: once per block, the interval (or absolute note) of each of
// the four harmony voices from the sung note and the MIDI notes, in one of
// four modes: 0 scale, 1 chord, 2 fixed intervals, 3 MIDI notes.
#include <cstdint>

namespace vx {

struct rpl_HarmonyLogic {
  const double* InputNote;
  const int32_t* Voiced;
  const double* MidiNotes;
  const int32_t* MidiVelocities;
  double* OutputNotes;
  int32_t* OutputModeEcho;
  int32_t* VoiceOn;

  int32_t HarmonyMode;
  double Smoothness;
  double Voicing[4];
  int32_t TuningType;
  int32_t MinimumNotes;
  double LowestNote, MaxDownShift, MaxUpShift;
  int32_t OutputMode;

  double LastVoicedInput;
  int32_t PrevVoiced;
  double PrevIntervals[4];
  double Smoothed[4];
  double HeldNotes[4];
  int32_t HeldVelocities[4];
  int32_t ChordMask, ChordType, ChordRoot, BassPitchClass;
  int32_t ScaleTable[4][12];
  int32_t InternalTuning;
  int64_t BlockCount;
};

rpl_HarmonyLogic* rpl_HarmonyLogicNew();
void rpl_HarmonyLogicFree(rpl_HarmonyLogic* h);
int rpl_HarmonyLogicInitDefinedParameters(rpl_HarmonyLogic* h);
int rpl_HarmonyLogicSetInputNotePointer(rpl_HarmonyLogic* h, const double* note);
int rpl_HarmonyLogicSetVoicedPointer(rpl_HarmonyLogic* h, const int32_t* voiced);
int rpl_HarmonyLogicSetMidiNotesPointer(rpl_HarmonyLogic* h, const double* notes);
int rpl_HarmonyLogicSetMidiVelocitiesPointer(rpl_HarmonyLogic* h, const int32_t* velocities);
int rpl_HarmonyLogicSetOutputNotesPointer(rpl_HarmonyLogic* h, double* notes);
int rpl_HarmonyLogicSetOutputModePointer(rpl_HarmonyLogic* h, int32_t* mode);
int rpl_HarmonyLogicSetVoiceOnPointer(rpl_HarmonyLogic* h, int32_t* on);
int rpl_HarmonyLogicSetHarmonyMode(rpl_HarmonyLogic* h, int8_t mode);
int rpl_HarmonyLogicSetSmoothness(rpl_HarmonyLogic* h, double s);
int rpl_HarmonyLogicSetVoicing(rpl_HarmonyLogic* h, const double voicing[4]);
int rpl_HarmonyLogicSetTuningType(rpl_HarmonyLogic* h, int8_t t);
int rpl_HarmonyLogicSetMinimumNotes(rpl_HarmonyLogic* h, int32_t n);
int rpl_HarmonyLogicSetLimits(rpl_HarmonyLogic* h, double lowest, double maxDown, double maxUp);
int rpl_HarmonyLogicSetOutputMode(rpl_HarmonyLogic* h, int8_t mode);
int rpl_HarmonyLogicProcess(rpl_HarmonyLogic* h);

// Chord recognition from a 12-bit pitch-class set and the bass pitch class.
void rpl_RecognizeChord(int32_t mask, int32_t bass, int32_t* type, int32_t* root);
// Pitch class of x relative to ref, in [-0.5, 11.5).
double rpl_PitchClassOf(double x, double ref);

}  // namespace vx
