#pragma once
// The per-song accompaniment generation block: a flag byte, chorus begin and
// end bars and song options (21 bytes as the song file carries them).
#include <cstdint>

namespace vx {

constexpr int kSongGenerationSettingsSize = 21;

struct TSongGenerationSettings {
  uint8_t Bytes[kSongGenerationSettingsSize];
  // Byte 0 flag, byte 1, chorus begin bar (int32 at 2), chorus end bar (int32 at 6).
  uint8_t Flag() const { return Bytes[0]; }
  void SetFlag(uint8_t v) { Bytes[0] = v; }
  int32_t ChorusBeginBar() const;
  int32_t ChorusEndBar() const;
  void SetChorusBeginBar(int32_t bar);
  void SetChorusEndBar(int32_t bar);
};
extern TSongGenerationSettings SongGenerationSettings;

void SetSongGenerationDefaults();
// Lead-in bars: the negated bar-number offset when negative, at most 2; else 0.
int32_t LeadInBarCount(int16_t barNumberOffset);

}  // namespace vx
