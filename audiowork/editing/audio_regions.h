#pragma once
// Audio regions of a track slot: where a region ends and which region sounds
// at a tick; and the wait cursor that tells the user an audio change made
// during playback is not heard until the output latency has passed.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// The tick at which a region ends: bytes of its start tick plus its data size,
// converted back through the tempo map by milliseconds. Callers hold TempoLock.
int64_t RegionEndTickByBytes(const EvRec* region);

// The region of the list first..last that starts before tick and ends after
// it; nil when none does (or the list is empty). Takes TempoLock per region.
EvPntr FindAudioEventAtTick(EvPntr first, EvPntr last, int32_t tick);

// Re-places the song's regions after a tempo change: a region keeps its
// song time in milliseconds (MS), so it moves to the tick at which the tempo
// map reaches that time. 1 when a region moved.
int32_t RealignAudioEventsToTempo();
// The same for the regions held in the song clipboard (their times count
// from the clipboard's start); ClipboardThru then grows to cover the
// clipboard's audio to its end.
int32_t RealignClipboardAudioToTempo();
// The largest end tick of the clipboard's regions (0: none).
int32_t GetClipboardAudioEndTick();

// timeGetTime at which the pending audio change becomes audible (0 = none).
extern int64_t AudioChangeAudibleAt;
// While the clock runs and audio plays with an output latency above 250 ms:
// the wait cursor until then. The main window's position update restores it.
void StartAudioLatencyWait();
// The position update's half: restores the cursor once the moment has passed.
void EndAudioLatencyWaitIfDue();

}  // namespace vx
