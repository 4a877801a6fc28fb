#pragma once
// Per-track state of the track overview that the song keeps: row heights and
// the audio category of each track.
#include <cstdint>
#include <string>

namespace vx {

constexpr int32_t kTrackHeightBig = 90;
constexpr int32_t kTrackHeightMedium = 45;
constexpr int32_t kTrackHeightSmall = 22;

// Row heights of tracks 1-48 (index 0 unused).
extern int32_t TrackHeights[49];

struct TTrackSettings {
  int32_t TrackAudioCategory = -1;  // -1 none, 0 named by the user
  std::string TrackAudioCategoryUserName;
};
// Tracks 1-48 (index 0 unused).
extern TTrackSettings TrackSettings[49];

void ResetTrackOverviewSettings();

// Semitones a track's part is written above its sounding pitch (a B-flat
// trumpet: 2), for transposing instruments read from a score. The notes stay
// at sounding pitch; the staves show them this much higher and the MusicXML
// writer names the interval. 0 = concert pitch. Tracks 1-48 (index 0 unused).
constexpr int32_t kMaxWrittenTranspose = 48;
extern int8_t TrackWrittenTranspose[49];

// Track t's play settings (state, channel, port, patch and bank, transpose,
// velocity offset, loop count), name and written transposition back to a new
// track's. Its events, type and mixer entries are left to the caller.
void ResetTrackSettings(int t);

// The overview lays out its rows again (installed by the tracks window).
extern void (*AdjustTrackInfoSpacingHook)();

}  // namespace vx

namespace vx {
// The song's click track (0 = none).
extern int32_t ClickTrack;
}  // namespace vx
