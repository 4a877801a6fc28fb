/*
 * Reads and writes the generation settings inside a raw byte block, where the field offsets are
 * the layout. Callers go through the accessors, and blocks with the older chorus layout can be
 * converted in place.
 */
#include "song/generation_settings.h"

#include <algorithm>
#include <cstring>

namespace vx {

TSongGenerationSettings SongGenerationSettings;

namespace {

int32_t Word(const uint8_t* b) { return b[0] | (b[1] << 8); }
// Stores the low byte first and clamps instead of wrapping, so -1 is stored as 0.
void PutWord(uint8_t* b, int32_t v) {
  const int32_t w = std::clamp<int32_t>(v, 0, 65535);
  b[0] = static_cast<uint8_t>(w & 0xFF);
  b[1] = static_cast<uint8_t>(w >> 8);
}
int32_t Int32(const uint8_t* b) {
  int32_t v;
  // The field at offset 6 need not be aligned for a direct 32-bit read.
  std::memcpy(&v, b, 4);
  return v;
}

}  // namespace

int32_t TSongGenerationSettings::ChorusBeginBar() const { return Word(Bytes + 2); }
int32_t TSongGenerationSettings::ChorusEndBar() const { return Word(Bytes + 4); }
void TSongGenerationSettings::SetChorusBeginBar(int32_t bar) { PutWord(Bytes + 2, bar); }
void TSongGenerationSettings::SetChorusEndBar(int32_t bar) { PutWord(Bytes + 4, bar); }
int32_t TSongGenerationSettings::LastAccompAudioTrack() const { return Int32(Bytes + 6); }
void TSongGenerationSettings::SetLastAccompAudioTrack(int32_t track) { std::memcpy(Bytes + 6, &track, 4); }

void SetSongGenerationDefaults() {
  std::memset(SongGenerationSettings.Bytes, 0, sizeof SongGenerationSettings.Bytes);
  SongGenerationSettings.Bytes[0] = 2;
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 1;
  SongGenerationSettings.SetChorusBeginBar(3);
  SongGenerationSettings.SetChorusEndBar(34);
  SongGenerationSettings.Bytes[SongGen::ShotsAndHoldsTrack] = 1;
}

bool RepairOldChorusLayout(TSongGenerationSettings& s) {
  // The old begin bar's high word sits where the end word is now; a real
  // end bar is never 0.
  const int32_t oldBegin = Int32(s.Bytes + 2), oldEnd = Int32(s.Bytes + 6);
  if (Word(s.Bytes + 4) != 0 || oldEnd <= 0 || oldBegin < 0) return false;
  s.SetChorusBeginBar(oldBegin);
  s.SetChorusEndBar(oldEnd);
  // These bytes held the old end bar, which would otherwise read as a track number.
  s.SetLastAccompAudioTrack(0);
  return true;
}

// -1 gives 1 bar, -2 and anything lower give 2.
int32_t LeadInBarCount(int16_t barNumberOffset) {
  if (barNumberOffset >= 0) return 0;
  return barNumberOffset < -2 ? 2 : -barNumberOffset;
}

}  // namespace vx
