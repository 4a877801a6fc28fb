/*
 * Holds the song's texts as shared globals, which ResetSongTexts returns to their starting state
 * together.
 */
#include "core/song_texts.h"

#include <cstring>

#include "core/message_catalogue.h"

namespace vx {

std::string SongTitle;
std::string SongCopyright;
std::string SongComposer;
std::string SongStyle;
std::string TrackNames[kTrackSlotCount + 1];
uint8_t TrackSourceTexts[kSongTrackCount][kTrackSourceTextSize];

void ResetSongTexts() {
  SongTitle = PS(474);
  SongCopyright.clear();
  SongComposer.clear();
  SongStyle.clear();
  for (auto& n : TrackNames) n.clear();
  std::memset(TrackSourceTexts, 0, sizeof TrackSourceTexts);
}

bool AnyTrackSourceText() {
  // Only the first byte, the length, is tested; characters left behind a zero length do not count.
  for (const auto& t : TrackSourceTexts)
    if (t[0] != 0) return true;
  return false;
}

}  // namespace vx
