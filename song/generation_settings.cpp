#include "song/generation_settings.h"

#include <cstring>

namespace vx {

TSongGenerationSettings SongGenerationSettings;

int32_t TSongGenerationSettings::ChorusBeginBar() const {
  int32_t v;
  std::memcpy(&v, Bytes + 2, 4);
  return v;
}
int32_t TSongGenerationSettings::ChorusEndBar() const {
  int32_t v;
  std::memcpy(&v, Bytes + 6, 4);
  return v;
}
void TSongGenerationSettings::SetChorusBeginBar(int32_t bar) { std::memcpy(Bytes + 2, &bar, 4); }
void TSongGenerationSettings::SetChorusEndBar(int32_t bar) { std::memcpy(Bytes + 6, &bar, 4); }

void SetSongGenerationDefaults() {
  std::memset(SongGenerationSettings.Bytes, 0, sizeof SongGenerationSettings.Bytes);
  SongGenerationSettings.Bytes[0] = 2;
  SongGenerationSettings.Bytes[1] = 1;
  SongGenerationSettings.SetChorusBeginBar(3);
  SongGenerationSettings.SetChorusEndBar(34);
  SongGenerationSettings.Bytes[16] = 1;
}

int32_t LeadInBarCount(int16_t barNumberOffset) {
  if (barNumberOffset >= 0) return 0;
  return barNumberOffset < -2 ? 2 : -barNumberOffset;
}

}  // namespace vx
