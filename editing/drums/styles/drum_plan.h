#pragma once
// The audio drum bar plan: which recorded bar of the current style plays at
// each bar of the song, so that grooves, pre-fills, fills, post-fills, the
// count-in and the ending fall where the chord sheet's part markers put them;
// the chord sheet's pushes, shots and rests as scheduled hits and silences;
// a gain per bar from the style's A and B levels. Ticks inside the plan are at
// 120 per quarter note.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vx {

class TBeatMapStretch;

struct TAudioDrumOptions {
  bool Enabled = false;
  bool DeveloperMode = false;
};

constexpr int32_t kDrumNoBar = 9999;

struct TDrumPlan {
  // The options of the run under way; nullptr between runs (the planner then
  // does nothing).
  TAudioDrumOptions* AudioDrumOptions = nullptr;
  // Drum bars run from -1 (two bars before the first generated bar are the
  // count-in); drum bar b reads song bar b + LeadInBarOffset when the option
  // DrumLeadInBars is on, else song bar b.
  int32_t LeadInBarOffset = 2;
  int32_t DrumBarCount = 0;
  int32_t LastPlannedBar = -1;
  // The audio bar of each drum bar -1..1999 (index + 1); 9999 none.
  std::array<int32_t, 2001> AudioDrumMeasures{};
  // From AudioDrumMeasures: audio bar + 2 (the stretcher's source bar), 0 silence.
  std::array<int32_t, 2000> DrumJumpMeasures{};
  std::array<int32_t, 2002> DrumBarDb{};      // drum bar -1..2000
  std::array<double, 2002> DrumBarGains{};   // drum bar -1..2000
  int32_t PrevWavBar = -3, LastAssignedBar = -1;
  bool MultiBarOnly = false;
  // The developer report of the last plan.
  std::vector<std::string> DrumReport{};
  int32_t DrumPlanCount = 0;
};
extern TDrumPlan DrumPlanVars;

// The one random generator of the plan, seeded from the clock at the start of
// each run (a plan is not repeated between runs).
extern std::mt19937 DrumRandom;
void SeedAudioDrumRandom(uint32_t seed);
int32_t DrumRandomBelow(int32_t n);  // 0 <= r < n

int32_t AudioDrumMeasureOf(int32_t bar);
bool DrumLeadInOn();
bool DrumEndingOn();
bool FillsSuppressed();

// Song reading: markers 0 none, 1 A, 2 B.
int32_t SongBarOfDrumBar(int32_t b);
int32_t PartMarkerAt(int32_t b);
int32_t SubstyleAt(int32_t b);
int32_t BarsSinceMarker(int32_t b);
int32_t NextSubstyle(int32_t b);
int32_t QuarterBeatsInBar(int32_t b);
enum TDrumMark { dmNone, dmRest, dmShot };
TDrumMark DrumMarkAt(int32_t b, int32_t beat);
int32_t PushCountAt(int32_t b, int32_t beat);
int32_t BeatTick120(int32_t b, int32_t beat, int32_t offset);
int32_t PushAmountTicks(int32_t b, int32_t beat, TDrumMark m);
// [x]: to the nearest whole number, halves to the even neighbour.
int32_t AudioDrumRound(double x);

// The whole plan into the stretcher (which may be nullptr: then only the bars
// are chosen).
void PlanDrumBars(TBeatMapStretch* stretcher);
void PlanDrumBar(int32_t b);
int32_t PickDrumBars(int32_t sub, int32_t bar, int32_t cyclePos, int32_t maxBars, int32_t kind, bool fillAhead);
void BuildJumpMeasures();

}  // namespace vx
