#pragma once
// The instrument preset of each track: the file name of the plug-in group
// preset loaded for it (empty = none). Stored with the song as one block of
// 48 short strings of 256 bytes each (a length byte and 255 characters).
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

constexpr int kTrackPresetNameSize = 256;
constexpr int kTrackPresetNamesBytes = kSongTrackCount * kTrackPresetNameSize;  // 12,288

// Tracks 1..48 as [track - 1], each as stored.
extern uint8_t TrackPresetNames[kSongTrackCount][kTrackPresetNameSize];

// Track 1..48; empty for any other.
std::string TrackPresetName(int track);
// Keeps at most 255 bytes; other tracks are ignored.
void SetTrackPresetName(int track, const std::string& name);
void ClearTrackPresetNames();
bool AnyTrackPresetName();

}  // namespace vx
