/*
 * Holds the per-track settings and puts them back to their defaults: the overview's rows for all
 * tracks together, the play settings and name one track at a time.
 */
#include "song/track_settings.h"

#include "core/song_texts.h"
#include "song/song.h"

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

void ResetTrackSettings(int t) {
  // Without TrackVars the play settings are skipped, but the name and written transposition are
  // still reset.
  if (Song.TrackVars) {
    Song.TrackVars->PlayState[t] = 1;
    Song.TrackVars->Channel[t] = 0;
    Song.TrackVars->Port[t] = 1;
    Song.TrackVars->Patch[t] = -1;
    Song.TrackVars->BankMSB[t] = 255;
    Song.TrackVars->BankLSB[t] = 255;
    Song.TrackVars->Transpose[t] = 0;
    Song.TrackVars->VelocityOffset[t] = 0;
    Song.TrackVars->LoopCount[t] = 0;
  }
  TrackNames[t].clear();
  if (t >= 1 && t <= kSongTrackCount) TrackWrittenTranspose[t] = 0;
}

}  // namespace vx
