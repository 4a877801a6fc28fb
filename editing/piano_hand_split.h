#pragma once
// Split Piano Track into LH/RH: the notes of a track between From and Thru go
// to MIDI channel 8 (left hand) or 9 (right hand). Notes that start together
// form a chord; an analysis with a memory of where each hand was decides, per
// chord, which hand plays each note.
#include <cstdint>

namespace vx {

struct THandState {
  int32_t LastStart = -1;
  int32_t LastEnd = -1;
  uint8_t Low = 0;
  uint8_t High = 0;
  bool Active = false;
};

struct TChordRec {
  int32_t Start = 0;
  int32_t End = 0;
  int32_t Dur[128] = {};
  bool In[128] = {};  // the note number is part of the chord
  uint8_t Hand[128] = {};
  uint8_t Low = 127, High = 0;
  uint8_t ContextLow = 127, ContextHigh = 0;
  uint8_t Count = 0;
};

constexpr uint8_t SplitSpanDefault = 16;

void ResetHandState();
// Fills Hand for every note of the chord and updates the hand memory.
void AnalyseChord(TChordRec& chord);
// The worker (nothing while the clock runs); true when any chord was found.
bool SplitPianoHands(int32_t fromTick, int32_t thruTick, int track);

struct TPianoHandSplitVars {
  THandState HandState[2]{};  // 0 left, 1 right
  TChordRec PreviousChord{};

  // The notation engine lights a key in its hand's colour (0 = off). No lamp
  // rectangles exist, so only the state is kept.
  uint8_t HandKeyLampState[128] = {};
};
extern TPianoHandSplitVars PianoHandSplitVars;

void DrawHandKeyLamp(void* window, int key, int on, int channel);

}  // namespace vx
