#pragma once
// Step recording without windows: step and duration lengths by their button
// tags, and the chains of a step (a note or chord played on the MIDI
// keyboard), stored when every key of it is released.
#include <cstdint>
#include <vector>

namespace vx {

constexpr int kFirstStepTag = 101, kLastStepTag = 110;
constexpr int kFirstDurationTag = 112, kStepLessOneTag = 122;

struct TStepRecordState {
  // Settings kept while the program runs.
  bool StepRecordAutoAdvance = true;
  bool StepRecordDotted = false;
  int StepRecordStepTag = 101;
  int StepRecordDurationTag = 122;
};
extern TStepRecordState StepRec;

// Ticks of a step-size tag (101..110) at a PPQ; 0 for other tags.
int32_t StepTicksOfTag(int tag, int32_t ppq);
// Ticks of a duration tag (112..121 as the step sizes, 122 the step less one).
int32_t DurationTicksOfTag(int tag, int32_t stepTicks, int32_t ppq);
// The step the position moves by: one and a half steps when dotted.
int32_t EffectiveStep(int32_t stepTicks, bool dotted);

struct TStepEvent {
  uint8_t Status = 0, Data1 = 0, Data2 = 0;
  int32_t Tick = 0;
  uint16_t Dur = 0;
};

class TStepRecorder {
 public:
  std::vector<TStepEvent> Chain;     // the step being played
  std::vector<TStepEvent> Recorded;  // merged steps, in time order
  int NotesDown = 0;
  int NotesUp = 0;
  uint16_t DurationTicks = 0;
  bool AutoAdvance = true;

  // One MIDI message (status + data1 x 256 + data2 x 65536) at a tick; true
  // when the chord is complete and the position moves on by a step.
  bool Input(uint32_t message, int32_t tick);
  // Moves a complete chain into the recorded events; false when there is none.
  bool MergeChain();
  void Reset();
};

// Step record's OK: the recorded events go into the track (in played order
// at each tick) while the engine waits, so a song playing meanwhile never
// follows a half-linked node; an empty track is counted as used. False when
// nothing was recorded.
bool StoreStepRecording(int track, const std::vector<TStepEvent>& recorded);

}  // namespace vx
