#include "song/track_settings.h"

namespace vx {

int32_t TrackHeights[49];
TTrackSettings TrackSettings[49];
int8_t TrackWrittenTranspose[49];
void (*AdjustTrackInfoSpacingHook)() = nullptr;
int32_t ClickTrack = 0;

void ResetTrackOverviewSettings() {
  for (int t = 0; t <= 48; ++t) {
    TrackHeights[t] = kTrackHeightMedium;
    TrackSettings[t] = TTrackSettings{};
  }
}

}  // namespace vx
