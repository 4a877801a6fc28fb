#pragma once
// The main window's side of editing from the staff: the group steps of the
// lyric entry box, and of WM_USER+23 (forward) and +24 (back) while the
// guitar view does not exist.
#include <cstdint>

#include "platform/messages.h"

namespace vx {

// Steps the track's position to the start of the next (or previous) group of
// notes starting within groupDistance ticks (at 120 per quarter) of each
// other, plays the group and moves the song position there. False when
// there is no such group (the position stays).
bool StepTrackToNoteGroup(int32_t track, bool forward, int32_t groupDistance);

// WM_USER+23/24: wParam the track, high word of lParam the group distance;
// the answer is 1 when a group was found.
LRESULT StaffGroupStepMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);

}  // namespace vx
