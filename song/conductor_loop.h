#pragma once
// The conductor loop as the conductor window last set it: the pending jump
// (or the loop) and the loop kept for "Prev". The engine holds its own copy
// (AssignConductorVars); the block mix reads and updates the loop from the
// audio thread, so the loop fields are atomic.
#include <atomic>
#include <cstdint>

namespace vx {

constexpr int32_t kConductorLoopOff = 2147483647;

struct TConductorLoop {
  std::atomic<int32_t> LoopStart{-1};
  std::atomic<int32_t> LoopEnd{-1};
  std::atomic<bool> Repeat{false};
  std::atomic<bool> UsePrevious{false};
  std::atomic<int32_t> PreviousLoopStart{-1};
  std::atomic<int32_t> PreviousLoopEnd{-1};
  // The last counts typed in the three "# bars" questions (kept for the run).
  int32_t BarsLoopCount = 4, BarsBackCount = 1, BarsAheadCount = 1;
  bool LatencyWarningShown = false;
  bool MidiToggleLatch = false;
};
extern TConductorLoop ConductorLoop;

// The values of a fresh run.
void ResetConductorLoop();

// Where the audio side continues after passing the conductor loop end at
// tick end (the engine makes the same jump): -1 when no jump is set there;
// otherwise the loop start, and the loop end is updated as the engine does
// (a one-time jump switches looping off, "Prev" takes the previous end).
int32_t TakeConductorJump(int32_t end);

}  // namespace vx
