/*
 * Keeps the one conductor loop record and answers, for the tick just passed, whether playback
 * jumps: the loop bounds are read, matched against that tick, and the end is rewritten for the
 * next pass.
 */
#include "song/conductor_loop.h"

namespace vx {

TConductorLoop ConductorLoop;

void ResetConductorLoop() {
  ConductorLoop.LoopStart = -1;
  ConductorLoop.LoopEnd = -1;
  ConductorLoop.Repeat = false;
  ConductorLoop.UsePrevious = false;
  ConductorLoop.PreviousLoopStart = -1;
  ConductorLoop.PreviousLoopEnd = -1;
  ConductorLoop.BarsLoopCount = 4;
  ConductorLoop.BarsBackCount = ConductorLoop.BarsAheadCount = 1;
  ConductorLoop.LatencyWarningShown = false;
  ConductorLoop.MidiToggleLatch = false;
}

int32_t TakeConductorJump(int32_t end) {
  const int32_t loopEnd = ConductorLoop.LoopEnd.load();
  const int32_t start = ConductorLoop.LoopStart.load();
  if (loopEnd < 0 || loopEnd == kConductorLoopOff || start < 0 || end != loopEnd) return -1;
  // The window may have set a new loop meanwhile: only the end passed changes.
  int32_t expected = loopEnd;
  // The exchange writes only while LoopEnd still holds the value read above. A one-time jump from
  // 3840 to 960 returns 960 and switches the end off, so the next call with 3840 returns -1.
  if (!ConductorLoop.Repeat.load())
    ConductorLoop.LoopEnd.compare_exchange_strong(expected, kConductorLoopOff);
  else if (ConductorLoop.UsePrevious.exchange(false))
    ConductorLoop.LoopEnd.compare_exchange_strong(expected, ConductorLoop.PreviousLoopEnd.load());
  return start;
}

}  // namespace vx
