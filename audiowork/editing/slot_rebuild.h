#pragma once
// The rebuild of audio slots around a time edit: each slot becomes a copy of
// its part before the edit point followed by a moved copy of its part after
// it, every region cut at the edges on whole samples into new files. All
// slots are copied first and switched over only when every copy came out
// whole, so a failed edit (disk full) leaves every slot and file as it was.
#include <cstdint>
#include <vector>

#include "core/shared_records.h"

namespace vx {

struct TSlotRebuild {
  int32_t Slot = 0;
  EvPntr Head = nullptr;  // the new list, nil-terminated
};

// Builds the new lists of the slots: before part 0 .. beforeThru (none when
// beforeThru < 0), after part afterFrom .. rangeEnd moved by shiftTicks, or
// by shiftMs milliseconds with byMs. False when a copy came out short,
// memory ran out or the progress window's Cancel was pressed; the lists
// built are then freed.
bool BuildAudioSlotRebuilds(const std::vector<int32_t>& slots, int32_t beforeThru, int32_t afterFrom,
                            int32_t rangeEnd, int32_t shiftTicks, bool byMs, int32_t shiftMs,
                            std::vector<TSlotRebuild>& out);
// Puts the new lists in place; each slot's old list goes to the open undo
// level, or is freed with its files when handToUndo is clear or no level is
// open (nothing refers to it any more).
void CommitAudioSlotRebuilds(std::vector<TSlotRebuild>& rebuilds, bool handToUndo);
void FreeAudioSlotRebuilds(std::vector<TSlotRebuild>& rebuilds);
// Audio slots 1..96 holding events (all, or selected ones).
std::vector<int32_t> AudioSlotsWithEvents(bool selectedOnly);
// The largest of song end, audio end and thru, each + 5,000 ticks.
int32_t EditRangeEnd(int32_t thru);

}  // namespace vx
