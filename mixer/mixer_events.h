#pragma once
// Mixer events kept in the tracks: the Mixer window's "Ins." puts a snapshot
// of the mixer table (volume, pan, reverb and chorus controllers) at the
// current tick into every track that holds events, and "Del." takes those
// four controllers out of the selected tracks again. Main thread only.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// The four controllers a snapshot holds, in the order it inserts them.
constexpr uint8_t kMixerEventControllers[4] = {7, 10, 91, 93};

// The first event of the track at exactly the tick whose status without its
// channel is statusKind and whose first data byte is controller; nil when
// there is none. The tracks are chased to the tick first.
EvPntr FindControllerEventAtTick(int track, uint8_t statusKind, uint8_t controller, int32_t tick);

// Inserts the snapshot at the current tick (no undo level); returns the
// number of events inserted. A controller already present at that tick on a
// track is not inserted a second time.
int InsertMixerSnapshot();

// Deletes controllers 7, 10, 91 and 93 from every track that holds events
// and is selected or current, after one undo level was opened through
// MixerEventHooks.TakeDeleteUndo. Returns the number deleted, or -1 when the
// undo level was refused (nothing is changed then).
int DeleteMixerEvents();

struct TMixerEventHooks {
  // Opens the undo level of "Del." (the event lists of the selected tracks
  // and their audio); false refuses the command.
  bool (*TakeDeleteUndo)() = nullptr;
};
extern TMixerEventHooks MixerEventHooks;

// The song's "record only mixer moves" flag (the Mixer's record button sets
// it, the main window's record button clears it).
bool RecordMixerMovesOnly();
void SetRecordMixerMovesOnly(bool only);

}  // namespace vx
