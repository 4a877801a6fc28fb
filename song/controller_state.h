#pragma once
// The controller state of a stretch of a song, kept so that what was in
// force at its end can be put back elsewhere: per slot 1..96 and MIDI channel
// the last program, the last value of every controller but 87 (the volume
// node controller) and the last pitch wheel, 255 meaning none. Used where a
// span of time is deleted (what the span left in force carries on at its
// start) and where generation fills a region (the programs in force before
// it come back after it). Main thread only.
#include <cstdint>
#include <vector>

namespace vx {

struct TCapturedChannelState {
  uint8_t Program = 255;
  uint8_t Controllers[128];
  uint8_t WheelLsb = 255, WheelMsb = 255;
  TCapturedChannelState();
};

// (slot - 1) x 16 + channel; empty when nothing is captured.
extern std::vector<TCapturedChannelState> CapturedControllerState;

// Walks the events fromTick..thruTick of every slot (only the selected
// tracks' slots with selectedOnly, only onlySlot when it is not -1). The
// channel is the track's channel setting when one is set, else the event's
// own. withPatch starts that channel at the track's patch.
void CaptureControllerState(int32_t fromTick, int32_t thruTick, bool withPatch, bool selectedOnly = false,
                            int onlySlot = -1);
// Inserts every captured program, controller value and pitch wheel at tick;
// the state is then emptied.
void InsertCapturedControllerState(int32_t tick);
// Inserts only the captured programs of slot (every slot with -1) at tick.
void InsertCapturedPrograms(int slot, int32_t tick);

}  // namespace vx
