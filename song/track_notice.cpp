/*
 * Passes a track change on to the installed handler, and drops it when none is set or the track is
 * out of range.
 */
#include "song/track_notice.h"

namespace vx {

TArrangerView* ArrangerView = nullptr;
TTrackNoticeHooks TrackNoticeHooks;

void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code) {
  if (track < 1 || track > 48) return;
  if (TrackNoticeHooks.NotifyArrangerThatTrkInfoChanged) TrackNoticeHooks.NotifyArrangerThatTrkInfoChanged(track, code);
}

}  // namespace vx
