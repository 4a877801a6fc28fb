#pragma once
// The song's own texts: title, copyright, composer, style, key signature, the
// names of the track slots and the per-track source texts.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

constexpr int kSongTitleLength = 60;
constexpr int kSongCopyrightLength = 54;
constexpr int kSongComposerLength = 55;
constexpr int kSongStyleLength = 35;
constexpr int kTrackNameLength = 60;
constexpr int kTrackSourceTextSize = 256;  // bytes per track (a length byte and 255 characters)

extern std::string SongTitle;
extern std::string SongCopyright;
extern std::string SongComposer;
extern std::string SongStyle;
// Slots 0..96 (0 unused).
extern std::string TrackNames[kTrackSlotCount + 1];
// Tracks 1..48 as [track - 1], each 256 bytes as stored.
extern uint8_t TrackSourceTexts[kSongTrackCount][kTrackSourceTextSize];

// Empties every text; the title becomes "Untitled" (message 474).
void ResetSongTexts();
bool AnyTrackSourceText();

}  // namespace vx
