#pragma once
// Events as text: the fixed-width line of the event list and the single
// columns of the grid views, and the line read back into an event. The time
// columns walk a meter cursor of their own, so the shared meter cursor stays
// where it is. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"

namespace vx {

// The mark of a selected event inside From..Thru.
constexpr char kSelectionMark = '\x10';
constexpr size_t kMaxListLineLength = 52;

// The patch-number base (0 or 1) of a track's patch list; the patch names
// code installs it. Without it programs are shown from 1.
extern int32_t (*GetPatchNumberBaseHook)(int track);

// The private meter cursor of the list formatting and its copy of the meter.
extern MeterRec* ListMeterCursor;
extern MeterVarsRec ListMeterVars;
void ChaseListMeter(int32_t tick);

void EventToListLine(const EvRec* e, int slot, std::string& line);
// kind 0 mark, 1 slot, 2 time, 3 channel, 4 kind name, 5 first value, 6 second
// value, 7 note length, 8 start in ms, 9 note length in ms.
void EventToTextLine(const EvRec* e, int slot, int kind, std::string& text);

// An event list line read back. Text events give their text (the caller adds
// it to the text pool); sysex events give the bytes shown.
struct TEventLine {
  int Slot = 0;
  uint8_t EventType = 0;
  uint8_t ByteB = 0;
  uint8_t ByteC = 0;
  int32_t TimeStamp = 0;
  uint16_t Dur = 0;
  std::string Text;
  std::vector<uint8_t> Data;
};
// False when the line is not an event list line.
bool ParseEventListLine(const std::string& line, TEventLine& out);

// The notation marker that may follow a note: controller 85 with value 33..35.
bool IsFollowedByPseudoController(const EvRec* e, const EvRec* last);
bool SetPseudoControllerAfter(EvPntr e, int slot, uint8_t kind, bool forceNew);
bool DeletePseudoControllerAfter(EvPntr e, int slot);
void CountNewMidiTrack(int slot);

}  // namespace vx
