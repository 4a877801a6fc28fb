/*
 * Keeps a length-prefixed preset name per track in one fixed table, where a length byte of 0 means
 * no preset.
 */
#include "song/track_presets.h"

#include <algorithm>
#include <cstring>

namespace vx {

uint8_t TrackPresetNames[kSongTrackCount][kTrackPresetNameSize];

std::string TrackPresetName(int track) {
  if (track < 1 || track > kSongTrackCount) return {};
  const uint8_t* s = TrackPresetNames[track - 1];
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void SetTrackPresetName(int track, const std::string& name) {
  if (track < 1 || track > kSongTrackCount) return;
  uint8_t* s = TrackPresetNames[track - 1];
  const size_t n = std::min<size_t>(name.size(), kTrackPresetNameSize - 1);
  // Clearing the whole slot keeps the tail of a longer earlier name out of the stored block. A
  // 300-byte name is cut to 255, the most the length byte can hold.
  std::memset(s, 0, kTrackPresetNameSize);
  s[0] = static_cast<uint8_t>(n);
  std::memcpy(s + 1, name.data(), n);
}

void ClearTrackPresetNames() { std::memset(TrackPresetNames, 0, sizeof TrackPresetNames); }

bool AnyTrackPresetName() {
  for (const auto& s : TrackPresetNames)
    if (s[0] != 0) return true;
  return false;
}

}  // namespace vx
